#pragma once
// The button page's captions and hints, for every face.
#include "HatDirections.h"
#include "VirtualJoyProtocol.h"

#include <string>

namespace zorvan::button_page {

// "Button 1" .. "Button 16", the hat's four with their direction: "Button 13 (Hat Up)".
inline std::string VirtualButtonName(int row) {
  std::string name = "Button " + std::to_string(row + 1);
  if (row >= VirtualJoyProtocol::kHatFirstDigital)
    name += " (" + HatDirectionName(row - VirtualJoyProtocol::kHatFirstDigital) + ")";
  return name;
}

inline constexpr const char* kTitle = "Buttons and Hat";
inline constexpr const char* kMappingGroup = "Buttons Mapping";
inline constexpr const char* kHeaders[6] = {"Virtual Button", "Source Joy", "Source", "", "", "Held"};
inline constexpr const char* kJoystickTip = "The joystick whose button or hat drives this virtual button";
inline constexpr const char* kSourceTip = "The button (Btn00 is the first) or the hat direction";
inline constexpr const char* kScanTip = "Learn from the next button or hat direction pressed on the source joystick";
inline constexpr const char* kClearTip = "Take this virtual button's source away";
inline constexpr const char* kHeldTip = "Lit while the virtual button is held";
inline constexpr const char* kHeld = "\u25CF";     // a filled circle
inline constexpr const char* kReleased = "\u25CB"; // an empty one
inline constexpr const char* kClear = "Clear";
inline constexpr const char* kScanCaption = "Scan";

inline constexpr const char* kDeviceGroup = "Virtual Joystick on Linux";
inline constexpr const char* kHatMode = "Hat mode: buttons 13 to 16 drive the hat";
inline constexpr const char* kHatModeTip =
    "Games then see one hat (up, right, down, left) instead of buttons 13 to 16";
inline constexpr const char* kAxesLabel = "Axes:";
inline constexpr const char* kAxisNames[8] = {"X", "Y", "Z", "X Rotation", "Y Rotation", "Z Rotation",
                                              "Slider", "Dial"};
inline constexpr const char* kAlwaysDeclaredTip =
    "Always there: without X and Y the device is no joystick to games";
inline constexpr const char* kAxisTip =
    "Leave unticked an axis that no row maps, so that games do not read it as held at its end";
inline constexpr const char* kRecreationNote =
    "Changing the hat mode or the axes re-creates the virtual joystick: games may need to look for it again.";

inline constexpr const char* kHideGroup = "Other Programs";
inline constexpr const char* kHideSticks = "Hide the mapped sticks from other programs while relaying";
inline constexpr const char* kHideSticksTip =
    "Games then see only the virtual joystick; the sticks come back when the relay stops";
inline constexpr const char* kSdlLineLabel = "For games that read sticks through SDL:";
inline constexpr const char* kSdlLineTip =
    "Paste this into a game's launch options or environment, so that it ignores the mapped sticks";
inline constexpr const char* kHideFailed = "The mapped sticks could not be hidden from other programs: ";
inline constexpr const char* kGameLineTip =
    "A Steam launch option. SDL_GAMECONTROLLER_IGNORE_DEVICES: SDL games leave these sticks out. "
    "PROTON_DISABLE_HIDRAW=1: Proton reads no stick through its hidraw node, which hiding does not "
    "reach. %command%: where Steam puts the game's own command";
inline constexpr const char* kHideRuleLabel = "Hide these sticks from every game (a udev rule, installed once):";
inline constexpr const char* kHideRuleTip =
    "Ticked sticks: games cannot open their js and hidraw nodes and SDL does not list them; Zorvan "
    "still reads them";
inline constexpr const char* kInstallRule = "Install Rule";
inline constexpr const char* kInstallRuleTip =
    "Asks for an administrator, then writes the rule for the ticked sticks";
inline constexpr const char* kRemoveRule = "Remove Rule";
inline constexpr const char* kRemoveRuleTip = "Asks for an administrator, then removes the rule: games see the sticks again";
inline constexpr const char* kRuleInstalled = "The rule is installed for the ticked sticks.";
inline constexpr const char* kRuleMissing = "No rule is installed.";
inline constexpr const char* kRuleNoSticks = "Tick the sticks to hide first.";
inline constexpr const char* kRuleNotAuthorized = "Nothing changed: no administrator gave consent.";
inline constexpr const char* kRuleFailed = "The rule could not be changed; the helper ended with status ";
inline constexpr const char* kRuleByHand = "pkexec is missing. Run as root (without the helper, the rule "
                                           "names every remembered stick: delete the blocks of those to keep):";

} // namespace zorvan::button_page
