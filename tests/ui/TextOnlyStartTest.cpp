// --help, --version and a wrong command line answer where there is no display at all (over
// ssh, say): nothing of a window system may be touched before they print.
#include "CommandLine.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace zorvan::test {
namespace {

QProcessEnvironment WithoutDisplay() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  return env;
}

TEST(TextOnlyStartTest, HelpAndVersionNeedNoDisplay) {
  const struct {
    const char* argument;
    const char* starts;
  } cases[] = {{"--help", "Usage: "}, {"-h", "Usage: "}, {"--version", "zorvan "}, {"-v", "zorvan "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    QProcess program;
    program.setProcessEnvironment(WithoutDisplay());
    program.start(ZORVAN_EXECUTABLE, {c.argument});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(c.starts)) << out.toStdString();
  }
}

// The man page's status 2 for a wrong command line, also where Qt could not start a window.
TEST(TextOnlyStartTest, AWrongCommandLineEndsWithTwoWithoutADisplay) {
  const struct {
    QStringList arguments;
    const char* message;
  } cases[] = {{{"--bogus"}, "Unknown option 'bogus'."},
               {{"stray"}, "Unexpected argument: stray"},
               {{"--settings"}, "Missing value after '--settings'."},
               {{"-platform", "offscreen", "--bogus"}, "Unknown option 'bogus'."},
               {{"--style=fusion", "--minimized", "--bogus"}, "Unknown option 'bogus'."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    QProcess program;
    program.setProcessEnvironment(WithoutDisplay());
    program.start(ZORVAN_EXECUTABLE, c.arguments);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 2);
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
    EXPECT_TRUE(err.contains("Try --help.")) << err.toStdString();
    EXPECT_EQ(program.readAllStandardOutput(), QByteArray());
  }
}

TEST(CommandLineTest, TheToolkitsOwnOptionsAreLeftToIt) {
  const struct {
    QStringList in, out;
  } cases[] = {
      {{"zorvan"}, {"zorvan"}},
      {{"zorvan", "-platform", "offscreen", "--minimized"}, {"zorvan", "--minimized"}},
      {{"zorvan", "--platform", "xcb", "--settings", "a.ini"}, {"zorvan", "--settings", "a.ini"}},
      {{"zorvan", "-style", "fusion", "-style=windows", "-stylesheet=a.qss", "-reverse"}, {"zorvan"}},
      {{"zorvan", "-display", ":1", "-name", "z", "-geometry", "10x10", "-sync"}, {"zorvan"}},
      {{"zorvan", "-qwindowtitle", "T", "-qwindowicon", "i", "-session", "s", "-plugin", "p"}, {"zorvan"}},
      {{"zorvan", "--bogus", "-platform=offscreen"}, {"zorvan", "--bogus", "-platform=offscreen"}},
      {{"zorvan", "stray", "-reverse"}, {"zorvan", "stray"}},
      {{"-platform"}, {"-platform"}}, // the program's own name is never an option
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.join(' ').toStdString());
    EXPECT_EQ(WithoutToolkitOptions(c.in), c.out);
  }
}

} // namespace
} // namespace zorvan::test
