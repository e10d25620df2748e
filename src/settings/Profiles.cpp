#include "Profiles.h"

#include "Exception.h"
#include "TextFormats.h"

#include <string>

namespace zorvan {

namespace {

constexpr const char* Main = "Main";

std::string Section(const char* kind, int32_t k) { return std::string(kind) + " " + std::to_string(k); }

bool HasSection(const TIniFile& ini, const std::string& section) {
  return !ini.ReadSection(section).empty();
}

// "Joy01,Btn04"; anything else names no button.
void ReadStepButton(const std::string& value, Profile& profile) {
  const std::vector<std::string> f = SplitFields(value);
  if (f.size() != 2) return;
  const int32_t joy = ReadTwoCharId(f[0]);
  const int32_t button = ReadTwoCharNumber(f[1]);
  if (joy < 0 || button < 0 || button > 31) return;
  profile.stepJoy = joy;
  profile.stepButton = button;
}

} // namespace

std::string ProfileTitle(const ProfileSet& set, int32_t k) {
  if (k < 0 || k >= set.Count()) return std::string();
  const std::string& name = set.profiles[static_cast<size_t>(k)].name;
  if (!name.empty()) return name;
  return k == 0 ? std::string("Default") : "Profile " + std::to_string(k);
}

void ReadProfiles(TIniFile& ini, ProfileSet& set, TzrvMapping& active, SettingsPlace* place) {
  std::exception_ptr first;
  SettingsPlace firstPlace;
  const auto failed = [&](std::exception_ptr e, const SettingsPlace& where) {
    if (first) return;
    first = e;
    firstPlace = where;
  };

  const std::string countText = ini.ReadString(Main, "MappingCount", "1");
  int32_t count = ini.ReadInteger(Main, "MappingCount", 1);
  if (count < 1) {
    failed(std::make_exception_ptr(EConvertError(
               "'" + countText + "' in key MappingCount of [Main] is not a number of mappings (1 or more)")),
           {Main, "MappingCount"});
    count = 1;
  }
  // Not more profiles than the file can have written: each counted one beyond the first
  // must have a section, checked below, so a wild count costs only its messages.
  if (count > 1000) count = 1000;
  int32_t activeIndex = ini.ReadInteger(Main, "ActiveMapping", 0);
  if (activeIndex < 0 || activeIndex >= count) {
    failed(std::make_exception_ptr(EConvertError(
               "'" + ini.ReadString(Main, "ActiveMapping", "") +
               "' in key ActiveMapping of [Main] is not a mapping (0 to " +
               std::to_string(count - 1) + ")")),
           {Main, "ActiveMapping"});
    activeIndex = 0;
  }

  // A counted profile without any section of its own does not exist: it is reported, and
  // the profiles that do exist close up behind it. Profile 0 always exists.
  const auto exists = [&ini](int32_t k) {
    return k == 0 || HasSection(ini, Section("Profile", k)) || HasSection(ini, Section("Mapping", k)) ||
           HasSection(ini, Section("Switches", k)) || HasSection(ini, Section("Buttons", k)) ||
           HasSection(ini, Section("Shapes", k));
  };
  std::vector<int32_t> kept;
  for (int32_t k = 0; k < count; ++k) {
    if (exists(k)) {
      kept.push_back(k);
      continue;
    }
    failed(std::make_exception_ptr(EConvertError(
               "'" + countText + "' in key MappingCount of [Main] counts mapping " +
               std::to_string(k) + ", but there is no section [" + Section("Profile", k) +
               "] or [" + Section("Mapping", k) + "]")),
           {Main, "MappingCount"});
    if (k == activeIndex) activeIndex = 0;
  }

  set.profiles.assign(kept.size(), Profile{});
  set.active = 0;
  // A save erases every section the file counted and rewrites the profiles that exist.
  set.fileCount = count;
  for (size_t n = 0; n < kept.size(); ++n) {
    const int32_t k = kept[n];
    if (k == activeIndex) set.active = static_cast<int32_t>(n);
    Profile& profile = set.profiles[n];
    const std::string own = Section("Profile", k);
    if (HasSection(ini, own)) {
      profile.name = ini.ReadString(own, "Name", "");
      profile.program = ini.ReadString(own, "Program", "");
      ReadStepButton(ini.ReadString(own, "StepButton", ""), profile);
    }
    TzrvMapping scratch;
    TzrvMapping& store = k == activeIndex ? active : scratch;
    SettingsPlace where;
    try {
      LoadFromIni(store, ini, k, &where);
    } catch (...) {
      // What was read is kept: shown in the rows, and the file is kept beside on a save.
      failed(std::current_exception(), where);
    }
    if (k != activeIndex) {
      StoreIntoRows(store, profile.rows);
      profile.rows.targetJoy = store.MapCount() > 0 ? store.GetMap(0).TargetJoy : -1;
      profile.buttons = store.Buttons();
    }
  }
  if (first) {
    if (place) *place = firstPlace;
    std::rethrow_exception(first);
  }
  if (place) *place = {};
}

void WriteProfiles(TIniFile& ini, const ProfileSet& set, TzrvMapping& active) {
  for (int32_t k = 0; k < set.Count(); ++k) {
    const Profile& profile = set.profiles[static_cast<size_t>(k)];
    if (k == set.active) {
      SaveToIni(active, ini, k);
    } else {
      TzrvMapping store;
      RowsIntoStore(profile.rows, store);
      store.Buttons() = profile.buttons;
      SaveToIni(store, ini, k);
    }
    const std::string own = Section("Profile", k);
    ini.EraseSection(own);
    // A lone unnamed profile 0 has no section: such a file is what it always was.
    const bool plain = profile.name.empty() && profile.program.empty() && profile.stepButton < 0;
    if (k == 0 && plain) continue;
    ini.WriteString(own, "Name", profile.name);
    if (!profile.program.empty()) ini.WriteString(own, "Program", profile.program);
    if (profile.stepButton >= 0)
      ini.WriteString(own, "StepButton",
                      "Joy" + TwoDigitId(profile.stepJoy) + ",Btn" + TwoDigitId(profile.stepButton));
  }
  for (int32_t k = set.Count(); k < set.fileCount; ++k)
    for (const char* kind : {"Profile", "Mapping", "Switches", "Buttons", "Shapes"})
      ini.EraseSection(Section(kind, k));
}

int32_t NextProfile(const ProfileSet& set) noexcept {
  return set.Count() <= 1 ? 0 : (set.active + 1) % set.Count();
}

} // namespace zorvan
