/*
 * Reads per-thread figures under /proc/<pid>/task and uses them to tell when a process has
 * settled. ReadSchedStat adds up the threads it can read, and AwaitRest compares two such sums
 * taken a second apart. A process that is gone reads as zero rather than as an error.
 */
#include "ProcessRest.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace zorvan::kernel {

// The kernel cuts comm to 15 characters, so a longer name never matches.
pid_t ThreadNamed(pid_t pid, const std::string& name) {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    std::getline(comm, line);
    if (line == name) return static_cast<pid_t>(std::stoi(task.path().filename().string()));
  }
  return -1;
}

SchedStat ReadSchedStat(pid_t pid) {
  SchedStat total;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code gone;
  for (const auto& task : std::filesystem::directory_iterator(tasks, gone)) {
    std::ifstream in(task.path() / "schedstat");
    uint64_t cpu = 0, wait = 0, runs = 0;
    // A thread may end between the listing and this read; it is then left out. The wait time is
    // read just to reach the third field.
    if (in >> cpu >> wait >> runs) {
      total.cpuNs += cpu;
      total.runs += runs;
    }
  }
  return total;
}

void AwaitRest(pid_t pid, uint64_t maxRuns, double maxCpuShare) {
  using namespace std::chrono_literals;
  const auto until = std::chrono::steady_clock::now() + 20s;
  SchedStat last = ReadSchedStat(pid);
  while (std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(1s);
    const SchedStat now = ReadSchedStat(pid);
    // A share of 0.05 allows 50,000,000 ns in the second. If a thread ended meanwhile, a sum can
    // shrink; the unsigned difference then wraps to a huge value and the second does not count as
    // rest.
    if (now.runs - last.runs <= maxRuns && static_cast<double>(now.cpuNs - last.cpuNs) <= maxCpuShare * 1e9) return;
    last = now;
  }
}

} // namespace zorvan::kernel
