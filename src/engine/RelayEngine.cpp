#include "RelayEngine.h"

#include "Exception.h"
#include "MappingRows.h"
#include "ThreadPrecedence.h"
#include "VirtualJoyProtocol.h"

#include <algorithm>
#include <cstring>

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

std::unique_ptr<TzrvMapping> CopyOf(const TzrvMapping& store) {
  auto copy = std::make_unique<TzrvMapping>();
  copy->CopyFrom(store);
  return copy;
}

uint32_t IdBit(int32_t id) noexcept {
  return id >= 0 && id < 32 ? uint32_t{1} << static_cast<uint32_t>(id) : 0;
}

} // namespace

uint32_t SourceIds(const TzrvMapping& store) noexcept {
  uint32_t ids = 0;
  for (int32_t i = 0; i < store.MapCount(); ++i) {
    const TzrvMapRec& rec = store.GetMap(i);
    ids |= IdBit(rec.SourceJoy);
    if (const TCompiledShape* shape = store.CompiledShapeOf(rec.TargetAxis); shape && shape->merged)
      ids |= IdBit(shape->second.SourceJoy);
  }
  for (int32_t g = 0; g < store.SwitchCount(); ++g) ids |= IdBit(store.GetSwitch(g).SourceJoy);
  for (const TzrvButtonRec& b : store.Buttons())
    if (b.Source != TButtonSource::None) ids |= IdBit(b.SourceJoy);
  return ids;
}

namespace {
// Whether any row has a notice: the eight at once, since every pass asks.
bool AnyNotice(const std::array<EngineOutcome::Notice, 8>& rows) noexcept {
  static_assert(sizeof rows == sizeof(uint64_t) && static_cast<int>(EngineOutcome::Notice::None) == 0);
  uint64_t all = 0;
  std::memcpy(&all, rows.data(), sizeof all);
  return all != 0;
}
} // namespace

bool EngineOutcome::NeedsWindow(bool windowFailing) const noexcept {
  const bool notice = AnyNotice(rows);
  // A clean pass matters only to a window that saw a failure.
  return notice || !grabFailure.empty() || axisLearned.arming != 0 || buttonLearned.arming != 0 || stepLearned.arming != 0 ||
         stepPresses != 0 ||
         failing != windowFailing || (windowFailing && cleanSince);
}

RelayEngine::RelayEngine(JoystickService& joysticks, DeviceChannel& devices)
    : joystick_(joysticks), devices_(devices),
      send_([this] { SendVirtualState(devices_, output_, device_, bytesReturned_); }) {}

RelayEngine::~RelayEngine() {
  Stop();
  CloseDevice();
}

// ---- Commands

void RelayEngine::Apply(const engine_command::Relay& command) {
  Call([&] {
    relayOn_ = command.on;
    // Slots held count from the relay's switching on.
    if (!relayOn_) heldSlots_ = 0;
  });
}

void RelayEngine::Apply(const engine_command::PollInterval& command) {
  Call([&] { pollIntervalMs_ = command.ms; });
}

void RelayEngine::Apply(const engine_command::Values& command) {
  Call([&] { relayValues_ = command.values; });
}

void RelayEngine::Apply(const engine_command::Status& command) {
  Call([&] {
    const bool cameBack = command.seen && (!statusShown_ || command.shown != shown_);
    shown_ = command.shown;
    statusShown_ = command.seen;
    // What was not read while out of sight is read at once, not a tick later.
    if (!cameBack || shown_ < 0) return;
    try {
      const PassReading reading(joystick_.Service(), true);
      queried_ = true;
      StatusPhase();
    } catch (...) {
      pending_.statusRead = false; // the next tick reports the failure
    }
  });
}

void RelayEngine::Apply(const engine_command::HideSticks& command) {
  Call([&] { hideSticks_ = command.on; });
}

