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
#include "StickBench.h"
#include "UinputStick.h"

#include <benchmark/benchmark.h>
#include <linux/input-event-codes.h>

#include <array>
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
  if (SkippedWithoutStickBench(state)) return;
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

// The relay and the floor at once, each on a stick of its own, their moves taken in turns: the
// host's moment falls on all alike, which rounds seconds apart cannot give. Beside the floor
// runs a forwarder that sleeps in epoll_wait and reads after it, as a relay watching several
// devices must: the difference between the two floors is what that costs here. None wakes
// another: each forwarder takes its stick for itself, and this process takes their outputs.
constexpr size_t kLanes = 3; // the relay, the floor, the floor with epoll
using LaneSamples = std::array<std::vector<int64_t>, kLanes>;

struct FloorLane {
  UinputStick stick;
  TempFolder folder;
  ChildProcess forwarder;
  EvdevReader output;

  FloorLane(const char* stickName, bool epoll)
      : stick(32768, stickName, ""),
        forwarder(Arguments(stick.DevNode(), epoll), {}, folder.Path() + "/forwarder.log"),
        output(Node(forwarder, epoll)) {
    output.Grab();
  }
  static std::vector<std::string> Arguments(const std::string& node, bool epoll) {
    std::vector<std::string> a{ZORVAN_FLOOR_FORWARDER, node, "--grab"};
    if (epoll) a.push_back("--epoll");
    return a;
  }
  static std::string Node(ChildProcess& forwarder, bool epoll) {
    const auto node = FindInputDevice(epoll ? kEpollFloorName : kFloorName, kFloorVendor, 20s);
    if (!node) throw std::runtime_error("the forwarder's device never appeared: " + forwarder.Log());
    return *node;
  }
};

LaneSamples RoundInTurns(int pollMs, int round) {
  UinputStick relayStick; // joystick 0: there before the program starts
  ProgramRun program(ZORVAN_EXECUTABLE, RelaySettings(pollMs));
  const auto relayNode = FindInputDevice(kVirtualName, kVirtualVendor, kStartTimeout);
  if (!relayNode) throw std::runtime_error("the program's virtual joystick never appeared: " + program.Process().Log());
  EvdevReader relayOutput(*relayNode);
  relayOutput.ReadUntil(10s, [&](const InputFrame&) { return relayOutput.AbsValue(ABS_X) == 32768; });
  FloorLane floor("Zorvan Floor Stick", false);
  FloorLane epollFloor("Zorvan Epoll Floor Stick", true);
  // The program has seen the new devices come: measured once that is over.
  AwaitRest(program.Process().Pid(), UINT64_MAX, 0.3);
  AwaitRest(floor.forwarder.Pid(), UINT64_MAX, 0.3);
  AwaitRest(epollFloor.forwarder.Pid(), UINT64_MAX, 0.3);

  MoveSeries series;
  series.moves = kMovesPerRound;
  series.warmUp = 10;
  series.seed = static_cast<uint32_t>(round * 100 + pollMs + 51);
  auto all = MeasureInTurns({Lane{relayStick, relayOutput, ABS_X, ABS_X}, Lane{floor.stick, floor.output, ABS_X, ABS_X},
                             Lane{epollFloor.stick, epollFloor.output, ABS_X, ABS_X}},
                            series);
  LaneSamples samples;
  for (size_t k = 0; k < kLanes; ++k) samples[k] = std::move(all[k]);
  return samples;
}

void BM_RelayAndFloorInTurns(benchmark::State& state) {
  if (SkippedWithoutStickBench(state)) return;
  std::map<int, LaneSamples> samples; // by poll interval
  try {
    for (auto _ : state)
      for (int round = 0; round < kRounds; ++round)
        for (const int pollMs : {1, 5, 20}) {
          LaneSamples some = RoundInTurns(pollMs, round);
          for (size_t k = 0; k < kLanes; ++k)
            samples[pollMs][k].insert(samples[pollMs][k].end(), some[k].begin(), some[k].end());
        }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }

  const auto pairedP50 = [](const std::vector<int64_t>& a, const std::vector<int64_t>& b) {
    return static_cast<double>(Percentile(PairedDifferences(a, b), 50)) / 1000.0;
  };
  std::printf("\nin turns, at the same moment (us)  moves   p50: relay  floor  epoll floor   p99: relay  floor  epoll floor"
              "   paired p50: relay-floor  epoll-floor\n");
  for (const auto& [pollMs, lanes] : samples) {
    const LatencySummary relay = Summarise(lanes[0]), floor = Summarise(lanes[1]), epoll = Summarise(lanes[2]);
    std::printf("relay at %2d ms                     %5zu   %10.0f %6.0f %12.0f   %10.0f %6.0f %12.0f   %23.0f %12.0f\n",
                pollMs, relay.moves, relay.p50Us, floor.p50Us, epoll.p50Us, relay.p99Us, floor.p99Us, epoll.p99Us,
                pairedP50(lanes[0], lanes[1]), pairedP50(lanes[2], lanes[1]));
    const std::string label = "turns_" + std::to_string(pollMs) + "ms_";
    state.counters[label + "relay_p50_us"] = relay.p50Us;
    state.counters[label + "floor_p50_us"] = floor.p50Us;
    state.counters[label + "epoll_floor_p50_us"] = epoll.p50Us;
    state.counters[label + "relay_p99_us"] = relay.p99Us;
    state.counters[label + "floor_p99_us"] = floor.p99Us;
  }
  for (const auto& [pollMs, lanes] : samples) {
    const double over50 = Summarise(lanes[0]).p50Us - Summarise(lanes[1]).p50Us;
    const double over99 = Summarise(lanes[0]).p99Us - Summarise(lanes[1]).p99Us;
    std::printf("in turns, relay at %2d ms: p50 %.0f us over the floor (goal 50: %s), p99 %.0f us over (goal 200: %s)\n",
                pollMs, over50, over50 <= 50 ? "met" : "MISSED", over99, over99 <= 200 ? "met" : "MISSED");
  }
  std::printf("\n");
}
BENCHMARK(BM_RelayAndFloorInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
