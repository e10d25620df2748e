/*
 * Builds a joystick in the kernel through uinput and plays its movements. The constructor
 * describes the device in a libevdev object, opens the uinput node and creates the device from
 * both. After that each movement method stamps the time, writes its values through Write and
 * closes them with one SYN_REPORT. Failures of libevdev calls come back as negative errno values,
 * which Check turns into exceptions.
 */
#include "UinputStick.h"

#include "EvdevReader.h"

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <system_error>
#include <utility>
#include <unistd.h>

namespace zorvan::kernel {

namespace {
constexpr unsigned kAxes[] = {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ};

// Expects libevdev's convention of -errno in the return value; a plain system call that returns -1
// would be reported with the wrong error.
void Check(int rc, const char* what) {
  if (rc < 0) throw std::system_error(-rc, std::generic_category(), what);
}
} // namespace

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Opening for read and write is the whole probe; no device is made. `why` is left untouched on
// success.
bool UinputUsable(std::string& why) {
  const int fd = open("/dev/uinput", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    why = std::string("/dev/uinput cannot be opened (") + std::strerror(errno) +
          "); these tests need a real input stack: scripts/ci-kernel.sh runs them in a "
          "virtual machine, or run `ctest -L kernel` on a Linux desktop with write access to /dev/uinput";
    return false;
  }
  close(fd);
  return true;
}

bool UinputRequired() { return std::getenv("ZORVAN_REQUIRE_UINPUT") != nullptr; }

UinputStick::UinputStick(int initialAxisValue) : UinputStick(initialAxisValue, kName, "") {}

UinputStick::UinputStick(int initialAxisValue, std::string name, const std::string& phys)
    : name_(std::move(name)) {
  dev_ = libevdev_new();
  if (dev_ == nullptr) throw std::system_error(ENOMEM, std::generic_category(), "libevdev_new");
  // The destructor does not run for a constructor that throws, so the catch block has to release
  // what was acquired. uinput_ needs no care there, because creating it is the last step that can
  // fail.
  try {
    libevdev_set_name(dev_, name_.c_str());

    libevdev_set_id_bustype(dev_, BUS_USB);
    libevdev_set_id_vendor(dev_, kVendor);
    libevdev_set_id_product(dev_, kProduct);
    libevdev_set_id_version(dev_, 1);
    Check(libevdev_enable_event_type(dev_, EV_ABS), "enable EV_ABS");
    for (unsigned code : kAxes) {
      // No fuzz and no flat: the kernel must pass every value on unfiltered.
      input_absinfo abs{};
      // Gives the axis a position before any move, so a reader that queries the new device finds
      // this value and not 0.
      abs.value = initialAxisValue;
      abs.minimum = 0;
      abs.maximum = kAxisMax;
      Check(libevdev_enable_event_code(dev_, EV_ABS, code, &abs), "enable axis");
    }
    for (unsigned code : {ABS_HAT0X, ABS_HAT0Y}) {
      input_absinfo hat{};
      hat.minimum = -1;
      hat.maximum = 1;
      Check(libevdev_enable_event_code(dev_, EV_ABS, code, &hat), "enable hat");
    }
    Check(libevdev_enable_event_type(dev_, EV_KEY), "enable EV_KEY");
    for (int i = 0; i < kButtons; ++i)
      Check(libevdev_enable_event_code(dev_, EV_KEY, static_cast<unsigned>(BTN_TRIGGER + i), nullptr),
            "enable button");
    // Opened here rather than by libevdev, because UI_SET_PHYS needs the descriptor before the
    // device exists.
    fd_ = open("/dev/uinput", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open /dev/uinput");
    // The place is set on the uinput node itself before the device is made from it.
    if (!phys.empty() && ioctl(fd_, UI_SET_PHYS, phys.c_str()) < 0)
      throw std::system_error(errno, std::generic_category(), "UI_SET_PHYS");
    Check(libevdev_uinput_create_from_device(dev_, fd_, &uinput_), "create uinput stick");
  } catch (...) {
    if (fd_ >= 0) close(fd_);
    libevdev_free(dev_);
    throw;
  }
}

UinputStick::~UinputStick() {
  // Must come before the close: libevdev removes the device through this same descriptor.
  libevdev_uinput_destroy(uinput_);
  close(fd_); // ours, not libevdev's: it was opened here
  libevdev_free(dev_);
}

// Readers get nothing from this alone; the kernel holds the values back until a SYN_REPORT
// follows.
void UinputStick::Write(unsigned type, unsigned code, int value) {
  Check(libevdev_uinput_write_event(uinput_, type, code, value), "write to stick");
}

// The stamp precedes the write, so a latency measured from it includes the write itself. Moving to
// the value the axis already holds makes the kernel drop the event, and a reader sees no answer.
int64_t UinputStick::MoveAxis(unsigned code, int value) {
  const int64_t t = MonotonicNs();
  Write(EV_ABS, code, value);
  Write(EV_SYN, SYN_REPORT, 0);
  return t;
}

// One closing report makes the values arrive as a single frame; with a report after each, a reader
// could act on a half-finished move.
int64_t UinputStick::MoveAxes(std::initializer_list<std::pair<unsigned, int>> values) {
  const int64_t t = MonotonicNs();
  for (const auto& [code, value] : values) Write(EV_ABS, code, value);
  Write(EV_SYN, SYN_REPORT, 0);
  return t;
}

// index must be 0..7, as those are the codes enabled in the constructor: 3 becomes BTN_TRIGGER +
// 3. The kernel ignores codes a device did not declare.
int64_t UinputStick::SetButton(int index, bool down) {
  const int64_t t = MonotonicNs();
  Write(EV_KEY, static_cast<unsigned>(BTN_TRIGGER + index), down ? 1 : 0);
  Write(EV_SYN, SYN_REPORT, 0);
  return t;
}

int64_t UinputStick::SetButtonAndAxis(int index, bool down, unsigned code, int value) {
  const int64_t t = MonotonicNs();
  Write(EV_KEY, static_cast<unsigned>(BTN_TRIGGER + index), down ? 1 : 0);
  Write(EV_ABS, code, value);
  Write(EV_SYN, SYN_REPORT, 0);
  return t;
}

// Both directions are written each time, so SetHat(0, 0) centres the hat; the one that did not
// change is filtered out by the kernel.
int64_t UinputStick::SetHat(int x, int y) {
  const int64_t t = MonotonicNs();
  Write(EV_ABS, ABS_HAT0X, x);
  Write(EV_ABS, ABS_HAT0Y, y);
  Write(EV_SYN, SYN_REPORT, 0);
  return t;
}

// The lookup has just the name and the vendor to go by, and every stick has the same vendor, so
// sticks alive together need different names.
std::string UinputStick::DevNode() const {
  // Found through /dev/input rather than libevdev's sysfs lookup, which fails where /sys is not
  // mounted next to /proc (as in run-in-vm).
  return FindInputDevice(name_, kVendor, std::chrono::seconds(5)).value_or("");
}

} // namespace zorvan::kernel
