#include "VirtualJoyBlock.h"


namespace zorvan {

namespace {
using P = VirtualJoyProtocol;
} // namespace

BlockOutcome ReadStateBlock(uint32_t code, const void* in, uint32_t inSize, BlockValues& out) noexcept {
  const BlockOutcome checked = CheckStateBlock(code, in, inSize);
  if (checked != BlockOutcome::Applied) return checked;
  const auto* bytes = static_cast<const uint8_t*>(in);
  for (size_t i = 0; i < out.axes.size(); ++i) out.axes[i] = BlockAxis(bytes, i);
  out.digital = BlockDigital(bytes);
  return BlockOutcome::Applied;
}

HatPosition HatOf(uint32_t digital) noexcept {
  const auto held = [digital](int i) { return static_cast<int32_t>(digital >> i & 1u); };
  constexpr int up = P::kHatFirstDigital, right = up + 1, down = up + 2, left = up + 3;
  // Up and right held is 0x3000: x = 1 - 0 and y = 0 - 1, giving {1, -1}.
  return {held(right) - held(left), held(down) - held(up)};
}

} // namespace zorvan
