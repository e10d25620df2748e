#include "TfmMain.h"

#include "ui_TfmMain.h"

#include "CaptionFit.h"
#include "Exception.h"
#include "FileSystem.h"
#include "JoystickTable.h"
#include "ListPopup.h"
#include "ProcessList.h"
#include "TfmButtons.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QScreen>
#include <QSignalBlocker>
#include <QShowEvent>

#include <algorithm>
#include <array>

namespace zorvan {

namespace {

constexpr int kRows = 8;
constexpr uint16_t kVirtualJoystickManufacturer = VirtualJoyProtocol::kVendor;
constexpr int kClearTagBase = 10;
// Both pages' Scan without a joystick to learn from.
constexpr const char* kScanNeedsJoystick =
    "Choose the row's Source Joy first: Scan learns from the next press on that joystick.";

int TagOf(const QObject* object) {
  const QVariant tag = object ? object->property("tag") : QVariant();
  return tag.isValid() ? tag.toInt() : 0;
}

// Adding the first item to a list would select it; the program's lists keep the selection
// they had.
void AppendItem(QComboBox* list, const QString& text) {
  const int keep = list->currentIndex();
  list->addItem(text);
  if (list->currentIndex() != keep) list->setCurrentIndex(keep);
}

// An index the list does not have leaves it without a selection.
void SelectItem(QComboBox* list, int64_t index) {
  list->setCurrentIndex(index >= 0 && index < list->count() ? static_cast<int>(index) : -1);
}

QString ButtonText(int32_t button) { return QString::fromStdString(SwitchText(button)); }

// Capability values are unsigned words; the gauges hold signed ones.
int32_t AsInt(uint32_t value) { return static_cast<int32_t>(value); }

} // namespace

void FillAxisList(QComboBox* list) {
  static const QStringList kAxes = {"X", "Y", "Z", "R", "U", "V"};
  list->clear();
  list->addItems(kAxes);
  list->setCurrentIndex(-1);
}

TfmMain::TfmMain(Platform& platform, ErrorPresenter* presenter, QWidget* parent)
    : QWidget(parent), Joystick1(platform.joysticks), platform_(platform),
      ui_(std::make_unique<Ui::TfmMain>()),
      ownPresenter_(presenter ? nullptr : std::make_unique<MessageBoxPresenter>(this)),
      report_(ApplicationTitle(platform.executablePath), presenter ? *presenter : *ownPresenter_),
      send_([this] { SendState(); }),
      // The status follows every tick, the eye does not.
      paintPacer_(*this, kDisplayFrame) {
  // The window was laid out for a narrow 8-point face; where that face is missing, the
  // nearest narrow ones keep the captions within their places.
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                              QStringLiteral("Liberation Sans Narrow"),
                              QStringLiteral("DejaVu Sans Condensed")});
  ui_->setupUi(this);
  // The live labels change many times a second: opaque, so that the box beneath them is not
  // drawn again (with its title laid out anew) for each; of fixed size, so that a new number
  // asks for no layout.
  for (QLabel* label : {ui_->lbXPos, ui_->lbYPos, ui_->lbZPos, ui_->lbRPos, ui_->lbUPos, ui_->lbVPos}) {
    label->setAutoFillBackground(true);
    label->setFixedSize(label->size());
  }
  for (int row = 0; row < kRows; ++row)
    if (auto* on = Row<QCheckBox>(rkOn, row)) on->setAutoFillBackground(true);
  ClearStatusLabels();
  FitCaptions(*this);
  paintPacer_.SetBeforePaint([this] {
    if (!DisplayHeld()) ShowHeldDisplay();
  });
  title_ = windowTitle();
  Timer1.setInterval(100);
  buttons_ = new TfmButtons(this);
  BuildProfileBar();
  BindHandlers();
  BindEdits();
  Guarded([this] { FormCreate(this); });
  // Programs are looked for off the tick, about once a second.
  ProgramTimer.setInterval(1000);
  connect(&ProgramTimer, &QTimer::timeout, this, [this] { Guarded([this] { WatchPrograms(); }); });
  ProgramTimer.start();
  MarkSaved();
  tracking_ = true;
  ui_->cbJoyListSource->setFocus();
}

TfmMain::~TfmMain() {
  Timer1.stop();
  ProgramTimer.stop();
  FormDestroy(this);
}

template <class Handler> void TfmMain::Guarded(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    report_.HandlerFailed(e.what());
  } catch (...) {
    report_.HandlerFailed("Unexpected failure");
  }
}

