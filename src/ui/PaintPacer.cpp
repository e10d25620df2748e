#include "PaintPacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace zorvan {

PaceClock SteadyPaceClock() {
  return [] { return std::chrono::steady_clock::now().time_since_epoch(); };
}

PaintPacer::PaintPacer(QWidget& window, std::chrono::milliseconds interval, PaceClock clock)
    : window_(window), interval_(interval), clock_(std::move(clock)) {
  deferred_.setSingleShot(true);
  connect(&deferred_, &QTimer::timeout, this, &PaintPacer::OnDeferredTimeout);
  window_.installEventFilter(this);
}

bool PaintPacer::FrameDue() const { return !lastPaint_ || clock_() - *lastPaint_ >= interval_; }

bool PaintPacer::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &window_ || event->type() != QEvent::UpdateRequest) return false;
  const std::chrono::nanoseconds now = clock_();
  if (!lastPaint_ || now - *lastPaint_ >= interval_) {
    lastPaint_ = now;
    deferred_.stop();
    // What the hook changes joins this paint: Qt collects the dirty regions only after it.
    if (beforePaint_) beforePaint_();
    return false;
  }
  // Qt sends no further request until this one is served; the deferred paint serves it.
  // Ticks that come often enough serve it first (PaintIfDue); the timer waits one interval
  // longer, for when no tick comes.
  if (!deferred_.isActive())
    deferred_.start(std::chrono::ceil<std::chrono::milliseconds>(2 * interval_ - (now - *lastPaint_)));
  return true;
}

void PaintPacer::PaintIfDue() {
  if (!deferred_.isActive() || !FrameDue()) return;
  deferred_.stop();
  PaintDeferred();
}

void PaintPacer::OnDeferredTimeout() {
  // The timer runs on the wall clock; the pacing follows the pacer's own.
  if (!FrameDue()) {
    deferred_.start(std::chrono::ceil<std::chrono::milliseconds>(interval_ - (clock_() - *lastPaint_)));
    return;
  }
  PaintDeferred();
}

void PaintPacer::PaintDeferred() {
  lastPaint_.reset();
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(&window_, &request);
}

} // namespace zorvan
