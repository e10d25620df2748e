#pragma once
// Which of the button page's groups and options a platform's virtual joystick and sticks can
// honour, and how they are titled there, so that no face offers a setting that does nothing.
#include "ButtonPageTexts.h"

namespace zorvan::button_page {

enum class PagePlatform { Linux, Windows };

// The mapping and the line for SDL games are offered everywhere: SDL reads the same variable on
// every system.
struct PagePlan {
  const char* deviceGroup; // the virtual joystick's own settings: hat mode and axes
  const char* deviceNote;  // what changing them does
  bool hideSticks;         // the check box: only evdev can take the sticks for the program alone
};

inline constexpr const char* kWindowsDeviceGroup = "Virtual Joystick";
inline constexpr const char* kWindowsDeviceNote =
    "On vJoy, hat mode drives the device's first hat and the ticked axes are the ones the device "
    "must have. PPJoy ignores both.";

constexpr PagePlan PlanFor(PagePlatform platform) {
  if (platform == PagePlatform::Windows) return {kWindowsDeviceGroup, kWindowsDeviceNote, false};
  return {kDeviceGroup, kRecreationNote, true};
}

} // namespace zorvan::button_page
