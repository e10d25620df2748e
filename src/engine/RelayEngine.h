#pragma once
// The relay on a thread of its own. The engine owns what the relay runs on (the live store and
// every profile's, the state block, the button memory, the device's handle) and runs its
// passes: a tick at the poll interval while timed work needs one (an indication, learning, the
// live status while shown, or a service that can only be polled), and a pass as soon as a
// stick it reads reports a frame. Its state is its own: the window changes it by commands that
// carry values (EngineCommands.h), applied between passes while the window waits, and reads
// what the passes published (TakeOutcome, Published). A step press switches the profile in the
// pass that sees it, before that pass relays. Without Start, nothing runs by itself: RunTick
// and RunInputPass are called by the owner (the tests, and the start-up before the thread runs).
#include "EngineCommands.h"
#include "EngineWaiter.h"
#include "RunCarry.h"
#include "RelayPhase.h"
#include "TJoystick.h"
#include "UzrvMapping.h"
#include "VirtualJoy.h"

#include <array>
#include <atomic>
#include <chrono>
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

// The joysticks the store reads (bit i for id i): its records' sources and their rows' second
// sources, and its groups' and buttons' sources.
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
    int32_t joystick = -1; // whose press it was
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
  Learned axisLearned, buttonLearned, stepLearned;
  uint32_t stepPresses = 0;
  // The profile the relay runs, and whether a step press or a switch changed it since the
  // window looked (it may have come back to the same one).
  int32_t profile = 0;
  bool profileSwitched = false;
  // The error state: whether a pass completed cleanly since the window looked, and whether the
  // last pass failed, with its message or the away joystick's code and id.
  bool cleanSince = false;
  bool failing = false;
  std::string failure;
  uint32_t awayCode = 0;
  int32_t awayJoystick = -1;
  // Why the mapped sticks could not be taken for the program alone; handed over once.
  std::string grabFailure;
  // A failure of the engine's own thread (its wait, its timer); handed over once.
  std::string engineFailure;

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

  // ---- Commands: each is applied between passes while the caller waits; without the thread,
  // at once.
  void Apply(const engine_command::Relay& command);
  void Apply(const engine_command::PollInterval& command);
  void Apply(const engine_command::Values& command);
  void Apply(const engine_command::Status& command);
  void Apply(const engine_command::HideSticks& command);
  // The arming number the outcome's answer will carry (0 when learning ends).
  uint32_t Apply(const engine_command::Learn& command);
  uint32_t Apply(const engine_command::LearnStep& command);
  void Apply(const engine_command::ButtonMemory& command);
  void Apply(engine_command::Profiles command);
  // The virtual joystick: opened once at start, told its shape (why it could not take it, or
  // empty), closed at the end.
  bool OpenDevice();
  std::string ShapeDevice(const VirtualJoyOptions& options);
  void CloseDevice();

  // Runs `query` between passes inside a reading of the sticks, as a pass reads them, and
  // returns what it returns (or throws what it throws). The query reads the service only (the
  // engine's state is not its to touch). A frame that the reading took from a device runs a
  // pass afterwards, so that nothing read is left unrelayed.
  template <class F> std::invoke_result_t<F&> Ask(F&& query);

  // What the window may read at any time: copied at the end of every pass and command.
  struct Published {
    // The run-time state of the record that drives each virtual axis.
    struct AxisRun {
      bool mapped = false, on = false, awaitPickup = false;
      int32_t indicationLeft = 0;
      bool operator==(const AxisRun&) const = default;
    };
    bool relayOn = false;
    TVirtualJoyState output;
    std::array<AxisRun, TVirtualJoyState::kAnalogCount> axes{};
    int32_t profile = 0;
    bool deviceOpen = false;
  };
  Published Snapshot() const;
  // A copy of the live store, run-time state included, taken between passes.
  std::unique_ptr<TzrvMapping> StoreSnapshot();

  // ---- Passes, on the caller's thread (without Start).
  // Status, learning on both pages, then the step button and the relay.
  void RunTick();
  // The step button and the relay, for a frame of input: an indication holds.
  void RunInputPass();

  // ---- The thread.
  // Runs the passes on a thread of its own until Stop; `wake` is called (on that thread) when
  // the outcome holds something the window acts on. Throws when the system cannot wait.
  void Start(std::function<void()> wake = {});
  void Stop();
  bool Running() const noexcept { return thread_.joinable(); }
  // Call after a change of the poll interval or of the relay switch: the ticks start over.
  void RestartTicks();

  // What the passes gathered since the last look; the engine starts gathering afresh. Never
  // waits for a pass's device calls.
  void TakeOutcome(EngineOutcome& into);

  // How long the thread waits before it retries a wait that failed: the failure is reported,
  // and the loop neither ends nor spins.
  static constexpr std::chrono::milliseconds kRetryAfterFailure{100};

