#include "Win32DeviceChannel.h"

#include "VirtualJoyProtocol.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace zorvan {

DeviceHandle Win32DeviceChannel::Open(const char* name, uint32_t access, uint32_t share,
                                      uint32_t disposition, uint32_t flags) {
  HANDLE h = CreateFileA(name, access, share, nullptr, disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // The relay goes on without the driver; the window shows why once.
    const DWORD error = GetLastError();
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = n > 0 && text != nullptr ? std::string(text, n) : "error " + std::to_string(error);
    if (text != nullptr) LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
      reason.pop_back();
    openFailure_ = std::string(name != nullptr ? name : "(none)") + ": " + reason +
                   " Install the virtual joystick driver.";
  } else {
    openFailure_.clear();
  }
  return reinterpret_cast<DeviceHandle>(h);
}

bool Win32DeviceChannel::IoControl(DeviceHandle h, uint32_t code, const void* in, uint32_t inSize,
                                   void* out, uint32_t outSize, uint32_t* bytesReturned) {
  // The invalid handle value is also the current process's pseudo-handle: never pass it on.
  // The options are our Linux device's own; a driver must never be handed a code it does not
  // define.
  if (h == kInvalidDeviceHandle || code == VirtualJoyProtocol::kSetOptionsCode) {
    if (bytesReturned != nullptr) *bytesReturned = 0;
    return false;
  }
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(reinterpret_cast<HANDLE>(h), code, const_cast<void*>(in), inSize,
                                  out, outSize, &returned, nullptr);
  if (bytesReturned != nullptr) *bytesReturned = returned;
  return ok != FALSE;
}

bool Win32DeviceChannel::Close(DeviceHandle h) {
  if (h == kInvalidDeviceHandle) return false;
  const BOOL ok = CloseHandle(reinterpret_cast<HANDLE>(h));
  return ok != FALSE;
}

} // namespace zorvan
