// What makes the program a desktop application: where the settings live, the line that says
// the virtual joystick is missing, the tray and the command line.
#include "CommandLine.h"
#include "TfmButtons.h"
#include "TrayIcon.h"
#include "WindowFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <fstream>
#include <sstream>

namespace zorvan::test {
namespace {

using DesktopTest = WindowFixture;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(DesktopTest, VirtualJoystickStatusLine) {
  struct Case {
    const char* name;
    DeviceHandle openResult;
    std::string failure;
    bool shown;
    QString mentions;
  };
  const Case cases[] = {
      {"present", 42, "", false, ""},
      {"present despite an old failure text", 42, "stale", false, ""},
      {"missing, channel says why", kInvalidDeviceHandle,
       "/dev/uinput: Permission denied. Install the zorvan package.", true,
       "/dev/uinput: Permission denied. Install the zorvan package."},
      {"missing, channel silent", kInvalidDeviceHandle, "", true, "could not be opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnlyPresent({0});
    channel.openResult = c.openResult;
    channel.openFailure = c.failure;
    Create();
    window->show();
    window->layout()->activate();
    QLabel* status = ui().lbVirtualJoyStatus;
    EXPECT_EQ(status->isVisible(), c.shown);
    if (c.shown) {
      EXPECT_TRUE(status->text().contains("No virtual joystick")) << status->text().toStdString();
      EXPECT_TRUE(status->text().contains(c.mentions)) << status->text().toStdString();
      // The line goes between the mapping and the general settings, both of which keep all
      // their room (the window grows), and it takes no keyboard focus.
      EXPECT_EQ(ui().GroupBox2->geometry(), QRect(0, 177, 469, 272));
      EXPECT_GT(status->geometry().top(), ui().GroupBox2->geometry().bottom());
      EXPECT_GT(ui().GroupBox5->geometry().top(), status->geometry().bottom());
      EXPECT_EQ(ui().GroupBox5->height(), 91);
      EXPECT_EQ(status->focusPolicy() & Qt::TabFocus, 0);
    } else {
      EXPECT_TRUE(status->text().isEmpty());
      EXPECT_EQ(window->size(), QSize(469, 636)); // with the profile strip
    }
    // Never a box: the relay goes on without the device.
    EXPECT_TRUE(presenter.boxes.empty());
    Tick();
    EXPECT_EQ(status->isVisible(), c.shown);
    window.reset();
  }
}

TEST_F(DesktopTest, CommandLineFileIsReadAndWrittenInstead) {
  const std::string other = dir.path().toStdString() + "/elsewhere.ini";
  std::ofstream(other, std::ios::binary) << "[Main]\nPollInterval=17\n";
  platform.settingsFile = other;
  OnlyPresent({0});
  Create();
  EXPECT_EQ(ui().sePollInterval->Value(), 17);
  EXPECT_EQ(window->SettingsFileInUse(), QString::fromStdString(other));
  EXPECT_EQ(window->toolTip(), "Settings file: " + QString::fromStdString(other));
  ui().Button1->click();
  EXPECT_TRUE(presenter.boxes.empty());
  const std::string saved = ReadFile(other);
  EXPECT_NE(saved.find("Ver=1"), std::string::npos) << saved;
  EXPECT_NE(saved.find("PollInterval=17"), std::string::npos) << saved;
  EXPECT_FALSE(SettingsExist()); // nothing beside the executable
}

TEST_F(DesktopTest, BesideTheExecutableInAWritableFolder) {
  OnlyPresent({0});
  Create();
  EXPECT_EQ(window->SettingsFileInUse(), QString::fromStdString(SettingsPath()));
  ui().Button1->click();
  EXPECT_TRUE(SettingsExist());
}

// Without its own path the program must not fall back to ".ini" in the current folder.
TEST_F(DesktopTest, UnknownExecutablePathIsAnErrorNotAFileInTheCurrentFolder) {
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  platform.executablePath.clear();
  OnlyPresent({0});
  Create();
  ASSERT_EQ(presenter.boxes.size(), 1u);
  EXPECT_TRUE(presenter.boxes[0].text.contains("cannot find its own executable")) << presenter.boxes[0].text.toStdString();
  EXPECT_TRUE(presenter.boxes[0].text.contains("--settings FILE"));
  ui().Button1->click();
  EXPECT_EQ(presenter.boxes.size(), 2u);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
  QDir::setCurrent(before);
}

TEST_F(DesktopTest, TrayFollowsAndDrivesTheWindow) {
  OnlyPresent({0});
  Create();
  TrayIcon tray(*window);
  EXPECT_FALSE(tray.RelayAction()->isChecked());
  EXPECT_EQ(tray.ShowHideAction()->text(), "Show window");

  // The Active button and the tray show one state, whichever is used.
  ui().pbActive->click();
  EXPECT_TRUE(window->FActive());
  EXPECT_TRUE(tray.RelayAction()->isChecked());
  EXPECT_TRUE(tray.Icon().toolTip().startsWith("Zorvan: relay on"));
  EXPECT_TRUE(tray.Icon().toolTip().contains(QString::fromStdString(SettingsPath())));
  tray.RelayAction()->trigger();
  EXPECT_FALSE(window->FActive());
  EXPECT_EQ(ui().pbActive->text(), "On");
  EXPECT_FALSE(tray.RelayAction()->isChecked());
  EXPECT_TRUE(window->Timer1.isActive());

  tray.ShowHideAction()->trigger();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(tray.ShowHideAction()->text(), "Hide window");
  tray.ShowHideAction()->trigger();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(tray.ShowHideAction()->text(), "Show window");
}

// The hint tells the relay's real state: on with no virtual joystick, it has nowhere to send.
TEST_F(DesktopTest, TrayHintFollowsTheVirtualJoysticksLine) {
  OnlyPresent({0});
  Create();
  TrayIcon tray(*window);
  ui().pbActive->click();
  ASSERT_TRUE(tray.Icon().toolTip().startsWith("Zorvan: relay on\n"));
  channel.ioResult = false;
  channel.openFailure = "The device went away.";
  window->ButtonPage().HatMode()->click(); // the device is re-created, and fails
  EXPECT_TRUE(tray.Icon().toolTip().startsWith("Zorvan: relay on, with nowhere to send: no virtual joystick"))
      << tray.Icon().toolTip().toStdString();
  channel.ioResult = true;
  window->ButtonPage().HatMode()->click();
  EXPECT_TRUE(tray.Icon().toolTip().startsWith("Zorvan: relay on\n")) << tray.Icon().toolTip().toStdString();
}

// Quitting from the tray is a close: unsaved changes are asked about, and a cancel keeps the
// program running.
TEST_F(DesktopTest, TrayQuitAsksLikeAClose) {
  OnlyPresent({0});
  Create();
  TrayIcon tray(*window);
  window->show();
  int asked = 0;
  window->SetUnsavedQuestion([&] {
    ++asked;
    return UnsavedAnswer::Cancel;
  });
  ui().eIndicationStep->setText("0.5");
  ASSERT_TRUE(window->HasUnsavedChanges());
  // In a running event loop, where a quit would end it with 0 before the timer's 7.
  QTimer::singleShot(0, [&] { tray.QuitAction()->trigger(); });
  QTimer::singleShot(300, [] { QCoreApplication::exit(7); });
  EXPECT_EQ(QCoreApplication::exec(), 7);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(window->isVisible());
}

TEST(CommandLineTest, Options) {
  struct Case {
    QStringList args;
    CommandLine::Outcome outcome;
    QString settings;
    bool minimized;
    QString mentions;
  };
  const Case cases[] = {
      {{"/usr/bin/zorvan"}, CommandLine::Run, "", false, ""},
      {{"zorvan", "--settings", "a b.ini", "--minimized"}, CommandLine::Run, "a b.ini", true, ""},
      {{"zorvan", "--settings=x.ini"}, CommandLine::Run, "x.ini", false, ""},
      {{"/usr/bin/zorvan", "--help"}, CommandLine::ShowHelp, "", false, "Usage: zorvan [options]"},
      {{"zorvan", "-h"}, CommandLine::ShowHelp, "", false, "--settings <file>"},
      {{"zorvan", "--version"}, CommandLine::ShowVersion, "", false, QCoreApplication::applicationVersion()},
      {{"zorvan", "--hide-rule", "--settings", "s.ini"}, CommandLine::PrintHideRule, "s.ini", false, ""},
      {{"zorvan", "--settings"}, CommandLine::Error, "", false, "Missing value after '--settings'"},
      {{"zorvan", "--bogus"}, CommandLine::Error, "", false, "Unknown option 'bogus'"},
      {{"zorvan", "stray"}, CommandLine::Error, "", false, "Unexpected argument: stray"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.outcome, c.outcome);
    EXPECT_EQ(parsed.settingsFile, c.settings);
    EXPECT_EQ(parsed.minimized, c.minimized);
    EXPECT_TRUE(parsed.text.contains(c.mentions)) << parsed.text.toStdString();
  }
}

} // namespace
} // namespace zorvan::test
