#pragma once
// The mapping store's two sections of the settings file, "Mapping N" and "Switches N".
#include "IniFile.h"
#include "UzrvMapping.h"

#include <cstdint>

namespace zorvan {

// Reads both sections into a fresh store and sorts it. On a failure the exception passes on
// and the store keeps what was read so far, its views unsorted.
void LoadFromIni(TzrvMapping& mapping, TIniFile& ini, int32_t section);

// Erases and rewrites both sections from the store (array order).
void SaveToIni(TzrvMapping& mapping, TIniFile& ini, int32_t section);

} // namespace zorvan
