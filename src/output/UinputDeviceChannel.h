#pragma once
// The device channel on Linux: the virtual joystick's control device is served by a joystick
// of our own, created through uinput while a handle to it is open.
#include "DeviceChannel.h"
#include "VirtualJoyTranslator.h"

#include <array>
#include <string>
#include <vector>

struct libevdev;
struct libevdev_uinput;

namespace zorvan {

class UinputDeviceChannel : public DeviceChannel {
public:
  static constexpr uint16_t kVendor = VirtualJoyProtocol::kVendor;
  static constexpr uint16_t kProduct = VirtualJoyProtocol::kProduct;
  static constexpr const char* kName = VirtualJoyProtocol::kName;

  // shape: what the device is made as when it is first opened, so that a shape known from the
  // start does not make a default device come and go first.
  explicit UinputDeviceChannel(std::string uinputPath = "/dev/uinput", VirtualJoyOptions shape = {});
  ~UinputDeviceChannel() override;
  UinputDeviceChannel(const UinputDeviceChannel&) = delete;
  UinputDeviceChannel& operator=(const UinputDeviceChannel&) = delete;

  // Only the first virtual joystick's control device exists; without uinput (or the right to
  // use it) it cannot be opened, which callers take as the driver being absent.
  // Besides state blocks, IoControl takes the device's options (VirtualJoyProtocol::
  // kSetOptionsCode); options that change what the device declares re-create it, and the
  // last state applied is shown again on the new device.
  DeviceHandle Open(const char* name, uint32_t access, uint32_t share, uint32_t disposition,
                    uint32_t flags) override;
  bool IoControl(DeviceHandle h, uint32_t code, const void* in, uint32_t inSize, void* out,
                 uint32_t outSize, uint32_t* bytesReturned) override;
  bool Close(DeviceHandle h) override;
  // The path and the system's error text, then a hint: load the module when the node is
  // missing, install the udev rule when access is denied.
  std::string OpenFailure() const override { return openFailure_; }

  // The event node of the device while it exists (e.g. /dev/input/event5), else empty.
  std::string DevNode() const;
  const VirtualJoyOptions& Options() const { return options_; }

private:
  bool CreateDevice();
  void ReleaseDevice();
  void DestroyDevice();
  bool SetOptions(const VirtualJoyOptions& options);

  std::string uinputPath_;
  std::string openFailure_;
  int fd_ = -1;
  libevdev* dev_ = nullptr;
  libevdev_uinput* uidev_ = nullptr;
  VirtualJoyOptions options_;
  VirtualJoyTranslator translator_;
  std::array<uint8_t, VirtualJoyProtocol::kBlockSize> lastBlock_{};
  bool haveBlock_ = false;
  std::vector<DeviceHandle> handles_; // the device lives while any of them is open; mostly one
  DeviceHandle nextHandle_ = 1;
};

} // namespace zorvan
