#pragma once
// One running copy per settings file. Two copies on one file would each save over the other's
// changes, read the same sticks and each make a virtual joystick; so a second start finds the
// first through a lock and asks it to bring its window to the front instead.
//
// The lock is an flock() on a file in the user's runtime folder, named from a hash of the
// settings file's canonical path (the user's settings folder gets no extra file). The kernel
// drops the lock with the process however it ends, so a crashed or killed copy never blocks
// the next start, without guessing from process ids (which a lock file holding a pid must do,
// and can get wrong: a reused pid, or a program started through a link of another name). The file
// itself stays: removing it could race a start that has just opened it. Beside it, a local
// socket of the same hash carries the "come to the front" request.
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

class QLocalSocket;
class QWidget;

namespace zorvan {

// The one spelling of a settings file that every copy agrees on: absolute, without "." and
// "..", symbolic links resolved as far as the path exists (the file may not exist yet).
QString CanonicalSettingsPath(const QString& path);

// Where the lock and the socket go: the runtime folder, else the temporary one.
QString DefaultLockFolder();

class SingleInstance : public QObject {
public:
  enum class Claim {
    Acquired,          // this copy owns the file: go on
    RunningCopyAsked,  // another copy owns it and has brought its window to the front
    RunningCopyMute,   // another copy owns it but did not answer in time
    Unchecked,         // the lock file could not be made at all (an unwritable folder): go on
  };

  // settingsPath in any spelling; lockFolder must exist.
  SingleInstance(const QString& settingsPath, const QString& lockFolder);
  ~SingleInstance() override;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the lock, or asks its owner to come to the front and waits up to answerWait for its
  // answer. Runs a local event loop while it waits. Call once.
  Claim TryClaim(std::chrono::milliseconds answerWait);

  // What the owner does when another start asks. A request that came before this is set is
  // carried out when it is set.
  void SetActivation(std::function<void()> activate);

  QString LockFilePath() const { return lockPath_; }
  QString ServerPath() const { return serverPath_; }
  // Why the lock could not be made, after Unchecked.
  QString LockProblem() const { return lockProblem_; }

private:
  Claim AskRunningCopy(std::chrono::milliseconds answerWait);
  void Listen();
  void Serve(QLocalSocket* socket);
  void Activate();

  QString lockPath_;
  QString serverPath_;
  int lockFd_ = -1;
  QLocalServer server_;
  QString lockProblem_;
  std::function<void()> activate_;
  std::vector<QPointer<QLocalSocket>> waiting_; // requests that came before SetActivation
};

// Shows the window as the user left it before hiding or minimizing it (maximized stays
// maximized), raised above the others and active.
void BringToFront(QWidget& window);

} // namespace zorvan
