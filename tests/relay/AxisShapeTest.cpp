#include "AxisShape.h"
#include "Exception.h"
#include "FakeJoystickService.h"
#include "RelayPhase.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zorvan {
namespace {

using test::FakeJoystickService;

TAxisShape Dead(int16_t low, int16_t centreLow, int16_t centreHigh, int16_t high) {
  TAxisShape s;
  s.Dead = {low, centreLow, centreHigh, high};
  return s;
}
TAxisShape Expo(int16_t k) {
  TAxisShape s;
  s.Curve = TCurveKind::Expo;
  s.Expo = k;
  return s;
}
TAxisShape Points(std::vector<TCurvePoint> points, bool symmetric = false) {
  TAxisShape s;
  s.Curve = TCurveKind::Points;
  s.Points = std::move(points);
  s.Symmetric = symmetric;
  return s;
}
TAxisShape Merged(TMergeOp op, bool invert = false, TAxisShape s = {}) {
  s.Second = TSecondSource{2, 1, invert, op};
  return s;
}

// ---- The rule, against values worked out by hand ----

struct RuleCase {
  const char* name;
  TAxisShape shape;
  int32_t first;
  int32_t second; // read only when merged
  int32_t expected;
};

std::ostream& operator<<(std::ostream& os, const RuleCase& c) { return os << c.name; }

class ShapeRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ShapeRule, GivesTheHandWorkedValue) {
  const RuleCase& c = GetParam();
  ASSERT_EQ(FaultOf(c.shape), TShapeFault::None);
  EXPECT_EQ(ShapeValue(CompileShape(c.shape), c.first, c.second), c.expected);
}

// 10 % of the range is 6554 units (6553.5 rounded up). The lower half is 32768 units long, the
// upper 32767.
const RuleCase kRuleCases[] = {
    // Each deadzone alone: the dead part gives its end or the centre, the rest of that half is
    // stretched over the whole half, the other half is untouched.
    {"LowInside", Dead(100, 0, 0, 0), 6000, 0, 0},
    {"LowEdge", Dead(100, 0, 0, 0), 6554, 0, 0},
    {"LowStretched", Dead(100, 0, 0, 0), 19661, 0, 16384}, // halfway between 6554 and 32768
    {"LowLeavesUpperHalf", Dead(100, 0, 0, 0), 50000, 0, 50000},
    {"CentreLowInside", Dead(0, 100, 0, 0), 30000, 0, 32768},
    {"CentreLowEdge", Dead(0, 100, 0, 0), 26214, 0, 32768},
    {"CentreLowStretched", Dead(0, 100, 0, 0), 13107, 0, 16384}, // halfway between 0 and 26214
    {"CentreLowLeavesUpperHalf", Dead(0, 100, 0, 0), 32769, 0, 32769},
    {"CentreHighInside", Dead(0, 0, 100, 0), 33000, 0, 32768},
    {"CentreHighEdge", Dead(0, 0, 100, 0), 39322, 0, 32768},
    // 13106 of the 26213 units from 39322 to 65535: 16383.125 of the half, rounded.
    {"CentreHighStretched", Dead(0, 0, 100, 0), 52428, 0, 49151},
    {"CentreHighLeavesLowerHalf", Dead(0, 0, 100, 0), 10000, 0, 10000},
    {"HighInside", Dead(0, 0, 0, 100), 60000, 0, 65535},
    {"HighEdge", Dead(0, 0, 0, 100), 58981, 0, 65535},
    {"HighStretched", Dead(0, 0, 0, 100), 45874, 0, 49151},
    {"HighLeavesCentre", Dead(0, 0, 0, 100), 32768, 0, 32768},
    // Expo, for k > 0 (1 - k)x + kx^3: x = -0.5 gives -0.3125 at k = 0.5 and -0.125 at k = 1.
    {"ExpoHalf", Expo(500), 16384, 0, 22528},
    {"ExpoFull", Expo(1000), 16384, 0, 28672},
    // For k < 0 its inverse: x = -0.3125 comes back to -0.5, and -0.125 to the cube root.
    {"ExpoMinusHalf", Expo(-500), 22528, 0, 16384},
    {"ExpoMinusFull", Expo(-1000), 28672, 0, 16384},
    {"ExpoKeepsTheCentre", Expo(-700), 32768, 0, 32768},
    {"ExpoKeepsTheLowEnd", Expo(300), 0, 0, 0},
    {"ExpoKeepsTheHighEnd", Expo(-300), 65535, 0, 65535},
    // Points: through (-1,-1), (0,-0.5), (1,1) the tangents are 0.5, 1 and 1.5; halfway along
    // the first piece the Hermite cubic gives -0.5 + 0.0625 - 0.25 - 0.125 = -0.8125.
    {"PointsAtAPoint", Points({{0, 0}, {500, 250}, {1000, 1000}}), 32768, 0, 16384},
    {"PointsBetween", Points({{0, 0}, {500, 250}, {1000, 1000}}), 16384, 0, 6144},
    // An end point inside the square saturates: from x = 0.8 on the output is full.
    {"PointsSaturate", Points({{0, 0}, {900, 1000}}), 59000, 0, 65535},
    // Two points make a straight line: x = 0 lies 1/1.8 of the way up, 0.1111 * 32767 = 3641.
    {"PointsLine", Points({{0, 0}, {900, 1000}}), 32768, 0, 36409},
    {"PointsHoldBeforeTheFirst", Points({{100, 200}, {1000, 1000}}), 1000, 0, 13107},
    // Symmetric: the upper half's (750, 600) is mirrored to (250, 400), so x = -0.5 gives -0.2.
    {"SymmetricMirror", Points({{750, 600}, {1000, 1000}}, true), 16384, 0, 26214},
    {"SymmetricCentre", Points({{750, 600}, {1000, 1000}}, true), 32768, 0, 32768},
    {"SymmetricLowEnd", Points({{750, 600}, {1000, 1000}}, true), 0, 0, 0},
    // The same points without symmetry: x = -0.5 is left of the first point, whose output holds.
    {"UnmirroredHolds", Points({{750, 600}, {1000, 1000}}), 16384, 0, 39321},
    // Each merge of 10000 and 30000, then what the range's ends do to it.
    {"Average", Merged(TMergeOp::Average), 10000, 30000, 20000},
    {"AverageFloors", Merged(TMergeOp::Average), 10000, 30001, 20000},
    {"Minimum", Merged(TMergeOp::Minimum), 10000, 30000, 10000},
    {"Maximum", Merged(TMergeOp::Maximum), 10000, 30000, 30000},
    {"Sum", Merged(TMergeOp::Sum), 10000, 30000, 40000},
    {"SumClamps", Merged(TMergeOp::Sum), 40000, 40000, 65535},
    {"Bidirectional", Merged(TMergeOp::Bidirectional), 10000, 30000, 22768},
    {"BidirectionalAtRest", Merged(TMergeOp::Bidirectional), 0, 0, 32768},
    {"BidirectionalFullA", Merged(TMergeOp::Bidirectional), 65535, 0, 65535},
    {"BidirectionalFullB", Merged(TMergeOp::Bidirectional), 0, 65535, 0},
    // A merge goes through the curve: 0 and 32768 meet at 16384, and expo 0.5 takes that on.
    {"MergedThenCurved", Merged(TMergeOp::Bidirectional, false, Expo(500)), 0, 32768, 22528},
    // Out of the range, a shaped value is clamped before the table.
    {"ClampedBelow", Expo(500), -5, 0, 0},
    {"ClampedAbove", Dead(0, 0, 0, 10), 70000, 0, 65535},
};

