// The engine's sleep on Windows: a high-resolution waitable timer and an event. The
// multimedia joystick service can only be polled, so there is no input to wait on.
#include "EngineWaiter.h"

#include "Exception.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace zorvan {

namespace {

// Not in every SDK's headers; a system that does not know it refuses it, and a plain timer
// (about 1 ms late at worst with the period raised) does instead.
constexpr DWORD kHighResolution = 0x00000002; // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION

class WaitableTimerWaiter final : public EngineWaiter {
public:
  WaitableTimerWaiter() {
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, kHighResolution, TIMER_ALL_ACCESS);
    if (timer_ == nullptr) timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    notify_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (timer_ == nullptr || notify_ == nullptr) {
      Close();
      throw Exception("The relay cannot wait for its ticks: error " + std::to_string(GetLastError()));
    }
  }
  ~WaitableTimerWaiter() override { Close(); }
  WaitableTimerWaiter(const WaitableTimerWaiter&) = delete;
  WaitableTimerWaiter& operator=(const WaitableTimerWaiter&) = delete;

  bool WatchInput(int descriptor) override { return descriptor < 0; }

  std::string SetTicks(std::chrono::milliseconds interval) override {
    LARGE_INTEGER due;
    if (interval.count() <= 0) {
      // Setting the timer clears a tick it signalled and no wait took yet; a cancel would not.
      due.QuadPart = -(LONGLONG{1} << 60);
      const bool set = SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE) != 0;
      if (!set || CancelWaitableTimer(timer_) == 0) return Refused("The relay's tick could not be stopped");
      return {};
    }
    due.QuadPart = -static_cast<LONGLONG>(interval.count()) * 10000; // relative, 100 ns units
    if (SetWaitableTimer(timer_, &due, static_cast<LONG>(interval.count()), nullptr, nullptr, FALSE) == 0)
      return Refused("The relay's tick could not be set");
    return {};
  }

  unsigned Wait(std::chrono::milliseconds timeout) override {
    HANDLE waits[2] = {notify_, timer_};
    const DWORD ms = timeout.count() < 0 ? INFINITE : static_cast<DWORD>(std::min<int64_t>(timeout.count(), 1 << 30));
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, ms);
    if (woke == WAIT_OBJECT_0 + 1) return kTick;
    if (woke == WAIT_OBJECT_0) return kCommand;
    if (woke == WAIT_TIMEOUT) return 0;
    failure_ = Refused("The relay cannot wait for its ticks");
    return kFailed;
  }

  std::string Failure() const override { return failure_; }

  void Notify() override { SetEvent(notify_); }

private:
  static std::string Refused(const char* what) { return std::string(what) + ": error " + std::to_string(GetLastError()); }
  void Close() {
    if (timer_ != nullptr) CloseHandle(timer_);
    if (notify_ != nullptr) CloseHandle(notify_);
    timer_ = notify_ = nullptr;
  }

  HANDLE timer_ = nullptr;
  HANDLE notify_ = nullptr;
  std::string failure_;
};

} // namespace

std::unique_ptr<EngineWaiter> CreateEngineWaiter() { return std::make_unique<WaitableTimerWaiter>(); }

} // namespace zorvan
