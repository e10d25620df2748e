#include "DemoJoysticks.h"

#include <cmath>
#include <numbers>

namespace zorvan {

namespace {
constexpr uint32_t kDemoPressMs = 300;
} // namespace

int16_t DemoAxisValue(int demo, int axis, uint32_t elapsedMs) {
  // A slow swing per axis, each with its own period so that the axes do not move in step.
  const double period = 7000.0 + 2500.0 * axis + 1500.0 * demo;
  const double phase = 2.0 * std::numbers::pi * (static_cast<double>(elapsedMs) / period);
  return static_cast<int16_t>(std::lround(32767.0 * std::sin(phase + 0.7 * axis)));
}

bool DemoButtonHeld(int demo, uint32_t elapsedMs) {
  return elapsedMs % kDemoShapes[demo].pressEveryMs < kDemoPressMs;
}

} // namespace zorvan
