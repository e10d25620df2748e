#include "VirtualJoy.h"

namespace zorvan {

// The device receives this object's own memory: it must be the bare 54 bytes.
static_assert(sizeof(TVirtualJoyState) == TVirtualJoyState::kSize);

namespace {
void PutLe32(uint8_t* p, uint32_t v) noexcept {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
uint32_t GetLe32(const uint8_t* p) noexcept {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
} // namespace

void TVirtualJoyState::SetHeader() noexcept {
  PutLe32(&bytes_[kSignatureOffset], kSignature);
  bytes_[kNumAnalogOffset] = kAnalogCount;
  bytes_[kNumDigitalOffset] = kDigitalCount;
}

void TVirtualJoyState::SetAnalog(int slot, int32_t value) noexcept {
  // Two's complement on the wire; the conversion is modular.
  PutLe32(&bytes_[kAnalogOffset + 4 * static_cast<size_t>(slot)], static_cast<uint32_t>(value));
}

int32_t TVirtualJoyState::Analog(int slot) const noexcept {
  return static_cast<int32_t>(GetLe32(&bytes_[kAnalogOffset + 4 * static_cast<size_t>(slot)]));
}

void OpenVirtualJoy(DeviceChannel& channel, TVirtualJoyState& state, DeviceHandle& device) {
  state.SetHeader();
  device = channel.Open(kVirtualJoyDeviceName, kGenericWrite, kFileShareWrite, kOpenExisting, 0);
}

void SendVirtualState(DeviceChannel& channel, const TVirtualJoyState& state, DeviceHandle device,
                      uint32_t& bytesReturned) {
  // The result is deliberately ignored: a failed send is neither reported nor retried.
  (void)channel.IoControl(device, kIoctlSetState, state.Data(), TVirtualJoyState::kSize, nullptr,
                          0, &bytesReturned);
}

void CloseVirtualJoy(DeviceChannel& channel, DeviceHandle device) { (void)channel.Close(device); }

} // namespace zorvan
