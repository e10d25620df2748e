// The rows as plain values: the rebuild of the store from them, and their display of a store.
#include "Exception.h"
#include "JoystickService.h"
#include "MappingRows.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace zorvan {
namespace {

// A mapped row: source joystick and axis, optionally inverted, on, or grouped by a button.
MappingRow Mapped(int32_t joy, int32_t axis, bool invert = false, bool on = false,
                  const char* button = "") {
  MappingRow row;
  row.sourceJoy = joy;
  row.sourceAxis = axis;
  row.invert = invert;
  row.onChecked = on;
  row.switchText = button;
  row.onEnabled = *button == 0;
  return row;
}

struct Persisted {
  int32_t index, sourceJoy, sourceAxis, targetJoy, targetAxis;
  bool invert, on;
  bool operator==(const Persisted&) const = default;
};

std::vector<Persisted> RecordsOf(TzrvMapping& m) {
  std::vector<Persisted> out;
  for (int32_t i = 0; i < m.MapCount(); ++i) {
    const TzrvMapRec& r = m.GetMap(i);
    out.push_back({r.Index, r.SourceJoy, r.SourceAxis, r.TargetJoy, r.TargetAxis, r.Invert, r.On});
  }
  return out;
}

TEST(MappingRowsTest, RebuildMakesOneRecordPerMappedRowAndGroupsByJoystickAndButton) {
  MappingRows rows;
  rows.targetJoy = 2;
  rows.rows[0] = Mapped(1, 0, false, true, "Btn03"); // a disabled box's check is not kept
  rows.rows[1] = Mapped(0, 1, true, true);
  rows.rows[2] = Mapped(0, 2, false, false, "Btn03");
  rows.rows[3].sourceJoy = 2; // no source axis: no record
  rows.rows[5] = Mapped(1, 5, false, false, "Btn03");
  rows.rows[6] = Mapped(-1, -1, false, false, "Btn07"); // a button without an axis joins nothing
  rows.rows[7] = Mapped(-1, 4);

  TzrvMapping store;
  store.SetMapCount(3); // whatever was there goes
  RowsIntoStore(rows, store);

  EXPECT_EQ(RecordsOf(store), (std::vector<Persisted>{{0, 1, 0, 2, 0, false, false},
                                                      {1, 0, 1, 2, 1, true, true},
                                                      {2, 0, 2, 2, 2, false, false},
                                                      {3, 1, 5, 2, 5, false, false},
                                                      {4, -1, 4, 2, 7, false, false}}));
  ASSERT_EQ(store.SwitchCount(), 2);
  EXPECT_EQ(store.GetSwitch(0).SourceJoy, 1);
  EXPECT_EQ(store.GetSwitch(0).Button, 3);
  EXPECT_EQ(store.GetSwitch(0).Members, std::vector<int32_t>({0, 3}));
  EXPECT_EQ(store.GetSwitch(1).SourceJoy, 0);
  EXPECT_EQ(store.GetSwitch(1).Button, 3);
  EXPECT_EQ(store.GetSwitch(1).Members, std::vector<int32_t>({2}));
  EXPECT_EQ(store.GetSortedMapP(0).SourceJoy, -1) << "both views are sorted";
  EXPECT_EQ(store.GetSortedSwP(0).SourceJoy, 0);

  RowsIntoStore(MappingRows{}, store);
  EXPECT_EQ(store.MapCount(), 0);
  EXPECT_EQ(store.SwitchCount(), 0);
}

TEST(MappingRowsTest, FindOrAddSwitchReadsTheTwoCharactersAfterBtn) {
  TzrvMapping store;
  EXPECT_EQ(FindOrAddSwitch(store, "Btn04", 1).Button, 4);
  EXPECT_EQ(&FindOrAddSwitch(store, "Btn04", 1), &store.GetSwitch(0)) << "found, not added";
  EXPECT_EQ(FindOrAddSwitch(store, "Btn123", 1).Button, 12) << "three digits keep two";
  EXPECT_EQ(FindOrAddSwitch(store, "Btn04", 0).SourceJoy, 0);
  EXPECT_EQ(FindOrAddSwitch(store, SwitchText(-1), 0).Button, 0) << "as the reader reads Btn-01";
  EXPECT_EQ(store.SwitchCount(), 4);
  EXPECT_THROW(FindOrAddSwitch(store, "Btn", 0), EConvertError);
}

TEST(MappingRowsTest, StoreShowsInTheRowsItNamesAndTheLaterEntryWins) {
  TzrvMapping store;
  store.SetMapCount(5);
  const struct {
    int32_t joy, axis, target;
    bool invert, on;
  } recs[] = {{1, 0, 3, false, true},
              {1, 1, 0, true, true},
              {2, 2, 6, false, false},
              {4, 5, 1, false, true},
              {3, 4, 1, true, false}}; // names row 1 again: its values stay
  for (int32_t i = 0; i < 5; ++i) {
    TzrvMapRec& r = store.GetMap(i);
    r.Index = i;
    r.SourceJoy = recs[i].joy;
    r.SourceAxis = recs[i].axis;
    r.TargetAxis = recs[i].target;
    r.Invert = recs[i].invert;
    r.On = recs[i].on;
  }
  store.SetSwitchCount(1);
  store.GetSwitch(0).Button = 5;
  store.GetSwitch(0).Members = {0, 1, 2};

  MappingRows rows;
  rows.rows[4] = Mapped(7, 2, true, true); // named by nothing: kept
  const MappingRow untouched = rows.rows[4];
  StoreIntoRows(store, rows);

  EXPECT_EQ(rows.rows[3], Mapped(1, 0, false, true, "Btn05")) << "the first member shows on";
  EXPECT_EQ(rows.rows[0], Mapped(1, 1, true, false, "Btn05"));
  EXPECT_EQ(rows.rows[6], Mapped(2, 2, false, false, "Btn05"));
  EXPECT_EQ(rows.rows[1], Mapped(3, 4, true, false));
  EXPECT_EQ(rows.rows[4], untouched);
  EXPECT_EQ(rows.rows[2], MappingRow{});
}

TEST(MappingRowsTest, EntriesThatNameNoRowReachNoRow) {
  TzrvMapping store;
  store.SetMapCount(2);
  store.GetMap(0).TargetAxis = 8;
  store.GetMap(0).SourceAxis = 3;
  store.GetMap(1).TargetAxis = -1;
  store.SetSwitchCount(1);
  store.GetSwitch(0).Members = {0, 1, 7};
  MappingRows rows;
  StoreIntoRows(store, rows);
  EXPECT_EQ(rows, MappingRows{});
}

TEST(MappingRowsTest, RowsShownFromAStoreRebuildTheSameStore) {
  MappingRows rows;
  rows.targetJoy = 2;
  rows.rows[0] = Mapped(1, 0, false, true);
  rows.rows[1] = Mapped(1, 1, true, true);
  rows.rows[3] = Mapped(1, 3, false, false, "Btn04");
  rows.rows[4] = Mapped(1, 3, false, false, "Btn04");
  TzrvMapping store;
  RowsIntoStore(rows, store);

  MappingRows shown;
  StoreIntoRows(store, shown);
  shown.targetJoy = 2;
  TzrvMapping again;
  RowsIntoStore(shown, again);
  EXPECT_EQ(RecordsOf(again), RecordsOf(store));
  ASSERT_EQ(again.SwitchCount(), 1);
  EXPECT_EQ(again.GetSwitch(0).Members, store.GetSwitch(0).Members);
  EXPECT_EQ(again.GetSwitch(0).Button, 4);
}

// ---- The button page ----

TEST(ButtonRowsTest, RowsAndButtonMapConvertBothWays) {
  ButtonRows rows;
  rows.rows[0] = {1, 0};   // joystick 1, Btn00
  rows.rows[3] = {0, 31};  // Btn31
  rows.rows[12] = {2, 32}; // hat up
  rows.rows[15] = {2, 35}; // hat left
  rows.rows[5] = {-1, 4};  // no joystick: nothing
  rows.rows[6] = {3, -1};  // no source: nothing
  TzrvMapping mapping;
  mapping.SetMapCount(1);
  mapping.Buttons()[6] = {TButtonSource::Button, 1, 1}; // replaced by the rows
  ButtonRowsIntoStore(rows, mapping);

  const auto& b = mapping.Buttons();
  EXPECT_EQ(b[0], (TzrvButtonRec{TButtonSource::Button, 1, 0}));
  EXPECT_EQ(b[3], (TzrvButtonRec{TButtonSource::Button, 0, 31}));
  EXPECT_EQ(b[12], (TzrvButtonRec{TButtonSource::Hat, 2, 0, THatDirection::Up}));
  EXPECT_EQ(b[15], (TzrvButtonRec{TButtonSource::Hat, 2, 0, THatDirection::Left}));
  for (const size_t unmapped : {1u, 2u, 4u, 5u, 6u, 7u, 13u, 14u})
    EXPECT_EQ(b[unmapped], TzrvButtonRec{}) << unmapped;
  EXPECT_EQ(mapping.MapCount(), 1) << "axis records are not the button page's";

  ButtonRows shown;
  shown.rows[5] = {7, 7}; // every row is rewritten
  StoreIntoButtonRows(mapping, shown);
  ButtonRows expected = rows;
  expected.rows[5] = {};
  expected.rows[6] = {};
  EXPECT_EQ(shown.rows, expected.rows);
}

TEST(ButtonRowsTest, SourceTextsAndLearning) {
  EXPECT_EQ(ButtonSourceText(0), "Btn00");
  EXPECT_EQ(ButtonSourceText(31), "Btn31");
  EXPECT_EQ(ButtonSourceText(33), "Hat Right");
  EXPECT_EQ(ButtonSourceText(36), "");
  EXPECT_EQ(ButtonSourceText(-1), "");
  const struct {
    uint32_t buttons, pov;
    int32_t item;
  } cases[] = {
      {0, JOY_POVCENTERED, -1}, {1, JOY_POVCENTERED, 0}, {0x80000000u, 0, 31}, // a button first
      {0x0C, JOY_POVCENTERED, 2}, {0, 0, 32},          {0, 9000, 33},
      {0, 18000, 34},           {0, 27000, 35},         {0, 13500, 33}, // a diagonal: the first
  };
  for (const auto& c : cases)
    EXPECT_EQ(LearnedButtonSource(c.buttons, c.pov), c.item) << c.buttons << " " << c.pov;
}

// Run-time state as a running relay leaves it in a store, per record.
struct RunState {
  bool on, awaitPickup;
  int32_t indicationLeft, lastValue;
  bool operator==(const RunState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const RunState& r) {
  return os << '{' << r.on << ',' << r.awaitPickup << ',' << r.indicationLeft << ','
            << r.lastValue << '}';
}

RunState RunOf(const TzrvMapRec& r) { return {r.On, r.AwaitPickup, r.IndicationLeft, r.LastValue}; }

class CarryRunStateTest : public ::testing::Test {
protected:
  // Rows 0..2 mapped and on, rows 3 and 4 a group on button 2 of joystick 1.
  CarryRunStateTest() {
    rows.targetJoy = 2;
    rows.rows[0] = Mapped(1, 0, false, true);
    rows.rows[1] = Mapped(1, 1, true, true);
    rows.rows[2] = Mapped(0, 2, false, true);
    rows.rows[3] = Mapped(1, 3, false, false, "Btn02");
    rows.rows[4] = Mapped(1, 4, false, false, "Btn02");
    RowsIntoStore(rows, running);
    // As ticks leave it: every record has put a value out; the group's second member is live,
    // switched in a moment ago.
    for (int32_t i = 0; i < running.MapCount(); ++i) {
      TzrvMapRec& r = running.GetMap(i);
      r.LastValue = 1000 * (i + 1);
      output.SetAnalog(r.TargetAxis, r.LastValue);
    }
    running.GetMap(1).AwaitPickup = true;
    running.GetMap(4).On = true;
    running.GetMap(4).IndicationLeft = 7;
    running.GetSwitch(0).Current = 1;
    output.SetAnalog(0, 1111); // row 0 is showing something else than its last source value
  }

