#pragma once
// Stick-to-virtual-joystick latency: the time from a write on the stick's device to the kernel's
// timestamp of the matching event on the output device.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvan::kernel {

class UinputStick;
class EvdevReader;

struct LatencySummary {
  std::size_t moves = 0;
  double p50Us = 0, p99Us = 0, minUs = 0, maxUs = 0, meanUs = 0;
};

// Nearest-rank percentile (p in 0..100] of the samples; 0 for no samples.
int64_t Percentile(std::vector<int64_t> samples, double p);
LatencySummary Summarise(const std::vector<int64_t>& samplesNs);

struct MoveSeries {
  unsigned sourceAxis = 0; // code written on the stick
  unsigned outputAxis = 0; // code that answers on the output device
  bool inverted = false;   // output is 65535 - input
  int moves = 1000;
  int warmUp = 20;         // moves made first and not counted
  int maxPauseUs = 5000;   // random pause before each move, so moves fall at any phase of a poll timer
  uint32_t seed = 1;
  int timeoutMs = 2000;    // per move
};

// Moves the stick `moves` times to fresh values and returns one latency per move, in ns.
// Throws std::runtime_error when a move is not answered in time.
std::vector<int64_t> MeasureMoves(UinputStick& stick, EvdevReader& output, const MoveSeries& series);

// A stick and the device that answers it, for moves taken in turns with other lanes. The
// series' own axes are ignored there: each lane names its own.
struct Lane {
  UinputStick& stick;
  EvdevReader& output;
  unsigned sourceAxis = 0;
  unsigned outputAxis = 0;
  bool inverted = false;
};

// Moves every lane once per turn, each move after its own pause, for `series.moves` turns
// after the warm-up, and returns each lane's latencies: sample k of every lane falls in turn k,
// so that what the machine does at that moment falls on all of them alike. The lanes start a
// turn in rotation, so none is always first after the one before it.
std::vector<std::vector<int64_t>> MeasureInTurns(const std::vector<Lane>& lanes, const MoveSeries& series);

// Sample k of `a` minus sample k of `b`, over the samples both have.
std::vector<int64_t> PairedDifferences(const std::vector<int64_t>& a, const std::vector<int64_t>& b);

} // namespace zorvan::kernel
