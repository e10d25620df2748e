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
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace zorvan {

namespace {
// A signal handler may only do async-signal-safe work: it writes one byte, and the event loop
// picks it up.
int g_pipe[2] = {-1, -1};
constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
}
} // namespace

CloseOnSignal::CloseOnSignal(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) return;
  notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [] {
    char buffer[16];
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
    // Leaves every event loop, also that of an open error box.
    QCoreApplication::exit(0);
  });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int sig : kSignals) ::sigaction(sig, &action, nullptr);
}

CloseOnSignal::~CloseOnSignal() {
  for (const int sig : kSignals) ::signal(sig, SIG_DFL);
  delete notifier_;
  notifier_ = nullptr;
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

} // namespace zorvan

#endif
