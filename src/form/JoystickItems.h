#pragma once
// What each joystick id reads in the lists: the whole item, and a short one for a closed box
// too narrow for it. Ids are slots, so every id has an item, the program's own virtual
// joystick too, marked as such.
#include <cstdint>
#include <string>

namespace zorvan {

// An id as the lists show it.
struct ListedJoystick {
  bool present = false;
  bool own = false;  // the virtual joystick this program makes
  std::string name;  // the product name while present, the remembered name while away; may be ""
};

struct JoystickItem {
  std::string text;      // "ID 0 - On: Pad", "ID 5 - Off (Old Pedals)", "ID 6 - Off"
  std::string shortText; // "0: Pad", "5: Off (Old Pedals)", "6: Off"
  bool operator==(const JoystickItem&) const = default;
};

JoystickItem MakeJoystickItem(int32_t id, const ListedJoystick& joystick);

} // namespace zorvan
