#include "ErrorReport.h"

#include <QMessageBox>
#include <QScreen>

namespace zorvan {

std::string ApplicationTitle(const std::string& executablePath) {
  std::string name = executablePath;
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.erase(dot);
  // Only ASCII letters change; the title is for display and any other byte stays as it is.
  for (size_t i = 1; i < name.size(); ++i)
    if (name[i] >= 'A' && name[i] <= 'Z') name[i] = static_cast<char>(name[i] - 'A' + 'a');
  return name;
}

std::string WithFullStop(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

namespace {
// The boxes that did not block carry this name, so that closing the window finds them.
const char* const kLastingBox = "zorvanLastingBox";

// Not modal: a window box would block the main window, whose close would then be refused
// while the box is open.
// A box is centred over its window; before the window is shown (a start-up failure), over the
// middle of the screen, where the window then appears.
void PlaceOverWindow(QMessageBox* box, const QWidget* window) {
  if (window == nullptr || window->isVisible()) return;
  const QScreen* screen = window->screen();
  if (screen == nullptr) return;
  box->adjustSize();
  box->move(screen->availableGeometry().center() - QPoint(box->width() / 2, box->height() / 2));
}

void ShowLasting(QMessageBox* box) {
  box->setObjectName(QString::fromLatin1(kLastingBox));
  box->setWindowModality(Qt::NonModal);
  box->show();
}
} // namespace

void MessageBoxPresenter::Present(const QString& title, const QString& text, bool blocking) {
  auto* box = new QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok, parent_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  PlaceOverWindow(box, parent_);
  ++open_;
  if (blocking) {
    box->exec();
    --open_;
    return;
  }
  // Counted off once, however often the box reports that it finished.
  QObject::connect(box, &QMessageBox::finished, box, [this, box] {
    if (box->property("zorvanCounted").toBool()) return;
    box->setProperty("zorvanCounted", true);
    --open_;
  });
  ShowLasting(box);
}

void MessageBoxPresenter::Inform(const QString& title, const QString& text) {
  auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  PlaceOverWindow(box, parent_);
  ShowLasting(box);
}

void MessageBoxPresenter::CloseAll() {
  if (!parent_) return;
  for (QMessageBox* box : parent_->findChildren<QMessageBox*>(QString::fromLatin1(kLastingBox)))
    box->close();
}

void ErrorReport::HandlerFailed(const std::string& message) {
  // A failed command (a save above all) is never dropped for a box that is already open.
  presenter_.Present(QString::fromStdString(title_),
                     QString::fromLocal8Bit(WithFullStop(message).c_str()), true);
}

void ErrorReport::Inform(const std::string& message) {
  presenter_.Inform(QString::fromStdString(title_), QString::fromLocal8Bit(message.c_str()));
}

void ErrorReport::TickFailed(const std::string& message) {
  if (message == lastTickMessage_) return;
  // A message that cannot be shown now is not remembered, so a lasting cause shows once the
  // open box has been closed.
  if (presenter_.Showing()) return;
  lastTickMessage_ = message;
  presenter_.Present(QString::fromStdString(title_),
                     QString::fromLocal8Bit(WithFullStop(message).c_str()), false);
}

} // namespace zorvan
