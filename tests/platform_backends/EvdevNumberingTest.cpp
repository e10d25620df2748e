// The SDL-compatible rules of the evdev backend, over capability sets made by hand.
#include "EvdevJoystickService.h"
#include "EvdevNumbering.h"
#include "JoySeating.h"
#include "JoystickService.h"
#include "SdlJoystickService.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <climits>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

namespace zorvan::evdev {
namespace {

// Checks how the evdev backend numbers and reads devices, then how device ids are handed out. The
// numbering tests build a Capabilities set with Caps or pass plain values, and compare the pure
// functions' results with tables of expected ones. The seating tests drive JoySeating with
// invented handles and identities, where each call changes the state the next one sees. The last
// test runs the evdev service beside the SDL one on synthetic sticks and needs a machine without
// joysticks of its own.
struct Axis {
  unsigned code;
  int32_t minimum = 0, maximum = 65535, fuzz = 0, flat = 0;
};

Capabilities Caps(std::initializer_list<Axis> axes, std::initializer_list<unsigned> keys,
                  std::initializer_list<unsigned> rel = {}, std::initializer_list<unsigned> props = {}) {
  Capabilities c;
  for (const Axis& a : axes) {
    c.types.set(EV_ABS);
    c.abs.set(a.code);
    c.absinfo[a.code].minimum = a.minimum;
    c.absinfo[a.code].maximum = a.maximum;
    c.absinfo[a.code].fuzz = a.fuzz;
    c.absinfo[a.code].flat = a.flat;
  }
  for (const unsigned k : keys) {
    c.types.set(EV_KEY);
    c.keys.set(k);
  }
  for (const unsigned r : rel) {
    c.types.set(EV_REL);
    c.rel.set(r);
  }
  for (const unsigned p : props) c.props.set(p);
  return c;
}

// The digital form of a hat pair: each axis reports only -1, 0 or 1.
constexpr Axis kHatX{ABS_HAT0X, -1, 1}, kHatY{ABS_HAT0Y, -1, 1};

TEST(EvdevNumbering, WhatCountsAsAJoystick) {
  struct Case {
    const char* what;
    Capabilities caps;
    bool joystick;
  };
  // Several rows come in pairs that differ in one thing. BTN_0 with X and Y alone is refused, but
  // adding ABS_WHEEL makes it a joystick; X, Y and RZ without keys pass as pedals, while X, Y, Z
  // and RX without keys do not. The accelerometer row has a joystick button too, so the property
  // must outrank the button.
  const Case cases[] = {
      {"stick", Caps({{ABS_X}, {ABS_Y}}, {BTN_TRIGGER}), true},
      {"gamepad", Caps({{ABS_X}, {ABS_Y}}, {BTN_SOUTH}), true},
      {"BTN_1 only", Caps({{ABS_X}, {ABS_Y}}, {BTN_1}), true},
      {"pedals: X, Y, RZ, no buttons", Caps({{ABS_X}, {ABS_Y}, {ABS_RZ}}, {}), true},
      {"wheel", Caps({{ABS_X}, {ABS_Y}, {ABS_WHEEL}}, {BTN_0}), true},
      {"X and Y with a plain button", Caps({{ABS_X}, {ABS_Y}}, {BTN_0}), false},
      {"no Y", Caps({{ABS_X}, {ABS_RX}}, {BTN_TRIGGER}), false},
      {"three axes without keys: a motion sensor", Caps({{ABS_X}, {ABS_Y}, {ABS_Z}, {ABS_RX}}, {}), false},
      {"gyro", Caps({{ABS_RX}, {ABS_RY}, {ABS_RZ}}, {}), false},
      {"accelerometer property", Caps({{ABS_X}, {ABS_Y}}, {BTN_TRIGGER}, {}, {INPUT_PROP_ACCELEROMETER}), false},
      {"touchpad", Caps({{ABS_X}, {ABS_Y}}, {BTN_TOOL_FINGER, BTN_LEFT}, {}, {INPUT_PROP_BUTTONPAD}), false},
      {"mouse", Caps({}, {BTN_LEFT, BTN_RIGHT}, {REL_X, REL_Y}), false},
      {"keyboard", Caps({}, {KEY_ESC, KEY_A, KEY_B}), false},
      {"tablet with a joystick's button is one", Caps({{ABS_X}, {ABS_Y}}, {BTN_TOOL_PEN, BTN_TRIGGER}), true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSdlJoystick(c.caps), c.joystick) << c.what;
}

TEST(EvdevNumbering, SdlOrdersButtonsJoystickRangeFirstAndTakesDigitalHatsOutOfTheAxes) {
  struct Case {
    const char* what;
    Capabilities caps;
    std::vector<uint16_t> axes, buttons;
    std::vector<uint8_t> hats;
  };
  // The lists in Caps are deliberately out of code order in places, since the bit sets forget the
  // order and the layout must come from the codes. ABS_THROTTLE is listed after the HAT1 pair yet
  // is expected before it. A hat is named by its pair number, so ABS_HAT2Y alone gives 2 and the
  // numbers may have gaps.
  const Case cases[] = {
      {"test stick",
       Caps({{ABS_X}, {ABS_Y}, {ABS_Z}, {ABS_RX}, {ABS_RY}, {ABS_RZ}, kHatX, kHatY},
            {BTN_TRIGGER, BTN_THUMB, BTN_THUMB2}),
       {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ},
       {BTN_TRIGGER, BTN_THUMB, BTN_THUMB2},
       {0}},
      {"keys below the joystick range come after it, in code order",
       Caps({{ABS_X}, {ABS_Y}}, {KEY_A, BTN_MISC, BTN_TRIGGER_HAPPY1, BTN_SOUTH, BTN_DPAD_UP, BTN_TRIGGER}),
       {ABS_X, ABS_Y},
       {BTN_TRIGGER, BTN_SOUTH, BTN_DPAD_UP, BTN_TRIGGER_HAPPY1, KEY_A, BTN_MISC},
       {}},
      {"an analog hat pair (fuzz) stays two axes, in code order",
       Caps({{ABS_X}, {ABS_Y}, {ABS_HAT1X, -127, 127, 4}, {ABS_HAT1Y, -127, 127, 4}, {ABS_THROTTLE}}, {BTN_A}),
       {ABS_X, ABS_Y, ABS_THROTTLE, ABS_HAT1X, ABS_HAT1Y},
       {BTN_A},
       {}},
      {"a bare hat pair is digital whatever its range; a lone hat axis makes a hat",
       Caps({{ABS_X}, {ABS_Y}, {ABS_HAT0X, 0, 255}, {ABS_HAT0Y, 0, 255}, {ABS_HAT2Y, -1, 1}}, {BTN_A}),
       {ABS_X, ABS_Y},
       {BTN_A},
       {0, 2}},
      {"two hats, the odd codes around them kept; ABS_MAX is never an axis",
       Caps({{ABS_X}, {ABS_Y}, kHatX, kHatY, {ABS_HAT3X, -1, 1}, {ABS_HAT3Y, -1, 1}, {ABS_MISC}, {ABS_MAX}},
            {BTN_TRIGGER}),
       {ABS_X, ABS_Y, ABS_MISC},
       {BTN_TRIGGER},
       {0, 3}},
  };
  // The position of a code in these vectors is the axis or button number a caller sees, so the
  // comparison covers order as well as content.
  for (const Case& c : cases) {
    const Layout layout = SdlLayout(c.caps);
    EXPECT_EQ(layout.axes, c.axes) << c.what;
    EXPECT_EQ(layout.buttons, c.buttons) << c.what;
    EXPECT_EQ(layout.hats, c.hats) << c.what;
  }
}

// 0xBB3D is the published check value of CRC-16/ARC for the digits 1 to 9. The first argument is
// the running checksum, so feeding "1234" and then "56789" must end at the same value as one call.
TEST(EvdevNumbering, Crc16IsTheArcVariant) {
  EXPECT_EQ(Crc16(0, ""), 0u);
  EXPECT_EQ(Crc16(0, "123456789"), 0xBB3Du);
  EXPECT_EQ(Crc16(Crc16(0, "1234"), "56789"), 0xBB3Du) << "it continues across pieces";
}

TEST(EvdevNumbering, GuidTextLaysOutBusCrcIdsAndVersionLittleEndian) {
  struct Case {
    uint16_t bus, vendor, product, version;
    const char* name;
    uint8_t signature, data;
    std::string expected;
  };
  // The checksum is taken from Crc16, which has its own test, so this one fails only over the
  // layout. It goes in low byte first: 0xBB3D would print as 3dbb.
  const uint16_t crc = Crc16(0, "Zorvan Test Stick");
  // Four hex digits and the terminator.
  char crcHex[5];
  std::snprintf(crcHex, sizeof crcHex, "%02x%02x", crc & 0xFF, crc >> 8);
  // Each text is 32 hex digits, 16 bytes. Vendor 0x1209 appears as 0912 and is followed by two
  // zero bytes, as are the product and the version. In the row without a vendor, product 0x1234
  // and version 7 leave no trace: 12 bytes remain after the checksum, filled by the 11 characters
  // "Zorvan Test" and a zero. In the last row the signature 'v' (0x76) and the data byte take the
  // final two places.
  const Case cases[] = {
      {0x03, 0x1209, 0x5a01, 0x0001, "Zorvan Test Stick", 0, 0,
       std::string("0300") + crcHex + "0912000001 5a0000 01000000"},
      // Without a vendor the name fills the rest, cut to leave a terminator.
      {0x05, 0, 0x1234, 7, "Zorvan Test Stick", 0, 0, std::string("0500") + crcHex + "5a6f7276616e2054657374 00"},
      {0x00, 0x5A52, 0x0001, 0, "Zorvan Test Stick", 'v', 0,
       std::string("0000") + crcHex + "525a0000010000000000 7600"},
  };
  for (const Case& c : cases) {
    std::string expected = c.expected;
    // The spaces only group the digits for the reader and are not part of the GUID.
    std::erase(expected, ' ');
    EXPECT_EQ(SdlGuidText(c.bus, c.vendor, c.product, c.version, c.name, c.signature, c.data), expected);
  }
}

TEST(EvdevNumbering, NamesAreCleanedUpAsSdlDoes) {
  struct Case {
    uint16_t vendor, product;
    std::string kernel, expected;
  };
  // The maker's name is dropped only when it is repeated, also before a hyphen. An empty name
  // falls back to the ids, and to "Controller" when the ids are zero as well. The last row passes
  // its length of 8, because without it the string would end at the zero byte and the cut would go
  // untested.
  const Case cases[] = {
      {1, 2, "Zorvan Test Stick", "Zorvan Test Stick"},
      {1, 2, "  Pad   with  gaps  ", "Pad with gaps"},
      {1, 2, "Mad Catz Inc. Flight Stick", "Mad Catz Flight Stick"},
      {1, 2, "nvidia corporation NVIDIA Controller", "NVIDIA Controller"},
      {1, 2, "Unknown Stick", "Stick"},
      {1, 2, "Razer Razer Raiju", "Razer Raiju"},
      {1, 2, "Logitech Logitech-Extreme 3D", "Logitech-Extreme 3D"},
      {0x1234, 0x5678, "", "0x1234/0x5678"},
      {0, 0, "   ", "Controller"},
      {1, 2, std::string("Cut\0here", 8), "Cut"},
  };
  for (const Case& c : cases) EXPECT_EQ(SdlJoystickName(c.vendor, c.product, c.kernel), c.expected) << c.kernel;
}

TEST(EvdevNumbering, AxesScaleTheirRangeOntoTheServiceRange) {
  struct Case {
    int32_t value, minimum, maximum;
    uint32_t expected;
  };
  // The formula is (value - minimum) * 65535 / (maximum - minimum), rounded to nearest with halves
  // going up: 0 over -1..1 gives 32767.5 and so 32768. The rows over the full int32_t range need
  // wider arithmetic, as their width alone is 2^32 - 1. An inverted range such as 9..-9 is treated
  // like one without width: the raw value plus 32768, held within 0..65535.
  const Case cases[] = {
      {0, 0, 65535, 0},
      {32768, 0, 65535, 32768},
      {65535, 0, 65535, 65535},
      {-512, -512, 511, 0},
      {0, -512, 511, 32800}, // SDL rounds to nearest too: 512 * 65535 / 1023 = 32799.5
      {511, -512, 511, 65535},
      {128, 0, 255, 32896},
      {255, 0, 255, 65535},
      {-1, 0, 255, 0},        // below the range
      {300, 0, 255, 65535},   // above it
      {0, -1, 1, 32768},
      {INT32_MIN, INT32_MIN, INT32_MAX, 0},
      {INT32_MAX, INT32_MIN, INT32_MAX, 65535},
      {0, INT32_MIN, INT32_MAX, 32768},
      {-32768, -32768, 32767, 0},
      {12345, -32768, 32767, 12345 + 32768},
      {5, 7, 7, 5 + 32768},   // no width: the raw value, as SDL leaves it
      {INT32_MAX, 7, 7, 65535},
      {INT32_MIN, 9, -9, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScaleAxis(c.value, c.minimum, c.maximum), c.expected)
        << c.value << " over " << c.minimum << ".." << c.maximum;
}

TEST(EvdevNumbering, HatsReadAsSdlReadsThemAndReachTheServiceAsAngles) {
  struct Case {
    int32_t minimum, maximum, x, y;
    uint32_t pov;
  };
  // Angles are hundredths of a degree clockwise from forward, and a negative y is forward. For
  // -127..127 a third of a side is 42, so 43 counts as right while -30 and 30 stay centred.
  const Case cases[] = {
      {-1, 1, 0, 0, JOY_POVCENTERED},
      {-1, 1, 0, -1, JOY_POVFORWARD},
      {-1, 1, 1, -1, 4500},
      {-1, 1, 1, 0, JOY_POVRIGHT},
      {-1, 1, 1, 1, 13500},
      {-1, 1, 0, 1, JOY_POVBACKWARD},
      {-1, 1, -1, 1, 22500},
      {-1, 1, -1, 0, JOY_POVLEFT},
      {-1, 1, -1, -1, 31500},
      // A wider range has a dead zone of a third of each side.
      {-127, 127, -50, 0, JOY_POVLEFT},
      {-127, 127, -30, 30, JOY_POVCENTERED},
      {-127, 127, 43, 0, JOY_POVRIGHT},
      {-127, 127, 300, 0, JOY_POVRIGHT}, // beyond the range: the range widens
  };
  for (const Case& c : cases) {
    HatAxis x{c.minimum, c.maximum}, y{c.minimum, c.maximum};
    x.Update(c.x);
    y.Update(c.y);
    EXPECT_EQ(PovFromSdlHat(SdlHatBits(x, y)), c.pov) << c.x << "," << c.y;
  }
  // The widening must last beyond the reading that caused it. After 300 the threshold is 100, so
  // 90 reads as centred (state 1), although it would be well past the 42 of the original range.
  HatAxis widened{-127, 127};
  widened.Update(300);
  widened.Update(120);
  EXPECT_EQ(widened.state, 2) << "120 is past a third of the widened 300";
  widened.Update(90);
  EXPECT_EQ(widened.state, 1) << "90 is not";
}

// The serial number wins over the physical path, and the device node is the last resort. The
// prefix keeps a serial from ever equalling a path with the same text.
TEST(EvdevNumbering, UnitsFollowTheSdlBackendsRule) {
  EXPECT_EQ(EventDeviceUnit("ABC123", "usb-1/input0", "/dev/input/event3"), "serial:ABC123");
  EXPECT_EQ(EventDeviceUnit("", "usb-1/input0", "/dev/input/event3"), "path:usb-1/input0");
  EXPECT_EQ(EventDeviceUnit("", "", "/dev/input/event3"), "path:/dev/input/event3");
}

// The seating itself, as both backends share it.
TEST(JoySeating, ReservedSlotsOutrankTheLowestFreeOneAndAnUnpluggedDeviceKeepsItsId) {
  JoySeating seating;
  // The fields are the device GUID, the unit and the name. The twin shares GUID and name with a
  // and differs only in its path.
  const JoyIdentity a{"g1", "path:a", "A"}, b{"g2", "path:b", "B"}, twin{"g1", "path:c", "A"};
  seating.Remember({{5, b}});
  EXPECT_TRUE(seating.Seat({{10, a}, {11, b}}).empty());
  EXPECT_EQ(seating.IdOf(10), 0);
  EXPECT_EQ(seating.IdOf(11), 5) << "its remembered id";
  seating.Leave(10);
  EXPECT_FALSE(seating.HandleAt(0).has_value());
  EXPECT_EQ(seating.Identity(0), a) << "still reserved";
  // Asking takes the notice away, so one departure is reported once.
  EXPECT_TRUE(seating.TakeSlotFreed());
  EXPECT_FALSE(seating.TakeSlotFreed());
  seating.Seat({{12, twin}});
  EXPECT_EQ(seating.IdOf(12), 0) << "same kind, places may change";
  EXPECT_FALSE(seating.Forget(0)) << "present";
  EXPECT_FALSE(seating.Forget(16));
}

TEST(JoySeating, SeventeenthDeviceIsDeclinedUntilASlotIsLetGo) {
  JoySeating seating;
  std::vector<JoySeating::Arrival> arrivals;
  // Handles equal the expected slots: device i finds slots 0 to i - 1 taken and gets slot i, which
  // leaves number 16 without one.
  for (int i = 0; i < 17; ++i) arrivals.push_back({i, {"g" + std::to_string(i), "", "N"}});
  arrivals[3].identity = {"kept", "", "K"};
  seating.Remember({{3, {"kept", "", "K"}}});
  const auto refused = seating.Seat(arrivals);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused.front(), 16);
  EXPECT_EQ(seating.Declined(), refused);
  seating.Leave(3);
  // A departure clears the list of declined devices, even though the freed slot 3 is reserved and
  // the next attempt fails again.
  EXPECT_TRUE(seating.Declined().empty());
  EXPECT_EQ(seating.Seat({{16, arrivals[16].identity}}).size(), 1u) << "never the slot the settings keep";
  seating.Leave(4);
  EXPECT_TRUE(seating.Seat({{16, arrivals[16].identity}}).empty()) << "a slot of this run is given on";
  EXPECT_EQ(seating.IdOf(16), 4);
}

} // namespace
} // namespace zorvan::evdev

namespace zorvan {
namespace {

// A timeout and a failed poll both give false. With a timeout of 0 it would only look and not
// wait.
bool Readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0;
}

// The demo sticks need no kernel: they must look as the SDL backend's did, and move on a timer
// that wakes a caller waiting on the service.
TEST(EvdevDemoSticks, LookAsTheSdlBackendsAndWakeAWaitingCaller) {
  SdlJoystickService sdl(true);
  // The folder does not exist, so this service can have only its demo sticks, whereas the SDL
  // service would also list real ones.
  EvdevJoystickService evdev(true, "/nonexistent-input-folder");
  ASSERT_EQ(evdev.Failure(), "");
  std::vector<int32_t> ids;
  for (int32_t id = 0; id < 16; ++id) {
    JoyCaps a, b;
    const uint32_t rcA = sdl.GetCaps(id, a), rcB = evdev.GetCaps(id, b);
    ASSERT_EQ(rcB, rcA) << id;
    // Both services agree that this id is empty, so there is nothing to compare.
    if (rcA != 0) continue;
    ids.push_back(id);
    EXPECT_EQ(evdev.Identity(id), sdl.Identity(id));
    EXPECT_EQ(std::tie(b.manufacturer, b.product, b.productName, b.numAxes, b.numButtons, b.xMax, b.yMax, b.zMax, b.rMax),
              std::tie(a.manufacturer, a.product, a.productName, a.numAxes, a.numButtons, a.xMax, a.yMax, a.zMax, a.rMax));
  }
  ASSERT_EQ(ids.size(), 2u) << "this machine has joysticks of its own";
  const int fd = evdev.InputDescriptor();
  ASSERT_GE(fd, 0);
  (void)evdev.TakeInput();
  // The call above has already taken whatever was pending, so becoming readable now must come from
  // the timer.
  ASSERT_TRUE(Readable(fd, 1000)) << "the demo timer wakes the caller";
  uint32_t moved = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Each call returns a mask with one bit per id that moved. The loop collects them until ids 0
  // and 1 have both shown up (1 | 2 = 3), with a deadline so that a stopped timer fails the test
  // and does not hang it.
  while (moved != 3u && std::chrono::steady_clock::now() < until) {
    (void)Readable(fd, 100);
    moved |= evdev.TakeInput();
  }
  EXPECT_EQ(moved, (uint32_t{1} << ids[0]) | (uint32_t{1} << ids[1]));
  JoyPos pos;
  ASSERT_EQ(evdev.GetPos(ids[0], JOY_RETURNX | JOY_RETURNPOV, pos), 0u);
  EXPECT_EQ(pos.pov, JOY_POVCENTERED);
  EXPECT_EQ(evdev.GetPos(ids[1] + 1, JOY_RETURNX, pos), JOYERR_UNPLUGGED);
  EXPECT_EQ(evdev.Grab(0xFFFF), "") << "nothing to grab on a synthetic stick";
}

} // namespace
} // namespace zorvan
