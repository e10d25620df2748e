// Stick-to-virtual-joystick latency through a real kernel: the program's relay at poll
// intervals of 1, 5 and 20 ms beside the floor, an event-driven forwarder. The relay wakes on
// input, so the interval should not show: its goal is the floor's p50 + 50 us and p99 + 200 us. Run inside run-in-vm
// (or on a desktop with /dev/uinput): scripts/kernel-latency.sh.
//
// The rounds of the three set-ups take turns, so that a change in the machine's load (the virtual
// machine shares its host) falls on all of them alike.
#include "ChildProcess.h"
#include "EvdevReader.h"
#include "FloorForwarder.h"
#include "Latency.h"
#include "ProcessRest.h"
#include "ProgramSettings.h"
#include "UinputStick.h"

#include <benchmark/benchmark.h>
#include <linux/input-event-codes.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

using namespace std::chrono_literals;
using namespace zorvan::kernel;

namespace {

constexpr int kRounds = 5;
constexpr int kMovesPerRound = 200; // 1000 moves per set-up
constexpr int kSetups[] = {0, 1, 5, 20}; // 0: the floor; otherwise the relay's poll interval in ms

std::string RelaySettings(int pollMs) {
  return MainSection(pollMs, 30) +
         "[Mapping 0]\n0=Joy00,Axs00,Joy01,Axs00,False,True\n";
}

std::string Label(int setup) { return setup == 0 ? "floor" : "relay_" + std::to_string(setup) + "ms"; }

// One round of one set-up: the output process is started for it and ended after it.
std::vector<int64_t> Round(int setup, int round) {
  UinputStick stick;
  TempFolder folder;
  std::unique_ptr<ChildProcess> forwarder;
  std::unique_ptr<ProgramRun> program;
  std::optional<std::string> node;
  if (setup == 0) {
    forwarder = std::make_unique<ChildProcess>(std::vector<std::string>{ZORVAN_FLOOR_FORWARDER, stick.DevNode()},
                                               std::vector<std::string>{}, folder.Path() + "/forwarder.log");
    node = FindInputDevice(kFloorName, kFloorVendor, 20s);
    if (!node) throw std::runtime_error("the forwarder's device never appeared: " + forwarder->Log());
  } else {
    program = std::make_unique<ProgramRun>(ZORVAN_EXECUTABLE, RelaySettings(setup));
    node = FindInputDevice(kVirtualName, kVirtualVendor, kStartTimeout);
    if (!node) throw std::runtime_error("the program's virtual joystick never appeared: " + program->Process().Log());
  }
  EvdevReader output(*node);
  if (setup != 0) // the relay's first tick takes the stick's centre; time nothing before it
    output.ReadUntil(10s, [&](const InputFrame&) { return output.AbsValue(ABS_X) == 32768; });
  // The window shown at a poll of 1 ms keeps a fifth of the emulated processor busy at work;
  // measured from the end of the start-up, which takes more, as the floor is.
  AwaitRest(setup == 0 ? forwarder->Pid() : program->Process().Pid(), UINT64_MAX, 0.3);
  MoveSeries series;
  series.sourceAxis = ABS_X;
  series.outputAxis = ABS_X;
  series.moves = kMovesPerRound;
  series.warmUp = 10;
  series.seed = static_cast<uint32_t>(round * 100 + setup + 1);
  return MeasureMoves(stick, output, series);
}

void BM_StickToVirtualJoystick(benchmark::State& state) {
  if (const std::string why = WhyNoStickBench(); !why.empty()) {
    state.SkipWithError(why.c_str());
    for (auto _ : state) {
    }
    return;
  }
  std::map<int, std::vector<int64_t>> samples;
  try {
    for (auto _ : state)
      for (int round = 0; round < kRounds; ++round)
        for (const int setup : kSetups) {
          const auto some = Round(setup, round);
          samples[setup].insert(samples[setup].end(), some.begin(), some.end());
        }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }

  std::map<int, LatencySummary> results;
  for (const auto& [setup, ns] : samples) results[setup] = Summarise(ns);
  const LatencySummary& floor = results[0];
  std::printf("\n%-16s %7s %10s %10s %10s %10s %10s\n", "stick -> output", "moves", "p50 us", "p99 us", "max us",
              "p50 ratio", "p99 ratio");
  for (const auto& [setup, s] : results) {
    std::printf("%-16s %7zu %10.0f %10.0f %10.0f %10.2f %10.2f\n", Label(setup).c_str(), s.moves, s.p50Us, s.p99Us,
                s.maxUs, s.p50Us / floor.p50Us, s.p99Us / floor.p99Us);
    state.counters[Label(setup) + "_p50_us"] = s.p50Us;
    state.counters[Label(setup) + "_p99_us"] = s.p99Us;
  }
  for (const int pollMs : {1, 5, 20}) {
    const double over50 = results[pollMs].p50Us - floor.p50Us;
    const double over99 = results[pollMs].p99Us - floor.p99Us;
    std::printf("relay at %2d ms: p50 %.0f us over the floor (goal 50: %s), p99 %.0f us over (goal 200: %s)\n",
                pollMs, over50, over50 <= 50 ? "met" : "MISSED", over99, over99 <= 200 ? "met" : "MISSED");
  }
  std::printf("\n");
}
BENCHMARK(BM_StickToVirtualJoystick)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
