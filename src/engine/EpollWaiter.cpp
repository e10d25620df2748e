// The engine's sleep on Linux: one epoll over a timerfd, an eventfd and the sticks' descriptor,
// or, where that descriptor is the service's own epoll, that epoll with both joined to it.
#include "EngineWaiter.h"

#include "Exception.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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

// This waiter's own descriptors carry this top byte in their epoll tags, so that a service's
// epoll they are added to can tell them from its own.
constexpr uint64_t kOwnTag = uint64_t{0xE0} << 56;

class EpollWaiter final : public EngineWaiter {
public:
  EpollWaiter() {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    notify_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epoll_ < 0 || timer_ < 0 || notify_ < 0 || !Add(epoll_, timer_, kTick) || !Add(epoll_, notify_, kCommand)) {
      const std::string why = SystemFailure("The relay cannot wait for its sticks");
      Close();
      throw Exception(why);
    }
  }
  ~EpollWaiter() override {
    Unwatch();
    Close();
  }
  EpollWaiter(const EpollWaiter&) = delete;
  EpollWaiter& operator=(const EpollWaiter&) = delete;

  bool WatchInput(int descriptor) override {
    Unwatch();
    if (descriptor < 0) return true;
    // A service that waits in an epoll of its own is waited in directly: its sticks then wake
    // this thread through one epoll rather than two, which an input frame's latency shows.
    if (Add(descriptor, timer_, kTick)) {
      if (Add(descriptor, notify_, kCommand)) {
        shared_ = descriptor;
        return true;
      }
      ::epoll_ctl(descriptor, EPOLL_CTL_DEL, timer_, nullptr);
    }
    if (!Add(epoll_, descriptor, kInput)) return false;
    input_ = descriptor;
    return true;
  }

  std::string SetTicks(std::chrono::milliseconds interval) override {
    const auto ms = interval.count() > 0 ? interval.count() : 0;
    itimerspec period{};
    period.it_interval.tv_sec = static_cast<time_t>(ms / 1000);
    period.it_interval.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    period.it_value = period.it_interval;
    // Setting the timer also forgets the periods it counted, so none from before ticks after.
    if (::timerfd_settime(timer_, 0, &period, nullptr) != 0) return SystemFailure("The relay's tick could not be set");
    return {};
  }

  unsigned Wait(std::chrono::milliseconds timeout) override {
    epoll_event events[kMaxEvents];
    const int in = shared_ >= 0 ? shared_ : epoll_;
    const int ms = timeout.count() < 0 ? -1 : static_cast<int>(std::min<int64_t>(timeout.count(), 1 << 30));
    for (;;) {
      readyCount_ = 0;
      const int n = ::epoll_wait(in, events, kMaxEvents, ms);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        failure_ = SystemFailure("The relay cannot wait for its sticks");
        return kFailed;
      }
      if (n == 0) return 0;
      unsigned woke = 0;
      for (int i = 0; i < n; ++i) {
        const uint64_t tag = events[i].data.u64;
        // In the service's epoll, whatever is not this waiter's is the service's input.
        const unsigned what = (tag & ~uint64_t{0xFF}) == kOwnTag ? static_cast<unsigned>(tag & 0xFF) : kInput;
        if (what == kInput && shared_ >= 0) ready_[readyCount_++] = tag;
        // A timer read empty was re-armed after it fired: no tick is due.
        if (what == kTick && Drain(timer_) == 0) continue;
        if (what == kCommand) Drain(notify_);
        woke |= what;
      }
      if (woke != 0) return woke;
    }
  }

  std::span<const uint64_t> ReadyInput() const override { return {ready_.data(), readyCount_}; }
  std::string Failure() const override { return failure_; }

  void Notify() override {
    const uint64_t one = 1;
    // A full counter already wakes the waiter; nothing is lost when this write fails.
    [[maybe_unused]] const ssize_t written = ::write(notify_, &one, sizeof one);
  }

private:
  static bool Add(int epoll, int fd, unsigned what) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kOwnTag | what;
    return ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) == 0;
  }
  void Unwatch() {
    if (input_ >= 0) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, input_, nullptr);
    if (shared_ >= 0) {
      ::epoll_ctl(shared_, EPOLL_CTL_DEL, timer_, nullptr);
      ::epoll_ctl(shared_, EPOLL_CTL_DEL, notify_, nullptr);
    }
    input_ = shared_ = -1;
  }
  void Close() {
    for (int fd : {notify_, timer_, epoll_})
      if (fd >= 0) ::close(fd);
    notify_ = timer_ = epoll_ = -1;
  }

  static constexpr int kMaxEvents = 16;
  int epoll_ = -1, timer_ = -1, notify_ = -1;
  int input_ = -1;  // the service's descriptor, nested in epoll_; owned by the service
  int shared_ = -1; // or the service's own epoll, which this waiter's descriptors joined
  std::array<uint64_t, kMaxEvents> ready_{}; // the service's events of the last Wait
  size_t readyCount_ = 0;
  std::string failure_;
};

} // namespace

std::unique_ptr<EngineWaiter> CreateEngineWaiter() { return std::make_unique<EpollWaiter>(); }

} // namespace zorvan
