#include "CloseOnSignal.h"
#include "CommandLine.h"
#include "DisplayTransfer.h"
#include "ErrorReport.h"
#include "FileSystem.h"
#include "HiddenSticks.h"
#include "PlatformFactory.h"
#include "SettingsFile.h"
#include "SettingsLocation.h"
#include "SingleInstance.h"
#include "TfmMain.h"
#include "TrayIcon.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTimer>

#include <QSessionManager>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

// The exit status of a start that found another copy on its settings file.
constexpr int kAlreadyRunning = 3;

struct Claimed {
  bool go = true; // false: another copy owns the settings file, and this one ends
  // Kept while the program runs; none where the window will report that there is no file.
  std::unique_ptr<zorvan::SingleInstance> instance;
  std::string path; // the settings file, where it could be found
};

Claimed ClaimSettingsFile(const std::string& executablePath, const std::string& settingsFile,
                          const std::string& configHome) {
  std::string path;
  try {
    // The very arguments the window locates its file with.
    path = zorvan::LocateSettings(executablePath, settingsFile, configHome, zorvan::SystemProbes()).path;
  } catch (const std::exception&) {
    // The window reports it; without a file there is nothing to share.
    return {};
  }
  const QString file = QString::fromStdString(path);
  auto instance = std::make_unique<zorvan::SingleInstance>(file, zorvan::DefaultLockFolder());
  const zorvan::SingleInstance::Claim claim = instance->TryClaim(std::chrono::seconds(3));
  const QString running = QStringLiteral("Zorvan is already running with the settings file ") + file +
                          QLatin1Char('.');
  switch (claim) {
  case zorvan::SingleInstance::Claim::Acquired:
    return {true, std::move(instance), path};
  case zorvan::SingleInstance::Claim::Unchecked:
    std::fprintf(stderr, "Zorvan cannot tell whether another copy uses %s (%s); it starts anyway.\n",
                 path.c_str(), instance->LockProblem().toLocal8Bit().constData());
    return {true, std::move(instance), path};
  case zorvan::SingleInstance::Claim::RunningCopyAsked:
    // Its window in front says enough on a desktop.
    std::fprintf(stderr, "%s Its window has been brought to the front.\n", running.toLocal8Bit().constData());
    return {false, nullptr, {}};
  case zorvan::SingleInstance::Claim::RunningCopyMute:
    break;
  }
  const QString text = running + QStringLiteral(" It did not answer; close it before starting "
                                                "another copy on that file.");
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  // Started from a menu, nobody reads the error output; without a display nobody sees a box.
  const QString platformName = QGuiApplication::platformName();
  if (platformName != QLatin1String("offscreen") && platformName != QLatin1String("minimal"))
    QMessageBox::warning(nullptr, QString::fromStdString(zorvan::ApplicationTitle(executablePath)), text);
  return {false, nullptr, {}};
}

