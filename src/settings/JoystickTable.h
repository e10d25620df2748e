#pragma once
// The "Joysticks" section: which physical device each joystick id is kept for, one line
// "N=<device>,<unit>,<name>" per id (the identity text of the joystick service seam).
#include "IniFile.h"
#include "JoystickService.h"

#include <string>

namespace zorvan {

inline constexpr const char* kJoysticksSection = "Joysticks";

// The section's entries in file order; a line whose key is no id 0..2147483647 or whose value
// is no identity is passed over, so that a hand-edited file cannot stop the start-up. Of a
// repeated id the first line counts.
JoyTable ReadJoystickTable(const TIniFile& ini);
JoyTable ReadJoystickTable(const std::string& iniPath);

// Every id below count that names a device, present or remembered, in id order.
JoyTable KnownJoysticks(JoystickService& service, size_t count);

// Replaces the section with the table; an empty table leaves no section at all, so a file
// that never knew a joystick is written as before.
void WriteJoystickTable(TIniFile& ini, const JoyTable& table);

} // namespace zorvan
