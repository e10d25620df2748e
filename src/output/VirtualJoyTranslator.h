#pragma once
// The driver side of the virtual joystick's control device: turns a state block into input
// events. Kept apart from the kernel so that the rules can be checked without a device.
#include "VirtualJoyBlock.h"
#include "VirtualJoyProtocol.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace zorvan {

// Where the events go: uinput on Linux, a recorder in tests. Emit returns false on failure.
class InputEventSink {
public:
  virtual ~InputEventSink() = default;
  virtual bool Emit(uint16_t type, uint16_t code, int32_t value) = 0;
};

class VirtualJoyTranslator {
public:
  // options say which axes the device declares (others are never emitted) and whether
  // digital 12..15 drive the hat instead of their buttons.
  explicit VirtualJoyTranslator(VirtualJoyOptions options = {}) : options_(options) {}

  // Checks the request and emits the values that differ from the last ones emitted, then one
  // report. A request that is refused emits nothing.
  BlockOutcome Apply(uint32_t code, const void* in, uint32_t inSize, InputEventSink& sink) {
    return ApplyTo(code, in, inSize, sink);
  }
  // The same for a sink whose type is known here: a device that sends every frame calls its
  // own sink directly rather than through the interface.
  template <class Sink> BlockOutcome ApplyTo(uint32_t code, const void* in, uint32_t inSize, Sink& sink);

  // What the device shows now; it starts all zero, as the device is created.
  const std::array<int32_t, VirtualJoyProtocol::kAnalogCount>& Axes() const { return axes_; }
  const VirtualJoyOptions& Options() const { return options_; }

private:
  template <class Sink> bool EmitHat(uint32_t digital, Sink& sink);

  VirtualJoyOptions options_;
  std::array<int32_t, VirtualJoyProtocol::kAnalogCount> axes_{};
  // The axes' wire bytes as last taken; a declared axis shows its word held in range. A frame
  // mostly moves an axis or two: the others are told unchanged by their bytes alone, two at once.
  std::array<uint8_t, 4 * VirtualJoyProtocol::kAnalogCount> wire_{};
  uint32_t buttons_ = 0; // bit i: button i shown held
  std::array<int32_t, 2> hat_{}; // ABS_HAT0X, ABS_HAT0Y
};

template <class Sink> bool VirtualJoyTranslator::EmitHat(uint32_t digital, Sink& sink) {
  using P = VirtualJoyProtocol;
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

template <class Sink>
BlockOutcome VirtualJoyTranslator::ApplyTo(uint32_t code, const void* in, uint32_t inSize, Sink& sink) {
  using P = VirtualJoyProtocol;
  const BlockOutcome checked = CheckStateBlock(code, in, inSize);
  if (checked != BlockOutcome::Applied) return checked;
  const auto* block = static_cast<const uint8_t*>(in);

  const uint8_t declared = options_.DeclaredAxes();
  const uint8_t* analog = block + P::kAnalogOffset;
  static_assert(P::kAnalogCount % 2 == 0);
  for (size_t pair = 0; pair < wire_.size(); pair += 8) {
    uint64_t now = 0, was = 0;
    std::memcpy(&now, analog + pair, sizeof now);
    std::memcpy(&was, wire_.data() + pair, sizeof was);
    if (now == was) continue;
    for (size_t at = pair; at < pair + 8; at += 4) {
      if (std::memcmp(analog + at, wire_.data() + at, 4) == 0) continue;
      const size_t i = at / 4;
      if ((declared >> i & 1u) != 0) {
        const int32_t value = BlockAxis(block, i);
        // A failed emit keeps the old bytes, so that the next block tries this axis again.
        if (value != axes_[i] && !sink.Emit(P::kEvAbs, static_cast<uint16_t>(P::kAbsFirst + i), value))
          return BlockOutcome::EmitFailed;
        axes_[i] = value;
      }
      std::memcpy(wire_.data() + at, analog + at, 4);
    }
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
