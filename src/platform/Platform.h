#pragma once
#include "DeviceChannel.h"
#include "JoystickService.h"

#include <string>

namespace zorvan {

// Everything the program takes from the machine it runs on; main() builds the real one,
// tests build one from fakes.
struct Platform {
  JoystickService& joysticks;
  DeviceChannel& devices;
  std::string executablePath; // the settings file lives beside it
  char decimalSeparator;      // the user's regional one
};

} // namespace zorvan