uint32_t RelayEngine::Apply(const engine_command::Learn& command) {
  return Call([&] {
    const bool buttons = command.page == engine_command::Learn::Page::Buttons;
    uint32_t& arming = buttons ? buttonArming_ : axisArming_;
    (buttons ? buttonJoystick_ : axisJoystick_) = command.joystick;
    arming = 0;
    if (command.joystick < 0) return uint32_t{0};
    arming = ++armings_ == 0 ? ++armings_ : armings_;
    return arming;
  });
}

uint32_t RelayEngine::Apply(const engine_command::LearnStep& command) {
  return Call([&] {
    stepArming_ = 0;
    stepPassOver_ = command.passOver;
    if (!command.on) return uint32_t{0};
    // A button already held when learning begins (a toggle switch, a button still down) is no
    // press: only one pressed after it is learned.
    const PassReading reading(joystick_.Service(), true);
    queried_ = true;
    const uint32_t count = StepLearningCount();
    for (uint32_t n = 0; n < count; ++n) stepHeld_[n] = StepLearningButtons(static_cast<int32_t>(n));
    stepArming_ = ++armings_ == 0 ? ++armings_ : armings_;
    return stepArming_;
  });
}

void RelayEngine::Apply(const engine_command::ButtonMemory& command) {
  Call([&] { previousButtons_ = command.buttons; });
}

void RelayEngine::Apply(engine_command::Profiles command) {
  using Use = engine_command::Profiles::Use;
  Call([&] {
    if (command.profiles.empty()) return;
    for (const EngineProfile& p : command.profiles)
      if (!p.store) return;
    const auto count = static_cast<int32_t>(command.profiles.size());
    const int32_t wanted = command.active >= 0 && command.active < count ? command.active : 0;
    profiles_ = std::move(command.profiles);
    const PassReading reading(joystick_.Service(), true);
    queried_ = true; // the step button is read afresh
    switch (command.use) {
    case Use::Loaded:
      profile_ = wanted;
      store_ = CopyOf(*profiles_[static_cast<size_t>(profile_)].store);
      break;
    case Use::Edited: {
      if (profile_ >= count) profile_ = wanted;
      auto fresh = CopyOf(*profiles_[static_cast<size_t>(profile_)].store);
      CarryRunState(*fresh, *store_, output_, relayOn_, heldSlots_);
      store_ = std::move(fresh);
      break;
    }
    case Use::Renumbered:
      profile_ = wanted;
      break;
    case Use::Switched:
      if (wanted == profile_ && profile_ < count) break;
      if (profile_ >= count) profile_ = wanted;
      SwitchTo(wanted);
      return;
    }
    const EngineProfile& in = profiles_[static_cast<size_t>(profile_)];
    if (command.use == Use::Loaded || in.stepJoy != stepJoystick_ || in.stepButton != stepButton_) UseStepButton();
  });
}

bool RelayEngine::OpenDevice() {
  return Call([this] {
    OpenVirtualJoy(devices_, output_, device_);
    return device_ != kInvalidDeviceHandle;
  });
}

std::string RelayEngine::ShapeDevice(const VirtualJoyOptions& options) {
  return Call([&] { return SendVirtualOptions(devices_, options, device_); });
}

void RelayEngine::CloseDevice() {
  Call([this] {
    if (device_ == kInvalidDeviceHandle) return;
    CloseVirtualJoy(devices_, device_);
    device_ = kInvalidDeviceHandle;
  });
}

std::unique_ptr<TzrvMapping> RelayEngine::StoreSnapshot() {
  return Call([this] { return CopyOf(*store_); });
}

RelayEngine::Published RelayEngine::Snapshot() const {
  const std::lock_guard<std::mutex> hold(outcomeLock_);
  return published_;
}

// ---- Passes

void RelayEngine::RunTick() { RunPass(RelayPass::Tick, true); }
void RelayEngine::RunInputPass() { RunPass(RelayPass::Input, false); }

bool RelayEngine::RunPass(RelayPass pass, bool drain) {
  PassBody(pass, drain);
  return Publish();
}

