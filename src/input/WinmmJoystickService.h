#pragma once
// The joystick service as Windows itself offers it: the four multimedia joystick calls.
#include "JoystickService.h"

#include <map>

namespace zorvan {

class WinmmJoystickService : public JoystickService {
public:
  uint32_t DeviceCount() override;
  // The plain X, Y, Z and buttons request is the old position call; any other set of flags
  // goes to the extended one with exactly those flags.
  uint32_t GetPos(int32_t id, uint32_t flags, JoyPos& out) override;
  uint32_t GetCaps(int32_t id, JoyCaps& out) override;

  // The system's own control panel assigns these ids and keeps them, so nothing is reordered
  // here: the table is only kept, to be saved again and to name absent devices.
  JoyIdentity Identity(int32_t id) override;
  void Remember(const JoyTable& table) override;
  bool Forget(int32_t id) override;

private:
  bool Present(int32_t id);
  std::map<int32_t, JoyIdentity> remembered_;
};

} // namespace zorvan
