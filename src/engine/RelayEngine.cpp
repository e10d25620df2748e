#include "RelayEngine.h"

#include "Exception.h"
#include "MappingRows.h"

namespace zorvan {

namespace {

// All queries of a pass answer from one reading of the devices, also when it fails.
// An input pass follows the TakeInput that drained the devices and opened the reading: draining
// again would cost the device reads that waking on input saves.
class PassReading {
public:
  PassReading(JoystickService& service, bool drain) : service_(service) {
    if (drain) service_.BeginTick();
  }
  ~PassReading() { service_.EndTick(); }
  PassReading(const PassReading&) = delete;
  PassReading& operator=(const PassReading&) = delete;

private:
  JoystickService& service_;
};

uint32_t IdBit(int32_t id) noexcept {
  return id >= 0 && id < 32 ? uint32_t{1} << static_cast<uint32_t>(id) : 0;
}

} // namespace

uint32_t SourceIds(const TzrvMapping& store) noexcept {
  uint32_t ids = 0;
  for (int32_t i = 0; i < store.MapCount(); ++i) ids |= IdBit(store.GetMap(i).SourceJoy);
  for (int32_t g = 0; g < store.SwitchCount(); ++g) ids |= IdBit(store.GetSwitch(g).SourceJoy);
  for (const TzrvButtonRec& b : store.Buttons())
    if (b.Source != TButtonSource::None) ids |= IdBit(b.SourceJoy);
  return ids;
}

bool EngineOutcome::NeedsWindow(bool windowFailing) const noexcept {
  bool notice = false;
  for (Notice n : rows) notice = notice || n != Notice::None;
  // A clean pass matters only to a window that saw a failure.
  return notice || !grabFailure.empty() || axisLearned.arming != 0 || buttonLearned.arming != 0 || stepPresses != 0 ||
         failing != windowFailing || (windowFailing && cleanSince);
}

RelayEngine::RelayEngine(JoystickService& joysticks, DeviceChannel& devices)
    : joystick(joysticks), devices_(devices),
      send_([this] { SendVirtualState(devices_, output, device, bytesReturned); }) {}

RelayEngine::~RelayEngine() { Stop(); }

// ---- Passes

void RelayEngine::RunTick() { RunPass(RelayPass::Tick, true); }
void RelayEngine::RunInputPass() { RunPass(RelayPass::Input, false); }

bool RelayEngine::RunPass(RelayPass pass, bool drain) {
  const std::lock_guard<std::mutex> hold(outcomeLock_);
  PassBody(pass, drain);
  return outcome_.NeedsWindow(windowFailing_);
}

void RelayEngine::PassBody(RelayPass pass, bool drain) {
  EngineOutcome& out = outcome_;
  try {
    const PassReading reading(joystick.Service(), drain);
    if (pass == RelayPass::Tick) {
      StatusPhase();
      LearningPhase(axisLearning, out.axisLearned);
      LearningPhase(buttonLearning, out.buttonLearned);
    }
    if (relayOn && store && stepsUnanswered_ != 0) {
      // The failure state stays as the last relayed pass left it.
      StepPhase();
      return;
    }
    if (relayOn && store) {
      const uint32_t away =
          RunRelayPhase(*store, joystick, previousButtons, relayValues, output, send_, *this, pass);
      out.digitalRead = true;
      out.digital = 0;
      for (int i = 0; i < TVirtualJoyState::kDigitalCount; ++i)
        if (output.Digital(i)) out.digital = static_cast<uint16_t>(out.digital | (1u << i));
      // The step button is read before the away joystick is reported, so that it works while
      // another joystick is unplugged.
      StepPhase();
      if (away != JOYERR_NOERROR) {
        out.failing = true;
        out.awayCode = away;
        out.awayJoystick = AwayJoystick();
        return;
      }
      // A device that went away while relaying is reported like an away joystick: once, and
      // again only after a pass that reached it.
      if (std::string lost = devices_.SendFailure(); !lost.empty()) {
        out.failing = true;
        out.awayCode = 0;
        out.failure = std::move(lost);
        return;
      }
    }
    out.failing = false;
    out.cleanSince = true;
  } catch (const std::exception& e) {
    out.failing = true;
    out.awayCode = 0;
    out.failure = e.what();
  } catch (...) {
    out.failing = true;
    out.awayCode = 0;
    out.failure = "Unexpected failure";
  }
}

void RelayEngine::ReadStatus() {
  const std::lock_guard<std::mutex> hold(outcomeLock_);
  try {
    const PassReading reading(joystick.Service(), true);
    StatusPhase();
  } catch (...) {
    outcome_.statusRead = false;
  }
}

void RelayEngine::StatusPhase() {
  EngineOutcome& out = outcome_;
  if (!statusShown || shown < 0) return;
  out.statusRead = true;
  out.shown = shown;
  out.shownPresent = joystick.IsPresent(shown);
  if (!out.shownPresent) return;
  if (shown != joystick.Controller()) joystick.SetController(shown);
  using Position = int32_t (TJoystick::*)();
  static constexpr std::array<Position, 6> kPositions = {
      &TJoystick::PositionX, &TJoystick::PositionY, &TJoystick::PositionZ,
      &TJoystick::PositionR, &TJoystick::PositionU, &TJoystick::PositionV};
  for (size_t a = 0; a < kPositions.size(); ++a) {
    out.axes[a].label = (joystick.*kPositions[a])();
    out.axes[a].gauge = (joystick.*kPositions[a])();
  }
}

void RelayEngine::LearningPhase(Arming& arming, EngineOutcome::Learned& learned) {
  if (arming.arming == 0) return;
  if (arming.joystick != joystick.Controller()) joystick.SetController(arming.joystick);
  // A watched joystick that cannot be read (no selection, or not connected) is waited for
  // silently: failing here would also skip the relay in every tick while learning is armed.
  if (!joystick.IsPresent(arming.joystick)) return;
  uint32_t buttons = 0;
  uint32_t pov = JOY_POVCENTERED;
  try {
    buttons = joystick.PressedButtons();
    if (&arming == &buttonLearning) pov = joystick.POV();
  } catch (...) {
    // The pass reports the failure; learning ends with it rather than fail every tick.
    learned = {arming.arming, true, 0, JOY_POVCENTERED};
    arming = {};
    throw;
  }
  const bool press = &arming == &buttonLearning ? LearnedButtonSource(buttons, pov) >= 0 : buttons != 0;
  if (!press) return;
  learned = {arming.arming, false, buttons, pov};
  arming = {};
}

uint32_t RelayEngine::ReadStepButtons() {
  if (stepButton < 0 || !joystick.IsPresent(stepJoystick)) return 0;
  if (joystick.Controller() != stepJoystick) joystick.SetController(stepJoystick);
  uint32_t buttons = 0;
  return joystick.TryPressedButtons(buttons) == JOYERR_NOERROR ? buttons : 0;
}

void RelayEngine::StepPhase() {
  if (stepButton < 0 || stepButton > 31) return;
  const uint32_t now = ReadStepButtons();
  const uint32_t bit = uint32_t{1} << static_cast<uint32_t>(stepButton);
  if ((now & bit) != 0 && (stepPrevious & bit) == 0) {
    ++outcome_.stepPresses;
    ++stepsUnanswered_;
  }
  stepPrevious = now;
}

void RelayEngine::AnswerStepPresses(uint32_t presses) noexcept {
  if (stepsUnanswered_ == 0) return;
  stepsUnanswered_ = presses < stepsUnanswered_ ? stepsUnanswered_ - presses : 0;
  resume_ = stepsUnanswered_ == 0;
}

int32_t RelayEngine::AwayJoystick() {
  // Runs on every pass while a joystick is away: the first absent source is looked for in
  // place, without gathering the ids first.
  const auto absent = [this](int32_t id) { return !joystick.IsPresent(id); };
  for (int32_t i = 0; i < store->MapCount(); ++i)
    if (absent(store->GetMap(i).SourceJoy)) return store->GetMap(i).SourceJoy;
  for (int32_t g = 0; g < store->SwitchCount(); ++g)
    if (absent(store->GetSwitch(g).SourceJoy)) return store->GetSwitch(g).SourceJoy;
  for (const TzrvButtonRec& b : store->Buttons())
    if (b.Source != TButtonSource::None && absent(b.SourceJoy)) return b.SourceJoy;
  return -1;
}

void RelayEngine::MemberOff(int row) {
  if (row >= 0 && row < 8) outcome_.rows[static_cast<size_t>(row)] = EngineOutcome::Notice::Off;
}
void RelayEngine::MemberOn(int row) {
  if (row >= 0 && row < 8) outcome_.rows[static_cast<size_t>(row)] = EngineOutcome::Notice::On;
}

void RelayEngine::UpdateWakeIds() noexcept {
  wakeIds_ = IdBit(stepJoystick) | (store ? SourceIds(*store) : 0u);
}

void RelayEngine::UpdateGrab() {
  // Only the sources: the target is the program's own joystick, which must stay visible.
  const uint32_t wanted = relayOn && hideSticks && store ? SourceIds(*store) : 0u;
  if (wanted == grabbed_) return;
  // A failure is not retried on every command: it is reported once, and the service grabs a
  // device again when it comes back.
  grabbed_ = wanted;
  std::string failure = joystick.Service().Grab(wanted);
  if (failure.empty()) return;
  const std::lock_guard<std::mutex> hold(outcomeLock_);
  outcome_.grabFailure = std::move(failure);
}

void RelayEngine::TakeOutcome(EngineOutcome& into) {
  const std::lock_guard<std::mutex> hold(outcomeLock_);
  into = outcome_;
  windowFailing_ = outcome_.failing;
  // The failure stays until a pass completes without one; everything else was handed over.
  outcome_.statusRead = false;
  outcome_.rows = {};
  outcome_.digitalRead = false;
  outcome_.axisLearned = {};
  outcome_.buttonLearned = {};
  outcome_.stepPresses = 0;
  outcome_.cleanSince = false;
  outcome_.grabFailure.clear();
}

// ---- The thread

bool RelayEngine::NeedsTicks() const noexcept {
  if (!waitable_ || axisLearning.arming != 0 || buttonLearning.arming != 0) return true;
  if (statusShown && shown >= 0) return true;
  if (!relayOn || !store) return false;
  for (int32_t i = 0; i < store->MapCount(); ++i)
    if (store->GetMap(i).IndicationLeft > 0) return true;
  return false;
}

void RelayEngine::UpdateTicks() {
  const int32_t wanted = NeedsTicks() ? (pollIntervalMs > 0 ? pollIntervalMs : 1) : 0;
  if (wanted == ticksAt_) return;
  ticksAt_ = wanted;
  waiter_->SetTicks(std::chrono::milliseconds(wanted));
}

void RelayEngine::RestartTicks() {
  if (!Running()) return;
  Call([this] {
    ticksAt_ = -1; // whatever is wanted now is set afresh, and its phase starts over
    UpdateTicks();
  });
}

void RelayEngine::Start(std::function<void()> wake) {
  if (Running()) return;
  waiter_ = CreateEngineWaiter();
  waitable_ = waiter_->WatchInput(joystick.Service().InputDescriptor()) &&
              joystick.Service().InputDescriptor() >= 0;
  wake_ = std::move(wake);
  stopping_.store(false);
  UpdateWakeIds();
  UpdateGrab();
  ticksAt_ = -1;
  UpdateTicks();
  thread_ = std::thread([this] { Loop(); });
}

void RelayEngine::Stop() {
  if (!Running()) return;
  stopping_.store(true);
  waiter_->Notify();
  thread_.join();
  waiter_.reset();
}

void RelayEngine::Post(std::function<void()> task) {
  {
    const std::lock_guard<std::mutex> hold(tasksLock_);
    tasks_.push_back(std::move(task));
  }
  waiter_->Notify();
}

void RelayEngine::RunTasks() {
  {
    const std::lock_guard<std::mutex> hold(tasksLock_);
    running_.swap(tasks_);
  }
  for (std::function<void()>& task : running_) task();
  running_.clear();
}

void RelayEngine::Loop() {
  JoystickService& service = joystick.Service();
  while (!stopping_.load()) {
    const unsigned woke = waiter_->Wait();
    if (woke & EngineWaiter::kCommand) {
      RunTasks();
      UpdateWakeIds();
      UpdateGrab();
    }
    bool news = false;
    if (resume_) {
      // No frame brought this pass: it reads the sticks itself.
      resume_ = false;
      news = RunPass(RelayPass::Input, true);
    }
    if (woke & EngineWaiter::kInput) {
      // A frame of a stick nobody reads runs nothing, and closes the reading TakeInput opened.
      const std::span<const uint64_t> ready = waiter_->ReadyInput();
      const uint32_t ids = ready.empty() ? service.TakeInput() : service.TakeReadyInput(ready);
      if ((ids & wakeIds_) != 0)
        news = RunPass(RelayPass::Input, false);
      else
        service.EndTick();
    }
    if (woke & EngineWaiter::kTick) news = RunPass(RelayPass::Tick, true) || news;
    if (news && wake_) wake_();
    UpdateTicks();
  }
  RunTasks(); // a caller still waiting gets its answer
}

} // namespace zorvan
