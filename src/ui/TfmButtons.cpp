/*
 * Builds the button page and carries values both ways between its widgets and the form model. The
 * constructor lays out the mapping grid, the device options and the hiding group, and connects
 * their signals. The Show methods and SetJoystickItems write the model's state into the widgets,
 * and those whose writes could fire a connected signal raise showing_ meanwhile. User edits travel
 * the other way through UserCommand, which drops them while showing_ is set and otherwise runs
 * them on the form.
 */
#include "TfmButtons.h"

#include "ButtonPagePlan.h"
#include "ButtonPageTexts.h"
#include "ListPopup.h"
#include "MainForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zorvan {

namespace {
namespace texts = button_page;
// The Qt face is the Linux one.
constexpr texts::PagePlan kPlan = texts::PlanFor(texts::PagePlatform::Linux);
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }
// Converted once and reused: ShowHeld assigns these on each change of an indicator, and copying a
// QString only shares its data.
const QString kHeld = Text(texts::kHeld);
const QString kReleased = Text(texts::kReleased);

// An index outside the list clears the selection. With three items, 2 is selected while 3 and -1
// both give -1; an empty list ends at -1 whatever is asked.
void Select(QComboBox* list, int32_t index) {
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}
} // namespace

// Qt::Window makes this a window of its own although it has a parent. Initial values are set
// before the matching connect calls, so building the page sends no edit to the form.
TfmButtons::TfmButtons(MainForm& form, QWidget* parent) : QWidget(parent, Qt::Window), form_(form) {
  setObjectName(QStringLiteral("fmButtons"));
  // A window of its own takes no font from its parent: one face for both windows, set before
  // the captions with a style of their own are made.
  if (parent != nullptr) setFont(parent->font());
  setWindowTitle(Text(texts::kTitle));
  auto* page = new QVBoxLayout(this);

  auto* map = new QGroupBox(Text(texts::kMappingGroup), this);
  auto* grid = new QGridLayout(map);
  grid->setVerticalSpacing(2);
  // Headers fill grid row 0, which is why the widgets of mapping row r go to grid row r + 1 below.
  for (int c = 0; c < 6; ++c) {
    auto* header = new QLabel(Text(texts::kHeaders[c]), map);
    header->setStyleSheet(QStringLiteral("color: #FF0000;"));
    grid->addWidget(header, 0, c);
  }
  for (int r = 0; r < kButtonRowCount; ++r) {
    RowWidgets& w = widgets_[static_cast<size_t>(r)];
    const QString name = QString::fromStdString(texts::VirtualButtonName(r));
    auto* label = new QLabel(name, map);
    label->setStyleSheet(QStringLiteral("color: #000080;"));
    w.joy = new QComboBox(map);
    w.joy->setMinimumWidth(130);
    w.joy->setToolTip(Text(texts::kJoystickTip));
    w.source = new QComboBox(map);
    for (int32_t item = 0; item < kButtonSourceItems; ++item)
      w.source->addItem(QString::fromStdString(ButtonSourceText(item)));
    // Qt selects the first item added to an empty list, so the selection is removed again: a new
    // row starts with no source.
    w.source->setCurrentIndex(-1);
    w.source->setToolTip(Text(texts::kSourceTip));
    w.scan = new QPushButton(Text(texts::kScanCaption), map);
    w.scan->setToolTip(Text(texts::kScanTip));
    w.clear = new QPushButton(Text(texts::kClear), map);
    w.clear->setToolTip(Text(texts::kClearTip));
    w.held = new QLabel(kReleased, map);
    w.held->setAlignment(Qt::AlignCenter);
    w.held->setToolTip(Text(texts::kHeldTip));
    grid->addWidget(label, r + 1, 0);
    grid->addWidget(w.joy, r + 1, 1);
    grid->addWidget(w.source, r + 1, 2);
    grid->addWidget(w.scan, r + 1, 3);
    grid->addWidget(w.clear, r + 1, 4);
    grid->addWidget(w.held, r + 1, 5);
    // Either list triggers this, and both are read afresh, so the model gets the row as a whole
    // pair. The row number is captured by value because the loop variable is gone when the signal
    // comes.
    const auto edited = [this, r] {
      const RowWidgets& row = widgets_[static_cast<size_t>(r)];
      const ButtonRow values{row.joy->currentIndex(), row.source->currentIndex()};
      UserCommand([this, r, values] { form_.EditButtonRow(r, values); });
    };
    connect(w.joy, &QComboBox::currentIndexChanged, this, edited);
    connect(w.source, &QComboBox::currentIndexChanged, this, edited);
    connect(w.scan, &QAbstractButton::clicked, this,
            [this, r] { UserCommand([this, r] { form_.LearnButtonRow(r); }); });
    connect(w.clear, &QAbstractButton::clicked, this,
            [this, r] { UserCommand([this, r] { form_.ClearButtonRow(r); }); });
  }
  page->addWidget(map);

  auto* device = new QGroupBox(Text(kPlan.deviceGroup), this);
  auto* options = new QGridLayout(device);
  hatMode_ = new QCheckBox(Text(texts::kHatMode), device);
  hatMode_->setToolTip(Text(texts::kHatModeTip));
  options->addWidget(hatMode_, 0, 0, 1, 4);
  options->addWidget(new QLabel(Text(texts::kAxesLabel), device), 1, 0, 1, 4);
  for (int slot = 0; slot < 8; ++slot) {
    auto* box = new QCheckBox(Text(texts::kAxisNames[slot]), device);
    // Ticked before toggled is connected, so this start value reaches no handler.
    box->setChecked(true);
    // Bit n of the mask stands for slot n: slot 2 is tested with 1 << 2 = 4. A box disabled here
    // stays ticked against clicks, and ShownOptions still counts it because it reads the tick and
    // not the enabled state.
    if ((VirtualJoyOptions::kAlwaysDeclared & (1u << slot)) != 0) {
      box->setEnabled(false);
      box->setToolTip(Text(texts::kAlwaysDeclaredTip));
    } else {
      box->setToolTip(Text(texts::kAxisTip));
    }
    axes_[static_cast<size_t>(slot)] = box;
    // Four boxes to a line below the hat box (row 0) and the label (row 1): slot 5 lands in row 2
    // + 5 / 4 = 3, column 1. The two lines end at row 3, so the note takes row 4.
    options->addWidget(box, 2 + slot / 4, slot % 4);
    connect(box, &QAbstractButton::toggled, this, [this] { ChooseShownOptions(); });
  }
  connect(hatMode_, &QAbstractButton::toggled, this, [this] { ChooseShownOptions(); });
  auto* note = new QLabel(Text(kPlan.deviceNote), device);
  note->setWordWrap(true);
  options->addWidget(note, 4, 0, 1, 4);
  page->addWidget(device);

  // After the device's settings, so that everything above keeps its place and tab order.
  auto* others = new QGroupBox(Text(texts::kHideGroup), this);
  auto* hiding = new QVBoxLayout(others);
  hideSticks_ = new QCheckBox(Text(texts::kHideSticks), others);
  hideSticks_->setToolTip(Text(texts::kHideSticksTip));
  hiding->addWidget(hideSticks_);
  // Where the plan leaves the box out it is hidden but still made, so ShownOptions and ShowRows
  // can use it without a null check.
  hideSticks_->setVisible(kPlan.hideSticks);
  auto* sdlLabel = new QLabel(Text(texts::kSdlLineLabel), others);
  sdlLabel->setToolTip(Text(texts::kSdlLineTip));
  hiding->addWidget(sdlLabel);
  sdlLine_ = new QLineEdit(others);
  sdlLine_->setReadOnly(true); // read-only still selects and copies
  // Here games run under Proton too: the line is a Steam launch option, and its hint says what
  // each part does.
  sdlLine_->setToolTip(Text(texts::kGameLineTip));
  sdlLabel->setBuddy(sdlLine_);
  hiding->addWidget(sdlLine_);
  connect(hideSticks_, &QAbstractButton::toggled, this, [this] { ChooseShownOptions(); });

  // After the line, so that the controls above keep their places and tab order.
  auto* ruleLabel = new QLabel(Text(texts::kHideRuleLabel), others);
  ruleLabel->setToolTip(Text(texts::kHideRuleTip));
  hiding->addWidget(ruleLabel);
  ruleSticks_ = new QListWidget(others);
  ruleSticks_->setToolTip(Text(texts::kHideRuleTip));
  // Room for about five lines of text; a longer list scrolls instead of stretching the page.
  ruleSticks_->setMaximumHeight(ruleSticks_->fontMetrics().height() * 5);
  ruleLabel->setBuddy(ruleSticks_);
  hiding->addWidget(ruleSticks_);
  auto* ruleButtons = new QHBoxLayout;
  installRule_ = new QPushButton(Text(texts::kInstallRule), others);
  installRule_->setToolTip(Text(texts::kInstallRuleTip));
  removeRule_ = new QPushButton(Text(texts::kRemoveRule), others);
  removeRule_->setToolTip(Text(texts::kRemoveRuleTip));
  ruleButtons->addWidget(installRule_);
  ruleButtons->addWidget(removeRule_);
  ruleButtons->addStretch();
  hiding->addLayout(ruleButtons);
  ruleState_ = new QLabel(others);
  ruleState_->setWordWrap(true);
  ruleState_->setTextInteractionFlags(Qt::TextSelectableByMouse); // the commands are copied from it
  hiding->addWidget(ruleState_);
  // itemChanged also fires when the program sets a tick, so ShowHideRule must hold showing_ while
  // it fills the list. The model is told the position in the list, which is the index into the
  // sticks last shown.
  connect(ruleSticks_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    const int row = ruleSticks_->row(item);
    const bool on = item->checkState() == Qt::Checked;
    UserCommand([this, row, on] { form_.ChooseHiddenStick(row, on); });
  });
  connect(installRule_, &QAbstractButton::clicked, this, [this] { UserCommand([this] { form_.InstallHideRule(); }); });
  connect(removeRule_, &QAbstractButton::clicked, this, [this] { UserCommand([this] { form_.RemoveHideRule(); }); });
  page->addWidget(others);
}

