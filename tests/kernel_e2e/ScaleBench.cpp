// The program at its largest: sixteen sticks, eight feeding the virtual axes and eight its
// buttons, every stick sending reports at 250, 500 and 1000 a second from four writers at once.
// Every button edge must arrive in order, no run of lost axis frames may show that a stick's
// kernel buffer overflowed, and the virtual joystick must end in the state last sent. It prints
// the share of axis frames coalesced (replaced by a newer one before a pass read them), the
// relay thread's processor time, and the latency of the axis frames beside a floor forwarder's
// under the same load. Run inside run-in-vm: scripts/kernel-latency.sh.
#include "ChildProcess.h"
#include "EvdevReader.h"
#include "FloorForwarder.h"
#include "Latency.h"
#include "ProcessRest.h"
#include "ProgramSettings.h"
#include "StickBench.h"
#include "UinputStick.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace zorvan::kernel;

namespace {

constexpr int kSticks = 16;
constexpr int kAxisSticks = 8; // ids 0..7 feed virtual axes 0..7, ids 8..15 virtual buttons 0..7
constexpr int kWriters = 4;
constexpr int kWriterNice = 10;
constexpr auto kRun = 10s;     // per rate
constexpr int kEdgeEvery = 16; // reports between two edges of a button stick (32 ms at 500 a second)
// A run of this many consecutive axis frames never relayed is the kernel's dropping, not the
// relay catching up on frames it had in hand.
constexpr size_t kOverflowRun = 32;
constexpr uint16_t kVirtualAxes[kAxisSticks] = {ABS_X,  ABS_Y,  ABS_Z,  ABS_RX,
                                                ABS_RY, ABS_RZ, ABS_THROTTLE, ABS_RUDDER};

std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string Settings() {
  std::string text = MainSection(5, 0) + "[Mapping 0]\n";
  for (int a = 0; a < kAxisSticks; ++a)
    text += std::to_string(a) + "=Joy" + TwoDigits(a) + ",Axs00,Joy16,Axs" + TwoDigits(a) + ",False,True\n";
  text += "[Buttons 0]\n";
  for (int b = 0; b < kSticks - kAxisSticks; ++b) text += std::to_string(b) + "=Joy" + TwoDigits(kAxisSticks + b) + ",Btn00\n";
  return text;
}

// The relay thread's processor time, from /proc/<pid>/task/<tid>/schedstat.
uint64_t RelayThreadCpuNs(pid_t pid) {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name != "zorvan-relay") continue;
    std::ifstream stat(task.path() / "schedstat");
    uint64_t cpuNs = 0;
    stat >> cpuNs;
    return cpuNs;
  }
  return 0;
}