bool RelayEngine::Publish() {
  const std::lock_guard<std::mutex> hold(outcomeLock_);
  EngineOutcome& out = outcome_;
  EngineOutcome& in = pending_;
  if (in.statusRead) {
    out.statusRead = true;
    out.shown = in.shown;
    out.shownPresent = in.shownPresent;
    out.axes = in.axes;
  }
  if (in.profileSwitched) {
    // Notices of the rows a switch left belong to those rows.
    out.rows = {};
    out.profileSwitched = true;
  }
  // Each field is handed over and cleared only when the pass set it: this runs on every frame,
  // and mostly carries the relayed buttons and a clean pass alone. The strings keep their
  // buffers, so a pass allocates nothing.
  if (AnyNotice(in.rows)) {
    for (size_t r = 0; r < in.rows.size(); ++r)
      if (in.rows[r] != EngineOutcome::Notice::None) out.rows[r] = in.rows[r];
    in.rows = {};
  }
  if (in.digitalRead) {
    out.digitalRead = true;
    out.digital = in.digital;
  }
  const auto handOver = [](EngineOutcome::Learned& from, EngineOutcome::Learned& to) {
    if (from.arming == 0) return;
    to = from;
    from = {};
  };
  handOver(in.axisLearned, out.axisLearned);
  handOver(in.buttonLearned, out.buttonLearned);
  handOver(in.stepLearned, out.stepLearned);
  if (in.stepPresses != 0) {
    out.stepPresses += in.stepPresses;
    in.stepPresses = 0;
  }
  out.profile = profile_;
  // The failure state is the last pass's; a clean pass since the window looked is kept.
  if (in.cleanSince || in.failing) {
    out.failing = in.failing;
    if (!in.failure.empty() || !out.failure.empty()) out.failure = in.failure;
    out.awayCode = in.awayCode;
    out.awayJoystick = in.awayJoystick;
    out.cleanSince = out.cleanSince || in.cleanSince;
  }
  if (!in.grabFailure.empty()) {
    out.grabFailure = in.grabFailure;
    in.grabFailure.clear();
  }
  if (!in.engineFailure.empty()) {
    out.engineFailure = in.engineFailure;
    in.engineFailure.clear();
  }
  published_.relayOn = relayOn_;
  published_.output = output_;
  published_.profile = profile_;
  published_.deviceOpen = device_ != kInvalidDeviceHandle;
  published_.axes = {};
  const int32_t maps = store_->MapCount();
  for (int32_t i = 0; i < maps; ++i) {
    const TzrvMapRec& r = store_->GetMap(i);
    if (r.TargetAxis < 0 || r.TargetAxis >= TVirtualJoyState::kAnalogCount) continue;
    published_.axes[static_cast<size_t>(r.TargetAxis)] = {true, r.On, r.AwaitPickup, r.IndicationLeft};
  }
  in.statusRead = in.digitalRead = in.profileSwitched = in.cleanSince = in.failing = false;
  if (!in.failure.empty()) in.failure.clear();
  in.awayCode = 0;
  in.awayJoystick = -1;
  return out.NeedsWindow(windowFailing_);
}

