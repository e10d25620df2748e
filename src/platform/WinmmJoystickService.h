#pragma once
// The joystick service as Windows itself offers it: the four multimedia joystick calls.
#include "JoystickService.h"

namespace zorvan {

class WinmmJoystickService : public JoystickService {
public:
  uint32_t DeviceCount() override;
  // The plain X, Y, Z and buttons request is the old position call; any other set of flags
  // goes to the extended one with exactly those flags.
  uint32_t GetPos(int32_t id, uint32_t flags, JoyPos& out) override;
  uint32_t GetCaps(int32_t id, JoyCaps& out) override;
};

} // namespace zorvan
