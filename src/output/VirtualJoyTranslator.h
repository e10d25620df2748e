#pragma once
// The driver side of the virtual joystick's control device: turns a state block into input
// events. Kept apart from the kernel so that the rules can be checked without a device.
#include "VirtualJoyBlock.h"
#include "VirtualJoyProtocol.h"

#include <array>
#include <cstdint>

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
  BlockOutcome Apply(uint32_t code, const void* in, uint32_t inSize, InputEventSink& sink);

  // What the device shows now; it starts all zero, as the device is created.
  const std::array<int32_t, VirtualJoyProtocol::kAnalogCount>& Axes() const { return axes_; }
  const VirtualJoyOptions& Options() const { return options_; }

private:
  bool EmitHat(uint32_t digital, InputEventSink& sink);

  VirtualJoyOptions options_;
  std::array<int32_t, VirtualJoyProtocol::kAnalogCount> axes_{};
  uint32_t buttons_ = 0; // bit i: button i shown held
  std::array<int32_t, 2> hat_{}; // ABS_HAT0X, ABS_HAT0Y
};

} // namespace zorvan
