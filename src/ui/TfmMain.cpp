/*
 * Runs the main window as the view of the form model: signals become model commands, and the model
 * answers through the Show methods. UserCommand lets a signal through only while showing_ is zero,
 * so values written by the program are not taken for edits. Timer1 and the engine's callback both
 * end in Timer1Timer, which advances the model and then refreshes the live display at a limited
 * pace. The constructor finds the controls, builds the child windows and the profile strip and
 * connects everything before it opens the model; the destructor takes the child windows down
 * before the model goes.
 */
#include "TfmMain.h"

#include "ui_TfmMain.h"

#include "CaptionFit.h"
#include "ClosedListText.h"
#include "FormTexts.h"
#include "ListPopup.h"
#include "MessageBoxPresenter.h"
#include "ProfileStripLayout.h"
#include "TfmButtons.h"
#include "TfmLiveView.h"
#include "TfmShapes.h"
#include "ShowingGuard.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

namespace zorvan {

namespace {

// Clear buttons carry the tag 10 + row; the other row controls carry 100 + 10 * kind + row.
// FindRowControls and the click handlers all rely on this numbering.
constexpr int kClearTagBase = 10;

// A null object or one without a tag gives 0, which lies outside both tag ranges and so matches no
// row.
int TagOf(const QObject* object) {
  const QVariant tag = object ? object->property("tag") : QVariant();
  return tag.isValid() ? tag.toInt() : 0;
}

// An index the list does not have leaves it without a selection.
void SelectItem(QComboBox* list, int64_t index) {
  // The bounds are checked on the 64-bit value before the cast, so a huge index cannot wrap round
  // to a valid one. With four entries 3 is selected, while 4 and -1 clear the selection.
  list->setCurrentIndex(index >= 0 && index < list->count() ? static_cast<int>(index) : -1);
}

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Setting an unchanged text would move the caret of a field being typed in.
void SetTextIfChanged(QLineEdit* edit, const QString& text) {
  if (edit->text() != text) edit->setText(text);
}

} // namespace

// The first item added to an empty list becomes current by itself, so the selection is taken away
// at the end.
void FillAxisList(QComboBox* list) {
  list->clear();
  for (const char* axis : texts::kSourceAxes) list->addItem(QString::fromLatin1(axis));
  list->setCurrentIndex(-1);
}

// Without a presenter the window makes and owns a message box one; a presenter passed in is only
// referred to and must outlive the window.
TfmMain::TfmMain(Platform& platform, ErrorPresenter* presenter, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TfmMain>()),
      ownPresenter_(presenter ? nullptr : std::make_unique<MessageBoxPresenter>(this)),
      form_(platform, *this, presenter ? *presenter : *ownPresenter_),
      // The status follows every tick, the eye does not.
      paintPacer_(*this, kDisplayFrame) {
  // The window was laid out for a narrow 8-point face; where that face is missing, the
  // nearest narrow ones keep the captions within their places.
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                              QStringLiteral("Liberation Sans Narrow"),
                              QStringLiteral("DejaVu Sans Condensed")});
  ui_->setupUi(this);
  // Fills rows_ from the tags. The loops below and both Bind methods use these pointers without a
  // null check, so every row needs its full set of tagged controls in the form.
  FindRowControls();
  // The live labels change many times a second: opaque, so that the box beneath them is not
  // drawn again (with its title laid out anew) for each; of fixed size, so that a new number
  // asks for no layout.
  for (QLabel* label : {ui_->lbXPos, ui_->lbYPos, ui_->lbZPos, ui_->lbRPos, ui_->lbUPos, ui_->lbVPos}) {
    label->setAutoFillBackground(true);
    label->setFixedSize(label->size());
  }
  for (RowControls& row : rows_) {
    row.on->setAutoFillBackground(true);
    FillAxisList(row.sourceAxis);
    // 81 pixels hold the id and a little of the name; the popup and the hint hold the rest.
    ShowShortItemsWhileClosed(row.sourceJoy);
  }
  // The model's ranges hold for the spin fields too.
  for (const auto& [spin, field] :
       {std::pair{ui_->sePollInterval, &form_.PollIntervalField()},
        std::pair{ui_->seSwitchThreshold, &form_.SwitchThresholdField()},
        std::pair{ui_->seIndicationCounter, &form_.IndicationCounterField()}}) {
    spin->SetMinValue(field->min);
    spin->SetMaxValue(field->max);
  }
  // The placeholders of the live labels are no captions: fitting must not see them.
  ClearStatusFigures();
  FitCaptions(*this);
  // A paint that comes between two frames first takes over what is pending, so the window is not
  // drawn with figures already out of date.
  paintPacer_.SetBeforePaint([this] {
    if (!DisplayHeld()) ShowHeldDisplay();
  });
  // Kept before the model opens, because ShowUnsaved builds both forms of the title from it and
  // must not find a star already there.
  title_ = windowTitle();
  // A starting interval only: the timer runs from RunTicks, which also sets the model's own
  // interval.
  Timer1.setInterval(100);
  // The child windows and the profile strip must exist before Open, since the Show methods use
  // their pointers without a check.
  buttons_ = new TfmButtons(form_, this);
  liveView_ = new TfmLiveView(form_, this);
  shapes_ = new TfmShapes(form_, this);
  BuildProfileBar();
  BindHandlers();
  BindEdits();
  form_.Open();
  // Programs are looked for off the tick, about once a second.
  ProgramTimer.setInterval(kProgramWatchPeriodMs);
  connect(&ProgramTimer, &QTimer::timeout, this, [this] { form_.Run([this] { form_.WatchPrograms(); }); });
  ProgramTimer.start();
  ui_->cbJoyListSource->setFocus();
}

