#include "VirtualJoyTranslator.h"

#include <algorithm>
#include <cstring>

namespace zorvan {

BlockOutcome VirtualJoyTranslator::Apply(uint32_t code, const void* in, uint32_t inSize,
                                         InputEventSink& sink) {
  using P = VirtualJoyProtocol;
  if (code != P::kSetStateCode) return BlockOutcome::WrongCode;
  if (in == nullptr || inSize < P::kBlockSize) return BlockOutcome::ShortBlock;
  const auto* bytes = static_cast<const uint8_t*>(in);
  if (std::memcmp(bytes, P::kSignature, sizeof P::kSignature) != 0) return BlockOutcome::BadSignature;

  // The block is always read whole: the counts in the header do not shorten it.
  for (int i = 0; i < P::kAnalogCount; ++i) {
    const uint8_t* p = bytes + P::kAnalogOffset + 4 * i;
    const uint32_t raw = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    // The sender may overshoot (the indication does); the device never reports beyond the
    // range it announced.
    const int32_t value = std::clamp(static_cast<int32_t>(raw), P::kAxisMin, P::kAxisMax);
    if (value == axes_[static_cast<size_t>(i)]) continue;
    if (!sink.Emit(P::kEvAbs, static_cast<uint16_t>(P::kAbsFirst + i), value)) return BlockOutcome::EmitFailed;
    axes_[static_cast<size_t>(i)] = value;
  }
  for (int i = 0; i < P::kDigitalCount; ++i) {
    const bool pressed = bytes[P::kDigitalOffset + static_cast<uint32_t>(i)] != 0;
    if (pressed == buttons_[static_cast<size_t>(i)]) continue;
    if (!sink.Emit(P::kEvKey, static_cast<uint16_t>(P::kBtnFirst + i), pressed ? 1 : 0))
      return BlockOutcome::EmitFailed;
    buttons_[static_cast<size_t>(i)] = pressed;
  }
  if (!sink.Emit(P::kEvSyn, P::kSynReport, 0)) return BlockOutcome::EmitFailed;
  return BlockOutcome::Applied;
}

} // namespace zorvan
