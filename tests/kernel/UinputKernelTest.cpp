// The Linux virtual joystick against a real kernel: created through the device channel,
// read back through evdev and through SDL.
#include "Exception.h"
#include "SdlJoystickService.h"
#include "TJoystick.h"
#include "UinputDeviceChannel.h"
#include "VirtualJoy.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <libevdev/libevdev.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace zorvan {
namespace {

namespace fs = std::filesystem;

// Each test gets a newly made virtual joystick. Values set in state_ go out through Send, which
// hands the whole block to channel_; the kernel turns it into evdev events, and ReadFrame takes
// them back from the node at node_. Reading needs OpenEvdev first, and a test that has the device
// made again must refresh node_ before it opens the node.
class UinputKernelTest : public ::testing::Test {
protected:
  void SetUp() override {
    const int fd = ::open("/dev/uinput", O_RDWR | O_CLOEXEC);
    // Copied at once, because the getenv and stream calls that follow may overwrite errno before
    // the message is built.
    const int err = errno;
    // With the variable set, a missing uinput is a failure; without it the test is only skipped.
    // Either way SetUp returns here and the test body does not run.
    if (fd < 0 && std::getenv("ZORVAN_REQUIRE_UINPUT") != nullptr)
      FAIL() << "/dev/uinput cannot be opened (" << std::strerror(err) << ") where it is required";
    if (fd < 0)
      GTEST_SKIP() << "/dev/uinput cannot be opened (" << std::strerror(err)
                   << "): these tests need a kernel with uinput; scripts/ci-kernel.sh runs them in a VM";
    ::close(fd);
    OpenVirtualJoy(channel_, state_, device_);
    ASSERT_NE(device_, kInvalidDeviceHandle) << "uinput opens, so the device must be created";
    node_ = channel_.DevNode();
    ASSERT_FALSE(node_.empty());
  }
  // Runs even when SetUp skipped or failed, so each resource is checked against its unset value.
  // libevdev_free leaves the descriptor open, hence the separate close after it.
  void TearDown() override {
    if (evdev_ != nullptr) libevdev_free(evdev_);
    if (evfd_ >= 0) ::close(evfd_);
    if (device_ != kInvalidDeviceHandle) CloseVirtualJoy(channel_, device_);
  }

  // Not part of SetUp, since a test may first replace the device. libevdev also fetches the
  // current axis and button values here, so they can be asked for without reading an event.
  void OpenEvdev() {
    // O_NONBLOCK makes an empty node answer -EAGAIN, which ReadFrame relies on; a blocking read
    // would hang there instead of reaching the time limit.
    evfd_ = ::open(node_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(evfd_, 0) << node_ << ": " << std::strerror(errno);
    ASSERT_EQ(libevdev_new_from_fd(evfd_, &evdev_), 0);
  }

  // Everything the device reported since the last call, up to and including the next report.
  std::vector<input_event> ReadFrame() {
    std::vector<input_event> out;
    pollfd p{evfd_, POLLIN, 0};
    for (;;) {
      input_event ev{};
      // libevdev reads ahead into its own queue, so drain that before waiting on the node.
      const int rc = libevdev_next_event(evdev_, LIBEVDEV_READ_FLAG_NORMAL, &ev);
      if (rc == -EAGAIN) {
        // Waits at most one second for more. On a timeout or an error the events gathered so far
        // are returned, possibly none, so callers check the size.
        if (::poll(&p, 1, 1000) <= 0) break;
        continue;
      }
      // Ends the frame on a read error, and also when libevdev reports dropped events and wants a
      // resync.
      if (rc != LIBEVDEV_READ_STATUS_SUCCESS) break;
      out.push_back(ev);
      if (ev.type == EV_SYN && ev.code == SYN_REPORT) break;
    }
    return out;
  }

  bool Send() {
    // A start value other than 0, so that the check below proves the channel wrote the count
    // itself.
    uint32_t returned = 99;
    const bool ok = channel_.IoControl(device_, kIoctlSetState, state_.Data(), TVirtualJoyState::kSize,
                                       nullptr, 0, &returned);
    EXPECT_EQ(returned, 0u) << "the device answers with no data";
    return ok;
  }

  // udev's own classification of the device, where udevadm is installed (it runs without the
  // udev daemon).
  void ExpectUdevJoystick() {
    if (std::system("command -v udevadm >/dev/null 2>&1") != 0) {
      std::cout << "udevadm is not installed: udev's classification not checked\n";
      return;
    }
    // The last part of the node's path is also its name in sysfs: /dev/input/event7 gives
    // /sys/class/input/event7.
    const std::string command = "udevadm test-builtin input_id /sys/class/input/" +
                                fs::path(node_).filename().string() + " 2>/dev/null";
    std::string output;
    if (FILE* p = ::popen(command.c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, p) != nullptr) output += buffer;
      ::pclose(p);
    }
    std::cout << "udev input_id:\n" << output;
    EXPECT_NE(output.find("ID_INPUT_JOYSTICK=1"), std::string::npos) << output;
  }