// Deleting a child by hand also takes it off the parent's list, so QWidget's destructor does not
// delete it a second time.
TfmMain::~TfmMain() {
  Timer1.stop();
  ProgramTimer.stop();
  // The widgets outlive the model in QWidget's own destructor: from here on no signal of
  // theirs is a command, and the button page, which holds the model, goes first.
  showing_ = 1;
  delete buttons_;
  buttons_ = nullptr;
  delete liveView_;
  liveView_ = nullptr;
  delete shapes_;
  shapes_ = nullptr;
}

// Walks all descendants once and sorts them into rows_ by tag. An object whose tag fits neither
// range is passed over, and a tag on a control of the wrong type stores a null pointer through
// qobject_cast.
void TfmMain::FindRowControls() {
  for (QObject* object : findChildren<QObject*>()) {
    const int tag = TagOf(object);
    // Tag 13 is the Clear button of row 3. This range is tested first because it lies below 100,
    // where the split into kind and row does not apply.
    if (tag >= kClearTagBase && tag < kClearTagBase + kMappingRowCount) {
      rows_[static_cast<size_t>(tag - kClearTagBase)].clear = qobject_cast<QAbstractButton*>(object);
      continue;
    }
    // Tag 134 splits into kind 34 / 10 = 3 and row 34 % 10 = 4. One decimal digit holds the row,
    // so the scheme has room for ten rows at most.
    const int kind = (tag - 100) / 10;
    const int row = (tag - 100) % 10;
    // Tags under 100 are refused here, after the division, because a negative difference can still
    // round to kind 0: tag 95 gives -5 / 10 = 0.
    if (tag < 100 || kind > rkScan || row >= kMappingRowCount) continue;
    RowControls& r = rows_[static_cast<size_t>(row)];
    switch (kind) {
    case rkOn: r.on = qobject_cast<QCheckBox*>(object); break;
    case rkSourceJoy: r.sourceJoy = qobject_cast<QComboBox*>(object); break;
    case rkSourceAxis: r.sourceAxis = qobject_cast<QComboBox*>(object); break;
    case rkInvert: r.invert = qobject_cast<QCheckBox*>(object); break;
    case rkSwitch: r.switchLabel = qobject_cast<QLabel*>(object); break;
    case rkScan: r.scan = qobject_cast<QAbstractButton*>(object); break;
    default: break;
    }
  }
}

// The lookup opposite to FindRowControls, reading the stored pointers instead of searching. A row
// out of range or an unknown kind gives null; Clear buttons have no kind and are not found here.
QObject* TfmMain::FindRowControl(int kind, int row) const {
  if (row < 0 || row >= kMappingRowCount) return nullptr;
  const RowControls& r = rows_[static_cast<size_t>(row)];
  switch (kind) {
  case rkOn: return r.on;
  case rkSourceJoy: return r.sourceJoy;
  case rkSourceAxis: return r.sourceAxis;
  case rkInvert: return r.invert;
  case rkSwitch: return r.switchLabel;
  case rkScan: return r.scan;
  default: return nullptr;
  }
}

