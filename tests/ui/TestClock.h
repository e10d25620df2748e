#pragma once
// A clock for the display's pacing that moves only when a test moves it.
#include "PaintPacer.h"

#include <chrono>

namespace zorvan::test {

struct TestClock {
  std::chrono::nanoseconds now{std::chrono::hours(1)};
  PaceClock Fn() {
    return [this] { return now; };
  }
  void Advance(std::chrono::milliseconds by) { now += by; }
};

} // namespace zorvan::test
