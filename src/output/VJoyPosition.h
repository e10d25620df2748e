#pragma once
// vJoy's position record, the one block UpdateVJD takes, built from the values of a state
// block. Kept apart from the DLL so that the rules can be checked on any system.
#include "VirtualJoyBlock.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvan {

struct VJoyPosition {
  // The documented record is naturally aligned 32-bit fields after a one-byte device number.
  // Its versions differ only after the hats (V1 ends there, V2 adds three button words, the
  // newer V3 adds axes too), so the offsets below hold for all of them.
  static constexpr size_t kDeviceOffset = 0; // one byte, the device number (1-based)
  static constexpr size_t kAxisOffset = 16;  // X, Y, Z, X/Y/Z Rotation, Slider, Dial
  static constexpr size_t kAxisCount = 8;
  static constexpr size_t kButtonsOffset = 76; // bit i is button i + 1
  static constexpr size_t kHatsOffset = 80;    // four 32-bit hat fields
  static constexpr size_t kHatFields = 4;
  static constexpr size_t kV1Size = 96, kV2Size = 108, kV3Size = 124;
  // The DLL reads as many bytes as its own version has: the block has room for every one.
  static constexpr size_t kSize = 128;

  // The HID usage of X (GetVJDAxisExist and friends name axes so); Dial is X + 7.
  static constexpr uint32_t kFirstAxisUsage = 0x30;
  // A continuous hat's field is -1 when centred; a discrete hat takes one nibble of the first
  // field (0 up, 1 right, 2 down, 3 left) and 0xF when centred.
  static constexpr uint32_t kHatCentred = 0xFFFFFFFF;
  static constexpr uint32_t kDiscreteCentred = 0xF;

  static_assert(kAxisOffset + 4 * kAxisCount <= kButtonsOffset);
  static_assert(kHatsOffset == kButtonsOffset + 4);
  static_assert(kHatsOffset + 4 * kHatFields == kV1Size);
  static_assert(kV2Size == kV1Size + 12);
  static_assert(kSize >= kV1Size && kSize >= kV2Size && kSize >= kV3Size);
};
using VJoyPositionBytes = std::array<uint8_t, VJoyPosition::kSize>;

// The axes in analog slot order, named as vJoy's configuration names them.
inline constexpr std::array<const char*, VJoyPosition::kAxisCount> kVJoyAxisNames = {
    "X", "Y", "Z", "X Rotation", "Y Rotation", "Z Rotation", "Slider", "Dial"};

// What a vJoy device has, as its configuration gives it.
struct VJoyDeviceShape {
  std::array<bool, VJoyPosition::kAxisCount> axis{};
  std::array<int32_t, VJoyPosition::kAxisCount> min{}, max{};
  int32_t buttons = 0;
  int32_t discreteHats = 0, continuousHats = 0;
};

// 0..65535 onto min..max, rounded to the nearest; min where the range is empty or backwards.
int32_t ScaleToDevice(int32_t value, int32_t min, int32_t max) noexcept;
// The first hat's field: hundredths of a degree clockwise from up (diagonals included), or
// the discrete word (a diagonal shows its vertical direction, the only one such a hat has).
uint32_t ContinuousHatField(HatPosition hat) noexcept;
uint32_t DiscreteHatField(HatPosition hat) noexcept;
// Whether digital 12..15 drive the first hat: in hat mode, on a device that has one.
bool DrivesHat(const VJoyDeviceShape& shape, bool hatMode) noexcept;

// The whole record: every axis the device has, buttons 1..16 (those it has; in hat mode 13..16
// become the hat when it has one), the hats centred unless driven, the rest zero.
VJoyPositionBytes BuildVJoyPosition(const BlockValues& values, const VJoyDeviceShape& shape,
                                    bool hatMode, uint8_t device) noexcept;

} // namespace zorvan
