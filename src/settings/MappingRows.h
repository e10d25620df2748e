#pragma once
// The window's eight mapping rows as plain values, and the two ways between them and the
// mapping store: the rebuild that saving makes, and the display after loading. The window
// only moves these values into and out of its controls.
#include "UzrvMapping.h"
#include "VirtualJoyProtocol.h"
#include "VirtualJoy.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvan {

inline constexpr int kMappingRowCount = 8;

// What one row's controls hold. Row r drives virtual axis r.
struct MappingRow {
  bool onChecked = false;
  bool onEnabled = true; // false while the row belongs to a switch group
  int32_t sourceJoy = -1;  // item index of the Source Joy list, -1 without a selection
  int32_t sourceAxis = -1; // item index of the Source Axis list, -1 without a selection
  bool invert = false;
  std::string switchText; // the learned button as "BtnNN", or empty
  std::optional<TAxisShape> shape; // the row's shape (AxisShape.h), kept normalised; none by default

  bool operator==(const MappingRow&) const = default;
};

struct MappingRows {
  std::array<MappingRow, kMappingRowCount> rows{};
  int32_t targetJoy = -1; // item index of the target list, -1 without a selection

  bool operator==(const MappingRows&) const = default;
};

// "Btn" and the button in at least two digits: 4 -> "Btn04".
std::string SwitchText(int32_t button);

// The group of (joystick, the button that the 4th and 5th characters of switchText name),
// appended when there is none yet. The text is one that SwitchText made.
TzrvSwitchRec& FindOrAddSwitch(TzrvMapping& mapping, std::string_view switchText,
                               int32_t joystickId);

// Clears the store and fills it from the rows: one record per row with a source axis, in row
// order, and the rows with a learned button grouped by (Source Joy, button) in the order of
// their first row. A grouped row's record starts off. Both views end sorted. A mapped row's
// shape is compiled into the store (EConvertError for one with a fault); the other rows'
// shapes are dropped.
void RowsIntoStore(const MappingRows& rows, TzrvMapping& mapping);

// Shows the store in the rows, records then groups in array order (a record's row takes its
// slot's shape too); rows that nothing names keep what they hold. Ids are copied as they are: a list that has no such item shows none.
void StoreIntoRows(TzrvMapping& mapping, MappingRows& rows);

// ---- The button page: sixteen rows, one per virtual button, and the virtual joystick's options.

inline constexpr int kButtonRowCount = TzrvMapping::kVirtualButtons;
// A button row's source list: the 32 buttons, then the hat's up, right, down and left.
inline constexpr int kButtonSourceButtons = 32;
inline constexpr int kButtonSourceItems = kButtonSourceButtons + 4;

struct ButtonRow {
  int32_t sourceJoy = -1; // item index of the row's joystick list, -1 without a selection
  int32_t source = -1;    // item index of the row's source list, -1 without a selection
  bool operator==(const ButtonRow&) const = default;
};

struct ButtonRows {
  std::array<ButtonRow, kButtonRowCount> rows{};
  VirtualJoyOptions device;
  bool operator==(const ButtonRows&) const = default;
};

// The source list's item texts: "Btn00".."Btn31", "Hat Up", "Hat Right", "Hat Down", "Hat Left".
std::string ButtonSourceText(int32_t item);

// The button map from the rows; a row without a joystick or without a source maps nothing.
// Only the button map changes: axis records and groups are left as they are.
void ButtonRowsIntoStore(const ButtonRows& rows, TzrvMapping& mapping);
// The button map shown in the rows (every row is rewritten).
void StoreIntoButtonRows(const TzrvMapping& mapping, ButtonRows& rows);

// What of the page a save keeps: a row without a joystick or a source holds nothing, and the
// axes as the device declares them.
ButtonRows SavedPartOf(const ButtonRows& rows);

// The source item a reading names for learning: the lowest button held, else a direction the
// hat holds (up, right, down, left in that order); -1 while nothing is held.
int32_t LearnedButtonSource(uint32_t buttons, uint32_t pov);
// The persisted content of the rows, as a save would write it: rows without a source axis
// hold nothing, a grouped row's check mark is not kept, and the target counts only when a row
// is mapped. Two rows values that differ only elsewhere save the same file.
MappingRows SavedPartOf(const MappingRows& rows);

} // namespace zorvan
