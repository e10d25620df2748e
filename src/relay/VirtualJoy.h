#pragma once
// The virtual joystick's state block (a 54-byte little-endian wire format) and the three
// operations on its device channel. None of them reports a failure: the relay must go on
// whether or not the driver is there.
#include "DeviceChannel.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvan {

// Kept as the wire bytes themselves, so that the device receives exactly this memory and the
// layout does not depend on the host's byte order or padding rules.
class TVirtualJoyState {
public:
  static constexpr size_t kSize = 54;
  static constexpr uint32_t kSignature = 0x53544143; // "CATS" on the wire
  static constexpr size_t kSignatureOffset = 0;
  static constexpr size_t kNumAnalogOffset = 4;
  static constexpr size_t kAnalogOffset = 5;
  static constexpr size_t kNumDigitalOffset = 37;
  static constexpr size_t kDigitalOffset = 38;
  static constexpr int kAnalogCount = 8;
  static constexpr int kDigitalCount = 16;
  static_assert(kAnalogOffset + 4 * kAnalogCount == kNumDigitalOffset);
  static_assert(kDigitalOffset + kDigitalCount == kSize);

  // Signature, NumAnalog and NumDigital.
  void SetHeader() noexcept;
  // slot must be 0..7; the caller guarantees it.
  void SetAnalog(int slot, int32_t value) noexcept;
  int32_t Analog(int slot) const noexcept;

  const uint8_t* Data() const noexcept { return bytes_.data(); }
  const std::array<uint8_t, kSize>& Bytes() const noexcept { return bytes_; }

private:
  std::array<uint8_t, kSize> bytes_{};
};

// Values of the driver's control device.
inline constexpr char kVirtualJoyDeviceName[] = "\\\\.\\PPJoyIOCTL1";
constexpr uint32_t kGenericWrite = 0x40000000;
constexpr uint32_t kFileShareWrite = 2;
constexpr uint32_t kOpenExisting = 3;
constexpr uint32_t kIoctlSetState = 0x220000;

void OpenVirtualJoy(DeviceChannel& channel, TVirtualJoyState& state, DeviceHandle& device);
void SendVirtualState(DeviceChannel& channel, const TVirtualJoyState& state, DeviceHandle device,
                      uint32_t& bytesReturned);
void CloseVirtualJoy(DeviceChannel& channel, DeviceHandle device);

} // namespace zorvan