  // SDL takes only what it classes as a joystick; it opens the device with these counts.
  void ExpectSdlJoystick(int axes, int hats) {
    // Must be set before the service below starts SDL's joystick subsystem, which reads it while
    // starting.
    setenv("SDL_JOYSTICK_DISABLE_UDEV", "1", 1);
    SdlJoystickService service; // holds SDL's joystick subsystem for the check
    // An SDL device index, found by vendor because other sticks may be listed too; -1 means no
    // match.
    int index = -1;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceVendor(i) == 0xDEAD) index = i;
    ASSERT_GE(index, 0) << "SDL does not see the virtual joystick";
    SDL_Joystick* sdl = SDL_JoystickOpen(index);
    ASSERT_NE(sdl, nullptr);
    std::cout << "SDL: " << SDL_JoystickNumAxes(sdl) << " axes, " << SDL_JoystickNumHats(sdl) << " hats, "
              << SDL_JoystickNumButtons(sdl) << " buttons\n";
    EXPECT_EQ(SDL_JoystickNumAxes(sdl), axes);
    EXPECT_EQ(SDL_JoystickNumHats(sdl), hats);
    EXPECT_EQ(SDL_JoystickNumButtons(sdl), 16);
    SDL_JoystickClose(sdl);
  }

  UinputDeviceChannel channel_;
  // Keeps its values from one Send to the next, so a test changes only the slots it cares about.
  TVirtualJoyState state_;
  DeviceHandle device_ = kInvalidDeviceHandle;
  // Out of date as soon as new options make the device again.
  std::string node_;
  int evfd_ = -1;
  libevdev* evdev_ = nullptr;
};