  // Rebuilds from the rows and carries the state of the running store over.
  void Rebuild(bool relayOn = true) {
    RowsIntoStore(rows, fresh);
    CarryRunState(fresh, running, output, relayOn, held);
  }
  TzrvMapRec& FreshRow(int32_t row) {
    for (int32_t i = 0; i < fresh.MapCount(); ++i)
      if (fresh.GetMap(i).TargetAxis == row) return fresh.GetMap(i);
    ADD_FAILURE() << "no record for row " << row;
    return fresh.GetMap(0);
  }

  MappingRows rows;
  TzrvMapping running, fresh;
  TVirtualJoyState output;
  HeldSlots held = 0;
};

TEST_F(CarryRunStateTest, UnchangedRowsKeepTheirStateAndTheGroupItsLiveMember) {
  rows.rows[7] = Mapped(0, 5); // an edit elsewhere: a new row, off
  Rebuild();
  EXPECT_EQ(RunOf(FreshRow(0)), (RunState{true, false, 0, 1000}));
  EXPECT_EQ(RunOf(FreshRow(1)), (RunState{true, true, 0, 2000}));
  EXPECT_EQ(RunOf(FreshRow(2)), (RunState{true, false, 0, 3000}));
  EXPECT_EQ(RunOf(FreshRow(3)), (RunState{false, false, 0, 4000}));
  EXPECT_EQ(RunOf(FreshRow(4)), (RunState{true, false, 7, 5000}));
  EXPECT_EQ(fresh.GetSwitch(0).Current, 1);
  EXPECT_EQ(RunOf(FreshRow(7)), (RunState{false, false, 0, 0}));
  EXPECT_EQ(held, 0b11111);
}

TEST_F(CarryRunStateTest, ARowThatTakesItsAxisOverWaitsForPickupAtTheAxisValue) {
  struct Case {
    const char* name;
    void (*edit)(MappingRows&);
    RunState row0;
  };
  const Case cases[] = {
      {"other axis", [](MappingRows& r) { r.rows[0].sourceAxis = 5; }, {true, true, 0, 1111}},
      {"other joystick", [](MappingRows& r) { r.rows[0].sourceJoy = 0; }, {true, true, 0, 1111}},
      {"inverted", [](MappingRows& r) { r.rows[0].invert = true; }, {true, true, 0, 1111}},
      {"switched off", [](MappingRows& r) { r.rows[0].onChecked = false; }, {false, false, 0, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MappingRows before = rows;
    c.edit(rows);
    Rebuild();
    EXPECT_EQ(RunOf(FreshRow(0)), c.row0);
    EXPECT_EQ(RunOf(FreshRow(2)), (RunState{true, false, 0, 3000})) << "other rows run on";
    rows = before;
  }

  // Switched on again later: it takes over with pickup too.
  running.GetMap(0).On = false;
  Rebuild();
  EXPECT_EQ(RunOf(FreshRow(0)), (RunState{true, true, 0, 1111}));
}

TEST_F(CarryRunStateTest, WithTheRelayOffOrOnAnAxisNothingHeldThereIsNoPickup) {
  rows.rows[0].sourceAxis = 5;
  Rebuild(false);
  EXPECT_EQ(RunOf(FreshRow(0)), (RunState{true, false, 0, 0}));
  EXPECT_EQ(held, 0);

  rows.rows[6] = Mapped(0, 1, false, true); // row 6 never had a record
  Rebuild();
  EXPECT_EQ(RunOf(FreshRow(6)), (RunState{true, false, 0, 0}));
}

TEST_F(CarryRunStateTest, AClearedRowMappedAgainStillPicksUp) {
  rows.rows[2] = MappingRow{};
  Rebuild();
  TzrvMapping cleared;
  RowsIntoStore(rows, cleared);
  CarryRunState(cleared, running, output, true, held);

  rows.rows[2] = Mapped(1, 5, false, true);
  RowsIntoStore(rows, fresh);
  CarryRunState(fresh, cleared, output, true, held);
  EXPECT_EQ(RunOf(FreshRow(2)), (RunState{true, true, 0, 3000}));
}

TEST_F(CarryRunStateTest, AGroupKeepsItsLiveMemberOnlyWhileThatRowIsAMember) {
  // A third member ahead of the live one: Current follows it.
  rows.rows[2].switchText = "Btn02";
  rows.rows[2].sourceJoy = 1;
  rows.rows[2].onEnabled = false;
  Rebuild();
  EXPECT_EQ(fresh.GetSwitch(0).Members.size(), 3u);
  EXPECT_EQ(fresh.GetSwitch(0).Current, 2);
  EXPECT_EQ(RunOf(FreshRow(4)), (RunState{true, false, 7, 5000}));
  EXPECT_EQ(RunOf(FreshRow(2)).on, false);

  // The live member's source changes: it stays live, waiting for pickup.
  rows = MappingRows{};
  rows.targetJoy = 2;
  rows.rows[3] = Mapped(1, 3, false, false, "Btn02");
  rows.rows[4] = Mapped(1, 5, false, false, "Btn02");
  Rebuild();
  EXPECT_EQ(fresh.GetSwitch(0).Current, 1);
  EXPECT_EQ(RunOf(FreshRow(4)), (RunState{true, true, 0, 5000}));

  // The live member leaves the group: the group starts as a save leaves it.
  rows.rows[4] = Mapped(1, 4);
  Rebuild();
  EXPECT_EQ(fresh.GetSwitch(0).Current, 0);
  EXPECT_EQ(fresh.GetSwitch(0).Members.size(), 1u);
  EXPECT_FALSE(FreshRow(3).On);

  // Another button: another group, which starts off.
  rows.rows[4] = Mapped(1, 4, false, false, "Btn03");
  rows.rows[3].switchText = "Btn03";
  Rebuild();
  EXPECT_FALSE(FreshRow(4).On);
  EXPECT_EQ(fresh.GetSwitch(0).Current, 0);
}

} // namespace
} // namespace zorvan
