#include "CloseOnSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#if defined(_WIN32)

namespace zorvan {
// Windows closes a window program through its window messages; there is nothing to catch.
CloseOnSignal::CloseOnSignal(QObject* parent) : QObject(parent) {}
CloseOnSignal::~CloseOnSignal() = default;
} // namespace zorvan

#else

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace zorvan {

namespace {
// A signal handler may only do async-signal-safe work: it writes one byte, and the event loop
// picks it up. The write end is an atomic (lock-free, so safe to read in a handler) because a
// handler that could not be removed must find it gone rather than write into a reused number.
int g_readEnd = -1;
std::atomic<int> g_writeEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);
constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

void OnSignal(int) {
  const int saved = errno;
  const int fd = g_writeEnd.load();
  const char byte = 1;
  // MSG_NOSIGNAL: a closed reading end must not turn this into a SIGPIPE.
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t n = ::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  errno = saved;
}

// Puts every signal back to its default action; false when one of them could not be.
bool RestoreDefaults() {
  bool all = true;
  for (const int sig : kSignals) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    if (::sigaction(sig, &action, nullptr) != 0) all = false;
  }
  return all;
}

void ClosePair() {
  const int writeEnd = g_writeEnd.exchange(-1);
  if (writeEnd >= 0) ::close(writeEnd);
  if (g_readEnd >= 0) ::close(g_readEnd);
  g_readEnd = -1;
}
} // namespace

CloseOnSignal::CloseOnSignal(QObject* parent) : QObject(parent) {
  int pair[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) return;
  g_readEnd = pair[0];
  g_writeEnd.store(pair[1]);
  notifier_ = new QSocketNotifier(g_readEnd, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [] {
    char buffer[16];
    while (::read(g_readEnd, buffer, sizeof buffer) > 0) {
    }
    // Leaves every event loop, also that of an open error box.
    QCoreApplication::exit(0);
  });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int sig : kSignals) {
    if (::sigaction(sig, &action, nullptr) == 0) continue;
    // Half the signals caught would stop the program one way or the other by chance: all keep
    // their default action instead.
    RestoreDefaults();
    delete notifier_;
    notifier_ = nullptr;
    ClosePair();
    return;
  }
}

CloseOnSignal::~CloseOnSignal() {
  if (notifier_ == nullptr) return;
  // A handler that cannot be removed finds no write end after ClosePair and does nothing, so
  // a failure here leaves nothing to undo.
  RestoreDefaults();
  delete notifier_;
  notifier_ = nullptr;
  ClosePair();
}

} // namespace zorvan

#endif
