#pragma once
// The relay on a thread of its own. The engine owns what the relay runs on (the joystick
// service, the device channel, the live store, the state block, the button memory) and runs
// its passes: a tick at the poll interval while timed work needs one (an indication, learning,
// the live status while shown, or a service that can only be polled), and a pass as soon as a
// stick it reads reports a frame. The window never touches that state between passes: it reads
// what the passes gathered (TakeOutcome) and changes the state through Call, which runs between
// passes while the window waits. Without Start, nothing runs by itself: RunTick and
// RunInputPass are called by the owner (the tests, and the start-up before the thread runs).
#include "EngineWaiter.h"
#include "RelayPhase.h"
#include "TJoystick.h"
#include "UzrvMapping.h"
#include "VirtualJoy.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace zorvan {

// The joysticks the store reads (bit i for id i): its records', groups' and buttons' sources.
uint32_t SourceIds(const TzrvMapping& store) noexcept;

// What the passes gathered since the window last looked.
struct EngineOutcome {
  enum class Notice : int8_t { None, Off, On };
  struct AxisReading {
    int32_t label = 0, gauge = 0; // the label and the gauge each show a reading of their own
  };
  // A learning press, for the arming it answers.
  struct Learned {
    uint32_t arming = 0; // 0: nothing learned
    bool failed = false; // the joystick failed to answer; learning ended without a result
    uint32_t buttons = 0;
    uint32_t pov = JOY_POVCENTERED;
  };

  // The shown joystick as the last tick read it.
  bool statusRead = false;
  int32_t shown = -1;
  bool shownPresent = false;
  std::array<AxisReading, 6> axes{};
  // The last notice of each row since the window looked: a press can cycle a group many times.
  std::array<Notice, 8> rows{};
  bool digitalRead = false;
  uint16_t digital = 0; // the virtual buttons as sent, bit i for button i
  Learned axisLearned, buttonLearned;
  uint32_t stepPresses = 0;
  // The error state: whether a pass completed cleanly since the window looked, and whether the
  // last pass failed, with its message or the away joystick's code and id.
  bool cleanSince = false;
  bool failing = false;
  std::string failure;
  uint32_t awayCode = 0;
  int32_t awayJoystick = -1;
  // Why the mapped sticks could not be taken for the program alone; handed over once.
  std::string grabFailure;

  // Something the window acts on besides the live figures, for a window that last saw the
  // failure state `windowFailing`.
  bool NeedsWindow(bool windowFailing) const noexcept;
};

class RelayEngine : private RelayNotices {
public:
  RelayEngine(JoystickService& joysticks, DeviceChannel& devices);
  ~RelayEngine() override;
  RelayEngine(const RelayEngine&) = delete;
  RelayEngine& operator=(const RelayEngine&) = delete;

  // ---- What the passes run on. Touched only by the passes, or inside Call.
  TJoystick joystick;
  bool relayOn = false;
  DeviceHandle device = kInvalidDeviceHandle;
  uint32_t bytesReturned = 0;
  TVirtualJoyState output;
  std::unique_ptr<TzrvMapping> store;
  std::vector<uint32_t> previousButtons; // per joystick id, as last read
  RelayValues relayValues;
  int32_t pollIntervalMs = 1;
  // The joystick the status area shows, and whether anyone can see it.
  int32_t shown = -1;
  bool statusShown = true;
  // A learning press is waited for on this joystick while arming is not 0.
  struct Arming {
    uint32_t arming = 0;
    int32_t joystick = -1;
  } axisLearning, buttonLearning;
  // While the relay is on, the store's sources are taken for the program alone.
  bool hideSticks = false;
  // The profile step button (no button: -1) and its joystick as last read.
  int32_t stepJoystick = -1, stepButton = -1;
  uint32_t stepPrevious = 0;

  // The window has switched the profile for `presses` step presses (or let them be). Until it
  // has answered every press the passes hold the output, so that no move after a press goes
  // through the profile it leaves; the last answer runs a pass for what moved meanwhile.
  void AnswerStepPresses(uint32_t presses) noexcept;
  bool StepsUnanswered() const noexcept { return stepsUnanswered_ != 0; }