// Keeps each selection by position, not by name. Clearing a list moves its index to -1 and fires
// the edit handler; without showing_ that would reach the model as the user emptying the row. A
// position past the end of the new list becomes no selection.
void TfmButtons::SetJoystickItems(const QStringList& items) {
  showing_ = true;
  for (RowWidgets& w : widgets_) {
    const int keep = w.joy->currentIndex();
    w.joy->clear();
    w.joy->addItems(items);
    Select(w.joy, keep);
    FitPopupToItems(w.joy);
  }
  showing_ = false;
}

// A command that arrives while showing_ is set is dropped, not kept for later, because the widget
// is then only repeating what the model said.
template <class Command> void TfmButtons::UserCommand(Command&& command) {
  if (showing_) return;
  form_.Run(std::forward<Command>(command));
}

// Reads the whole option set back from the boxes. The axis mask starts from 0 so that no default
// bit survives; ticks in slots 0, 1 and 5 give 1 | 2 | 32 = 35. Eight slots just fill the uint8_t.
VirtualJoyOptions TfmButtons::ShownOptions() const {
  VirtualJoyOptions options;
  options.hatMode = hatMode_->isChecked();
  options.hideSticks = hideSticks_->isChecked();
  options.axes = 0;
  for (int slot = 0; slot < 8; ++slot)
    if (axes_[static_cast<size_t>(slot)]->isChecked()) options.axes = static_cast<uint8_t>(options.axes | 1u << slot);
  return options;
}

