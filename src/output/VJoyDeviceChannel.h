#pragma once
// The device channel on Windows for the vJoy driver: the virtual joystick's control device is
// served by a vJoy device, fed through vJoy's own DLL.
#include "DeviceChannel.h"
#include "VJoyLibrary.h"
#include "VJoyPosition.h"
#include "VirtualJoyProtocol.h"

#include <memory>
#include <set>
#include <string>

namespace zorvan {

class VJoyDeviceChannel : public DeviceChannel {
public:
  // options: the vJoy device (VJoyDevice()), the axes it must have (DeclaredAxes()) and the
  // hat mode to start with. defaultFolder is where the DLL is looked for when the installer's
  // record is missing or wrong; only tests pass another.
  explicit VJoyDeviceChannel(const VirtualJoyOptions& options = {},
                             std::wstring defaultFolder = VJoyInstall::kDefaultFolder);
  ~VJoyDeviceChannel() override;
  VJoyDeviceChannel(const VJoyDeviceChannel&) = delete;
  VJoyDeviceChannel& operator=(const VJoyDeviceChannel&) = delete;

  // The first virtual joystick's control device name acquires the vJoy device, after the
  // checks in the order vJoy's documentation gives: the driver is enabled, the DLL matches
  // it, the device is free (or already ours), it has the axes. Any other name fails.
  DeviceHandle Open(const char* name, uint32_t access, uint32_t share, uint32_t disposition,
                    uint32_t flags) override;
  // A state block goes out whole in one UpdateVJD. The options block sets the hat mode. When
  // the device was lost (disabled, or taken by another program) the call fails with the same
  // text each time, and each later call tries to take it back.
  bool IoControl(DeviceHandle h, uint32_t code, const void* in, uint32_t inSize, void* out,
                 uint32_t outSize, uint32_t* bytesReturned) override;
  // The last handle's Close gives the device back.
  bool Close(DeviceHandle h) override;
  // Why the device cannot be used: the failed Open, or the loss while relaying.
  std::string OpenFailure() const override { return failure_; }
  std::string SendFailure() const override { return lost_ ? failure_ : std::string(); }

  const VJoyDeviceShape& Shape() const noexcept { return shape_; }
  bool HatMode() const noexcept { return hatMode_; }

private:
  std::string DeviceText() const;
  std::string LostText() const;
  // The checks after the DLL is loaded; an empty text when the device is ours.
  std::string CheckAndAcquire();
  std::string ReadShape();
  bool TakeBack();
  void GiveBack();

  uint32_t device_;
  uint8_t requiredAxes_;
  bool hatMode_;
  std::wstring defaultFolder_;
  std::unique_ptr<VJoyLibrary> library_;
  VJoyDeviceShape shape_;
  bool held_ = false; // acquired by us and not known to be lost
  bool lost_ = false; // an update failed; the next calls try to take the device back
  std::string failure_;
  std::set<DeviceHandle> handles_;
  DeviceHandle nextHandle_ = 1;
};

} // namespace zorvan
