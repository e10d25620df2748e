#include "VirtualJoyBlock.h"

#include <algorithm>

namespace zorvan {

namespace {
using P = VirtualJoyProtocol;
} // namespace

BlockOutcome ReadStateBlock(uint32_t code, const void* in, uint32_t inSize, BlockValues& out) noexcept {
  if (code != P::kSetStateCode) return BlockOutcome::WrongCode;
  if (in == nullptr || inSize < P::kBlockSize) return BlockOutcome::ShortBlock;
  const auto* bytes = static_cast<const uint8_t*>(in);
  if (GetLe32(bytes + P::kSignatureOffset) != P::kSignature) return BlockOutcome::BadSignature;
  for (size_t i = 0; i < out.axes.size(); ++i) {
    // Two's complement on the wire: the conversion is modular, then held in range.
    const auto raw = static_cast<int32_t>(GetLe32(bytes + P::kAnalogOffset + 4 * i));
    out.axes[i] = std::clamp(raw, P::kAxisMin, P::kAxisMax);
  }
  static_assert(P::kDigitalCount == 16);
  out.digital = PackNonZero8(bytes + P::kDigitalOffset) | PackNonZero8(bytes + P::kDigitalOffset + 8) << 8;
  return BlockOutcome::Applied;
}

HatPosition HatOf(const BlockValues& values) noexcept {
  const auto held = [&values](int digital) { return static_cast<int32_t>(values.Held(digital)); };
  constexpr int up = P::kHatFirstDigital, right = up + 1, down = up + 2, left = up + 3;
  return {held(right) - held(left), held(down) - held(up)};
}

} // namespace zorvan
