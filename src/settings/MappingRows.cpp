/*
 * Carries axis rows and button rows into the mapping store and back, and reduces each set to the
 * part that is saved. On the way in, mapped axis rows become a gapless list of records, switch
 * groups point at them by position, and sorting comes last. On the way back a record's TargetAxis
 * picks its row, and the groups are applied over the records. The SavedPartOf functions repeat the
 * conditions of the store functions, so a change to what is stored has to be made in both.
 */
#include "MappingRows.h"

#include "Exception.h"
#include "HatDirections.h"
#include "RelayPhase.h"
#include "TextFormats.h"

#include <charconv>
#include <vector>

namespace zorvan {

namespace {

bool IsRow(int32_t row) noexcept { return row >= 0 && row < kMappingRowCount; }

MappingRow& RowAt(MappingRows& rows, int32_t row) {
  return rows.rows[static_cast<size_t>(row)];
}

} // namespace

std::string SwitchText(int32_t button) { return "Btn" + TwoDigitId(button); }

// Reads up to two characters after the three-character prefix, so "Btn05" gives button 5; a text
// with no digits there throws EConvertError. A group is matched by joystick and button together,
// so the same button on two joysticks makes two groups. A new group starts without members, which
// the caller adds.
TzrvSwitchRec& FindOrAddSwitch(TzrvMapping& mapping, std::string_view switchText,
                               int32_t joystickId) {
  const std::string_view digits =
      switchText.size() > 3 ? switchText.substr(3, 2) : std::string_view();
  int32_t button = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), button);
  if (ec != std::errc() || end != digits.data() + digits.size())
    throw EConvertError("'" + std::string(digits) + "' is not a valid integer value");

  for (int32_t i = 0; i < mapping.SwitchCount(); ++i) {
    TzrvSwitchRec& group = mapping.GetSwitch(i);
    if (group.SourceJoy == joystickId && group.Button == button) return group;
  }
  mapping.SetSwitchCount(mapping.SwitchCount() + 1);
  TzrvSwitchRec& group = mapping.GetSwitch(mapping.SwitchCount() - 1);
  group.SourceJoy = joystickId;
  group.Button = button;
  group.Reserved = 0;
  return group;
}

void RowsIntoStore(const MappingRows& rows, TzrvMapping& mapping) {
  mapping.Clear();
  int32_t mapped = 0;
  for (const MappingRow& row : rows.rows)
    if (row.sourceAxis != -1) ++mapped;
  mapping.SetMapCount(mapped);

  // j counts mapped rows only, while r stays the target axis: with rows 0, 2 and 5 mapped, records
  // 0, 1 and 2 get target axes 0, 2 and 5. Members are stored as j, so nothing may be sorted until
  // the last row is in.
  int32_t j = 0;
  for (int32_t r = 0; r < kMappingRowCount; ++r) {
    const MappingRow& row = rows.rows[static_cast<size_t>(r)];
    if (row.sourceAxis == -1) continue;
    TzrvMapRec& rec = mapping.GetMap(j);
    rec.Index = j;
    rec.SourceJoy = row.sourceJoy;
    rec.SourceAxis = row.sourceAxis;
    rec.TargetJoy = rows.targetJoy;
    rec.TargetAxis = r;
    rec.Invert = row.invert;
    // A disabled box belongs to a switch group, whose members all start off.
    if (row.onEnabled) rec.On = row.onChecked;
    if (!row.switchText.empty())
      FindOrAddSwitch(mapping, row.switchText, rec.SourceJoy).Members.push_back(j);
    ++j;
  }
  // Only a mapped row relays, so only its shape is kept.
  for (int32_t r = 0; r < kMappingRowCount; ++r) {
    const MappingRow& row = rows.rows[static_cast<size_t>(r)];
    mapping.SetShape(r, row.sourceAxis == -1 ? std::nullopt : row.shape);
  }
  mapping.MapSort();
  mapping.SwSort();
}

// Rows that no record targets keep what they held, as does rows.targetJoy, so the caller decides
// the starting state.
void StoreIntoRows(TzrvMapping& mapping, MappingRows& rows) {
  // A record or member that names no row (a hand-edited file) is passed over: it must not
  // reach another row.
  for (int32_t i = 0; i < mapping.MapCount(); ++i) {
    const TzrvMapRec& rec = mapping.GetMap(i);
    if (!IsRow(rec.TargetAxis)) continue;
    MappingRow& row = RowAt(rows, rec.TargetAxis);
    row.onChecked = rec.On;
    row.sourceJoy = rec.SourceJoy;
    row.sourceAxis = rec.SourceAxis;
    row.invert = rec.Invert;
    row.shape = mapping.Shape(rec.TargetAxis);
  }
  // Must follow the records, because a group overrides their On state: its first member is shown
  // checked, the others unchecked, and the box is disabled for all. A row named by two groups
  // shows the later one.
  for (int32_t g = 0; g < mapping.SwitchCount(); ++g) {
    const TzrvSwitchRec& group = mapping.GetSwitch(g);
    for (size_t j = 0; j < group.Members.size(); ++j) {
      const int32_t position = group.Members[j];
      if (position < 0 || position >= mapping.MapCount()) continue;
      const int32_t target = mapping.GetMap(position).TargetAxis;
      if (!IsRow(target)) continue;
      MappingRow& row = RowAt(rows, target);
      row.switchText = SwitchText(group.Button);
      row.onChecked = j == 0;
      row.onEnabled = false;
    }
  }
}

