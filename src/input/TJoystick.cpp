#include "TJoystick.h"

#include "Exception.h"

namespace zorvan {

JoyCaps TCapabilities::Query() const {
  JoyCaps caps;
  const uint32_t rc = joystick_.service_.GetCaps(joystick_.controller_, caps);
  if (rc != JOYERR_NOERROR) throw EJoystickError(rc);
  return caps;
}

bool TJoystick::IsPresent(int32_t id) noexcept {
  JoyPos pos;
  try {
    // The plain position query: X, Y, Z and the buttons.
    return service_.GetPos(id, JOY_RETURNX | JOY_RETURNY | JOY_RETURNZ | JOY_RETURNBUTTONS, pos) ==
           JOYERR_NOERROR;
  } catch (...) {
    return false;
  }
}

JoyPos TJoystick::Query(uint32_t flags) {
  JoyPos pos;
  const uint32_t rc = service_.GetPos(controller_, flags, pos);
  if (rc != JOYERR_NOERROR) throw EJoystickError(rc);
  return pos;
}

uint32_t TJoystick::PressedButtons() { return Query(JOY_RETURNBUTTONS).buttons; }

uint32_t TJoystick::POV() { return Query(JOY_RETURNPOV).pov; }

uint32_t TJoystick::TryPOV(uint32_t& out) {
  JoyPos pos;
  const uint32_t rc = service_.GetPos(controller_, JOY_RETURNPOV, pos);
  if (rc == JOYERR_NOERROR) out = pos.pov;
  return rc;
}

int32_t TJoystick::Position(uint32_t flag) {
  int32_t value = 0;
  const uint32_t rc = TryPosition(flag, value);
  if (rc != JOYERR_NOERROR) throw EJoystickError(rc);
  return value;
}

uint32_t TJoystick::TryPressedButtons(uint32_t& out) {
  JoyPos pos;
  const uint32_t rc = service_.GetPos(controller_, JOY_RETURNBUTTONS, pos);
  if (rc == JOYERR_NOERROR) out = pos.buttons;
  return rc;
}

uint32_t TJoystick::TryPosition(uint32_t flag, int32_t& out) {
  JoyPos pos;
  const uint32_t rc = service_.GetPos(controller_, flag, pos);
  if (rc != JOYERR_NOERROR) return rc;
  uint32_t raw = 0;
  switch (flag) {
  case JOY_RETURNX: raw = pos.x; break;
  case JOY_RETURNY: raw = pos.y; break;
  case JOY_RETURNZ: raw = pos.z; break;
  case JOY_RETURNR: raw = pos.r; break;
  case JOY_RETURNU: raw = pos.u; break;
  default: raw = pos.v; break;
  }
  // The service reports an unsigned word; the program works in signed 32-bit values,
  // so values above 2^31 wrap (modular since C++20).
  out = static_cast<int32_t>(raw);
  return JOYERR_NOERROR;
}

} // namespace zorvan