// Everything the virtual joystick (or the floor's device) gave, read on a thread of its own so
// that this reader never falls behind.
class Recorder {
public:
  explicit Recorder(const std::string& node) : reader_(node), thread_([this] { Run(); }) {}
  ~Recorder() { Stop(); }
  void Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  struct Seen {
    std::array<std::vector<std::pair<int32_t, int64_t>>, kAxisSticks> axes; // value, kernel time
    std::array<std::vector<int32_t>, kSticks - kAxisSticks> edges;
    std::array<int32_t, kAxisSticks> axisNow{};
    std::array<int32_t, kSticks - kAxisSticks> buttonNow{};
    bool dropped = false;
  };
  Seen Take() {
    const std::lock_guard<std::mutex> hold(lock_);
    Seen copy = seen_;
    copy.dropped = reader_.Dropped();
    return copy;
  }
  void Clear() {
    const std::lock_guard<std::mutex> hold(lock_);
    for (auto& a : seen_.axes) a.clear();
    for (auto& e : seen_.edges) e.clear();
  }

private:
  void Run() {
    while (!stop_.load()) {
      reader_.ReadUntil(50ms, [this](const InputFrame& f) {
        const std::lock_guard<std::mutex> hold(lock_);
        for (int a = 0; a < kAxisSticks; ++a)
          if (const auto v = f.Abs(kVirtualAxes[a])) {
            seen_.axes[static_cast<size_t>(a)].emplace_back(*v, f.timeNs);
            seen_.axisNow[static_cast<size_t>(a)] = *v;
          }
        for (int b = 0; b < kSticks - kAxisSticks; ++b)
          if (const auto k = f.Key(static_cast<uint16_t>(BTN_TRIGGER + b))) {
            seen_.edges[static_cast<size_t>(b)].push_back(*k);
            seen_.buttonNow[static_cast<size_t>(b)] = *k;
          }
        return false;
      });
      reader_.ClearFrames();
    }
  }
  EvdevReader reader_;
  std::mutex lock_;
  Seen seen_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// What the writers sent: per stick its X values with their send times, and its button's edges.
struct Sent {
  std::array<std::vector<std::pair<int32_t, int64_t>>, kSticks> x;
  std::array<std::vector<int32_t>, kSticks> edges;
  std::vector<std::pair<int32_t, int64_t>> floor; // the floor's stick, written by the first writer
};

// Four writers, each with four sticks, one report per stick and period: every report moves X
// to a fresh value; a button stick's every kEdgeEvery-th report also presses or releases its
// button 0, in the same frame.
Sent Drive(std::vector<std::unique_ptr<UinputStick>>& sticks, UinputStick* floorStick, int rate,
           std::array<int32_t, kSticks>& base) {
  Sent sent;
  const auto period = std::chrono::nanoseconds(1'000'000'000 / rate);
  std::vector<std::thread> writers;
  std::atomic<bool> failed{false};
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      // The writers stand in for hardware, which takes no processor from the program: they give
      // way to it (and to the floor) where both want one.
      (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWriterNice);
      try {
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        for (int64_t k = 1; std::chrono::steady_clock::now() - start < kRun; ++k) {
          for (int s = w; s < kSticks; s += kWriters) {
            auto& stick = *sticks[static_cast<size_t>(s)];
            const auto i = static_cast<size_t>(s);
            const int32_t x = 1 + static_cast<int32_t>((base[i] + k) % 65000);
            const bool edge = s >= kAxisSticks && k % kEdgeEvery == 0;
            int64_t at = 0;
            if (edge) {
              const int32_t down = sent.edges[i].empty() ? 1 : 1 - sent.edges[i].back();
              at = stick.SetButtonAndAxis(0, down != 0, ABS_X, x);
              sent.edges[i].push_back(down);
            } else {
              at = stick.MoveAxis(ABS_X, x);
            }
            sent.x[i].emplace_back(x, at);
          }
          // The floor's stick rides with the first writer, at the same rate.
          if (w == 0 && floorStick != nullptr) {
            const int32_t x = 1 + static_cast<int32_t>(k % 65000);
            sent.floor.emplace_back(x, floorStick->MoveAxis(ABS_X, x));
          }
          next += period;
          std::this_thread::sleep_until(next);
        }
      } catch (...) {
        failed.store(true);
      }
    });
  }
  for (auto& t : writers) t.join();
  if (failed.load()) throw std::runtime_error("a writer could not write to its stick");
  for (int s = 0; s < kSticks; ++s) base[static_cast<size_t>(s)] += static_cast<int32_t>(sent.x[static_cast<size_t>(s)].size());
  return sent;
}

struct Outcome {
  int rate = 0;
  size_t edgesSent = 0, edgesSeen = 0;
  bool edgesInOrder = true;
  size_t axisFramesSent = 0, axisFramesSeen = 0;
  size_t longestLostRun = 0;
  bool finalState = false;
  double relayCpuPercent = 0;
  LatencySummary relay, floor;
};