// Signals that the Show methods cause end here without effect. Dropping them keeps a value from
// going back to the model that has just supplied it.
template <class Command> void TfmMain::UserCommand(Command&& command) {
  if (showing_ > 0) return;
  form_.Run(std::forward<Command>(command));
}

void TfmMain::BindHandlers() {
  connect(ui_->cbJoyListSource, &QComboBox::currentIndexChanged, this,
          [this] { UserCommand([this] { cbJoyListSourceChange(ui_->cbJoyListSource); }); });
  // activated comes only from the user's own choice, and also when the same entry is picked again.
  // The change of target itself is sent separately by the currentIndexChanged connection in
  // BindEdits.
  connect(ui_->cbJoyListTarget, &QComboBox::activated, this,
          [this] { UserCommand([this] { cbJoyListSourceChange(ui_->cbJoyListTarget); }); });
  connect(ui_->pbActive, &QPushButton::clicked, this,
          [this] { UserCommand([this] { pbActiveClick(ui_->pbActive); }); });
  connect(ui_->pbButtons, &QPushButton::clicked, this,
          [this] { UserCommand([this] { pbButtonsClick(ui_->pbButtons); }); });
  connect(ui_->Button1, &QPushButton::clicked, this,
          [this] { UserCommand([this] { Button1Click(ui_->Button1); }); });
  connect(ui_->pbForget, &QPushButton::clicked, this,
          [this] { UserCommand([this] { pbForgetClick(ui_->pbForget); }); });
  // The button pointer is copied into each lambda, since the reference to the row does not last
  // beyond the loop. The handler finds its row again from the button's tag.
  for (const RowControls& row : rows_) {
    connect(row.clear, &QAbstractButton::clicked, this,
            [this, button = row.clear] { UserCommand([this, button] { pbClearClick(button); }); });
    connect(row.scan, &QAbstractButton::clicked, this,
            [this, button = row.scan] { UserCommand([this, button] { pbScanClick(button); }); });
  }
  // Goes straight to the handler and not through UserCommand: a tick is no user edit, so showing_
  // must not stop it.
  connect(&Timer1, &TickTimer::timeout, this, [this] { Timer1Timer(&Timer1); });
}

// Connects the controls whose values are edited, as opposed to the clicks in BindHandlers. Each
// signal carries the new value and the row number is captured by value.
void TfmMain::BindEdits() {
  for (int r = 0; r < kMappingRowCount; ++r) {
    const RowControls& row = rows_[static_cast<size_t>(r)];
    connect(row.on, &QCheckBox::toggled, this,
            [this, r](bool on) { UserCommand([&] { form_.EditRowOn(r, on); }); });
    connect(row.sourceJoy, &QComboBox::currentIndexChanged, this,
            [this, r](int index) { UserCommand([&] { form_.EditRowSourceJoy(r, index); }); });
    connect(row.sourceAxis, &QComboBox::currentIndexChanged, this,
            [this, r](int index) { UserCommand([&] { form_.EditRowSourceAxis(r, index); }); });
    connect(row.invert, &QCheckBox::toggled, this,
            [this, r](bool invert) { UserCommand([&] { form_.EditRowInvert(r, invert); }); });
  }
  connect(ui_->cbJoyListTarget, &QComboBox::currentIndexChanged, this,
          [this](int index) { UserCommand([&] { form_.ChooseTarget(index); }); });
  // Listens to the line edit inside the spin field, so the model receives the text exactly as
  // typed, including an empty or half-typed number that Value() would turn into the minimum.
  const auto general = [this](TSpinEdit* spin, void (MainForm::*edit)(const std::string&)) {
    if (auto* text = spin->findChild<QLineEdit*>())
      connect(text, &QLineEdit::textChanged, this, [this, edit](const QString& typed) {
        UserCommand([&] { (form_.*edit)(typed.toStdString()); });
      });
  };
  general(ui_->sePollInterval, &MainForm::EditPollInterval);
  general(ui_->seSwitchThreshold, &MainForm::EditSwitchThreshold);
  general(ui_->seIndicationCounter, &MainForm::EditIndicationCounter);
  connect(ui_->eIndicationStep, &QLineEdit::textChanged, this, [this](const QString& typed) {
    UserCommand([&] { form_.EditIndicationStep(typed.toStdString()); });
  });
}

