#include "MainForm.h"

#include "ButtonPageTexts.h"
#include "Exception.h"
#include "FileSystem.h"
#include "FormTexts.h"
#include "JoystickTable.h"
#include "OwnJoystick.h"
#include "ThreadPrecedence.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <system_error>
#include <utility>

namespace zorvan {

namespace {

constexpr uint16_t kVirtualJoystickManufacturer = VirtualJoyProtocol::kVendor;
constexpr int32_t kSourceAxes = 6;

bool IsRow(int row) noexcept { return row >= 0 && row < kMappingRowCount; }
bool IsButtonRow(int row) noexcept { return row >= 0 && row < kButtonRowCount; }

// A list shows no item for an index it does not have.
int32_t ItemOrNone(int64_t index, int32_t count) noexcept {
  return index >= 0 && index < count ? static_cast<int32_t>(index) : -1;
}

// Four lower-case hex digits, as SDL's hint takes them.
std::string Hex4(uint16_t value) {
  std::array<char, 4> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (error != std::errc()) return "0000";
  const size_t used = static_cast<size_t>(end - digits.data());
  return std::string(digits.size() - used, '0') + std::string(digits.data(), used);
}

// Capability values are unsigned words; the gauges hold signed ones.
int32_t AsInt(uint32_t value) { return static_cast<int32_t>(value); }

} // namespace

MainForm::MainForm(Platform& platform, FormView& view, ErrorPresenter& presenter)
    : platform_(platform), engine_(platform.joysticks, platform.devices), joystick_(platform.joysticks),
      view_(view), report_(ApplicationTitle(platform.executablePath), presenter) {}

MainForm::~MainForm() {
  engine_.Stop();
  engine_.CloseDevice();
}

void MainForm::Open() {
  // The face starts from the model's values, also when the start-up fails before the load.
  ShowGeneralTexts();
  view_.ClearStatusFigures();
  Run([this] { Start(); });
  MarkSaved();
  tracking_ = true;
  // A file that failed to load differs from what the window holds: closing asks, and the
  // first Save repairs it.
  UpdateUnsavedMark();
}

// ---- Start-up

void MainForm::Start() {
  // A settings file that cannot be located or read is reported at the end: the lists, the
  // shown joystick and the ticks start as after a good load, with the relay off.
  std::exception_ptr loadFailure;
  JoyTable remembered;
  try {
    // Devices seen in an earlier run take their ids before any id is counted or read.
    remembered = ReadJoystickTable(SettingsPath());
  } catch (...) {
    loadFailure = std::current_exception();
  }
  const uint32_t count = engine_.Ask([&] {
    joystick_.Service().Remember(remembered);
    return joystick_.DeviceCount();
  });
  joystickCount_ = static_cast<int32_t>(count);
  startButtons_.assign(count, 0);
  store_ = std::make_shared<const TzrvMapping>();
  SendProfiles(engine_command::Profiles::Use::Loaded, store_);
  relayOn_ = false;
  engine_.Apply(engine_command::Relay{false});
  deviceOpen_ = engine_.OpenDevice();
  ShowDeviceStatus();

  listed_.clear();
  ownIds_ = 0;
  int32_t target = -1;
  // A joystick that fails to answer ends the start-up there; the lists keep the ids before it.
  const auto showLists = [&] {
    engine_.Apply(engine_command::ButtonMemory{startButtons_});
    joystickCount_ = static_cast<int32_t>(listed_.size());
    ShowJoystickLists();
    SelectTarget(target);
  };
  TJoystick& joystick = joystick_;
  std::exception_ptr failed;
  engine_.Ask([&] {
   try {
    for (uint32_t n = 0; n < count; ++n) {
      const int32_t id = static_cast<int32_t>(n);
      ListedJoystick listed;
      listed.present = joystick.IsPresent(id);
      // A joystick remembered from an earlier run keeps its name while it is away.
      if (const JoyIdentity kept = joystick.Service().Identity(id); !listed.present && !kept.Empty())
        listed.name = kept.name;
      if (listed.present) {
        joystick.SetController(id);
        listed.name = joystick.Capabilities().ProductName();
        const uint16_t manufacturer = joystick.Capabilities().Manufacturer();
        // The first virtual joystick found is the target.
        if (target < 0 && manufacturer == kVirtualJoystickManufacturer) target = id;
        listed.own = IsOwnVirtualJoystick(manufacturer, joystick.Capabilities().Product());
        if (listed.own && n < 32) ownIds_ |= 1u << n;
      }
      const bool present = listed.present;
      listed_.push_back(std::move(listed));
      if (present) startButtons_[n] = joystick.PressedButtons();
    }
   } catch (...) {
    failed = std::current_exception();
   }
  });
  showLists();
  if (failed) std::rethrow_exception(failed);

  if (!loadFailure) {
    try {
      LoadSettings();
    } catch (...) {
      loadFailure = std::current_exception();
    }
  }

  if (count > 0) {
    shownJoystick_ = 0;
    engine_.Apply(engine_command::Status{0, statusShown_});
    view_.ShowShownJoystick(0);
    joystick_.SetController(0);
    ShowSourceCaps();
    if (store_->MapCount() > 0) SelectTarget(store_->GetMap(0).TargetJoy);
    RunTicks();
  }
  if (loadFailure) std::rethrow_exception(loadFailure);
}

void MainForm::ShowJoystickLists() { view_.ShowJoystickItems(MakeJoystickItems(listed_)); }

void MainForm::RunTicks() {
  const int32_t interval = PollInterval();
  engine_.Apply(engine_command::PollInterval{interval});
  if (!engine_.Running()) {
    view_.RunTicks(interval);
    return;
  }
  engine_.RestartTicks();
  // Nobody sees a minimized face: it ticks again when the engine wakes it with news (a step
  // button's press, a failure) or when it is seen again.
  if (statusShown_) view_.RunTicks(static_cast<int32_t>(kDisplayFrame.count()));
}

void MainForm::StartEngine(std::function<void()> wake) {
  if (engine_.Running()) return;
  engine_.Start([this, wake = std::move(wake)] {
    // One call until the face's next tick: the engine may pass far more often.
    if (wake && !wakeCalled_.exchange(true)) wake();
  });
  YieldThreadToRelay();
  // Without a joystick the ticks never ran: there is nothing to show or relay.
  if (joystickCount_ > 0) RunTicks();
}

void MainForm::SetStatusShown(bool shown) {
  if (shown == statusShown_) return;
  statusShown_ = shown;
  // What was not read while out of sight is read at once, not a tick later.
  engine_.Apply(engine_command::Status{shownJoystick_, shown});
  if (shown) Run([this] { TakeOutcome(); });
  if (!engine_.Running() || joystickCount_ == 0) return;
  engine_.RestartTicks();
  if (shown)
    view_.RunTicks(static_cast<int32_t>(kDisplayFrame.count()));
  else
    view_.StopTicks();
}

std::string MainForm::SettingsPath() {
  if (!location_) {
    location_ = LocateSettings(platform_.executablePath, platform_.settingsFile,
                               platform_.configHome, SystemProbes());
    view_.ShowSettingsFile(location_->path);
  }
  return location_->path;
}

std::string MainForm::TrayHint() const { return texts::TrayHint(TrayRelayState(), SettingsFileInUse()); }

void MainForm::ShowDeviceStatus() {
  if (deviceOpen_) {
    view_.ShowDeviceLine({});
    return;
  }
  std::string why = platform_.devices.OpenFailure();
  if (why.empty()) why = "Its device could not be opened.";
  view_.ShowDeviceLine("No virtual joystick: the relay has nowhere to send. " + why);
}

void MainForm::LoadSettings() {
  // Not knowing where the file is differs from a file that cannot be read: nothing to replace.
  const std::string path = SettingsPath();
  SettingsPlace place;
  std::string failure;
  auto loaded = std::make_shared<TzrvMapping>();
  try {
    LoadSettingsFile(path, platform_.decimalSeparator, *loaded, *this, relayValues_, &place,
                     &profiles_);
  } catch (const std::exception& e) {
    failure = WithFullStop(e.what()) + "\nSettings file " + path;
    if (!place.section.empty()) failure += ", section [" + place.section + "], key " + place.key;
  }
  engine_.Apply(engine_command::Values{relayValues_});
  // A file that failed still shows all that could be read of it.
  StoreIntoRows(*loaded);
  StoreIntoButtonRows(*loaded);
  store_ = loaded;
  const uint32_t ownNamed = SendProfiles(engine_command::Profiles::Use::Loaded, store_);
  ShowProfiles();
  ShowSdlIgnoreLine();
  if (ownNamed != 0) report_.Inform(texts::OwnJoystickInFile(std::countr_zero(ownNamed)));
  if (failure.empty()) return;
  // The window holds the file without its failed entry; the next save keeps the old one.
  loadFailed_ = true;
  if (store_->MapCount() > 0) SelectTarget(store_->GetMap(0).TargetJoy);
  throw Exception(failure);
}

void MainForm::StoreIntoRows(TzrvMapping& loaded) {
  zorvan::StoreIntoRows(loaded, rows_);
  // The lists hold what they have items for.
  for (MappingRow& row : rows_.rows) {
    row.sourceJoy = ItemOrNone(row.sourceJoy, joystickCount_);
    row.sourceAxis = ItemOrNone(row.sourceAxis, kSourceAxes);
  }
  ShowRows();
}

void MainForm::StoreIntoButtonRows(TzrvMapping& loaded) {
  const VirtualJoyOptions options = buttonRows_.device;
  zorvan::StoreIntoButtonRows(loaded, buttonRows_);
  for (ButtonRow& row : buttonRows_.rows) {
    row.sourceJoy = ItemOrNone(row.sourceJoy, joystickCount_);
    row.source = ItemOrNone(row.source, kButtonSourceItems);
  }
  buttonRows_.device = options;
  view_.ShowButtonRows(buttonRows_);
}

void MainForm::ShowRows() {
  for (int r = 0; r < kMappingRowCount; ++r) view_.ShowRow(r, rows_.rows[static_cast<size_t>(r)]);
}

// ---- General values

void MainForm::ShowGeneralTexts() {
  view_.ShowGeneralTexts({pollInterval_.text, switchThreshold_.text, indicationCounter_.text,
                          indicationStep_});
}

void MainForm::SetPollInterval(int32_t value) {
  pollInterval_.Set(value);
  ShowGeneralTexts();
}
void MainForm::SetSwitchThreshold(int32_t value) {
  switchThreshold_.Set(value);
  ShowGeneralTexts();
}
void MainForm::SetIndicationCounter(int32_t value) {
  indicationCounter_.Set(value);
  ShowGeneralTexts();
}
void MainForm::SetIndicationStepText(const std::string& text) {
  indicationStep_ = text;
  ShowGeneralTexts();
}

void MainForm::EditPollInterval(const std::string& text) {
  pollInterval_.text = text;
  UpdateUnsavedMark();
}
void MainForm::EditSwitchThreshold(const std::string& text) {
  switchThreshold_.text = text;
  UpdateUnsavedMark();
}
void MainForm::EditIndicationCounter(const std::string& text) {
  indicationCounter_.text = text;
  UpdateUnsavedMark();
}
void MainForm::EditIndicationStep(const std::string& text) {
  indicationStep_ = text;
  UpdateUnsavedMark();
}

void MainForm::SetDeviceOptions(const VirtualJoyOptions& options) {
  buttonRows_.device = options;
  engine_.Apply(engine_command::HideSticks{options.hideSticks});
  // Only a change reaches the device: the default needs no request, and a device told its
  // shape again would be re-created for nothing.
  if (!deviceRecreationFailed_ && options.SameShape(deviceHas_)) return;
  const std::string failure = engine_.ShapeDevice(options);
  deviceHas_ = options;
  const bool failedBefore = deviceRecreationFailed_;
  // After a failure the device has no shape at all: the same options chosen again retry.
  deviceRecreationFailed_ = !failure.empty();
  if (!deviceRecreationFailed_) {
    if (failedBefore) ShowDeviceStatus();
    return;
  }
  view_.ShowDeviceLine("The virtual joystick could not be re-created with its new hat mode or axes: " +
                       failure);
}

void MainForm::ChooseDeviceOptions(const VirtualJoyOptions& options) {
  // A page edits the shape; which output and device the file chose stay.
  VirtualJoyOptions chosen = options;
  chosen.output = buttonRows_.device.output;
  chosen.vjoyDevice = buttonRows_.device.vjoyDevice;
  SetDeviceOptions(chosen);
  UpdateUnsavedMark();
}

// ---- The relay switch and the status area

void MainForm::ToggleRelay() {
  view_.StopTicks();
  relayOn_ = !relayOn_;
  const bool on = relayOn_;
  engine_.Apply(engine_command::Relay{on});
  view_.ShowRelay(on, on ? texts::kRelayOff : texts::kRelayOn);
  RunTicks();
}

// A press can cycle a group many times between two frames; the row shows its last notice.
void MainForm::MemberOff(int row) {
  if (IsRow(row)) rows_.rows[static_cast<size_t>(row)].onChecked = false;
  held_.SetRowOn(row, false);
}

void MainForm::MemberOn(int row) {
  if (IsRow(row)) rows_.rows[static_cast<size_t>(row)].onChecked = true;
  held_.SetRowOn(row, true);
}

void MainForm::ShowJoystick(int32_t index) {
  shownJoystick_ = index;
  engine_.Apply(engine_command::Status{index, statusShown_});
  const bool present = engine_.Ask([&] {
    const bool there = joystick_.IsPresent(index);
    if (there) joystick_.SetController(index);
    return there;
  });
  ShowRememberedName(index, present);
  // Another joystick's figures never stay: this one's, or none while it is away.
  if (present)
    ShowSourceCaps();
  else
    ClearStatus();
}

void MainForm::ShowSourceCaps() {
  if (joystickCount_ == 0) return;
  TJoystick& joystick = joystick_;
  std::optional<StatusFigures> read = engine_.Ask([&]() -> std::optional<StatusFigures> {
    if (!joystick.IsPresent(shownJoystick_)) return std::nullopt;
    if (joystick.Controller() != shownJoystick_) joystick.SetController(shownJoystick_);
    const TCapabilities caps = joystick.Capabilities();
    StatusFigures figures;
    figures.axes = {{{AsInt(caps.MinX()), AsInt(caps.MaxX())},
                     {AsInt(caps.MinY()), AsInt(caps.MaxY())},
                     {AsInt(caps.MinZ()), AsInt(caps.MaxZ())},
                     {AsInt(caps.MinR()), AsInt(caps.MaxR())},
                     {AsInt(caps.MinU()), AsInt(caps.MaxU())},
                     {AsInt(caps.MinV()), AsInt(caps.MaxV())}}};
    figures.manufacturer = caps.Manufacturer();
    figures.product = caps.Product();
    figures.axisCount = caps.AxesCount();
    figures.buttonCount = caps.ButtonCount();
    return figures;
  });
  if (!read) return;
  // Counted as shown before the face is told: a face that refuses a range is not asked again
  // on every tick.
  figuresShown_ = true;
  view_.ShowStatusFigures(*read);
  // The new ranges may have moved the bars; the next frame sets every position again.
  held_.ForgetShown();
}

void MainForm::ClearStatus() {
  figuresShown_ = false;
  view_.ClearStatusFigures();
  // The next reading is handed over whole, and none from before it.
  held_.ForgetAxes();
}

void MainForm::ShowRememberedName(int32_t id, bool present) {
  if (id == rememberedShownFor_ && present == rememberedPresent_) return;
  rememberedShownFor_ = id;
  rememberedPresent_ = present;
  const JoyIdentity kept =
      present ? JoyIdentity{} : engine_.Ask([&] { return joystick_.Service().Identity(id); });
  view_.ShowRemembered(kept.Empty() ? std::string() : texts::kNotConnected + kept.name, !kept.Empty());
}

void MainForm::ForgetShownJoystick() {
  // Forgetting changes what the next save writes, like an edit of the rows.
  const int32_t id = shownJoystick_;
  const auto [forgot, present] = engine_.Ask([this, id] {
    const bool gone = joystick_.Service().Forget(id);
    return std::pair{gone, joystick_.IsPresent(id)};
  });
  if (forgot) {
    forgetUnsaved_ = true;
    // Every list names the id as one that nothing is kept for.
    if (id >= 0 && static_cast<size_t>(id) < listed_.size()) {
      listed_[static_cast<size_t>(id)] = ListedJoystick{};
      ShowJoystickLists();
    }
  }
  UpdateUnsavedMark();
  rememberedShownFor_ = -2;
  ShowRememberedName(id, present);
}

// ---- The tick

void MainForm::Tick() {
  wakeCalled_.store(false);
  try {
    if (!engine_.Running()) engine_.RunTick();
    TakeOutcome();
  } catch (const std::exception& e) {
    report_.TickFailed(e.what());
  } catch (...) {
    report_.TickFailed("Unexpected failure");
  }
}

void MainForm::TakeOutcome() {
  engine_.TakeOutcome(outcome_);
  const EngineOutcome& o = outcome_;
  // The relay switched in the pass that saw the press; the notices below are the new rows'.
  if (o.profileSwitched) TakeProfileSwitch(o.profile);
  if (o.statusRead) ShowStatus(o);
  TakeAxisLearned(o.axisLearned);
  TakeButtonLearned(o.buttonLearned);
  TakeStepLearned(o.stepLearned);
  for (int row = 0; row < kMappingRowCount; ++row) {
    const EngineOutcome::Notice notice = o.rows[static_cast<size_t>(row)];
    if (notice == EngineOutcome::Notice::Off) MemberOff(row);
    if (notice == EngineOutcome::Notice::On) MemberOn(row);
  }
  if (o.digitalRead) heldDigital_ = o.digital;
  // A failure shows once, and again only after a pass without it.
  if (o.cleanSince) report_.TickClean();
  if (o.failing) report_.TickFailed(o.awayCode != 0 ? AwayMessage(o.awayCode, o.awayJoystick) : o.failure);
  // The engine hands a grab's failure over once; the relay goes on with the sticks visible.
  if (!o.grabFailure.empty()) report_.TickFailed(button_page::kHideFailed + o.grabFailure);
  if (!o.engineFailure.empty()) report_.TickFailed(o.engineFailure);
}

// ---- The line for games that read sticks through SDL

std::string SdlIgnoreLine(JoystickService& service, uint32_t ids) {
  std::string devices;
  std::vector<std::pair<uint16_t, uint16_t>> listed;
  for (int32_t id = 0; id < 32; ++id) {
    if ((ids >> id & 1u) == 0) continue;
    JoyCaps caps;
    // An absent stick has no vendor to name; the program's own joystick is never hidden.
    if (service.GetCaps(id, caps) != JOYERR_NOERROR) continue;
    if (caps.manufacturer == kVirtualJoystickManufacturer) continue;
    const std::pair<uint16_t, uint16_t> pair{caps.manufacturer, caps.product};
    if (std::find(listed.begin(), listed.end(), pair) != listed.end()) continue;
    listed.push_back(pair);
    if (!devices.empty()) devices += ',';
    devices += "0x" + Hex4(pair.first) + "/0x" + Hex4(pair.second);
  }
  return devices.empty() ? std::string() : "SDL_GAMECONTROLLER_IGNORE_DEVICES=" + devices;
}

void MainForm::ShowSdlIgnoreLine() {
  if (!store_) return;
  // One reading for all the sticks, as in a pass.
  std::string line = engine_.Ask([this] { return SdlIgnoreLine(joystick_.Service(), SourceIds(*store_)); });
  if (line == sdlIgnoreLine_ && sdlIgnoreShown_) return;
  sdlIgnoreLine_ = std::move(line);
  sdlIgnoreShown_ = true;
  view_.ShowSdlIgnoreLine(sdlIgnoreLine_);
  constexpr std::string_view kPrefix = "SDL_GAMECONTROLLER_IGNORE_DEVICES=";
  const std::string_view devices = std::string_view(sdlIgnoreLine_).substr(std::min(sdlIgnoreLine_.size(), kPrefix.size()));
  view_.ShowGameLaunchLine(hidden_sticks::GameLaunchLine(std::string(devices)));
  // The mapped sticks are the rule's default choice.
  ShowHideRule();
}

void MainForm::ShowStatus(const EngineOutcome& outcome) {
  // A reading of a joystick no longer shown is not shown.
  if (outcome.shown != shownJoystick_) return;
  ShowRememberedName(outcome.shown, outcome.shownPresent);
  // A joystick that went shows no figures; one that came back shows its own.
  if (!outcome.shownPresent) {
    if (figuresShown_) ClearStatus();
    return;
  }
  if (!figuresShown_) ShowSourceCaps();
  HeldDisplay::Axes readings{};
  for (size_t a = 0; a < readings.size(); ++a)
    readings[a] = {outcome.axes[a].label, outcome.axes[a].gauge};
  held_.SetAxes(readings);
}

std::string MainForm::AwayMessage(uint32_t code, int32_t away) {
  // Made once for what is away, not on every tick while it stays away.
  if (code == awayCode_ && away == awayJoystick_) return awayMessage_;
  awayCode_ = code;
  awayJoystick_ = away;
  awayMessage_ = EJoystickError(code).what();
  if (away < 0) return awayMessage_;
  // The first mapped joystick that is not there is the one the user must plug in.
  const JoyIdentity kept = engine_.Ask([&] { return joystick_.Service().Identity(away); });
  awayMessage_ = WithFullStop(awayMessage_) + "\nJoystick " + std::to_string(away) +
                 (kept.Empty() ? std::string() : " (" + kept.name + ")") + " is not connected.";
  return awayMessage_;
}

// ---- Learning

void MainForm::StopAxisLearning() {
  if (axisLearning.armed) view_.ShowRowScanCaption(axisLearning.row, texts::kScan);
  axisLearning.armed = false;
  axisArming_ = 0;
  engine_.Apply(engine_command::Learn{engine_command::Learn::Page::Axes, -1});
}

void MainForm::LearnRow(int row) {
  if (!IsRow(row)) return;
  const int32_t joy = rows_.rows[static_cast<size_t>(row)].sourceJoy;
  if (joy < 0 || IsOwnJoystick(joy)) {
    // Learning could only wait: there is no joystick to learn from.
    report_.Inform(joy < 0 ? texts::kScanNeedsJoystick : texts::kOwnJoystickRefused);
    return;
  }
  if (axisLearning.armed && axisLearning.row != row) StopAxisLearning();
  view_.ShowRowScanCaption(row, texts::kPress);
  axisLearning = {true, joy, row};
  axisArming_ = engine_.Apply(engine_command::Learn{engine_command::Learn::Page::Axes, joy});
}

void MainForm::TakeAxisLearned(const EngineOutcome::Learned& learned) {
  // A press for an arming since ended or replaced is no answer.
  if (learned.arming == 0 || learned.arming != axisArming_ || !axisLearning.armed) return;
  if (learned.failed) {
    StopAxisLearning();
    return;
  }
  const int row = axisLearning.row;
  MappingRow& row_ = rows_.rows[static_cast<size_t>(row)];
  row_.switchText = SwitchText(ButtonIndexOfMask(learned.buttons));
  row_.onChecked = false;
  row_.onEnabled = false;
  StopAxisLearning();
  view_.ShowRow(row, row_);
  held_.ForgetRow(row);
  RowsEdited();
}

void MainForm::EndButtonLearning() {
  if (buttonLearnRow_ >= 0) view_.ShowButtonScanCaption(buttonLearnRow_, texts::kScan);
  buttonLearnRow_ = -1;
  buttonArming_ = 0;
  engine_.Apply(engine_command::Learn{engine_command::Learn::Page::Buttons, -1});
}

void MainForm::LearnButtonRow(int row) {
  EndButtonLearning();
  if (!IsButtonRow(row)) return;
  const int32_t joy = buttonRows_.rows[static_cast<size_t>(row)].sourceJoy;
  if (joy < 0 || IsOwnJoystick(joy)) {
    report_.Inform(joy < 0 ? texts::kScanNeedsJoystick : texts::kOwnJoystickRefused);
    return;
  }
  buttonLearnRow_ = row;
  buttonLearnJoystick_ = joy;
  view_.ShowButtonScanCaption(row, texts::kPress);
  buttonArming_ = engine_.Apply(engine_command::Learn{engine_command::Learn::Page::Buttons, joy});
}

void MainForm::TakeButtonLearned(const EngineOutcome::Learned& learned) {
  if (learned.arming == 0 || learned.arming != buttonArming_ || buttonLearnRow_ < 0) return;
  const int32_t item = learned.failed ? -1 : LearnedButtonSource(learned.buttons, learned.pov);
  if (item < 0) {
    EndButtonLearning();
    return;
  }
  buttonRows_.rows[static_cast<size_t>(buttonLearnRow_)].source = item;
  EndButtonLearning();
  view_.ShowButtonRows(buttonRows_);
  ButtonRowsEdited();
}

// ---- Row edits

void MainForm::RebuildLiveStore() {
  // The relay carries its run-time state into the profile's new store.
  SendProfiles(engine_command::Profiles::Use::Edited);
  ShowSdlIgnoreLine();
}

void MainForm::RowsEdited() {
  if (!store_) return;
  RebuildLiveStore();
  UpdateUnsavedMark();
}

void MainForm::EditRowOn(int row, bool on) {
  if (!IsRow(row)) return;
  rows_.rows[static_cast<size_t>(row)].onChecked = on;
  RowsEdited();
}

void MainForm::EditRowSourceJoy(int row, int32_t index) {
  if (!IsRow(row)) return;
  if (index != rows_.rows[static_cast<size_t>(row)].sourceJoy && IsOwnJoystick(index)) {
    // The list goes back to what the row had.
    view_.ShowRow(row, rows_.rows[static_cast<size_t>(row)]);
    report_.Inform(texts::kOwnJoystickRefused);
    return;
  }
  rows_.rows[static_cast<size_t>(row)].sourceJoy = index;
  RowsEdited();
}

void MainForm::EditRowSourceAxis(int row, int32_t index) {
  if (!IsRow(row)) return;
  rows_.rows[static_cast<size_t>(row)].sourceAxis = index;
  RowsEdited();
}

void MainForm::EditRowInvert(int row, bool invert) {
  if (!IsRow(row)) return;
  rows_.rows[static_cast<size_t>(row)].invert = invert;
  RowsEdited();
}

void MainForm::SelectTarget(int64_t index) {
  rows_.targetJoy = ItemOrNone(index, joystickCount_);
  view_.ShowTarget(rows_.targetJoy);
}

void MainForm::ChooseTarget(int32_t index) {
  SelectTarget(index);
  RowsEdited();
}

void MainForm::ClearRow(int row) {
  if (!IsRow(row)) return;
  // Learning armed for another row ends here too; its button must not go on saying "Press".
  StopAxisLearning();
  rows_.rows[static_cast<size_t>(row)] = MappingRow{};
  view_.ShowRow(row, rows_.rows[static_cast<size_t>(row)]);
  view_.ShowRowScanCaption(row, texts::kScan);
  held_.ForgetRow(row);
  RowsEdited();
}

void MainForm::ButtonRowsEdited() {
  if (store_) RebuildLiveStore();
  UpdateUnsavedMark();
}

void MainForm::EditButtonRow(int row, ButtonRow values) {
  if (!IsButtonRow(row)) return;
  if (values.sourceJoy != buttonRows_.rows[static_cast<size_t>(row)].sourceJoy && IsOwnJoystick(values.sourceJoy)) {
    view_.ShowButtonRows(buttonRows_);
    report_.Inform(texts::kOwnJoystickRefused);
    return;
  }
  buttonRows_.rows[static_cast<size_t>(row)] = values;
  ButtonRowsEdited();
}

void MainForm::ClearButtonRow(int row) {
  EndButtonLearning();
  if (!IsButtonRow(row)) return;
  buttonRows_.rows[static_cast<size_t>(row)] = ButtonRow{};
  view_.ShowButtonRows(buttonRows_);
  ButtonRowsEdited();
}

// ---- Saving and closing

void MainForm::Save() {
  RebuildLiveStore();
  // The file gets the rows as a save has always written them: a group's members start off.
  TzrvMapping written;
  RowsIntoStore(rows_, written);
  ButtonRowsIntoStore(buttonRows_, written);
  const std::string path = SettingsPath();
  PrepareSettingsFolder(*location_);
  const std::string backup = loadFailed_ ? BackUpSettingsFile(path) : std::string();
  const JoyTable joysticks = engine_.Ask([this] { return KnownJoysticks(joystick_.Service(), startButtons_.size()); });
  // A service that knows no device at all (no joystick subsystem) knows nothing to replace
  // the remembered table with: the section stays as it is.
  const JoyTable* table = startButtons_.empty() ? nullptr : &joysticks;
  // The relay takes the derived values the save set, also those set before a failure.
  struct Derived {
    RelayEngine& engine;
    const RelayValues& values;
    ~Derived() {
      try {
        engine.Apply(engine_command::Values{values});
      } catch (...) {
      }
    }
  } derived{engine_, relayValues_};
  SaveSettingsFile(path, platform_.decimalSeparator, written, *this, relayValues_, table, &profiles_);
  profiles_.fileCount = profiles_.Count();
  loadFailed_ = false;
  MarkSaved();
  if (!backup.empty())
    report_.Inform("The settings file could not be read at start-up, so the file as it was "
                   "before this save is kept in " +
                   backup + ".");
}

MainForm::SavedContent MainForm::CurrentContent() {
  // Every profile's part, the one in use from the rows; the device's options are shared.
  SavedContent content{MappingRows{}, ButtonRows{}, PollInterval(), SwitchThreshold(),
                       IndicationCounter(), IndicationStepText(), {}};
  content.buttons.device = SavedPartOf(buttonRows_).device;
  for (int32_t k = 0; k < profiles_.Count(); ++k) {
    const Profile& p = profiles_.profiles[static_cast<size_t>(k)];
    SavedContent::Profile saved{p.name, p.program, p.stepJoy, p.stepButton, {}, {}};
    if (k == profiles_.active) {
      saved.rows = SavedPartOf(rows_);
      saved.buttons = SavedPartOf(buttonRows_);
    } else {
      saved.rows = SavedPartOf(p.rows);
      TzrvMapping kept;
      kept.Buttons() = p.buttons;
      zorvan::StoreIntoButtonRows(kept, saved.buttons);
      saved.buttons = SavedPartOf(saved.buttons);
    }
    saved.buttons.device = {};
    content.profiles.push_back(std::move(saved));
  }
  return content;
}

void MainForm::MarkSaved() {
  saved_ = CurrentContent();
  forgetUnsaved_ = false;
  UpdateUnsavedMark();
}

bool MainForm::HasUnsavedChanges() {
  return tracking_ && (forgetUnsaved_ || loadFailed_ || !(CurrentContent() == saved_));
}

void MainForm::UpdateUnsavedMark() { view_.ShowUnsaved(HasUnsavedChanges()); }

bool MainForm::MayClose() {
  if (!systemClose_ && HasUnsavedChanges()) {
    switch (view_.AskUnsaved()) {
    case UnsavedAnswer::Cancel: return false;
    case UnsavedAnswer::Discard: break;
    case UnsavedAnswer::Save:
      // The box said why; the window stays so that nothing is lost.
      if (!Run([this] { Save(); })) return false;
      break;
    }
  }
  report_.CloseBoxes();
  return true;
}

} // namespace zorvan
