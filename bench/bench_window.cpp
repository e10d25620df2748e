// The real window, shown offscreen, over the demo joysticks with all eight rows mapped and the
// relay on: the cost of one whole tick, and the tick rate and process CPU use that the
// timer achieves at poll intervals of 5 ms and 1 ms.
#include "PlatformFactory.h"
#include "TfmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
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

void BM_WholeTick(benchmark::State& state) {
  Setup setup(5);
  if (!setup.window) return state.SkipWithError("no demo joystick: set ZORVAN_DEMO_JOYSTICKS=1");
  setup.window->Timer1.stop();
  for (auto _ : state) setup.window->Timer1Timer(nullptr);
  state.counters["joysticks"] = static_cast<double>(setup.present.size());
}
BENCHMARK(BM_WholeTick)->Unit(benchmark::kMicrosecond);

void BM_TimerRun(benchmark::State& state) {
  const int pollMs = static_cast<int>(state.range(0));
  Setup setup(pollMs);
  if (!setup.window) return state.SkipWithError("no demo joystick: set ZORVAN_DEMO_JOYSTICKS=1");
  int64_t ticks = 0;
  QObject::connect(&setup.window->Timer1, &QTimer::timeout, [&ticks] { ++ticks; });
  double seconds = 0, cpu = 0;
  for (auto _ : state) {
    ticks = 0;
    QElapsedTimer wall;
    const double cpuBefore = ProcessCpuSeconds();
    wall.start();
    // The program's own kind of loop, so the timer is served as in the program.
    QEventLoop loop;
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    cpu = ProcessCpuSeconds() - cpuBefore;
  }
  state.counters["ticks_per_s"] = static_cast<double>(ticks) / seconds;
  state.counters["target_per_s"] = 1000.0 / pollMs;
  state.counters["process_cpu_pct"] = 100.0 * cpu / seconds;
}
BENCHMARK(BM_TimerRun)->Arg(5)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char* argv[]) {
  setenv("ZORVAN_DEMO_JOYSTICKS", "1", 0);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