// ---- Handlers

void TfmMain::FormCreate(QObject*) { form_.Start(); }

void TfmMain::FormDestroy(QObject*) {}

// The sender is ignored: after a choice in either list, the joystick shown is the one selected in
// the source list.
void TfmMain::cbJoyListSourceChange(QObject*) { form_.ShowJoystick(ui_->cbJoyListSource->currentIndex()); }

void TfmMain::pbActiveClick(QObject*) { form_.ToggleRelay(); }

void TfmMain::Button1Click(QObject*) { form_.Save(); }

// Undoes the tag numbering: a Clear button tagged 13 gives row 3.
void TfmMain::pbClearClick(QObject* Sender) { form_.ClearRow(TagOf(Sender) - kClearTagBase); }

// Subtracting the tag of row 0's Scan button leaves the row number.
void TfmMain::pbScanClick(QObject* Sender) { form_.LearnRow(TagOf(Sender) - (100 + 10 * rkScan)); }

void TfmMain::pbForgetClick(QObject*) { form_.ForgetShownJoystick(); }

// The window was made in the constructor and is reused. If it is already open but covered, raise
// and activateWindow bring it to the front.
void TfmMain::pbButtonsClick(QObject*) {
  buttons_->show();
  buttons_->raise();
  buttons_->activateWindow();
}

void TfmMain::pbLiveViewClick(QObject*) {
  liveView_->show();
  liveView_->raise();
  liveView_->activateWindow();
}

void TfmMain::pbShapesClick(QObject*) {
  shapes_->show();
  shapes_->raise();
  shapes_->activateWindow();
}

void TfmMain::pbNewProfileClick(QObject*) { form_.NewProfile(); }

// The name is read when the button is clicked; typing in the field changes nothing in the model by
// itself.
void TfmMain::pbRenameProfileClick(QObject*) { form_.RenameProfile(profileBar_.name->text().toStdString()); }

void TfmMain::pbDeleteProfileClick(QObject*) { form_.DeleteProfile(); }

// The model advances first, so everything shown below belongs to this tick. Both Timer1 and the
// queued engine callback call this, always on the window's thread.
void TfmMain::Timer1Timer(QObject*) {
  form_.Tick();
  // The flag is cleared before the engine starts, so one request starts it once.
  if (engineAtNextTick_) {
    engineAtNextTick_ = false;
    StartEngineNow();
  }
  // FrameDue is asked last, so a tick on a hidden window or with nothing pending does not reach
  // the pacer here. What is pending stays gathered for a later tick.
  if (!DisplayHeld() && form_.Held().Pending() && paintPacer_.FrameDue()) ShowHeldDisplay();
  ShowHeldButtons();
  paintPacer_.PaintIfDue();
}

// ---- The display

// A minimized or hidden window keeps what it gathers until it is seen again. One never shown
// yet (while it starts) takes values at once: nothing of it is laid out or painted either.
bool TfmMain::DisplayHeld() const { return isMinimized() || (centred_ && !isVisible()); }

// Takes everything gathered since the last frame. The tick, the paint hook, showEvent and
// changeEvent all call it, so it returns at once when nothing is pending.
void TfmMain::ShowHeldDisplay() {
  if (!form_.Held().Pending()) return;
  // The order X, Y, Z, R, U, V is the axis index used by the callback; labels and gauges must
  // follow it alike.
  const std::array<QLabel*, HeldDisplay::kAxes> labels = {ui_->lbXPos, ui_->lbYPos, ui_->lbZPos,
                                                          ui_->lbRPos, ui_->lbUPos, ui_->lbVPos};
  const std::array<TGauge*, HeldDisplay::kAxes> gauges = {ui_->GaugeX, ui_->GaugeY, ui_->GaugeZ,
                                                          ui_->GaugeR, ui_->GaugeU, ui_->GaugeV};
  // Ticking a row's box below fires toggled, which would otherwise reach EditRowOn as if the user
  // had clicked it.
  const ShowingGuard showing(showing_);
  form_.Held().TakeFrame(
      [&](int axis, const HeldDisplay::AxisReading& reading) {
        labels[static_cast<size_t>(axis)]->setText(QString::number(reading.label));
        gauges[static_cast<size_t>(axis)]->SetProgress(reading.gauge);
      },
      [this](int row, bool on) { rows_[static_cast<size_t>(row)].on->setChecked(on); });
}

