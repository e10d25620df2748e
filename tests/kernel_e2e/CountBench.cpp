// The relay's own cost per frame, counted rather than timed: the system calls its thread makes
// per relayed input frame (strace -c on that thread alone), beside the floor forwarder's for the
// same frames. Counts do not move with the emulated machine's speed. Run inside run-in-vm:
// scripts/kernel-latency.sh.
#include "ChildProcess.h"
#include "EvdevReader.h"
#include "FloorForwarder.h"
#include "ProcessRest.h"
#include "ProgramSettings.h"
#include "StickBench.h"
#include "UinputStick.h"

#include <benchmark/benchmark.h>
#include <linux/input-event-codes.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using namespace zorvan::kernel;

namespace {

// Used both as the number of frames sent and as the divisor for each per-frame figure, so a change
// here keeps the two in step.
constexpr int kFrames = 1000;
constexpr const char* kStrace = "/usr/bin/strace";
constexpr auto kReportEvery = 5ms; // slow enough that no frame is read late, even traced

// strace -c's table: the calls per system call.
std::map<std::string, long> ReadCounts(const std::string& path) {
  // Stays empty if the file can't be opened; Trace turns that into an error through its zero
  // total.
  std::map<std::string, long> counts;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream row(line);
    std::vector<std::string> t;
    for (std::string w; row >> w;) t.push_back(w);
    // The heading starts with "%" and the ruler with dashes, so the number test drops both. The
    // errors column is blank for calls that never failed, so a row has five or six fields: the
    // name is taken from the end, the count from index 3. "12.50 0.000100 10 10 read" gives read =
    // 10.
    if (t.size() < 5 || t.back() == "total" || t[0].find_first_not_of("0123456789.") != std::string::npos) continue;
    counts[t.back()] += std::stol(t[3]);
  }
  return counts;
}

struct Counted {
  std::map<std::string, long> calls;
  long total = 0;
};

// Traces `task` while the stick sends kFrames changing frames, each waited for at `output`.
Counted Trace(pid_t task, UinputStick& stick, EvdevReader& output, const std::string& folder, const char* name) {
  const std::string table = folder + "/" + name + ".strace";
  // Without -f, strace follows just the thread whose id it is given. For a process id, that is the
  // main thread.
  ChildProcess strace({kStrace, "-c", "-o", table, "-p", std::to_string(task)}, {}, folder + "/" + name + ".log");
  std::this_thread::sleep_for(1s); // strace's attach is not reported to the tracer's parent
  output.Discard();
  int32_t value = 1000;
  for (int i = 0; i < kFrames; ++i) {
    // Each value must differ from the one before, because the kernel drops an unchanged axis value
    // and no frame would follow. 1000 steps of 37 end at 38000, short of the wrap at 60000.
    value = value >= 60000 ? 1000 : value + 37;
    stick.MoveAxis(ABS_X, value);
    std::this_thread::sleep_for(kReportEvery);
    output.Discard(); // read as it comes, so that this reader never overflows
  }
  const int32_t last = value;
  const auto arrived = [&] { return output.AbsValue(ABS_X) == last; };
  // The state is checked first because the loop's Discard may already have read the last frame,
  // and ReadUntil would then wait for one that never comes.
  if (!arrived() && !output.ReadUntil(30s, [&](const InputFrame&) { return arrived(); }))
    throw std::runtime_error(std::string(name) + " did not relay the last frame (" + std::to_string(last) +
                             "; it holds " + std::to_string(output.AbsValue(ABS_X)) + ", " +
                             std::to_string(output.Frames().size()) + " frames read); strace: " + strace.Log());
  // strace writes its table when it ends, so it must be stopped before the file is read.
  if (!strace.Stop(SIGINT, 30s)) throw std::runtime_error("strace did not end: " + strace.Log());
  Counted c;
  c.calls = ReadCounts(table);
  // Calls made while the task was idle under strace count too, and are spread over the frames.
  for (const auto& [call, n] : c.calls) c.total += n;
  if (c.total == 0) throw std::runtime_error(std::string("strace counted nothing for ") + name + ": " + strace.Log());
  return c;
}

std::string Breakdown(const Counted& c) {
  std::string text;
  for (const auto& [call, n] : c.calls) {
    char item[64];
    // 2000 calls of read come out as "read 2.00". A name too long for the buffer is cut short.
    std::snprintf(item, sizeof item, "%s%s %.2f", text.empty() ? "" : ", ", call.c_str(), static_cast<double>(n) / kFrames);
    text += item;
  }
  return text;
}

void BM_SystemCallsPerFrame(benchmark::State& state) {
  if (SkippedWithoutStickBench(state)) return;
  if (!std::filesystem::exists(kStrace)) {
    state.SkipWithError("strace is not installed (Debian package strace)");
    return;
  }
  Counted relay, floor;
  try {
    for (auto _ : state) {
      // Declared outside both blocks, so the folder outlives the processes that write into it.
      TempFolder folder;
      {
        // The block ends this stick and its forwarder before the relay's turn, so the two runs
        // don't overlap.
        UinputStick stick;
        ChildProcess forwarder({ZORVAN_FLOOR_FORWARDER, stick.DevNode()}, {}, folder.Path() + "/forwarder.log");
        const auto node = FindInputDevice(kFloorName, kFloorVendor, 30s);
        if (!node) throw std::runtime_error("no forwarder device");
        EvdevReader output(*node);
        // Waiting for rest keeps start-up calls out of the count.
        AwaitRest(forwarder.Pid(), 2, 1.0);
        floor = Trace(forwarder.Pid(), stick, output, folder.Path(), "floor");
      }
      {
        UinputStick stick;
        ProgramRun run(ZORVAN_EXECUTABLE, MainSection(5, 0) + "[Mapping 0]\n0=Joy00,Axs00,Joy01,Axs00,False,True\n",
                       {"--minimized"});
        const auto node = FindInputDevice(kVirtualName, kVirtualVendor, kStartTimeout);
        if (!node) throw std::runtime_error("no virtual joystick: " + run.Process().Log());
        EvdevReader output(*node);
        AwaitRest(run.Process().Pid(), 2, 1.0);
        const pid_t relayThread = ThreadNamed(run.Process().Pid(), "zorvan-relay");
        if (relayThread < 0) throw std::runtime_error("the program has no relay thread");
        relay = Trace(relayThread, stick, output, folder.Path(), "relay");
      }
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  const double relayPer = static_cast<double>(relay.total) / kFrames, floorPer = static_cast<double>(floor.total) / kFrames;
  std::printf("\nsystem calls per relayed frame (%d frames, one every %lld ms)\n", kFrames,
              static_cast<long long>(kReportEvery.count()));
  std::printf("  relay thread %.2f: %s\n", relayPer, Breakdown(relay).c_str());
  std::printf("  floor        %.2f: %s\n", floorPer, Breakdown(floor).c_str());
  // With the floor at 3.00, a relay at 4.00 still meets the goal. A miss is only printed and does
  // not fail the benchmark.
  std::printf("  goal: at most one more than the floor: %s\n\n", relayPer <= floorPer + 1.0 ? "met" : "MISSED");
  state.counters["relay_syscalls_per_frame"] = relayPer;
  state.counters["floor_syscalls_per_frame"] = floorPer;
}
// One iteration is fixed because each is a full pair of traces and overwrites the results of the
// last.
BENCHMARK(BM_SystemCallsPerFrame)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
