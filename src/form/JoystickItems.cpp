#include "JoystickItems.h"

#include "FormTexts.h"

namespace zorvan {

JoystickItem MakeJoystickItem(int32_t id, const ListedJoystick& joystick) {
  std::string status;
  if (joystick.present)
    status = "On: " + joystick.name;
  else
    status = joystick.name.empty() ? std::string("Off") : "Off (" + joystick.name + ")";
  const std::string number = std::to_string(id);
  JoystickItem item{"ID " + number + " - " + status,
                    number + ": " + (joystick.present ? joystick.name : status)};
  if (joystick.own) item.text += texts::kOwnJoystickMark;
  return item;
}

} // namespace zorvan
