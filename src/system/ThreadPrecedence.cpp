#include "ThreadPrecedence.h"

#if defined(__linux__)
#include <cerrno>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace zorvan {

bool YieldThreadToRelay() noexcept {
#if defined(__linux__)
  // A thread's id names that thread alone to setpriority, not its whole process. The relay's
  // thread was made by this one and started at its nice value: the window goes that much lower.
  const auto self = static_cast<id_t>(gettid());
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, self);
  if (now == -1 && errno != 0) return false;
  constexpr int kLowest = 19;
  if (now >= kLowest) return false;
  return setpriority(PRIO_PROCESS, self, now + kWindowNice < kLowest ? now + kWindowNice : kLowest) == 0;
#else
  return false;
#endif
}

void NameRelayThread() noexcept {
#if defined(__linux__)
  (void)pthread_setname_np(pthread_self(), kRelayThreadName);
#endif
}

} // namespace zorvan
