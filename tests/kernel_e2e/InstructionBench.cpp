// The relay's own cost per frame in instructions, counted rather than timed: callgrind counts
// what the relay's thread runs in user space per relayed input frame, beside the floor
// forwarder's for the same frames, in the same run. Counts do not move with the emulated
// machine's speed. Run inside run-in-vm: scripts/kernel-latency.sh. With ZORVAN_CALLGRIND_KEEP
// naming a folder, the two threads' dumps are copied there for callgrind_annotate.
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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace zorvan::kernel;
namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 200;
constexpr const char* kValgrind = "/usr/bin/valgrind";
constexpr const char* kControl = "/usr/bin/callgrind_control";
constexpr const char* kAnnotate = "/usr/bin/callgrind_annotate";
constexpr auto kToolTimeout = 120s;
constexpr auto kStartUnderTool = 600s; // the program starts some hundred times slower under callgrind

std::vector<std::string> Callgrind(const std::string& folder, const char* name) {
  return {kValgrind, "--tool=callgrind", "--separate-threads=yes",
          "--callgrind-out-file=" + folder + "/" + name + ".%p"};
}

// Runs a tool to its end; its output, or a throw.
std::string RunTool(const std::vector<std::string>& argv, const std::string& log) {
  ChildProcess tool(argv, {}, log);
  const auto status = tool.Wait(kToolTimeout);
  if (!status || *status != 0)
    throw std::runtime_error(argv[0] + " " + argv[1] + " failed: " + (status ? DescribeWaitStatus(*status) : "timeout") +
                             ": " + tool.Log());
  return tool.Log();
}

struct Counted {
  long long total = 0;
  std::string file; // the thread's dump
  long long commands = 0; // of the total, what the window's commands cost (at their own pace)
};

// The instructions of the dumped thread whose calls include `function`.
Counted ThreadCount(const std::string& folder, const std::string& dumpPrefix, const std::string& function) {
  Counted best;
  std::string seen;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string path = entry.path().string();
    seen += " " + entry.path().filename().string();
    if (entry.path().filename().string().rfind(dumpPrefix, 0) != 0) continue;
    std::ifstream in(path);
    bool has = false;
    long long total = -1;
    for (std::string line; std::getline(in, line);) {
      if ((line.rfind("fn=", 0) == 0 || line.rfind("cfn=", 0) == 0) && line.find(function) != std::string::npos) has = true;
      if (line.rfind("totals:", 0) == 0) total = std::stoll(line.substr(7));
    }
    if (has && total > best.total) best = {total, path};
  }
  if (best.file.empty()) throw std::runtime_error("no " + dumpPrefix + "* in " + folder + " has a thread running " + function + ":" + seen);
  return best;
}

// Zeroes the counts, sends kFrames changing frames, each waited for at `output`, and dumps.
Counted Count(pid_t pid, UinputStick& stick, EvdevReader& output, const std::string& folder, const char* name,
              const std::string& function) {
  const std::string pidText = std::to_string(pid);
  RunTool({kControl, "-z", pidText}, folder + "/" + std::string(name) + ".zero.log");
  output.Discard();
  int32_t value = 1000;
  for (int i = 0; i < kFrames; ++i) {
    value = value >= 60000 ? 1000 : value + 37;
    stick.MoveAxis(ABS_X, value);
    // One frame at a time: none is read together with the next, however slow the tool.
    if (!output.ReadUntil(60s, [&](const InputFrame&) { return output.AbsValue(ABS_X) == value; }))
      throw std::runtime_error(std::string(name) + " did not relay frame " + std::to_string(i));
  }
  RunTool({kControl, "-d", pidText}, folder + "/" + std::string(name) + ".dump.log");
  return ThreadCount(folder, std::string(name) + "." + pidText + ".1-", function);
}