void TfmMain::BindHandlers() {
  connect(ui_->cbJoyListSource, &QComboBox::activated, this,
          [this] { Guarded([this] { cbJoyListSourceChange(ui_->cbJoyListSource); }); });
  connect(ui_->cbJoyListTarget, &QComboBox::activated, this,
          [this] { Guarded([this] { cbJoyListSourceChange(ui_->cbJoyListTarget); }); });
  connect(ui_->pbActive, &QPushButton::clicked, this,
          [this] { Guarded([this] { pbActiveClick(ui_->pbActive); }); });
  connect(ui_->pbButtons, &QPushButton::clicked, this,
          [this] { Guarded([this] { pbButtonsClick(ui_->pbButtons); }); });
  // The button map and the device's options take effect as they are edited.
  connect(buttons_, &TfmButtons::rowsEdited, this, [this] {
    Guarded([this] {
      if (FMapping) ButtonRowsIntoStore(buttons_->Rows(), *FMapping);
      UpdateUnsavedMark();
    });
  });
  connect(buttons_, &TfmButtons::deviceOptionsEdited, this, [this] {
    Guarded([this] {
      SetDeviceOptions(buttons_->Rows().device);
      UpdateUnsavedMark();
    });
  });
  connect(buttons_, &TfmButtons::scanNeedsJoystick, this, [this] {
    report_.Inform(kScanNeedsJoystick);
  });
  connect(ui_->Button1, &QPushButton::clicked, this,
          [this] { Guarded([this] { Button1Click(ui_->Button1); }); });
  connect(ui_->pbForget, &QPushButton::clicked, this,
          [this] { Guarded([this] { pbForgetClick(ui_->pbForget); }); });
  for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
    const int tag = TagOf(button);
    if (tag >= kClearTagBase && tag < kClearTagBase + kRows)
      connect(button, &QAbstractButton::clicked, this,
              [this, button] { Guarded([this, button] { pbClearClick(button); }); });
    else if (tag >= 100 + 10 * rkScan && tag < 100 + 10 * rkScan + kRows)
      connect(button, &QAbstractButton::clicked, this,
              [this, button] { Guarded([this, button] { pbScanClick(button); }); });
  }
  connect(&Timer1, &TickTimer::timeout, this, [this] { Timer1Timer(&Timer1); });
}

QObject* TfmMain::FindRowControl(int kind, int row) const {
  const int64_t wanted = static_cast<int64_t>(kind) * 10 + row + 100;
  QObject* found = nullptr;
  for (QObject* object : findChildren<QObject*>()) {
    const QVariant tag = object->property("tag");
    if (tag.isValid() && tag.toLongLong() == wanted) found = object;
  }
  return found;
}

template <class T> T* TfmMain::Row(int kind, int row) const {
  return qobject_cast<T*>(FindRowControl(kind, row));
}

// ---- Start-up and shutdown

void TfmMain::FormCreate(QObject*) {
  // Devices seen in an earlier run take their ids before any id is counted or read.
  Joystick1.Service().Remember(ReadJoystickTable(SettingsPath()));
  const uint32_t count = Joystick1.DeviceCount();
  FPrevButtons.assign(count, 0);
  FMapping = std::make_unique<TzrvMapping>();
  FActive = false;
  OpenVirtualJoy(platform_.devices, FState, FDevice);
  ShowVirtualJoyStatus();

  for (int row = 0; row < kRows; ++row)
    if (auto* list = Row<QComboBox>(rkSourceAxis, row)) FillAxisList(list);

  const std::array<QComboBox*, 10> lists = {
      ui_->cbJoyListSource, ui_->cbJoyListTarget, ui_->cbXid,       ui_->cbYid,
      ui_->cbZid,           ui_->cbXRotID,        ui_->cbYRotID,    ui_->cbZRotID,
      ui_->cbSlider1ID,     ui_->cbSlider2ID};
  for (uint32_t n = 0; n < count; ++n) {
    const int32_t id = static_cast<int32_t>(n);
    const bool present = Joystick1.IsPresent(id);
    QString status = QStringLiteral("Off");
    // A joystick remembered from an earlier run keeps its name while it is away.
    if (const JoyIdentity kept = Joystick1.Service().Identity(id); !present && !kept.Empty())
      status += QStringLiteral(" (") + QString::fromStdString(kept.name) + QLatin1Char(')');
    if (present) {
      Joystick1.SetController(id);
      status = QStringLiteral("On: ") + QString::fromStdString(Joystick1.Capabilities().ProductName());
    }
    const QString text = QStringLiteral("ID ") + QString::number(id) + QStringLiteral(" - ") + status;
    for (QComboBox* list : lists) AppendItem(list, text);
    if (present && ui_->cbJoyListTarget->currentIndex() == -1) {
      Joystick1.SetController(id);
      if (Joystick1.Capabilities().Manufacturer() == kVirtualJoystickManufacturer)
        SelectItem(ui_->cbJoyListTarget, id);
    }
    if (present) FPrevButtons[n] = Joystick1.PressedButtons();
  }

  for (QComboBox* list : lists) FitPopupToItems(list);
  QStringList joysticks;
  for (int i = 0; i < ui_->cbJoyListSource->count(); ++i)
    joysticks << ui_->cbJoyListSource->itemText(i);
  buttons_->SetJoystickItems(joysticks);

  LoadSettings();

  if (ui_->cbJoyListSource->count() == 0) return;
  SelectItem(ui_->cbJoyListSource, 0);
  Joystick1.SetController(0);
  ShowSourceCaps();
  if (FMapping->MapCount() > 0) SelectItem(ui_->cbJoyListTarget, FMapping->GetMap(0).TargetJoy);
  Timer1.setInterval(ui_->sePollInterval->Value());
  Timer1.start();
}

void TfmMain::FormDestroy(QObject*) {
  CloseVirtualJoy(platform_.devices, FDevice);
  FMapping.reset();
}

std::string TfmMain::SettingsPath() {
  if (!settingsLocation_) {
    settingsLocation_ = LocateSettings(platform_.executablePath, platform_.settingsFile,
                                       platform_.configHome, FolderWritable);
    // The window's own hint: every control without a hint of its own shows it.
    setToolTip(QStringLiteral("Settings file: ") + SettingsFileInUse());
  }
  return settingsLocation_->path;
}

QString TfmMain::SettingsFileInUse() const {
  return settingsLocation_ ? QString::fromStdString(settingsLocation_->path) : QString();
}

