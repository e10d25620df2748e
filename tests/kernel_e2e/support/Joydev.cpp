/*
 * Finds a joydev node by its device name and follows its axes. FindJoydev opens candidates briefly
 * just to query them, while JoydevReader keeps its own non-blocking descriptor. Its reads drain
 * into axes_, which Axis looks up and WaitAxis polls against a deadline.
 */
#include "Joydev.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <linux/joystick.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <system_error>
#include <unistd.h>

namespace zorvan::kernel {

std::optional<JoydevView> FindJoydev(const std::string& name) {
  std::error_code ec;
  // With the error code a missing /dev/input gives an empty loop, and so nullopt, instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/input", ec)) {
    if (entry.path().filename().string().rfind("js", 0) != 0) continue;
    const int fd = open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // The ioctl is told 127 of the 128 bytes, so the zeroed last byte always ends the name.
    char buffer[128] = {};
    unsigned char axes = 0, buttons = 0;
    uint8_t map[ABS_CNT] = {};
    const bool ok = ioctl(fd, JSIOCGNAME(sizeof buffer - 1), buffer) >= 0 && ioctl(fd, JSIOCGAXES, &axes) >= 0 &&
                    ioctl(fd, JSIOCGBUTTONS, &buttons) >= 0 && ioctl(fd, JSIOCGAXMAP, map) >= 0;
    close(fd);
    if (ok && name == buffer)
      return JoydevView{entry.path().string(), buffer, axes, buttons, std::vector<uint8_t>(map, map + axes)};
  }
  return std::nullopt;
}

JoydevReader::JoydevReader(const std::string& node) {
  fd_ = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), node);
}

JoydevReader::~JoydevReader() { close(fd_); }

void JoydevReader::ReadPending() {
  js_event ev{};
  // Ends when the queue is empty, since the read then fails with EAGAIN. An initial axis event has
  // type 0x82, which masks to 0x02, JS_EVENT_AXIS.
  while (read(fd_, &ev, sizeof ev) == static_cast<ssize_t>(sizeof ev))
    // The first events after opening carry JS_EVENT_INIT: the state at that moment.
    if ((ev.type & ~JS_EVENT_INIT) == JS_EVENT_AXIS) axes_[ev.number] = ev.value;
}

// Compares the value left after a full drain: if 100 and 200 arrive together, a wait for 100 does
// not see it. The drain comes before the deadline check, so a zero timeout still looks once.
bool JoydevReader::WaitAxis(int number, int value, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    ReadPending();
    if (Axis(number) == value) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    poll(&p, 1, static_cast<int>(left.count()));
  }
}

// Empty until the axis has sent an event, which keeps "unknown" apart from a real 0.
std::optional<int> JoydevReader::Axis(int number) const {
  const auto found = axes_.find(number);
  return found == axes_.end() ? std::nullopt : std::optional<int>(found->second);
}

} // namespace zorvan::kernel
