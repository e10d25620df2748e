#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace zorvan {

namespace {
constexpr char kRequest[] = "front\n";
constexpr char kAnswer[] = "ok\n";
// A request is one short line; anything longer is not from a copy of this program.
constexpr qint64 kLongestRequest = 64;

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
} // namespace

QString CanonicalSettingsPath(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  // The file (or its folder) may not exist yet: resolve the deepest part that does, so that a
  // link in the path counts the same before and after the first save.
  QString head = absolute;
  QStringList tail;
  for (;;) {
    const QString canonical = QFileInfo(head).canonicalFilePath();
    if (!canonical.isEmpty()) {
      tail.prepend(canonical);
      return QDir::cleanPath(tail.join(QLatin1Char('/')));
    }
    const qsizetype slash = head.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0) return QDir::cleanPath(absolute);
    tail.prepend(head.mid(slash + 1));
    head.truncate(slash);
  }
}

QString DefaultLockFolder() {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (!runtime.isEmpty() && QDir().mkpath(runtime)) return runtime;
  return QDir::tempPath();
}

SingleInstance::SingleInstance(const QString& settingsPath, const QString& lockFolder) {
  // Part of a hash keeps the socket's path well inside the 108 bytes a Unix socket allows.
  const QString key = QString::fromLatin1(
      QCryptographicHash::hash(CanonicalSettingsPath(settingsPath).toUtf8(), QCryptographicHash::Sha256)
          .toHex()
          .left(32));
  const QString base = QDir(lockFolder).filePath(QStringLiteral("zorvan-") + key);
  lockPath_ = base + QStringLiteral(".lock");
  serverPath_ = base + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance() {
  // The socket goes before the lock: once the lock is free, the next owner makes its own
  // socket at the same path, and closing ours afterwards would remove that one.
  server_.close();
  if (lockFd_ >= 0) ::close(lockFd_);
}

SingleInstance::Claim SingleInstance::TryClaim(std::chrono::milliseconds answerWait) {
  const QByteArray native = QFile::encodeName(lockPath_);
  lockFd_ = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd_ < 0) {
    lockProblem_ = lockPath_ + QStringLiteral(": ") + SystemError(errno);
    return Claim::Unchecked;
  }
  int result = 0;
  do {
    result = ::flock(lockFd_, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    // The owner's process id, for whoever looks at the file; the lock does not depend on it,
    // so a failed write changes nothing.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(lockFd_, 0) == 0) {
      [[maybe_unused]] const ssize_t written = ::pwrite(lockFd_, pid.data(), pid.size(), 0);
    }
    Listen();
    return Claim::Acquired;
  }
  const int error = errno;
  ::close(lockFd_);
  lockFd_ = -1;
  if (error == EWOULDBLOCK) return AskRunningCopy(answerWait);
  lockProblem_ = lockPath_ + QStringLiteral(": ") + SystemError(error);
  return Claim::Unchecked;
}

void SingleInstance::Listen() {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  // Only the lock's owner gets here, so a socket file still there was left by a copy that died.
  QLocalServer::removeServer(serverPath_);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) Serve(socket);
  });
  // Without the socket this copy still owns the file; a second start then says so itself.
  if (!server_.listen(serverPath_))
    qWarning("Zorvan cannot listen on %s: %s", qUtf8Printable(serverPath_),
             qUtf8Printable(server_.errorString()));
}

void SingleInstance::Serve(QLocalSocket* socket) {
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  const auto read = [this, socket] {
    if (!socket->canReadLine()) {
      if (socket->bytesAvailable() > kLongestRequest) socket->abort();
      return;
    }
    if (socket->readLine(kLongestRequest) != kRequest) {
      socket->abort();
      return;
    }
    waiting_.emplace_back(socket);
    if (activate_) Activate();
  };
  connect(socket, &QLocalSocket::readyRead, this, read);
  read();
}

void SingleInstance::SetActivation(std::function<void()> activate) {
  activate_ = std::move(activate);
  if (activate_ && !waiting_.empty()) Activate();
}

void SingleInstance::Activate() {
  activate_();
  // The answer comes after the window has been brought forward, so that it can be believed.
  for (const QPointer<QLocalSocket>& socket : waiting_) {
    if (socket == nullptr) continue;
    socket->write(kAnswer);
    socket->disconnectFromServer();
  }
  waiting_.clear();
}

SingleInstance::Claim SingleInstance::AskRunningCopy(std::chrono::milliseconds answerWait) {
  QEventLoop loop;
  QTimer deadline;
  QTimer retry;
  bool answered = false;
  QByteArray reply;
  // Last, so that it goes first: what it signals while closing finds everything above alive.
  QLocalSocket socket;
  deadline.setSingleShot(true);
  retry.setSingleShot(true);
  // The owner may hold the lock a moment before it listens (both started at once), so a
  // refused connection is tried again until the deadline.
  retry.setInterval(std::chrono::milliseconds(50));
  connect(&socket, &QLocalSocket::connected, &loop, [&socket] { socket.write(kRequest); });
  connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
    reply += socket.readAll();
    if (!reply.contains('\n')) return;
    answered = reply == kAnswer;
    loop.quit();
  });
  connect(&socket, &QLocalSocket::errorOccurred, &loop, [&] {
    if (!answered) retry.start();
  });
  connect(&retry, &QTimer::timeout, &loop, [&] {
    socket.abort();
    reply.clear();
    socket.connectToServer(serverPath_);
  });
  connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(answerWait);
  socket.connectToServer(serverPath_);
  // A signal that ends the program ends this loop too (an exit leaves every loop).
  loop.exec();
  return answered ? Claim::RunningCopyAsked : Claim::RunningCopyMute;
}

void BringToFront(QWidget& window) {
  // Clearing only the minimized state keeps a maximized window maximized.
  window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window.show();
  window.raise();
  window.activateWindow();
}

} // namespace zorvan
