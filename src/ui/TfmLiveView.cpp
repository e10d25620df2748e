/*
 * Shows the virtual joystick's live figures in a window of their own. The constructor builds the
 * widgets and a frame timer, which showEvent starts and hideEvent stops, so a hidden view costs no
 * frames. Each frame hands the form's live figures to display_, which calls back into the widgets
 * with axis, button, hat and sending changes. The view holds no input controls and sends no edits
 * to the model.
 */
#include "TfmLiveView.h"

#include "MainForm.h"
#include "TGauge.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace zorvan {

namespace {
namespace texts = live_view;
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }
} // namespace

// Value and state labels start empty and are filled by ShowFrame, which showEvent calls before the
// timer's first tick.
TfmLiveView::TfmLiveView(MainForm& form, QWidget* parent) : QWidget(parent, Qt::Window), form_(form) {
  setObjectName(QStringLiteral("fmLiveView"));
  setWindowTitle(Text(texts::kTitle));
  auto* page = new QVBoxLayout(this);

  auto* axes = new QGroupBox(Text(texts::kAxesGroup), this);
  auto* grid = new QGridLayout(axes);
  grid->setVerticalSpacing(2);
  for (int a = 0; a < LiveFigures::kAxes; ++a) {
    AxisWidgets& w = axes_[static_cast<size_t>(a)];
    auto* name = new QLabel(Text(texts::kAxisNames[a]), axes);
    name->setStyleSheet(QStringLiteral("color: #000080;"));
    w.gauge = new TGauge(axes);
    // The range is set once here, so ShowFrame passes raw axis values to the gauge without scaling
    // them.
    w.gauge->SetRange(VirtualJoyProtocol::kAxisMin, VirtualJoyProtocol::kAxisMax);
    w.gauge->setFixedSize(185, 17);
    w.gauge->setToolTip(Text(texts::kValueTip));
    w.value = new QLabel(axes);
    // A number that changes many times a second asks for no layout.
    w.value->setFixedWidth(48);
    w.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    w.value->setToolTip(Text(texts::kValueTip));
    w.state = new QLabel(axes);
    // The longest state whole, past its indent.
    constexpr int kIndent = 8;
    // The indent shifts the text to the right, so the width below adds it twice, once as a margin
    // on the far side: a 100-pixel text gets 116 pixels.
    w.state->setIndent(kIndent);
    w.state->setMinimumWidth(
        fontMetrics().horizontalAdvance(Text(texts::StateText(LiveAxisState::WaitingForPickup))) + 2 * kIndent);
    w.state->setToolTip(Text(texts::kStateTip));
    grid->addWidget(name, a, 0);
    grid->addWidget(w.gauge, a, 1);
    grid->addWidget(w.value, a, 2);
    grid->addWidget(w.state, a, 3);
  }
  page->addWidget(axes);

  auto* buttons = new QGroupBox(Text(texts::kButtonsGroup), this);
  auto* lights = new QGridLayout(buttons);
  lights->setVerticalSpacing(0);
  for (int b = 0; b < LiveFigures::kButtons; ++b) {
    // Each block of eight buttons takes two grid rows, captions above lights. Button 10 has column
    // 2 and row 10 / 8 * 2 = 2, so its light is in row 3.
    const int column = b % 8, row = b / 8 * 2;
    auto* caption = new QLabel(QString::fromStdString(texts::ButtonCaption(b)), buttons);
    caption->setAlignment(Qt::AlignCenter);
    auto* light = new QLabel(Text(texts::kReleased), buttons);
    light->setAlignment(Qt::AlignCenter);
    light->setToolTip(Text(texts::kButtonTip));
    lights->addWidget(caption, row, column);
    lights->addWidget(light, row + 1, column);
    buttons_[static_cast<size_t>(b)] = light;
  }
  hatLabel_ = new QLabel(Text(texts::kHatLabel), buttons);
  hatLabel_->setToolTip(Text(texts::kHatTip));
  hat_ = new QLabel(buttons);
  hat_->setToolTip(Text(texts::kHatTip));
  // Sixteen buttons fill grid rows 0 to 3, so the hat gets row 4. Its text spans the seven columns
  // right of the label; more buttons would need this row moved.
  lights->addWidget(hatLabel_, 4, 0);
  lights->addWidget(hat_, 4, 1, 1, 7);
  page->addWidget(buttons);

  sending_ = new QLabel(this);
  sending_->setWordWrap(true);
  page->addWidget(sending_);

  // Only the interval is set; the timer stays idle until showEvent.
  Frames.setInterval(static_cast<int>(kDisplayFrame.count()));
  connect(&Frames, &QTimer::timeout, this, [this] { form_.Run([this] { ShowFrame(); }); });
}

// The callbacks index the widget arrays directly, so axis and button numbers must stay within the
// LiveFigures counts that sized them.
void TfmLiveView::ShowFrame() {
  display_.TakeFrame(
      form_.Live(),
      [this](int axis, int32_t value, LiveAxisState state) {
        const AxisWidgets& w = axes_[static_cast<size_t>(axis)];
        w.gauge->SetProgress(value);
        w.value->setText(QString::number(value));
        w.state->setText(Text(texts::StateText(state)));
      },
      [this](int button, bool held) {
        QLabel* light = buttons_[static_cast<size_t>(button)];
        light->setText(Text(held ? texts::kHeld : texts::kReleased));
        // An empty style sheet takes the green off again and returns the label to its normal
        // colour.
        light->setStyleSheet(held ? QStringLiteral("color: #008000;") : QString());
      },
      [this](bool hatMode, int32_t hat) {
        // In hat mode the game sees the hat instead of the last four buttons.
        for (int b = VirtualJoyProtocol::kHatFirstDigital; b < LiveFigures::kButtons; ++b)
          buttons_[static_cast<size_t>(b)]->setEnabled(!hatMode);
        // The lights above are enabled again as soon as hat mode ends, since both directions run
        // through this one callback.
        hatLabel_->setVisible(hatMode);
        hat_->setVisible(hatMode);
        hat_->setText(Text(texts::HatText(hat)));
      },
      [this](LiveSending sending) { sending_->setText(Text(texts::SendingText(sending))); });
}

void TfmLiveView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // One frame is drawn at once, so the window does not open with old or empty figures while the
  // first interval passes.
  ShowFrame();
  Frames.start();
}

void TfmLiveView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // display_ is left as it is; the ShowFrame in the next showEvent brings the widgets up to date.
  Frames.stop();
}

} // namespace zorvan