void TfmMain::ShowVirtualJoyStatus() {
  if (FDevice != kInvalidDeviceHandle) {
    ui_->lbVirtualJoyStatus->hide();
    return;
  }
  std::string why = platform_.devices.OpenFailure();
  if (why.empty()) why = "Its device could not be opened.";
  ShowVirtualJoyLine(QStringLiteral("No virtual joystick: the relay has nowhere to send. ") +
                     QString::fromStdString(why));
}

void TfmMain::ShowVirtualJoyLine(const QString& text) {
  ui_->lbVirtualJoyStatus->setText(text);
  // The mapping keeps its room: the window grows by the line instead.
  ui_->GroupBox2->setMinimumHeight(ui_->GroupBox3->geometry().bottom() + 8);
  // A window's own minimum ignores a wrapped label's height for a width; state it.
  ui_->lbVirtualJoyStatus->setMinimumHeight(ui_->lbVirtualJoyStatus->heightForWidth(width()));
  ui_->lbVirtualJoyStatus->show();
  // A window already on screen has a fixed size; it grows by the line.
  if (centred_) setFixedSize(width(), std::max(height(), minimumSizeHint().height()));
}

void TfmMain::LoadSettings() {
  // Not knowing where the file is differs from a file that cannot be read: nothing to replace.
  const std::string path = SettingsPath();
  SettingsPlace place;
  std::string failure;
  try {
    LoadSettingsFile(path, platform_.decimalSeparator, *FMapping, *this, FDerived,
                     &place, &FProfiles);
  } catch (const std::exception& e) {
    failure = WithFullStop(e.what()) + "\nSettings file " + path;
    if (!place.section.empty()) failure += ", section [" + place.section + "], key " + place.key;
  }
  // A file that failed still shows all that could be read of it.
  StoreIntoRows();
  StoreIntoButtonRows();
  ShowProfiles();
  stepPrev_ = ReadStepButtons();
  if (failure.empty()) return;
  // The window holds the file without its failed entry; the next save keeps the old one.
  loadFailed_ = true;
  if (FMapping->MapCount() > 0) SelectItem(ui_->cbJoyListTarget, FMapping->GetMap(0).TargetJoy);
  throw Exception(failure);
}

void TfmMain::StoreIntoButtonRows() {
  ButtonRows rows;
  zorvan::StoreIntoButtonRows(*FMapping, rows);
  rows.device = FDeviceOptions;
  buttons_->ShowRows(rows);
}

void TfmMain::StoreIntoRows() {
  MappingRows rows = ReadRows();
  zorvan::StoreIntoRows(*FMapping, rows);
  ShowRows(rows);
}

MappingRows TfmMain::ReadRows() const {
  MappingRows rows;
  for (int r = 0; r < kRows; ++r) {
    MappingRow& row = rows.rows[static_cast<size_t>(r)];
    const auto* on = Row<QCheckBox>(rkOn, r);
    row.onChecked = on->isChecked();
    row.onEnabled = on->isEnabled();
    row.sourceJoy = Row<QComboBox>(rkSourceJoy, r)->currentIndex();
    row.sourceAxis = Row<QComboBox>(rkSourceAxis, r)->currentIndex();
    row.invert = Row<QCheckBox>(rkInvert, r)->isChecked();
    row.switchText = Row<QLabel>(rkSwitch, r)->text().toStdString();
  }
  rows.targetJoy = ui_->cbJoyListTarget->currentIndex();
  return rows;
}

void TfmMain::ShowRows(const MappingRows& rows) {
  for (int r = 0; r < kRows; ++r) {
    const MappingRow& row = rows.rows[static_cast<size_t>(r)];
    auto* on = Row<QCheckBox>(rkOn, r);
    on->setChecked(row.onChecked);
    on->setEnabled(row.onEnabled);
    SelectItem(Row<QComboBox>(rkSourceJoy, r), row.sourceJoy);
    SelectItem(Row<QComboBox>(rkSourceAxis, r), row.sourceAxis);
    Row<QCheckBox>(rkInvert, r)->setChecked(row.invert);
    Row<QLabel>(rkSwitch, r)->setText(QString::fromStdString(row.switchText));
  }
}

// ---- Relay switch and live status

void TfmMain::pbActiveClick(QObject*) {
  Timer1.stop();
  FActive = !FActive;
  ui_->pbActive->setText(FActive ? QStringLiteral("Off") : QStringLiteral("On"));
  Timer1.setInterval(ui_->sePollInterval->Value());
  Timer1.start();
  emit ActiveChanged(FActive);
}

// A press can cycle a group many times between two frames; the row shows its last notice.
void TfmMain::MemberOff(int row) { held_.SetRowOn(row, false); }

void TfmMain::MemberOn(int row) { held_.SetRowOn(row, true); }

void TfmMain::cbJoyListSourceChange(QObject*) {
  const int id = ui_->cbJoyListSource->currentIndex();
  const bool present = Joystick1.IsPresent(id);
  ShowRememberedName(id, present);
  if (!present) return;
  Joystick1.SetController(id);
  ShowSourceCaps();
}

