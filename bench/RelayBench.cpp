// One relay phase per iteration over the fake joystick service: 8 records on 4 joysticks and
// 4 switch groups. The relay must not allocate, so global operator new is counted here and
// reported as allocs_per_tick; a benchmark that sees any allocation fails.
#include "FakeJoystickService.h"
#include "RelayPhase.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

namespace {
std::atomic<int64_t> gAllocations{0};

void* CountedAlloc(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return CountedAlloc(size); }
void* operator new[](std::size_t size) { return CountedAlloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace zorvan {
namespace {

class CountedNotices : public RelayNotices {
public:
  int64_t count = 0;
  void MemberOff(int) override { ++count; }
  void MemberOn(int) override { ++count; }
};

struct Setup {
  static constexpr int kJoys = 4;
  test::FakeJoystickService service{kJoys};
  TJoystick joystick{service};
  TzrvMapping mapping;
  std::vector<uint32_t> prevButtons = std::vector<uint32_t>(kJoys, 0);
  RelayValues values{3277, 1000000, 1};
  TVirtualJoyState state;
  int64_t sends = 0;
  std::function<void()> send = [this] {
    ++sends;
    benchmark::DoNotOptimize(state.Data());
  };
  CountedNotices notices;

  // Record 2j and 2j+1 read joystick j and form the group of joystick j's button 0;
  // the even record is live.
  Setup() {
    service.queriedIds.reserve(64); // the fake's own log must not allocate in the loop
    mapping.SetMapCount(8);
    for (int32_t i = 0; i < 8; ++i) {
      TzrvMapRec& r = mapping.GetMap(i);
      r.Index = i;
      r.SourceJoy = i / 2;
      r.SourceAxis = i % 2;
      r.TargetAxis = i;
      r.On = i % 2 == 0;
    }
    mapping.SetSwitchCount(kJoys);
    for (int32_t j = 0; j < kJoys; ++j) {
      TzrvSwitchRec& g = mapping.GetSwitch(j);
      g.SourceJoy = j;
      g.Button = 0;
      g.Members = {2 * j, 2 * j + 1};
    }
    mapping.MapSort();
    mapping.SwSort();
  }

  uint32_t Tick() { return RunRelayPhase(mapping, joystick, prevButtons, values, state, send, notices); }
};

void Report(benchmark::State& st, const Setup& s, int64_t allocations) {
  const double ticks = static_cast<double>(st.iterations());
  st.counters["allocs_per_tick"] = static_cast<double>(allocations) / ticks;
  st.counters["sends_per_tick"] = static_cast<double>(s.sends) / ticks;
  st.counters["notices_per_tick"] = static_cast<double>(s.notices.count) / ticks;
  // The fake was reset before the last tick, so its counts are that tick's.
  st.counters["queries_per_tick"] =
      static_cast<double>(s.service.buttonQueries + s.service.axisQueries + s.service.povQueries +
                          s.service.otherPosQueries);
  if (allocations != 0) st.SkipWithError("the relay phase allocated");
}

// Every record following a source that moves each tick; groups present, no button pressed.
void BM_RelayTypical(benchmark::State& st) {
  Setup s;
  for (int32_t i = 0; i < 8; ++i) s.mapping.GetMap(i).On = true;
  uint32_t x = 0;
  const int64_t before = gAllocations.load();
  for (auto _ : st) {
    ++x;
    for (auto& j : s.service.joys) j.pos.x = j.pos.y = x & 0xFFFF;
    s.service.ResetCounts();
    s.Tick();
  }
  Report(st, s, gAllocations.load() - before);
}
BENCHMARK(BM_RelayTypical);

// The typical tick with all sixteen virtual buttons mapped: twelve buttons spread over the four
// joysticks and the four directions of joystick 0's hat, every one of them changing each tick.
// BM_RelayTypical, measured in the same run, is its baseline.
void BM_RelayWithButtons(benchmark::State& st) {
  Setup s;
  for (int32_t i = 0; i < 8; ++i) s.mapping.GetMap(i).On = true;
  auto& buttons = s.mapping.Buttons();
  for (int32_t b = 0; b < 12; ++b)
    buttons[static_cast<size_t>(b)] = {TButtonSource::Button, b % Setup::kJoys, 1 + b};
  for (int32_t d = 0; d < 4; ++d)
    buttons[static_cast<size_t>(12 + d)] = {TButtonSource::Hat, 0, 0, static_cast<THatDirection>(d)};
  uint32_t x = 0;
  const int64_t before = gAllocations.load();
  for (auto _ : st) {
    ++x;
    for (auto& j : s.service.joys) {
      j.pos.x = j.pos.y = x & 0xFFFF;
      j.pos.buttons = (x & 1) != 0 ? 0xFFFEu : 0; // button 0 stays up: no group cycles
      j.pos.pov = (x & 1) != 0 ? 4500 : 22500;
    }
    s.service.ResetCounts();
    s.Tick();
  }
  Report(st, s, gAllocations.load() - before);
}
BENCHMARK(BM_RelayWithButtons);

// Every group sees a new press of its button each tick and cycles, so every live record is
// indicating (the count is never reached).
void BM_RelayWorst(benchmark::State& st) {
  Setup s;
  for (auto& j : s.service.joys) j.pos.buttons = 1;
  const int64_t before = gAllocations.load();
  for (auto _ : st) {
    for (auto& b : s.prevButtons) b = 0; // the button counts as released again
    s.service.ResetCounts();
    s.Tick();
  }
  Report(st, s, gAllocations.load() - before);
}
BENCHMARK(BM_RelayWorst);

// As the typical tick, with joystick 1 unplugged: the others go on relaying, and going on past
// the away joystick must not allocate either (its report is the caller's).
void BM_RelayOneAway(benchmark::State& st) {
  Setup s;
  for (int32_t i = 0; i < 8; ++i) s.mapping.GetMap(i).On = true;
  s.service.Unplug(1);
  uint32_t x = 0;
  const int64_t before = gAllocations.load();
  for (auto _ : st) {
    ++x;
    for (auto& j : s.service.joys) j.pos.x = j.pos.y = x & 0xFFFF;
    s.service.ResetCounts();
    benchmark::DoNotOptimize(s.Tick());
  }
  Report(st, s, gAllocations.load() - before);
}
BENCHMARK(BM_RelayOneAway);

// Every row shaped and merged: its second source is the next joystick's Z, joined by each merge
// in turn, then deadzones on both ends and at the centre, then expo or a curve through points.
void ShapeEveryRow(TzrvMapping& mapping) {
  for (int32_t slot = 0; slot < 8; ++slot) {
    TAxisShape shape;
    shape.Second = TSecondSource{(slot / 2 + 1) % Setup::kJoys, 2, slot % 3 == 0,
                                 static_cast<TMergeOp>(slot % kMergeOpCount)};
    shape.Dead = {20, 30, 30, 20};
    if (slot % 2 == 0) {
      shape.Curve = TCurveKind::Expo;
      shape.Expo = static_cast<int16_t>(slot % 4 == 0 ? 400 : -400);
    } else {
      shape.Curve = TCurveKind::Points;
      shape.Symmetric = slot % 4 == 1;
      shape.Points = {{600, 550}, {800, 700}, {1000, 1000}};
    }
    mapping.SetShape(slot, shape);
  }
}

void MoveSticks(Setup& s, uint32_t x) {
  for (auto& j : s.service.joys) {
    j.pos.x = j.pos.y = x & 0xFFFF;
    j.pos.z = (x * 7) & 0xFFFF;
  }
}

// The typical tick with every row shaped and merged: a merge and a table look-up per record,
// and one whole-position query per joystick in place of the records' axis queries. Beside it, vs_unshaped is this tick's cost over BM_RelayTypical's,
// both timed here in alternating blocks so that the machine's load falls on both alike.
void BM_RelayShapedAndMerged(benchmark::State& st) {
  Setup s;
  for (int32_t i = 0; i < 8; ++i) s.mapping.GetMap(i).On = true;
  ShapeEveryRow(s.mapping);
  uint32_t x = 0;
  const int64_t before = gAllocations.load();
  for (auto _ : st) {
    MoveSticks(s, ++x);
    s.service.ResetCounts();
    s.Tick();
  }
  Report(st, s, gAllocations.load() - before);

  Setup plain;
  for (int32_t i = 0; i < 8; ++i) plain.mapping.GetMap(i).On = true;
  using Clock = std::chrono::steady_clock;
  Clock::duration shaped{}, unshaped{};
  for (int block = 0; block < 20; ++block) {
    for (Setup* which : {&s, &plain}) {
      const auto start = Clock::now();
      for (int k = 0; k < 5000; ++k) {
        MoveSticks(*which, ++x);
        which->service.ResetCounts();
        which->Tick();
      }
      (which == &s ? shaped : unshaped) += Clock::now() - start;
    }
  }
  st.counters["vs_unshaped"] =
      std::chrono::duration<double>(shaped).count() / std::chrono::duration<double>(unshaped).count();
}
BENCHMARK(BM_RelayShapedAndMerged);

} // namespace
} // namespace zorvan

BENCHMARK_MAIN();
