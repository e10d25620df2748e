#include "TfmMain.h"

#include "ui_TfmMain.h"

#include "Exception.h"
#include "TfmButtons.h"

#include <QScreen>
#include <QShowEvent>

#include <array>

namespace zorvan {

namespace {

constexpr int kRows = 8;
constexpr uint16_t kVirtualJoystickManufacturer = VirtualJoyProtocol::kVendor;
constexpr int kClearTagBase = 10;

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
      // About the display's rate: the status follows every tick, the eye does not.
      paintPacer_(*this, std::chrono::milliseconds(16)) {
  // The window was laid out for a narrow 8-point face; where that face is missing, the
  // nearest narrow ones keep the captions within their places.
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                              QStringLiteral("Liberation Sans Narrow"),
                              QStringLiteral("DejaVu Sans Condensed")});
  ui_->setupUi(this);
  Timer1.setTimerType(Qt::PreciseTimer);
  Timer1.setInterval(100);
  buttons_ = new TfmButtons(this);
  BindHandlers();
  Guarded([this] { FormCreate(this); });
  ui_->cbJoyListSource->setFocus();
}

TfmMain::~TfmMain() {
  Timer1.stop();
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
  connect(buttons_, &TfmButtons::rowsEdited, this,
          [this] { Guarded([this] { ButtonRowsIntoStore(buttons_->Rows(), *FMapping); }); });
  connect(buttons_, &TfmButtons::deviceOptionsEdited, this,
          [this] { Guarded([this] { SetDeviceOptions(buttons_->Rows().device); }); });
  connect(ui_->Button1, &QPushButton::clicked, this,
          [this] { Guarded([this] { Button1Click(ui_->Button1); }); });
  for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
    const int tag = TagOf(button);
    if (tag >= kClearTagBase && tag < kClearTagBase + kRows)
      connect(button, &QAbstractButton::clicked, this,
              [this, button] { Guarded([this, button] { pbClearClick(button); }); });
    else if (tag >= 100 + 10 * rkScan && tag < 100 + 10 * rkScan + kRows)
      connect(button, &QAbstractButton::clicked, this,
              [this, button] { Guarded([this, button] { pbScanClick(button); }); });
  }
  connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(&Timer1); });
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
  const uint32_t count = Joystick1.DeviceCount();
  FPrevButtons.assign(count, 0);
  FMapping = std::make_unique<TzrvMapping>();
  FActive = false;
  OpenVirtualJoy(platform_.devices, FState, FDevice);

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

  QStringList joysticks;
  for (int i = 0; i < ui_->cbJoyListSource->count(); ++i) joysticks << ui_->cbJoyListSource->itemText(i);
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

std::string TfmMain::SettingsPath() const { return SettingsPathFor(platform_.executablePath); }

void TfmMain::LoadSettings() {
  LoadSettingsFile(SettingsPath(), platform_.decimalSeparator, *FMapping, *this, FDerived);
  StoreIntoRows();
  StoreIntoButtonRows();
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
}

void TfmMain::MemberOff(int row) {
  if (row < 0 || row >= kRows) return;
  if (auto* on = Row<QCheckBox>(rkOn, row)) on->setChecked(false);
}

void TfmMain::MemberOn(int row) {
  if (row < 0 || row >= kRows) return;
  if (auto* on = Row<QCheckBox>(rkOn, row)) on->setChecked(true);
}

void TfmMain::cbJoyListSourceChange(QObject*) {
  const int id = ui_->cbJoyListSource->currentIndex();
  if (!Joystick1.IsPresent(id)) return;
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
}

