#pragma once
// The one place that picks the backends of this build: SDL2 and uinput on Linux,
// the multimedia joystick service and the driver's control device on Windows.
#include "DeviceChannel.h"
#include "JoystickService.h"

#include <memory>
#include <string>

namespace zorvan {

std::unique_ptr<JoystickService> CreateJoystickService();
std::unique_ptr<DeviceChannel> CreateDeviceChannel();
// Full path of the running executable, as the system reports it.
std::string ExecutablePath();

} // namespace zorvan