private:
  // The engine's tests run code between passes (to change a fake stick) and read its state.
  friend struct EngineProbe;
  // Runs f between passes while the caller waits; without the thread, at once.
  template <class F> std::invoke_result_t<F&> Call(F&& f);
  void MemberOff(int row) override;
  void MemberOn(int row) override;
  void Notice(int row, bool on);
  // Whether the window has news it must act on.
  // drain: the pass opens a reading of its own (a tick), rather than the one a take opened.
  bool RunPass(RelayPass pass, bool drain);
  void PassBody(RelayPass pass, bool drain);
  void StatusPhase();
  void LearningPhase(uint32_t& arming, int32_t joystick, bool buttons, EngineOutcome::Learned& learned);
  // The step button is learned from a new press on any joystick but the one passed over.
  void StepLearningPhase();
  uint32_t StepLearningCount();
  // The buttons a step button may be learned from: none of the one passed over, of the
  // program's own joystick, or of one that does not answer.
  uint32_t StepLearningButtons(int32_t id);
  // Counts a step press and switches to the next profile for it, before the relay runs.
  void StepPhase();
  uint32_t ReadStepButtons();
  // The step button of the profile in use, read afresh.
  void UseStepButton();
  // Takes profile `to` over as the live store: run-time state carried, members taken up.
  void SwitchTo(int32_t to);
  int32_t AwayJoystick();
  // The joysticks whose frames run a pass: the store's sources and the step button's.
  void UpdateWakeIds() noexcept;
  // Grabs the sticks the relay and the option want now, when that differs from the last grab.
  void UpdateGrab();
  // Hands what the pass gathered (pending_) to the window's outcome, under its lock.
  bool Publish();
  void Report(std::string& into, std::string failure);
  void Loop();
  void Post(std::function<void()> task);
  void RunTasks();
  bool NeedsTicks() const noexcept;
  void UpdateTicks();

  // ---- The engine's state: touched only on its thread (or, without it, by its owner).
  TJoystick joystick_;
  DeviceChannel& devices_;
  bool relayOn_ = false;
  DeviceHandle device_ = kInvalidDeviceHandle;
  uint32_t bytesReturned_ = 0;
  TVirtualJoyState output_;
  std::vector<EngineProfile> profiles_;
  int32_t profile_ = 0;
  std::unique_ptr<TzrvMapping> store_ = std::make_unique<TzrvMapping>(); // the one the relay runs
  HeldSlots heldSlots_ = 0; // virtual axes a record had since the relay was switched on
  std::vector<uint32_t> previousButtons_; // per joystick id, as last read
  RelayValues relayValues_;
  int32_t pollIntervalMs_ = 1;
  int32_t shown_ = -1;
  bool statusShown_ = true;
  uint32_t axisArming_ = 0, buttonArming_ = 0; // 0: not learning
  uint32_t stepArming_ = 0;
  int32_t stepPassOver_ = -1;
  std::array<uint32_t, 32> stepHeld_{}; // per joystick id, as learning last read them
  int32_t axisJoystick_ = -1, buttonJoystick_ = -1;
  bool hideSticks_ = false;
  int32_t stepJoystick_ = -1, stepButton_ = -1;
  uint32_t stepPrevious_ = 0; // the step button's joystick as last read
  uint32_t armings_ = 0;
  uint32_t wakeIds_ = 0;
  uint32_t grabbed_ = 0;
  bool queried_ = false; // a query's reading may have taken a frame: a pass is due
  std::function<void()> send_; // made once: the relay phase must not allocate
  EngineOutcome pending_; // what the running pass gathers, handed over by Publish

  mutable std::mutex outcomeLock_;
  EngineOutcome outcome_; // guarded by outcomeLock_
  Published published_;   // guarded by outcomeLock_
  bool windowFailing_ = false; // the failure state the window last took; guarded by outcomeLock_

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
          engine.UpdateWakeIds();
          engine.UpdateGrab();
          engine.Publish();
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

template <class F> std::invoke_result_t<F&> RelayEngine::Ask(F&& query) {
  return Call([&]() -> std::invoke_result_t<F&> {
    JoystickService& service = joystick_.Service();
    service.BeginTick();
    // Whatever the reading took from a device is relayed by the next pass.
    queried_ = true;
    struct Close {
      JoystickService& service;
      ~Close() { service.EndTick(); }
    } close{service};
    return query();
  });
}

} // namespace zorvan
