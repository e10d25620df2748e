#pragma once
// Starting and stopping the programs under test, with their output kept in a log file.
#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zorvan::kernel {

class ChildProcess {
public:
  // Starts argv[0] with this process's environment plus `extraEnv` ("NAME=value"), in `workDir`,
  // stdout and stderr going to `logPath`. Throws std::system_error when it cannot start.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
               const std::string& logPath);
  // Kills the child if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // The wait status once the child has ended, without waiting.
  std::optional<int> Poll();
  // Sends `sig` and waits up to `timeout` for the end; the wait status, or nothing on timeout.
  std::optional<int> Stop(int sig, std::chrono::milliseconds timeout);
  // Waits up to `timeout` for the end; the wait status, or nothing on timeout.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  std::string Log() const;

private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string logPath_;
};

// "exit 0", "signal 15", ... for messages.
std::string DescribeWaitStatus(int status);

// A fresh folder under /tmp (no dots in its path), removed with everything in it.
class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

// The real program, copied into a temporary folder with its settings file beside it, started
// offscreen or on a given X display.
class ProgramRun {
public:
  // Throws std::runtime_error when the program cannot be copied or started. `arguments` follow
  // the program's name on its command line. With an X display (":N") the window is shown there
  // rather than offscreen. A `launcher` (a tool and its options) runs the program under it.
  ProgramRun(const std::string& builtExecutable, const std::string& settingsText,
             const std::vector<std::string>& arguments = {}, const std::string& display = {},
             const std::vector<std::string>& launcher = {});
  const std::string& Folder() const { return folder_.Path(); }
  std::string SettingsPath() const;
  std::string SettingsText() const;
  ChildProcess& Process() { return *process_; }

private:
  TempFolder folder_;
  std::optional<ChildProcess> process_;
};

} // namespace zorvan::kernel
