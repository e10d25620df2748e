#include "TrayIcon.h"

#include "FormTexts.h"
#include "TfmMain.h"
#include "ui_TfmMain.h"

#include <QAction>
#include <QApplication>
#include <QEvent>

namespace zorvan {

TrayIcon::TrayIcon(TfmMain& window)
    : window_(window), icon_(QIcon::fromTheme(QStringLiteral("zorvan"), window.windowIcon())),
      relay_(menu_.addAction(QString::fromLatin1(texts::kTrayRelay))),
      showHide_(menu_.addAction(QString())), quit_(nullptr) {
  menu_.addSeparator();
  quit_ = menu_.addAction(QString::fromLatin1(texts::kTrayQuit));
  relay_->setCheckable(true);
  // The Active button's own click, with its guard and its timer restart.
  connect(relay_, &QAction::triggered, this, [this] {
    window_.Controls().pbActive->click();
    ShowActive(window_.FActive()); // a failed click leaves the state as it was
  });
  connect(showHide_, &QAction::triggered, this, [this] { ToggleWindow(); });
  // Closing is what ends the program, with its question about unsaved changes; a hidden
  // window does not end it by closing, hence the explicit quit once it has agreed.
  connect(quit_, &QAction::triggered, this, [this] {
    if (window_.close()) QApplication::quit();
  });
  connect(&window_, &TfmMain::ActiveChanged, this, [this](bool active) { ShowActive(active); });
  // The hint tells whether the relay has anywhere to send.
  connect(&window_, &TfmMain::DeviceLineChanged, this, [this] { ShowActive(window_.FActive()); });
  connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) ToggleWindow();
  });
  window_.installEventFilter(this);
  icon_.setContextMenu(&menu_);
  ShowActive(window_.FActive());
  ShowVisibility();
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
    ShowVisibility();
  return QObject::eventFilter(watched, event);
}

void TrayIcon::ShowActive(bool active) {
  relay_->setChecked(active);
  icon_.setToolTip(QString::fromStdString(window_.Form().TrayHint()));
}

void TrayIcon::ShowVisibility() {
  showHide_->setText(QString::fromLatin1(window_.isVisible() ? texts::kTrayHide : texts::kTrayShow));
}

void TrayIcon::ToggleWindow() {
  if (window_.isVisible() && !window_.isMinimized()) {
    window_.hide();
    return;
  }
  window_.showNormal();
  window_.raise();
  window_.activateWindow();
}

} // namespace zorvan