TEST_F(UinputKernelTest, DeviceIsClassedAsAJoystick) {
  OpenEvdev();
  std::cout << "device node " << node_ << ", name \"" << libevdev_get_name(evdev_) << "\"\n";
  EXPECT_STREQ(libevdev_get_name(evdev_), "Zorvan Virtual Joystick");
  EXPECT_EQ(libevdev_get_id_vendor(evdev_), 0xDEAD);
  EXPECT_EQ(libevdev_get_id_product(evdev_), 0xBEF0);
  const unsigned axes[] = {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ, ABS_THROTTLE, ABS_RUDDER};
  for (const unsigned a : axes) {
    ASSERT_TRUE(libevdev_has_event_code(evdev_, EV_ABS, a)) << a;
    EXPECT_EQ(libevdev_get_abs_minimum(evdev_, a), 0);
    EXPECT_EQ(libevdev_get_abs_maximum(evdev_, a), 65535);
  }
  // The sixteen buttons have consecutive codes starting at BTN_TRIGGER.
  for (unsigned b = BTN_TRIGGER; b < BTN_TRIGGER + 16; ++b) EXPECT_TRUE(libevdev_has_event_code(evdev_, EV_KEY, b)) << b;
  // Touch, mouse button and relative motion codes would speak for a touchscreen or a mouse, so
  // none may be declared.
  EXPECT_FALSE(libevdev_has_event_code(evdev_, EV_KEY, BTN_TOUCH));
  EXPECT_FALSE(libevdev_has_event_code(evdev_, EV_KEY, BTN_LEFT));
  EXPECT_FALSE(libevdev_has_event_type(evdev_, EV_REL));

  // joydev takes it too: a js node beside the event node.
  const fs::path sysDevice = fs::path("/sys/class/input") / fs::path(node_).filename() / "device";
  std::string js;
  for (const auto& entry : fs::directory_iterator(sysDevice))
    if (entry.path().filename().string().starts_with("js")) js = entry.path().filename().string();
  std::cout << "joystick node " << (js.empty() ? "(none)" : js) << "\n";
  EXPECT_FALSE(js.empty()) << "joydev did not take the device";
}

TEST_F(UinputKernelTest, EvdevReadsTheChangedValues) {
  OpenEvdev();
  // Both ends of the range, their neighbours, the middle and some values between, all different,
  // so that swapped axes would show.
  const int32_t values[8] = {0, 65535, 32768, 1, 65534, 12345, 54321, 40000};
  for (int i = 0; i < 8; ++i) state_.SetAnalog(i, values[i]);
  ASSERT_TRUE(Send());
  const std::vector<input_event> frame = ReadFrame();
  // Slot numbers serve as event codes here, as ABS_X to ABS_RUDDER are 0 to 7. Slot 0 sends no
  // event and matches through the initial 0.
  std::vector<int32_t> seen(8, 0);
  for (const input_event& ev : frame) {
    if (ev.type != EV_ABS) continue;
    ASSERT_LT(ev.code, 8);
    seen[ev.code] = ev.value;
    std::cout << "evdev " << libevdev_event_code_get_name(EV_ABS, ev.code) << " = " << ev.value << "\n";
  }
  ASSERT_FALSE(frame.empty());
  EXPECT_EQ(frame.back().type, EV_SYN);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], values[i]) << "slot " << i;
  // Slot 0 stayed at 0, so it was not sent at all.
  EXPECT_EQ(frame.size(), 8u) << "seven changed axes and one report";

  // The other seven slots are sent again unchanged and make no events, leaving one axis event and
  // its report.
  state_.SetAnalog(2, 100);
  ASSERT_TRUE(Send());
  const std::vector<input_event> second = ReadFrame();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].code, ABS_Z);
  EXPECT_EQ(second[0].value, 100);
}

