#include "CloseOnSignal.h"
#include "CommandLine.h"
#include "DisplayTransfer.h"
#include "PlatformFactory.h"
#include "SettingsLocation.h"
#include "TfmMain.h"
#include "TrayIcon.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QSystemTrayIcon>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <QSessionManager>

int main(int argc, char* argv[]) {
  zorvan::PreferPlainImageTransfer();
  QApplication app(argc, argv);
  // The name stays the toolkit's default, taken from the executable; the error boxes use it.
  QCoreApplication::setApplicationVersion(QStringLiteral(ZORVAN_VERSION));
  const zorvan::CommandLine options = zorvan::ParseCommandLine(QCoreApplication::arguments());
  switch (options.outcome) {
  case zorvan::CommandLine::ShowHelp:
  case zorvan::CommandLine::ShowVersion:
    std::fputs(options.text.toLocal8Bit().constData(), stdout);
    return 0;
  case zorvan::CommandLine::Error:
    std::fprintf(stderr, "%s\n", options.text.toLocal8Bit().constData());
    return 2;
  case zorvan::CommandLine::Run:
    break;
  }
  // Before the joystick service starts, so that SDL finds the handlers taken.
  const zorvan::CloseOnSignal closeOnSignal;

  const std::unique_ptr<zorvan::JoystickService> joysticks = zorvan::CreateJoystickService();
  const std::unique_ptr<zorvan::DeviceChannel> devices = zorvan::CreateDeviceChannel();
  // The settings store a single-byte separator; any other falls back to the point.
  const QString point = QLocale::system().decimalPoint();
  const char separator =
      point.size() == 1 && point.at(0).unicode() < 0x80 ? static_cast<char>(point.at(0).unicode()) : '.';
  zorvan::Platform platform{*joysticks, *devices, zorvan::ExecutablePath(), separator};
  // Made absolute now, so that the window shows where the file is.
  if (!options.settingsFile.isEmpty())
    platform.settingsFile = QFileInfo(options.settingsFile).absoluteFilePath().toStdString();
  platform.configHome = zorvan::ConfigHomeFrom(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));

  zorvan::TfmMain fmMain(platform);
  // Logging out closes the window for the session: no question that nobody can answer.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &fmMain,
                   [&fmMain](QSessionManager&) { fmMain.CloseFromSystem(); });
  fmMain.setWindowIcon(QIcon::fromTheme(QStringLiteral("zorvan"), QIcon(QStringLiteral(":/zorvan.svg"))));
  std::unique_ptr<zorvan::TrayIcon> tray;
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray = std::make_unique<zorvan::TrayIcon>(fmMain);
    tray->Icon().show();
  }
  if (!options.minimized)
    fmMain.show();
  else if (!tray)
    fmMain.showMinimized();
  const int result = QApplication::exec();
  return result;
}