void TfmMain::StatusPhase() {
  const int id = ui_->cbJoyListSource->currentIndex();
  if (!Joystick1.IsPresent(id)) return;
  if (id != Joystick1.Controller()) Joystick1.SetController(id);
  struct AxisShow {
    QLabel* label;
    TGauge* gauge;
    int32_t (TJoystick::*position)();
  };
  const std::array<AxisShow, 6> axes = {{
      {ui_->lbXPos, ui_->GaugeX, &TJoystick::PositionX},
      {ui_->lbYPos, ui_->GaugeY, &TJoystick::PositionY},
      {ui_->lbZPos, ui_->GaugeZ, &TJoystick::PositionZ},
      {ui_->lbRPos, ui_->GaugeR, &TJoystick::PositionR},
      {ui_->lbUPos, ui_->GaugeU, &TJoystick::PositionU},
      {ui_->lbVPos, ui_->GaugeV, &TJoystick::PositionV},
  }};
  for (const AxisShow& axis : axes) {
    axis.label->setText(QString::number((Joystick1.*axis.position)()));
    axis.gauge->SetProgress((Joystick1.*axis.position)());
  }
}

void TfmMain::Timer1Timer(QObject*) {
  try {
    StatusPhase();
    LearningPhase();
    ButtonLearningPhase();
    if (FActive && FMapping) {
      const uint32_t away =
          RunRelayPhase(*FMapping, Joystick1, FPrevButtons, FDerived, FState, send_, *this);
      // The others were relayed and sent; the away joystick is reported as a failed tick, so
      // its message shows once and again only after a tick without it.
      if (away != JOYERR_NOERROR) throw EJoystickError(away);
    }
    report_.TickClean();
  } catch (const std::exception& e) {
    report_.TickFailed(e.what());
  } catch (...) {
    report_.TickFailed("Unexpected failure");
  }
  ShowHeldButtons();
  paintPacer_.PaintIfDue();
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

void TfmMain::pbClearClick(QObject* Sender) {
  const int row = TagOf(Sender) - kClearTagBase;
  if (row < 0 || row >= kRows) return;
  auto* on = Row<QCheckBox>(rkOn, row);
  on->setChecked(false);
  on->setEnabled(true);
  Row<QComboBox>(rkSourceJoy, row)->setCurrentIndex(-1);
  Row<QComboBox>(rkSourceAxis, row)->setCurrentIndex(-1);
  Row<QCheckBox>(rkInvert, row)->setChecked(false);
  Row<QLabel>(rkSwitch, row)->clear();
  Row<QAbstractButton>(rkScan, row)->setText(QStringLiteral("Scan"));
  FScanning = false;
}

void TfmMain::pbScanClick(QObject* Sender) {
  const int row = TagOf(Sender) - (100 + 10 * rkScan);
  if (row < 0 || row >= kRows) return;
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
  const uint32_t mask = Joystick1.PressedButtons();
  if (mask == 0) return;
  Row<QLabel>(rkSwitch, FScanRow)->setText(ButtonText(ButtonIndexOfMask(mask)));
  Row<QAbstractButton>(rkScan, FScanRow)->setText(QStringLiteral("Scan"));
  auto* on = Row<QCheckBox>(rkOn, FScanRow);
  on->setChecked(false);
  on->setEnabled(false);
  FScanning = false;
}

void TfmMain::Button1Click(QObject*) { SaveSettings(); }

void TfmMain::SaveSettings() {
  RowsIntoStore(ReadRows(), *FMapping);
  ButtonRowsIntoStore(buttons_->Rows(), *FMapping);
  SaveSettingsFile(SettingsPath(), platform_.decimalSeparator, *FMapping, *this, FDerived);
}

TzrvSwitchRec& TfmMain::FindOrAddSwitch(const QString& labelText, int32_t joystickId) {
  return zorvan::FindOrAddSwitch(*FMapping, labelText.toStdString(), joystickId);
}

// ---- General settings, as the settings code sees them

void TfmMain::SetDeviceOptions(const VirtualJoyOptions& options) {
  FDeviceOptions = options;
  // Only a change reaches the device: the default needs no request, and a device told its
  // shape again would be re-created for nothing.
  if (FDeviceOptions.SameShape(deviceHas_)) return;
  SendVirtualOptions(platform_.devices, FDeviceOptions, FDevice);
  deviceHas_ = FDeviceOptions;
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

void TfmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (centred_) return;
  centred_ = true;
  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

} // namespace zorvan
