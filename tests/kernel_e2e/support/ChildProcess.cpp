#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zorvan::kernel {

namespace fs = std::filesystem;

namespace {
// Whether this process can read /proc/self/exe. In run-in-vm it cannot: the guest sees the host's
// root over 9p, where /proc and /sys come out as one directory, and sysfs is what is mounted there.
bool ProcUsable() {
  char buffer[16];
  return ::readlink("/proc/self/exe", buffer, sizeof buffer) > 0;
}
} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                           const std::string& logPath)
    : logPath_(logPath) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  for (const auto& extra : extraEnv) {
    const std::string key = extra.substr(0, extra.find('=') + 1);
    std::erase_if(env, [&](const std::string& s) { return s.rfind(key, 0) == 0; });
    env.push_back(extra);
  }
  std::vector<char*> argvp;
  for (const auto& a : argv) argvp.push_back(const_cast<char*>(a.c_str()));
  argvp.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // The program finds its settings file through /proc/self/exe; where this process has no
  // /proc, the child gets one in a mount namespace of its own, leaving /sys here untouched.
  const bool ownProc = !ProcUsable();

  const int logFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (logFd < 0) throw std::system_error(errno, std::generic_category(), "open " + logPath);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    const int err = errno;
    ::close(logFd);
    throw std::system_error(err, std::generic_category(), "pipe2");
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls from here to exec; a failure is reported through the pipe.
    int err = 0;
    if (ownProc && (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    ::mount("proc", "/proc", "proc", 0, nullptr) != 0))
      err = errno;
    const int nullFd = ::open("/dev/null", O_RDONLY);
    if (err == 0 && (nullFd < 0 || ::dup2(nullFd, STDIN_FILENO) < 0 || ::dup2(logFd, STDOUT_FILENO) < 0 ||
                     ::dup2(logFd, STDERR_FILENO) < 0))
      err = errno;
    if (err == 0) {
      ::execve(argvp[0], argvp.data(), envp.data());
      err = errno;
    }
    [[maybe_unused]] const ssize_t n = ::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  const int forkErr = errno;
  ::close(report[1]);
  ::close(logFd);
  if (pid_ < 0) {
    ::close(report[0]);
    throw std::system_error(forkErr, std::generic_category(), "fork");
  }
  int childErr = 0;
  const ssize_t got = ::read(report[0], &childErr, sizeof childErr);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof childErr)) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = status;
    throw std::system_error(childErr, std::generic_category(), "start " + argv[0]);
  }
}

ChildProcess::~ChildProcess() {
  if (!Poll()) Stop(SIGKILL, std::chrono::seconds(10));
}

std::optional<int> ChildProcess::Poll() {
  if (status_ || pid_ <= 0) return status_;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) status_ = status;
  return status_;
}

std::optional<int> ChildProcess::Stop(int sig, std::chrono::milliseconds timeout) {
  if (Poll()) return status_;
  kill(pid_, sig);
  return Wait(timeout);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!Poll() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return status_;
}

std::string ChildProcess::Log() const {
  std::ifstream in(logPath_);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string DescribeWaitStatus(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal ") + std::to_string(WTERMSIG(status)) + " (" +
                                  strsignal(WTERMSIG(status)) + ")";
  return "status " + std::to_string(status);
}

TempFolder::TempFolder() {
  char tmpl[] = "/tmp/zorvan-e2e-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = tmpl;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

ProgramRun::ProgramRun(const std::string& builtExecutable, const std::string& settingsText,
                       const std::vector<std::string>& arguments, const std::string& display,
                       const std::vector<std::string>& launcher) {
  const fs::path exe = fs::path(folder_.Path()) / "zorvan";
  std::error_code ec;
  fs::copy_file(builtExecutable, exe, ec);
  if (ec) throw std::runtime_error("cannot copy " + builtExecutable + ": " + ec.message());
  {
    std::ofstream ini(SettingsPath(), std::ios::binary);
    ini << settingsText;
    if (!ini) throw std::runtime_error("cannot write " + SettingsPath());
  }
  // Offscreen Qt; SDL scans /dev/input itself, since a test machine may run no udev daemon
  // (and the virtual machine shows no sysfs where the program gets its own /proc).
  std::vector<std::string> argv = launcher;
  argv.push_back(exe.string());
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env{"SDL_JOYSTICK_DISABLE_UDEV=1"};
  if (display.empty()) {
    env.push_back("QT_QPA_PLATFORM=offscreen");
  } else {
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("DISPLAY=" + display);
  }
  process_.emplace(argv, env, (fs::path(folder_.Path()) / "zorvan.log").string());
}

std::string ProgramRun::SettingsPath() const { return (fs::path(folder_.Path()) / "zorvan.ini").string(); }

std::string ProgramRun::SettingsText() const {
  std::ifstream in(SettingsPath(), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace zorvan::kernel
