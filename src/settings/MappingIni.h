#pragma once
// The mapping store's sections of the settings file: "Mapping N", "Switches N" and, when any
// virtual button has a source, "Buttons N".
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

// Reads the sections into a fresh store and sorts it. On a failure the exception passes on
// and the store keeps what was read so far, its views unsorted (the button map is replaced
// only when all of it reads); place, when given, then names the entry that failed.
void LoadFromIni(TzrvMapping& mapping, TIniFile& ini, int32_t section,
                 SettingsPlace* place = nullptr);

// Erases and rewrites the sections from the store (array order).
void SaveToIni(TzrvMapping& mapping, TIniFile& ini, int32_t section);

} // namespace zorvan
