// The relay's tick timer: what it promises beyond "it fires", without measuring time (the
// rate it keeps is a benchmark's matter).
#include "TickTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zorvan {
namespace {

using namespace std::chrono_literals;

// Turns the event loop until done() or a generous deadline, which only a fault reaches.
template <class Done> bool LoopUntil(Done done) {
  QElapsedTimer wall;
  wall.start();
  while (!done() && wall.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

TEST(TickTimerTest, TicksFromTheKernelTimerForEveryPositiveInterval) {
  for (const int interval : {1, 5, 1000}) {
    TickTimer timer;
    int ticks = 0;
    QObject::connect(&timer, &TickTimer::timeout, [&ticks] { ++ticks; });
    timer.setInterval(interval);
    timer.start();
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), interval);
    EXPECT_EQ(timer.timerType(), Qt::PreciseTimer);
#ifdef __linux__
    EXPECT_TRUE(timer.KernelTimed()) << interval;
#endif
    if (interval < 1000) {
      EXPECT_TRUE(LoopUntil([&ticks] { return ticks >= 3; })) << interval;
    }
  }
}

TEST(TickTimerTest, NothingTicksAfterStopEvenForPeriodsThatEndedBefore) {
  TickTimer timer;
  int ticks = 0;
  QObject::connect(&timer, &TickTimer::timeout, [&ticks] { ++ticks; });
  timer.setInterval(1);
  timer.start();
  // Several periods end while the loop is not served; they are pending when the timer stops.
  std::this_thread::sleep_for(20ms);
  timer.stop();
  EXPECT_FALSE(timer.isActive());
  EXPECT_FALSE(timer.KernelTimed());
  QElapsedTimer wall;
  wall.start();
  while (wall.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(ticks, 0);

  // Started again, the periods counted before the stop are not handed out as one late tick.
  timer.setInterval(1000);
  timer.start();
  wall.restart();
  while (wall.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(timer.Skipped(), 0u);
}

TEST(TickTimerTest, ATickThatServesTheLoopIsNotEnteredAgainAndSkipsWhatItSpans) {
  TickTimer timer;
  int depth = 0;
  int deepest = 0;
  int ticks = 0;
  QObject::connect(&timer, &TickTimer::timeout, [&] {
    ++ticks;
    deepest = std::max(deepest, ++depth);
    if (ticks == 1) {
      // A box shown from a tick runs a loop of its own while periods go by.
      QEventLoop nested;
      QTimer::singleShot(30, &nested, &QEventLoop::quit);
      nested.exec();
    }
    --depth;
  });
  timer.setInterval(1);
  timer.start();
  ASSERT_TRUE(LoopUntil([&ticks] { return ticks >= 3; }));
  EXPECT_EQ(deepest, 1);
#ifdef __linux__
  EXPECT_GE(timer.Skipped(), 10u) << "the periods of the nested loop are left out, not made up";
#endif
}

TEST(TickTimerTest, IntervalsOfZeroAndBelowKeepQtsMeaning) {
  TickTimer zero;
  int ticks = 0;
  QObject::connect(&zero, &TickTimer::timeout, [&ticks] { ++ticks; });
  zero.setInterval(0);
  zero.start();
  EXPECT_TRUE(zero.isActive());
  EXPECT_FALSE(zero.KernelTimed());
  EXPECT_TRUE(LoopUntil([&ticks] { return ticks >= 3; }));

  // Qt refuses to start a negative interval: nothing ticks, as before.
  TickTimer negative;
  int negativeTicks = 0;
  QObject::connect(&negative, &TickTimer::timeout, [&negativeTicks] { ++negativeTicks; });
  negative.setInterval(-5);
  negative.start();
  EXPECT_FALSE(negative.KernelTimed());
  QElapsedTimer wall;
  wall.start();
  while (wall.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(negativeTicks, 0);
}

} // namespace
} // namespace zorvan
