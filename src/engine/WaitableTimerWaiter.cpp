// The engine's sleep on Windows: a high-resolution waitable timer and an event. The
// multimedia joystick service can only be polled, so there is no input to wait on.
#include "EngineWaiter.h"

#include "Exception.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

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

  void SetTicks(std::chrono::milliseconds interval) override {
    LARGE_INTEGER due;
    if (interval.count() <= 0) {
      // Setting the timer clears a tick it signalled and no wait took yet; a cancel would not.
      due.QuadPart = -(LONGLONG{1} << 60);
      SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE);
      CancelWaitableTimer(timer_);
      return;
    }
    due.QuadPart = -static_cast<LONGLONG>(interval.count()) * 10000; // relative, 100 ns units
    SetWaitableTimer(timer_, &due, static_cast<LONG>(interval.count()), nullptr, nullptr, FALSE);
  }

  unsigned Wait() override {
    HANDLE waits[2] = {notify_, timer_};
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woke == WAIT_OBJECT_0 + 1) return kTick;
    return kCommand;
  }

  void Notify() override { SetEvent(notify_); }

private:
  void Close() {
    if (timer_ != nullptr) CloseHandle(timer_);
    if (notify_ != nullptr) CloseHandle(notify_);
    timer_ = notify_ = nullptr;
  }

  HANDLE timer_ = nullptr;
  HANDLE notify_ = nullptr;
};

} // namespace

std::unique_ptr<EngineWaiter> CreateEngineWaiter() { return std::make_unique<WaitableTimerWaiter>(); }

} // namespace zorvan
