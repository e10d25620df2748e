#pragma once
// The program's icon in the desktop's system tray: the relay on/off as the Active button has
// it, showing and hiding the window, and quitting. Closing the window still ends the program;
// the tray only offers another way in.
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

class QAction;

namespace zorvan {

class TfmMain;

class TrayIcon : public QObject {
  Q_OBJECT

public:
  explicit TrayIcon(TfmMain& window);

  QSystemTrayIcon& Icon() noexcept { return icon_; }
  QAction* RelayAction() const noexcept { return relay_; }
  QAction* ShowHideAction() const noexcept { return showHide_; }
  QAction* QuitAction() const noexcept { return quit_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void ShowActive(bool active);
  void ShowVisibility();
  void ToggleWindow();

  TfmMain& window_;
  QMenu menu_;
  QSystemTrayIcon icon_;
  QAction* relay_;
  QAction* showHide_;
  QAction* quit_;
};

} // namespace zorvan
