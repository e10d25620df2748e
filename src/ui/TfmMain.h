#pragma once
// The main window: the status area, the eight mapping rows, the general settings, and the
// tick that shows the chosen joystick, completes button learning and runs the relay.
#include "ErrorReport.h"
#include "HeldDisplay.h"
#include "MappingRows.h"
#include "PaintPacer.h"
#include "Platform.h"
#include "RelayPhase.h"
#include "SettingsFile.h"
#include "SettingsLocation.h"
#include "TJoystick.h"
#include "TickTimer.h"
#include "UzrvMapping.h"
#include "VirtualJoy.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace zorvan {
class TfmButtons;
}

namespace Ui {
class TfmMain;
}

namespace zorvan {

enum TRowControlKind : int {
  rkOn = 0,
  rkSourceJoy = 1,
  rkSourceAxis = 2,
  rkInvert = 3,
  rkSwitch = 4,
  rkScan = 5
};

// What the user wants done with unsaved changes when the window closes.
enum class UnsavedAnswer { Save, Discard, Cancel };

// Replaces the list's items with the six source axes; the list ends without a selection.
void FillAxisList(QComboBox* list);

class TfmMain : public QWidget, private GeneralControls, private RelayNotices {
  Q_OBJECT

public:
  // presenter shows the error boxes; the standard message box when none is given.
  explicit TfmMain(Platform& platform, ErrorPresenter* presenter = nullptr,
                   QWidget* parent = nullptr);
  ~TfmMain() override;

  // The control whose tag is kind * 10 + row + 100, or none.
  QObject* FindRowControl(int kind, int row) const;

  // Event handlers. The bindings run them through the error guard; called directly, they
  // throw like the code behind them.
  void FormCreate(QObject* Sender);
  void FormDestroy(QObject* Sender);
  void cbJoyListSourceChange(QObject* Sender);
  void pbActiveClick(QObject* Sender);
  void Button1Click(QObject* Sender);
  void pbClearClick(QObject* Sender);
  void pbScanClick(QObject* Sender);
  void pbForgetClick(QObject* Sender);
  // The tick guards itself: a failure ends the tick and is reported without blocking.
  void Timer1Timer(QObject* Sender);
  // Shows the button page (the virtual joystick's buttons, hat mode and axes).
  void pbButtonsClick(QObject* Sender);

  void ShowSourceCaps();
  void LoadSettings();
  void SaveSettings();
  TzrvSwitchRec& FindOrAddSwitch(const QString& labelText, int32_t joystickId);

  // Asked before a profile is deleted, with its name; by default a question box. True deletes.
  void SetDeleteQuestion(std::function<bool(const std::string&)> question) {
    deleteQuestion_ = std::move(question);
  }
  // Asked when the window closes with unsaved changes; by default a question box.
  void SetUnsavedQuestion(std::function<UnsavedAnswer()> question) {
    unsavedQuestion_ = std::move(question);
  }
  // The session is ending: a close from now on neither asks nor saves.
  void CloseFromSystem() noexcept { systemClose_ = true; }
  // The rows or the general settings differ from what was last loaded or saved.
  bool HasUnsavedChanges();

  // ---- Profiles: several mappings, one of them in use.
  // The profile strip under the general settings.
  struct ProfileControls {
    QComboBox* list = nullptr;
    QLineEdit* name = nullptr;
    QPushButton* rename = nullptr;
    QPushButton* add = nullptr;
    QPushButton* remove = nullptr;
    QLineEdit* program = nullptr;
  };
  const ProfileControls& ProfileBar() const noexcept { return profileBar_; }
  const ProfileSet& Profiles() const noexcept { return FProfiles; }
  // Shows profile to's rows and hands its mapping to the relay, which picks every axis up
  // as after a group switch; the relay's on/off state and button memory stay.
  void SwitchProfile(int32_t to);
  // A choice from the list (it stands while a program runs).
  void ChooseProfile(int32_t to);
  void pbNewProfileClick(QObject* Sender);
  void pbRenameProfileClick(QObject* Sender);
  void pbDeleteProfileClick(QObject* Sender);
  // One look at the running programs; the program timer calls it about once a second.
  void WatchPrograms();
  void SetProgramList(std::function<std::vector<std::string>()> list) {
    programList_ = std::move(list);
  }
  QTimer ProgramTimer;

  Ui::TfmMain& Controls() noexcept { return *ui_; }
  // The clock that paces the display (tests pass their own).
  void SetPaceClock(PaceClock clock) { paintPacer_.SetClock(std::move(clock)); }
  // The settings file's path once it is known (after start-up, unless finding it failed).
  QString SettingsFileInUse() const;
  TfmButtons& ButtonPage() noexcept { return *buttons_; }
  ErrorReport& Report() noexcept { return report_; }