// Called on every tick whether or not the button page is open; its ShowHeld returns early when
// nothing changed, so the repeated calls cost little.
void TfmMain::ShowHeldButtons() {
  for (int i = 0; i < kButtonRowCount; ++i) buttons_->ShowHeld(i, form_.HeldDigital(i));
}

// ---- FormView

std::vector<QComboBox*> TfmMain::JoystickLists() const {
  std::vector<QComboBox*> lists = {ui_->cbJoyListSource, ui_->cbJoyListTarget};
  for (const RowControls& row : rows_) lists.push_back(row.sourceJoy);
  return lists;
}

// Refills every joystick list with the same items under one guard. Selections are kept by
// position: a list that stood at 3 and now has only two items is left without a selection.
void TfmMain::ShowJoystickItems(const std::vector<JoystickItem>& items) {
  const ShowingGuard showing(showing_);
  QStringList texts, shortTexts;
  for (const JoystickItem& item : items) {
    texts << FromUtf8(item.text);
    shortTexts << FromUtf8(item.shortText);
  }
  for (QComboBox* list : JoystickLists()) {
    // The lists keep the selection they had.
    const int keep = list->currentIndex();
    list->clear();
    list->addItems(texts);
    SelectItem(list, keep);
    FitPopupToItems(list);
  }
  // The rows' closed lists show the short texts, which run parallel to the full ones: entry i of
  // both names the same joystick.
  for (const RowControls& row : rows_) SetShortItems(row.sourceJoy, shortTexts);
  buttons_->SetJoystickItems(texts);
  shapes_->SetJoystickItems(texts);
}

// Without the guard, setting the index would fire currentIndexChanged and ask the model to show
// the joystick it has just announced.
void TfmMain::ShowShownJoystick(int32_t index) {
  const ShowingGuard showing(showing_);
  SelectItem(ui_->cbJoyListSource, index);
}

void TfmMain::ShowTarget(int32_t index) {
  const ShowingGuard showing(showing_);
  SelectItem(ui_->cbJoyListTarget, index);
}

// Several controls of the row change one after another here. The guard keeps each of these steps
// from being sent back as an edit while the rest of the row still has old values.
void TfmMain::ShowRow(int row, const MappingRow& values) {
  const ShowingGuard showing(showing_);
  const RowControls& r = rows_[static_cast<size_t>(row)];
  r.on->setChecked(values.onChecked);
  r.on->setEnabled(values.onEnabled);
  SelectItem(r.sourceJoy, values.sourceJoy);
  SelectItem(r.sourceAxis, values.sourceAxis);
  r.invert->setChecked(values.invert);
  r.switchLabel->setText(FromUtf8(values.switchText));
}

// Changing a button's caption fires none of the connected signals, so no guard is needed.
void TfmMain::ShowRowScanCaption(int row, const char* caption) {
  rows_[static_cast<size_t>(row)].scan->setText(QString::fromLatin1(caption));
}

void TfmMain::ShowButtonRows(const ButtonRows& rows) {
  // This guard covers only the window's own controls; the button page raises its own flag in
  // ShowRows for the signals it handles.
  const ShowingGuard showing(showing_);
  buttons_->ShowRows(rows);
}

void TfmMain::ShowButtonScanCaption(int row, const char* caption) {
  buttons_->ShowScanCaption(row, QString::fromLatin1(caption));
}

// Games here may run under Proton: the page shows the launch option that also covers it.
void TfmMain::ShowSdlIgnoreLine(const std::string& /*line*/) {}

void TfmMain::ShowGameLaunchLine(const std::string& line) {
  // The launch line goes into the page's one line field, the same that ShowSdlIgnoreLine of the
  // page fills; the plain line above is not shown, so the two cannot overwrite each other.
  buttons_->ShowSdlIgnoreLine(QString::fromStdString(line));
}

void TfmMain::ShowHideRule(const HideRuleView& view) {
  QStringList sticks;
  for (const std::string& s : view.sticks) sticks.append(QString::fromStdString(s));
  buttons_->ShowHideRule(sticks, view.chosen, view.installed, QString::fromStdString(view.state));
}

