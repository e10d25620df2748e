// The evdev joystick service against a real kernel: it must see uinput sticks as the SDL backend
// sees them (identity, capabilities, numbering), report complete frames on its descriptor,
// recover from dropped events, follow plugging, and grab sticks from other readers.
#include "EvdevJoystickService.h"
#include "EvdevReader.h"
#include "IniFile.h"
#include "JoystickTable.h"
#include "Joydev.h"
#include "NeedUinput.h"
#include "SdlJoystickService.h"

#include <gtest/gtest.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

using namespace std::chrono_literals;

namespace zorvan {
namespace {

struct AxisShape {
  unsigned code;
  int32_t minimum = 0, maximum = 65535, fuzz = 0, flat = 0;
};

struct Shape {
  std::string name;
  uint16_t vendor = 0x1209, product = 0x5a10, version = 1;
  std::vector<AxisShape> axes;
  std::vector<unsigned> keys;
  std::string phys;
};

// A uinput device of any shape; its axes start at the middle of their ranges.
class ShapedStick {
public:
  explicit ShapedStick(const Shape& shape) {
    dev_ = libevdev_new();
    if (dev_ == nullptr) throw std::system_error(ENOMEM, std::generic_category(), "libevdev_new");
    libevdev_set_name(dev_, shape.name.c_str());
    libevdev_set_id_bustype(dev_, BUS_USB);
    libevdev_set_id_vendor(dev_, shape.vendor);
    libevdev_set_id_product(dev_, shape.product);
    libevdev_set_id_version(dev_, shape.version);
    for (const AxisShape& a : shape.axes) {
      input_absinfo info{};
      info.minimum = a.minimum;
      info.maximum = a.maximum;
      info.fuzz = a.fuzz;
      info.flat = a.flat;
      info.value = Middle(a);
      Check(libevdev_enable_event_code(dev_, EV_ABS, a.code, &info), "enable axis");
    }
    for (const unsigned k : shape.keys) Check(libevdev_enable_event_code(dev_, EV_KEY, k, nullptr), "enable key");
    fd_ = ::open("/dev/uinput", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
      libevdev_free(dev_);
      throw std::system_error(errno, std::generic_category(), "open /dev/uinput");
    }
    if (!shape.phys.empty()) (void)::ioctl(fd_, UI_SET_PHYS, shape.phys.c_str());
    const int rc = libevdev_uinput_create_from_device(dev_, fd_, &uinput_);
    if (rc < 0) {
      ::close(fd_);
      libevdev_free(dev_);
      throw std::system_error(-rc, std::generic_category(), "create uinput device");
    }
    node_ = kernel::FindInputDevice(shape.name, shape.vendor, 5s).value_or("");
  }
  ~ShapedStick() {
    libevdev_uinput_destroy(uinput_);
    ::close(fd_);
    libevdev_free(dev_);
  }
  ShapedStick(const ShapedStick&) = delete;
  ShapedStick& operator=(const ShapedStick&) = delete;

