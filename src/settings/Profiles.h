#pragma once
// Profiles: several mappings in one settings file, one of them in use. Profile k is the
// sections "Mapping k", "Switches k", "Buttons k" and "Shapes k", with its name, program name and step
// button in a section "Profile k" of its own (the reader takes every entry of a mapping
// section for a record, so nothing else may go there). A file of one unnamed profile has no
// "Profile 0" section and is what it always was.
#include "IniFile.h"
#include "MappingIni.h"
#include "MappingRows.h"
#include "UzrvMapping.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace zorvan {

struct Profile {
  std::string name;    // empty: shown as "Default" for profile 0, "Profile k" otherwise
  std::string program; // a process of this name makes the profile the one in use
  int32_t stepJoy = -1;    // a button of this joystick steps to the next profile;
  int32_t stepButton = -1; // -1: none
  // The mapping of a profile not in use, as its rows and button map (the one in use lives
  // in the window's rows and the relay's store).
  MappingRows rows;
  TzrvMapping::ButtonMap buttons{};
};

struct ProfileSet {
  std::vector<Profile> profiles = std::vector<Profile>(1);
  int32_t active = 0;
  // How many profiles the file held when it was read: a save erases the sections of the
  // profiles deleted since, and no others.
  int32_t fileCount = 1;

  int32_t Count() const noexcept { return static_cast<int32_t>(profiles.size()); }
};

// The name shown in the list.
std::string ProfileTitle(const ProfileSet& set, int32_t k);

// Reads "MappingCount", "ActiveMapping" and every profile: the one in use into active, the
// others into the set. Every profile is read even when one fails, so none is lost; the first
// failure is then thrown (place names its entry). A count below 1 reads as one profile, an
// active profile outside the count as profile 0.
void ReadProfiles(TIniFile& ini, ProfileSet& set, TzrvMapping& active, SettingsPlace* place);

// Writes every profile: the one in use from active (a store a save rebuilt), the others from
// the set; "MappingCount" and "ActiveMapping" are written by the caller.
void WriteProfiles(TIniFile& ini, const ProfileSet& set, TzrvMapping& active);

// The next profile after the one in use, wrapping round.
int32_t NextProfile(const ProfileSet& set) noexcept;

} // namespace zorvan
