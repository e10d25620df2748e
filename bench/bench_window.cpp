// The real window, shown offscreen, over the demo joysticks with all eight rows mapped and the
// relay on: the cost of one whole tick, and the tick rate and process CPU use that the
// timer achieves at poll intervals of 5 ms and 1 ms, with the window shown, minimized and
// hidden.
//
// The machine is shared, so every figure comes with a baseline from the same run: beside a
// tick's cost the time of a fixed piece of arithmetic; beside a timer run the same tick timer
// with nothing behind it, Qt's own precise timer with nothing behind it, and a plain sleeping
// loop that wakes as often (the machine's own cost of a wake-up, under whatever load it
// carries), each run for as long just before.
#include "DisplayTransfer.h"
#include "PlatformFactory.h"
#include "TfmMain.h"
#include "ui_TfmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zorvan;

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A running window with its own settings file beside a temporary executable path.
struct Setup {
  std::unique_ptr<JoystickService> joysticks = CreateJoystickService();
  std::unique_ptr<DeviceChannel> devices = CreateDeviceChannel();
  QTemporaryDir dir;
  std::string exePath = dir.path().toStdString() + "/zorvan";
  Platform platform{*joysticks, *devices, exePath, '.'};
  std::vector<int> present;
  std::unique_ptr<TfmMain> window;

  explicit Setup(int pollMs) {
    for (uint32_t id = 0; id < joysticks->DeviceCount(); ++id) {
      JoyPos pos;
      if (joysticks->GetPos(static_cast<int32_t>(id), JOY_RETURNBUTTONS, pos) == 0)
        present.push_back(static_cast<int>(id));
    }
    if (present.empty()) return;
    std::ofstream ini(dir.path().toStdString() + "/zorvan.ini");
    ini << "[Main]\nActive=1\nPollInterval=" << pollMs << "\n[Mapping 0]\n";
    char line[64];
    for (int row = 0; row < 8; ++row) {
      const int joy = present[static_cast<size_t>(row) % present.size()];
      std::snprintf(line, sizeof line, "%d=Joy%.2d,Axs%.2d,Joy00,Axs%.2d,False,True\n", row, joy,
                    row % 6, row);
      ini << line;
    }
    ini.close();
    window = std::make_unique<TfmMain>(platform);
    // Shown, as the program shows it: a hidden window never paints.
    window->show();
  }
};

// A fixed amount of work whose time moves only with the machine's load.
uint64_t ReferenceWork() {
  uint64_t x = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 20000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    benchmark::DoNotOptimize(x);
  }
  return x;
}

void BM_WholeTick(benchmark::State& state) {
  Setup setup(5);
  if (!setup.window) return state.SkipWithError("no demo joystick: set ZORVAN_DEMO_JOYSTICKS=1");
  setup.window->Timer1.stop();
  // Ticks come with the event loop's turns in between, as in the program, so that the
  // paints they cause are part of the cost.
  int64_t ticks = 0;
  int64_t referenceNs = 0;
  int64_t references = 0;
  for (auto _ : state) {
    setup.window->Timer1Timer(nullptr);
    QCoreApplication::processEvents();
    if (++ticks % 64 == 0) {
      state.PauseTiming();
      QElapsedTimer reference;
      reference.start();
      benchmark::DoNotOptimize(ReferenceWork());
      referenceNs += reference.nsecsElapsed();
      ++references;
      state.ResumeTiming();
    }
  }
  state.counters["joysticks"] = static_cast<double>(setup.present.size());
  if (references > 0)
    state.counters["baseline_us"] = static_cast<double>(referenceNs) / static_cast<double>(references) / 1e3;
}
BENCHMARK(BM_WholeTick)->Unit(benchmark::kMicrosecond);

