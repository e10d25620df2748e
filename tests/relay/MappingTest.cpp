#include "Exception.h"
#include "UzrvMapping.h"

#include <gtest/gtest.h>

#include <climits>

namespace zorvan {
namespace {

const char* kStaleMaps =
    "TzrvMapping.GetSortedMapP: cannot use sorted data! Please make sure MapSort was called.";
const char* kStaleSwitches =
    "TzrvMapping.GetSortedSwP: cannot use sorted data! Please make sure SwSort was called.";

template <typename F> std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(Mapping, EmptyStoreHasUsableEmptyViews) {
  TzrvMapping m;
  EXPECT_EQ(m.MapCount(), 0);
  EXPECT_EQ(m.SwitchCount(), 0);
  m.MapSort();
  m.SwSort();
  // Usable: the count check passes and only the index check fails.
  EXPECT_EQ(MessageOf([&] { m.GetSortedMapP(0); }), "List index out of bounds (0)");
  EXPECT_EQ(MessageOf([&] { m.GetSortedSwP(0); }), "List index out of bounds (0)");
}

TEST(Mapping, StaleViewsRaiseTheirMessages) {
  TzrvMapping m;
  m.SetMapCount(3);
  EXPECT_EQ(MessageOf([&] { m.GetSortedMapP(0); }), kStaleMaps);
  m.MapSort();
  EXPECT_NO_THROW(m.GetSortedMapP(2));
  m.MapSort(); // twice without a resize: the view is twice the array's length
  EXPECT_EQ(MessageOf([&] { m.GetSortedMapP(0); }), kStaleMaps);

  m.SetSwitchCount(1);
  EXPECT_EQ(MessageOf([&] { m.GetSortedSwP(0); }), kStaleSwitches);
  m.SwSort();
  EXPECT_EQ(MessageOf([&] { m.GetSortedSwP(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(MessageOf([&] { m.GetSortedSwP(1); }), "List index out of bounds (1)");
}

TEST(Mapping, MapViewIsOrderedByTargetThenSourceJoystick) {
  TzrvMapping m;
  m.SetMapCount(3);
  const int32_t pairs[3][2] = {{1, 0}, {0, 2}, {0, 1}}; // (TargetJoy, SourceJoy)
  for (int32_t i = 0; i < 3; ++i) {
    m.GetMap(i).Index = i;
    m.GetMap(i).TargetJoy = pairs[i][0];
    m.GetMap(i).SourceJoy = pairs[i][1];
  }
  m.MapSort();
  const int32_t expected[3][2] = {{0, 1}, {0, 2}, {1, 0}};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(m.GetSortedMapP(i).TargetJoy, expected[i][0]) << i;
    EXPECT_EQ(m.GetSortedMapP(i).SourceJoy, expected[i][1]) << i;
  }
  // The view hands out the records themselves: a write through it lands in the array.
  m.GetSortedMapP(0).LastValue = 77;
  EXPECT_EQ(m.GetMap(2).LastValue, 77);
}

TEST(Mapping, SwitchViewIsOrderedBySourceJoystick) {
  TzrvMapping m;
  m.SetSwitchCount(3);
  const int32_t joys[3] = {3, 1, 2};
  for (int32_t i = 0; i < 3; ++i) m.GetSwitch(i).SourceJoy = joys[i];
  m.SwSort();
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(m.GetSortedSwP(i).SourceJoy, i + 1);
}

TEST(Mapping, ExtremeIdsStillSortConsistently) {
  // A plain 32-bit subtraction would wrap here and report INT_MIN as the larger id.
  TzrvSwitchRec low, high;
  low.SourceJoy = INT_MIN;
  high.SourceJoy = 1;
  EXPECT_LT(TzrvMapping::CompareSwitches(low, high), 0);
  low.SourceJoy = -1;
  high.SourceJoy = INT_MAX;
  EXPECT_GT(TzrvMapping::CompareSwitches(high, low), 0);
  TzrvMapRec a, b;
  a.TargetJoy = INT_MIN;
  b.TargetJoy = INT_MAX;
  EXPECT_LT(TzrvMapping::CompareMaps(a, b), 0);
}

TEST(Mapping, GrowingKeepsOldValuesAndZeroFillsNewOnes) {
  TzrvMapping m;
  m.SetMapCount(2);
  m.GetMap(0) = {0, 1, 2, 3, 4, true, true, true, 5, 6};
  m.GetMap(1).SourceJoy = 9;
  m.MapSort();
  m.SetMapCount(3);
  EXPECT_EQ(m.GetMap(0).SourceAxis, 2);
  EXPECT_TRUE(m.GetMap(0).AwaitPickup);
  EXPECT_EQ(m.GetMap(0).LastValue, 6);
  EXPECT_EQ(m.GetMap(1).SourceJoy, 9);
  const TzrvMapRec& n = m.GetMap(2);
  EXPECT_EQ(n.Index | n.SourceJoy | n.SourceAxis | n.TargetJoy | n.TargetAxis, 0);
  EXPECT_FALSE(n.Invert || n.On || n.AwaitPickup);
  EXPECT_EQ(n.IndicationLeft | n.LastValue, 0);
  EXPECT_EQ(MessageOf([&] { m.GetSortedMapP(0); }), kStaleMaps);

  m.SetSwitchCount(1);
  m.GetSwitch(0).Members = {0, 1};
  m.GetSwitch(0).Current = 1;
  m.SetSwitchCount(2);
  EXPECT_EQ(m.GetSwitch(0).Members, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(m.GetSwitch(0).Current, 1);
  EXPECT_TRUE(m.GetSwitch(1).Members.empty());
  EXPECT_EQ(m.GetSwitch(1).Current, 0);
}

TEST(Mapping, ClearEmptiesEverythingAndLeavesUsableViews) {
  TzrvMapping m;
  m.SetMapCount(2);
  m.SetSwitchCount(1);
  m.GetSwitch(0).Members = {0, 1};
  m.Clear();
  EXPECT_EQ(m.MapCount(), 0);
  EXPECT_EQ(m.SwitchCount(), 0);
  m.SetSwitchCount(1); // a regrown group starts without the old members
  EXPECT_TRUE(m.GetSwitch(0).Members.empty());
  m.Clear();
  EXPECT_EQ(MessageOf([&] { m.GetSortedMapP(0); }), "List index out of bounds (0)");
  EXPECT_EQ(MessageOf([&] { m.GetSortedSwP(0); }), "List index out of bounds (0)");
}

} // namespace
} // namespace zorvan
