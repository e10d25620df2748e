#include "VirtualJoyTranslator.h"

namespace zorvan {

namespace {
using P = VirtualJoyProtocol;
} // namespace

bool VirtualJoyTranslator::EmitHat(uint32_t digital, InputEventSink& sink) {
  const HatPosition position = HatOf(digital);
  const std::array<int32_t, 2> hat = {position.x, position.y};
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
  // Read field by field as it is compared: a frame mostly moves an axis or two.
  const BlockOutcome checked = CheckStateBlock(code, in, inSize);
  if (checked != BlockOutcome::Applied) return checked;
  const auto* block = static_cast<const uint8_t*>(in);

  const uint8_t declared = options_.DeclaredAxes();
  for (int i = 0; i < P::kAnalogCount; ++i) {
    if ((declared & (1u << i)) == 0) continue;
    const int32_t value = BlockAxis(block, static_cast<size_t>(i));
    if (value == axes_[static_cast<size_t>(i)]) continue;
    if (!sink.Emit(P::kEvAbs, static_cast<uint16_t>(P::kAbsFirst + i), value)) return BlockOutcome::EmitFailed;
    axes_[static_cast<size_t>(i)] = value;
  }
  const int buttons = options_.hatMode ? P::kHatFirstDigital : P::kDigitalCount;
  const uint32_t digital = BlockDigital(block);
  const uint32_t changed = (digital ^ buttons_) & ((uint32_t{1} << buttons) - 1u);
  for (int i = 0; changed != 0 && i < buttons; ++i) {
    const uint32_t bit = uint32_t{1} << i;
    if ((changed & bit) == 0) continue;
    const bool pressed = (digital & bit) != 0;
    if (!sink.Emit(P::kEvKey, static_cast<uint16_t>(P::kBtnFirst + i), pressed ? 1 : 0))
      return BlockOutcome::EmitFailed;
    buttons_ ^= bit;
  }
  if (options_.hatMode && !EmitHat(digital, sink)) return BlockOutcome::EmitFailed;
  if (!sink.Emit(P::kEvSyn, P::kSynReport, 0)) return BlockOutcome::EmitFailed;
  return BlockOutcome::Applied;
}

} // namespace zorvan
