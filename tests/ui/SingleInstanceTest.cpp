// One copy per settings file, in one process: the lock, the request to come to the front, and
// bringing a window forward.
#include "SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace zorvan::test {
namespace {

using Claim = SingleInstance::Claim;
using namespace std::chrono_literals;

// Plays several copies of the program with several SingleInstance objects over one temporary
// folder, new for each test. The first TryClaim on a file gets Acquired; a later one gets
// RunningCopyAsked when the owner answers, or RunningCopyMute when the given time runs out first.
// SetActivation hands the owner the function that a request runs, so the tests count its calls.
// The last test uses no lock and checks BringToFront on plain widgets.
class SingleInstanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The folder sub has to exist, since the system can follow a path through sub/.. only then.
    ASSERT_TRUE(QDir(dir.path()).mkpath("settings/sub"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("locks"));
    settings = dir.filePath("settings");
    locks = dir.filePath("locks");
  }

  QTemporaryDir dir;
  QString settings;
  QString locks;
};

// WriteOnly empties a file that is already there, so each call leaves just these two lines.
void Touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[Main]\nPollInterval=9\n");
}

TEST_F(SingleInstanceTest, EverySpellingOfOneFileReachesTheCopyThatOwnsIt) {
  struct Case {
    const char* name;
    bool fileExists;
    const char* owner;    // how the first copy names the file, in the test's folder
    const char* spelling; // how the second one does
  };
  // The link's target comes first and its own name second: linked-folder leads to settings.
  ASSERT_TRUE(QFile::link(settings, dir.filePath("linked-folder")));
  const Case cases[] = {
      {"the same path", true, "settings/zorvan.ini", "settings/zorvan.ini"},
      {"with . and ..", true, "settings/zorvan.ini", "settings/./sub/../zorvan.ini"},
      {"through a linked folder", true, "settings/zorvan.ini", "linked-folder/zorvan.ini"},
      {"through a linked file", true, "settings/zorvan.ini", "linked-file.ini"},
      {"not saved yet", false, "settings/zorvan.ini", "settings/./zorvan.ini"},
      {"not saved yet, through a linked folder", false, "linked-folder/zorvan.ini", "settings/zorvan.ini"},
      {"not saved yet, folder not made yet", false, "linked-folder/new/zorvan.ini", "settings/new/./zorvan.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = dir.filePath(c.owner);
    // Clears what the case before left. Through linked-folder this removes the real file in
    // settings, so "not saved yet" holds for that spelling too.
    QFile::remove(file);
    // QFile::link fails if the name is already taken, so the old link goes first.
    QFile::remove(dir.filePath("linked-file.ini"));
    if (c.fileExists) {
      Touch(file);
      ASSERT_TRUE(QFile::link(file, dir.filePath("linked-file.ini")));
    }

    // Made inside the loop: the owner ends with its case, and the next case can claim the same
    // file again.
    SingleInstance owner(file, locks);
    ASSERT_EQ(owner.TryClaim(2s), Claim::Acquired);
    int activations = 0;
    owner.SetActivation([&activations] { ++activations; });

    SingleInstance second(dir.filePath(c.spelling), locks);
    // Equal lock paths are what make two spellings one file. In the last case the folder "new"
    // does not exist, yet linked-folder/new and settings/new must still give the same path.
    EXPECT_EQ(second.LockFilePath().toStdString(), owner.LockFilePath().toStdString());
    EXPECT_EQ(second.TryClaim(5s), Claim::RunningCopyAsked);
    // Read with no wait in between: the request has been carried out by the time TryClaim returns.
    EXPECT_EQ(activations, 1);
  }
}

TEST_F(SingleInstanceTest, DifferentFilesAreOwnedSideBySide) {
  SingleInstance a(settings + "/a.ini", locks);
  SingleInstance b(settings + "/b.ini", locks);
  SingleInstance upper(settings + "/A.ini", locks);
  EXPECT_EQ(a.TryClaim(2s), Claim::Acquired);
  EXPECT_EQ(b.TryClaim(2s), Claim::Acquired);
  EXPECT_EQ(upper.TryClaim(2s), Claim::Acquired); // file names differ by case on Linux
  EXPECT_NE(a.LockFilePath(), b.LockFilePath());
  // With separate server paths, a request meant for the owner of b.ini cannot arrive at the owner
  // of a.ini.
  EXPECT_NE(a.ServerPath(), b.ServerPath());
}

// What a copy that crashed or was killed leaves: the lock file (with its process id) and the
// socket file. Neither may block the next copy, and the next copy must still be reachable.
TEST_F(SingleInstanceTest, LeftoversOfAnEndedCopyDoNotBlock) {
  const QString file = settings + "/zorvan.ini";
  {
    // The inner block ends this copy before the next one claims; its lock file stays on disk, as
    // the check on probe's path shows.
    SingleInstance ended(file, locks);
    ASSERT_EQ(ended.TryClaim(2s), Claim::Acquired);
  }
  // Makes no claim; it only tells where the lock and the socket belong.
  SingleInstance probe(file, locks);
  EXPECT_TRUE(QFile::exists(probe.LockFilePath()));
  {
    QFile socket(probe.ServerPath()); // a plain file where a dead copy's socket was
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
  }

  SingleInstance next(file, locks);
  ASSERT_EQ(next.TryClaim(2s), Claim::Acquired);
  QFile lock(next.LockFilePath());
  ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
  // The ended copy ran in this process and wrote the same id, so a single line shows that the old
  // text was replaced, not added to.
  EXPECT_EQ(lock.readAll(), QByteArray::number(::getpid()) + "\n");
  int activations = 0;
  next.SetActivation([&activations] { ++activations; });
  SingleInstance third(file, locks);
  EXPECT_EQ(third.TryClaim(5s), Claim::RunningCopyAsked);
  EXPECT_EQ(activations, 1);
}

TEST_F(SingleInstanceTest, OwnerThatDoesNotAnswerIsReportedAndStillOwnsTheFile) {
  const QString file = settings + "/zorvan.ini";
  SingleInstance named(file, locks);
  // An owner that took the lock but never listens: a hung copy.
  const int fd = ::open(QFile::encodeName(named.LockFilePath()).constData(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // flock belongs to the open file, not to the process, so this lock stands against the second
  // copy though both are in one process.
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  SingleInstance second(file, locks);
  // The wait has to run out here, so it is kept short.
  EXPECT_EQ(second.TryClaim(300ms), Claim::RunningCopyMute);
  ::close(fd);
}

// A second start while the first builds its window: the request waits for the window.
TEST_F(SingleInstanceTest, RequestBeforeTheWindowExistsIsCarriedOutLater) {
  const QString file = settings + "/zorvan.ini";
  SingleInstance owner(file, locks);
  ASSERT_EQ(owner.TryClaim(2s), Claim::Acquired);
  SingleInstance second(file, locks);
  // The owner holds the lock but has no activation yet, so no answer comes within 300 ms.
  EXPECT_EQ(second.TryClaim(300ms), Claim::RunningCopyMute);
  int activations = 0;
  owner.SetActivation([&activations] { ++activations; });
  // SetActivation itself carries out the waiting request, before it returns.
  EXPECT_EQ(activations, 1);
  SingleInstance third(file, locks);
  EXPECT_EQ(third.TryClaim(5s), Claim::RunningCopyAsked);
  // The waiting request ran just once: the third start makes the count 2, not 3.
  EXPECT_EQ(activations, 2);
}

TEST_F(SingleInstanceTest, NoPlaceForTheLockIsUncheckedNotRefused) {
  SingleInstance instance(settings + "/zorvan.ini", dir.filePath("no-such-folder"));
  // A lock that cannot be made says nothing about another copy, so the result differs from both
  // RunningCopy ones.
  EXPECT_EQ(instance.TryClaim(2s), Claim::Unchecked);
  EXPECT_TRUE(instance.LockProblem().contains(instance.LockFilePath())) << instance.LockProblem().toStdString();
}

TEST(BringToFrontTest, ShowsRaisesAndActivatesKeepingMaximized) {
  struct Case {
    const char* name;
    Qt::WindowStates before;
    bool shown;
    Qt::WindowStates after;
  };
  const Case cases[] = {
      {"hidden in the tray", Qt::WindowNoState, false, Qt::WindowNoState},
      {"minimized", Qt::WindowMinimized, true, Qt::WindowNoState},
      {"minimized from maximized", Qt::WindowMinimized | Qt::WindowMaximized, true, Qt::WindowMaximized},
      {"behind another window", Qt::WindowNoState, true, Qt::WindowNoState},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.resize(200, 100);
    window.setWindowState(c.before);
    if (c.shown) window.show();
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    // The other window must be active first; otherwise the last check could pass without
    // BringToFront doing anything.
    ASSERT_TRUE(QTest::qWaitFor([&other] { return QApplication::activeWindow() == &other; }));

    BringToFront(window);
    EXPECT_TRUE(window.isVisible());
    // The active flag may or may not be set yet, so it is masked out. Minimized and maximized
    // together must come back as maximized alone.
    EXPECT_EQ(window.windowState() & ~Qt::WindowActive, c.after);
    // The window system grants activation some time after the call, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&window] { return QApplication::activeWindow() == &window; }));
  }
}

} // namespace
} // namespace zorvan::test