namespace {
// The position here is a hat item's offset past the buttons. StoreIntoButtonRows casts the
// enumerator instead of searching this array, so both ways agree only while the enumerators keep
// the values 0 to 3 in this order.
constexpr THatDirection kDirections[4] = {THatDirection::Up, THatDirection::Right,
                                          THatDirection::Down, THatDirection::Left};
} // namespace

std::string ButtonSourceText(int32_t item) {
  if (item >= 0 && item < kButtonSourceButtons) return SwitchText(item);
  if (item >= kButtonSourceButtons && item < kButtonSourceItems)
    return HatDirectionName(item - kButtonSourceButtons);
  return "";
}

// Overwrites every virtual button. A row lacking a joystick or a valid source stores the default
// record, which clears an earlier mapping. The device settings in rows are not stored here.
void ButtonRowsIntoStore(const ButtonRows& rows, TzrvMapping& mapping) {
  TzrvMapping::ButtonMap& map = mapping.Buttons();
  for (size_t i = 0; i < map.size(); ++i) {
    const ButtonRow& row = rows.rows[i];
    TzrvButtonRec rec;
    if (row.sourceJoy >= 0 && row.source >= 0 && row.source < kButtonSourceItems) {
      rec.SourceJoy = row.sourceJoy;
      if (row.source < kButtonSourceButtons) {
        rec.Source = TButtonSource::Button;
        rec.Button = row.source;
      } else {
        rec.Source = TButtonSource::Hat;
        rec.Direction = kDirections[row.source - kButtonSourceButtons];
      }
    }
    map[i] = rec;
  }
}

void StoreIntoButtonRows(const TzrvMapping& mapping, ButtonRows& rows) {
  const TzrvMapping::ButtonMap& map = mapping.Buttons();
  for (size_t i = 0; i < map.size(); ++i) {
    const TzrvButtonRec& rec = map[i];
    ButtonRow& row = rows.rows[i];
    row = ButtonRow{};
    if (rec.Source == TButtonSource::None) continue;
    row.sourceJoy = rec.SourceJoy;
    row.source = rec.Source == TButtonSource::Button
                     ? rec.Button
                     : kButtonSourceButtons + static_cast<int32_t>(rec.Direction);
  }
}

ButtonRows SavedPartOf(const ButtonRows& rows) {
  ButtonRows saved;
  for (size_t r = 0; r < rows.rows.size(); ++r) {
    const ButtonRow& row = rows.rows[r];
    if (row.sourceJoy >= 0 && row.source >= 0 && row.source < kButtonSourceItems) saved.rows[r] = row;
  }
  saved.device.hatMode = rows.device.hatMode;
  saved.device.axes = rows.device.DeclaredAxes();
  saved.device.hideSticks = rows.device.hideSticks;
  return saved;
}

// The lowest pressed button wins, and any button wins over the hat: buttons 0b1100 gives 2. If the
// hat holds several directions, the first in kDirections order is taken; -1 means nothing is held.
int32_t LearnedButtonSource(uint32_t buttons, uint32_t pov) {
  for (int32_t b = 0; b < kButtonSourceButtons; ++b)
    if ((buttons >> b & 1u) != 0) return b;
  for (int32_t d = 0; d < 4; ++d)
    if (HatHolds(pov, kDirections[d])) return kButtonSourceButtons + d;
  return -1;
}

MappingRows SavedPartOf(const MappingRows& rows) {
  MappingRows saved;
  bool anyMapped = false;
  for (size_t r = 0; r < rows.rows.size(); ++r) {
    const MappingRow& row = rows.rows[r];
    if (row.sourceAxis == -1) continue;
    anyMapped = true;
    MappingRow& kept = saved.rows[r];
    kept = row;
    // A switch group decides this row's state, and RowsIntoStore ignores the box when it is
    // disabled, so its value must not count as saved.
    if (!kept.onEnabled) kept.onChecked = false;
    // As the store keeps it: a shape that does nothing is none.
    if (kept.shape) kept.shape = IsIdentity(*kept.shape) ? std::nullopt : std::optional(Normalized(*kept.shape));
  }
  // The store keeps the target joystick only inside records, so without a mapped row there is
  // nowhere to hold it.
  saved.targetJoy = anyMapped ? rows.targetJoy : -1;
  return saved;
}

} // namespace zorvan
