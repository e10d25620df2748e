#pragma once
// The main window, the Qt face of the form model: it moves values between its widgets and the
// model, paints what the ticks gathered at the display's pace, and keeps the window's own
// geometry. Every rule lives in MainForm.
#include "MainForm.h"
#include "PaintPacer.h"
#include "TickTimer.h"

#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zorvan {
class TfmButtons;
class TfmLiveView;
class TfmShapes;
}

namespace Ui {
class TfmMain;
}

namespace zorvan {

// A row control's tag is kind * 10 + row + 100.
enum TRowControlKind : int {
  rkOn = 0,
  rkSourceJoy = 1,
  rkSourceAxis = 2,
  rkInvert = 3,
  rkSwitch = 4,
  rkScan = 5
};

// Replaces the list's items with the six source axes; the list ends without a selection.
void FillAxisList(QComboBox* list);

class TfmMain : public QWidget, private FormView {
  Q_OBJECT

public:
  // presenter shows the error boxes; the standard message box when none is given.
  explicit TfmMain(Platform& platform, ErrorPresenter* presenter = nullptr,
                   QWidget* parent = nullptr);
  ~TfmMain() override;

  // The control whose tag is kind * 10 + row + 100, or none.
  QObject* FindRowControl(int kind, int row) const;

  // The controls' handlers. The bindings run them through the model's error guard; called
  // directly, they throw like the model.
  void FormCreate(QObject* Sender);            // start-up
  void FormDestroy(QObject* Sender);           // shutdown
  void cbJoyListSourceChange(QObject* Sender); // the status area's joystick was chosen
  void pbActiveClick(QObject* Sender);         // the relay's On/Off switch
  void Button1Click(QObject* Sender);          // Save Settings
  void pbClearClick(QObject* Sender);          // a row's Clear
  void pbScanClick(QObject* Sender);           // a row's Scan
  void pbForgetClick(QObject* Sender);
  // The tick: the model's phases, then the display at its own pace.
  void Timer1Timer(QObject* Sender);
  // Shows the button page (the virtual joystick's buttons, hat mode and axes).
  void pbButtonsClick(QObject* Sender);

  void LoadSettings() { form_.LoadSettings(); }
  void SaveSettings() { form_.Save(); }

  // Asked before a profile is deleted, with its name; by default a question box. True deletes.
  void SetDeleteQuestion(std::function<bool(const std::string&)> question) {
    deleteQuestion_ = std::move(question);
  }
  // Asked when the window closes with unsaved changes; by default a question box.
  void SetUnsavedQuestion(std::function<UnsavedAnswer()> question) {
    unsavedQuestion_ = std::move(question);
  }
  void CloseFromSystem() noexcept { form_.CloseFromSystem(); }
  bool HasUnsavedChanges() { return form_.HasUnsavedChanges(); }

  // ---- Profiles.
  // The profile strip under the general settings.
  struct ProfileControls {
    QComboBox* list = nullptr;
    QLineEdit* name = nullptr;
    QPushButton* rename = nullptr;
    QPushButton* add = nullptr;
    QPushButton* remove = nullptr;
    QLineEdit* program = nullptr;
    QPushButton* shapes = nullptr;
    QPushButton* liveView = nullptr;
    QLineEdit* stepButton = nullptr;
    QPushButton* scanStep = nullptr;
    QPushButton* clearStep = nullptr;
  };
  const ProfileControls& ProfileBar() const noexcept { return profileBar_; }
  const ProfileSet& Profiles() const noexcept { return form_.Profiles(); }
  void SwitchProfile(int32_t to) { form_.SwitchProfile(to); }
  void ChooseProfile(int32_t to) { form_.SwitchProfile(to); }
  void pbNewProfileClick(QObject* Sender);
  // Shows the live view of the virtual joystick.
  void pbLiveViewClick(QObject* Sender);
  // Shows the shape page.
  void pbShapesClick(QObject* Sender);
  void pbRenameProfileClick(QObject* Sender);
  void pbDeleteProfileClick(QObject* Sender);
  void WatchPrograms() { form_.WatchPrograms(); }
  void SetProgramList(std::function<std::vector<std::string>()> list) {
    form_.SetProgramList(std::move(list));
  }
  QTimer ProgramTimer; // looks for the profiles' programs about once a second

