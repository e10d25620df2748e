// One copy per settings file, with real copies of the program: a second start on the same file
// ends at once and leaves the file alone, a killed copy does not block the next start, and two
// files run side by side. Each copy gets a fresh HOME and runtime folder.
#include "SingleInstance.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zorvan::test {
namespace {

constexpr int kAlreadyRunning = 3;
constexpr int kStartDeadlineMs = 10000;

class OneCopyTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(runtime.isValid()); // made 0700, as a runtime folder must be
    ASSERT_TRUE(QDir(home.path()).mkpath("settings"));
  }

  void TearDown() override {
    for (const std::unique_ptr<QProcess>& copy : copies)
      if (copy->state() != QProcess::NotRunning) {
        copy->kill();
        copy->waitForFinished(5000);
      }
  }

  QString SettingsFile(const QString& name) const { return home.filePath("settings/" + name); }

  QProcess& Start(const QString& settingsFile) {
    auto copy = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("ZORVAN_DEMO_JOYSTICKS");
    copy->setProcessEnvironment(env);
    copy->start(ZORVAN_EXECUTABLE, {"--settings", settingsFile});
    EXPECT_TRUE(copy->waitForStarted(5000));
    copies.push_back(std::move(copy));
    return *copies.back();
  }

  // True once copy owns the file: the lock names its process and its socket is there.
  bool WaitUntilOwner(QProcess& copy, const QString& settingsFile) const {
    const SingleInstance names(settingsFile, runtime.path());
    const QByteArray pid = QByteArray::number(copy.processId()) + "\n";
    return QTest::qWaitFor(
        [&] {
          if (copy.state() == QProcess::NotRunning) return true; // fails below
          QFile lock(names.LockFilePath());
          return lock.open(QIODevice::ReadOnly) && lock.readAll() == pid &&
                 QFileInfo::exists(names.ServerPath());
        },
        kStartDeadlineMs) &&
           copy.state() == QProcess::Running;
  }

  static void Stop(QProcess& copy) {
    copy.terminate(); // SIGTERM closes the window as a session would
    ASSERT_TRUE(copy.waitForFinished(kStartDeadlineMs));
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy.exitCode(), 0) << copy.readAllStandardError().toStdString();
  }

  // A second start on the file: ends soon with the status for "already running", having
  // reached the running copy, which brought its window forward before answering.
  static void ExpectTurnedAway(QProcess& second, const QString& settingsFile) {
    ASSERT_TRUE(second.waitForFinished(kStartDeadlineMs));
    const std::string err = second.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), kAlreadyRunning) << err;
    const QString shown = QFileInfo(settingsFile).absoluteFilePath();
    EXPECT_NE(err.find("Zorvan is already running with the settings file " + shown.toStdString() + "."),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("brought to the front"), std::string::npos) << err;
  }

  QTemporaryDir home;
  QTemporaryDir runtime;
  std::vector<std::unique_ptr<QProcess>> copies;
};

TEST_F(OneCopyTest, SecondStartOnTheSameFileEndsAndNeverWritesIt) {
  const QString file = SettingsFile("zorvan.ini");
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("[Main]\nPollInterval=9\n");
    // An hour back, so that a rewrite within the same second still shows.
    ASSERT_TRUE(out.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
  }
  QProcess& first = Start(file);
  ASSERT_TRUE(WaitUntilOwner(first, file)) << first.readAllStandardError().toStdString();
  const QDateTime mtime = QFileInfo(file).lastModified();
  const QStringList listing = QDir(home.filePath("settings")).entryList(QDir::AllEntries | QDir::Hidden);

  // Another spelling of the same file.
  QProcess& second = Start(home.filePath("settings/./zorvan.ini"));
  ExpectTurnedAway(second, home.filePath("settings/./zorvan.ini"));

  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  EXPECT_EQ(in.readAll(), QByteArray("[Main]\nPollInterval=9\n"));
  EXPECT_EQ(QFileInfo(file).lastModified(), mtime);
  EXPECT_EQ(QDir(home.filePath("settings")).entryList(QDir::AllEntries | QDir::Hidden), listing); // no .bak, no .new
  EXPECT_EQ(first.state(), QProcess::Running);
  Stop(first);
}

TEST_F(OneCopyTest, KilledCopyDoesNotBlockTheNextStart) {
  const QString file = SettingsFile("zorvan.ini");
  QProcess& killed = Start(file);
  ASSERT_TRUE(WaitUntilOwner(killed, file));
  killed.kill();
  ASSERT_TRUE(killed.waitForFinished(kStartDeadlineMs));
  const SingleInstance names(file, runtime.path());
  ASSERT_TRUE(QFileInfo::exists(names.LockFilePath())); // left behind
  ASSERT_TRUE(QFileInfo::exists(names.ServerPath()));

  QProcess& next = Start(file);
  ASSERT_TRUE(WaitUntilOwner(next, file)) << next.readAllStandardError().toStdString();
  // Its own socket replaced the dead one's: a further start reaches it.
  ExpectTurnedAway(Start(file), file);
  EXPECT_EQ(next.state(), QProcess::Running);
  Stop(next);
}

TEST_F(OneCopyTest, DifferentFilesRunSideBySide) {
  QProcess& a = Start(SettingsFile("a.ini"));
  QProcess& b = Start(SettingsFile("b.ini"));
  ASSERT_TRUE(WaitUntilOwner(a, SettingsFile("a.ini"))) << a.readAllStandardError().toStdString();
  ASSERT_TRUE(WaitUntilOwner(b, SettingsFile("b.ini"))) << b.readAllStandardError().toStdString();
  Stop(a);
  Stop(b);
}

} // namespace
} // namespace zorvan::test