void BM_SixteenSticks(benchmark::State& state) {
  if (SkippedWithoutStickBench(state)) return;
  std::vector<Outcome> outcomes;
  try {
    for (auto _ : state) {
      std::vector<std::unique_ptr<UinputStick>> sticks;
      for (int s = 0; s < kSticks; ++s)
        sticks.push_back(std::make_unique<UinputStick>(32768, "Zorvan Scale Stick " + TwoDigits(s),
                                                       "zorvan-scale-" + std::to_string(s)));
      ProgramRun run(ZORVAN_EXECUTABLE, Settings(), {"--minimized"});
      const auto node = FindInputDevice(kVirtualName, kVirtualVendor, kStartTimeout);
      if (!node) throw std::runtime_error("no virtual joystick: " + run.Process().Log());
      AwaitRest(run.Process().Pid(), 2, 1.0);
      Recorder recorder(*node);

      // Which uinput stick has which id: each axis stick's X, moved to a value of its own,
      // names the virtual axis it drives; each other stick's button names its virtual button.
      std::array<int, kSticks> slotOf{};
      slotOf.fill(-1);
      for (int s = 0; s < kSticks; ++s) sticks[static_cast<size_t>(s)]->MoveAxis(ABS_X, 20000 + 1000 * s);
      const auto deadline = std::chrono::steady_clock::now() + 30s;
      int found = 0;
      while (found < kAxisSticks && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        const auto seen = recorder.Take();
        found = 0;
        for (int a = 0; a < kAxisSticks; ++a) {
          const int s = (seen.axisNow[static_cast<size_t>(a)] - 20000) / 1000;
          if (s >= 0 && s < kSticks && seen.axisNow[static_cast<size_t>(a)] == 20000 + 1000 * s) {
            slotOf[static_cast<size_t>(s)] = a;
            ++found;
          }
        }
      }
      if (found < kAxisSticks) throw std::runtime_error("not every virtual axis follows a stick");
      std::vector<std::unique_ptr<UinputStick>> ordered(kSticks);
      for (int s = 0; s < kSticks; ++s)
        if (slotOf[static_cast<size_t>(s)] >= 0) ordered[static_cast<size_t>(slotOf[static_cast<size_t>(s)])] = std::move(sticks[static_cast<size_t>(s)]);
      for (int s = 0; s < kSticks; ++s) {
        if (!sticks[static_cast<size_t>(s)]) continue;
        recorder.Clear();
        sticks[static_cast<size_t>(s)]->SetButton(0, true);
        int button = -1;
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (button < 0 && std::chrono::steady_clock::now() < until) {
          std::this_thread::sleep_for(10ms);
          const auto seen = recorder.Take();
          for (int b = 0; b < kSticks - kAxisSticks; ++b)
            if (!seen.edges[static_cast<size_t>(b)].empty()) button = b;
        }
        if (button < 0) throw std::runtime_error("a stick drives neither an axis nor a button");
        sticks[static_cast<size_t>(s)]->SetButton(0, false);
        ordered[static_cast<size_t>(kAxisSticks + button)] = std::move(sticks[static_cast<size_t>(s)]);
      }
      for (const auto& s : ordered)
        if (!s) throw std::runtime_error("two sticks drive the same virtual button");
      std::this_thread::sleep_for(200ms); // the releases arrive before the runs begin

      // The floor: a stick of its own (the program has no id left for it) and a forwarder that
      // takes it for itself, driven beside the others.
      UinputStick floorStick(32768, "Zorvan Scale Floor Stick", "zorvan-scale-floor");
      TempFolder folder;
      ChildProcess forwarder({ZORVAN_FLOOR_FORWARDER, floorStick.DevNode(), "--grab"}, {}, folder.Path() + "/floor.log");
      const auto floorNode = FindInputDevice(kFloorName, kFloorVendor, 30s);
      if (!floorNode) throw std::runtime_error("no floor device: " + forwarder.Log());
      EvdevReader floorReader(*floorNode);

      std::array<int32_t, kSticks> base{};
      for (const int rate : {250, 500, 1000}) {
        recorder.Clear();
        floorReader.Discard();
        floorReader.ClearFrames();
        std::vector<std::pair<int32_t, int64_t>> floorSeen;
        std::atomic<bool> floorStop{false};
        std::thread floorThread([&] {
          while (!floorStop.load()) {
            floorReader.ReadUntil(50ms, [&](const InputFrame& f) {
              if (const auto v = f.Abs(ABS_X)) floorSeen.emplace_back(*v, f.timeNs);
              return false;
            });
            floorReader.ClearFrames();
          }
        });
        const uint64_t cpuBefore = RelayThreadCpuNs(run.Process().Pid());
        const auto start = std::chrono::steady_clock::now();
        const Sent sent = Drive(ordered, &floorStick, rate, base);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const uint64_t cpuAfter = RelayThreadCpuNs(run.Process().Pid());

        Outcome o;
        o.rate = rate;
        o.relayCpuPercent = static_cast<double>(cpuAfter - cpuBefore) / 1e9 / took * 100.0;
        // The final state: what was sent last, once everything has arrived.
        const auto settled = std::chrono::steady_clock::now() + 30s;
        Recorder::Seen seen;
        for (;;) {
          seen = recorder.Take();
          bool last = true;
          for (int a = 0; a < kAxisSticks; ++a)
            last = last && seen.axisNow[static_cast<size_t>(a)] == sent.x[static_cast<size_t>(a)].back().first;
          for (int b = 0; b < kSticks - kAxisSticks; ++b) {
            const auto& e = sent.edges[static_cast<size_t>(kAxisSticks + b)];
            last = last && seen.buttonNow[static_cast<size_t>(b)] == (e.empty() ? 0 : e.back());
          }
          if (last) {
            o.finalState = true;
            break;
          }
          if (std::chrono::steady_clock::now() > settled) break;
          std::this_thread::sleep_for(20ms);
        }
        std::this_thread::sleep_for(100ms);
        floorStop.store(true);
        floorThread.join();
        seen = recorder.Take();

        std::vector<int64_t> relayNs, floorNs;
        for (int a = 0; a < kAxisSticks; ++a) {
          const auto& out = sent.x[static_cast<size_t>(a)];
          const auto& in = seen.axes[static_cast<size_t>(a)];
          std::map<int32_t, int64_t> arrived;
          for (const auto& [v, t] : in) arrived.emplace(v, t);
          size_t lost = 0;
          for (const auto& [v, t] : out) {
            const auto got = arrived.find(v);
            if (got == arrived.end()) {
              o.longestLostRun = std::max(o.longestLostRun, ++lost);
              continue;
            }
            lost = 0;
            ++o.axisFramesSeen;
            relayNs.push_back(got->second - t);
          }
          o.axisFramesSent += out.size();
        }
        for (int b = 0; b < kSticks - kAxisSticks; ++b) {
          const auto& out = sent.edges[static_cast<size_t>(kAxisSticks + b)];
          const auto& in = seen.edges[static_cast<size_t>(b)];
          o.edgesSent += out.size();
          o.edgesSeen += in.size();
          o.edgesInOrder = o.edgesInOrder && in == out;
        }
        std::map<int32_t, int64_t> floorArrived;
        for (const auto& [v, t] : floorSeen) floorArrived.emplace(v, t);
        for (const auto& [v, t] : sent.floor)
          if (const auto got = floorArrived.find(v); got != floorArrived.end()) floorNs.push_back(got->second - t);
        o.relay = Summarise(relayNs);
        o.floor = Summarise(floorNs);
        outcomes.push_back(o);
      }
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  std::printf("\n16 sticks (8 to the axes, 8 to the buttons), four writers %d nice steps down, %lld s a rate\n",
              kWriterNice, static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kRun).count()));
  std::printf("%-8s %-16s %-10s %-14s %-10s %-8s %-10s %-18s %-18s\n", "reports", "button edges", "in order",
              "axis frames", "coalesced", "lost run", "final", "relay p50/p99 us", "floor p50/p99 us");
  bool met = true;
  for (const Outcome& o : outcomes) {
    const double coalesced = o.axisFramesSent == 0 ? 0 : 100.0 * static_cast<double>(o.axisFramesSent - o.axisFramesSeen) / static_cast<double>(o.axisFramesSent);
    const bool ok = o.edgesSeen == o.edgesSent && o.edgesInOrder && o.longestLostRun < kOverflowRun && o.finalState;
    met = met && ok;
    std::printf("%-8d %7zu of %-6zu %-10s %-14zu %8.2f %% %-8zu %-10s %7.0f / %-8.0f %7.0f / %-8.0f relay thread %.1f %% CPU  %s\n",
                o.rate, o.edgesSeen, o.edgesSent, o.edgesInOrder ? "yes" : "NO", o.axisFramesSent, coalesced,
                o.longestLostRun, o.finalState ? "last sent" : "OTHER", o.relay.p50Us, o.relay.p99Us, o.floor.p50Us,
                o.floor.p99Us, o.relayCpuPercent, ok ? "met" : "MISSED");
    state.counters["edges_lost_" + std::to_string(o.rate)] = static_cast<double>(o.edgesSent - std::min(o.edgesSent, o.edgesSeen));
    state.counters["coalesced_pct_" + std::to_string(o.rate)] = coalesced;
    state.counters["relay_cpu_pct_" + std::to_string(o.rate)] = o.relayCpuPercent;
  }
  std::printf("goals (every edge in order, no run of %zu lost frames, the last state sent): %s\n\n", kOverflowRun,
              met ? "met" : "MISSED");
}
BENCHMARK(BM_SixteenSticks)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