void TfmMain::ShowSourceCaps() {
  if (ui_->cbJoyListSource->count() == 0 ||
      !Joystick1.IsPresent(ui_->cbJoyListSource->currentIndex()))
    return;
  const TCapabilities caps = Joystick1.Capabilities();
  struct AxisRange {
    TGauge* gauge;
    uint32_t (TCapabilities::*min)() const;
    uint32_t (TCapabilities::*max)() const;
  };
  const std::array<AxisRange, 6> axes = {{
      {ui_->GaugeX, &TCapabilities::MinX, &TCapabilities::MaxX},
      {ui_->GaugeY, &TCapabilities::MinY, &TCapabilities::MaxY},
      {ui_->GaugeZ, &TCapabilities::MinZ, &TCapabilities::MaxZ},
      {ui_->GaugeR, &TCapabilities::MinR, &TCapabilities::MaxR},
      {ui_->GaugeU, &TCapabilities::MinU, &TCapabilities::MaxU},
      {ui_->GaugeV, &TCapabilities::MinV, &TCapabilities::MaxV},
  }};
  for (const AxisRange& axis : axes) {
    const int32_t min = AsInt((caps.*axis.min)());
    const int32_t max = AsInt((caps.*axis.max)());
    axis.gauge->SetRange(min, max);
  }
  ui_->lbManID->setText(QString::number(caps.Manufacturer()));
  ui_->lbProdID->setText(QString::number(caps.Product()));
  ui_->lbAxisCount->setText(QString::number(caps.AxesCount()));
  ui_->lbButtonCount->setText(QString::number(caps.ButtonCount()));
  // The new ranges may have moved the bars; the next frame sets every position again.
  held_.ForgetShown();
}

void TfmMain::ClearStatusLabels() {
  for (QLabel* label : {ui_->lbManID, ui_->lbProdID, ui_->lbAxisCount, ui_->lbButtonCount,
                        ui_->lbXPos, ui_->lbYPos, ui_->lbZPos, ui_->lbRPos, ui_->lbUPos,
                        ui_->lbVPos})
    label->clear();
  // The next reading is handed over whole, and none from before it.
  held_.ForgetAxes();
}

void TfmMain::ShowRememberedName(int id, bool present) {
  if (id == shownId_ && present == shownPresent_) return;
  // No joystick shown: no figures of another one stay behind.
  if (!present && shownPresent_) ClearStatusLabels();
  shownId_ = id;
  shownPresent_ = present;
  const JoyIdentity kept = present ? JoyIdentity{} : Joystick1.Service().Identity(id);
  ui_->lbRemembered->setText(kept.Empty() ? QString()
                                          : QStringLiteral("Not connected: ") +
                                                QString::fromStdString(kept.name));
  ui_->pbForget->setEnabled(!kept.Empty());
}

void TfmMain::pbForgetClick(QObject*) {
  const int id = ui_->cbJoyListSource->currentIndex();
  // Forgetting changes what the next save writes, like an edit of the rows.
  if (Joystick1.Service().Forget(id)) forgetUnsaved_ = true;
  UpdateUnsavedMark();
  shownId_ = -2;
  ShowRememberedName(id, Joystick1.IsPresent(id));
}

void TfmMain::StatusPhase() {
  const int id = ui_->cbJoyListSource->currentIndex();
  const bool present = Joystick1.IsPresent(id);
  ShowRememberedName(id, present);
  if (!present) return;
  if (id != Joystick1.Controller()) Joystick1.SetController(id);
  using Position = int32_t (TJoystick::*)();
  static constexpr std::array<Position, HeldDisplay::kAxes> kPositions = {
      &TJoystick::PositionX, &TJoystick::PositionY, &TJoystick::PositionZ,
      &TJoystick::PositionR, &TJoystick::PositionU, &TJoystick::PositionV};
  HeldDisplay::Axes readings{};
  for (size_t a = 0; a < kPositions.size(); ++a) {
    readings[a].label = (Joystick1.*kPositions[a])();
    readings[a].gauge = (Joystick1.*kPositions[a])();
  }
  held_.SetAxes(readings);
}

// A minimized or hidden window keeps what it gathers until it is seen again. One never shown
// yet (while it starts) takes values at once: nothing of it is laid out or painted either.
bool TfmMain::DisplayHeld() const { return isMinimized() || (centred_ && !isVisible()); }

void TfmMain::ShowHeldDisplay() {
  if (!held_.Pending()) return;
  const std::array<QLabel*, HeldDisplay::kAxes> labels = {ui_->lbXPos, ui_->lbYPos, ui_->lbZPos,
                                                          ui_->lbRPos, ui_->lbUPos, ui_->lbVPos};
  const std::array<TGauge*, HeldDisplay::kAxes> gauges = {ui_->GaugeX, ui_->GaugeY, ui_->GaugeZ,
                                                          ui_->GaugeR, ui_->GaugeU, ui_->GaugeV};
  held_.TakeFrame(
      [&](int axis, const HeldDisplay::AxisReading& reading) {
        labels[static_cast<size_t>(axis)]->setText(QString::number(reading.label));
        gauges[static_cast<size_t>(axis)]->SetProgress(reading.gauge);
      },
      [this](int row, bool on) {
        if (auto* box = Row<QCheckBox>(rkOn, row)) box->setChecked(on);
      });
}

void TfmMain::Timer1Timer(QObject*) {
  // All queries of the tick answer from one reading of the devices, also when it fails.
  struct TickReading {
    JoystickService& service;
    explicit TickReading(JoystickService& s) : service(s) { service.BeginTick(); }
    ~TickReading() { service.EndTick(); }
    TickReading(const TickReading&) = delete;
    TickReading& operator=(const TickReading&) = delete;
  };
  try {
    const TickReading reading(platform_.joysticks);
    StatusPhase();
    LearningPhase();
    ButtonLearningPhase();
    if (FActive && FMapping) {
      const uint32_t away =
          RunRelayPhase(*FMapping, Joystick1, FPrevButtons, FDerived, FState, send_, *this);
      // The others were relayed and sent; the away joystick is reported as a failed tick, so
      // its message shows once and again only after a tick without it.
      // The step button is read before the away joystick is reported, so that it works
      // while another joystick is unplugged.
      ProfileStepPhase();
      if (away != JOYERR_NOERROR) throw Exception(AwayMessage(away));
    }
    report_.TickClean();
  } catch (const std::exception& e) {
    report_.TickFailed(e.what());
  } catch (...) {
    report_.TickFailed("Unexpected failure");
  }
  if (!DisplayHeld() && held_.Pending() && paintPacer_.FrameDue()) ShowHeldDisplay();
  ShowHeldButtons();
  paintPacer_.PaintIfDue();
}

