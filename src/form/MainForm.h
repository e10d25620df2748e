#pragma once
// The main window's behaviour without a toolkit: the eight axis rows and the button page as
// values, the general settings, learning, the relay switch and the tick's phases, the settings
// file (load, save, the unsaved mark, the close question), the profiles and the program watch,
// and what becomes of failures. A face shows what the model tells its FormView and hands the
// user's commands to the calls below.
#include "ErrorReport.h"
#include "FormView.h"
#include "HeldDisplay.h"
#include "HiddenSticks.h"
#include "JoystickItems.h"
#include "LiveView.h"
#include "MappingRows.h"
#include "NumberField.h"
#include "Platform.h"
#include "ProgramWatch.h"
#include "Profiles.h"
#include "RelayEngine.h"
#include "RelayPhase.h"
#include "ShapePage.h"
#include "SettingsFile.h"
#include "SettingsLocation.h"
#include "TJoystick.h"
#include "TrayRelay.h"
#include "UzrvMapping.h"
#include "VirtualJoy.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvan {

// How often the running programs are looked at: often enough for a game's start, rarely
// enough that reading the process list costs nothing.
inline constexpr int kProgramWatchPeriodMs = 1000;

// "SDL_GAMECONTROLLER_IGNORE_DEVICES=0xVVVV/0xPPPP,..." for the present sticks of `ids` (bit i
// for id i), in id order, each vendor and product once; empty when none is present. A game
// started with it leaves the sticks to the virtual joystick.
std::string SdlIgnoreLine(JoystickService& service, uint32_t ids);

class MainForm : private GeneralControls {
public:
  MainForm(Platform& platform, FormView& view, ErrorPresenter& presenter);
  ~MainForm() override;
  MainForm(const MainForm&) = delete;
  MainForm& operator=(const MainForm&) = delete;

  // Runs one of the user's commands; a failure is shown in a box that blocks until it is
  // closed. False when it failed.
  template <class Command> bool Run(Command&& command);

  // Start-up as a whole: Start() run as a command, then the state it leaves counts as saved,
  // unless the settings file failed to load (the window then differs from the file).
  void Open();
  // The start-up order: remembered ids, the virtual joystick, the lists, the target by
  // vendor id, the settings file, the shown joystick, the tick. A settings file that could not
  // be located or read stops none of it: what the load threw is thrown at the end.
  void Start();
  // Reads the settings file into the rows, the pages and the profiles; throws a failure
  // after showing all that could be read.
  void LoadSettings();
  // Writes the settings file (the .bak first when the file could not be read at start-up).
  void Save();

  // ---- The status area.
  void ShowJoystick(int32_t index);
  void ForgetShownJoystick();
  int32_t ShownJoystick() const noexcept { return shownJoystick_; }

  // ---- The relay.
  void ToggleRelay();

  // ---- The axis rows: each edit reaches the relay at once.
  void EditRowOn(int row, bool on);
  void EditRowSourceJoy(int row, int32_t index);
  void EditRowSourceAxis(int row, int32_t index);
  void EditRowInvert(int row, bool invert);
  void ChooseTarget(int32_t index);
  void ClearRow(int row);
  // Scan: the next button pressed on the row's joystick becomes its switch button.
  void LearnRow(int row);
  const MappingRows& Rows() const noexcept { return rows_; }

  // ---- The button page.
  void EditButtonRow(int row, ButtonRow values);
  void ClearButtonRow(int row);
  void LearnButtonRow(int row);
  void ChooseDeviceOptions(const VirtualJoyOptions& options);
  const ButtonRows& ButtonPage() const noexcept { return buttonRows_; }
  bool LearningButton() const noexcept { return buttonLearnRow_ >= 0; }
  int32_t ButtonLearnRow() const noexcept { return buttonLearnRow_; }
  int32_t ButtonLearnJoystick() const noexcept { return buttonLearnJoystick_; }
  // Learning on the button page ends without a result.
  void EndButtonLearning();

