#include "Exception.h"

namespace zorvan {

std::string EJoystickError::MessageFor(uint32_t code) {
  switch (code) {
  case 2: return "The specified joystick identifier is invalid.";
  case 6: return "The joystick driver is not present.";
  case 11: return "An invalid parameter was passed.";
  case 165: return "The specified joystick device identifier is invalid.";
  case 166:
    return "Cannot capture joystick input because a required service (such as a Windows timer) "
           "is unavailable.";
  case 167: return "The specified joystick is not connected to the system.";
  default: return "Unknown error " + std::to_string(code) + ".";
  }
}

EJoystickError::EJoystickError(uint32_t code) : Exception(MessageFor(code)), code_(code) {}

EStringListError EStringListError::IndexOutOfBounds(int64_t index) {
  return EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

} // namespace zorvan
