#pragma once
// What each joystick id reads in the lists: the whole item, and a short one for a closed box
// too narrow for it. Ids are slots, so every id has an item, the program's own virtual
// joystick too, marked as such.
#include <cstdint>
#include <string>
#include <vector>

namespace zorvan {

// An id as the lists show it.
struct ListedJoystick {
  bool present = false;
  bool own = false;  // the virtual joystick this program makes
  std::string name;  // the product name while present, the remembered name while away; may be ""
};

struct JoystickItem {
  std::string text;      // "ID 0 - On: Zorvan Demo Stick", "ID 5 - Off (Old Pedals)", "ID 6 - Off"
  std::string shortText; // "0: Stick", "5: Off (Old Pedals)", "6: Off"
  bool operator==(const JoystickItem&) const = default;
};

// Item i for id i. A short item leaves out the leading words that its name shares with another
// listed name (the maker, most often), unless too little would be left to read.
std::vector<JoystickItem> MakeJoystickItems(const std::vector<ListedJoystick>& joysticks);

} // namespace zorvan
