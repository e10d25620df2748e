#pragma once
// The main window: the status area, the eight mapping rows, the general settings, and the
// tick that shows the chosen joystick, completes button learning and runs the relay.
#include "ErrorReport.h"
#include "HeldDisplay.h"
#include "PaintPacer.h"
#include "Platform.h"
#include "RelayPhase.h"
#include "SettingsFile.h"
#include "TJoystick.h"
#include "UzrvMapping.h"
#include "VirtualJoy.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;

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
  // The tick guards itself: a failure ends the tick and is reported without blocking.
  void Timer1Timer(QObject* Sender);

  void ShowSourceCaps();
  void LoadSettings();
  void SaveSettings();
  TzrvSwitchRec& FindOrAddSwitch(const QString& labelText, int32_t joystickId);

  Ui::TfmMain& Controls() noexcept { return *ui_; }
  // The clock that paces the display (tests pass their own).
  void SetPaceClock(PaceClock clock) { paintPacer_.SetClock(std::move(clock)); }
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

private:
  RelayValues FDerived; // the three values below, as the settings and the relay take them

public:
  int32_t& FThresholdRaw = FDerived.thresholdRaw;
  int32_t& FIndicationCount = FDerived.indicationCount;
  int32_t& FIndicationStepRaw = FDerived.indicationStepRaw;

  TJoystick Joystick1;
  QTimer Timer1;

protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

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
  void LearningPhase();
  void SendState();
  void StoreIntoRows();
  std::string SettingsPath() const;

  Platform& platform_;
  std::unique_ptr<Ui::TfmMain> ui_;
  std::unique_ptr<ErrorPresenter> ownPresenter_;
  ErrorReport report_;
  std::function<void()> send_; // made once: the relay phase must not allocate
  bool centred_ = false;
  PaintPacer paintPacer_;
  HeldDisplay held_;
};

} // namespace zorvan