  // Run-time state, in the order the program has always kept it.
  bool FActive = false;
  DeviceHandle FDevice = kInvalidDeviceHandle;
  uint32_t FBytesReturned = 0;
  TVirtualJoyState FState;
  std::unique_ptr<TzrvMapping> FMapping;
  std::vector<uint32_t> FPrevButtons;
  bool FScanning = false;
  int32_t FScanJoy = 0;
  int32_t FScanRow = 0;
  // The Linux virtual joystick's hat mode and axes, as last loaded or chosen.
  VirtualJoyOptions FDeviceOptions;

private:
  RelayValues FDerived; // the three values below, as the settings and the relay take them

public:
  int32_t& FThresholdRaw = FDerived.thresholdRaw;
  int32_t& FIndicationCount = FDerived.indicationCount;
  int32_t& FIndicationStepRaw = FDerived.indicationStepRaw;

  TJoystick Joystick1;
  TickTimer Timer1;

signals:
  // The relay was switched on or off, by the Active button or by the settings file.
  void ActiveChanged(bool active);

protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  // GeneralControls, over the spin edits, the edit and the relay switch.
  void SetPollInterval(int32_t value) override;
  int32_t PollInterval() override;
  void SetSwitchThreshold(int32_t value) override;
  int32_t SwitchThreshold() override;
  void SetIndicationCounter(int32_t value) override;
  int32_t IndicationCounter() override;
  void SetIndicationStepText(const std::string& text) override;
  std::string IndicationStepText() override;
  bool Active() override { return FActive; }
  void ToggleActive() override { pbActiveClick(nullptr); }
  void SetDeviceOptions(const VirtualJoyOptions& options) override;
  VirtualJoyOptions DeviceOptions() override { return FDeviceOptions; }

  // RelayNotices, shown in the rows' On boxes.
  void MemberOff(int row) override;
  void MemberOn(int row) override;

  template <class Handler> void Guarded(Handler&& handler);
  template <class T> T* Row(int kind, int row) const;
  void BindHandlers();
  void StatusPhase();
  // Hands what the ticks gathered for the display to the widgets.
  void ShowHeldDisplay();
  bool DisplayHeld() const;
  // The remembered name of the chosen joystick while it is absent, and whether it can be
  // forgotten; redrawn only when the choice or its presence changes.
  void ShowRememberedName(int id, bool present);
  // The status area without a joystick: no figures at all.
  void ClearStatusLabels();
  // The tick's report of an away joystick, naming the first mapped one that is absent.
  std::string AwayMessage(uint32_t code);
  void LearningPhase();
  void SendState();
  // The button page's part of the tick: its learning, and its indicators of the virtual buttons.
  void ButtonLearningPhase();
  void ShowHeldButtons();
  void StoreIntoButtonRows();
  void StoreIntoRows();
  // The rows' controls as plain values, and back.
  MappingRows ReadRows() const;
  void ShowRows(const MappingRows& rows);
  // A row edit reaches the relay at once: the store is rebuilt as a save does, run-time state
  // carried over.
  void RowsEdited();
  void RebuildLiveStore(const MappingRows& rows);
  void BindEdits();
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
  UnsavedAnswer AskUnsaved();
  void ScanCaption(int row, const char* caption);
  std::string SettingsPath();
  void ShowVirtualJoyStatus();
  void ShowVirtualJoyLine(const QString& text);
  bool AskDelete(const std::string& profile);

  Platform& platform_;
  std::unique_ptr<Ui::TfmMain> ui_;
  std::unique_ptr<ErrorPresenter> ownPresenter_;
  ErrorReport report_;
  std::function<void()> send_; // made once: the relay phase must not allocate
  VirtualJoyOptions deviceHas_; // what the device was last told; a new device has the default
  bool deviceRecreationFailed_ = false; // the device refused the options it was last told
  std::function<bool(const std::string&)> deleteQuestion_;
  bool centred_ = false;
  std::optional<SettingsLocation> settingsLocation_; // found at the first load or save
  int shownId_ = -2; // the choice ShowRememberedName last drew, -2 for none
  bool shownPresent_ = false;
  PaintPacer paintPacer_;
  HeldDisplay held_;
  TfmButtons* buttons_ = nullptr; // a window of its own, owned as a child
  QString title_;              // the window's own title, without the unsaved mark
  SavedContent saved_;         // as last loaded or saved
  bool tracking_ = false;      // start-up is over: edits count
  bool forgetUnsaved_ = false; // a joystick was forgotten since the last save
  bool loadFailed_ = false;    // the file on disk was not read: keep it on the next save
  bool systemClose_ = false;
  HeldSlots heldSlots_ = 0;
  std::function<UnsavedAnswer()> unsavedQuestion_;
  // Profiles.
  void BuildProfileBar();
  void ShowProfiles();
  // The step button's phase of the tick: a press steps to the next profile after the relay.
  void ProfileStepPhase();
  uint32_t ReadStepButtons();
  ProfileSet FProfiles;
  ProfileControls profileBar_;
  ProgramWatch watch_;
  std::function<std::vector<std::string>()> programList_;
  uint32_t stepPrev_ = 0; // the step button's joystick as last read
};

} // namespace zorvan
