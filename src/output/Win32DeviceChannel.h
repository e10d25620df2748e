#pragma once
// The device channel on Windows: the driver's control device through the file calls.
#include "DeviceChannel.h"

namespace zorvan {

class Win32DeviceChannel : public DeviceChannel {
public:
  DeviceHandle Open(const char* name, uint32_t access, uint32_t share, uint32_t disposition,
                    uint32_t flags) override;
  bool IoControl(DeviceHandle h, uint32_t code, const void* in, uint32_t inSize, void* out,
                 uint32_t outSize, uint32_t* bytesReturned) override;
  bool Close(DeviceHandle h) override;
  // The system's message for the failed open, and that the driver is to be installed.
  std::string OpenFailure() const override { return openFailure_; }

private:
  std::string openFailure_;
};

} // namespace zorvan