  // ---- The shape page (MainFormShapes.cpp).
  void ChooseShapeRow(int row);
  // The page's controls as the user left them: applied to the chosen row when they read as a
  // shape without a fault; otherwise the page says why and the row keeps its shape.
  void EditShape(const ShapeDraft& draft);
  // A points curve's handle on the plot dragged to `to` (plot units): the point moves as if its
  // pair had been typed. Nothing for a handle no point is behind.
  void DragShapePoint(int32_t handle, PlotPoint to);
  // Scan for the second source: the next axis moved far on the second source's joystick.
  void LearnSecondSource();
  // The chosen row's shape (or none) given to each row of `rows` (bit r for row r).
  void CopyShapeToRows(uint32_t rows);
  // One display frame of the page: the sticks read once for the dot (and for learning).
  ShapeDot ShapeFrame();
  // What the page shows; a face shows it again whenever the revision changed.
  const ShapePageState& ShapePage();
  bool LearningSecondSource() const noexcept { return shapeLearning_.armed; }

  // ---- The rule that hides sticks from games (the button page's "Other Programs").
  // Without a system (SetHideRuleSystem) there is no rule to offer.
  void SetHideRuleSystem(hidden_sticks::System system);
  // Ticks or unticks the listed stick `index` of the last ShowHideRule.
  void ChooseHiddenStick(int index, bool chosen);
  // Through pkexec and the helper; where either is missing, the page shows the commands instead.
  void InstallHideRule();
  void RemoveHideRule();

  // ---- The general settings, as typed.
  void EditPollInterval(const std::string& text);
  void EditSwitchThreshold(const std::string& text);
  void EditIndicationCounter(const std::string& text);
  void EditIndicationStep(const std::string& text);
  const NumberField& PollIntervalField() const noexcept { return pollInterval_; }
  const NumberField& SwitchThresholdField() const noexcept { return switchThreshold_; }
  const NumberField& IndicationCounterField() const noexcept { return indicationCounter_; }

  // ---- Profiles.
  const ProfileSet& Profiles() const noexcept { return profiles_; }
  // Shows profile `to` and hands its mapping to the relay, which picks every axis up as after
  // a group switch; the relay's on/off state and button memory stay.
  void SwitchProfile(int32_t to);
  void NewProfile();
  void RenameProfile(const std::string& name);
  // Asks first; the last profile cannot go.
  void DeleteProfile();
  void EditProgram(const std::string& program);
  // One look at the running programs (about once a second).
  void WatchPrograms();
  void SetProgramList(std::function<std::vector<std::string>()> list) { programList_ = std::move(list); }
  // Scan on the strip: the next new press on any physical joystick becomes the step button of
  // the profile in use. Clear takes it away (and ends a scan that waits).
  void LearnStepButton();
  void ClearStepButton();
  bool LearningStepButton() const noexcept { return stepArming_ != 0; }

  // ---- The tick: what the relay engine's passes gathered (status, learning on both pages,
  // the relay's notices, the step button, failures) reaches the face; a failure is shown once
  // without blocking. Before StartEngine the tick also runs the engine's tick itself.
  void Tick();
  // From now on the relay runs on its own thread; the face's ticks only display. `wake` is
  // called on the engine's thread when something waits for the face's next tick.
  void StartEngine(std::function<void()> wake = {});
  // Whether anyone can see the status area (the face is not minimized): while nobody can,
  // the shown joystick is not read.
  void SetStatusShown(bool shown);
  // The virtual buttons as last sent.
  bool HeldDigital(int button) const noexcept {
    return button >= 0 && button < 16 && (heldDigital_ >> button & 1u) != 0;
  }
  // What the ticks gathered for the status area and the On boxes.
  HeldDisplay& Held() noexcept { return held_; }

  // ---- Saving and closing.
  bool HasUnsavedChanges();
  // Whether the window may close now: asks about unsaved changes, saves when told to, and
  // closes the boxes that did not block. False keeps the window.
  bool MayClose();
  // The session is ending: a close from now on neither asks nor saves.
  void CloseFromSystem() noexcept { systemClose_ = true; }
  // Empty until the settings file was located.
  std::string SettingsFileInUse() const { return location_ ? location_->path : std::string(); }
  // The notification-area icon's hint: the relay's state as the device line tells it.
  TrayRelay TrayRelayState() const noexcept {
    if (!relayOn_) return TrayRelay::Off;
    return deviceOpen_ && !deviceRecreationFailed_ ? TrayRelay::On : TrayRelay::NowhereToSend;
  }
  std::string TrayHint() const;
  ErrorReport& Report() noexcept { return report_; }

