// The vJoy position record built from a state block's values: the rules, without a DLL.
#include "VJoyPosition.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>

namespace zorvan {
namespace {

using V = VJoyPosition;

TEST(VJoyPosition, ScalingReachesBothEndsAndRoundsToTheNearest) {
  const struct {
    int32_t value, min, max, scaled;
  } cases[] = {
      {0, 0, 32767, 0},
      {65535, 0, 32767, 32767},
      {32768, 0, 32767, 16384}, // 16383.75
      {1, 0, 32767, 0},         // 0.49999: just under a half
      {2, 0, 32767, 1},         // 0.99998
      {0, 1, 32768, 1},
      {65535, 1, 32768, 32768},
      {32767, 1, 32768, 16384}, // 1 + 16383.25
      {65535, INT32_MIN, INT32_MAX, INT32_MAX},
      {0, INT32_MIN, INT32_MAX, INT32_MIN},
      {70000, 0, 1000, 1000}, // an overshoot is held at the end
      {-1, 0, 1000, 0},
      {12345, 5, 5, 5},     // an empty range
      {12345, 100, -100, 100}, // a backwards one
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScaleToDevice(c.value, c.min, c.max), c.scaled) << c.value << " in " << c.min << ".." << c.max;
}

TEST(VJoyPosition, HatFieldsOfBothKinds) {
  const struct {
    HatPosition hat;
    uint32_t continuous, discrete;
  } cases[] = {
      {{0, 0}, V::kHatCentred, V::kHatCentred}, {{0, -1}, 0, 0xFFFFFFF0},
      {{1, -1}, 4500, 0xFFFFFFF0},              {{1, 0}, 9000, 0xFFFFFFF1},
      {{1, 1}, 13500, 0xFFFFFFF2},              {{0, 1}, 18000, 0xFFFFFFF2},
      {{-1, 1}, 22500, 0xFFFFFFF2},             {{-1, 0}, 27000, 0xFFFFFFF3},
      {{-1, -1}, 31500, 0xFFFFFFF0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ContinuousHatField(c.hat), c.continuous) << c.hat.x << "," << c.hat.y;
    EXPECT_EQ(DiscreteHatField(c.hat), c.discrete) << c.hat.x << "," << c.hat.y;
  }
}

TEST(VJoyPosition, RecordHoldsTheDeviceTheAxesItHasTheButtonsAndCentredHats) {
  VJoyDeviceShape shape;
  shape.buttons = 12;
  for (size_t i = 0; i < V::kAxisCount; ++i) {
    shape.axis[i] = i != 2; // no Z
    shape.min[i] = static_cast<int32_t>(i);
    shape.max[i] = 1000 + static_cast<int32_t>(i);
  }
  BlockValues values;
  values.axes.fill(65535);
  values.digital = 0xFFFF;
  for (const bool hatMode : {false, true}) {
    const VJoyPositionBytes record = BuildVJoyPosition(values, shape, hatMode, 9);
    EXPECT_EQ(record[V::kDeviceOffset], 9u);
    for (size_t i = 0; i < V::kAxisCount; ++i)
      EXPECT_EQ(GetLe32(&record[V::kAxisOffset + 4 * i]), i == 2 ? 0u : 1000u + i) << i;
    EXPECT_EQ(GetLe32(&record[V::kButtonsOffset]), 0xFFFu) << "only the twelve it has";
    for (size_t f = 0; f < V::kHatFields; ++f)
      EXPECT_EQ(GetLe32(&record[V::kHatsOffset + 4 * f]), V::kHatCentred) << "no hat to drive";
    for (size_t b = V::kV1Size; b < V::kSize; ++b) EXPECT_EQ(record[b], 0u) << b;
  }
  shape.buttons = 32;
  shape.discreteHats = 1;
  EXPECT_EQ(GetLe32(&BuildVJoyPosition(values, shape, false, 1)[V::kButtonsOffset]), 0xFFFFu);
  const VJoyPositionBytes hat = BuildVJoyPosition(values, shape, true, 1);
  EXPECT_EQ(GetLe32(&hat[V::kButtonsOffset]), 0xFFFu) << "13..16 became the hat";
  EXPECT_EQ(GetLe32(&hat[V::kHatsOffset]), V::kHatCentred) << "all four directions cancel";
}

TEST(StateBlock, IsReadWholeAndHeldInRangeOrRefused) {
  uint8_t block[VirtualJoyProtocol::kBlockSize] = {};
  PutLe32(block, VirtualJoyProtocol::kSignature);
  PutLe32(block + VirtualJoyProtocol::kAnalogOffset, 70000);
  PutLe32(block + VirtualJoyProtocol::kAnalogOffset + 4, static_cast<uint32_t>(-3));
  PutLe32(block + VirtualJoyProtocol::kAnalogOffset + 28, 4321);
  block[VirtualJoyProtocol::kDigitalOffset + 15] = 7;
  BlockValues values;
  ASSERT_EQ(ReadStateBlock(VirtualJoyProtocol::kSetStateCode, block, sizeof block, values), BlockOutcome::Applied);
  EXPECT_EQ(values.axes[0], 65535);
  EXPECT_EQ(values.axes[1], 0);
  EXPECT_EQ(values.axes[7], 4321);
  EXPECT_TRUE(values.Held(15));
  EXPECT_FALSE(values.Held(0));

  BlockValues untouched;
  untouched.axes[0] = 99;
  EXPECT_EQ(ReadStateBlock(VirtualJoyProtocol::kSetOptionsCode, block, sizeof block, untouched), BlockOutcome::WrongCode);
  EXPECT_EQ(ReadStateBlock(VirtualJoyProtocol::kSetStateCode, block, sizeof block - 1, untouched), BlockOutcome::ShortBlock);
  EXPECT_EQ(ReadStateBlock(VirtualJoyProtocol::kSetStateCode, nullptr, sizeof block, untouched), BlockOutcome::ShortBlock);
  block[0] ^= 1;
  EXPECT_EQ(ReadStateBlock(VirtualJoyProtocol::kSetStateCode, block, sizeof block, untouched), BlockOutcome::BadSignature);
  EXPECT_EQ(untouched.axes[0], 99);
}

// Any byte other than zero holds its button, whatever its bits and its neighbours'.
TEST(StateBlockDigital, EveryNonZeroByteIsHeldAndNoneLeaksIntoAnother) {
  const struct {
    std::array<uint8_t, 8> bytes;
    uint32_t bits;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, 0x00},  {{1, 0, 0, 0, 0, 0, 0, 0}, 0x01},
      {{0, 0, 0, 0, 0, 0, 0, 0x80}, 0x80}, {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFF},
      {{0, 0x10, 0, 0x02, 0, 0x40, 0, 0x08}, 0xAA}, {{0x80, 0, 0x01, 0, 0xFE, 0, 0x7F, 0}, 0x55},
  };
  for (const auto& c : cases) EXPECT_EQ(PackNonZero8(c.bytes.data()), c.bits);
  // Each byte alone, at each of its values: only its own bit.
  for (unsigned k = 0; k < 8; ++k)
    for (unsigned v = 0; v < 256; ++v) {
      std::array<uint8_t, 8> bytes{};
      bytes[k] = static_cast<uint8_t>(v);
      ASSERT_EQ(PackNonZero8(bytes.data()), v == 0 ? 0u : 1u << k) << "byte " << k << " = " << v;
    }
}

} // namespace
} // namespace zorvan
