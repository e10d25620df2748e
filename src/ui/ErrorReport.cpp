#include "ErrorReport.h"

#include <QMessageBox>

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

void MessageBoxPresenter::Present(const QString& title, const QString& text, bool blocking) {
  auto* box = new QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok, parent_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  open_ = true;
  if (blocking) {
    box->exec();
    open_ = false;
    return;
  }
  QObject::connect(box, &QMessageBox::finished, box, [this] { open_ = false; });
  box->open();
}

void ErrorReport::HandlerFailed(const std::string& message) {
  if (presenter_.Showing()) return; // boxes never stack
  presenter_.Present(QString::fromStdString(title_),
                     QString::fromLocal8Bit(WithFullStop(message).c_str()), true);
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