  // ---- What the relay runs, as the window reads it: the engine's own state stays its own.
  bool RelayOn() const noexcept { return relayOn_; }
  // The live view's figures, as the virtual joystick was last sent them.
  LiveFigures Live() const { return MakeLiveFigures(engine_.Snapshot(), buttonRows_.device.hatMode); }
  // What the virtual joystick was last sent.
  TVirtualJoyState Output() const { return engine_.Snapshot().output; }
  // The live store as the relay runs it, run-time state included (a copy).
  std::unique_ptr<TzrvMapping> Store() { return engine_.StoreSnapshot(); }
  // The buttons of every joystick as start-up read them (one entry per id).
  const std::vector<uint32_t>& StartButtons() const noexcept { return startButtons_; }
  // The general values as the relay takes them (a load or a save derives them).
  const RelayValues& Values() const noexcept { return relayValues_; }
  // The window's own reader of the joystick service; used only inside the engine's Ask.
  TJoystick& Reader() noexcept { return joystick_; }
  bool EngineRunning() const noexcept { return engine_.Running(); }
  struct AxisLearning {
    bool armed = false;
    int32_t joystick = 0;
    int32_t row = 0;
  } axisLearning;
  VirtualJoyOptions& deviceOptions = buttonRows_.device; // as last loaded or chosen

private:
  void ShapeChanged();
  void StopShapeLearning();
  // The chosen row's shape as the page shows it, when the row's own changed by other means.
  void SyncShapePage();

  // GeneralControls, over the fields and the relay switch, for the settings file.
  void SetPollInterval(int32_t value) override;
  int32_t PollInterval() override { return pollInterval_.Value(); }
  void SetSwitchThreshold(int32_t value) override;
  int32_t SwitchThreshold() override { return switchThreshold_.Value(); }
  void SetIndicationCounter(int32_t value) override;
  int32_t IndicationCounter() override { return indicationCounter_.Value(); }
  void SetIndicationStepText(const std::string& text) override;
  std::string IndicationStepText() override { return indicationStep_; }
  bool Active() override { return relayOn_; }
  void ToggleActive() override { ToggleRelay(); }
  void SetDeviceOptions(const VirtualJoyOptions& options) override;
  VirtualJoyOptions DeviceOptions() override { return buttonRows_.device; }
  // A group's member went off or on.
  void MemberOff(int row);
  void MemberOn(int row);

  std::string SettingsPath();
  void ShowGeneralTexts();
  void ShowDeviceStatus();
  void ShowSourceCaps();
  // After the sources changed.
  void ShowSdlIgnoreLine();
  // The sticks a rule may name, which are chosen (the user's ticks, else those of the installed
  // rule, else the mapped ones), and the rule's state.
  void ShowHideRule(std::string state = {});
  std::vector<hide_rule::Stick> ChosenHiddenSticks() const;
  void ClearStatus();
  // After the items changed.
  void ShowJoystickLists();
  bool IsOwnJoystick(int32_t id) const noexcept { return id >= 0 && id < 32 && (ownIds_ >> id & 1u) != 0; }
  void ShowRememberedName(int32_t id, bool present);
  void ShowRows();
  // Shows the target without an edit (the store keeps what it has).
  void SelectTarget(int64_t index);
  // Fills the rows from a loaded store and shows them.
  void StoreIntoRows(TzrvMapping& loaded);
  void StoreIntoButtonRows(TzrvMapping& loaded);
  // An edit of the rows: the store rebuilt as a save does, run-time state carried over.
  void RowsEdited();
  void RebuildLiveStore();
  void ButtonRowsEdited();
  void StopAxisLearning();
  // The ticks run at the poll interval, or at the display's pace once the engine runs.
  void RunTicks();
  void TakeOutcome();
  void ShowStatus(const EngineOutcome& outcome);
  void TakeAxisLearned(const EngineOutcome::Learned& learned);
  void TakeButtonLearned(const EngineOutcome::Learned& learned);
  void TakeStepLearned(const EngineOutcome::Learned& learned);
  void StopStepLearning();
  std::string AwayMessage(uint32_t code, int32_t away);
  void ShowProfiles();
  // The profiles as the relay runs them: each one's store compiled from its rows (the one in
  // use from the window's rows, or `loaded` as a load left it), with the one virtual joystick.
  std::vector<EngineProfile> EngineProfiles(const std::shared_ptr<const TzrvMapping>& loaded = {});
  // The own virtual joystick's ids that the profiles name as sources (bit i for id i).
  uint32_t SendProfiles(engine_command::Profiles::Use use, const std::shared_ptr<const TzrvMapping>& loaded = {});
  // The window's half of a switch: the rows of the profile left are kept, the profile's rows
  // and button page come, learning ends. ShowEnteredProfile then shows them.
  void EnterProfile(int32_t to);
  void ShowEnteredProfile();
  // The relay stepped (or was switched) to `profile`.
  void TakeProfileSwitch(int32_t profile);
  // What a save would write, to tell unsaved changes by.
  struct SavedContent {
    MappingRows rows;
    ButtonRows buttons;
    int32_t pollInterval = 0, switchThreshold = 0, indicationCounter = 0;
    std::string indicationStep;
    struct Profile {
      std::string name, program;
      int32_t stepJoy = -1, stepButton = -1;
      MappingRows rows;
      ButtonRows buttons;
      bool operator==(const Profile&) const = default;
    };
    std::vector<Profile> profiles;
    bool operator==(const SavedContent&) const = default;
  };
  SavedContent CurrentContent();
  void MarkSaved();
  void UpdateUnsavedMark();

