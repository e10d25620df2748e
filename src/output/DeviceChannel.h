#pragma once
// The device channel seam, shaped like CreateFileA / DeviceIoControl / CloseHandle.
#include <cstdint>
#include <string>

namespace zorvan {

using DeviceHandle = intptr_t;
constexpr DeviceHandle kInvalidDeviceHandle = -1;

class DeviceChannel {
public:
  virtual ~DeviceChannel() = default;
  virtual DeviceHandle Open(const char* name, uint32_t access, uint32_t share,
                            uint32_t disposition, uint32_t flags) = 0;
  virtual bool IoControl(DeviceHandle h, uint32_t code, const void* in, uint32_t inSize,
                         void* out, uint32_t outSize, uint32_t* bytesReturned) = 0;
  virtual bool Close(DeviceHandle h) = 0;
  // Why the last Open failed, for the user: the system's reason and what to do about it.
  // Empty when the channel cannot say or the last Open succeeded.
  virtual std::string OpenFailure() const { return {}; }
  // Why the device is away while the program sends to it (taken by another program, say),
  // for the user; empty while sends succeed, and always for a channel whose failed sends go
  // unreported, as the first driver's do.
  virtual std::string SendFailure() const { return {}; }
};

} // namespace zorvan
