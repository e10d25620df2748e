#pragma once
// Holds a top-level window to at most one repaint per interval. Widgets still mark what
// changed at once; what gathers meanwhile is painted together at the next allowed moment.
// A status shown on every 1 ms tick thus costs one paint per frame, not one per tick, and
// the ticks are not kept waiting behind paints nobody can see.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>

class QWidget;

namespace zorvan {

class PaintPacer : public QObject {
  Q_OBJECT

public:
  // Watches window, whose repaints Qt starts with an UpdateRequest event to it.
  PaintPacer(QWidget& window, std::chrono::milliseconds interval);

  // Paints what is held back if its moment has come. The tick calls it last, so that a paint
  // follows a tick at once instead of falling at any moment between two ticks and holding
  // up the next one.
  void PaintIfDue();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void PaintDeferred();

  QWidget& window_;
  std::chrono::nanoseconds interval_;
  QElapsedTimer sinceLastPaint_;
  QTimer deferred_;
};

} // namespace zorvan