  static int32_t Middle(const AxisShape& a) { return static_cast<int32_t>((int64_t{a.minimum} + a.maximum) / 2); }
  void Event(unsigned type, unsigned code, int value) {
    Check(libevdev_uinput_write_event(uinput_, type, code, value), "write event");
  }
  void Sync() { Event(EV_SYN, SYN_REPORT, 0); }
  void Frame(unsigned type, unsigned code, int value) {
    Event(type, code, value);
    Sync();
  }
  const std::string& Node() const { return node_; }

private:
  static void Check(int rc, const char* what) {
    if (rc < 0) throw std::system_error(-rc, std::generic_category(), what);
  }
  libevdev* dev_ = nullptr;
  libevdev_uinput* uinput_ = nullptr;
  int fd_ = -1;
  std::string node_;
};

constexpr uint32_t kAll = JOY_RETURNX | JOY_RETURNY | JOY_RETURNZ | JOY_RETURNR | JOY_RETURNU | JOY_RETURNV |
                          JOY_RETURNPOV | JOY_RETURNBUTTONS;

int32_t IdNamed(JoystickService& service, const std::string& name) {
  for (int32_t id = 0; id < 16; ++id) {
    JoyCaps caps;
    if (service.GetCaps(id, caps) == 0 && service.Identity(id).name == name) return id;
  }
  return -1;
}

// Shapes whose numbering and identity the two backends must agree on.
Shape TestStick() {
  return {"Zorvan Shape Stick", 0x1209, 0x5a11, 1,
          {{ABS_X}, {ABS_Y}, {ABS_Z}, {ABS_RX}, {ABS_RY}, {ABS_RZ}, {ABS_HAT0X, -1, 1}, {ABS_HAT0Y, -1, 1}},
          {BTN_TRIGGER, BTN_THUMB, BTN_THUMB2, BTN_TOP, BTN_TOP2, BTN_PINKIE, BTN_BASE, BTN_BASE2}, ""};
}
Shape Gamepad() {
  return {"Zorvan Shape Pad", 0x1209, 0x5a12, 0x0110,
          {{ABS_X, -32768, 32767, 16, 128}, {ABS_Y, -32768, 32767, 16, 128}, {ABS_Z, 0, 255},
           {ABS_RX, -32768, 32767, 16, 128}, {ABS_RY, -32768, 32767, 16, 128}, {ABS_RZ, 0, 255},
           {ABS_HAT0X, -1, 1}, {ABS_HAT0Y, -1, 1}},
          {BTN_SOUTH, BTN_EAST, BTN_NORTH, BTN_WEST, BTN_TL, BTN_TR, BTN_SELECT, BTN_START, BTN_MODE,
           BTN_THUMBL, BTN_THUMBR}, ""};
}
Shape LowKeys() {
  return {"Zorvan Shape Panel", 0x1209, 0x5a13, 2,
          {{ABS_X, -512, 511}, {ABS_Y, 0, 255}, {ABS_THROTTLE, 0, 1023}},
          {KEY_A, KEY_ENTER, BTN_MISC, BTN_0, BTN_5, BTN_TRIGGER, BTN_DPAD_UP, BTN_TRIGGER_HAPPY1}, ""};
}
Shape TwoHats() {
  return {"Zorvan Shape Hats", 0x1209, 0x5a14, 3,
          {{ABS_X, 0, 1023}, {ABS_Y, 0, 1023}, {ABS_RUDDER, 0, 255}, {ABS_HAT0X, -1, 1}, {ABS_HAT0Y, -1, 1},
           {ABS_HAT1X, -1, 1}, {ABS_HAT1Y, -1, 1}, {ABS_HAT2X, -127, 127, 4, 8}, {ABS_HAT2Y, -127, 127, 4, 8}},
          {BTN_TRIGGER, BTN_THUMB}, ""};
}

class EvdevKernel : public ::testing::Test {
protected:
  void SetUp() override {
    ZORVAN_NEED_UINPUT();
    // As the end-to-end tests run SDL: without udevd (none in the VM), by its own scan.
    setenv("SDL_JOYSTICK_DISABLE_UDEV", "1", 1);
    const auto others = kernel::JoysticksPresent("\x01");
    if (!others.empty()) GTEST_SKIP() << "another joystick is connected (" << others.front() << ")";
  }
};

// Both services see the stick; every axis, button and hat moved on the device moves the same
// index in both.
TEST_F(EvdevKernel, SticksOfEveryShapeLookAndNumberAsTheSdlBackendHasThem) {
  for (const Shape& shape : {TestStick(), Gamepad(), LowKeys(), TwoHats()}) {
    SCOPED_TRACE(shape.name);
    ShapedStick stick(shape);
    ASSERT_FALSE(stick.Node().empty());
    SdlJoystickService sdl;
    EvdevJoystickService evdev;
    ASSERT_EQ(evdev.Failure(), "");
    const int32_t sdlId = IdNamed(sdl, shape.name);
    const int32_t evId = IdNamed(evdev, shape.name);
    ASSERT_GE(sdlId, 0);
    ASSERT_GE(evId, 0);
    EXPECT_EQ(evId, sdlId);
    EXPECT_EQ(evdev.Identity(evId), sdl.Identity(sdlId));
    std::printf("[ kernel ] %s: %s\n", shape.name.c_str(), IdentityText(sdl.Identity(sdlId)).c_str());
    JoyCaps a, b;
    ASSERT_EQ(sdl.GetCaps(sdlId, a), 0u);
    ASSERT_EQ(evdev.GetCaps(evId, b), 0u);
    EXPECT_EQ(b.manufacturer, a.manufacturer);
    EXPECT_EQ(b.product, a.product);
    EXPECT_EQ(b.productName, a.productName);
    EXPECT_EQ(b.numAxes, a.numAxes);
    EXPECT_EQ(b.numButtons, a.numButtons);
    EXPECT_EQ(std::make_tuple(b.xMax, b.yMax, b.zMax, b.rMax, b.uMax, b.vMax),
              std::make_tuple(a.xMax, a.yMax, a.zMax, a.rMax, a.uMax, a.vMax));

    const auto compare = [&](const std::string& what) {
      JoyPos p, q;
      ASSERT_EQ(sdl.GetPos(sdlId, kAll, p), 0u);
      ASSERT_EQ(evdev.GetPos(evId, kAll, q), 0u);
      const uint32_t sdlAxes[] = {p.x, p.y, p.z, p.r, p.u, p.v};
      const uint32_t evAxes[] = {q.x, q.y, q.z, q.r, q.u, q.v};
      for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(static_cast<double>(evAxes[i]), static_cast<double>(sdlAxes[i]), 1.0) << what << ", axis " << i;
      EXPECT_EQ(q.buttons, p.buttons) << what;
      EXPECT_EQ(q.pov, p.pov) << what;
    };
    // Full swings: SDL ignores an axis's first small moves after opening.
    for (const AxisShape& axis : shape.axes) {
      stick.Frame(EV_ABS, axis.code, axis.maximum);
      compare("axis " + std::to_string(axis.code) + " at its maximum");
      stick.Frame(EV_ABS, axis.code, axis.minimum);
      compare("axis " + std::to_string(axis.code) + " at its minimum");
      stick.Frame(EV_ABS, axis.code, axis.code >= ABS_HAT0X && axis.code <= ABS_HAT3Y ? 0 : ShapedStick::Middle(axis));
    }
    for (const unsigned key : shape.keys) {
      stick.Frame(EV_KEY, key, 1);
      compare("key " + std::to_string(key) + " down");
      stick.Frame(EV_KEY, key, 0);
    }
  }
}

// Devices SDL does not take for joysticks are not taken here either.
TEST_F(EvdevKernel, OnlyWhatSdlTakesForAJoystickGetsAnId) {
  const Shape shapes[] = {
      {"Zorvan Shape Sensor", 0x1209, 0x5a21, 1, {{ABS_X}, {ABS_Y}, {ABS_Z}, {ABS_RX}}, {}, ""},
      {"Zorvan Shape Pedals", 0x1209, 0x5a22, 1, {{ABS_X}, {ABS_Y}, {ABS_RZ}}, {}, ""},
      {"Zorvan Shape Knob", 0x1209, 0x5a23, 1, {{ABS_X}, {ABS_Y}}, {BTN_0}, ""},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    ShapedStick stick(shape);
    ASSERT_FALSE(stick.Node().empty());
    SdlJoystickService sdl;
    EvdevJoystickService evdev;
    EXPECT_EQ(IdNamed(evdev, shape.name) >= 0, IdNamed(sdl, shape.name) >= 0);
  }
}

std::string FixturePath() { return std::string(ZORVAN_KERNEL_FIXTURES) + "/sdl-joysticks.ini"; }

// The [Joysticks] section the SDL backend saved for two sticks (the SDL service of this test writes
// it anew when ZORVAN_WRITE_FIXTURE is set) seats the same sticks under the same ids here, whatever
// order they come in.
TEST_F(EvdevKernel, TheSdlBackendsSavedTableSeatsTheSameSticks) {
  Shape a = TestStick(), b = TestStick();
  a.name = "Zorvan Fixture Stick";
  a.phys = "usb-fixture/input0";
  b.name = "Zorvan Fixture Stick";
  b.phys = "usb-fixture/input1";
  if (std::getenv("ZORVAN_WRITE_FIXTURE") != nullptr) {
    ShapedStick first(a);
    ShapedStick second(b);
    SdlJoystickService sdl;
    // Stored in an order SDL would not give them.
    JoyTable table = KnownJoysticks(sdl, 16);
    ASSERT_EQ(table.size(), 2u);
    table[0].first = 7;
    table[1].first = 3;
    std::ofstream(FixturePath(), std::ios::binary | std::ios::trunc) << "";
    TIniFile ini(FixturePath());
    WriteJoystickTable(ini, table);
    ini.UpdateFile();
  }
  const JoyTable table = ReadJoystickTable(FixturePath());
  ASSERT_EQ(table.size(), 2u) << FixturePath();
  // The other order of plugging.
  ShapedStick second(b);
  ShapedStick first(a);
  EvdevJoystickService evdev;
  evdev.Remember(table);
  for (const auto& [id, identity] : table) {
    JoyCaps caps;
    EXPECT_EQ(evdev.GetCaps(id, caps), 0u) << id;
    EXPECT_EQ(evdev.Identity(id), identity);
  }
  // Each id answers for the stick of its place.
  second.Frame(EV_ABS, ABS_X, 65535);
  first.Frame(EV_ABS, ABS_X, 0);
  for (const auto& [id, identity] : table) {
    JoyPos pos;
    ASSERT_EQ(evdev.GetPos(id, JOY_RETURNX, pos), 0u);
    EXPECT_EQ(pos.x, identity.unit.ends_with("input1") ? 65535u : 0u) << identity.unit;
  }
}

bool Readable(int fd, int timeoutMs) {
  const int ep = epoll_create1(EPOLL_CLOEXEC);
  epoll_event ev{};
  ev.events = EPOLLIN;
  (void)epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
  epoll_event out{};
  const int n = epoll_wait(ep, &out, 1, timeoutMs);
  ::close(ep);
  return n > 0;
}

// Readings one after the other, as passes would follow them, until the service has nothing
// left; `inside` runs within each. How many there were.
int ReadingsUntilDrained(EvdevJoystickService& evdev, const std::function<void()>& inside) {
  int readings = 0;
  while (Readable(evdev.InputDescriptor(), 0) && readings < 100000) {
    (void)evdev.TakeInput();
    inside();
    evdev.EndTick();
    ++readings;
  }
  return readings;
}

TEST_F(EvdevKernel, TakeInputReportsCompleteFramesAndTheDescriptorWakesOnInputOnly) {
  ShapedStick stick(TestStick());
  ASSERT_FALSE(stick.Node().empty());
  EvdevJoystickService evdev;
  const int32_t id = IdNamed(evdev, TestStick().name);
  ASSERT_GE(id, 0);
  const int fd = evdev.InputDescriptor();
  ASSERT_GE(fd, 0);
  (void)evdev.TakeInput(); // its arrival
  EXPECT_FALSE(Readable(fd, 100)) << "nothing happened";
  EXPECT_EQ(evdev.TakeInput(), 0u);

  stick.Event(EV_ABS, ABS_X, 1000);
  (void)Readable(fd, 100); // the kernel itself may hold the event back until the report
  EXPECT_EQ(evdev.TakeInput(), 0u) << "no SYN_REPORT yet";
  JoyPos pos;
  ASSERT_EQ(evdev.GetPos(id, JOY_RETURNX, pos), 0u);
  EXPECT_EQ(pos.x, 32767u) << "half a frame is not visible";
  stick.Sync();
  EXPECT_TRUE(Readable(fd, 1000));
  EXPECT_EQ(evdev.TakeInput(), uint32_t{1} << id);
  ASSERT_EQ(evdev.GetPos(id, JOY_RETURNX, pos), 0u);
  EXPECT_EQ(pos.x, 1000u);
  EXPECT_FALSE(Readable(fd, 100)) << "all read";
  // What TakeInput read answers until EndTick, so that the pass it wakes reads no device.
  stick.Frame(EV_ABS, ABS_X, 2000);
  ASSERT_EQ(evdev.GetPos(id, JOY_RETURNX, pos), 0u);
  EXPECT_EQ(pos.x, 1000u);
  EXPECT_TRUE(Readable(fd, 1000)) << "the frame waits";
  evdev.EndTick();
  ASSERT_EQ(evdev.GetPos(id, JOY_RETURNX, pos), 0u);
  EXPECT_EQ(pos.x, 2000u) << "outside a reading, a query reads afresh";
  (void)evdev.TakeInput();
  evdev.EndTick();

  // A tick drains too, and what it saw is still reported.
  stick.Frame(EV_KEY, BTN_THUMB, 1);
  evdev.BeginTick();
  ASSERT_EQ(evdev.GetPos(id, JOY_RETURNBUTTONS, pos), 0u);
  EXPECT_EQ(pos.buttons, 2u);
  stick.Frame(EV_KEY, BTN_THUMB, 0);
  ASSERT_EQ(evdev.GetPos(id, JOY_RETURNBUTTONS, pos), 0u);
  EXPECT_EQ(pos.buttons, 2u) << "within a tick, one reading";
  evdev.EndTick();
  EXPECT_EQ(evdev.TakeInput(), uint32_t{1} << id);
}

// The relay waits in the service's epoll itself and hands over the events its wait returned:
// the service reads a frame of those devices and asks its epoll nothing. Frames it read ahead
// make the descriptor readable once the pass is over.
TEST_F(EvdevKernel, TakeReadyInputReadsWhatTheWaitReturned) {
  ShapedStick stick(TestStick());
  ASSERT_FALSE(stick.Node().empty());
  EvdevJoystickService evdev;
  const int32_t id = IdNamed(evdev, TestStick().name);
  ASSERT_GE(id, 0);
  (void)evdev.TakeInput(); // its arrival
  evdev.EndTick();
  const int ep = evdev.InputDescriptor();
  ASSERT_GE(ep, 0);
  const auto wait = [ep](int ms) {
    std::vector<uint64_t> tags;
    epoll_event events[16];
    const int n = ::epoll_wait(ep, events, 16, ms);
    for (int i = 0; i < n; ++i) tags.push_back(events[i].data.u64);
    return tags;
  };

  // One pass: what the wait returned is taken, and the stick's buttons are read inside the
  // reading. Presses and releases, which each keep a reading of their own however late it runs.
  const auto pass = [&](std::vector<uint64_t> ready, uint32_t wantIds, uint32_t wantButtons, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(evdev.TakeReadyInput(ready), wantIds);
    JoyPos pos;
    EXPECT_EQ(evdev.GetPos(id, JOY_RETURNBUTTONS, pos), 0u);
    EXPECT_EQ(pos.buttons, wantButtons);
    evdev.EndTick();
  };
  const uint32_t stickId = uint32_t{1} << id;

  // Two frames before anyone reads: a pass for each.
  stick.Frame(EV_KEY, BTN_TRIGGER, 1);
  stick.Frame(EV_KEY, BTN_TRIGGER, 0);
  std::vector<uint64_t> ready = wait(1000);
  ASSERT_FALSE(ready.empty());
  ready.push_back(uint64_t{0xE0} << 56 | 1); // the relay's own, passed over
  pass(ready, stickId, 1, "the first frame");
  ready = wait(1000);
  ASSERT_FALSE(ready.empty()) << "the second frame, read after the pass, wakes the waiter";
  pass(ready, stickId, 0, "the second frame");
  EXPECT_TRUE(wait(100).empty()) << "all read";

  // Events the wait did not return are left for the next wait.
  stick.Frame(EV_KEY, BTN_TRIGGER, 1);
  ASSERT_FALSE(wait(1000).empty());
  pass({}, 0, 0, "no events handed over");
  ready = wait(1000);
  ASSERT_FALSE(ready.empty()) << "still pending";
  pass(ready, stickId, 1, "the pending frame");
}

TEST_F(EvdevKernel, AfterDroppedEventsTheStateIsTheDevicesFinalState) {
  ShapedStick stick(TestStick());
  ASSERT_FALSE(stick.Node().empty());
  EvdevJoystickService evdev;
  const int32_t id = IdNamed(evdev, TestStick().name);
  ASSERT_GE(id, 0);
  // The kernel keeps a few dozen to a few hundred events per reader: write thousands unread.
  for (int i = 0; i < 4000; ++i) {
    stick.Event(EV_ABS, ABS_X, i);
    stick.Event(EV_ABS, ABS_Y, 65535 - i);
    stick.Event(EV_KEY, BTN_TRIGGER + i % 8, i % 2);
    stick.Sync();
  }
  stick.Event(EV_ABS, ABS_Z, 777);
  stick.Event(EV_KEY, BTN_BASE2, 1);
  stick.Sync();
  // What the kernel kept after its last drop comes a frame a reading, each press and release in
  // its own: readings follow one another as passes would, until nothing is left.
  EXPECT_NE(evdev.TakeInput() & (uint32_t{1} << id), 0u);
  evdev.EndTick();
  const int readings = 1 + ReadingsUntilDrained(evdev, [] {});
  std::printf("[ kernel ] the flood's end took %d readings\n", readings);
  evdev.BeginTick();
  JoyPos pos;
  ASSERT_EQ(evdev.GetPos(id, kAll, pos), 0u);
  EXPECT_EQ(pos.x, 3999u);
  EXPECT_EQ(pos.y, 65535u - 3999u);
  EXPECT_EQ(pos.z, 777u);
  // The last write of each button: i % 8 == b for i = 3992 + b, value i % 2; plus BTN_BASE2.
  EXPECT_EQ(pos.buttons, 0b1010'1010u | 0x80u);
  evdev.EndTick();
}

// A flood of frames a value each, X, Y and a button in turn, none read while it lasts: once the
// readings have taken what the kernel kept, the state is the last frame's, button included.
TEST_F(EvdevKernel, AfterAFloodOfSingleValueFramesTheLastButtonStateHolds) {
  ShapedStick stick(TestStick());
  ASSERT_FALSE(stick.Node().empty());
  EvdevJoystickService evdev;
  const int32_t id = IdNamed(evdev, TestStick().name);
  ASSERT_GE(id, 0);
  (void)evdev.TakeInput();
  evdev.EndTick();
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int x = 0;
    for (int i = 0; i < 3000; ++i) {
      x = (i * 7919 + round) % 60000 + 1;
      stick.Frame(EV_ABS, ABS_X, x);
      stick.Frame(EV_ABS, ABS_Y, 65535 - x);
      stick.Frame(EV_KEY, BTN_TRIGGER, i % 2);
    }
    std::string seen;
    const int readings = ReadingsUntilDrained(evdev, [&] {
      JoyPos p;
      (void)evdev.GetPos(id, kAll, p);
      seen += " " + std::to_string(p.x) + "/" + std::to_string(p.buttons & 1u);
    });
    evdev.BeginTick();
    JoyPos pos;
    ASSERT_EQ(evdev.GetPos(id, kAll, pos), 0u);
    EXPECT_EQ(pos.x, static_cast<uint32_t>(x));
    EXPECT_EQ(pos.buttons & 1u, 1u) << readings << " readings:" << seen << " last x " << x;
    evdev.EndTick();
  }
}

// Frames queued faster than passes run: each frame that presses or releases a button gets a
// reading of its own, in order; frames that only move axes are read together only when late.
TEST_F(EvdevKernel, QueuedFramesComeAFrameAReadingAndNoButtonEdgeIsMerged) {
  ShapedStick stick(TestStick());
  ASSERT_FALSE(stick.Node().empty());
  EvdevJoystickService evdev;
  const int32_t id = IdNamed(evdev, TestStick().name);
  ASSERT_GE(id, 0);
  (void)evdev.TakeInput(); // its arrival
  evdev.EndTick();
  const auto reading = [&] {
    EXPECT_NE(evdev.TakeInput() & (uint32_t{1} << id), 0u);
    JoyPos pos;
    EXPECT_EQ(evdev.GetPos(id, JOY_RETURNX | JOY_RETURNBUTTONS, pos), 0u);
    evdev.EndTick();
    return std::pair{pos.x, pos.buttons};
  };
  // Presses and releases in a row, late or not: one a reading, each seen.
  for (const int down : {1, 0, 1, 0}) stick.Frame(EV_KEY, BTN_TRIGGER, down);
  ASSERT_TRUE(Readable(evdev.InputDescriptor(), 1000));
  for (const uint32_t buttons : {1u, 0u, 1u, 0u}) EXPECT_EQ(reading().second, buttons);
  EXPECT_FALSE(Readable(evdev.InputDescriptor(), 100)) << "all read";

  // Late frames (the relay fell behind): the axis frames between two edges come together, the
  // edges still one a reading.
  for (const int x : {3000, 4000, 5000}) stick.Frame(EV_ABS, ABS_X, x);
  stick.Frame(EV_KEY, BTN_TRIGGER, 1);
  for (const int x : {6000, 7000}) stick.Frame(EV_ABS, ABS_X, x);
  stick.Frame(EV_KEY, BTN_TRIGGER, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20)); // makes them late, as a slow pass would
  EXPECT_EQ(reading(), (std::pair{5000u, 1u})) << "the axis frames up to the press, with it";
  EXPECT_EQ(reading(), (std::pair{7000u, 0u})) << "then up to the release";
  EXPECT_FALSE(Readable(evdev.InputDescriptor(), 100)) << "all read";
}

TEST_F(EvdevKernel, AnUnpluggedStickAnswersUnpluggedAndComesBackUnderItsId) {
  Shape a = TestStick(), b = TestStick();
  a.name = "Zorvan Plug A";
  b.name = "Zorvan Plug B";
  auto first = std::make_unique<ShapedStick>(a);
  ShapedStick second(b);
  EvdevJoystickService evdev;
  const int32_t idA = IdNamed(evdev, a.name);
  const int32_t idB = IdNamed(evdev, b.name);
  ASSERT_GE(idA, 0);
  ASSERT_GE(idB, 0);
  (void)evdev.TakeInput();
  first.reset();
  ASSERT_TRUE(Readable(evdev.InputDescriptor(), 2000)) << "unplugging wakes";
  EXPECT_NE(evdev.TakeInput() & (uint32_t{1} << idA), 0u);
  evdev.EndTick(); // the queries below read afresh
  JoyPos pos;
  EXPECT_EQ(evdev.GetPos(idA, JOY_RETURNX, pos), JOYERR_UNPLUGGED);
  EXPECT_EQ(evdev.Identity(idA).name, a.name) << "its id stays reserved";
  second.Frame(EV_ABS, ABS_X, 4242);
  ASSERT_EQ(evdev.GetPos(idB, JOY_RETURNX, pos), 0u);
  EXPECT_EQ(pos.x, 4242u);

  // Plugged in again (another event node, maybe): its old id. Meanwhile a stranger arrives.
  Shape c = TestStick();
  c.name = "Zorvan Plug C";
  ShapedStick stranger(c);
  first = std::make_unique<ShapedStick>(a);
  const auto until = std::chrono::steady_clock::now() + 3s;
  while (evdev.GetPos(idA, JOY_RETURNX, pos) != 0 && std::chrono::steady_clock::now() < until)
    (void)Readable(evdev.InputDescriptor(), 100);
  ASSERT_EQ(evdev.GetPos(idA, JOY_RETURNX, pos), 0u);
  EXPECT_EQ(IdNamed(evdev, a.name), idA);
  const int32_t idC = IdNamed(evdev, c.name);
  EXPECT_GE(idC, 0);
  EXPECT_NE(idC, idA);
  EXPECT_EQ(evdev.GetPos(16, JOY_RETURNX, pos), JOYERR_PARMS);
  EXPECT_EQ(evdev.GetPos(-1, JOY_RETURNX, pos), JOYERR_PARMS);
}

TEST_F(EvdevKernel, AGrabbedStickIsHiddenFromOtherReadersAndReleasedByGrabNothing) {
  ShapedStick stick(TestStick());
  ASSERT_FALSE(stick.Node().empty());
  EvdevJoystickService evdev;
  const int32_t id = IdNamed(evdev, TestStick().name);
  ASSERT_GE(id, 0);
  kernel::EvdevReader reader(stick.Node());
  const auto joydev = kernel::FindJoydev(TestStick().name);
  std::optional<kernel::JoydevReader> js;
  if (joydev) js.emplace(joydev->node);

  EXPECT_EQ(evdev.Grab(uint32_t{1} << id), "");
  reader.Discard();
  stick.Frame(EV_ABS, ABS_X, 0);
  EXPECT_TRUE(reader.Collect(200ms).empty()) << "another evdev reader sees nothing while grabbed";
  if (js) {
    EXPECT_FALSE(js->WaitAxis(0, -32767, 200ms)) << "nor does joydev";
  }
  JoyPos pos;
  ASSERT_EQ(evdev.GetPos(id, JOY_RETURNX, pos), 0u);
  EXPECT_EQ(pos.x, 0u) << "the service still does";

  EXPECT_EQ(evdev.Grab(0), "");
  stick.Frame(EV_ABS, ABS_X, 65535);
  EXPECT_TRUE(reader.ReadUntil(1s, [](const kernel::InputFrame& f) { return f.Abs(ABS_X) == 65535; }));
  if (js) {
    EXPECT_TRUE(js->WaitAxis(0, 32767, 1s));
  }
}

} // namespace
} // namespace zorvan
