#pragma once
// The mapping store's sections of the settings file: "Mapping N", "Switches N" and, when any
// virtual button has a source, "Buttons N".
#include "IniFile.h"
#include "UzrvMapping.h"

#include <cstdint>

namespace zorvan {

// Reads the sections into a fresh store and sorts it. On a failure the exception passes on
// and the store keeps what was read so far, its views unsorted; the button map is replaced
// only when all of it reads.
void LoadFromIni(TzrvMapping& mapping, TIniFile& ini, int32_t section);

// Erases and rewrites the sections from the store (array order).
void SaveToIni(TzrvMapping& mapping, TIniFile& ini, int32_t section);

} // namespace zorvan