// The texts are shown as they are, even if they are no valid number, so the user can see and
// correct what was entered. The guard matters because textChanged also fires for text set by the
// program.
void TfmMain::ShowGeneralTexts(const GeneralTexts& texts) {
  const ShowingGuard showing(showing_);
  ui_->sePollInterval->SetText(FromUtf8(texts.pollInterval));
  ui_->seSwitchThreshold->SetText(FromUtf8(texts.switchThreshold));
  ui_->seIndicationCounter->SetText(FromUtf8(texts.indicationCounter));
  SetTextIfChanged(ui_->eIndicationStep, FromUtf8(texts.indicationStep));
}

// Sets the gauges' ranges and the device's fixed numbers, but no axis positions: those come
// through ShowHeldDisplay. The figures' axes must be in the order X, Y, Z, R, U, V.
void TfmMain::ShowStatusFigures(const StatusFigures& figures) {
  const std::array<TGauge*, 6> gauges = {ui_->GaugeX, ui_->GaugeY, ui_->GaugeZ,
                                         ui_->GaugeR, ui_->GaugeU, ui_->GaugeV};
  for (size_t a = 0; a < gauges.size(); ++a) gauges[a]->SetRange(figures.axes[a].min, figures.axes[a].max);
  ui_->lbManID->setText(QString::number(figures.manufacturer));
  ui_->lbProdID->setText(QString::number(figures.product));
  ui_->lbAxisCount->setText(QString::number(figures.axisCount));
  ui_->lbButtonCount->setText(QString::number(figures.buttonCount));
}

// Empties the axis labels and gauges as well, so that no position of an earlier joystick stays on
// screen.
void TfmMain::ClearStatusFigures() {
  for (QLabel* label : {ui_->lbManID, ui_->lbProdID, ui_->lbAxisCount, ui_->lbButtonCount,
                        ui_->lbXPos, ui_->lbYPos, ui_->lbZPos, ui_->lbRPos, ui_->lbUPos,
                        ui_->lbVPos})
    label->clear();
  for (TGauge* gauge : {ui_->GaugeX, ui_->GaugeY, ui_->GaugeZ, ui_->GaugeR, ui_->GaugeU, ui_->GaugeV})
    gauge->Clear();
}

void TfmMain::ShowRemembered(const std::string& text, bool canForget) {
  ui_->lbRemembered->setText(FromUtf8(text));
  ui_->pbForget->setEnabled(canForget);
}

// The signal goes out on each call, also when the state is the same as before, so receivers must
// accept repeats.
void TfmMain::ShowRelay(bool on, const char* caption) {
  ui_->pbActive->setText(QString::fromLatin1(caption));
  emit ActiveChanged(on);
}

void TfmMain::RunTicks(int32_t intervalMs) {
  Timer1.setInterval(intervalMs);
  Timer1.start();
}

void TfmMain::StopTicks() { Timer1.stop(); }

// An empty text hides the line but gives no height back: a window that has grown for it keeps its
// size.
void TfmMain::ShowDeviceLine(const std::string& text) {
  if (text.empty())
    ui_->lbVirtualJoyStatus->hide();
  else
    ShowVirtualJoyLine(QString::fromLocal8Bit(text.c_str()));
  emit DeviceLineChanged();
}

void TfmMain::ShowVirtualJoyLine(const QString& text) {
  // The text comes first, since the height worked out below depends on how it wraps.
  ui_->lbVirtualJoyStatus->setText(text);
  // The mapping keeps its room: the window grows by the line instead. GroupBox2 is the
  // "Virtual Joystick" group; GroupBox3, inside it, frames the eight rows.
  ui_->GroupBox2->setMinimumHeight(ui_->GroupBox3->geometry().bottom() + 8);
  // A window's own minimum ignores a wrapped label's height for a width; state it.
  ui_->lbVirtualJoyStatus->setMinimumHeight(ui_->lbVirtualJoyStatus->heightForWidth(width()));
  ui_->lbVirtualJoyStatus->show();
  // A window already on screen has a fixed size; it grows by the line.
  if (centred_) setFixedSize(width(), std::max(height(), minimumSizeHint().height()));
}

void TfmMain::ShowUnsaved(bool unsaved) { setWindowTitle(unsaved ? title_ + QStringLiteral(" *") : title_); }