// One toggled box sends all the options together, so the form gets a complete set and needs no
// memory of which box changed.
void TfmButtons::ChooseShownOptions() {
  const VirtualJoyOptions options = ShownOptions();
  UserCommand([this, options] { form_.ChooseDeviceOptions(options); });
}

bool TfmButtons::Scanning() const noexcept { return form_.LearningButton(); }

// Both lists of a row and all the option boxes change one after another, and each change may fire
// its handler. showing_ covers the whole run; otherwise the model would be handed a half-updated
// mix of old and new values.
void TfmButtons::ShowRows(const ButtonRows& rows) {
  showing_ = true;
  for (size_t r = 0; r < widgets_.size(); ++r) {
    Select(widgets_[r].joy, rows.rows[r].sourceJoy);
    Select(widgets_[r].source, rows.rows[r].source);
  }
  hatMode_->setChecked(rows.device.hatMode);
  for (int slot = 0; slot < 8; ++slot)
    axes_[static_cast<size_t>(slot)]->setChecked((rows.device.DeclaredAxes() & (1u << slot)) != 0);
  hideSticks_->setChecked(rows.device.hideSticks);
  showing_ = false;
}

void TfmButtons::ShowSdlIgnoreLine(const QString& line) {
  // Writing the same text again would drop the user's selection in the field, perhaps just before
  // copying it.
  if (sdlLine_->text() == line) return;
  sdlLine_->setText(line);
  sdlLine_->setCursorPosition(0); // the line's start names what it is; its end is the same on every machine
}

// Rebuilds the list from nothing on each call, so the ticks come from chosen and not from what the
// list showed before.
void TfmButtons::ShowHideRule(const QStringList& sticks, const std::vector<bool>& chosen, bool installed,
                              const QString& state) {
  showing_ = true;
  ruleSticks_->clear();
  for (qsizetype i = 0; i < sticks.size(); ++i) {
    // Giving the list as parent adds the item at once, so the flags and tick set next already fire
    // itemChanged.
    auto* item = new QListWidgetItem(sticks[i], ruleSticks_);
    // Without the selectable flag a line can be ticked but not highlighted.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    // chosen may be shorter than sticks: a stick without an entry is left unticked. Three sticks
    // with chosen holding a single true tick the first only.
    item->setCheckState(static_cast<size_t>(i) < chosen.size() && chosen[static_cast<size_t>(i)] ? Qt::Checked
                                                                                               : Qt::Unchecked);
  }
  removeRule_->setEnabled(installed);
  ruleState_->setText(state);
  showing_ = false;
}

// The row is not checked here or in ShowHeld: it must lie between 0 and kButtonRowCount - 1.
void TfmButtons::ShowScanCaption(int row, const QString& caption) {
  widgets_[static_cast<size_t>(row)].scan->setText(caption);
}

void TfmButtons::ShowHeld(int row, bool held) {
  RowWidgets& w = widgets_[static_cast<size_t>(row)];
  if (w.lit == held) return; // the tick calls this sixteen times; repaint only on a change
  // lit starts false and the label starts with the released text, so the two agree from the first
  // call; change them together.
  w.lit = held;
  w.held->setText(held ? kHeld : kReleased);
  w.held->setStyleSheet(held ? QStringLiteral("color: #008000;") : QString());
}

} // namespace zorvan