  Ui::TfmMain& Controls() noexcept { return *ui_; }
  MainForm& Form() noexcept { return form_; }
  // The clock that paces the display (tests pass their own).
  void SetPaceClock(PaceClock clock) { paintPacer_.SetClock(std::move(clock)); }
  // The settings file's path once it is known (after start-up, unless finding it failed).
  QString SettingsFileInUse() const { return QString::fromStdString(form_.SettingsFileInUse()); }
  TfmButtons& ButtonPage() noexcept { return *buttons_; }
  TfmLiveView& LiveView() noexcept { return *liveView_; }
  TfmShapes& ShapePage() noexcept { return *shapes_; }
  ErrorReport& Report() noexcept { return form_.Report(); }
  // The relay goes on a thread of its own at the next tick, once the window's loop runs: a
  // window still busy with its first paint would take the engine's news (a step button's
  // press) late. From then on the tick only displays.
  void StartRelayEngine() { engineAtNextTick_ = true; }

private:
  std::unique_ptr<Ui::TfmMain> ui_;
  std::unique_ptr<ErrorPresenter> ownPresenter_;
  MainForm form_;

public:
  // The relay's run-time state under the names the program has always used, as read-only
  // views: the state itself is the relay engine's.
  bool FActive() const noexcept { return form_.RelayOn(); } // the relay is on
  TVirtualJoyState FState() const { return form_.Output(); } // what the virtual joystick was sent
  std::unique_ptr<TzrvMapping> FMapping() { return form_.Store(); } // the mapping the relay runs
  const std::vector<uint32_t>& FPrevButtons() const noexcept { return form_.StartButtons(); }
  bool& FScanning = form_.axisLearning.armed;      // a row's Scan waits for a press
  int32_t& FScanJoy = form_.axisLearning.joystick;
  int32_t& FScanRow = form_.axisLearning.row;
  VirtualJoyOptions& FDeviceOptions = form_.deviceOptions;
  int32_t FThresholdRaw() const noexcept { return form_.Values().thresholdRaw; }
  int32_t FIndicationCount() const noexcept { return form_.Values().indicationCount; }
  int32_t FIndicationStepRaw() const noexcept { return form_.Values().indicationStepRaw; }
  TJoystick& Joystick1 = form_.Reader();           // the window's reader of the joystick service
  TickTimer Timer1;                                // the tick

signals:
  // The relay was switched on or off, by the On/Off button or by the settings file.
  void ActiveChanged(bool active);
  // The line under the virtual joystick's list changed (the device came or went).
  void DeviceLineChanged();

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  // FormView.
  void ShowJoystickItems(const std::vector<JoystickItem>& items) override;
  void ShowShownJoystick(int32_t index) override;
  void ShowTarget(int32_t index) override;
  void ShowRow(int row, const MappingRow& values) override;
  void ShowRowScanCaption(int row, const char* caption) override;
  void ShowButtonRows(const ButtonRows& rows) override;
  void ShowButtonScanCaption(int row, const char* caption) override;
  void ShowSdlIgnoreLine(const std::string& line) override;
  void ShowGameLaunchLine(const std::string& line) override;
  void ShowHideRule(const HideRuleView& view) override;
  void ShowGeneralTexts(const GeneralTexts& texts) override;
  void ShowStatusFigures(const StatusFigures& figures) override;
  void ClearStatusFigures() override;
  void ShowRemembered(const std::string& text, bool canForget) override;
  void ShowRelay(bool on, const char* caption) override;
  void RunTicks(int32_t intervalMs) override;
  void StopTicks() override;
  void ShowDeviceLine(const std::string& text) override;
  void ShowUnsaved(bool unsaved) override;
  void ShowSettingsFile(const std::string& path) override;
  void ShowProfiles(const ProfileStrip& strip) override;
  bool AskDeleteProfile(const std::string& profile) override;
  UnsavedAnswer AskUnsaved() override;

  // One axis row's controls, found once by their tags.
  struct RowControls {
    QCheckBox* on = nullptr;
    QComboBox* sourceJoy = nullptr;
    QComboBox* sourceAxis = nullptr;
    QCheckBox* invert = nullptr;
    QLabel* switchLabel = nullptr;
    QAbstractButton* scan = nullptr;
    QAbstractButton* clear = nullptr;
  };
  void FindRowControls();
  // Runs a user's command through the model's guard, unless the window is showing values.
  template <class Command> void UserCommand(Command&& command);
  void BindHandlers();
  void BindEdits();
  void BuildProfileBar();
  std::vector<QComboBox*> JoystickLists() const;
  // Hands what the ticks gathered for the display to the widgets.
  void ShowHeldDisplay();
  bool DisplayHeld() const;
  void StartEngineNow();
  void ShowHeldButtons();
  void ShowVirtualJoyLine(const QString& text);

  std::array<RowControls, kMappingRowCount> rows_{};
  int showing_ = 0; // the window is showing the model's values: no widget signal is a command
  std::function<bool(const std::string&)> deleteQuestion_;
  std::function<UnsavedAnswer()> unsavedQuestion_;
  bool centred_ = false;
  bool engineAtNextTick_ = false;
  PaintPacer paintPacer_;
  TfmButtons* buttons_ = nullptr; // a window of its own, owned as a child
  TfmLiveView* liveView_ = nullptr; // the same
  TfmShapes* shapes_ = nullptr;     // the same
  QString title_;                 // the window's own title, without the unsaved mark
  ProfileControls profileBar_;
};

} // namespace zorvan
