#include "MappingIni.h"

#include "Exception.h"
#include "HatDirections.h"
#include "ShapeLine.h"
#include "TextFormats.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

namespace zorvan {

namespace {

// The entries of a listed section by key, without regard to case. Entries are counted by
// distinct key: a repeated key always lists the same (first) value.
std::unordered_map<std::string, std::string> ByKey(const std::vector<std::string>& entries) {
  std::unordered_map<std::string, std::string> values;
  for (const auto& e : entries) {
    const size_t eq = e.find('=');
    values.emplace(AsciiLower(e.substr(0, eq)), e.substr(eq + 1));
  }
  return values;
}

std::string ValueOf(const std::unordered_map<std::string, std::string>& values, int32_t key) {
  const auto found = values.find(std::to_string(key));
  return found == values.end() ? std::string() : found->second;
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

bool HasPrefix(const std::string& field, const char* prefix) {
  for (size_t k = 0; prefix[k] != 0; ++k) {
    if (k >= field.size()) return false;
    if (AsciiLower(field[k]) != AsciiLower(prefix[k])) return false;
  }
  return true;
}

// The first failure of a load, kept while the rest of the file is read.
struct FirstFailure {
  std::exception_ptr error;
  SettingsPlace place;
  void Keep(const SettingsPlace& where) {
    if (error) return;
    error = std::current_exception();
    place = where;
  }
};

void ReadButtonLine(TzrvMapping::ButtonMap& map, const std::string& section,
                    const std::string& key, const std::string& value) {
  const auto number = ParseInteger(key);
  if (!number || *number < 0 || *number >= TzrvMapping::kVirtualButtons)
    throw EConvertError("'" + key + "' in [" + section + "] is not a virtual button (0 to 15)");
  TzrvButtonRec& slot = map[static_cast<size_t>(*number)];
  // A repeated key keeps its first line, as for the other sections.
  if (slot.Source != TButtonSource::None) return;
  const Fields f(value);
  TzrvButtonRec rec; // a line that fails leaves its button unmapped
  rec.SourceJoy = ReadTwoCharNumber(f[0]);
  if (HasPrefix(f[1], "Btn")) {
    const int32_t button = ReadTwoCharNumber(f[1]);
    if (button < 0 || button > 31)
      throw EConvertError("'" + f[1] + "' in " + Where(*number, section) +
                          " is not a joystick button (Btn00 to Btn31)");
    rec.Source = TButtonSource::Button;
    rec.Button = button;
  } else if (HasPrefix(f[1], "Pov")) {
    if (ReadTwoCharNumber(f[1]) != 0)
      throw EConvertError("'" + f[1] + "' in " + Where(*number, section) +
                          " is not a hat of the joystick (Pov00)");
    int direction = -1;
    for (int d = 0; d < 4; ++d)
      if (f[2].size() == std::char_traits<char>::length(kHatDirectionWords[d]) &&
          HasPrefix(f[2], kHatDirectionWords[d]))
        direction = d;
    if (direction < 0)
      throw EConvertError("'" + f[2] + "' in " + Where(*number, section) +
                          " is not a hat direction (Up, Right, Down or Left)");
    rec.Source = TButtonSource::Hat;
    rec.Direction = static_cast<THatDirection>(direction);
  } else {
    throw EConvertError("'" + f[1] + "' in " + Where(*number, section) +
                        " is neither a button (Btn00 to Btn31) nor a hat (Pov00)");
  }
  slot = rec;
}

// "JoyNN,BtnNN" or "JoyNN,Pov00,Direction"; a line that fails is left out.
TzrvMapping::ButtonMap ReadButtonMap(TIniFile& ini, const std::string& section,
                                     FirstFailure& failure) {
  TzrvMapping::ButtonMap map{};
  for (const std::string& entry : ini.ReadSectionValues(section)) {
    const size_t eq = entry.find('=');
    const std::string key = entry.substr(0, eq);
    try {
      ReadButtonLine(map, section, key, entry.substr(eq + 1));
    } catch (...) {
      failure.Keep({section, key});
    }
  }
  return map;
}

TzrvMapRec ReadMapLine(const std::string& value, int32_t key, const std::string& section,
                       char sep) {
  const Fields f(value);
  TzrvMapRec rec;
  rec.SourceJoy = ReadTwoCharId(f[0]);
  rec.SourceAxis = ReadTwoCharNumber(f[1]);
  rec.TargetJoy = ReadTwoCharId(f[2]);
  const int32_t targetAxis = ReadTwoCharNumber(f[3]);
  // The relay indexes the state block's eight values with it and the window its eight rows.
  if (targetAxis < 0 || targetAxis > 7)
    throw EConvertError("'" + f[3] + "' in " + Where(key, section) +
                        " is not a virtual axis (Axs00 to Axs07)");
  rec.TargetAxis = targetAxis;
  rec.Invert = StrToBool(f[4], sep);
  rec.On = StrToBool(f[5], sep);
  return rec;
}

// Numeric keys past the counted ones, in order: read only when a counted key is missing or
// broken, so that a gap in the keys loses nothing that follows it.
std::vector<int32_t> KeysBeyond(const std::unordered_map<std::string, std::string>& values,
                                int32_t count) {
  std::vector<int32_t> keys;
  for (const auto& [key, value] : values) {
    const auto number = ParseInteger(key);
    if (number && *number >= count && std::to_string(*number) == key) keys.push_back(*number);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

// One line per shaped row, keyed by the row; a line that fails leaves its row unshaped.
void ReadShapes(TzrvMapping& mapping, TIniFile& ini, const std::string& section,
                FirstFailure& failure) {
  std::array<bool, TzrvMapping::kShapedAxes> seen{};
  for (int32_t slot = 0; slot < TzrvMapping::kShapedAxes; ++slot) mapping.SetShape(slot, std::nullopt);
  for (const std::string& entry : ini.ReadSectionValues(section)) {
    const size_t eq = entry.find('=');
    const std::string key = entry.substr(0, eq);
    try {
      const auto row = ParseInteger(key);
      if (!row || *row < 0 || *row >= TzrvMapping::kShapedAxes || std::to_string(*row) != key)
        throw EConvertError("'" + key + "' in [" + section + "] is not an axis row (0 to 7)");
      // A repeated key keeps its first line, as for the other sections.
      if (seen[static_cast<size_t>(*row)]) continue;
      seen[static_cast<size_t>(*row)] = true;
      mapping.SetShape(*row, ReadShapeLine(entry.substr(eq + 1), Where(*row, section),
                                           ini.DecimalSeparator()));
    } catch (...) {
      failure.Keep({section, key});
    }
  }
}

} // namespace

void LoadFromIni(TzrvMapping& mapping, TIniFile& ini, int32_t section, SettingsPlace* place) {
  FirstFailure failure;
  const char sep = ini.DecimalSeparator();
  const std::string mapSection = "Mapping " + std::to_string(section);
  const std::string swSection = "Switches " + std::to_string(section);

  // Each entry is read on its own: one that fails is left out and the others keep their
  // meaning. A switch names its members by key, so the keys' new places are remembered.
  const auto mapEntries = ByKey(ini.ReadSectionValues(mapSection));
  const auto counted = static_cast<int32_t>(mapEntries.size());
  std::vector<TzrvMapRec> records;
  std::unordered_map<int32_t, int32_t> placeOfKey;
  const auto readEntry = [&](int32_t key) {
    try {
      TzrvMapRec rec = ReadMapLine(ValueOf(mapEntries, key), key, mapSection, sep);
      rec.Index = static_cast<int32_t>(records.size());
      placeOfKey.emplace(key, rec.Index);
      records.push_back(rec);
    } catch (...) {
      failure.Keep({mapSection, std::to_string(key)});
    }
  };
  for (int32_t key = 0; key < counted; ++key) readEntry(key);
  if (failure.error)
    for (const int32_t key : KeysBeyond(mapEntries, counted)) readEntry(key);
  mapping.SetMapCount(static_cast<int32_t>(records.size()));
  for (size_t i = 0; i < records.size(); ++i) mapping.GetMap(static_cast<int32_t>(i)) = records[i];

  const auto swEntries = ByKey(ini.ReadSectionValues(swSection));
  std::vector<TzrvSwitchRec> groups;
  for (int32_t i = 0; i < static_cast<int32_t>(swEntries.size()); ++i) {
    try {
      const Fields f(ValueOf(swEntries, i));
      TzrvSwitchRec group;
      group.SourceJoy = ReadTwoCharId(f[0]);
      group.Button = ReadTwoCharNumber(f[1]);
      group.Reserved = static_cast<uint8_t>(StrToInt(f[2])); // modulo 256
      // The relay cycles through the members and cannot cycle an empty group.
      if (f.size() <= 3)
        throw EConvertError("The switch in " + Where(i, swSection) + " names no mapping entries");
      for (size_t k = 3; k < f.size(); ++k) {
        const int32_t member = StrToInt(f[k]);
        const auto found = placeOfKey.find(member);
        if (found != placeOfKey.end()) {
          group.Members.push_back(found->second);
          continue;
        }
        // A member whose own line failed goes with it; that failure is already kept.
        const bool leftOut = member >= 0 && (member < counted || mapEntries.contains(std::to_string(member)));
        if (leftOut && failure.error) continue;
        throw EConvertError("'" + f[k] + "' in " + Where(i, swSection) +
                            " is not the number of a mapping entry" +
                            (counted == 0 ? std::string(" (there are none)")
                                          : " (0 to " + std::to_string(counted - 1) + ")"));
      }
      if (!group.Members.empty()) groups.push_back(std::move(group));
    } catch (...) {
      failure.Keep({swSection, std::to_string(i)});
    }
  }
  mapping.SetSwitchCount(static_cast<int32_t>(groups.size()));
  for (size_t g = 0; g < groups.size(); ++g) {
    TzrvSwitchRec& group = mapping.GetSwitch(static_cast<int32_t>(g));
    group = std::move(groups[g]);
    // Reading order decides a record named in two groups: the last mention counts.
    for (size_t k = 0; k < group.Members.size(); ++k) mapping.GetMap(group.Members[k]).On = k == 0;
  }

  mapping.Buttons() = ReadButtonMap(ini, "Buttons " + std::to_string(section), failure);
  ReadShapes(mapping, ini, "Shapes " + std::to_string(section), failure);

  // The store is whole and sorted also after a failure: the window shows it and a save
  // writes it.
  mapping.MapSort();
  mapping.SwSort();
  if (place) *place = failure.place;
  if (failure.error) std::rethrow_exception(failure.error);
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

  // Without a mapped button the section does not exist, so such a file is what it always was.
  const std::string buttonSection = "Buttons " + std::to_string(section);
  ini.EraseSection(buttonSection);
  const TzrvMapping::ButtonMap& buttons = mapping.Buttons();
  for (size_t i = 0; i < buttons.size(); ++i) {
    const TzrvButtonRec& rec = buttons[i];
    if (rec.Source == TButtonSource::None) continue;
    std::string line = "Joy" + TwoDigitId(rec.SourceJoy);
    if (rec.Source == TButtonSource::Button)
      line += ",Btn" + TwoDigitId(rec.Button);
    else
      line += std::string(",Pov00,") + kHatDirectionWords[static_cast<size_t>(rec.Direction) & 3];
    ini.WriteString(buttonSection, std::to_string(i), line);
  }

  // Likewise, only shaped rows have a line, and a store without shapes writes no section.
  const std::string shapeSection = "Shapes " + std::to_string(section);
  ini.EraseSection(shapeSection);
  for (int32_t slot = 0; slot < TzrvMapping::kShapedAxes; ++slot)
    if (const auto& shape = mapping.Shape(slot))
      ini.WriteString(shapeSection, std::to_string(slot), ShapeLineText(*shape));
}

} // namespace zorvan