// The inclusive counts per frame of the functions named by `parts`, from callgrind_annotate; the
// last part's whole count goes to `last` too.
std::string Parts(const Counted& c, const std::vector<std::string>& parts, const std::string& folder, long long* last) {
  if (const char* keep = std::getenv("ZORVAN_CALLGRIND_KEEP"); keep != nullptr && *keep != '\0') {
    std::error_code ec;
    fs::copy_file(c.file, fs::path(keep) / fs::path(c.file).filename(), fs::copy_options::overwrite_existing, ec);
  }
  const std::string table = RunTool({kAnnotate, "--inclusive=yes", "--threshold=100", c.file}, folder + "/annotate.log");
  std::string text;
  for (const std::string& part : parts) {
    long long most = 0;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
      if (line.find(part) == std::string::npos) continue;
      std::string digits;
      for (const char ch : line.substr(0, line.find_first_of("(:") == std::string::npos ? 0 : line.find_first_of("(:"))) {
        if (ch >= '0' && ch <= '9') digits += ch;
      }
      if (!digits.empty()) most = std::max(most, std::stoll(digits));
    }
    if (last != nullptr && &part == &parts.back()) *last = most;
    char item[128];
    std::snprintf(item, sizeof item, "%s%s %lld", text.empty() ? "" : ", ", part.c_str(), most / kFrames);
    text += item;
  }
  return text;
}

void BM_InstructionsPerFrame(benchmark::State& state) {
  if (SkippedWithoutStickBench(state)) return;
  for (const char* tool : {kValgrind, kControl, kAnnotate}) {
    if (!fs::exists(tool)) {
      state.SkipWithError((std::string(tool) + " is not installed (Debian package valgrind)").c_str());
      return;
    }
  }
  Counted relay, floor;
  std::string relayParts, floorParts;
  try {
    for (auto _ : state) {
      TempFolder folder;
      {
        UinputStick stick;
        std::vector<std::string> argv = Callgrind(folder.Path(), "floor");
        argv.insert(argv.end(), {ZORVAN_FLOOR_FORWARDER, stick.DevNode()});
        ChildProcess forwarder(argv, {}, folder.Path() + "/forwarder.log");
        const auto node = FindInputDevice(kFloorName, kFloorVendor, kStartUnderTool);
        if (!node) throw std::runtime_error("no forwarder device: " + forwarder.Log());
        EvdevReader output(*node);
        AwaitRest(forwarder.Pid(), 2, 1.0);
        floor = Count(forwarder.Pid(), stick, output, folder.Path(), "floor", "RunFloorForwarder");
        floorParts = Parts(floor, {"libevdev_next_event", "write"}, folder.Path(), nullptr);
      }
      {
        UinputStick stick;
        ProgramRun run(ZORVAN_EXECUTABLE, MainSection(5, 0) + "[Mapping 0]\n0=Joy00,Axs00,Joy01,Axs00,False,True\n",
                       {"--minimized"}, {}, Callgrind(folder.Path(), "relay"));
        const auto node = FindInputDevice(kVirtualName, kVirtualVendor, kStartUnderTool);
        if (!node) throw std::runtime_error("no virtual joystick: " + run.Process().Log());
        EvdevReader output(*node);
        AwaitRest(run.Process().Pid(), 2, 1.0);
        relay = Count(run.Process().Pid(), stick, output, folder.Path(), "relay", "TakeReadyInput");
        relayParts = Parts(relay, {"Wait", "TakeReadyInput", "RunPass", "Send", "RunTasks"}, folder.Path(),
                           &relay.commands);
      }
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  // The window's commands (its status reads, the program watch) come at the window's pace, the
  // same with no frame at all: they are shown, not counted per frame.
  const double relayPer = static_cast<double>(relay.total - relay.commands) / kFrames;
  const double floorPer = static_cast<double>(floor.total) / kFrames;
  std::printf("\ninstructions per relayed frame in user space (callgrind, %d frames, each awaited)\n", kFrames);
  std::printf("  relay thread %.0f (%.2fx the floor), besides the window's commands %.0f a frame; inclusive: %s\n",
              relayPer, relayPer / floorPer, static_cast<double>(relay.commands) / kFrames, relayParts.c_str());
  std::printf("  floor        %.0f; inclusive: %s\n", floorPer, floorParts.c_str());
  std::printf("  goal: at most 2.5x the floor: %s\n\n", relayPer <= 2.5 * floorPer ? "met" : "MISSED");
  state.counters["relay_instructions_per_frame"] = relayPer;
  state.counters["floor_instructions_per_frame"] = floorPer;
}
BENCHMARK(BM_InstructionsPerFrame)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
