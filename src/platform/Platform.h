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
  std::string executablePath; // the settings file lives beside it where that folder is writable
  char decimalSeparator;      // the user's regional one
  std::string settingsFile{}; // --settings FILE: overrides the places above; empty when not given
  std::string configHome{};   // the user's configuration folder, for a read-only executable folder
};

} // namespace zorvan
