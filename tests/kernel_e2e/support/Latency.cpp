#include "Latency.h"

#include "EvdevReader.h"
#include "UinputStick.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

namespace zorvan::kernel {

int64_t Percentile(std::vector<int64_t> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const double rank = std::ceil(p / 100.0 * static_cast<double>(samples.size()));
  const size_t index = static_cast<size_t>(std::clamp(rank, 1.0, static_cast<double>(samples.size()))) - 1;
  return samples[index];
}

LatencySummary Summarise(const std::vector<int64_t>& samplesNs) {
  LatencySummary s;
  s.moves = samplesNs.size();
  if (samplesNs.empty()) return s;
  s.p50Us = static_cast<double>(Percentile(samplesNs, 50)) / 1000.0;
  s.p99Us = static_cast<double>(Percentile(samplesNs, 99)) / 1000.0;
  const auto [lo, hi] = std::minmax_element(samplesNs.begin(), samplesNs.end());
  s.minUs = static_cast<double>(*lo) / 1000.0;
  s.maxUs = static_cast<double>(*hi) / 1000.0;
  s.meanUs = static_cast<double>(std::accumulate(samplesNs.begin(), samplesNs.end(), int64_t{0})) /
             static_cast<double>(samplesNs.size()) / 1000.0;
  return s;
}

std::vector<int64_t> MeasureMoves(UinputStick& stick, EvdevReader& output, const MoveSeries& series) {
  std::mt19937 rng(series.seed);
  std::uniform_int_distribution<int> pause(0, std::max(series.maxPauseUs, 0));
  std::uniform_int_distribution<int> value(1000, 64000);
  std::vector<int64_t> latencies;
  latencies.reserve(static_cast<size_t>(series.moves));
  int previous = output.AbsValue(static_cast<uint16_t>(series.outputAxis));
  for (int i = 0; i < series.warmUp + series.moves; ++i) {
    int v = value(rng);
    int expected = series.inverted ? UinputStick::kAxisMax - v : v;
    if (expected == previous) {
      ++v;
      expected = series.inverted ? UinputStick::kAxisMax - v : v;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
    output.Discard();
    output.ClearFrames();
    const int64_t sent = stick.MoveAxis(series.sourceAxis, v);
    int64_t seen = 0;
    const bool answered = output.ReadUntil(std::chrono::milliseconds(series.timeoutMs), [&](const InputFrame& f) {
      for (const auto& e : f.events)
        if (e.type == EV_ABS && e.code == series.outputAxis && e.value == expected) {
          seen = e.timeNs;
          return true;
        }
      return false;
    });
    if (!answered)
      throw std::runtime_error("move " + std::to_string(i) + " to " + std::to_string(v) + " was not answered with " +
                               std::to_string(expected) + " within " + std::to_string(series.timeoutMs) + " ms");
    previous = expected;
    if (i >= series.warmUp) latencies.push_back(seen - sent);
  }
  return latencies;
}

} // namespace zorvan::kernel
