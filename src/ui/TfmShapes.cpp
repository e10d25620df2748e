/*
 * Builds the shape page from a table of controls and keeps it in step with the form model. A
 * user's edit, copy, scan or drag goes to the model through its guarded Run, and ShowFrame then
 * reads the model back into the widgets; no shape rule is decided here. The plot widget only
 * paints the curve and dot it was last given and reports drags of its handles through onDrag.
 * While the page is visible a timer repeats ShowFrame, which refills the controls only when the
 * model's revision has moved but refreshes the dot and the live text each time.
 */
#include "TfmShapes.h"

#include "ListPopup.h"
#include "MainForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace zorvan {

namespace {
namespace page = shape_page;
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// An index outside the list clears the selection: with 6 items, 5 selects the last one, while 6 or
// -1 leaves none selected.
void Select(QComboBox* list, int32_t index) {
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}
// Text set only when it differs, so that a field being typed in keeps its cursor.
void SetText(QLineEdit* edit, const std::string& text) {
  const QString wanted = QString::fromStdString(text);
  if (edit->text() != wanted) edit->setText(wanted);
}
} // namespace

TShapePlot::TShapePlot(QWidget* parent) : QWidget(parent) {}

// An unchanged plot asks for no repaint. ShowDot does the same, which matters more there because
// each display frame calls it.
void TShapePlot::ShowPlot(const ShapePlot& plot) {
  if (plot == plot_) return;
  plot_ = plot;
  update();
}

void TShapePlot::ShowDot(const ShapeDot& dot) {
  if (dot == dot_) return;
  dot_ = dot;
  update();
}

void TShapePlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // One unit of border around the square of kPlotSide.
  painter.fillRect(rect(), Qt::white);
  painter.setPen(Qt::black);
  // A one-unit pen draws a rectangle one unit beyond its width and height, so the rectangle is
  // shrunk by one to keep the right and bottom edges inside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  // From here on, painting is in plot coordinates, with 0 just inside the border. PlotPlace takes
  // off the same unit from mouse positions, so the two must change together.
  painter.translate(1, 1);
  // Both ends of a band belong to it, hence the + 1: from 10 to 12 fills three columns. The height
  // has it too, as plot coordinates run from 0 to kPlotSide inclusive.
  for (const PlotBand& band : plot_.bands)
    painter.fillRect(band.from, 0, band.to - band.from + 1, kPlotSide + 1, QColor(0xD8, 0xD8, 0xD8));
  painter.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1, Qt::DotLine));
  // Widget y grows downwards, so this diagonal rises from the bottom left to the top right, where
  // output equals input.
  painter.drawLine(0, kPlotSide, kPlotSide, 0);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x00, 0x00, 0x80), 2));
  QPolygon line;
  for (const PlotPoint& p : plot_.curve) line << QPoint(p.x, p.y);
  painter.drawPolyline(line);
  painter.setPen(QPen(QColor(0x00, 0x00, 0x80), 1));
  painter.setBrush(Qt::white);
  for (const PlotPoint& p : plot_.handles) painter.drawRect(p.x - 3, p.y - 3, 6, 6);
  // Painted last so that the dot lies over the curve and the handles.
  if (dot_.shown) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::red);
    painter.drawEllipse(QPoint(dot_.at.x, dot_.at.y), 4, 4);
  }
}

namespace {
// Inside the one-unit border.
PlotPoint PlotPlace(const QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  return {at.x() - 1, at.y() - 1};
}
} // namespace

void TShapePlot::mousePressEvent(QMouseEvent* event) {
  // A negative dragged_ means no drag. Pressing another button during a drag also sets it to -1,
  // so later moves are ignored.
  dragged_ = event->button() == Qt::LeftButton ? HandleAt(plot_, PlotPlace(event)) : -1;
}

void TShapePlot::mouseMoveEvent(QMouseEvent* event) {
  // Qt keeps sending moves to the pressed widget after the pointer leaves it, so the place can be
  // negative or beyond kPlotSide. It is passed on unclamped.
  if (dragged_ >= 0 && onDrag) onDrag(dragged_, PlotPlace(event));
}

void TShapePlot::mouseReleaseEvent(QMouseEvent* event) {
  // The release position is reported as well, so the handle ends where the button went up even if
  // no move came for that spot.
  if (dragged_ >= 0 && onDrag) onDrag(dragged_, PlotPlace(event));
  dragged_ = -1;
}

