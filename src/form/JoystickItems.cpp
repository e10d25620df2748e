#include "JoystickItems.h"

#include "FormTexts.h"

#include <algorithm>

namespace zorvan {

namespace {

// Fewer characters than this are no name to tell a stick by ("Pad 1" keeps its "Pad").
constexpr size_t kShortestShortName = 4;

// Where the leading words that a and b share end in a (after the blank that follows them).
size_t SharedWordsEnd(const std::string& a, const std::string& b) {
  size_t end = 0;
  for (size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i)
    if (a[i] == ' ') end = i + 1;
  return end;
}

std::string ShortName(const std::vector<ListedJoystick>& joysticks, size_t self) {
  const std::string& name = joysticks[self].name;
  size_t cut = 0;
  for (size_t other = 0; other < joysticks.size(); ++other)
    if (other != self && joysticks[other].name != name)
      cut = std::max(cut, SharedWordsEnd(name, joysticks[other].name));
  return name.size() - cut >= kShortestShortName ? name.substr(cut) : name;
}

} // namespace

std::vector<JoystickItem> MakeJoystickItems(const std::vector<ListedJoystick>& joysticks) {
  std::vector<JoystickItem> items;
  items.reserve(joysticks.size());
  for (size_t id = 0; id < joysticks.size(); ++id) {
    const ListedJoystick& j = joysticks[id];
    const std::string number = std::to_string(id);
    const std::string shortName = j.name.empty() ? std::string() : ShortName(joysticks, id);
    JoystickItem item;
    if (j.present) {
      item.text = "ID " + number + " - On: " + j.name;
      item.shortText = number + ": " + shortName;
    } else if (!j.name.empty()) {
      item.text = "ID " + number + " - Off (" + j.name + ")";
      item.shortText = number + ": Off (" + shortName + ")";
    } else {
      item.text = "ID " + number + " - Off";
      item.shortText = number + ": Off";
    }
    if (j.own) item.text += texts::kOwnJoystickMark;
    items.push_back(std::move(item));
  }
  return items;
}

} // namespace zorvan
