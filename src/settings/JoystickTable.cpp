/*
 * Moves the joystick table between the INI section, the in-memory list and the live service.
 * Reading skips a line that does not parse and goes on. Writing erases the section first, so the
 * given table becomes its whole content, and the change waits in the INI object until UpdateFile.
 */
#include "JoystickTable.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace zorvan {

JoyTable ReadJoystickTable(const TIniFile& ini) {
  JoyTable table;
  for (const std::string& line : ini.ReadSectionValues(kJoysticksSection)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    int32_t id = -1;
    const char* first = line.data();
    const char* last = line.data() + eq;
    // The whole key must convert: "7" gives 7, while "7a" stops before last and "2147483648" is
    // out of range.
    const auto [end, ec] = std::from_chars(first, last, id);
    // Digits only: no sign, nothing after them.
    if (ec != std::errc() || end != last || first == last || *first == '-' || id < 0) continue;
    const auto identity = ParseIdentity(std::string_view(line).substr(eq + 1));
    if (!identity) continue;
    // Runs after the identity has parsed, so a broken first line does not take the id from a later
    // good one; "07" and "7" are the same id.
    const bool seen = std::any_of(table.begin(), table.end(),
                                  [id](const auto& entry) { return entry.first == id; });
    if (!seen) table.emplace_back(id, *identity);
  }
  return table;
}

JoyTable ReadJoystickTable(const std::string& iniPath) {
  const TIniFile ini(iniPath);
  return ReadJoystickTable(ini);
}

JoyTable KnownJoysticks(JoystickService& service, size_t count) {
  JoyTable table;
  for (size_t n = 0; n < count && n <= static_cast<size_t>(INT32_MAX); ++n) {
    const auto id = static_cast<int32_t>(n);
    JoyIdentity identity = service.Identity(id);
    if (!identity.Empty()) table.emplace_back(id, std::move(identity));
  }
  return table;
}

void WriteJoystickTable(TIniFile& ini, const JoyTable& table) {
  ini.EraseSection(kJoysticksSection);
  for (const auto& [id, identity] : table)
    ini.WriteString(kJoysticksSection, std::to_string(id), IdentityText(identity));
}

} // namespace zorvan