TEST_F(UinputKernelTest, OptionsReshapeTheDeviceWhichStaysAJoystick) {
  state_.SetAnalog(0, 1234);
  state_.SetAnalog(2, 999);
  // Chosen against button 12: this one must stay a button in hat mode, while 12 must turn into the
  // hat's position.
  state_.SetDigital(0, true);
  state_.SetDigital(12, true); // the hat's up once in hat mode
  ASSERT_TRUE(Send());

  // No axis chosen at all: X and Y are declared nonetheless.
  const VirtualJoyOptions options{.hatMode = true, .axes = 0};
  SendVirtualOptions(channel_, options, device_);
  EXPECT_EQ(channel_.Options(), options);
  // The reshaped device is a new one, so its node is asked for again before OpenEvdev.
  node_ = channel_.DevNode();
  ASSERT_FALSE(node_.empty()) << "the device was not created again";
  OpenEvdev();
  for (const unsigned a : {ABS_X, ABS_Y, ABS_HAT0X, ABS_HAT0Y})
    EXPECT_TRUE(libevdev_has_event_code(evdev_, EV_ABS, a)) << a;
  for (const unsigned a : {ABS_Z, ABS_RX, ABS_RY, ABS_RZ, ABS_THROTTLE, ABS_RUDDER})
    EXPECT_FALSE(libevdev_has_event_code(evdev_, EV_ABS, a)) << a;
  EXPECT_EQ(libevdev_get_abs_minimum(evdev_, ABS_HAT0Y), -1);
  EXPECT_EQ(libevdev_get_abs_maximum(evdev_, ABS_HAT0Y), 1);
  for (unsigned b = BTN_TRIGGER; b < BTN_TRIGGER + 16; ++b) EXPECT_TRUE(libevdev_has_event_code(evdev_, EV_KEY, b)) << b;
  EXPECT_FALSE(libevdev_has_event_code(evdev_, EV_KEY, BTN_SOUTH));
  // The new device shows the last state at once.
  EXPECT_EQ(libevdev_get_event_value(evdev_, EV_ABS, ABS_X), 1234);
  // Digital 12 now shows as hat up, -1 on the Y axis, and its button, though still declared, reads
  // 0.
  EXPECT_EQ(libevdev_get_event_value(evdev_, EV_ABS, ABS_HAT0Y), -1);
  EXPECT_EQ(libevdev_get_event_value(evdev_, EV_KEY, BTN_TRIGGER), 1);
  EXPECT_EQ(libevdev_get_event_value(evdev_, EV_KEY, BTN_TRIGGER + 12), 0);

  const fs::path sysDevice = fs::path("/sys/class/input") / fs::path(node_).filename() / "device";
  bool js = false;
  for (const auto& entry : fs::directory_iterator(sysDevice)) js = js || entry.path().filename().string().starts_with("js");
  EXPECT_TRUE(js) << "joydev did not take the reshaped device";
  ExpectUdevJoystick();
  // SDL counts the hat's two axes as one hat, which leaves X and Y as the two axes.
  ExpectSdlJoystick(2, 1);

  // The same shape again (other unchosen bits included) leaves the device alone.
  SendVirtualOptions(channel_, VirtualJoyOptions{.hatMode = true, .axes = 0x03}, device_);
  EXPECT_EQ(channel_.DevNode(), node_);
  // Back to the default: a state block still reaches the new device.
  SendVirtualOptions(channel_, VirtualJoyOptions{}, device_);
  ASSERT_FALSE(channel_.DevNode().empty());
  // evdev_ was opened before this last reshape, so only the acceptance of the block is checked,
  // not its events.
  EXPECT_TRUE(Send());
}

TEST_F(UinputKernelTest, RefusedRequestsReachNoOne) {
  OpenEvdev();
  // A changed value, so that a request wrongly accepted would make an event; an unchanged block
  // would stay silent anyway.
  state_.SetAnalog(0, 777);
  // This request has another control code, the next one the right code with a shorter length, so
  // each is refused for its own reason.
  EXPECT_FALSE(channel_.IoControl(device_, 0x220004, state_.Data(), 54, nullptr, 0, nullptr));
  EXPECT_FALSE(channel_.IoControl(device_, kIoctlSetState, state_.Data(), 53, nullptr, 0, nullptr));
  pollfd p{evfd_, POLLIN, 0};
  // poll returns 0 only when the 200 ms pass with nothing to read.
  EXPECT_EQ(::poll(&p, 1, 200), 0) << "nothing may reach the device";
  // Other names are refused even while the device exists.
  EXPECT_EQ(channel_.Open("\\\\.\\PPJoyIOCTL2", kGenericWrite, kFileShareWrite, kOpenExisting, 0),
            kInvalidDeviceHandle);
}

