// The engine's sleep on Linux: one epoll over a timerfd, an eventfd and the sticks' descriptor.
#include "EngineWaiter.h"

#include "Exception.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace zorvan {

namespace {

std::string SystemFailure(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Reads a counter descriptor (timerfd, eventfd) empty; its count, 0 when there was none.
uint64_t Drain(int fd) {
  uint64_t count = 0;
  ssize_t got = 0;
  do {
    got = ::read(fd, &count, sizeof count);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof count) ? count : 0;
}

class EpollWaiter final : public EngineWaiter {
public:
  EpollWaiter() {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    notify_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epoll_ < 0 || timer_ < 0 || notify_ < 0 || !Add(timer_, kTick) || !Add(notify_, kCommand)) {
      const std::string why = SystemFailure("The relay cannot wait for its sticks");
      Close();
      throw Exception(why);
    }
  }
  ~EpollWaiter() override { Close(); }
  EpollWaiter(const EpollWaiter&) = delete;
  EpollWaiter& operator=(const EpollWaiter&) = delete;

  bool WatchInput(int descriptor) override {
    if (input_ >= 0) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, input_, nullptr);
    input_ = -1;
    if (descriptor < 0) return true;
    if (!Add(descriptor, kInput)) return false;
    input_ = descriptor;
    return true;
  }

  void SetTicks(std::chrono::milliseconds interval) override {
    const auto ms = interval.count() > 0 ? interval.count() : 0;
    itimerspec period{};
    period.it_interval.tv_sec = static_cast<time_t>(ms / 1000);
    period.it_interval.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    period.it_value = period.it_interval;
    // Setting the timer also forgets the periods it counted, so none from before ticks after.
    ::timerfd_settime(timer_, 0, &period, nullptr);
  }

  unsigned Wait() override {
    epoll_event events[3];
    for (;;) {
      const int n = ::epoll_wait(epoll_, events, 3, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return kCommand; // cannot happen with valid descriptors; never spin silently
      unsigned woke = 0;
      for (int i = 0; i < n; ++i) {
        const unsigned what = events[i].data.u32;
        // A timer read empty was re-armed after it fired: no tick is due.
        if (what == kTick && Drain(timer_) == 0) continue;
        if (what == kCommand) Drain(notify_);
        woke |= what;
      }
      if (woke != 0) return woke;
    }
  }

  void Notify() override {
    const uint64_t one = 1;
    // A full counter already wakes the waiter; nothing is lost when this write fails.
    [[maybe_unused]] const ssize_t written = ::write(notify_, &one, sizeof one);
  }

private:
  bool Add(int fd, unsigned what) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u32 = what;
    return ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) == 0;
  }
  void Close() {
    for (int fd : {notify_, timer_, epoll_})
      if (fd >= 0) ::close(fd);
    notify_ = timer_ = epoll_ = -1;
  }

  int epoll_ = -1, timer_ = -1, notify_ = -1;
  int input_ = -1; // owned by the joystick service
};

} // namespace

std::unique_ptr<EngineWaiter> CreateEngineWaiter() { return std::make_unique<EpollWaiter>(); }

} // namespace zorvan
