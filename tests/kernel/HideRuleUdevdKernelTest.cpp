// With udevd running and the hiding rule installed, udev's database says what the rule made of
// the hidden stick (no ID_INPUT_JOYSTICK, Zorvan's property, the js node without mode bits), SDL
// (the reference backend, as games run it) lists the virtual joystick and the hidden stick's
// twin but not the hidden stick, and the evdev service still finds the hidden stick and reads
// its moves, which reach SDL through the virtual joystick.
#include "EvdevJoystickService.h"
#include "HideRule.h"
#include "NeedUinput.h"
#include "SdlJoystickService.h"
#include "UinputDeviceChannel.h"
#include "UinputStick.h"
#include "VirtualJoy.h"

#include <gtest/gtest.h>

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zorvan {
namespace {

namespace fs = std::filesystem;
const fs::path kRunRule = "/run/udev/rules.d/72-zorvan-hidden-sticks.rules";
const char* const kUdevd = "/lib/systemd/systemd-udevd";
// The kernel tests' machine runs its root as a chroot of its first file system, where udevadm
// would ignore every request to udevd.
const std::string kUdevadm = "SYSTEMD_IGNORE_CHROOT=1 udevadm";

int32_t IdNamed(JoystickService& service, const std::string& name) {
  for (int32_t id = 0; id < 16; ++id) {
    JoyCaps caps;
    if (service.GetCaps(id, caps) == 0 && service.Identity(id).name == name) return id;
  }
  return -1;
}

template <class Done> bool WaitFor(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// What udevd keeps for a node: its database entry.
std::string UdevData(const std::string& node) {
  struct stat st{};
  if (::stat(node.c_str(), &st) != 0) return {};
  std::ifstream in("/run/udev/data/c" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)));
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class HideRuleUdevd : public ::testing::Test {
protected:
  void SetUp() override {
    ZORVAN_NEED_UINPUT();
    if (::geteuid() != 0 || ::access(kUdevd, X_OK) != 0) {
      if (kernel::UinputRequired()) FAIL() << "the machine for kernel tests runs them as root, with udevd";
      GTEST_SKIP() << "needs root and " << kUdevd;
    }
    fs::create_directories(kRunRule.parent_path());
    // Written before udevd reads its rules: udevadm asks nothing of udevd in a chroot.
    std::ofstream(kRunRule) << hide_rule::RuleText(std::vector<hide_rule::Stick>{
        {kernel::UinputStick::kVendor, kernel::UinputStick::kProduct, hide_rule::Stick::Unit::Place, "zorvan-test/sdl-1",
         "Zorvan Hidden Stick"},
        {0x1209, 0x5a21, hide_rule::Stick::Unit::Place, "zorvan-test/base-1", "Zorvan Base Button Stick"}});
    if (::access("/run/udev/control", F_OK) == 0) {
      ASSERT_EQ(std::system((kUdevadm + " control --reload").c_str()), 0);
      return;
    }
    // No udevd here (the kernel tests' machine): one of our own, for this test alone.
    udevd_ = ::fork();
    ASSERT_GE(udevd_, 0);
    if (udevd_ == 0) {
      ::execl(kUdevd, kUdevd, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_TRUE(WaitFor([] { return ::access("/run/udev/control", F_OK) == 0; })) << "udevd did not start";
    // Its socket is there before it reads its rules and listens to the kernel: a stick plugged
    // in before it answers would never be seen by it.
    ASSERT_EQ(std::system((kUdevadm + " control --ping --timeout=300").c_str()), 0) << "udevd does not answer";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove(kRunRule, ec);
    if (udevd_ <= 0) return;
    ::kill(udevd_, SIGTERM);
    ::waitpid(udevd_, nullptr, 0);
    // The other tests here run without udevd, as the machine has it.
    fs::remove("/run/udev/control", ec);
    fs::remove_all("/run/udev/data", ec);
    fs::remove_all("/run/udev/tags", ec);
  }
  pid_t udevd_ = -1;
};

TEST_F(HideRuleUdevd, SdlListsTheVirtualJoystickAndTheTwinButNotTheHiddenStickWhichZorvanRelays) {
  // SDL as games run it, through udev. Its first look at the sticks is a scan of /dev/input of its
  // own, which SDL 2.26 judges by the capabilities alone; sticks that come later it takes from
  // udev, by their class. So the game is running when the sticks are plugged in.
  unsetenv("SDL_JOYSTICK_DISABLE_UDEV");
  SdlJoystickService sdl;
  kernel::UinputStick hidden(32768, "Zorvan Hidden Stick", "zorvan-test/sdl-1");
  const kernel::UinputStick shown(32768, "Zorvan Shown Stick", "zorvan-test/sdl-2");
  const std::string node = hidden.DevNode(), twin = shown.DevNode();
  ASSERT_FALSE(node.empty() || twin.empty());
  // udevd has run the rules on both once their database entries say what the rules made.
  ASSERT_TRUE(WaitFor([&] { return UdevData(node).find("E:" + std::string(hide_rule::kProperty) + "=1") != std::string::npos; }))
      << UdevData(node);
  ASSERT_TRUE(WaitFor([&] { return UdevData(twin).find("E:ID_INPUT_JOYSTICK=1") != std::string::npos; }));
  EXPECT_EQ(UdevData(node).find("E:ID_INPUT_JOYSTICK="), std::string::npos);
  struct stat js{};
  for (const auto& entry : fs::directory_iterator("/sys/class/input/" + fs::path(node).filename().string() + "/device"))
    if (entry.path().filename().string().starts_with("js")) {
      ASSERT_EQ(::stat(("/dev/input/" + entry.path().filename().string()).c_str(), &js), 0);
    }
  EXPECT_EQ(js.st_mode & 07777, 0u) << "udevd gave the hidden stick's js node no mode bits";

  // The virtual joystick, as the program makes it.
  UinputDeviceChannel channel;
  TVirtualJoyState state;
  DeviceHandle device = kInvalidDeviceHandle;
  OpenVirtualJoy(channel, state, device);
  ASSERT_NE(device, kInvalidDeviceHandle);

  ASSERT_TRUE(WaitFor([&] {
    sdl.BeginTick();
    sdl.EndTick();
    return IdNamed(sdl, "Zorvan Shown Stick") >= 0 && IdNamed(sdl, "Zorvan Virtual Joystick") >= 0;
  })) << "SDL lists the twin and the virtual joystick";
  EXPECT_LT(IdNamed(sdl, "Zorvan Hidden Stick"), 0);

  EvdevJoystickService evdev;
  ASSERT_EQ(evdev.Failure(), "");
  const int32_t id = IdNamed(evdev, "Zorvan Hidden Stick");
  ASSERT_GE(id, 0) << "the evdev service finds the hidden stick";
  hidden.MoveAxis(ABS_X, 1234);
  JoyPos pos;
  ASSERT_TRUE(WaitFor([&] {
    evdev.TakeInput();
    evdev.EndTick();
    return evdev.GetPos(id, JOY_RETURNX, pos) == 0 && pos.x == 1234;
  }));

  // Relayed: the game sees the hidden stick's X as the virtual joystick's.
  state.SetAnalog(0, static_cast<int32_t>(pos.x));
  ASSERT_TRUE(channel.IoControl(device, kIoctlSetState, state.Data(), TVirtualJoyState::kSize, nullptr, 0, nullptr));
  const int32_t virtualId = IdNamed(sdl, "Zorvan Virtual Joystick");
  EXPECT_TRUE(WaitFor([&] {
    sdl.BeginTick();
    sdl.EndTick();
    JoyPos seen;
    return sdl.GetPos(virtualId, JOY_RETURNX, seen) == 0 && seen.x == 1234;
  })) << "SDL reads the relayed X on the virtual joystick";
  CloseVirtualJoy(channel, device);
}

// A stick that udev takes for a joystick (a button of the joystick range) and SDL's guess does
// not (no trigger, no third axis): Zorvan takes it only once the rule marked it.
class BaseButtonStick {
public:
  explicit BaseButtonStick(const char* phys) {
    libevdev* dev = libevdev_new();
    libevdev_set_name(dev, "Zorvan Base Button Stick");
    libevdev_set_id_bustype(dev, BUS_USB);
    libevdev_set_id_vendor(dev, kVendor);
    libevdev_set_id_product(dev, kProduct);
    input_absinfo abs{};
    abs.maximum = 1023;
    libevdev_enable_event_code(dev, EV_ABS, ABS_X, &abs);
    libevdev_enable_event_code(dev, EV_ABS, ABS_Y, &abs);
    libevdev_enable_event_code(dev, EV_KEY, BTN_BASE, nullptr);
    libevdev_enable_event_code(dev, EV_KEY, BTN_BASE2, nullptr);
    // libevdev does not hand the place to uinput: it is set on the descriptor first.
    fd_ = ::open("/dev/uinput", O_RDWR | O_CLOEXEC);
    if (fd_ >= 0 && (::ioctl(fd_, UI_SET_PHYS, phys) != 0 || libevdev_uinput_create_from_device(dev, fd_, &uinput_) != 0))
      uinput_ = nullptr;
    libevdev_free(dev);
  }
  ~BaseButtonStick() {
    if (uinput_ != nullptr) libevdev_uinput_destroy(uinput_);
    if (fd_ >= 0) ::close(fd_);
  }
  BaseButtonStick(const BaseButtonStick&) = delete;
  BaseButtonStick& operator=(const BaseButtonStick&) = delete;
  std::string Node() const {
    const char* node = uinput_ != nullptr ? libevdev_uinput_get_devnode(uinput_) : nullptr;
    return node != nullptr ? node : "";
  }
  static constexpr uint16_t kVendor = 0x1209, kProduct = 0x5a21;

private:
  int fd_ = -1;
  libevdev_uinput* uinput_ = nullptr;
};

TEST_F(HideRuleUdevd, ZorvanTakesAStickTheRuleMarkedThatItsOwnGuessWouldPassOver) {
  const BaseButtonStick stick("zorvan-test/base-1"); // the rule of SetUp names it
  const std::string node = stick.Node();
  ASSERT_FALSE(node.empty());
  ASSERT_TRUE(WaitFor([&] { return UdevData(node).find("E:" + std::string(hide_rule::kProperty) + "=1") != std::string::npos; }))
      << UdevData(node);
  EvdevJoystickService evdev;
  ASSERT_EQ(evdev.Failure(), "");
  EXPECT_GE(IdNamed(evdev, "Zorvan Base Button Stick"), 0);

  // Its twin at a place the rule does not name is no joystick to Zorvan, as to SDL.
  const BaseButtonStick plain("zorvan-test/base-2");
  ASSERT_FALSE(plain.Node().empty());
  ASSERT_TRUE(WaitFor([&] { return UdevData(plain.Node()).find("E:ID_INPUT_JOYSTICK=1") != std::string::npos; }));
  EvdevJoystickService again;
  int32_t found = 0;
  for (int32_t id = 0; id < 16; ++id) {
    JoyCaps caps;
    if (again.GetCaps(id, caps) == 0 && again.Identity(id).name == "Zorvan Base Button Stick") ++found;
  }
  EXPECT_EQ(found, 1) << "the marked one only";
}

} // namespace
} // namespace zorvan