TEST_F(UinputKernelTest, SdlReadsBackExactlyWhatWasSent) {
  // Without a udev daemon (as in the test VM) SDL must watch /dev/input itself.
  setenv("SDL_JOYSTICK_DISABLE_UDEV", "1", 1);
  auto service = std::make_unique<SdlJoystickService>();
  TJoystick joy(*service);

  int32_t id = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(joy.DeviceCount()) && id < 0; ++i) {
    if (!joy.IsPresent(i)) continue;
    joy.SetController(i);
    if (joy.Capabilities().Manufacturer() == 0xDEAD) id = i;
  }
  ASSERT_GE(id, 0) << "SDL does not see the virtual joystick";
  joy.SetController(id);
  EXPECT_EQ(joy.Capabilities().ProductName(), "Zorvan Virtual Joystick");
  EXPECT_EQ(joy.Capabilities().Product(), 0xBEF0);

  // The service's id need not equal SDL's device index, so the stick is looked up again by vendor.
  int sdlIndex = -1;
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_JoystickGetDeviceVendor(i) == 0xDEAD) sdlIndex = i;
  ASSERT_GE(sdlIndex, 0);
  SDL_Joystick* sdl = SDL_JoystickOpen(sdlIndex);
  ASSERT_NE(sdl, nullptr);
  std::cout << "SDL sees \"" << SDL_JoystickName(sdl) << "\" vendor 0x" << std::hex
            << SDL_JoystickGetVendor(sdl) << std::dec << ", " << SDL_JoystickNumAxes(sdl) << " axes, "
            << SDL_JoystickNumButtons(sdl) << " buttons\n";
  EXPECT_EQ(SDL_JoystickNumAxes(sdl), 8);
  EXPECT_EQ(SDL_JoystickNumButtons(sdl), 16);

  // SDL's axes are signed, so the expected raw value is the sent one less 32768: 12345 becomes
  // -20423. The service must give back the sent value itself.
  const struct {
    int32_t sent;
    Sint16 sdl;
  } cases[] = {{0, -32768}, {65535, 32767}, {32768, 0}, {1, -32767}, {12345, 12345 - 32768}};
  for (const auto& c : cases) {
    for (int i = 0; i < 6; ++i) state_.SetAnalog(i, c.sent);
    ASSERT_TRUE(Send());
    // Read before the raw axis: SDL_JoystickGetAxis returns what SDL's last update stored, and
    // this test makes no update of its own.
    const int32_t read[6] = {joy.PositionX(), joy.PositionY(), joy.PositionZ(),
                             joy.PositionR(), joy.PositionU(), joy.PositionV()};
    const Sint16 raw = SDL_JoystickGetAxis(sdl, 0);
    std::cout << "sent " << c.sent << ": SDL axis " << raw << ", service X..V";
    for (const int32_t v : read) std::cout << " " << v;
    std::cout << "\n";
    EXPECT_EQ(raw, c.sdl) << "sent " << c.sent;
    for (const int32_t v : read) EXPECT_EQ(v, c.sent);
  }
  SDL_JoystickClose(sdl);

  // Closing the channel takes the device away.
  CloseVirtualJoy(channel_, device_);
  // Keeps TearDown from closing the same handle a second time.
  device_ = kInvalidDeviceHandle;
  EXPECT_FALSE(fs::exists(node_)) << node_ << " is still there";
  bool gone = false;
  // Up to 50 tries with 20 ms between them, about one second in all.
  for (int attempt = 0; attempt < 50 && !gone; ++attempt) { // SDL notices through inotify
    gone = !joy.IsPresent(id);
    if (!gone) SDL_Delay(20);
  }
  EXPECT_TRUE(gone) << "SDL still reports the closed device";
  joy.SetController(id);
  // Presence and reading are checked separately: asking for a position must throw with the
  // unplugged code, not return a last known value.
  try {
    (void)joy.PositionX();
    ADD_FAILURE() << "a removed device must not answer";
  } catch (const EJoystickError& e) {
    std::cout << "after close: " << e.what() << "\n";
    EXPECT_EQ(e.Code(), JOYERR_UNPLUGGED);
  }
}

} // namespace
} // namespace zorvan
