#include "TfmMain.h"

#include "ui_TfmMain.h"

#include "Exception.h"

#include <QScreen>
#include <QShowEvent>

#include <array>
#include <charconv>

namespace zorvan {

namespace {

constexpr int kRows = 8;
constexpr uint16_t kVirtualJoystickManufacturer = 57005; // 0xDEAD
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

QString ButtonText(int32_t button) { return QString::asprintf("Btn%.2d", button); }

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
  paintPacer_.SetBeforePaint([this] {
    if (!DisplayHeld()) ShowHeldDisplay();
  });
  Timer1.setTimerType(Qt::PreciseTimer);
  Timer1.setInterval(100);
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
}

void TfmMain::StoreIntoRows() {
  // A record or member that names no row (a hand-edited file) is passed over: it must not
  // reach another row's controls.
  const auto inRows = [](int32_t row) { return row >= 0 && row < kRows; };
  for (int32_t i = 0; i < FMapping->MapCount(); ++i) {
    const TzrvMapRec& rec = FMapping->GetMap(i);
    if (!inRows(rec.TargetAxis)) continue;
    Row<QCheckBox>(rkOn, rec.TargetAxis)->setChecked(rec.On);
    SelectItem(Row<QComboBox>(rkSourceJoy, rec.TargetAxis), rec.SourceJoy);
    SelectItem(Row<QComboBox>(rkSourceAxis, rec.TargetAxis), rec.SourceAxis);
    Row<QCheckBox>(rkInvert, rec.TargetAxis)->setChecked(rec.Invert);
  }
  for (int32_t g = 0; g < FMapping->SwitchCount(); ++g) {
    const TzrvSwitchRec& group = FMapping->GetSwitch(g);
    for (size_t j = 0; j < group.Members.size(); ++j) {
      const int32_t position = group.Members[j];
      if (position < 0 || position >= FMapping->MapCount()) continue;
      const int32_t row = FMapping->GetMap(position).TargetAxis;
      if (!inRows(row)) continue;
      Row<QLabel>(rkSwitch, row)->setText(ButtonText(group.Button));
      auto* on = Row<QCheckBox>(rkOn, row);
      on->setChecked(j == 0);
      on->setEnabled(false);
    }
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

// A press can cycle a group many times between two frames; the row shows its last notice.
void TfmMain::MemberOff(int row) { held_.SetRowOn(row, false); }

void TfmMain::MemberOn(int row) { held_.SetRowOn(row, true); }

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
  // The new ranges may have moved the bars; the next frame sets every position again.
  held_.ForgetShown();
}

void TfmMain::StatusPhase() {
  const int id = ui_->cbJoyListSource->currentIndex();
  if (!Joystick1.IsPresent(id)) return;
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
    if (FActive && FMapping)
      RunRelayPhase(*FMapping, Joystick1, FPrevButtons, FDerived, FState, send_, *this);
    report_.TickClean();
  } catch (const std::exception& e) {
    report_.TickFailed(e.what());
  } catch (...) {
    report_.TickFailed("Unexpected failure");
  }
  if (!DisplayHeld() && held_.Pending() && paintPacer_.FrameDue()) ShowHeldDisplay();
  paintPacer_.PaintIfDue();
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
  held_.ForgetRow(row);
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
  held_.ForgetRow(FScanRow);
  FScanning = false;
}

void TfmMain::Button1Click(QObject*) { SaveSettings(); }

void TfmMain::SaveSettings() {
  FMapping->Clear();
  int32_t mapped = 0;
  for (int row = 0; row < kRows; ++row)
    if (Row<QComboBox>(rkSourceAxis, row)->currentIndex() != -1) ++mapped;
  FMapping->SetMapCount(mapped);

  int32_t j = 0;
  for (int row = 0; row < kRows; ++row) {
    const int axis = Row<QComboBox>(rkSourceAxis, row)->currentIndex();
    if (axis == -1) continue;
    TzrvMapRec& rec = FMapping->GetMap(j);
    rec.Index = j;
    rec.SourceJoy = Row<QComboBox>(rkSourceJoy, row)->currentIndex();
    rec.SourceAxis = axis;
    rec.TargetJoy = ui_->cbJoyListTarget->currentIndex();
    rec.TargetAxis = row;
    rec.Invert = Row<QCheckBox>(rkInvert, row)->isChecked();
    // A disabled box belongs to a switch group, whose members all start off.
    const auto* on = Row<QCheckBox>(rkOn, row);
    if (on->isEnabled()) rec.On = on->isChecked();
    const QString label = Row<QLabel>(rkSwitch, row)->text();
    if (!label.isEmpty()) FindOrAddSwitch(label, rec.SourceJoy).Members.push_back(j);
    ++j;
  }
  FMapping->MapSort();
  FMapping->SwSort();

  SaveSettingsFile(SettingsPath(), platform_.decimalSeparator, *FMapping, *this, FDerived);
}

TzrvSwitchRec& TfmMain::FindOrAddSwitch(const QString& labelText, int32_t joystickId) {
  // The two characters after "Btn"; the program writes them, so they always form a number.
  const QByteArray digits = labelText.mid(3, 2).toLatin1();
  int32_t button = 0;
  const auto [end, ec] = std::from_chars(digits.constData(), digits.constData() + digits.size(), button);
  if (ec != std::errc() || end != digits.constData() + digits.size())
    throw EConvertError("'" + digits.toStdString() + "' is not a valid integer value");

  for (int32_t i = 0; i < FMapping->SwitchCount(); ++i) {
    TzrvSwitchRec& group = FMapping->GetSwitch(i);
    if (group.SourceJoy == joystickId && group.Button == button) return group;
  }
  FMapping->SetSwitchCount(FMapping->SwitchCount() + 1);
  TzrvSwitchRec& group = FMapping->GetSwitch(FMapping->SwitchCount() - 1);
  group.SourceJoy = joystickId;
  group.Button = button;
  group.Reserved = 0;
  return group;
}

// ---- General settings, as the settings code sees them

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
  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

} // namespace zorvan