// Counts the paints of the X position label.
struct PaintCounter : QObject {
  int64_t count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

// One display frame in which every axis moved: six new numbers and six gauges, painted
// through the paint pacing as the program paints them (its clock moves one frame per
// iteration). Thirty of these a second are what the shown window adds to its ticks.
void BM_Frame(benchmark::State& state) {
  Setup setup(5);
  if (!setup.window) return state.SkipWithError("no demo joystick: set ZORVAN_DEMO_JOYSTICKS=1");
  setup.window->Timer1.stop();
  QCoreApplication::processEvents();
  // From the real clock's reading, which the first paints were paced by.
  auto clock = std::make_shared<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
  setup.window->SetPaceClock([clock] { return *clock; });
  Ui::TfmMain& ui = setup.window->Controls();
  const std::array<QLabel*, 6> labels = {ui.lbXPos, ui.lbYPos, ui.lbZPos, ui.lbRPos, ui.lbUPos, ui.lbVPos};
  const std::array<TGauge*, 6> gauges = {ui.GaugeX, ui.GaugeY, ui.GaugeZ, ui.GaugeR, ui.GaugeU, ui.GaugeV};
  PaintCounter paints;
  ui.lbXPos->installEventFilter(&paints);
  int32_t value = 0;
  int64_t frames = 0;
  timespec cpuBefore{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuBefore);
  for (auto _ : state) {
    *clock += kDisplayFrame;
    value = (value + 4099) % 65536;
    for (size_t a = 0; a < labels.size(); ++a) {
      const int32_t v = (value + static_cast<int32_t>(a) * 1000) % 65536;
      labels[a]->setText(QString::number(v));
      gauges[a]->SetProgress(v);
    }
    QCoreApplication::processEvents();
    ++frames;
  }
  timespec cpuAfter{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuAfter);
  const double cpuPerFrame = static_cast<double>(cpuAfter.tv_sec - cpuBefore.tv_sec) +
                             static_cast<double>(cpuAfter.tv_nsec - cpuBefore.tv_nsec) / 1e9;
  // Every frame must have been painted, or the figure would flatter.
  state.counters["painted_pct"] = 100.0 * static_cast<double>(paints.count) / static_cast<double>(frames);
  state.counters["cpu_pct_30_per_s"] = 100.0 * 30.0 * cpuPerFrame / static_cast<double>(frames);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

struct LoopRun {
  double ticksPerSecond = 0;
  double cpuPercent = 0;
};

// Serves the event loop for a while, as the program does, counting timeouts of timer.
template <class Timer> LoopRun RunLoop(Timer& timer, int milliseconds) {
  int64_t ticks = 0;
  const QMetaObject::Connection counting = QObject::connect(&timer, &Timer::timeout, [&ticks] { ++ticks; });
  QElapsedTimer wall;
  const double cpuBefore = ProcessCpuSeconds();
  wall.start();
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
  const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  QObject::disconnect(counting);
  return {static_cast<double>(ticks) / seconds, 100.0 * cpu / seconds};
}

// Sleeps to absolute deadlines every interval, without any toolkit.
double SleepLoopCpuPercent(int intervalMs, int milliseconds) {
  const double cpuBefore = ProcessCpuSeconds();
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (int i = 0; i < milliseconds / intervalMs; ++i) {
    next.tv_nsec += static_cast<long>(intervalMs) * 1000000L;
    while (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
    }
  }
  return 100.0 * (ProcessCpuSeconds() - cpuBefore) / (milliseconds / 1000.0);
}

enum class Shown : int64_t { Normal = 0, Minimized = 1, Hidden = 2 };

// The median of one measure over the rounds: a burst of the machine's other work moves one
// round, not the figure.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

void BM_TimerRun(benchmark::State& state) {
  const int pollMs = static_cast<int>(state.range(0));
  const auto shown = static_cast<Shown>(state.range(1));
  // Short rounds in turn, so that a slow minute of the machine falls on all four alike. Their
  // order follows a balanced square: each comes first once and comes right after each of the
  // others once, so that what one leaves behind (the sleeping loop serves no events) is not
  // always charged to the same successor.
  static constexpr int kOrders[4][4] = {{0, 1, 3, 2}, {1, 2, 0, 3}, {2, 3, 1, 0}, {3, 0, 2, 1}};
  constexpr int kRounds = 8;
  constexpr int kRunMs = 1000;
  Setup setup(pollMs);
  if (!setup.window) return state.SkipWithError("no demo joystick: set ZORVAN_DEMO_JOYSTICKS=1");
  if (shown == Shown::Minimized) setup.window->showMinimized();
  if (shown == Shown::Hidden) setup.window->hide();
  const bool kernelTimed = setup.window->Timer1.KernelTimed();
  setup.window->Timer1.stop();
  // The baselines: the program's tick timer with nothing behind it, Qt's own precise timer
  // (which the tick timer replaces) with nothing behind it, and the sleeping loop.
  TickTimer empty;
  empty.setInterval(pollMs);
  QTimer qtEmpty;
  qtEmpty.setTimerType(Qt::PreciseTimer);
  qtEmpty.setInterval(pollMs);
  std::vector<double> rate, bareRate, qtRate, cpu, bareCpu, qtCpu, sleepCpu, added;
  // Runs the loop with timer started, keeping its rate and CPU use.
  auto measure = [](auto& timer, std::vector<double>& rates, std::vector<double>& cpus) {
    timer.start();
    const LoopRun run = RunLoop(timer, kRunMs);
    timer.stop();
    rates.push_back(run.ticksPerSecond);
    cpus.push_back(run.cpuPercent);
  };
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      for (int step = 0; step < 4; ++step) {
        switch (kOrders[round % 4][step]) {
        case 0:
          sleepCpu.push_back(SleepLoopCpuPercent(pollMs, kRunMs));
          break;
        case 1:
          measure(empty, bareRate, bareCpu);
          break;
        case 2:
          measure(qtEmpty, qtRate, qtCpu);
          break;
        default:
          measure(setup.window->Timer1, rate, cpu);
          break;
        }
      }
    }
  }
  // What the window adds to the bare timer, round by round: the two ran seconds apart, so a
  // change in the machine's load moves both.
  for (size_t i = 0; i < cpu.size() && i < bareCpu.size(); ++i) added.push_back(cpu[i] - bareCpu[i]);
  if (!kernelTimed) state.SetLabel("ticks from Qt's timer");
  const double target = 1000.0 / pollMs;
  state.counters["rate_pct"] = 100.0 * Median(rate) / target;
  state.counters["bare_rate_pct"] = 100.0 * Median(bareRate) / target;
  state.counters["qt_rate_pct"] = 100.0 * Median(qtRate) / target;
  state.counters["cpu_pct"] = Median(cpu);
  state.counters["bare_cpu_pct"] = Median(bareCpu);
  state.counters["qt_cpu_pct"] = Median(qtCpu);
  state.counters["sleep_cpu_pct"] = Median(sleepCpu);
  state.counters["added_cpu_pct"] = Median(added);
}
// Arguments: poll interval in ms; 0 shown, 1 minimized, 2 hidden.
BENCHMARK(BM_TimerRun)
    ->ArgNames({"poll_ms", "window"})
    ->Args({5, 0})
    ->Args({5, 1})
    ->Args({5, 2})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char* argv[]) {
  setenv("ZORVAN_DEMO_JOYSTICKS", "1", 0);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // As the program does, for the runs on an X server.
  PreferPlainImageTransfer();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