// The rule for the sticks the settings file remembers, on the standard output.
int PrintHideRule(const QString& settingsFile) {
  try {
    const std::string given =
        settingsFile.isEmpty() ? std::string() : QFileInfo(settingsFile).absoluteFilePath().toStdString();
    const std::string path =
        zorvan::LocateSettings(zorvan::ExecutablePath(), given,
                               zorvan::ConfigHomeFrom(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")),
                               zorvan::SystemProbes())
            .path;
    std::fputs(zorvan::hidden_sticks::RuleForSettingsFile(path).c_str(), stdout);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

// Answers what needs no display: the help, the version, the hiding rule, and a wrong command
// line (its message and status 2), judged without Qt's own options, as QApplication would take
// them out.
std::optional<int> AnswerWithoutDisplay(int& argc, char* argv[]) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  const zorvan::CommandLine judged = zorvan::ParseCommandLine(zorvan::WithoutToolkitOptions(arguments));
  switch (judged.outcome) {
  case zorvan::CommandLine::Run:
    return std::nullopt;
  case zorvan::CommandLine::Error:
    std::fprintf(stderr, "%s\n", judged.text.toLocal8Bit().constData());
    return 2;
  case zorvan::CommandLine::PrintHideRule:
    return PrintHideRule(judged.settingsFile);
  case zorvan::CommandLine::ShowHelp:
  case zorvan::CommandLine::ShowVersion:
    break;
  }
  // The texts name the program: a core application knows its name and touches no window system.
  const QCoreApplication core(argc, argv);
  QCoreApplication::setApplicationVersion(QStringLiteral(ZORVAN_VERSION));
  const zorvan::CommandLine options =
      zorvan::ParseCommandLine(zorvan::WithoutToolkitOptions(QCoreApplication::arguments()));
  std::fputs(options.text.toLocal8Bit().constData(), stdout);
  return 0;
}

// The rule that hides sticks, as this system has it: its file, pkexec and the helper. Asking for
// an administrator blocks the window until the answer; the relay runs on its own thread.
zorvan::hidden_sticks::System HideRuleSystem() {
  return {[]() -> std::optional<std::string> {
            std::ifstream in(zorvan::hide_rule::kRuleFile, std::ios::binary);
            if (!in) return std::nullopt;
            std::ostringstream text;
            text << in.rdbuf();
            return text.str();
          },
          [](const char* path) { return ::access(path, X_OK) == 0; },
          [](const std::vector<std::string>& request) {
            QStringList arguments;
            for (size_t i = 1; i < request.size(); ++i) arguments.append(QString::fromStdString(request[i]));
            return QProcess::execute(QString::fromStdString(request.front()), arguments);
          }};
}

} // namespace

int main(int argc, char* argv[]) {
  if (const std::optional<int> answered = AnswerWithoutDisplay(argc, argv)) return *answered;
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
  case zorvan::CommandLine::PrintHideRule: // answered above
  case zorvan::CommandLine::Run:
    break;
  }
  // Before the joystick service starts, so that SDL finds the handlers taken.
  const zorvan::CloseOnSignal closeOnSignal;

  const std::string executablePath = zorvan::ExecutablePath();
  // Made absolute now, so that the window shows where the file is.
  const std::string settingsFile =
      options.settingsFile.isEmpty() ? std::string()
                                     : QFileInfo(options.settingsFile).absoluteFilePath().toStdString();
  const std::string configHome = zorvan::ConfigHomeFrom(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));

  // Before the sticks are read or a virtual joystick is made: a second copy touches neither.
  const Claimed claimed = ClaimSettingsFile(executablePath, settingsFile, configHome);
  if (!claimed.go) return kAlreadyRunning;

  const std::unique_ptr<zorvan::JoystickService> joysticks = zorvan::CreateJoystickService();
  // The virtual joystick is made once, in the shape the settings file gives it.
  zorvan::VirtualJoyOptions shape;
  if (!claimed.path.empty()) {
    try {
      shape = zorvan::DeviceOptionsOf(claimed.path);
    } catch (const std::exception&) {
      // The load reports what is wrong with the file; the device starts as the default.
    }
  }
  const std::unique_ptr<zorvan::DeviceChannel> devices = zorvan::CreateDeviceChannel(shape);
  // The settings store a single-byte separator; any other falls back to the point.
  const QString point = QLocale::system().decimalPoint();
  const char separator =
      point.size() == 1 && point.at(0).unicode() < 0x80 ? static_cast<char>(point.at(0).unicode()) : '.';
  zorvan::Platform platform{*joysticks, *devices, executablePath, separator};
  platform.settingsFile = settingsFile;
  platform.configHome = configHome;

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
  else if (!tray) {
    // Window managers may map a window that asks to start iconic as a normal one; minimized
    // once it is mapped, it is minimized under every one of them.
    fmMain.showMinimized();
    QTimer::singleShot(0, &fmMain, [&fmMain] {
      fmMain.setWindowState(fmMain.windowState() & ~Qt::WindowMinimized);
      fmMain.setWindowState(fmMain.windowState() | Qt::WindowMinimized);
    });
  }
  if (claimed.instance) claimed.instance->SetActivation([&fmMain] { zorvan::BringToFront(fmMain); });
  fmMain.Form().SetHideRuleSystem(HideRuleSystem());
  fmMain.StartRelayEngine();
  const int result = QApplication::exec();
  // The window is about to go; a late request then goes unanswered, as to a copy that ended.
  if (claimed.instance) claimed.instance->SetActivation({});
  return result;
}