  // A new arming number for a learning press.
  uint32_t NextArming() noexcept { return ++armings_ == 0 ? ++armings_ : armings_; }
  // The buttons of the step button's joystick now, or 0 when it cannot be read.
  uint32_t ReadStepButtons();
  // The joysticks whose frames run a pass: the store's sources and the step button's.
  void UpdateWakeIds() noexcept;
  // Grabs the sticks the relay and the option want now, when that differs from the last
  // grab. Runs after every command (Call), so no pass pays for it.
  void UpdateGrab();
  // What the engine last asked the service to grab.
  uint32_t Grabbed() const noexcept { return grabbed_; }

  // ---- Passes, on the caller's thread (without Start).
  // Status, learning on both pages, then the relay and the step button.
  void RunTick();
  // The relay and the step button, for a frame of input: an indication holds.
  void RunInputPass();
  // Reads the shown joystick now, for a status area that comes back into sight. A failure is
  // left to the next tick to report.
  void ReadStatus();

  // ---- The thread.
  // Runs the passes on a thread of its own until Stop; `wake` is called (on that thread) when
  // the outcome holds something the window acts on. Throws when the system cannot wait.
  void Start(std::function<void()> wake = {});
  void Stop();
  bool Running() const noexcept { return thread_.joinable(); }
  // Call after a change of the poll interval or of the relay switch: the ticks start over.
  void RestartTicks();

  // Runs f between passes and returns what it returns (or throws what it throws), while the
  // caller waits; without the thread, at once. Never from inside a pass.
  template <class F> std::invoke_result_t<F&> Call(F&& f);

  // What the passes gathered since the last look; the engine starts gathering afresh.
  void TakeOutcome(EngineOutcome& into);

private:
  void MemberOff(int row) override;
  void MemberOn(int row) override;
  // Whether the window has news it must act on (decided under the pass's own lock).
  // drain: the pass opens a reading of its own (a tick), rather than the one a take opened.
  bool RunPass(RelayPass pass, bool drain);
  void PassBody(RelayPass pass, bool drain);
  void StatusPhase();
  void LearningPhase(Arming& arming, EngineOutcome::Learned& learned);
  void StepPhase();
  int32_t AwayJoystick();
  void Loop();
  void Post(std::function<void()> task);
  void RunTasks();
  bool NeedsTicks() const noexcept;
  void UpdateTicks();

  DeviceChannel& devices_;
  std::function<void()> send_; // made once: the relay phase must not allocate
  uint32_t armings_ = 0;
  uint32_t wakeIds_ = 0;
  uint32_t grabbed_ = 0;
  uint32_t stepsUnanswered_ = 0;
  bool resume_ = false; // a pass is due after the window's last answer
  bool windowFailing_ = false; // the failure state the window last took; guarded by outcomeLock_

  std::mutex outcomeLock_;
  EngineOutcome outcome_; // guarded by outcomeLock_

  std::unique_ptr<EngineWaiter> waiter_;
  std::function<void()> wake_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  bool waitable_ = false;       // the service wakes the engine on input
  int32_t ticksAt_ = 0;         // the interval the waiter ticks at; 0 while it does not
  std::mutex tasksLock_;
  std::vector<std::function<void()>> tasks_; // guarded by tasksLock_
  std::vector<std::function<void()>> running_; // the engine thread's, swapped with tasks_
};

template <class F> std::invoke_result_t<F&> RelayEngine::Call(F&& f) {
  using R = std::invoke_result_t<F&>;
  // On the engine's own thread the loop follows the command up after its tasks.
  if (Running() && std::this_thread::get_id() == thread_.get_id()) return f();
  if (!Running()) {
    // The command may have changed what is grabbed, also when it throws.
    struct FollowUp {
      RelayEngine& engine;
      ~FollowUp() {
        try {
          engine.UpdateGrab();
        } catch (...) {
        }
      }
    } followUp{*this};
    return f();
  }
  std::packaged_task<R()> task([&f]() -> R { return f(); });
  std::future<R> result = task.get_future();
  Post([&task] { task(); });
  return result.get();
}

} // namespace zorvan
