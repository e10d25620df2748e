#include "WindowFixture.h"

#include <QFile>

#include <fstream>
#include <sstream>

namespace zorvan::test {

std::vector<QString> RecordingPresenter::Texts() const {
  std::vector<QString> texts;
  for (const ShownBox& box : boxes) texts.push_back(box.text);
  return texts;
}

WindowFixture::WindowFixture()
    : exePath(dir.path().toStdString() + "/ZORVAN.Test.bin"),
      platform{joys, channel, exePath, '.'} {}

void WindowFixture::OnlyPresent(const std::vector<int>& ids) {
  for (size_t id = 0; id < joys.joys.size(); ++id) joys.Unplug(static_cast<int32_t>(id));
  for (int id : ids) {
    FakeJoy& joy = joys.Present(id);
    joy.caps.productName = "Pad " + std::to_string(id);
    joy.caps.manufacturer = static_cast<uint16_t>(100 + id);
    joy.caps.product = static_cast<uint16_t>(200 + id);
  }
}

std::string WindowFixture::SettingsPath() const { return dir.path().toStdString() + "/ZORVAN.Test.ini"; }

void WindowFixture::WriteSettings(const std::string& text) {
  std::ofstream(SettingsPath(), std::ios::binary) << text;
}

std::string WindowFixture::ReadSettings() const {
  std::ifstream in(SettingsPath(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WindowFixture::SettingsExist() const { return QFile::exists(QString::fromStdString(SettingsPath())); }

TfmMain& WindowFixture::Create() {
  window = std::make_unique<TfmMain>(platform, &presenter);
  return *window;
}

QStringList WindowFixture::Items(QComboBox* list) const {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  return items;
}

QAbstractButton* WindowFixture::ClearButton(int row) {
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
    if (button->property("tag").toInt() == 10 + row) return button;
  return nullptr;
}

} // namespace zorvan::test
