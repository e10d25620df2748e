/*
 * Times how long an output device takes to answer a stick's moves, and condenses the samples.
 * MeasureInTurns draws a value and a pause for each move and hands them to MoveOnce, which writes
 * the value and waits for the matching event. MeasureMoves is the same run with a single lane. An
 * unanswered move throws, and the samples gathered so far are lost with it.
 */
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

// Takes a copy because it sorts. With 5 samples and p = 50 the rank is ceil(2.5) = 3, so index 2;
// the clamp keeps p = 0 from giving rank 0 and an index below zero.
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

namespace {

// One move of one lane to a fresh value; its latency in ns.
int64_t MoveOnce(const Lane& lane, int v, int timeoutMs, int index) {
  int expected = lane.inverted ? UinputStick::kAxisMax - v : v;
  // The kernel drops an axis event that repeats the current value, so such a move would never be
  // answered. Inverted, v = 1000 expects 64535; if the output already holds that, v becomes 1001
  // and 64534 is expected.
  if (expected == lane.output.AbsValue(static_cast<uint16_t>(lane.outputAxis))) {
    ++v;
    expected = lane.inverted ? UinputStick::kAxisMax - v : v;
  }
  // Both calls come before the write, as clearing afterwards could throw away the answer itself.
  lane.output.Discard();
  lane.output.ClearFrames();
  const int64_t sent = lane.stick.MoveAxis(lane.sourceAxis, v);
  int64_t seen = 0;
  const bool answered = lane.output.ReadUntil(std::chrono::milliseconds(timeoutMs), [&](const InputFrame& f) {
    for (const auto& e : f.events)
      if (e.type == EV_ABS && e.code == lane.outputAxis && e.value == expected) {
        seen = e.timeNs;
        return true;
      }
    return false;
  });
  if (!answered)
    throw std::runtime_error("move " + std::to_string(index) + " to " + std::to_string(v) + " was not answered with " +
                             std::to_string(expected) + " within " + std::to_string(timeoutMs) + " ms");
  // Meaningful only while both stamps use one clock: sent is CLOCK_MONOTONIC, so the reader's
  // event times must be too.
  return seen - sent;
}

} // namespace

std::vector<int64_t> MeasureMoves(UinputStick& stick, EvdevReader& output, const MoveSeries& series) {
  return MeasureInTurns({Lane{stick, output, series.sourceAxis, series.outputAxis, series.inverted}}, series).front();
}

std::vector<std::vector<int64_t>> MeasureInTurns(const std::vector<Lane>& lanes, const MoveSeries& series) {
  std::mt19937 rng(series.seed);
  // A negative upper bound would be undefined for the distribution, hence the max with 0.
  std::uniform_int_distribution<int> pause(0, std::max(series.maxPauseUs, 0));
  // Stopping at 64000 leaves room below kAxisMax for the extra step MoveOnce may add.
  std::uniform_int_distribution<int> value(1000, 64000);
  std::vector<std::vector<int64_t>> latencies(lanes.size());
  for (auto& l : latencies) l.reserve(static_cast<size_t>(std::max(series.moves, 0)));
  for (int turn = 0; turn < series.warmUp + series.moves; ++turn)
    for (size_t k = 0; k < lanes.size(); ++k) {
      // With three lanes, turn 0 runs 0, 1, 2 and turn 1 runs 1, 2, 0. Samples are stored by lane,
      // not by running order, so index k stays turn k for all.
      const size_t lane = (static_cast<size_t>(turn) + k) % lanes.size();
      const int v = value(rng);
      std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
      const int64_t ns = MoveOnce(lanes[lane], v, series.timeoutMs, turn);
      if (turn >= series.warmUp) latencies[lane].push_back(ns);
    }
  return latencies;
}

// Negative where `a` was faster. The pairs mean something when both come from the same
// MeasureInTurns call, where equal indexes share a turn.
std::vector<int64_t> PairedDifferences(const std::vector<int64_t>& a, const std::vector<int64_t>& b) {
  std::vector<int64_t> d;
  const size_t n = std::min(a.size(), b.size());
  d.reserve(n);
  for (size_t k = 0; k < n; ++k) d.push_back(a[k] - b[k]);
  return d;
}

} // namespace zorvan::kernel
