#pragma once
// What every benchmark with a uinput stick starts with.
#include "EvdevReader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace zorvan::kernel {

// Skips the benchmark, with the reason, where no uinput stick can be joystick 0 here.
inline bool SkippedWithoutStickBench(benchmark::State& state) {
  const std::string why = WhyNoStickBench();
  if (why.empty()) return false;
  state.SkipWithError(why.c_str());
  for (auto _ : state) {
  }
  return true;
}

} // namespace zorvan::kernel
