#include "TGauge.h"

#include "Exception.h"
#include "GaugeScale.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <limits>
#include <string>

namespace zorvan {

namespace {
Exception OutOfRange(int64_t low, int64_t high) {
  return Exception("Value must be between " + std::to_string(low) + " and " +
                   std::to_string(high));
}
} // namespace

TGauge::TGauge(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGauge::SetMinValue(int32_t value) {
  if (value == min_) return;
  if (value > max_) throw OutOfRange(std::numeric_limits<int32_t>::min(), max_);
  min_ = value;
  progress_ = std::max(progress_, min_);
  update();
}

void TGauge::SetMaxValue(int32_t value) {
  if (value == max_) return;
  if (value < min_) throw OutOfRange(min_, std::numeric_limits<int32_t>::max());
  max_ = value;
  progress_ = std::min(progress_, max_);
  update();
}

void TGauge::SetRange(int32_t min, int32_t max) {
  // Refused as setting that maximum below that minimum would be; the gauge keeps its range.
  if (min > max) throw Exception(InvertedGaugeRangeMessage(min));
  if (min > max_) {
    SetMaxValue(max);
    SetMinValue(min);
  } else {
    SetMinValue(min);
    SetMaxValue(max);
  }
}

void TGauge::SetProgress(int32_t value) {
  value = std::clamp(value, min_, max_);
  if (blank_) {
    blank_ = false;
    progress_ = value;
    update();
    return;
  }
  if (value == progress_) return;
  const int percentBefore = PercentDone();
  const int filledBefore = FilledWidth(width() - 2);
  progress_ = value;
  // Every tick sets six gauges; repaint only when the picture changes.
  if (PercentDone() != percentBefore || FilledWidth(width() - 2) != filledBefore) update();
}

void TGauge::Clear() {
  if (blank_) return;
  blank_ = true;
  progress_ = min_;
  update();
}

int TGauge::PercentDone() const noexcept { return GaugePercent(progress_, min_, max_); }

int TGauge::FilledWidth(int width) const noexcept { return GaugeFilled(progress_, min_, max_, width); }

void TGauge::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) shownPercent_ = -1; // lay the text out anew
}

void TGauge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect outer = rect();
  p.fillRect(outer, Qt::black);
  const QRect inner = outer.adjusted(1, 1, -1, -1);
  p.fillRect(inner, Qt::white);
  if (blank_) return;

  const QRect bar(inner.left(), inner.top(), FilledWidth(inner.width()), inner.height());
  p.fillRect(bar, Qt::black);

  // The text is black over the empty part and white over the bar.
  const int percent = PercentDone();
  if (percent != shownPercent_) {
    percentText_.setText(QString::asprintf("%d%%", percent));
    percentText_.setTextFormat(Qt::PlainText);
    percentText_.prepare(QTransform(), font());
    shownPercent_ = percent;
  }
  const QSizeF size = percentText_.size();
  const QPointF at(inner.left() + (inner.width() - size.width()) / 2.0,
                   inner.top() + (inner.height() - size.height()) / 2.0);
  p.setPen(Qt::black);
  p.drawStaticText(at, percentText_);
  p.setClipRect(bar);
  p.setPen(Qt::white);
  p.drawStaticText(at, percentText_);
}

} // namespace zorvan
