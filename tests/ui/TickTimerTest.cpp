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
template <class Done> bool LoopUntil(Done done, int deadlineMs = 10000) {
  QElapsedTimer wall;
  wall.start();
  while (!done() && wall.elapsed() < deadlineMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// Serves the event loop for a while, long enough for a 1 ms timer to tick many times.
void ServeFor(int ms) {
  LoopUntil([] { return false; }, ms);
}

// A timer and the count of its ticks.
struct Counted {
  TickTimer timer;
  int ticks = 0;
  Counted() {
    QObject::connect(&timer, &TickTimer::timeout, [this] { ++ticks; });
  }
};

TEST(TickTimerTest, TicksFromTheKernelTimerForEveryPositiveInterval) {
  for (const int interval : {1, 5, 1000}) {
    Counted counted;
    TickTimer& timer = counted.timer;
    timer.setInterval(interval);
    timer.start();
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), interval);
    EXPECT_EQ(timer.timerType(), Qt::PreciseTimer);
#ifdef __linux__
    EXPECT_TRUE(timer.KernelTimed()) << interval;
#endif
    if (interval < 1000) {
      EXPECT_TRUE(LoopUntil([&counted] { return counted.ticks >= 3; })) << interval;
    }
  }
}

TEST(TickTimerTest, ANewIntervalTakesEffectAtOnceOnARunningTimer) {
  Counted counted;
  counted.timer.setInterval(100000);
  counted.timer.start();
  counted.timer.setInterval(1);
  EXPECT_TRUE(counted.timer.isActive());
  EXPECT_TRUE(LoopUntil([&counted] { return counted.ticks >= 3; })) << "still waiting out the old interval";
}

TEST(TickTimerTest, NothingTicksAfterStopEvenForPeriodsThatEndedBefore) {
  Counted counted;
  TickTimer& timer = counted.timer;
  timer.setInterval(1);
  timer.start();
  // Several periods end while the loop is not served; they are pending when the timer stops.
  std::this_thread::sleep_for(20ms);
  timer.stop();
  EXPECT_FALSE(timer.isActive());
  EXPECT_FALSE(timer.KernelTimed());
  ServeFor(50);
  EXPECT_EQ(counted.ticks, 0);

  // Started again, the periods counted before the stop are not handed out as one late tick.
  timer.setInterval(1000);
  timer.start();
  ServeFor(50);
  EXPECT_EQ(counted.ticks, 0);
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
  Counted zero;
  zero.timer.setInterval(0);
  zero.timer.start();
  EXPECT_TRUE(zero.timer.isActive());
  EXPECT_FALSE(zero.timer.KernelTimed());
  EXPECT_TRUE(LoopUntil([&zero] { return zero.ticks >= 3; }));

  // Qt refuses to start a negative interval: nothing ticks, as before.
  Counted negative;
  negative.timer.setInterval(-5);
  negative.timer.start();
  EXPECT_FALSE(negative.timer.KernelTimed());
  ServeFor(50);
  EXPECT_EQ(negative.ticks, 0);
}

} // namespace
} // namespace zorvan
