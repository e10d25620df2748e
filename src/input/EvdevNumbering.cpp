/*
 * Turns a kernel device's capability bits, ids and readings into the numbers and texts that stored
 * settings use. One `Capabilities` feeds both the joystick test and the layout, and the layout
 * asks the hat test which axis pairs leave the axis list. The GUID hashes and may embed whatever
 * name it is given, so a differently cleaned name yields a different GUID. Live hat readings go
 * through two `HatAxis` objects, then `SdlHatBits`, then `PovFromSdlHat`. Those `HatAxis` objects
 * hold the only state kept between calls.
 */
#include "EvdevNumbering.h"

#include "JoystickService.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace zorvan {

uint32_t PovFromSdlHat(uint8_t hat) noexcept {
  // Up, right, down and left each count only when their opposite is not held with them.
  const int x = ((hat & kSdlHatRight) != 0) - ((hat & kSdlHatLeft) != 0);
  // Opposites cancel to 0, so the index below stays within 0..8 for any byte. Up with right gives
  // x = 1 and y = 1, index 8, 4500; up with down alone gives index 4, centred.
  const int y = ((hat & kSdlHatUp) != 0) - ((hat & kSdlHatDown) != 0);
  // Indexed by (y + 1) * 3 + (x + 1): clockwise from forward in steps of 45 degrees.
  static constexpr uint32_t kPov[9] = {22500, 18000,           13500, //
                                       27000, JOY_POVCENTERED, 9000,  //
                                       31500, 0,               4500};
  return kPov[(y + 1) * 3 + (x + 1)];
}