std::string TfmMain::AwayMessage(uint32_t code) {
  // Runs on every tick while a joystick is away: the first absent source is looked for in
  // place, without gathering the ids first.
  const auto absent = [this](int32_t id) { return !Joystick1.IsPresent(id); };
  int32_t away = -1;
  for (int32_t i = 0; away < 0 && i < FMapping->MapCount(); ++i)
    if (absent(FMapping->GetMap(i).SourceJoy)) away = FMapping->GetMap(i).SourceJoy;
  for (int32_t g = 0; away < 0 && g < FMapping->SwitchCount(); ++g)
    if (absent(FMapping->GetSwitch(g).SourceJoy)) away = FMapping->GetSwitch(g).SourceJoy;
  for (const TzrvButtonRec& b : FMapping->Buttons())
    if (away < 0 && b.Source != TButtonSource::None && absent(b.SourceJoy)) away = b.SourceJoy;
  std::string message = EJoystickError(code).what();
  if (away < 0) return message;
  // The first mapped joystick that is not there is the one the user must plug in.
  const JoyIdentity kept = Joystick1.Service().Identity(away);
  return WithFullStop(message) + "\nJoystick " + std::to_string(away) +
         (kept.Empty() ? std::string() : " (" + kept.name + ")") + " is not connected.";
}

void TfmMain::pbButtonsClick(QObject*) {
  buttons_->show();
  buttons_->raise();
  buttons_->activateWindow();
}

void TfmMain::ButtonLearningPhase() {
  if (!buttons_->Scanning()) return;
  const int32_t id = buttons_->ScanJoy();
  if (id != Joystick1.Controller()) Joystick1.SetController(id);
  // As for the axis rows: a joystick that cannot be read is waited for silently.
  if (!Joystick1.IsPresent(id)) return;
  const uint32_t buttons = Joystick1.PressedButtons();
  const int32_t item = LearnedButtonSource(buttons, Joystick1.POV());
  if (item >= 0) buttons_->Learned(item);
}

void TfmMain::ShowHeldButtons() {
  for (int i = 0; i < kButtonRowCount; ++i) buttons_->ShowHeld(i, FState.Digital(i));
}

void TfmMain::SendState() { SendVirtualState(platform_.devices, FState, FDevice, FBytesReturned); }

// ---- Row commands and saving

void TfmMain::ScanCaption(int row, const char* caption) {
  if (row < 0 || row >= kRows) return;
  if (auto* scan = Row<QAbstractButton>(rkScan, row)) scan->setText(QString::fromLatin1(caption));
}

void TfmMain::pbClearClick(QObject* Sender) {
  const int row = TagOf(Sender) - kClearTagBase;
  if (row < 0 || row >= kRows) return;
  // Learning armed for another row ends here too; its button must not go on saying "Press".
  if (FScanning) ScanCaption(FScanRow, "Scan");
  auto* on = Row<QCheckBox>(rkOn, row);
  on->setChecked(false);
  on->setEnabled(true);
  Row<QComboBox>(rkSourceJoy, row)->setCurrentIndex(-1);
  Row<QComboBox>(rkSourceAxis, row)->setCurrentIndex(-1);
  Row<QCheckBox>(rkInvert, row)->setChecked(false);
  Row<QLabel>(rkSwitch, row)->clear();
  Row<QAbstractButton>(rkScan, row)->setText(QStringLiteral("Scan"));
  FScanning = false;
  held_.ForgetRow(row);
  RowsEdited();
}

void TfmMain::pbScanClick(QObject* Sender) {
  const int row = TagOf(Sender) - (100 + 10 * rkScan);
  if (row < 0 || row >= kRows) return;
  if (Row<QComboBox>(rkSourceJoy, row)->currentIndex() < 0) {
    // Learning could only wait: there is no joystick to learn from.
    report_.Inform(kScanNeedsJoystick);
    return;
  }
  if (FScanning && FScanRow != row) ScanCaption(FScanRow, "Scan");
  Row<QAbstractButton>(rkScan, row)->setText(QStringLiteral("Press"));
  FScanning = true;
  FScanRow = row;
  FScanJoy = Row<QComboBox>(rkSourceJoy, row)->currentIndex();
}

void TfmMain::LearningPhase() {
  if (!FScanning) return;
  if (FScanJoy != Joystick1.Controller()) Joystick1.SetController(FScanJoy);
  // A watched joystick that cannot be read (no selection, or not connected) is waited for
  // silently: failing here would also skip the relay in every tick while learning is armed.
  if (!Joystick1.IsPresent(FScanJoy)) return;
  uint32_t mask = 0;
  try {
    mask = Joystick1.PressedButtons();
  } catch (...) {
    // The tick reports the failure; learning ends with it rather than fail every tick.
    FScanning = false;
    ScanCaption(FScanRow, "Scan");
    throw;
  }
  if (mask == 0) return;
  Row<QLabel>(rkSwitch, FScanRow)->setText(ButtonText(ButtonIndexOfMask(mask)));
  Row<QAbstractButton>(rkScan, FScanRow)->setText(QStringLiteral("Scan"));
  auto* on = Row<QCheckBox>(rkOn, FScanRow);
  on->setChecked(false);
  on->setEnabled(false);
  held_.ForgetRow(FScanRow);
  FScanning = false;
  RowsEdited();
}

