#pragma once
// What a process costs, read from /proc/<pid>/task/*/schedstat, and a wait for the end of its
// start-up.
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace zorvan::kernel {

// Summed over every thread of a process: processor time in ns and the times it was run.
struct SchedStat {
  uint64_t cpuNs = 0, runs = 0;
};

SchedStat ReadSchedStat(pid_t pid);

// The id of the process's thread called `name` (its comm), or -1.
pid_t ThreadNamed(pid_t pid, const std::string& name);

// In the emulated machine a program's start-up (its window's first frames, minimizing) goes on for
// seconds after its device appears. Waits until one second passes in which the process ran at
// most `maxRuns` times and used at most `maxCpuShare` of a processor (0..1), for 20 s at most, so
// that what is measured next is the process at work, not its start.
void AwaitRest(pid_t pid, uint64_t maxRuns, double maxCpuShare);

} // namespace zorvan::kernel
