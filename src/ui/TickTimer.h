#pragma once
// The relay's tick. Where the kernel offers a timer of its own (a timerfd), the tick wakes
// from the event loop's wait the moment its period ends, with nothing rounded to whole
// milliseconds, so a 1 ms interval keeps its 1000 ticks a second. Qt's precise timer, the
// fallback, drops every tick that its millisecond rounding makes late by a whole interval.
//
// Like Qt's timer, a tick never runs inside itself (a nested event loop in a tick skips the
// periods it spans), and the periods that passed while a tick ran are not made up.
#include <QObject>
#include <QTimer>

#include <cstdint>

class QSocketNotifier;

namespace zorvan {

class TickTimer : public QObject {
  Q_OBJECT

public:
  explicit TickTimer(QObject* parent = nullptr);
  ~TickTimer() override;
  TickTimer(const TickTimer&) = delete;
  TickTimer& operator=(const TickTimer&) = delete;

  // As QTimer's: a new interval restarts a running timer; start() restarts.
  void setInterval(int milliseconds);
  int interval() const { return interval_; }
  void start();
  void stop();
  bool isActive() const { return active_; }
  Qt::TimerType timerType() const { return Qt::PreciseTimer; }

  // Whether the ticks come from the kernel's timer (false: from Qt's precise timer).
  bool KernelTimed() const { return active_ && kernel_; }
  // Periods that ended while an earlier tick still ran, and were left out.
  uint64_t Skipped() const { return skipped_; }

signals:
  void timeout();

private:
  void OnKernelTimer();
  void Fire();
  bool ArmKernel(int milliseconds);

  int interval_ = 0;
  bool active_ = false;
  bool kernel_ = false;
  bool inTick_ = false;
  uint64_t skipped_ = 0;
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  QTimer fallback_;
};

} // namespace zorvan