void RelayEngine::PassBody(RelayPass pass, bool drain) {
  EngineOutcome& out = pending_;
  try {
    const PassReading reading(joystick_.Service(), drain);
    if (pass == RelayPass::Tick) {
      StatusPhase();
      LearningPhase(axisArming_, axisJoystick_, false, out.axisLearned);
      LearningPhase(buttonArming_, buttonJoystick_, true, out.buttonLearned);
      StepLearningPhase();
    }
    if (relayOn_) {
      // Before anything is relayed: what moved in the frame of a step press goes out through
      // the profile it steps to.
      StepPhase();
      const uint32_t away =
          RunRelayPhase(*store_, joystick_, previousButtons_, relayValues_, output_, send_, *this, pass);
      out.digitalRead = true;
      out.digital = static_cast<uint16_t>(output_.DigitalBits());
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

void RelayEngine::StatusPhase() {
  EngineOutcome& out = pending_;
  if (!statusShown_ || shown_ < 0) return;
  out.statusRead = true;
  out.shown = shown_;
  out.shownPresent = joystick_.IsPresent(shown_);
  if (!out.shownPresent) return;
  if (shown_ != joystick_.Controller()) joystick_.SetController(shown_);
  using Position = int32_t (TJoystick::*)();
  static constexpr std::array<Position, 6> kPositions = {
      &TJoystick::PositionX, &TJoystick::PositionY, &TJoystick::PositionZ,
      &TJoystick::PositionR, &TJoystick::PositionU, &TJoystick::PositionV};
  for (size_t a = 0; a < kPositions.size(); ++a) {
    out.axes[a].label = (joystick_.*kPositions[a])();
    out.axes[a].gauge = (joystick_.*kPositions[a])();
  }
}

void RelayEngine::LearningPhase(uint32_t& arming, int32_t joystick, bool buttonPage,
                                EngineOutcome::Learned& learned) {
  if (arming == 0) return;
  if (joystick != joystick_.Controller()) joystick_.SetController(joystick);
  // A watched joystick that cannot be read (no selection, or not connected) is waited for
  // silently: failing here would also skip the relay in every tick while learning is armed.
  if (!joystick_.IsPresent(joystick)) return;
  uint32_t buttons = 0;
  uint32_t pov = JOY_POVCENTERED;
  try {
    buttons = joystick_.PressedButtons();
    if (buttonPage) pov = joystick_.POV();
  } catch (...) {
    // The pass reports the failure; learning ends with it rather than fail every tick.
    learned = {arming, true, 0, JOY_POVCENTERED, joystick};
    arming = 0;
    throw;
  }
  const bool press = buttonPage ? LearnedButtonSource(buttons, pov) >= 0 : buttons != 0;
  if (!press) return;
  learned = {arming, false, buttons, pov, joystick};
  arming = 0;
}

uint32_t RelayEngine::StepLearningCount() {
  return std::min<uint32_t>(joystick_.DeviceCount(), static_cast<uint32_t>(std::tuple_size_v<decltype(stepHeld_)>));
}

uint32_t RelayEngine::StepLearningButtons(int32_t id) {
  if (id == stepPassOver_ || !joystick_.IsPresent(id)) return 0;
  if (joystick_.Controller() != id) joystick_.SetController(id);
  // The program's own joystick echoes the relayed buttons.
  JoyCaps caps;
  if (joystick_.Service().GetCaps(id, caps) == JOYERR_NOERROR && caps.manufacturer == VirtualJoyProtocol::kVendor)
    return 0;
  uint32_t buttons = 0;
  return joystick_.TryPressedButtons(buttons) == JOYERR_NOERROR ? buttons : 0;
}

void RelayEngine::StepLearningPhase() {
  if (stepArming_ == 0) return;
  const uint32_t count = StepLearningCount();
  for (uint32_t n = 0; n < count; ++n) {
    const uint32_t buttons = StepLearningButtons(static_cast<int32_t>(n));
    uint32_t& held = stepHeld_[n];
    const uint32_t fresh = buttons & ~held;
    held = buttons; // a release makes the button new again
    if (fresh == 0) continue;
    pending_.stepLearned = {stepArming_, false, fresh, JOY_POVCENTERED, static_cast<int32_t>(n)};
    stepArming_ = 0;
    return;
  }
}

uint32_t RelayEngine::ReadStepButtons() {
  if (stepButton_ < 0 || !joystick_.IsPresent(stepJoystick_)) return 0;
  if (joystick_.Controller() != stepJoystick_) joystick_.SetController(stepJoystick_);
  uint32_t buttons = 0;
  return joystick_.TryPressedButtons(buttons) == JOYERR_NOERROR ? buttons : 0;
}

void RelayEngine::UseStepButton() {
  if (profiles_.empty()) return;
  const EngineProfile& p = profiles_[static_cast<size_t>(profile_)];
  stepJoystick_ = p.stepJoy;
  stepButton_ = p.stepButton;
  // A button held while the profile comes is no press.
  stepPrevious_ = ReadStepButtons();
}

void RelayEngine::StepPhase() {
  if (stepButton_ < 0 || stepButton_ > 31) return;
  const uint32_t now = ReadStepButtons();
  const uint32_t bit = uint32_t{1} << static_cast<uint32_t>(stepButton_);
  const bool press = (now & bit) != 0 && (stepPrevious_ & bit) == 0;
  stepPrevious_ = now;
  if (!press) return;
  ++pending_.stepPresses;
  const auto count = static_cast<int32_t>(profiles_.size());
  if (count > 1) SwitchTo(profile_ + 1 < count ? profile_ + 1 : 0);
}

void RelayEngine::SwitchTo(int32_t to) {
  const EngineProfile& coming = profiles_[static_cast<size_t>(to)];
  // Leaving: the groups' members as the notices left them are what a return shows on.
  // As after an edit: every axis whose source changes waits for pickup.
  auto fresh = CopyOf(*coming.store);
  CarryRunState(*fresh, *store_, output_, relayOn_, heldSlots_);
  TakeUpShownMembers(*fresh, coming.rows, output_, relayOn_, heldSlots_);
  store_ = std::move(fresh);
  profile_ = to;
  // Nothing of the profile left behind carries over: learning on both pages ends, and row
  // notices belong to the rows that were shown.
  axisArming_ = buttonArming_ = stepArming_ = 0;
  pending_.rows = {};
  pending_.profileSwitched = true;
  UseStepButton();
  UpdateWakeIds();
}

int32_t RelayEngine::AwayJoystick() {
  // Runs on every pass while a joystick is away: the first absent source is looked for in
  // place, without gathering the ids first.
  const auto absent = [this](int32_t id) { return !joystick_.IsPresent(id); };
  for (int32_t i = 0; i < store_->MapCount(); ++i)
    if (absent(store_->GetMap(i).SourceJoy)) return store_->GetMap(i).SourceJoy;
  for (int32_t g = 0; g < store_->SwitchCount(); ++g)
    if (absent(store_->GetSwitch(g).SourceJoy)) return store_->GetSwitch(g).SourceJoy;
  for (const TzrvButtonRec& b : store_->Buttons())
    if (b.Source != TButtonSource::None && absent(b.SourceJoy)) return b.SourceJoy;
  return -1;
}

void RelayEngine::MemberOff(int row) { Notice(row, false); }
void RelayEngine::MemberOn(int row) { Notice(row, true); }

void RelayEngine::Notice(int row, bool on) {
  if (row < 0 || row >= kMappingRowCount) return;
  const auto r = static_cast<size_t>(row);
  pending_.rows[r] = on ? EngineOutcome::Notice::On : EngineOutcome::Notice::Off;
  // The profile's rows show the member, as the window's do: a switch back takes it up.
  if (!profiles_.empty()) profiles_[static_cast<size_t>(profile_)].rows.rows[r].onChecked = on;
}

void RelayEngine::UpdateWakeIds() noexcept { wakeIds_ = IdBit(stepJoystick_) | SourceIds(*store_); }

void RelayEngine::UpdateGrab() {
  // Only the sources: the target is the program's own joystick, which must stay visible.
  const uint32_t wanted = relayOn_ && hideSticks_ ? SourceIds(*store_) : 0u;
  if (wanted == grabbed_) return;
  // A failure is not retried on every command: it is reported once, and the service grabs a
  // device again when it comes back (and says so when it cannot).
  grabbed_ = wanted;
  pending_.grabFailure = joystick_.Service().Grab(wanted);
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
  outcome_.stepLearned = {};
  outcome_.stepPresses = 0;
  outcome_.profileSwitched = false;
  outcome_.cleanSince = false;
  outcome_.grabFailure.clear();
  outcome_.engineFailure.clear();
}

// ---- The thread

bool RelayEngine::NeedsTicks() const noexcept {
  if (!waitable_ || axisArming_ != 0 || buttonArming_ != 0 || stepArming_ != 0) return true;
  if (statusShown_ && shown_ >= 0) return true;
  if (!relayOn_) return false;
  const int32_t maps = store_->MapCount();
  for (int32_t i = 0; i < maps; ++i)
    if (store_->GetMap(i).IndicationLeft > 0) return true;
  return false;
}

void RelayEngine::UpdateTicks() {
  const int32_t wanted = NeedsTicks() ? (pollIntervalMs_ > 0 ? pollIntervalMs_ : 1) : 0;
  if (wanted == ticksAt_) return;
  if (std::string refused = waiter_->SetTicks(std::chrono::milliseconds(wanted)); !refused.empty()) {
    // Tried again after the next wake-up, which a failure makes come within the retry time.
    ticksAt_ = -1;
    pending_.engineFailure = std::move(refused);
    return;
  }
  ticksAt_ = wanted;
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
  waitable_ = waiter_->WatchInput(joystick_.Service().InputDescriptor()) &&
              joystick_.Service().InputDescriptor() >= 0;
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
  NameRelayThread();
  JoystickService& service = joystick_.Service();
  // A failure on this thread is reported to the window; the loop goes on.
  const auto guarded = [this](auto&& step) {
    try {
      step();
    } catch (const std::exception& e) {
      pending_.engineFailure = e.what();
    } catch (...) {
      pending_.engineFailure = "Unexpected failure";
    }
  };
  if (queried_) {
    // What the owner's commands read before the thread ran is relayed at once.
    queried_ = false;
    if (RunPass(RelayPass::Input, true) && wake_) wake_();
  }
  while (!stopping_.load()) {
    // A tick that could not be set is retried within the retry time rather than waited for.
    const auto timeout = ticksAt_ < 0 ? kRetryAfterFailure : std::chrono::milliseconds(-1);
    unsigned woke = waiter_->Wait(timeout);
    bool news = false;
    if (woke & EngineWaiter::kFailed) {
      pending_.engineFailure = waiter_->Failure();
      news = Publish();
      if (news && wake_) wake_();
      // Bounded: a wait that keeps failing costs ten tries a second, not a processor. The
      // window's commands are still taken between the tries.
      std::this_thread::sleep_for(kRetryAfterFailure);
      woke |= EngineWaiter::kCommand;
    }
    if (woke & EngineWaiter::kCommand) {
      RunTasks();
      guarded([this] {
        UpdateWakeIds();
        UpdateGrab();
      });
      news = Publish() || news;
    }
    if (woke & EngineWaiter::kInput) {
      guarded([&] {
        // A frame of a stick nobody reads runs nothing, and closes the reading TakeInput opened.
        const std::span<const uint64_t> ready = waiter_->ReadyInput();
        const uint32_t ids = ready.empty() ? service.TakeInput() : service.TakeReadyInput(ready);
        if (std::string failure = service.TakeGrabFailure(); !failure.empty())
          pending_.grabFailure = std::move(failure);
        if ((ids & wakeIds_) != 0) {
          queried_ = false; // this pass relays what a query read, too
          news = RunPass(RelayPass::Input, false) || news;
        } else {
          service.EndTick();
        }
      });
    }
    if (queried_) {
      // A query or a command read the sticks: what it took from a device is relayed now.
      queried_ = false;
      news = RunPass(RelayPass::Input, true) || news;
    }
    if (woke & EngineWaiter::kTick) news = RunPass(RelayPass::Tick, true) || news;
    // Passes published what they gathered; only a failure outside them is still to hand over.
    if (!pending_.engineFailure.empty() || !pending_.grabFailure.empty()) news = Publish() || news;
    if (news && wake_) wake_();
    UpdateTicks();
  }
  RunTasks(); // a caller still waiting gets its answer
}

} // namespace zorvan
