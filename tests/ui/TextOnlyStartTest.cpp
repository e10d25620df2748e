// --help and --version answer where there is no display at all (over ssh, say): nothing of a
// window system may be touched before they print.
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace zorvan::test {
namespace {

TEST(TextOnlyStartTest, HelpAndVersionNeedNoDisplay) {
  const struct {
    const char* argument;
    const char* starts;
  } cases[] = {{"--help", "Usage: "}, {"-h", "Usage: "}, {"--version", "zorvan "}, {"-v", "zorvan "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    program.setProcessEnvironment(env);
    program.start(ZORVAN_EXECUTABLE, {c.argument});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(c.starts)) << out.toStdString();
  }
}

} // namespace
} // namespace zorvan::test
