/*
 * Starts a private X server and runs window commands against it. The constructor picks a display
 * number, launches Xvfb and waits for its socket; name_ is set only on success, and otherwise
 * failure_ holds the reason. Window needs a ready display, since it passes name_ to the tool as
 * DISPLAY.
 */
#include "VirtualDisplay.h"

#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace zorvan::kernel {

namespace fs = std::filesystem;

VirtualDisplay::VirtualDisplay() {
  const char* server = "/usr/bin/Xvfb";
  if (!fs::exists(server)) {
    failure_ = "no Xvfb (Debian package xvfb)";
    return;
  }
  for (int n = 90; n < 110; ++n) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    // Either the socket or the lock file marks a number as taken, even one left behind by a dead
    // server.
    if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
    const std::string display = ":" + std::to_string(n);
    try {
      server_.emplace(std::vector<std::string>{server, display, "-screen", "0", "800x700x24", "-nolisten", "tcp"},
                      std::vector<std::string>{}, folder_.Path() + "/xvfb.log");
    } catch (const std::exception& e) {
      failure_ = e.what();
      return;
    }
    // The server takes clients once its socket is there; in the emulated machine that takes seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polling the child ends the wait early if the server exits, rather than using up the 30
    // seconds.
    while (!fs::exists(socket) && !server_->Poll() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (fs::exists(socket)) {
      name_ = display;
      return;
    }
    // The log is read before reset() drops the child. A failed start ends the search; later
    // numbers are not tried.
    failure_ = "Xvfb did not start: " + server_->Log();
    server_.reset();
    return;
  }
  failure_ = "no free X display number";
}

bool VirtualDisplay::Window(const std::string& arguments, std::string& why, std::chrono::seconds timeout) {
  std::vector<std::string> argv{"/usr/bin/python3", ZORVAN_SOURCE_DIR "/scripts/xwindow.py"};
  // Splits at whitespace with no regard for quotes, so an argument cannot contain a space: "click
  // Zorvan 402 -133" gives four.
  std::istringstream words(arguments);
  for (std::string w; words >> w;) argv.push_back(w);
  const std::string log = folder_.Path() + "/xwindow.log";
  ChildProcess tool(argv, {"DISPLAY=" + name_}, log);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!tool.Poll() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::optional<int> status = tool.Poll();
  // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first; death by a
  // signal counts as failure.
  if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return true;
  why = "xwindow.py " + arguments + ": " + (status ? DescribeWaitStatus(*status) : "still running") + "\n" + tool.Log();
  return false;
}

} // namespace zorvan::kernel
