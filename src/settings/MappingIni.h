#pragma once
// The mapping store's two sections of the settings file, "Mapping N" and "Switches N".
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

// Reads both sections into a fresh store and sorts it. On a failure the exception passes on
// and the store keeps what was read so far, its views unsorted; place, when given, then names
// the entry that failed.
void LoadFromIni(TzrvMapping& mapping, TIniFile& ini, int32_t section,
                 SettingsPlace* place = nullptr);

// Erases and rewrites both sections from the store (array order).
void SaveToIni(TzrvMapping& mapping, TIniFile& ini, int32_t section);

} // namespace zorvan
