#include "CloseOnSignal.h"
#include "PlatformFactory.h"
#include "TfmMain.h"

#include <QApplication>
#include <QLocale>
#include <QSessionManager>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // Before the joystick service starts, so that SDL finds the handlers taken.
  const zorvan::CloseOnSignal closeOnSignal;

  const std::unique_ptr<zorvan::JoystickService> joysticks = zorvan::CreateJoystickService();
  const std::unique_ptr<zorvan::DeviceChannel> devices = zorvan::CreateDeviceChannel();
  // The settings store a single-byte separator; any other falls back to the point.
  const QString point = QLocale::system().decimalPoint();
  const char separator =
      point.size() == 1 && point.at(0).unicode() < 0x80 ? static_cast<char>(point.at(0).unicode()) : '.';
  zorvan::Platform platform{*joysticks, *devices, zorvan::ExecutablePath(), separator};

  zorvan::TfmMain fmMain(platform);
  // Logging out closes the window for the session: no question that nobody can answer.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &fmMain,
                   [&fmMain](QSessionManager&) { fmMain.CloseFromSystem(); });
  fmMain.show();
  const int result = QApplication::exec();
  return result;
}
