// Stick-to-virtual-joystick latency through a real kernel: the program's relay at two poll
// intervals beside the floor, an event-driven forwarder. Run inside run-in-vm (or on a desktop
// with /dev/uinput): scripts/kernel-latency.sh.
#include "ChildProcess.h"
#include "EvdevReader.h"
#include "FloorForwarder.h"
#include "Latency.h"
#include "UinputStick.h"

#include <benchmark/benchmark.h>
#include <linux/input-event-codes.h>

#include <cstdio>
#include <map>
#include <string>

using namespace std::chrono_literals;
using namespace zorvan::kernel;

namespace {

constexpr int kMoves = 1000;
std::map<int, LatencySummary> g_results; // by poll interval in ms, 0 = the floor

std::string RelaySettings(int pollMs) {
  return "[Main]\nVer=1\nActive=1\nMappingCount=1\nActiveMapping=0\nPollInterval=" + std::to_string(pollMs) +
         "\nSwitchThreshold=5\nIndicationCounter=30\nIndicationStep=1\n"
         "[Mapping 0]\n0=Joy00,Axs00,Joy01,Axs00,False,True\n";
}

void Measure(benchmark::State& state, EvdevReader& output, UinputStick& stick, int key) {
  MoveSeries series;
  series.sourceAxis = ABS_X;
  series.outputAxis = ABS_X;
  series.moves = kMoves;
  std::vector<int64_t> samples;
  for (auto _ : state) samples = MeasureMoves(stick, output, series);
  const LatencySummary s = Summarise(samples);
  g_results[key] = s;
  state.counters["p50_us"] = s.p50Us;
  state.counters["p99_us"] = s.p99Us;
  state.counters["max_us"] = s.maxUs;
  state.counters["moves"] = static_cast<double>(s.moves);
}

bool Usable(benchmark::State& state) {
  std::string why;
  if (UinputUsable(why)) return true;
  state.SkipWithError(why.c_str());
  for (auto _ : state) {
  }
  return false;
}

void BM_FloorForwarder(benchmark::State& state) {
  if (!Usable(state)) return;
  UinputStick stick;
  TempFolder folder;
  ChildProcess forwarder({ZORVAN_FLOOR_FORWARDER, stick.DevNode()}, {}, folder.Path() + "/forwarder.log");
  const auto node = FindInputDevice(kFloorName, kFloorVendor, 20s);
  if (!node) {
    state.SkipWithError(("the forwarder's device never appeared: " + forwarder.Log()).c_str());
    return;
  }
  EvdevReader output(*node);
  Measure(state, output, stick, 0);
}

void BM_Relay(benchmark::State& state) {
  if (!Usable(state)) return;
  const int pollMs = static_cast<int>(state.range(0));
  UinputStick stick;
  ProgramRun program(ZORVAN_EXECUTABLE, RelaySettings(pollMs));
  const auto node = FindInputDevice("Zorvan Virtual Joystick", 0xDEAD, 60s);
  if (!node) {
    state.SkipWithError(("the program's virtual joystick never appeared: " + program.Process().Log()).c_str());
    return;
  }
  EvdevReader output(*node);
  // Wait for the relay's first tick (the stick's centre) before timing anything.
  output.ReadUntil(10s, [&](const InputFrame&) { return output.AbsValue(ABS_X) == 32768; });
  Measure(state, output, stick, pollMs);
}

BENCHMARK(BM_FloorForwarder)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Relay)->Arg(1)->Arg(5)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void PrintSummary() {
  const auto floor = g_results.find(0);
  if (floor == g_results.end()) return;
  std::printf("\n%-22s %10s %10s %10s %10s\n", "stick -> output", "p50 us", "p99 us", "p50 ratio", "p99 ratio");
  for (const auto& [key, s] : g_results) {
    const std::string label = key == 0 ? "floor forwarder" : "relay, poll " + std::to_string(key) + " ms";
    std::printf("%-22s %10.0f %10.0f %10.2f %10.2f\n", label.c_str(), s.p50Us, s.p99Us, s.p50Us / floor->second.p50Us,
                s.p99Us / floor->second.p99Us);
  }
  const auto relay1 = g_results.find(1);
  if (relay1 != g_results.end()) {
    const double budget = floor->second.p50Us + 500 + 100;
    std::printf("relay p50 at 1 ms: %.0f us over the floor (budget: half the interval + 100 us = 600 us): %s\n",
                relay1->second.p50Us - floor->second.p50Us, relay1->second.p50Us <= budget ? "within" : "OVER");
  }
}

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