namespace evdev {

bool IsSdlJoystick(const Capabilities& c) {
  const auto key = [&](unsigned code) { return c.keys.test(code); };
  const auto abs = [&](unsigned code) { return c.abs.test(code); };
  // The property tests come first because they veto the device whatever axes and buttons it has.
  if (c.props.test(INPUT_PROP_ACCELEROMETER)) return false;
  if (c.props.test(INPUT_PROP_POINTING_STICK)) return false;
  if (c.props.test(INPUT_PROP_TOPBUTTONPAD) || c.props.test(INPUT_PROP_BUTTONPAD) ||
      c.props.test(INPUT_PROP_SEMI_MT))
    return false;
  const bool hasAbs = c.types.test(EV_ABS);
  const bool hasKey = c.types.test(EV_KEY);
  // Three linear or three rotational axes and no buttons: taken for a motion sensor.
  if (hasAbs && !hasKey && abs(ABS_X) && abs(ABS_Y) && abs(ABS_Z)) return false;
  if (hasAbs && !hasKey && abs(ABS_RX) && abs(ABS_RY) && abs(ABS_RZ)) return false;
  if (!hasAbs || !abs(ABS_X) || !abs(ABS_Y)) return false;
  // A tablet, touchpad, mouse or touch screen may be a joystick as well: the tests are apart.
  return key(BTN_TRIGGER) || key(BTN_A) || key(BTN_1) || abs(ABS_RX) || abs(ABS_RY) || abs(ABS_RZ) ||
         abs(ABS_THROTTLE) || abs(ABS_RUDDER) || abs(ABS_WHEEL) || abs(ABS_GAS) || abs(ABS_BRAKE);
}

bool IsDigitalHat(const input_absinfo* x, const input_absinfo* y) {
  // Both lambdas below accept a missing axis, so without this test an absent pair would count as a
  // hat. A pair with one axis present is judged by that axis alone.
  if (x == nullptr && y == nullptr) return false;
  const auto unit = [](const input_absinfo* a) { return a == nullptr || (a->minimum == -1 && a->maximum == 1); };
  if (unit(x) && unit(y)) return true;
  // Without fuzz, flat and resolution an axis is taken for a switch, whatever its range.
  const auto bare = [](const input_absinfo* a) {
    return a == nullptr || (a->fuzz == 0 && a->flat == 0 && a->resolution == 0);
  };
  return bare(x) && bare(y);
}

Layout SdlLayout(const Capabilities& c) {
  Layout layout;
  // The joystick range first, then everything below it (keys, BTN_MISC, mouse buttons).
  for (unsigned code = BTN_JOYSTICK; code < KEY_MAX; ++code)
    if (c.keys.test(code)) layout.buttons.push_back(static_cast<uint16_t>(code));
  for (unsigned code = 0; code < BTN_JOYSTICK; ++code)
    if (c.keys.test(code)) layout.buttons.push_back(static_cast<uint16_t>(code));

  bool digital[4] = {};
  for (unsigned hat = 0; hat < 4; ++hat) {
    const unsigned xCode = ABS_HAT0X + 2 * hat;
    const input_absinfo* x = c.abs.test(xCode) ? &c.absinfo[xCode] : nullptr;
    const input_absinfo* y = c.abs.test(xCode + 1) ? &c.absinfo[xCode + 1] : nullptr;
    if (IsDigitalHat(x, y)) {
      digital[hat] = true;
      layout.hats.push_back(static_cast<uint8_t>(hat));
    }
  }
  // ABS_MAX itself is not looked at.
  for (unsigned code = 0; code < ABS_MAX; ++code) {
    // Halving the offset maps both codes of a pair to its hat: ABS_HAT1Y is offset 3, hat 1. A
    // pair that is not digital falls through and becomes ordinary axes, so no input is listed
    // twice or lost here.
    if (code >= ABS_HAT0X && code <= ABS_HAT3Y && digital[(code - ABS_HAT0X) / 2]) continue;
    if (c.abs.test(code)) layout.axes.push_back(static_cast<uint16_t>(code));
  }
  return layout;
}

uint16_t Crc16(uint16_t crc, std::string_view bytes) {
  for (const char ch : bytes) {
    // The low byte of the running value and the character select one table entry, which the loop
    // computes bit by bit. From crc 0, the byte 0x01 gives 0xC0C1. Empty input returns crc
    // unchanged, so a hash can be continued across calls.
    uint8_t r = static_cast<uint8_t>(static_cast<uint8_t>(crc) ^ static_cast<uint8_t>(ch));
    uint16_t byteCrc = 0;
    for (int i = 0; i < 8; ++i) {
      byteCrc = static_cast<uint16_t>((((byteCrc ^ r) & 1) != 0 ? 0xA001 : 0) ^ (byteCrc >> 1));
      r = static_cast<uint8_t>(r >> 1);
    }
    crc = static_cast<uint16_t>(byteCrc ^ (crc >> 8));
  }
  return crc;
}

namespace {

size_t PrefixMatch(std::string_view a, std::string_view b) {
  size_t n = 0;
  // `tolower` is undefined for negative values other than EOF, hence the casts: bytes of UTF-8
  // names may be negative as plain char.
  while (n < a.size() && n < b.size() &&
         std::tolower(static_cast<unsigned char>(a[n])) == std::tolower(static_cast<unsigned char>(b[n])))
    ++n;
  return n;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && PrefixMatch(s, prefix) == prefix.size();
}

} // namespace

std::string SdlJoystickName(uint16_t vendor, uint16_t product, std::string_view deviceName) {
  // The kernel's name is a C string: SDL sees it up to its first NUL.
  deviceName = deviceName.substr(0, deviceName.find('\0'));
  while (!deviceName.empty() && deviceName.front() == ' ') deviceName.remove_prefix(1);
  std::string name;
  if (!deviceName.empty()) {
    name = deviceName;
  } else if (vendor != 0 || product != 0) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%.4x/0x%.4x", vendor, product);
    name = text;
  } else {
    name = "Controller";
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  // The index stays put after an erase, so a run of three or more blanks also shrinks to one.
  for (size_t i = 0; i + 1 < name.size();) {
    if (name[i] == ' ' && name[i + 1] == ' ')
      name.erase(i, 1);
    else
      ++i;
  }
  static constexpr std::string_view kReplacements[][2] = {
      {"ASTRO Gaming", "ASTRO"},
      {"Bensussen Deutsch & Associates,Inc.(BDA)", "BDA"},
      {"Guangzhou Chicken Run Network Technology Co., Ltd.", "GameSir"},
      {"HORI CO.,LTD", "HORI"},
      {"HORI CO.,LTD.", "HORI"},
      {"Mad Catz Inc.", "Mad Catz"},
      {"Nintendo Co., Ltd.", "Nintendo"},
      {"NVIDIA Corporation ", ""},
      {"Performance Designed Products", "PDP"},
      {"QANBA USA, LLC", "Qanba"},
      {"QANBA USA,LLC", "Qanba"},
      {"Unknown ", ""},
  };
  // The first matching row wins and ends the search, so the order of rows matters where one prefix
  // begins another. Matching ignores case.
  for (const auto& [prefix, replacement] : kReplacements) {
    if (StartsWithNoCase(name, prefix)) {
      name.replace(0, prefix.size(), replacement);
      break;
    }
  }
  // "Maker Maker Stick" -> "Maker Stick": the first word or words repeated after a blank or dash.
  for (size_t i = 1; i + 1 < name.size(); ++i) {
    // The match is cut back until it ends at a blank or dash, so only whole words count. For
    // "Maker Maker Stick" at i = 6, six characters match; name[6] is 'M', name[5] is a blank, so
    // six characters go. As i is at least 1, name[match] stays inside the string.
    size_t match = PrefixMatch(name, std::string_view(name).substr(i));
    while (match > 0) {
      if (name[match] == ' ' || name[match] == '-') {
        name.erase(0, match + 1);
        break;
      }
      --match;
    }
    if (match > 0) break;
  }
  return name;
}

std::string SdlGuidText(uint16_t bus, uint16_t vendor, uint16_t product, uint16_t version,
                        std::string_view name, uint8_t driverSignature, uint8_t driverData) {
  // Bytes not written below stay zero. With a vendor these are 6, 7, 10 and 11, the padding
  // between the ids.
  uint8_t data[16] = {};
  const auto put16 = [&](size_t at, uint16_t v) {
    data[at] = static_cast<uint8_t>(v & 0xFF);
    data[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  // Fields are stored low byte first, so an id of 0x1234 appears in the text as "3412".
  put16(0, bus);
  put16(2, Crc16(0, name));
  if (vendor != 0) {
    put16(4, vendor);
    put16(8, product);
    put16(12, version);
    data[14] = driverSignature;
    data[15] = driverData;
  } else {
    // Without a vendor the name fills the id fields: up to 11 characters, or 9 when a driver
    // signature needs the last two bytes. Longer names are cut, and only the checksum still tells
    // them apart.
    size_t room = 12;
    if (driverSignature != 0) {
      room -= 2;
      data[14] = driverSignature;
      data[15] = driverData;
    }
    // strlcpy: at most room - 1 characters and a terminator.
    const size_t n = std::min(name.size(), room - 1);
    for (size_t i = 0; i < n; ++i) data[4 + i] = static_cast<uint8_t>(name[i]);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const uint8_t b : data) {
    text += kHex[b >> 4];
    text += kHex[b & 0xF];
  }
  return text;
}

uint32_t ScaleAxis(int32_t value, int32_t minimum, int32_t maximum) noexcept {
  if (maximum <= minimum) return static_cast<uint32_t>(std::clamp<int64_t>(int64_t{value} + 32768, 0, 65535));
  // The width of a full 32-bit range does not fit in int32_t, so the subtraction is done in 64
  // bits. Adding span before dividing by 2 * span rounds halves up: value 0 in -1..1 gives 131072
  // / 4 = 32768.
  const int64_t span = int64_t{maximum} - minimum;
  const int64_t offset = std::clamp<int64_t>(int64_t{value} - minimum, 0, span);
  // At most (2^32 - 1) * 65535 * 2 + span: well inside 64 bits.
  return static_cast<uint32_t>((offset * 65535 * 2 + span) / (2 * span));
}

// A value at or beyond the widest seen counts as fully deflected and becomes the new limit. Once
// 900 has been seen, 300 reads as centred and 301 as positive. The limits never shrink, so the
// object must live as long as the device's readings do.
void HatAxis::Update(int32_t value) noexcept {
  if (value < 0) {
    if (value <= minimum) {
      minimum = value;
      state = 0;
    } else {
      state = value < minimum / 3 ? 0 : 1;
    }
  } else if (value > 0) {
    if (value >= maximum) {
      maximum = value;
      state = 2;
    } else {
      state = value > maximum / 3 ? 2 : 1;
    }
  } else {
    state = 1;
  }
}

// Negative y is up, as the kernel reports hats. An axis the device lacks can stay a default
// `HatAxis`, whose centred state sets no bit.
uint8_t SdlHatBits(const HatAxis& x, const HatAxis& y) noexcept {
  uint8_t bits = 0;
  if (x.state == 0) bits |= kSdlHatLeft;
  if (x.state == 2) bits |= kSdlHatRight;
  if (y.state == 0) bits |= kSdlHatUp;
  if (y.state == 2) bits |= kSdlHatDown;
  return bits;
}

// The prefix is part of the result: the hiding rules tell a serial from a place by it, and refuse
// a "path:" that starts with "/dev/" as a place. With all three texts empty the result is empty.
std::string EventDeviceUnit(std::string_view uniq, std::string_view phys, std::string_view node) {
  if (!uniq.empty()) return "serial:" + std::string(uniq);
  if (!phys.empty()) return "path:" + std::string(phys);
  if (node.empty()) return {};
  return "path:" + std::string(node);
}

} // namespace evdev
} // namespace zorvan
