#pragma once
// What a state block means, read once for every device that serves it: the Linux uinput
// device and the vJoy output on Windows show the same values from the same bytes.
#include "VirtualJoyProtocol.h"

#include <array>
#include <cstdint>

namespace zorvan {

// Applied: the block was read (and, for a device, shown). The refusals leave everything as it was.
enum class BlockOutcome { Applied, WrongCode, ShortBlock, BadSignature, EmitFailed };

struct BlockValues {
  // Held within 0..65535: the sender may overshoot (the indication does); no device reports
  // beyond the range it announced.
  std::array<int32_t, VirtualJoyProtocol::kAnalogCount> axes{};
  uint32_t digital = 0; // bit i: digital i held
  bool Held(int i) const noexcept { return (digital >> i & 1u) != 0; }
};

// Checks the code, the size and the signature; inline, as every frame sent is checked.
inline BlockOutcome CheckStateBlock(uint32_t code, const void* in, uint32_t inSize) noexcept {
  using P = VirtualJoyProtocol;
  if (code != P::kSetStateCode) return BlockOutcome::WrongCode;
  if (in == nullptr || inSize < P::kBlockSize) return BlockOutcome::ShortBlock;
  if (GetLe32(static_cast<const uint8_t*>(in) + P::kSignatureOffset) != P::kSignature) return BlockOutcome::BadSignature;
  return BlockOutcome::Applied;
}

// A field of a checked block: an axis held in range, the digital values as bits.
inline int32_t BlockAxis(const uint8_t* block, size_t i) noexcept {
  // Two's complement on the wire: the conversion is modular, then held in range.
  const auto raw = static_cast<int32_t>(GetLe32(block + VirtualJoyProtocol::kAnalogOffset + 4 * i));
  return raw < VirtualJoyProtocol::kAxisMin ? VirtualJoyProtocol::kAxisMin
         : raw > VirtualJoyProtocol::kAxisMax ? VirtualJoyProtocol::kAxisMax
                                              : raw;
}
inline uint32_t BlockDigital(const uint8_t* block) noexcept {
  static_assert(VirtualJoyProtocol::kDigitalCount == 16);
  return PackNonZero8(block + VirtualJoyProtocol::kDigitalOffset) |
         PackNonZero8(block + VirtualJoyProtocol::kDigitalOffset + 8) << 8;
}

// Checks the block, then reads the whole of it (the counts in its header do not shorten it).
// out is changed only when the outcome is Applied.
BlockOutcome ReadStateBlock(uint32_t code, const void* in, uint32_t inSize, BlockValues& out) noexcept;

// The hat that digital 12..15 (up, right, down, left) make in hat mode: x is -1 left, 1 right;
// y is -1 up, 1 down. Opposite directions held together cancel, as on a hat that cannot show both.
struct HatPosition {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const HatPosition&) const = default;
};
HatPosition HatOf(uint32_t digital) noexcept;
inline HatPosition HatOf(const BlockValues& values) noexcept { return HatOf(values.digital); }

} // namespace zorvan
