#include "VirtualJoy.h"

namespace zorvan {

// The device receives this object's own memory: it must be the bare 54 bytes.
static_assert(sizeof(TVirtualJoyState) == TVirtualJoyState::kSize);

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

std::string SendVirtualOptions(DeviceChannel& channel, const VirtualJoyOptions& options,
                               DeviceHandle device) {
  if (device == kInvalidDeviceHandle) return std::string();
  uint8_t block[VirtualJoyProtocol::kOptionsSize];
  EncodeVirtualJoyOptions(options, block);
  uint32_t returned = 0;
  if (channel.IoControl(device, VirtualJoyProtocol::kSetOptionsCode, block, sizeof block,
                        nullptr, 0, &returned))
    return std::string();
  // Every device but ours refuses the request without a reason; ours gives the reason its
  // new device could not be made.
  return channel.OpenFailure();
}

void CloseVirtualJoy(DeviceChannel& channel, DeviceHandle device) { (void)channel.Close(device); }

} // namespace zorvan
