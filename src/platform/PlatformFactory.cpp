// The one place where the build's platform decides which backends the program runs on.
#include "PlatformFactory.h"

#include "FileSystem.h"

#if defined(_WIN32)
#include "FallbackDeviceChannel.h"
#include "VJoyDeviceChannel.h"
#include "Win32DeviceChannel.h"
#include "WinmmJoystickService.h"

#include <windows.h>
#else
#include "EvdevJoystickService.h"
#include "UinputDeviceChannel.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#endif

#include <vector>

namespace zorvan {

#if defined(_WIN32)

std::unique_ptr<JoystickService> CreateJoystickService() { return std::make_unique<WinmmJoystickService>(); }

std::unique_ptr<DeviceChannel> CreateDeviceChannel(const VirtualJoyOptions& shape) {
  if (shape.output == VirtualJoyOutput::PPJoy) return std::make_unique<Win32DeviceChannel>();
  if (shape.output == VirtualJoyOutput::VJoy) return std::make_unique<VJoyDeviceChannel>(shape);
  // Without a choice: PPJoy where its control device opens, vJoy otherwise.
  std::vector<FallbackDeviceChannel::Choice> choices;
  choices.push_back({"PPJoy", std::make_unique<Win32DeviceChannel>()});
  choices.push_back({"vJoy", std::make_unique<VJoyDeviceChannel>(shape)});
  return std::make_unique<FallbackDeviceChannel>(std::move(choices));
}

std::string ExecutablePath() {
  // The wide call: the ANSI one turns characters outside the user's code page into '?'.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return PathUtf8(std::wstring(buffer.data(), n));
    buffer.resize(buffer.size() * 2); // the path was cut; ask again with more room
  }
}

#else

std::unique_ptr<JoystickService> CreateJoystickService() {
  const char* demo = std::getenv("ZORVAN_DEMO_JOYSTICKS");
  return std::make_unique<EvdevJoystickService>(demo != nullptr && std::strcmp(demo, "1") == 0);
}

std::unique_ptr<DeviceChannel> CreateDeviceChannel(const VirtualJoyOptions& shape) {
  return std::make_unique<UinputDeviceChannel>("/dev/uinput", shape);
}

std::string ExecutablePath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2); // readlink cuts silently; ask again with more room
  }
}

#endif

} // namespace zorvan