void TfmMain::Button1Click(QObject*) { SaveSettings(); }

void TfmMain::SaveSettings() {
  const MappingRows rows = ReadRows();
  RebuildLiveStore(rows);
  // The file gets the rows as a save has always written them: a group's members start off.
  TzrvMapping written;
  RowsIntoStore(rows, written);
  ButtonRowsIntoStore(buttons_->Rows(), written);
  const std::string path = SettingsPath();
  PrepareSettingsFolder(*settingsLocation_);
  const std::string backup = loadFailed_ ? BackUpSettingsFile(path) : std::string();
  const JoyTable joysticks = KnownJoysticks(Joystick1.Service(), FPrevButtons.size());
  // A service that knows no device at all (no joystick subsystem) knows nothing to replace
  // the remembered table with: the section stays as it is.
  const JoyTable* table = FPrevButtons.empty() ? nullptr : &joysticks;
  SaveSettingsFile(path, platform_.decimalSeparator, written, *this, FDerived, table,
                   &FProfiles);
  FProfiles.fileCount = FProfiles.Count();
  loadFailed_ = false;
  MarkSaved();
  if (!backup.empty())
    report_.Inform("The settings file could not be read at start-up, so the file as it was "
                   "before this save is kept in " +
                   backup + ".");
}

void TfmMain::RebuildLiveStore(const MappingRows& rows) {
  auto fresh = std::make_unique<TzrvMapping>();
  RowsIntoStore(rows, *fresh);
  ButtonRowsIntoStore(buttons_->Rows(), *fresh);
  if (FMapping) CarryRunState(*fresh, *FMapping, FState, FActive, heldSlots_);
  FMapping = std::move(fresh);
}

void TfmMain::RowsEdited() {
  if (!FMapping) return;
  RebuildLiveStore(ReadRows());
  UpdateUnsavedMark();
}

void TfmMain::BindEdits() {
  const auto edited = [this] { Guarded([this] { RowsEdited(); }); };
  for (int row = 0; row < kRows; ++row) {
    for (const int kind : {rkSourceJoy, rkSourceAxis})
      if (auto* list = Row<QComboBox>(kind, row)) connect(list, &QComboBox::activated, this, edited);
    for (const int kind : {rkOn, rkInvert})
      if (auto* box = Row<QCheckBox>(kind, row)) connect(box, &QCheckBox::clicked, this, edited);
  }
  connect(ui_->cbJoyListTarget, &QComboBox::activated, this, edited);
  const auto mark = [this] { UpdateUnsavedMark(); };
  for (TSpinEdit* spin : {ui_->sePollInterval, ui_->seSwitchThreshold, ui_->seIndicationCounter})
    if (auto* text = spin->findChild<QLineEdit*>()) connect(text, &QLineEdit::textChanged, this, mark);
  connect(ui_->eIndicationStep, &QLineEdit::textChanged, this, mark);
}

TfmMain::SavedContent TfmMain::CurrentContent() {
  // Every profile's part, the one in use from the controls; the device's options are shared.
  SavedContent content{MappingRows{}, ButtonRows{}, PollInterval(), SwitchThreshold(),
                       IndicationCounter(), IndicationStepText(), {}};
  content.buttons.device = SavedPartOf(buttons_->Rows()).device;
  for (int32_t k = 0; k < FProfiles.Count(); ++k) {
    const Profile& p = FProfiles.profiles[static_cast<size_t>(k)];
    SavedContent::Profile saved{p.name, p.program, p.stepJoy, p.stepButton, {}, {}};
    if (k == FProfiles.active) {
      saved.rows = SavedPartOf(ReadRows());
      saved.buttons = SavedPartOf(buttons_->Rows());
    } else {
      saved.rows = SavedPartOf(p.rows);
      TzrvMapping store;
      store.Buttons() = p.buttons;
      zorvan::StoreIntoButtonRows(store, saved.buttons);
      saved.buttons = SavedPartOf(saved.buttons);
    }
    saved.buttons.device = {};
    content.profiles.push_back(std::move(saved));
  }
  return content;
}

void TfmMain::MarkSaved() {
  saved_ = CurrentContent();
  forgetUnsaved_ = false;
  UpdateUnsavedMark();
}

bool TfmMain::HasUnsavedChanges() {
  return tracking_ && (forgetUnsaved_ || !(CurrentContent() == saved_));
}

void TfmMain::UpdateUnsavedMark() {
  setWindowTitle(HasUnsavedChanges() ? title_ + QStringLiteral(" *") : title_);
}

UnsavedAnswer TfmMain::AskUnsaved() {
  if (unsavedQuestion_) return unsavedQuestion_();
  QMessageBox box(QMessageBox::Question, QString::fromStdString(report_.Title()),
                  QStringLiteral("The mappings or settings have changed since they were last "
                                 "saved. Save them before closing?"),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
  box.setDefaultButton(QMessageBox::Save);
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
  case QMessageBox::Save: return UnsavedAnswer::Save;
  case QMessageBox::Discard: return UnsavedAnswer::Discard;
  default: return UnsavedAnswer::Cancel; // also when the loop was ended from outside
  }
}

