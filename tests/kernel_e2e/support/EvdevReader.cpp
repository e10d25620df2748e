#include "EvdevReader.h"

#include "UinputStick.h"

#include <libevdev/libevdev.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace zorvan::kernel {

namespace {
using Clock = std::chrono::steady_clock;

int64_t ToNs(const timeval& tv) {
  return static_cast<int64_t>(tv.tv_sec) * 1'000'000'000 + static_cast<int64_t>(tv.tv_usec) * 1000;
}

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}
} // namespace

std::optional<int32_t> InputFrame::Abs(uint16_t code) const {
  std::optional<int32_t> v;
  for (const auto& e : events)
    if (e.type == EV_ABS && e.code == code) v = e.value;
  return v;
}

std::string Describe(const std::vector<InputFrame>& frames) {
  std::string s;
  for (const auto& f : frames) s += f.Describe() + "\n";
  return s;
}

std::optional<int32_t> InputFrame::Key(uint16_t code) const {
  std::optional<int32_t> v;
  for (const auto& e : events)
    if (e.type == EV_KEY && e.code == code) v = e.value;
  return v;
}

std::string InputFrame::Describe() const {
  std::ostringstream s;
  s << '{';
  for (const auto& e : events) {
    const char* name = libevdev_event_code_get_name(e.type, e.code);
    s << ' ' << (name != nullptr ? name : "?") << '=' << e.value;
  }
  s << " }";
  return s.str();
}

std::optional<std::string> FindInputDevice(const std::string& name, uint16_t vendor,
                                           std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/input", ec)) {
      const std::string path = entry.path().string();
      if (entry.path().filename().string().rfind("event", 0) != 0) continue;
      const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      libevdev* dev = nullptr;
      bool match = false;
      if (libevdev_new_from_fd(fd, &dev) == 0) {
        const char* devName = libevdev_get_name(dev);
        match = devName != nullptr && name == devName && libevdev_get_id_vendor(dev) == vendor;
        libevdev_free(dev);
      }
      close(fd);
      if (match) return path;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<std::string> JoysticksPresent(const std::string& except) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/input", ec)) {
    if (entry.path().filename().string().rfind("event", 0) != 0) continue;
    const int fd = open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    libevdev* dev = nullptr;
    if (libevdev_new_from_fd(fd, &dev) == 0) {
      const char* name = libevdev_get_name(dev);
      bool joystick = false;
      for (unsigned code = BTN_JOYSTICK; code <= BTN_THUMBR && !joystick; ++code)
        joystick = libevdev_has_event_code(dev, EV_KEY, code) != 0;
      if (joystick && name != nullptr && except != name) found.emplace_back(name);
      libevdev_free(dev);
    }
    close(fd);
  }
  return found;
}

EvdevReader::EvdevReader(const std::string& node) {
  fd_ = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + node);
  const int rc = libevdev_new_from_fd(fd_, &dev_);
  if (rc < 0) {
    close(fd_);
    throw std::system_error(-rc, std::generic_category(), "libevdev on " + node);
  }
  // Kernel timestamps on the same clock as MonotonicNs(), so that latencies can be taken from them.
  const int clockRc = libevdev_set_clock_id(dev_, CLOCK_MONOTONIC);
  if (clockRc < 0) {
    libevdev_free(dev_);
    close(fd_);
    throw std::system_error(-clockRc, std::generic_category(), "EVIOCSCLOCKID on " + node);
  }
}

EvdevReader::~EvdevReader() {
  libevdev_free(dev_);
  if (fd_ >= 0) close(fd_);
}

bool EvdevReader::ReadOne(InputEvent& out) {
  if (gone_) return false;
  input_event ev{};
  int rc = libevdev_next_event(dev_, LIBEVDEV_READ_FLAG_NORMAL, &ev);
  if (rc == LIBEVDEV_READ_STATUS_SYNC) {
    // This reader fell behind and the kernel dropped events; resync and say so.
    dropped_ = true;
    while (rc == LIBEVDEV_READ_STATUS_SYNC) rc = libevdev_next_event(dev_, LIBEVDEV_READ_FLAG_SYNC, &ev);
    return false;
  }
  if (rc == -EAGAIN) return false;
  if (rc < 0) {
    if (rc == -ENODEV) gone_ = true;
    else throw std::system_error(-rc, std::generic_category(), "evdev read");
    return false;
  }
  out.type = ev.type;
  out.code = ev.code;
  out.value = ev.value;
  out.timeNs = ToNs(ev.time);
  return true;
}

bool EvdevReader::ReadUntil(std::chrono::milliseconds timeout,
                            const std::function<bool(const InputFrame&)>& done) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    InputEvent ev;
    while (ReadOne(ev)) {
      if (ev.type == EV_SYN && ev.code == SYN_REPORT) {
        pending_.timeNs = ev.timeNs;
        frames_.push_back(std::move(pending_));
        pending_ = InputFrame{};
        if (done && done(frames_.back())) return true;
      } else if (ev.type != EV_SYN) {
        pending_.events.push_back(ev);
      }
    }
    if (gone_) return false;
    const int wait = RemainingMs(deadline);
    if (wait == 0) return false;
    pollfd p{fd_, POLLIN, 0};
    const int rc = poll(&p, 1, wait);
    if (rc < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
    if (rc > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (p.revents & POLLIN) == 0) {
      gone_ = true;
      return false;
    }
  }
}

std::vector<InputFrame> EvdevReader::Collect(std::chrono::milliseconds window) {
  const size_t before = frames_.size();
  ReadUntil(window, nullptr);
  return {frames_.begin() + static_cast<std::ptrdiff_t>(before), frames_.end()};
}

void EvdevReader::Discard() {
  InputEvent ev;
  while (ReadOne(ev)) {
  }
  pending_ = InputFrame{};
}

void EvdevReader::Grab() {
  const int rc = libevdev_grab(dev_, LIBEVDEV_GRAB);
  if (rc != 0) throw std::system_error(-rc, std::generic_category(), "grab " + Name());
}

int32_t EvdevReader::AbsValue(uint16_t code) const { return libevdev_get_event_value(dev_, EV_ABS, code); }
int32_t EvdevReader::KeyValue(uint16_t code) const { return libevdev_get_event_value(dev_, EV_KEY, code); }
bool EvdevReader::Has(uint16_t type, uint16_t code) const {
  return libevdev_has_event_code(dev_, type, code) != 0;
}
uint16_t EvdevReader::Vendor() const { return static_cast<uint16_t>(libevdev_get_id_vendor(dev_)); }
uint16_t EvdevReader::Product() const { return static_cast<uint16_t>(libevdev_get_id_product(dev_)); }
std::string EvdevReader::Name() const {
  const char* n = libevdev_get_name(dev_);
  return n != nullptr ? n : "";
}

std::string WhyNoStickBench() {
  std::string why;
  if (!UinputUsable(why)) return why;
  if (const auto others = JoysticksPresent(UinputStick::kName); !others.empty())
    return "another joystick is connected (" + others.front() + "); the stick must have id 0";
  return {};
}

} // namespace zorvan::kernel
