#include "PaintPacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace zorvan {

PaintPacer::PaintPacer(QWidget& window, std::chrono::milliseconds interval)
    : window_(window), interval_(interval) {
  deferred_.setSingleShot(true);
  connect(&deferred_, &QTimer::timeout, this, &PaintPacer::PaintDeferred);
  window_.installEventFilter(this);
}

bool PaintPacer::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &window_ || event->type() != QEvent::UpdateRequest) return false;
  const std::chrono::nanoseconds since(sinceLastPaint_.isValid() ? sinceLastPaint_.nsecsElapsed() : 0);
  if (!sinceLastPaint_.isValid() || since >= interval_) {
    sinceLastPaint_.start();
    deferred_.stop();
    return false;
  }
  // Qt sends no further request until this one is served; the deferred paint serves it.
  // Ticks that come often enough serve it first (PaintIfDue); the timer waits one interval
  // longer, for when no tick comes.
  if (!deferred_.isActive())
    deferred_.start(std::chrono::ceil<std::chrono::milliseconds>(2 * interval_ - since));
  return true;
}

void PaintPacer::PaintIfDue() {
  if (!deferred_.isActive() || !sinceLastPaint_.isValid()) return;
  if (std::chrono::nanoseconds(sinceLastPaint_.nsecsElapsed()) < interval_) return;
  deferred_.stop();
  PaintDeferred();
}

void PaintPacer::PaintDeferred() {
  sinceLastPaint_.invalidate();
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(&window_, &request);
}

} // namespace zorvan