  Platform& platform_;
  RelayEngine engine_;
  TJoystick joystick_; // the window's own reader, over the same service; only inside Ask
  bool relayOn_ = false;
  bool deviceOpen_ = false;
  RelayValues relayValues_;
  std::shared_ptr<const TzrvMapping> store_; // as the relay was last given it
  std::vector<uint32_t> startButtons_;
  // The away joystick's message, made once per change of what is away.
  uint32_t awayCode_ = 0;
  int32_t awayJoystick_ = -2;
  std::string awayMessage_;
  FormView& view_;
  ErrorReport report_;
  EngineOutcome outcome_; // kept between ticks so that taking one allocates nothing
  uint16_t heldDigital_ = 0;
  uint32_t axisArming_ = 0, buttonArming_ = 0; // the armings the engine answers
  uint32_t stepArming_ = 0;
  bool statusShown_ = true;
  std::atomic<bool> wakeCalled_{false};
  int32_t joystickCount_ = 0; // the items of every joystick list
  std::vector<ListedJoystick> listed_; // what each id's item says
  uint32_t ownIds_ = 0;               // the program's own virtual joystick, bit i for id i
  bool figuresShown_ = false;         // the status area shows a joystick's figures
  MappingRows rows_;
  ButtonRows buttonRows_;
  int32_t buttonLearnRow_ = -1;
  int32_t buttonLearnJoystick_ = -1;
  NumberField pollInterval_{1, 1000, "1"};
  NumberField switchThreshold_{0, 100, "0"};
  NumberField indicationCounter_{0, 100, "0"};
  std::string indicationStep_;
  VirtualJoyOptions deviceHas_; // what the device was last told; a new device has the default
  bool deviceRecreationFailed_ = false; // the device refused the options it was last told
  std::string sdlIgnoreLine_;
  bool sdlIgnoreShown_ = false;
  hidden_sticks::System hideSystem_;
  struct HideChoice {
    hide_rule::Stick stick;
    bool chosen = false;
  };
  std::vector<HideChoice> hideChoices_;              // as last shown
  std::vector<std::pair<hide_rule::Stick, bool>> hideTicks_; // the user's own ticks
  std::optional<SettingsLocation> location_; // found at the first load or save
  int32_t shownJoystick_ = -1;
  int32_t rememberedShownFor_ = -2; // the choice ShowRememberedName last drew, -2 for none
  bool rememberedPresent_ = false;
  HeldDisplay held_;
  SavedContent saved_;         // as last loaded or saved
  bool tracking_ = false;      // start-up is over: edits count
  bool forgetUnsaved_ = false; // a joystick was forgotten since the last save
  bool loadFailed_ = false;    // the file on disk was not read: unsaved, kept by the next save
  bool systemClose_ = false;
  bool unsavedShown_ = false;
  ProfileSet profiles_;
  ProgramWatch watch_;
  ShapePageState shapePage_;
  std::optional<TAxisShape> shapeShown_; // the row's shape that the page's draft was made from
  bool shapeSynced_ = false;
  TCompiledShape shapeCompiled_;
  struct ShapeLearning {
    bool armed = false;
    int32_t joystick = -1;
    std::array<int32_t, 6> start{};
    bool started = false; // the start positions were read
  } shapeLearning_;
  std::function<std::vector<std::string>()> programList_;
};

template <class Command> bool MainForm::Run(Command&& command) {
  try {
    command();
    return true;
  } catch (const std::exception& e) {
    report_.HandlerFailed(e.what());
  } catch (...) {
    report_.HandlerFailed("Unexpected failure");
  }
  return false;
}

} // namespace zorvan
