#pragma once
// A "physical" joystick made through uinput, so that the program reads a real evdev device.
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <string>

struct libevdev;
struct libevdev_uinput;

namespace zorvan::kernel {

// Six axes (ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ) over 0..65535, eight buttons
// BTN_TRIGGER + 0..7 and a hat (ABS_HAT0X/ABS_HAT0Y over -1..1). With that range SDL's axis scaling is the identity, so the program sees
// exactly the values written here.
class UinputStick {
public:
  static constexpr int kAxisMax = 65535;
  static constexpr int kButtons = 8;
  static constexpr uint16_t kVendor = 0x1209;
  static constexpr uint16_t kProduct = 0x5a01;
  static constexpr const char* kName = "Zorvan Test Stick";

  // Throws std::system_error when uinput refuses the device.
  explicit UinputStick(int initialAxisValue = 32768);
  // Another stick of the same shape and ids under its own name and physical place ("phys",
  // what a USB port gives a real one; empty for none). uinput offers no way to set a unique
  // id ("uniq"), so kernel sticks cannot carry a serial.
  UinputStick(int initialAxisValue, std::string name, const std::string& phys);
  ~UinputStick();
  UinputStick(const UinputStick&) = delete;
  UinputStick& operator=(const UinputStick&) = delete;

  // One value and its SYN_REPORT. Returns CLOCK_MONOTONIC in ns, taken right before the write.
  int64_t MoveAxis(unsigned code, int value);
  // Several axes in one report.
  int64_t MoveAxes(std::initializer_list<std::pair<unsigned, int>> values);
  int64_t SetButton(int index, bool down);
  // A button and an axis in one report.
  int64_t SetButtonAndAxis(int index, bool down, unsigned code, int value);
  // x: -1 left .. 1 right, y: -1 up .. 1 down; both in one report.
  int64_t SetHat(int x, int y);

  // /dev/input/eventN of the device; empty when it cannot be found.
  std::string DevNode() const;

private:
  void Write(unsigned type, unsigned code, int value);

  std::string name_;
  int fd_ = -1;
  libevdev* dev_ = nullptr;
  libevdev_uinput* uinput_ = nullptr;
};

// CLOCK_MONOTONIC in nanoseconds.
int64_t MonotonicNs();

// Whether this process may create uinput devices; when not, why (for a skip message).
bool UinputUsable(std::string& why);
// Set where uinput is known to be there (ZORVAN_REQUIRE_UINPUT, as scripts/ci-kernel.sh sets it
// inside the virtual machine), so that a skip would hide a fault.
bool UinputRequired();

} // namespace zorvan::kernel
