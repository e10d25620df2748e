// zorvan_stick_tool [NAME PLACE]: a uinput test stick that a script drives, by default the
// test stick, else one of that name at that place (phys). It makes the stick, prints
// "ready /dev/input/eventN" once the device is there, then takes one command a line on standard
// input and answers each with "ok" once its events are written (or "error: why"):
//   axis INDEX VALUE    INDEX 0..5 is X, Y, Z, RX, RY, RZ; VALUE 0..65535
//   button INDEX 0|1    INDEX 0..7
//   hat X Y             each -1..1
// At the end of its input the stick goes away and the tool ends.
#include "EvdevReader.h"
#include "UinputStick.h"

#include <linux/input-event-codes.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

using zorvan::kernel::UinputStick;

namespace {

constexpr unsigned kAxisCodes[] = {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ};

// The reply to one command line.
std::string Run(UinputStick& stick, const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  int a = 0, b = 0;
  if (!(in >> verb >> a >> b)) return "error: expected a command and two numbers";
  if (verb == "axis") {
    if (a < 0 || a >= static_cast<int>(std::size(kAxisCodes))) return "error: no such axis";
    if (b < 0 || b > UinputStick::kAxisMax) return "error: value out of range";
    stick.MoveAxis(kAxisCodes[a], b);
  } else if (verb == "button") {
    if (a < 0 || a >= UinputStick::kButtons) return "error: no such button";
    if (b != 0 && b != 1) return "error: a button is 0 or 1";
    stick.SetButton(a, b == 1);
  } else if (verb == "hat") {
    if (a < -1 || a > 1 || b < -1 || b > 1) return "error: a hat is -1..1 each way";
    stick.SetHat(a, b);
  } else {
    return "error: unknown command " + verb;
  }
  return "ok";
}

} // namespace

int main(int argc, char** argv) {
  try {
    if (argc != 1 && argc != 3) {
      std::fprintf(stderr, "usage: zorvan_stick_tool [NAME PLACE]\n");
      return 2;
    }
    const std::string name = argc == 3 ? argv[1] : UinputStick::kName;
    std::optional<UinputStick> made;
    if (argc == 3) made.emplace(32768, name, argv[2]);
    else made.emplace();
    UinputStick& stick = *made;
    const std::string node = stick.DevNode();
    if (node.empty()) {
      std::fprintf(stderr, "zorvan_stick_tool: the stick was made but never showed up in /dev/input\n");
      return 1;
    }
    // Anything else with joystick buttons would come first or second in the consumer's list.
    for (const auto& other : zorvan::kernel::JoysticksPresent(name))
      std::cout << "other " << other << '\n';
    std::cout << "ready " << node << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty()) continue;
      std::cout << Run(stick, line) << std::endl;
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zorvan_stick_tool: %s\n", e.what());
    return 1;
  }
}
