// What the running program costs: wake-ups per second while its window is minimized and the
// sticks are still, and processor time while a stick moves at 500 reports a second, each beside
// the floor (an event-driven forwarder doing the same) in the same run. Run inside run-in-vm (or
// on a desktop with /dev/uinput): scripts/kernel-latency.sh.
#include "ChildProcess.h"
#include "EvdevReader.h"
#include "FloorForwarder.h"
#include "ProcessRest.h"
#include "ProgramSettings.h"
#include "StickBench.h"
#include "UinputStick.h"

#include <benchmark/benchmark.h>
#include <linux/input-event-codes.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using namespace zorvan::kernel;

namespace {

constexpr auto kStill = 10s;
constexpr auto kMoving = 5s;
constexpr auto kReportEvery = 2ms; // 500 reports a second

struct Cost {
  double wakeupsPerSecond = 0; // while still
  double cpuPercentMoving = 0; // of one processor, while moving
};

Cost Measure(pid_t pid, UinputStick& stick) {
  AwaitRest(pid, 2, 1.0); // at rest: woken at most twice a second
  const SchedStat before = ReadSchedStat(pid);
  std::this_thread::sleep_for(kStill);
  const SchedStat still = ReadSchedStat(pid);
  const auto start = std::chrono::steady_clock::now();
  auto next = start;
  int value = 0;
  while (std::chrono::steady_clock::now() - start < kMoving) {
    value = (value + 997) % 65536;
    stick.MoveAxis(ABS_X, value);
    next += kReportEvery;
    std::this_thread::sleep_until(next);
  }
  const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const SchedStat moved = ReadSchedStat(pid);
  Cost cost;
  cost.wakeupsPerSecond = static_cast<double>(still.runs - before.runs) /
                          std::chrono::duration<double>(kStill).count();
  cost.cpuPercentMoving = static_cast<double>(moved.cpuNs - still.cpuNs) / 1e9 / took * 100.0;
  return cost;
}

void BM_ProgramCost(benchmark::State& state) {
  if (SkippedWithoutStickBench(state)) return;
  Cost program, floor;
  try {
    for (auto _ : state) {
      {
        UinputStick stick;
        TempFolder folder;
        ChildProcess forwarder({ZORVAN_FLOOR_FORWARDER, stick.DevNode()}, {}, folder.Path() + "/forwarder.log");
        if (!FindInputDevice(kFloorName, kFloorVendor, 20s)) throw std::runtime_error("no forwarder device");
        floor = Measure(forwarder.Pid(), stick);
      }
      {
        UinputStick stick;
        ProgramRun run(ZORVAN_EXECUTABLE, MainSection(5, 30) + "[Mapping 0]\n0=Joy00,Axs00,Joy01,Axs00,False,True\n",
                       {"--minimized"});
        if (!FindInputDevice(kVirtualName, kVirtualVendor, kStartTimeout))
          throw std::runtime_error("no virtual joystick: " + run.Process().Log());
        program = Measure(run.Process().Pid(), stick);
      }
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  const double ratio = floor.cpuPercentMoving > 0 ? program.cpuPercentMoving / floor.cpuPercentMoving : 0;
  std::printf("\n%-34s %12s %12s\n", "minimized, poll interval 5 ms", "program", "floor");
  std::printf("%-34s %12.2f %12.2f   goal: at most 2: %s\n", "wake-ups per second, sticks still",
              program.wakeupsPerSecond, floor.wakeupsPerSecond, program.wakeupsPerSecond <= 2 ? "met" : "MISSED");
  std::printf("%-34s %12.2f %12.2f   ratio %.2f, goal: at most 2: %s\n\n", "CPU %, 500 reports a second",
              program.cpuPercentMoving, floor.cpuPercentMoving, ratio, ratio <= 2 ? "met" : "MISSED");
  state.counters["wakeups_per_s"] = program.wakeupsPerSecond;
  state.counters["floor_wakeups_per_s"] = floor.wakeupsPerSecond;
  state.counters["cpu_ratio"] = ratio;
}
BENCHMARK(BM_ProgramCost)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