void TfmMain::closeEvent(QCloseEvent* event) {
  if (!systemClose_ && HasUnsavedChanges()) {
    switch (AskUnsaved()) {
    case UnsavedAnswer::Cancel: event->ignore(); return;
    case UnsavedAnswer::Discard: break;
    case UnsavedAnswer::Save: {
      bool saved = false;
      Guarded([this, &saved] {
        SaveSettings();
        saved = true;
      });
      // The box said why; the window stays so that nothing is lost.
      if (!saved) {
        event->ignore();
        return;
      }
      break;
    }
    }
  }
  report_.CloseBoxes();
  QWidget::closeEvent(event);
}

TzrvSwitchRec& TfmMain::FindOrAddSwitch(const QString& labelText, int32_t joystickId) {
  return zorvan::FindOrAddSwitch(*FMapping, labelText.toStdString(), joystickId);
}

// ---- General settings, as the settings code sees them

void TfmMain::SetDeviceOptions(const VirtualJoyOptions& options) {
  FDeviceOptions = options;
  // Only a change reaches the device: the default needs no request, and a device told its
  // shape again would be re-created for nothing.
  if (!deviceRecreationFailed_ && FDeviceOptions.SameShape(deviceHas_)) return;
  const std::string failure = SendVirtualOptions(platform_.devices, FDeviceOptions, FDevice);
  deviceHas_ = FDeviceOptions;
  const bool failedBefore = deviceRecreationFailed_;
  // After a failure the device has no shape at all: the same options chosen again retry.
  deviceRecreationFailed_ = !failure.empty();
  if (!deviceRecreationFailed_) {
    if (failedBefore) ShowVirtualJoyStatus();
    return;
  }
  ShowVirtualJoyLine(QStringLiteral("The virtual joystick could not be re-created with its new "
                                    "hat mode or axes: ") +
                     QString::fromStdString(failure));
}

void TfmMain::SetPollInterval(int32_t value) { ui_->sePollInterval->SetValue(value); }
int32_t TfmMain::PollInterval() { return ui_->sePollInterval->Value(); }
void TfmMain::SetSwitchThreshold(int32_t value) { ui_->seSwitchThreshold->SetValue(value); }
int32_t TfmMain::SwitchThreshold() { return ui_->seSwitchThreshold->Value(); }
void TfmMain::SetIndicationCounter(int32_t value) { ui_->seIndicationCounter->SetValue(value); }
int32_t TfmMain::IndicationCounter() { return ui_->seIndicationCounter->Value(); }
void TfmMain::SetIndicationStepText(const std::string& text) {
  ui_->eIndicationStep->setText(QString::fromStdString(text));
}
std::string TfmMain::IndicationStepText() { return ui_->eIndicationStep->text().toStdString(); }

void TfmMain::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && !DisplayHeld()) ShowHeldDisplay();
}

void TfmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ShowHeldDisplay();
  if (centred_) return;
  centred_ = true;
  // The controls have fixed places: a smaller window would hide rows and overlap the groups.
  setFixedSize(size());
  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

// ---- Profiles

void TfmMain::BuildProfileBar() {
  // Below the general settings; the window grows by the strip and keeps every other place.
  auto* box = new QGroupBox(QStringLiteral("Profile"), this);
  box->setObjectName(QStringLiteral("GroupBoxProfiles"));
  box->setFixedHeight(70);
  const auto place = [](QWidget* w, int x, int y, int width, const char* name) {
    w->setGeometry(x, y, width, 21);
    w->setObjectName(QString::fromLatin1(name));
    return w;
  };
  profileBar_.list = new QComboBox(box);
  place(profileBar_.list, 8, 16, 140, "cbProfile");
  profileBar_.list->setToolTip(QStringLiteral("The mapping in use; choosing one shows its rows"));
  profileBar_.name = new QLineEdit(box);
  place(profileBar_.name, 154, 16, 120, "eProfileName");
  profileBar_.name->setToolTip(QStringLiteral("A new name for the profile, given by Rename"));
  profileBar_.rename = new QPushButton(QStringLiteral("Rename"), box);
  place(profileBar_.rename, 280, 16, 56, "pbRenameProfile");
  profileBar_.add = new QPushButton(QStringLiteral("New"), box);
  place(profileBar_.add, 340, 16, 50, "pbNewProfile");
  profileBar_.add->setToolTip(QStringLiteral("A copy of the profile in use"));
  profileBar_.remove = new QPushButton(QStringLiteral("Delete"), box);
  place(profileBar_.remove, 394, 16, 56, "pbDeleteProfile");
  auto* programLabel = new QLabel(QStringLiteral("Program:"), box);
  programLabel->setGeometry(8, 44, 60, 17);
  profileBar_.program = new QLineEdit(box);
  place(profileBar_.program, 70, 42, 204, "eProgram");
  profileBar_.program->setPlaceholderText(QStringLiteral("none"));
  profileBar_.program->setToolTip(
      QStringLiteral("While a program of this name runs, this profile is in use"));
  ui_->areas->addWidget(box);
  resize(width(), height() + box->height() + ui_->areas->spacing());

  connect(profileBar_.list, &QComboBox::activated, this,
          [this](int index) { Guarded([this, index] { ChooseProfile(index); }); });
  connect(profileBar_.rename, &QPushButton::clicked, this,
          [this] { Guarded([this] { pbRenameProfileClick(profileBar_.rename); }); });
  connect(profileBar_.add, &QPushButton::clicked, this,
          [this] { Guarded([this] { pbNewProfileClick(profileBar_.add); }); });
  connect(profileBar_.remove, &QPushButton::clicked, this,
          [this] { Guarded([this] { pbDeleteProfileClick(profileBar_.remove); }); });
  connect(profileBar_.program, &QLineEdit::textEdited, this, [this](const QString& text) {
    FProfiles.profiles[static_cast<size_t>(FProfiles.active)].program = text.trimmed().toStdString();
    UpdateUnsavedMark();
  });
}