INSTANTIATE_TEST_SUITE_P(Table, ShapeRule, ::testing::ValuesIn(kRuleCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(ShapeRule, CurvesRiseAndASymmetricOneIsItsPointsMirrored) {
  // Fritsch-Carlson never overshoots: through rising points the table never falls, even where
  // a plain cubic spline would (a steep step between flat stretches).
  const TCompiledShape step = CompileShape(Points({{0, 0}, {450, 100}, {550, 900}, {1000, 1000}}));
  for (int32_t v = 1; v <= kAxisMax; ++v)
    ASSERT_GE(ShapedValue(step, v), ShapedValue(step, v - 1)) << v;
  EXPECT_EQ(ShapedValue(step, 0), 0);
  EXPECT_EQ(ShapedValue(step, kAxisMax), kAxisMax);

  const TCompiledShape sym = CompileShape(Points({{600, 700}, {800, 750}, {1000, 1000}}, true));
  const TCompiledShape spelt = CompileShape(
      Points({{0, 0}, {200, 250}, {400, 300}, {500, 500}, {600, 700}, {800, 750}, {1000, 1000}}));
  EXPECT_EQ(*sym.table, *spelt.table);
}

TEST(ShapeRule, FaultsAreFoundAndNotCompiled) {
  const std::pair<TAxisShape, TShapeFault> cases[] = {
      {Dead(-1, 0, 0, 0), TShapeFault::DeadzoneRange},
      {Dead(0, 0, 0, 501), TShapeFault::DeadzoneRange},
      {Dead(250, 250, 0, 0), TShapeFault::LowHalfDead},
      {Dead(0, 0, 499, 1), TShapeFault::HighHalfDead},
      {Expo(1001), TShapeFault::ExpoRange},
      {Points({{0, 0}}), TShapeFault::TooFewPoints},
      {Points({}, true), TShapeFault::TooFewPoints},
      {Points(std::vector<TCurvePoint>(17, TCurvePoint{})), TShapeFault::TooManyPoints},
      {Points({{0, 0}, {1001, 1000}}), TShapeFault::PointRange},
      {Points({{0, 0}, {500, 500}, {500, 600}}), TShapeFault::PointOrder},
      {Points({{500, 500}, {1000, 1000}}, true), TShapeFault::PointBelowCentre},
  };
  for (const auto& [shape, fault] : cases) {
    EXPECT_EQ(FaultOf(shape), fault) << FaultText(fault);
    EXPECT_THROW(CompileShape(shape), EConvertError);
  }
  TAxisShape badAxis = Merged(TMergeOp::Sum);
  badAxis.Second->SourceAxis = 6;
  EXPECT_EQ(FaultOf(badAxis), TShapeFault::SecondAxis);
  EXPECT_EQ(FaultOf(Dead(249, 250, 250, 249)), TShapeFault::None) << "each half keeps a unit";
}

TEST(ShapeRule, AStoreKeepsShapesNormalisedAndSharesTheirTables) {
  TzrvMapping store;
  TAxisShape shape = Expo(400);
  shape.Points = {{0, 0}, {1000, 1000}}; // left over from another curve kind
  store.SetShape(3, shape);
  ASSERT_TRUE(store.Shape(3));
  EXPECT_TRUE(store.Shape(3)->Points.empty());
  ASSERT_NE(store.CompiledShapeOf(3), nullptr);

  // A shape that does nothing is none; a faulty one is refused and the row keeps its own.
  store.SetShape(4, Expo(0));
  EXPECT_FALSE(store.Shape(4));
  EXPECT_EQ(store.CompiledShapeOf(4), nullptr);
  EXPECT_THROW(store.SetShape(3, Expo(-2000)), EConvertError);
  EXPECT_EQ(store.Shape(3)->Expo, 400);
  store.SetShape(8, Expo(400)); // no such row
  EXPECT_EQ(store.CompiledShapeOf(8), nullptr);

  TzrvMapping copy;
  copy.CopyFrom(store);
  EXPECT_EQ(copy.CompiledShapeOf(3)->table, store.CompiledShapeOf(3)->table);
  EXPECT_EQ(copy.Shape(3), store.Shape(3));
}

// ---- In the relay phase ----

class ShapedRelay : public ::testing::Test {
protected:
  FakeJoystickService service{4};
  TJoystick joystick{service};
  TzrvMapping mapping;
  std::vector<uint32_t> prevButtons = std::vector<uint32_t>(4, 0);
  RelayValues values{3277, 0, 131};
  TVirtualJoyState state;
  int sends = 0;
  std::function<void()> send = [this] { ++sends; };
  struct : RelayNotices {
    void MemberOff(int) override {}
    void MemberOn(int) override {}
  } notices;

  // Records (joystick, axis, slot, invert); every one on.
  void Build(const std::vector<std::tuple<int32_t, int32_t, int32_t, bool>>& records) {
    mapping.SetMapCount(static_cast<int32_t>(records.size()));
    for (int32_t i = 0; i < mapping.MapCount(); ++i) {
      TzrvMapRec& r = mapping.GetMap(i);
      std::tie(r.SourceJoy, r.SourceAxis, r.TargetAxis, r.Invert) = records[static_cast<size_t>(i)];
      r.Index = i;
      r.On = true;
    }
    mapping.MapSort();
    mapping.SwSort();
  }
  uint32_t Tick() { return RunRelayPhase(mapping, joystick, prevButtons, values, state, send, notices); }
  void SetX(int joy, uint32_t v) { service.joys[static_cast<size_t>(joy)].pos.x = v; }
  void SetY(int joy, uint32_t v) { service.joys[static_cast<size_t>(joy)].pos.y = v; }
};

TEST_F(ShapedRelay, AMergeStartsFromBothSourcesAndInvertsEachBeforeIt) {
  // Rows 0 and 1 read joystick 1's X; row 0 merges joystick 2's Y (inverted), row 1 runs plain
  // after it in the same run of joystick 1.
  Build({{1, 0, 0, true}, {1, 0, 1, false}});
  mapping.SetShape(0, Merged(TMergeOp::Average, true));
  SetX(1, 10000);
  SetY(2, 30000);
  service.ResetCounts();
  EXPECT_EQ(Tick(), JOYERR_NOERROR);
  EXPECT_EQ(service.otherPosQueries, 2) << "the merged row reads each of its joysticks whole";
  EXPECT_EQ(service.axisQueries, 1) << "the plain row queries its axis as it always did";
  // 65535 - 10000 = 55535 and 65535 - 30000 = 35535: floor(91070 / 2).
  EXPECT_EQ(state.Analog(0), 45535) << "the first pass already has both sources' values";
  EXPECT_EQ(state.Analog(1), 10000) << "a row without a shape relays as it always did";
  EXPECT_EQ(sends, 1);
  EXPECT_EQ(mapping.GetMap(0).LastValue, 45535);

  SetY(2, 40000);
  Tick();
  EXPECT_EQ(state.Analog(0), 40535) << "the second source alone moves the merge";
  EXPECT_EQ(sends, 2);
}

TEST_F(ShapedRelay, AnAwaySecondSourceHoldsTheSlotUntilThePickup) {
  Build({{1, 0, 0, false}, {1, 1, 1, false}});
  mapping.SetShape(0, Merged(TMergeOp::Maximum));
  SetX(1, 20000);
  SetY(1, 500);
  SetY(2, 10000);
  Tick();
  ASSERT_EQ(state.Analog(0), 20000);

  service.Unplug(2);
  SetX(1, 25000);
  SetY(1, 600);
  EXPECT_EQ(Tick(), JOYERR_UNPLUGGED);
  EXPECT_EQ(state.Analog(0), 20000) << "half a merge is no value";
  EXPECT_TRUE(mapping.GetMap(0).AwaitPickup);
  EXPECT_EQ(state.Analog(1), 600) << "the first source's other row goes on";

  service.Present(2);
  SetY(2, 10000);
  const std::pair<uint32_t, int32_t> steps[] = {{30000, 20000}, {23277, 20000}, {23276, 23276}, {5000, 10000}};
  for (const auto& [x, slot] : steps) {
    SetX(1, x);
    EXPECT_EQ(Tick(), JOYERR_NOERROR);
    EXPECT_EQ(state.Analog(0), slot) << x;
  }
}

TEST_F(ShapedRelay, PickupComparesTheShapedValue) {
  Build({{1, 0, 0, false}});
  mapping.SetShape(0, Expo(500));
  TzrvMapRec& r = mapping.GetMap(0);
  r.AwaitPickup = true;
  r.LastValue = 22528;
  state.SetAnalog(0, 22528);
  SetX(1, 22528); // equal to LastValue as read, but shaped it is 27148
  Tick();
  EXPECT_TRUE(r.AwaitPickup);
  EXPECT_EQ(sends, 0);
  SetX(1, 16384); // shaped exactly 22528
  Tick();
  EXPECT_FALSE(r.AwaitPickup);
  EXPECT_EQ(state.Analog(0), 22528);
}

TEST_F(ShapedRelay, SwitchedMembersKeepTheirRowsShapesThroughIndicationAndPickup) {
  // Rows 0 and 1 share joystick 1's X and are cycled by its button 0; row 0 has expo 0.5,
  // row 1 a 10 % low deadzone.
  Build({{1, 0, 0, false}, {1, 0, 1, false}});
  mapping.GetMap(1).On = false;
  mapping.SetSwitchCount(1);
  TzrvSwitchRec& g = mapping.GetSwitch(0);
  g.SourceJoy = 1;
  g.Members = {0, 1};
  mapping.SwSort();
  mapping.SetShape(0, Expo(500));
  mapping.SetShape(1, Dead(100, 0, 0, 0));
  values.indicationCount = 2;

  const auto press = [&] {
    service.joys[1].pos.buttons = 1;
    Tick();
    service.joys[1].pos.buttons = 0;
  };
  SetX(1, 16384);
  Tick();
  ASSERT_EQ(state.Analog(0), 22528);

  press(); // row 1 comes in: indicating from its LastValue 0, then waiting at 0
  EXPECT_EQ(state.Analog(1), 131);
  Tick();
  EXPECT_EQ(state.Analog(1), 0);
  Tick();
  EXPECT_EQ(state.Analog(1), 0) << "16384 gives 12288 through the deadzone: too far from 0";
  SetX(1, 6554); // inside the deadzone: 0, taken
  Tick();
  SetX(1, 19661);
  Tick();
  EXPECT_EQ(state.Analog(1), 16384);
  EXPECT_EQ(state.Analog(0), 22528) << "the member that is off holds";

  SetX(1, 16384);
  press(); // back to row 0: its indication walks around its shaped LastValue
  EXPECT_EQ(state.Analog(0), 22528 + 131);
  Tick();
  EXPECT_EQ(state.Analog(0), 22528);
  Tick();
  EXPECT_FALSE(mapping.GetMap(0).AwaitPickup) << "16384 shaped is LastValue itself";
  SetX(1, 0);
  Tick();
  EXPECT_EQ(state.Analog(0), 0);
}

} // namespace
} // namespace zorvan
