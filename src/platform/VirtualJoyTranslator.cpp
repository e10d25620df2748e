#include "VirtualJoyTranslator.h"

#include <algorithm>

namespace zorvan {

namespace {
using P = VirtualJoyProtocol;

bool Held(const uint8_t* bytes, int digital) {
  return bytes[P::kDigitalOffset + static_cast<uint32_t>(digital)] != 0;
}
} // namespace

bool VirtualJoyTranslator::EmitHat(const uint8_t* bytes, InputEventSink& sink) {
  constexpr int up = P::kHatFirstDigital, right = up + 1, down = up + 2, left = up + 3;
  // Opposite directions held together cancel, as on a hat that cannot show both.
  const std::array<int32_t, 2> hat = {
      static_cast<int32_t>(Held(bytes, right)) - static_cast<int32_t>(Held(bytes, left)),
      static_cast<int32_t>(Held(bytes, down)) - static_cast<int32_t>(Held(bytes, up))};
  const uint16_t codes[2] = {P::kAbsHat0X, P::kAbsHat0Y};
  for (size_t i = 0; i < hat.size(); ++i) {
    if (hat[i] == hat_[i]) continue;
    if (!sink.Emit(P::kEvAbs, codes[i], hat[i])) return false;
    hat_[i] = hat[i];
  }
  return true;
}

BlockOutcome VirtualJoyTranslator::Apply(uint32_t code, const void* in, uint32_t inSize,
                                         InputEventSink& sink) {
  if (code != P::kSetStateCode) return BlockOutcome::WrongCode;
  if (in == nullptr || inSize < P::kBlockSize) return BlockOutcome::ShortBlock;
  const auto* bytes = static_cast<const uint8_t*>(in);
  if (GetLe32(bytes + P::kSignatureOffset) != P::kSignature) return BlockOutcome::BadSignature;

  const uint8_t declared = options_.DeclaredAxes();
  // The block is always read whole: the counts in the header do not shorten it.
  for (int i = 0; i < P::kAnalogCount; ++i) {
    if ((declared & (1u << i)) == 0) continue;
    const uint32_t raw = GetLe32(bytes + P::kAnalogOffset + 4 * static_cast<uint32_t>(i));
    // The sender may overshoot (the indication does); the device never reports beyond the
    // range it announced.
    const int32_t value = std::clamp(static_cast<int32_t>(raw), P::kAxisMin, P::kAxisMax);
    if (value == axes_[static_cast<size_t>(i)]) continue;
    if (!sink.Emit(P::kEvAbs, static_cast<uint16_t>(P::kAbsFirst + i), value)) return BlockOutcome::EmitFailed;
    axes_[static_cast<size_t>(i)] = value;
  }
  const int buttons = options_.hatMode ? P::kHatFirstDigital : P::kDigitalCount;
  for (int i = 0; i < buttons; ++i) {
    const bool pressed = Held(bytes, i);
    if (pressed == buttons_[static_cast<size_t>(i)]) continue;
    if (!sink.Emit(P::kEvKey, static_cast<uint16_t>(P::kBtnFirst + i), pressed ? 1 : 0))
      return BlockOutcome::EmitFailed;
    buttons_[static_cast<size_t>(i)] = pressed;
  }
  if (options_.hatMode && !EmitHat(bytes, sink)) return BlockOutcome::EmitFailed;
  if (!sink.Emit(P::kEvSyn, P::kSynReport, 0)) return BlockOutcome::EmitFailed;
  return BlockOutcome::Applied;
}

} // namespace zorvan
