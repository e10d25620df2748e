#pragma once
// How the end-to-end tests wait for the program's virtual joystick to show a state (it checks
// with GoogleTest).
#include "EvdevReader.h"
#include "ProgramSettings.h"

#include <gtest/gtest.h>
#include <libevdev/libevdev.h>

#include <cstdint>
#include <map>
#include <string>

namespace zorvan::kernel {

// An axis's name, for messages.
inline std::string AbsName(uint16_t code) {
  const char* name = libevdev_event_code_get_name(EV_ABS, code);
  return name != nullptr ? name : std::to_string(code);
}

// Waits until the device holds every value of want (for the answer time at most), then checks
// each, naming the axis and when.
inline void ExpectAbsState(EvdevReader& device, const std::map<uint16_t, int32_t>& want, const std::string& when) {
  const auto matches = [&] {
    for (const auto& [code, value] : want)
      if (device.AbsValue(code) != value) return false;
    return true;
  };
  if (!matches()) device.ReadUntil(kAnswerTimeout, [&](const InputFrame&) { return matches(); });
  for (const auto& [code, value] : want) EXPECT_EQ(device.AbsValue(code), value) << AbsName(code) << " after " << when;
}

} // namespace zorvan::kernel
