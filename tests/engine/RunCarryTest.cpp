#include "MappedRow.h"
#include "RunCarry.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace zorvan {
namespace {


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
