#pragma once
// The driver side of the virtual joystick's control device: turns a state block into input
// events. Kept apart from the kernel so that the rules can be checked without a device.
#include <array>
#include <cstdint>

namespace zorvan {

// Where the events go: uinput on Linux, a recorder in tests. Emit returns false on failure.
class InputEventSink {
public:
  virtual ~InputEventSink() = default;
  virtual bool Emit(uint16_t type, uint16_t code, int32_t value) = 0;
};

enum class BlockOutcome { Applied, WrongCode, ShortBlock, BadSignature, EmitFailed };

// The control device's protocol, as the driver accepts it.
struct VirtualJoyProtocol {
  static constexpr char kDeviceName[] = "\\\\.\\PPJoyIOCTL1";
  static constexpr uint32_t kSetStateCode = 0x220000;
  static constexpr uint32_t kBlockSize = 54;
  static constexpr uint8_t kSignature[4] = {0x43, 0x41, 0x54, 0x53}; // "CATS"
  static constexpr uint32_t kAnalogOffset = 5;
  static constexpr uint32_t kDigitalOffset = 38;
  static constexpr int kAnalogCount = 8;
  static constexpr int kDigitalCount = 16;
  static constexpr int32_t kAxisMin = 0;
  static constexpr int32_t kAxisMax = 65535;
  // Input event codes of the Linux joystick: analog slot i is ABS_X + i, button i BTN_TRIGGER + i.
  static constexpr uint16_t kEvSyn = 0x00, kEvKey = 0x01, kEvAbs = 0x03;
  static constexpr uint16_t kSynReport = 0;
  static constexpr uint16_t kAbsFirst = 0x00;   // ABS_X
  static constexpr uint16_t kBtnFirst = 0x120;  // BTN_TRIGGER
};

class VirtualJoyTranslator {
public:
  // Checks the request and emits the values that differ from the last ones emitted, then one
  // report. A request that is refused emits nothing.
  BlockOutcome Apply(uint32_t code, const void* in, uint32_t inSize, InputEventSink& sink);

  // What the device shows now; it starts all zero, as the device is created.
  const std::array<int32_t, VirtualJoyProtocol::kAnalogCount>& Axes() const { return axes_; }

private:
  std::array<int32_t, VirtualJoyProtocol::kAnalogCount> axes_{};
  std::array<bool, VirtualJoyProtocol::kDigitalCount> buttons_{};
};

} // namespace zorvan
