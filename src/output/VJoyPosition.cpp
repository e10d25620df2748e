#include "VJoyPosition.h"

#include <algorithm>
#include <cstddef>

namespace zorvan {

namespace {
using P = VirtualJoyProtocol;
using V = VJoyPosition;

// The V2 record's fields in their documented order, only to prove the offsets above.
struct RecordV2 {
  uint8_t device;
  int32_t throttle, rudder, aileron;
  int32_t axes[8];
  int32_t wheel, vx, vy, vz, vbrx, vbry, vbrz;
  int32_t buttons;
  uint32_t hats[4];
  int32_t buttonsEx[3];
};
static_assert(offsetof(RecordV2, axes) == V::kAxisOffset);
static_assert(offsetof(RecordV2, buttons) == V::kButtonsOffset);
static_assert(offsetof(RecordV2, hats) == V::kHatsOffset);
static_assert(offsetof(RecordV2, buttonsEx) == V::kV1Size);
static_assert(sizeof(RecordV2) == V::kV2Size);
} // namespace

int32_t ScaleToDevice(int32_t value, int32_t min, int32_t max) noexcept {
  if (max <= min) return min;
  const int64_t v = std::clamp(value, P::kAxisMin, P::kAxisMax);
  const int64_t span = static_cast<int64_t>(max) - static_cast<int64_t>(min);
  constexpr int64_t full = P::kAxisMax - P::kAxisMin;
  // v * span < 2^48: no overflow; the result lies within min..max, so it fits in 32 bits.
  const int64_t scaled = (v * span + full / 2) / full;
  return static_cast<int32_t>(static_cast<int64_t>(min) + scaled);
}

uint32_t ContinuousHatField(HatPosition hat) noexcept {
  if (hat.x == 0 && hat.y == 0) return V::kHatCentred;
  // Clockwise from up in steps of 45 degrees: index by (x, y) in -1..1.
  constexpr uint32_t angles[3][3] = {
      // y = -1   y = 0   y = 1
      {31500, 27000, 22500}, // x = -1
      {0, 0, 18000},         // x = 0 (the centre is handled above)
      {4500, 9000, 13500},   // x = 1
  };
  const auto row = static_cast<size_t>(std::clamp(hat.x, -1, 1) + 1);
  const auto column = static_cast<size_t>(std::clamp(hat.y, -1, 1) + 1);
  return angles[row][column];
}

uint32_t DiscreteHatField(HatPosition hat) noexcept {
  uint32_t direction = V::kDiscreteCentred;
  if (hat.y < 0)
    direction = 0;
  else if (hat.y > 0)
    direction = 2;
  else if (hat.x > 0)
    direction = 1;
  else if (hat.x < 0)
    direction = 3;
  // The other discrete hats share the field and stay centred.
  return (V::kHatCentred & ~V::kDiscreteCentred) | direction;
}

bool DrivesHat(const VJoyDeviceShape& shape, bool hatMode) noexcept {
  return hatMode && (shape.continuousHats > 0 || shape.discreteHats > 0);
}

VJoyPositionBytes BuildVJoyPosition(const BlockValues& values, const VJoyDeviceShape& shape,
                                    bool hatMode, uint8_t device) noexcept {
  VJoyPositionBytes out{};
  out[V::kDeviceOffset] = device;
  for (size_t i = 0; i < V::kAxisCount; ++i) {
    if (!shape.axis[i]) continue;
    const int32_t value = ScaleToDevice(values.axes[i], shape.min[i], shape.max[i]);
    PutLe32(&out[V::kAxisOffset + 4 * i], static_cast<uint32_t>(value)); // two's complement
  }
  const bool hat = DrivesHat(shape, hatMode);
  const size_t buttons = hat ? P::kHatFirstDigital : P::kDigitalCount;
  const size_t has = static_cast<size_t>(std::clamp(shape.buttons, 0, 32));
  const size_t shown = std::min(buttons, has);
  const uint32_t bits = shown >= 32 ? values.digital : values.digital & ((uint32_t{1} << shown) - 1u);
  PutLe32(&out[V::kButtonsOffset], bits);
  // A zero field would show a hat held up: every hat is centred unless driven.
  for (size_t f = 0; f < V::kHatFields; ++f) PutLe32(&out[V::kHatsOffset + 4 * f], V::kHatCentred);
  if (hat) {
    const HatPosition position = HatOf(values);
    PutLe32(&out[V::kHatsOffset], shape.continuousHats > 0 ? ContinuousHatField(position)
                                                           : DiscreteHatField(position));
  }
  return out;
}

} // namespace zorvan