void TfmMain::ShowSettingsFile(const std::string& path) {
  // The window's own hint: every control without a hint of its own shows it.
  setToolTip(QString::fromLatin1(texts::kSettingsFileHint) + FromUtf8(path));
}

// Fills the whole strip anew. The list and the program field are connected to activated and
// textEdited, which fire only for the user, so these writes would not come back as edits in any
// case.
void TfmMain::ShowProfiles(const ProfileStrip& strip) {
  const ShowingGuard showing(showing_);
  profileBar_.list->clear();
  for (const std::string& title : strip.titles) profileBar_.list->addItem(FromUtf8(title));
  profileBar_.list->setCurrentIndex(strip.active);
  profileBar_.name->setText(FromUtf8(strip.name));
  profileBar_.program->setText(FromUtf8(strip.program));
  profileBar_.remove->setEnabled(strip.canDelete);
  profileBar_.stepButton->setText(FromUtf8(strip.stepButton));
  profileBar_.scanStep->setText(QString::fromLatin1(strip.stepScanCaption));
  profileBar_.clearStep->setEnabled(strip.canClearStep);
}

bool TfmMain::AskDeleteProfile(const std::string& profile) {
  // A function set in deleteQuestion_ answers in place of the message box, so no dialog opens.
  if (deleteQuestion_) return deleteQuestion_(profile);
  QMessageBox box(QMessageBox::Question, FromUtf8(form_.Report().Title()),
                  FromUtf8(texts::DeleteProfileQuestion(profile)), QMessageBox::Yes | QMessageBox::No, this);
  // Deleting takes a deliberate Yes: Enter, Escape and closing the box all come out as No.
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

UnsavedAnswer TfmMain::AskUnsaved() {
  if (unsavedQuestion_) return unsavedQuestion_();
  QMessageBox box(QMessageBox::Question, FromUtf8(form_.Report().Title()),
                  QString::fromLatin1(texts::kUnsavedQuestion),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
  box.setDefaultButton(QMessageBox::Save);
  // Escape or closing the box counts as Cancel, so leaving the question open loses no settings.
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
  case QMessageBox::Save: return UnsavedAnswer::Save;
  case QMessageBox::Discard: return UnsavedAnswer::Discard;
  default: return UnsavedAnswer::Cancel; // also when the loop was ended from outside
  }
}

// ---- The window's own events

void TfmMain::closeEvent(QCloseEvent* event) {
  // MayClose decides first; when it refuses, the ignored event leaves the window open and the base
  // class is not called.
  if (!form_.MayClose()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TfmMain::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Of all the change events only minimizing, restoring and the like matter. On restoring, the
  // figures gathered meanwhile are shown at once instead of at the next tick.
  if (event->type() != QEvent::WindowStateChange) return;
  form_.SetStatusShown(!DisplayHeld());
  if (!DisplayHeld()) ShowHeldDisplay();
}

void TfmMain::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Tells the model that its status figures are not being seen, by the same test that holds back
  // the display.
  form_.SetStatusShown(!DisplayHeld());
}

void TfmMain::StartEngineNow() {
  // The callback only posts the tick and returns, so the engine's thread touches no widget. The
  // queued call runs when the window's event loop reaches it.
  form_.StartEngine([this] {
    // On the engine's thread: the tick runs on the window's.
    QMetaObject::invokeMethod(this, [this] { Timer1Timer(&Timer1); }, Qt::QueuedConnection);
  });
}

void TfmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  form_.SetStatusShown(!isMinimized());
  ShowHeldDisplay();
  // Everything below belongs to the first show only. Later shows keep the place the user gave the
  // window and any height added for the status line.
  if (centred_) return;
  // Beyond centring, this flag means that the window has been shown once: DisplayHeld and
  // ShowVirtualJoyLine both depend on it.
  centred_ = true;
  // The controls have fixed places: a smaller window would hide rows and overlap the groups.
  setFixedSize(size());
  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

// ---- The profile strip

void TfmMain::BuildProfileBar() {
  // Below the general settings; the window grows by the strip and keeps every other place.
  namespace strip = profile_strip;
  auto* box = new QGroupBox(QString::fromLatin1(strip::kTitle), this);
  box->setObjectName(QString::fromLatin1(strip::kGroupName));
  box->setFixedHeight(strip::kHeight);
  // Holds the made controls in the table's order, so the strip's index constants can pick them out
  // below.
  std::array<QWidget*, std::size(strip::kControls)> made{};
  for (size_t i = 0; i < made.size(); ++i) {
    const strip::Control& c = strip::kControls[i];
    QWidget* w = nullptr;
    switch (c.kind) {
    case strip::Kind::List: w = new QComboBox(box); break;
    case strip::Kind::Edit: w = new QLineEdit(box); break;
    case strip::Kind::Field: {
      auto* field = new QLineEdit(box);
      field->setReadOnly(true);
      w = field;
      break;
    }
    case strip::Kind::Button: w = new QPushButton(QString::fromLatin1(c.text), box); break;
    case strip::Kind::Label: w = new QLabel(QString::fromLatin1(c.text), box); break;
    }
    // The places are fixed coordinates inside the box; no layout manages them. Each kind in the
    // table must have a case above, since w is used here without a null check.
    w->setGeometry(c.x, c.y, c.width, c.height);
    if (c.name) w->setObjectName(QString::fromLatin1(c.name));
    if (c.tip) w->setToolTip(QString::fromLatin1(c.tip));
    // The cast is unchecked: a placeholder may be given only to Edit and Field entries, which are
    // line edits.
    if (c.placeholder) static_cast<QLineEdit*>(w)->setPlaceholderText(QString::fromLatin1(c.placeholder));
    made[i] = w;
  }
  // These casts are unchecked too: changing an entry's kind or position in the table means
  // changing its line here and the type of the pointer.
  profileBar_.list = static_cast<QComboBox*>(made[strip::kList]);
  profileBar_.name = static_cast<QLineEdit*>(made[strip::kName]);
  profileBar_.rename = static_cast<QPushButton*>(made[strip::kRename]);
  profileBar_.add = static_cast<QPushButton*>(made[strip::kNew]);
  profileBar_.remove = static_cast<QPushButton*>(made[strip::kDelete]);
  profileBar_.program = static_cast<QLineEdit*>(made[strip::kProgram]);
  profileBar_.shapes = static_cast<QPushButton*>(made[strip::kShapes]);
  profileBar_.liveView = static_cast<QPushButton*>(made[strip::kLiveView]);
  profileBar_.stepButton = static_cast<QLineEdit*>(made[strip::kStep]);
  profileBar_.scanStep = static_cast<QPushButton*>(made[strip::kScanStep]);
  profileBar_.clearStep = static_cast<QPushButton*>(made[strip::kClearStep]);
  ui_->areas->addWidget(box);
  // Must happen before the first show, which freezes the size. A window 600 high with a strip of
  // 90 and a spacing of 6 becomes 696.
  resize(width(), height() + box->height() + ui_->areas->spacing());

  // The list answers only to the user's choice, including a choice of the profile already active.
  connect(profileBar_.list, &QComboBox::activated, this,
          [this](int index) { UserCommand([this, index] { ChooseProfile(index); }); });
  connect(profileBar_.rename, &QPushButton::clicked, this,
          [this] { UserCommand([this] { pbRenameProfileClick(profileBar_.rename); }); });
  connect(profileBar_.add, &QPushButton::clicked, this,
          [this] { UserCommand([this] { pbNewProfileClick(profileBar_.add); }); });
  connect(profileBar_.remove, &QPushButton::clicked, this,
          [this] { UserCommand([this] { pbDeleteProfileClick(profileBar_.remove); }); });
  // textEdited leaves out text set by ShowProfiles, so the model hears of each change the user
  // types and not of its own.
  connect(profileBar_.program, &QLineEdit::textEdited, this, [this](const QString& text) {
    UserCommand([&] { form_.EditProgram(text.toStdString()); });
  });
  connect(profileBar_.shapes, &QPushButton::clicked, this,
          [this] { UserCommand([this] { pbShapesClick(profileBar_.shapes); }); });
  connect(profileBar_.liveView, &QPushButton::clicked, this,
          [this] { UserCommand([this] { pbLiveViewClick(profileBar_.liveView); }); });
  connect(profileBar_.scanStep, &QPushButton::clicked, this,
          [this] { UserCommand([this] { form_.LearnStepButton(); }); });
  connect(profileBar_.clearStep, &QPushButton::clicked, this,
          [this] { UserCommand([this] { form_.ClearStepButton(); }); });
}

} // namespace zorvan
