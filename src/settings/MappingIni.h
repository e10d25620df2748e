#pragma once
// The mapping store's sections of the settings file: "Mapping N", "Switches N", "Buttons N"
// when any virtual button has a source, and "Shapes N" when any axis row has a shape.
#include "IniFile.h"
#include "UzrvMapping.h"

#include <cstdint>
#include <string>

namespace zorvan {

// The entry a read was at: its section and key. Both empty when the read went through.
struct SettingsPlace {
  std::string section;
  std::string key;
};

// Reads the sections into a fresh store and sorts it. An entry that fails is left out and
// everything else is read (a switch loses only the members whose lines failed); the first
// failure is then thrown, with the store whole and sorted, and place, when given, names its
// entry. A file that reads without failure gives the store it always gave.
void LoadFromIni(TzrvMapping& mapping, TIniFile& ini, int32_t section,
                 SettingsPlace* place = nullptr);

// Erases and rewrites the sections from the store (array order).
void SaveToIni(TzrvMapping& mapping, TIniFile& ini, int32_t section);

} // namespace zorvan
