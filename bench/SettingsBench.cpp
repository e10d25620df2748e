// Loading and saving a settings file of many profiles, each beside the same with one profile:
// the many-profile figure should grow with the file, not with its square.
#include "FakeGeneralControls.h"
#include "SettingsFile.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// About 150 bytes a profile: a name, two records cycled by a switch group, and on every
// fourth profile a button.
std::string SettingsText(int profiles) {
  // MappingCount tells the reader how many profiles follow, so it must match the number of
  // sections the loop appends.
  std::string text = "[Main]\nVer=1\nActive=0\nMappingCount=" + std::to_string(profiles) +
                     "\nActiveMapping=0\nPollInterval=10\nSwitchThreshold=5\n"
                     "IndicationCounter=30\nIndicationStep=0.2\n";
  for (int k = 0; k < profiles; ++k) {
    const std::string n = std::to_string(k);
    text += "[Profile " + n + "]\nName=Game " + n + "\n";
    text += "[Mapping " + n + "]\n0=Joy01,Axs03,Joy02,Axs03,False,False\n"
            "1=Joy01,Axs03,Joy02,Axs04,False,False\n";
    text += "[Switches " + n + "]\n0=Joy01,Btn04,0,0,1\n";
    // Profile 0 gets a button, so the one-profile file also holds every kind of section; 1000
    // profiles give 250 button sections.
    if (k % 4 == 0) text += "[Buttons " + n + "]\n2=Joy01,Btn03\n";
  }
  return text;
}

// A folder of its own for one benchmark, removed afterwards.
class BenchFile {
public:
  // The object's address in the name keeps two files with the same profile count, alive at once in
  // this process, in separate folders.
  explicit BenchFile(int profiles)
      : folder_(fs::temp_directory_path() /
                ("zorvan-bench-" + std::to_string(profiles) + "-" +
                 std::to_string(reinterpret_cast<uintptr_t>(this)))) {
    fs::create_directories(folder_);
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // anyone asks for the file's size.
    std::ofstream(path(), std::ios::binary) << SettingsText(profiles);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~BenchFile() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  // A copy would share the folder, and whichever went first would delete it under the other.
  BenchFile(const BenchFile&) = delete;
  BenchFile& operator=(const BenchFile&) = delete;
  std::string path() const { return (folder_ / "zorvan.ini").string(); }

private:
  fs::path folder_;
};

struct Loaded {
  zorvan::TzrvMapping mapping;
  zorvan::test::FakeGeneralControls controls;
  zorvan::RelayValues derived;
  zorvan::SettingsPlace place;
  zorvan::ProfileSet profiles;
};

// False means the benchmark is already marked as failed, so the caller has only to return.
bool Load(const std::string& path, Loaded& into, benchmark::State& state) {
  try {
    zorvan::LoadSettingsFile(path, '.', into.mapping, into.controls, into.derived, &into.place,
                             &into.profiles);
    return true;
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return false;
  }
}

void BM_LoadSettings(benchmark::State& state) {
  const int profiles = static_cast<int>(state.range(0));
  const BenchFile file(profiles);
  state.counters["bytes"] = static_cast<double>(fs::file_size(file.path()));
  for (auto _ : state) {
    // Made afresh in each pass, so that no load starts from an earlier one's profiles; building
    // and destroying it is part of the measured time.
    Loaded loaded;
    if (!Load(file.path(), loaded, state)) return;
    if (loaded.profiles.Count() != profiles) {
      state.SkipWithError("the file did not load every profile");
      return;
    }
    benchmark::DoNotOptimize(loaded.profiles.profiles.data());
  }
}
BENCHMARK(BM_LoadSettings)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SaveSettings(benchmark::State& state) {
  const int profiles = static_cast<int>(state.range(0));
  const BenchFile file(profiles);
  Loaded loaded;
  if (!Load(file.path(), loaded, state)) return;
  const auto before = fs::file_size(file.path());
  for (auto _ : state) {
    try {
      // Each pass overwrites the file it loaded from with the same in-memory profiles; nothing is
      // read back in between.
      zorvan::SaveSettingsFile(file.path(), '.', loaded.mapping, loaded.controls, loaded.derived,
                               nullptr, &loaded.profiles);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(file.path()));
  // A save may lay the text out differently, so only a file under half its first size fails: from
  // 150000 bytes, anything below 75000.
  if (fs::file_size(file.path()) * 2 < before) state.SkipWithError("the save lost profiles");
}
BENCHMARK(BM_SaveSettings)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
