#pragma once
// The virtual joystick's state block (a 54-byte little-endian wire format) and the three
// operations on its device channel. None of them stops on a failure: the relay must go on
// whether or not the driver is there.
#include "DeviceChannel.h"
#include "VirtualJoyProtocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zorvan {

// Kept as the wire bytes themselves, so that the device receives exactly this memory and the
// layout does not depend on the host's byte order or padding rules.
class TVirtualJoyState {
public:
  using P = VirtualJoyProtocol;
  static constexpr size_t kSize = P::kBlockSize;
  static constexpr uint32_t kSignature = P::kSignature;
  static constexpr size_t kSignatureOffset = P::kSignatureOffset;
  static constexpr size_t kNumAnalogOffset = P::kNumAnalogOffset;
  static constexpr size_t kAnalogOffset = P::kAnalogOffset;
  static constexpr size_t kNumDigitalOffset = P::kNumDigitalOffset;
  static constexpr size_t kDigitalOffset = P::kDigitalOffset;
  static constexpr int kAnalogCount = P::kAnalogCount;
  static constexpr int kDigitalCount = P::kDigitalCount;

  // Signature, NumAnalog and NumDigital.
  void SetHeader() noexcept;
  // slot must be 0..7; the caller guarantees it.
  void SetAnalog(int slot, int32_t value) noexcept;
  int32_t Analog(int slot) const noexcept;
  // button must be 0..15; the caller guarantees it. Held is 1 on the wire, released 0.
  void SetDigital(int button, bool held) noexcept {
    bytes_[kDigitalOffset + static_cast<size_t>(button)] = held ? 1 : 0;
  }
  bool Digital(int button) const noexcept {
    return bytes_[kDigitalOffset + static_cast<size_t>(button)] != 0;
  }
  // Bit i: Digital(i).
  uint32_t DigitalBits() const noexcept {
    static_assert(kDigitalCount == 16);
    return PackNonZero8(bytes_.data() + kDigitalOffset) | PackNonZero8(bytes_.data() + kDigitalOffset + 8) << 8;
  }

  const uint8_t* Data() const noexcept { return bytes_.data(); }
  const std::array<uint8_t, kSize>& Bytes() const noexcept { return bytes_; }

private:
  std::array<uint8_t, kSize> bytes_{};
};

// Values of the driver's control device.
inline constexpr const char* kVirtualJoyDeviceName = VirtualJoyProtocol::kDeviceName;
constexpr uint32_t kGenericWrite = VirtualJoyProtocol::kGenericWrite;
constexpr uint32_t kFileShareWrite = VirtualJoyProtocol::kFileShareWrite;
constexpr uint32_t kOpenExisting = VirtualJoyProtocol::kOpenExisting;
constexpr uint32_t kIoctlSetState = VirtualJoyProtocol::kSetStateCode;

void OpenVirtualJoy(DeviceChannel& channel, TVirtualJoyState& state, DeviceHandle& device);
void SendVirtualState(DeviceChannel& channel, const TVirtualJoyState& state, DeviceHandle device,
                      uint32_t& bytesReturned);
// Tells the device how to present itself (the Linux device its shape, a vJoy device its hat
// mode); the PPJoy device refuses the request. Returns why the device could not take its new
// shape (the channel's account of the failed re-creation), or an empty text when it took it
// or is a device that has no shape to take.
std::string SendVirtualOptions(DeviceChannel& channel, const VirtualJoyOptions& options,
                               DeviceHandle device);
void CloseVirtualJoy(DeviceChannel& channel, DeviceHandle device);

} // namespace zorvan