void TfmMain::ShowProfiles() {
  const QSignalBlocker quiet(profileBar_.list);
  profileBar_.list->clear();
  for (int32_t k = 0; k < FProfiles.Count(); ++k)
    profileBar_.list->addItem(QString::fromStdString(ProfileTitle(FProfiles, k)));
  profileBar_.list->setCurrentIndex(FProfiles.active);
  profileBar_.name->setText(QString::fromStdString(ProfileTitle(FProfiles, FProfiles.active)));
  profileBar_.program->setText(QString::fromStdString(
      FProfiles.profiles[static_cast<size_t>(FProfiles.active)].program));
  profileBar_.remove->setEnabled(FProfiles.Count() > 1);
}

void TfmMain::SwitchProfile(int32_t to) {
  if (to < 0 || to >= FProfiles.Count() || to == FProfiles.active || !FMapping) return;
  Profile& leaving = FProfiles.profiles[static_cast<size_t>(FProfiles.active)];
  leaving.rows = ReadRows();
  leaving.buttons = FMapping->Buttons();
  // Nothing of the profile left behind carries over: learning on both pages ends, and row
  // notices held for the display belong to the rows that were shown.
  if (FScanning) {
    FScanning = false;
    ScanCaption(FScanRow, "Scan");
  }
  buttons_->EndLearning();
  for (int row = 0; row < kRows; ++row) held_.ForgetRow(row);
  FProfiles.active = to;
  const Profile& coming = FProfiles.profiles[static_cast<size_t>(to)];
  MappingRows rows = coming.rows;
  rows.targetJoy = ui_->cbJoyListTarget->currentIndex(); // one virtual joystick for all
  ShowRows(rows);
  ButtonRows buttons;
  TzrvMapping store;
  store.Buttons() = coming.buttons;
  zorvan::StoreIntoButtonRows(store, buttons);
  buttons.device = FDeviceOptions;
  buttons_->ShowRows(buttons);
  // As after an edit: every axis whose source changes waits for pickup.
  RebuildLiveStore(ReadRows());
  TakeUpShownMembers(*FMapping, rows, FState, FActive, heldSlots_);
  stepPrev_ = ReadStepButtons();
  ShowProfiles();
  UpdateUnsavedMark();
}

void TfmMain::ChooseProfile(int32_t to) { SwitchProfile(to); }

void TfmMain::pbNewProfileClick(QObject*) {
  Profile copy = FProfiles.profiles[static_cast<size_t>(FProfiles.active)];
  copy.rows = ReadRows();
  copy.buttons = FMapping ? FMapping->Buttons() : TzrvMapping::ButtonMap{};
  copy.name.clear();
  copy.program.clear(); // one program makes one profile
  FProfiles.profiles.push_back(std::move(copy));
  SwitchProfile(FProfiles.Count() - 1);
}

void TfmMain::pbRenameProfileClick(QObject*) {
  FProfiles.profiles[static_cast<size_t>(FProfiles.active)].name =
      profileBar_.name->text().trimmed().toStdString();
  ShowProfiles();
  UpdateUnsavedMark();
}

void TfmMain::pbDeleteProfileClick(QObject*) {
  if (FProfiles.Count() <= 1) throw Exception("The last profile cannot be deleted.");
  const int32_t gone = FProfiles.active;
  if (!AskDelete(ProfileTitle(FProfiles, gone))) return;
  SwitchProfile(gone > 0 ? gone - 1 : 1);
  FProfiles.profiles.erase(FProfiles.profiles.begin() + gone);
  if (FProfiles.active > gone) --FProfiles.active;
  watch_.Reset(); // its profile numbers moved
  ShowProfiles();
  UpdateUnsavedMark();
}

bool TfmMain::AskDelete(const std::string& profile) {
  if (deleteQuestion_) return deleteQuestion_(profile);
  QMessageBox box(QMessageBox::Question, QString::fromStdString(report_.Title()),
                  QStringLiteral("Delete the profile \"%1\" with its mapping?")
                      .arg(QString::fromStdString(profile)),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void TfmMain::WatchPrograms() {
  bool any = false;
  for (const Profile& p : FProfiles.profiles) any = any || !p.program.empty();
  // Without a program name nothing is read.
  if (!any && watch_.Game() < 0) return;
  const int32_t to = watch_.Update(programList_ ? programList_() : RunningProgramNames(), FProfiles);
  if (to >= 0) SwitchProfile(to);
}

uint32_t TfmMain::ReadStepButtons() {
  const Profile& p = FProfiles.profiles[static_cast<size_t>(FProfiles.active)];
  if (p.stepButton < 0 || !Joystick1.IsPresent(p.stepJoy)) return 0;
  if (Joystick1.Controller() != p.stepJoy) Joystick1.SetController(p.stepJoy);
  uint32_t buttons = 0;
  return Joystick1.TryPressedButtons(buttons) == JOYERR_NOERROR ? buttons : 0;
}

void TfmMain::ProfileStepPhase() {
  const Profile& p = FProfiles.profiles[static_cast<size_t>(FProfiles.active)];
  if (p.stepButton < 0) return;
  const uint32_t now = ReadStepButtons();
  const uint32_t bit = uint32_t{1} << static_cast<uint32_t>(p.stepButton);
  const bool pressed = (now & bit) != 0 && (stepPrev_ & bit) == 0;
  stepPrev_ = now;
  // Between this tick and the next, as a group steps its axis.
  if (pressed) SwitchProfile(NextProfile(FProfiles));
}

} // namespace zorvan