TfmShapes::TfmShapes(MainForm& form, QWidget* parent) : QWidget(parent, Qt::Window), form_(form) {
  setObjectName(QStringLiteral("fmShapes"));
  setWindowTitle(Text(page::kTitle));
  setFixedSize(page::kWidth, page::kHeight);
  for (size_t i = 0; i < controls_.size(); ++i) {
    const page::Control& c = page::kControls[i];
    QWidget* w = nullptr;
    switch (c.kind) {
    case page::Kind::Label: w = new QLabel(Text(c.text), this); break;
    case page::Kind::List: w = new QComboBox(this); break;
    case page::Kind::Check: w = new QCheckBox(Text(c.text), this); break;
    case page::Kind::Edit: w = new QLineEdit(this); break;
    case page::Kind::Button: w = new QPushButton(Text(c.text), this); break;
    case page::Kind::Plot: w = plot_ = new TShapePlot(this); break;
    case page::Kind::Live: w = new QLabel(this); break;
    case page::Kind::Fault: {
      auto* fault = new QLabel(this);
      fault->setWordWrap(true);
      fault->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      fault->setStyleSheet(QStringLiteral("color: #C00000;"));
      w = fault;
      break;
    }
    }
    w->setObjectName(Text(c.name));
    w->setGeometry(c.x, c.y, c.width, c.height);
    if (c.tip) w->setToolTip(Text(c.tip));
    controls_[i] = w;
  }
  // An item's position is the number exchanged with the model, so the order of these name tables
  // carries meaning. The second joystick's list is left out here because SetJoystickItems fills
  // and fits it.
  for (const char* name : page::kRowNames) List(page::kRow)->addItem(Text(name));
  for (const char* name : page::kAxisNames) List(page::kSecondAxis)->addItem(Text(name));
  for (const char* name : page::kMergeNames) List(page::kMerge)->addItem(Text(name));
  for (const char* name : page::kCurveNames) List(page::kCurve)->addItem(Text(name));
  for (page::Index list : {page::kRow, page::kSecondAxis, page::kMerge, page::kCurve}) FitPopupToItems(List(list));

  // Only the user's own edits are commands: activated, clicked and textEdited never fire for
  // what the model shows.
  connect(List(page::kRow), &QComboBox::activated, this, [this](int row) {
    // ShowFrame follows each command so that its result appears at once instead of at the timer's
    // next turn.
    form_.Run([&] { form_.ChooseShapeRow(row); });
    ShowFrame();
  });
  for (page::Index list : {page::kSecondJoy, page::kSecondAxis, page::kMerge, page::kCurve})
    connect(List(list), &QComboBox::activated, this, [this] { Edited(); });
  for (page::Index check : {page::kSecond, page::kSecondInvert, page::kSymmetric})
    connect(Check(check), &QCheckBox::clicked, this, [this] { Edited(); });
  for (page::Index edit : {page::kDeadLow, page::kDeadCentreLow, page::kDeadCentreHigh, page::kDeadHigh, page::kExpo,
                           page::kPoints})
    connect(Edit(edit), &QLineEdit::textEdited, this, [this] { Edited(); });
  connect(Button(page::kScanSecond), &QAbstractButton::clicked, this, [this] {
    form_.Run([this] { form_.LearnSecondSource(); });
    ShowFrame();
  });
  connect(Button(page::kCopy), &QAbstractButton::clicked, this, [this] {
    uint32_t rows = 0;
    // Bit r stands for row r: ticking rows 0 and 2 gives 1 + 4 = 5. The copy boxes must therefore
    // have consecutive indexes, in row order, from kCopyFirst.
    for (int r = 0; r < kMappingRowCount; ++r)
      if (Check(static_cast<page::Index>(page::kCopyFirst + r))->isChecked()) rows |= 1u << r;
    form_.Run([this, rows] { form_.CopyShapeToRows(rows); });
    ShowFrame();
  });

  plot_->onDrag = [this](int32_t handle, PlotPoint to) {
    form_.Run([&] { form_.DragShapePoint(handle, to); });
    ShowFrame();
  };

  // Only the interval is set here; showEvent starts the timer and hideEvent stops it, so a hidden
  // page does no display work.
  Frames.setInterval(static_cast<int>(kDisplayFrame.count()));
  connect(&Frames, &QTimer::timeout, this, [this] { ShowFrame(); });
}

// These casts are unchecked: the kind the control table gives an index must match the accessor
// used for it.
QComboBox* TfmShapes::List(page::Index index) const { return static_cast<QComboBox*>(Control(index)); }
QCheckBox* TfmShapes::Check(page::Index index) const { return static_cast<QCheckBox*>(Control(index)); }
QLineEdit* TfmShapes::Edit(page::Index index) const { return static_cast<QLineEdit*>(Control(index)); }
QAbstractButton* TfmShapes::Button(page::Index index) const { return static_cast<QAbstractButton*>(Control(index)); }
QLabel* TfmShapes::Label(page::Index index) const { return static_cast<QLabel*>(Control(index)); }

