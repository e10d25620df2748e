#include "MappingIni.h"

#include "Exception.h"
#include "TextFormats.h"

#include <string>
#include <string_view>
#include <vector>

namespace zorvan {

namespace {

std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

bool SameName(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Entries are counted by distinct key: a repeated key always lists the same (first) value.
int32_t DistinctKeys(const std::vector<std::string>& entries) {
  std::vector<std::string_view> seen;
  for (const auto& e : entries) {
    const auto name = NameOf(e);
    bool known = false;
    for (const auto& s : seen) known = known || SameName(s, name);
    if (!known) seen.push_back(name);
  }
  return static_cast<int32_t>(seen.size());
}

std::string ValueOf(const std::vector<std::string>& entries, std::string_view key) {
  for (const auto& e : entries) {
    const size_t eq = e.find('=');
    if (SameName(std::string_view(e).substr(0, eq), key)) return e.substr(eq + 1);
  }
  return {};
}

class Fields {
public:
  explicit Fields(const std::string& value) : fields_(SplitFields(value)) {}
  const std::string& operator[](size_t k) const {
    if (k >= fields_.size()) throw EStringListError::IndexOutOfBounds(static_cast<int64_t>(k));
    return fields_[k];
  }
  size_t size() const noexcept { return fields_.size(); }

private:
  std::vector<std::string> fields_;
};

std::string Where(int32_t entry, const std::string& section) {
  return "entry " + std::to_string(entry) + " of [" + section + "]";
}

} // namespace

void LoadFromIni(TzrvMapping& mapping, TIniFile& ini, int32_t section) {
  const char sep = ini.DecimalSeparator();
  const std::string mapSection = "Mapping " + std::to_string(section);
  const std::string swSection = "Switches " + std::to_string(section);

  const auto mapEntries = ini.ReadSectionValues(mapSection);
  mapping.SetMapCount(DistinctKeys(mapEntries));
  for (int32_t i = 0; i < mapping.MapCount(); ++i) {
    const Fields f(ValueOf(mapEntries, std::to_string(i)));
    TzrvMapRec& rec = mapping.GetMap(i);
    rec.Index = i;
    rec.SourceJoy = ReadTwoCharNumber(f[0]);
    rec.SourceAxis = ReadTwoCharNumber(f[1]);
    rec.TargetJoy = ReadTwoCharNumber(f[2]);
    const int32_t targetAxis = ReadTwoCharNumber(f[3]);
    // The relay indexes the state block's eight values with it and the window its eight rows.
    if (targetAxis < 0 || targetAxis > 7)
      throw EConvertError("'" + f[3] + "' in " + Where(i, mapSection) +
                          " is not a virtual axis (Axs00 to Axs07)");
    rec.TargetAxis = targetAxis;
    rec.Invert = StrToBool(f[4], sep);
    rec.On = StrToBool(f[5], sep);
  }

  const auto swEntries = ini.ReadSectionValues(swSection);
  mapping.SetSwitchCount(DistinctKeys(swEntries));
  for (int32_t i = 0; i < mapping.SwitchCount(); ++i) {
    const Fields f(ValueOf(swEntries, std::to_string(i)));
    TzrvSwitchRec& group = mapping.GetSwitch(i);
    group.SourceJoy = ReadTwoCharNumber(f[0]);
    group.Button = ReadTwoCharNumber(f[1]);
    group.Reserved = static_cast<uint8_t>(StrToInt(f[2])); // modulo 256
    // The relay cycles through the members and cannot cycle an empty group.
    if (f.size() <= 3)
      throw EConvertError("The switch in " + Where(i, swSection) + " names no mapping entries");
    for (size_t k = 3; k < f.size(); ++k) {
      const int32_t member = StrToInt(f[k]);
      if (member < 0 || member >= mapping.MapCount())
        throw EConvertError("'" + f[k] + "' in " + Where(i, swSection) +
                            " is not the number of a mapping entry" +
                            (mapping.MapCount() == 0
                                 ? std::string(" (there are none)")
                                 : " (0 to " + std::to_string(mapping.MapCount() - 1) + ")"));
      group.Members.push_back(member);
      mapping.GetMap(member).On = k == 3;
    }
  }

  mapping.MapSort();
  mapping.SwSort();
}

void SaveToIni(TzrvMapping& mapping, TIniFile& ini, int32_t section) {
  const std::string mapSection = "Mapping " + std::to_string(section);
  const std::string swSection = "Switches " + std::to_string(section);

  ini.EraseSection(mapSection);
  for (int32_t i = 0; i < mapping.MapCount(); ++i) {
    const TzrvMapRec& rec = mapping.GetMap(i);
    ini.WriteString(mapSection, std::to_string(i),
                    "Joy" + TwoDigitId(rec.SourceJoy) + ",Axs" + TwoDigitId(rec.SourceAxis) +
                        ",Joy" + TwoDigitId(rec.TargetJoy) + ",Axs" + TwoDigitId(rec.TargetAxis) +
                        "," + BoolToFlagWord(rec.Invert) + "," + BoolToFlagWord(rec.On));
  }

  ini.EraseSection(swSection);
  for (int32_t i = 0; i < mapping.SwitchCount(); ++i) {
    const TzrvSwitchRec& group = mapping.GetSwitch(i);
    std::string line = "Joy" + TwoDigitId(group.SourceJoy) + ",Btn" + TwoDigitId(group.Button) +
                       "," + std::to_string(group.Reserved);
    for (const int32_t member : group.Members) {
      if (member < 0 || member >= mapping.MapCount())
        throw EStringListError::IndexOutOfBounds(member);
      line += "," + std::to_string(mapping.GetMap(member).Index);
    }
    ini.WriteString(swSection, std::to_string(i), line);
  }
}

} // namespace zorvan
