#include "TickTimer.h"

#include <QSocketNotifier>

#ifdef __linux__
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#endif

namespace zorvan {

TickTimer::TickTimer(QObject* parent) : QObject(parent) {
  fallback_.setTimerType(Qt::PreciseTimer);
  connect(&fallback_, &QTimer::timeout, this, &TickTimer::Fire);
#ifdef __linux__
  fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd_ >= 0) {
    notifier_ = new QSocketNotifier(static_cast<qintptr>(fd_), QSocketNotifier::Read, this);
    notifier_->setEnabled(false);
    connect(notifier_, &QSocketNotifier::activated, this, &TickTimer::OnKernelTimer);
  }
#endif
}

TickTimer::~TickTimer() {
  stop();
  delete notifier_;
#ifdef __linux__
  if (fd_ >= 0) ::close(fd_);
#endif
}

void TickTimer::setInterval(int milliseconds) {
  interval_ = milliseconds;
  fallback_.setInterval(milliseconds);
  if (kernel_) start();
}

void TickTimer::start() {
  stop();
  active_ = true;
  // A zero or negative interval keeps Qt's meaning (every turn of the loop, or no start).
  kernel_ = interval_ > 0 && ArmKernel(interval_);
  if (kernel_) return;
  fallback_.start();
  active_ = fallback_.isActive();
}

void TickTimer::stop() {
  fallback_.stop();
  if (kernel_) ArmKernel(0);
  kernel_ = false;
  active_ = false;
}

bool TickTimer::ArmKernel(int milliseconds) {
#ifdef __linux__
  if (fd_ < 0 || !notifier_) return false;
  itimerspec period{};
  period.it_interval.tv_sec = milliseconds / 1000;
  period.it_interval.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  period.it_value = period.it_interval;
  // Setting the timer also clears the periods it counted, so none from before ticks after.
  if (timerfd_settime(fd_, 0, &period, nullptr) != 0) return false;
  notifier_->setEnabled(milliseconds > 0);
  return true;
#else
  (void)milliseconds;
  return false;
#endif
}

void TickTimer::OnKernelTimer() {
#ifdef __linux__
  uint64_t expired = 0;
  ssize_t got = 0;
  do {
    got = ::read(fd_, &expired, sizeof expired);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof expired) || expired == 0) return;
  if (inTick_) {
    skipped_ += expired;
    return;
  }
  skipped_ += expired - 1;
  Fire();
#endif
}

void TickTimer::Fire() {
  if (inTick_) return;
  inTick_ = true;
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{inTick_};
  emit timeout();
}

} // namespace zorvan