void TfmShapes::SetJoystickItems(const QStringList& items) {
  QComboBox* list = List(page::kSecondJoy);
  // Clearing the list loses the selection, so it is saved first. It is restored by position, not
  // by name: position 2 survives in a list of three, but with two items left the list ends without
  // a selection, as it does if nothing was selected before.
  const int keep = list->currentIndex();
  list->clear();
  list->addItems(items);
  list->setCurrentIndex(keep < list->count() ? keep : -1);
  FitPopupToItems(list);
}

// Reads all the fields, disabled ones included. Texts go over unparsed, and a list without a
// selection gives -1.
ShapeDraft TfmShapes::DraftFromControls() const {
  ShapeDraft d;
  d.merged = Check(page::kSecond)->isChecked();
  d.secondJoy = List(page::kSecondJoy)->currentIndex();
  d.secondAxis = List(page::kSecondAxis)->currentIndex();
  d.secondInvert = Check(page::kSecondInvert)->isChecked();
  d.op = List(page::kMerge)->currentIndex();
  for (size_t i = 0; i < d.dead.size(); ++i) d.dead[i] = Edit(page::kDeadEdits[i])->text().toStdString();
  d.curve = List(page::kCurve)->currentIndex();
  d.expo = Edit(page::kExpo)->text().toStdString();
  d.points = Edit(page::kPoints)->text().toStdString();
  d.symmetric = Check(page::kSymmetric)->isChecked();
  return d;
}

// The whole page is sent, not just the field that changed, so the untouched controls must already
// show the model's values or they would overwrite them.
void TfmShapes::Edited() {
  const ShapeDraft draft = DraftFromControls();
  form_.Run([&] { form_.EditShape(draft); });
  ShowFrame();
}

void TfmShapes::ShowState(const ShapePageState& state) {
  Select(List(page::kRow), state.row);
  const ShapeDraft& d = state.draft;
  Check(page::kSecond)->setChecked(d.merged);
  Select(List(page::kSecondJoy), d.secondJoy);
  Select(List(page::kSecondAxis), d.secondAxis);
  Check(page::kSecondInvert)->setChecked(d.secondInvert);
  Select(List(page::kMerge), d.op);
  for (size_t i = 0; i < d.dead.size(); ++i) SetText(Edit(page::kDeadEdits[i]), d.dead[i]);
  Select(List(page::kCurve), d.curve);
  SetText(Edit(page::kExpo), d.expo);
  SetText(Edit(page::kPoints), d.points);
  Check(page::kSymmetric)->setChecked(d.symmetric);
  // The exponent field works only with the Expo curve, the points and the symmetry box only with
  // Points; any other choice disables all three but leaves their contents in place.
  const bool expo = d.curve == static_cast<int32_t>(TCurveKind::Expo);
  const bool points = d.curve == static_cast<int32_t>(TCurveKind::Points);
  Edit(page::kExpo)->setEnabled(expo);
  Edit(page::kPoints)->setEnabled(points);
  Check(page::kSymmetric)->setEnabled(points);
  Button(page::kScanSecond)->setText(Text(state.scanCaption));
  Label(page::kFault)->setText(QString::fromStdString(state.fault));
  // The row the page edits is no target of its own copy.
  for (int r = 0; r < kMappingRowCount; ++r)
    Check(static_cast<page::Index>(page::kCopyFirst + r))->setEnabled(r != state.row);
  plot_->ShowPlot(state.plot);
}

void TfmShapes::ShowFrame() {
  ShapeDot dot;
  form_.Run([&] { dot = form_.ShapeFrame(); });
  // Read after ShapeFrame, so a change to the page made by that call is already shown in this
  // frame.
  const ShapePageState& state = form_.ShapePage();
  // shown_ forces the first fill, whatever revision the model starts with. After that, a change to
  // the page state reaches the controls only if its revision changes too.
  if (!shown_ || state.revision != shownRevision_) {
    shown_ = true;
    shownRevision_ = state.revision;
    ShowState(state);
  }
  plot_->ShowDot(dot);
  Label(page::kLive)->setText(QString::fromStdString(page::LiveText(dot)));
}

void TfmShapes::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Fills the page before the timer's first timeout, so it doesn't open with old values for one
  // interval.
  ShowFrame();
  Frames.start();
}

void TfmShapes::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  Frames.stop();
}

} // namespace zorvan
