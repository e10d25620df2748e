#include "Exception.h"
#include "FakeJoystickService.h"
#include "RecordingChannel.h"
#include "RelayPhase.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace zorvan {
namespace {

using test::FakeJoystickService;

struct NoticeLog : RelayNotices {
  // (true = on, row) in the order given
  std::vector<std::pair<bool, int>> log;
  void MemberOff(int row) override { log.emplace_back(false, row); }
  void MemberOn(int row) override { log.emplace_back(true, row); }
};

struct MapSpec {
  int32_t joy;
  int32_t axis;
  int32_t slot;
  bool invert = false;
  bool on = true;
};

struct GroupSpec {
  int32_t joy;
  int32_t button;
  std::vector<int32_t> members; // positions in Maps
  int32_t current = 0;
};

class Relay : public ::testing::Test {
protected:
  static constexpr int kJoys = 4;
  FakeJoystickService service{kJoys};
  TJoystick joystick{service};
  TzrvMapping mapping;
  std::vector<uint32_t> prevButtons = std::vector<uint32_t>(kJoys, 0);
  RelayValues values{3277, 3, 131};
  TVirtualJoyState state;
  std::vector<std::array<uint8_t, TVirtualJoyState::kSize>> sent;
  std::function<void()> send = [this] { sent.push_back(state.Bytes()); };
  NoticeLog notices;

  void Build(const std::vector<MapSpec>& maps, const std::vector<GroupSpec>& groups = {}) {
    mapping.Clear();
    mapping.SetMapCount(static_cast<int32_t>(maps.size()));
    for (int32_t i = 0; i < mapping.MapCount(); ++i) {
      const MapSpec& s = maps[static_cast<size_t>(i)];
      TzrvMapRec& r = mapping.GetMap(i);
      r.Index = i;
      r.SourceJoy = s.joy;
      r.SourceAxis = s.axis;
      r.TargetAxis = s.slot;
      r.Invert = s.invert;
      r.On = s.on;
    }
    mapping.SetSwitchCount(static_cast<int32_t>(groups.size()));
    for (int32_t i = 0; i < mapping.SwitchCount(); ++i) {
      const GroupSpec& s = groups[static_cast<size_t>(i)];
      TzrvSwitchRec& g = mapping.GetSwitch(i);
      g.SourceJoy = s.joy;
      g.Button = s.button;
      g.Members = s.members;
      g.Current = s.current;
    }
    mapping.MapSort();
    mapping.SwSort();
  }

  void Tick() { RunRelayPhase(mapping, joystick, prevButtons, values, state, send, notices); }

  void SetX(int joy, uint32_t x) { service.joys[static_cast<size_t>(joy)].pos.x = x; }
  void SetButtons(int joy, uint32_t mask) {
    service.joys[static_cast<size_t>(joy)].pos.buttons = mask;
  }
  TzrvMapRec& Map(int32_t i) { return mapping.GetMap(i); }
};

// ---- Button index of a mask ----

TEST(ButtonIndexOfMask, RoundsTheBase2LogarithmExactly) {
  const std::pair<uint32_t, int32_t> cases[] = {
      {0, 0},
      {1, 0},
      {2, 1},
      {3, 2},  // buttons 0 and 1
      {5, 2},  // 0 and 2
      {6, 3},  // 1 and 2
      {12, 4}, // 2 and 3
      {23, 5}, // 0, 1, 2 and 4
      // Either side of sqrt(2) * 2^h.
      {46340, 15},
      {46341, 16},
      {92681, 16},
      {92682, 17},
      {3037000499u, 31},
      {3037000500u, 32},
      {0x80000000u, 31}, // the 32nd button alone
      {0xC0000000u, 32}, // buttons 30 and 31 match no group
      {0xFFFFFFFFu, 32},
  };
  for (const auto& [mask, index] : cases) EXPECT_EQ(ButtonIndexOfMask(mask), index) << mask;
}

TEST(ButtonIndexOfMask, SingleButtonsAndFullRunsOfEveryWidth) {
  for (int h = 0; h < 32; ++h) {
    const uint32_t bit = uint32_t{1} << h;
    EXPECT_EQ(ButtonIndexOfMask(bit), h);
    // bit .. 2*bit-1 all have highest button h; the all-ones run rounds up.
    if (h > 0) {
      EXPECT_EQ(ButtonIndexOfMask(bit | (bit - 1)), h + 1) << h;
    }
  }
}

// ---- ReadAxis ----

TEST_F(Relay, ReadAxisQueriesOnlyTheNamedAxis) {
  JoyPos& p = service.joys[0].pos;
  p = {11, 22, 33, 44, 55, 66, 0};
  joystick.SetController(0);
  const struct {
    int32_t axis;
    bool invert;
    int32_t expected;
    int queries;
  } cases[] = {
      {0, false, 11, 1}, {1, false, 22, 1},    {2, false, 33, 1},    {3, false, 44, 1},
      {4, false, 55, 1}, {5, false, 66, 1},    {0, true, 65524, 1},  {5, true, 65469, 1},
      {6, false, 0, 0},  {7, false, 0, 0},     {7, true, 65535, 0},  {-1, false, 0, 0},
      {-1, true, 65535, 0}, {INT_MIN, true, 65535, 0},
  };
  for (const auto& c : cases) {
    service.ResetCounts();
    EXPECT_EQ(ReadAxis(joystick, c.axis, c.invert), c.expected) << c.axis << " " << c.invert;
    EXPECT_EQ(service.axisQueries, c.queries) << c.axis;
    EXPECT_EQ(service.otherPosQueries + service.buttonQueries, 0);
  }
}

TEST_F(Relay, ReadAxisInvertsWithA32BitWrap) {
  joystick.SetController(0);
  const std::pair<uint32_t, int32_t> cases[] = {
      {1000, 64535},
      {0, 65535},
      {65535, 0},
      {70000, -4465},
      {0x80000000u, static_cast<int32_t>(0x8000FFFFu)}, // 65535 - INT_MIN wraps
      {0xFFFFFFFFu, 65536},                              // -1
  };
  for (const auto& [raw, expected] : cases) {
    SetX(0, raw);
    EXPECT_EQ(ReadAxis(joystick, 0, true), expected) << raw;
  }
}

// ---- Mapping pass ----

TEST_F(Relay, EmptyStoreQueriesAndSendsNothing) {
  Build({});
  Tick();
  EXPECT_EQ(service.queriedIds.size(), 0u);
  EXPECT_TRUE(sent.empty());
}

TEST_F(Relay, FollowingRecordSendsOnlyWhenItsValueChanges) {
  Build({{1, 0, 2}});
  SetX(1, 0);
  Tick(); // equals LastValue 0: written but nothing changed
  EXPECT_TRUE(sent.empty());
  SetX(1, 1234);
  Tick();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(state.Analog(2), 1234);
  Tick();
  Tick();
  EXPECT_EQ(sent.size(), 1u);
  SetX(1, 1235);
  Tick();
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(Map(0).LastValue, 1235);
}

TEST_F(Relay, InvertedRecordAndUnknownSourceAxis) {
  Build({{0, 0, 0, true}, {0, 7, 1, false}, {0, 7, 2, true}});
  SetX(0, 1000);
  Tick();
  EXPECT_EQ(state.Analog(0), 64535);
  EXPECT_EQ(state.Analog(1), 0);
  EXPECT_EQ(state.Analog(2), 65535);
  EXPECT_EQ(service.axisQueries, 1); // only the X axis exists to be read
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(Relay, RecordsThatAreOffAreSelectedButNeverQueried) {
  service.Unplug(2);
  Build({{1, 0, 0, false, false}, {2, 0, 1, false, false}});
  EXPECT_NO_THROW(Tick()); // an absent joystick named only by records that are off is harmless
  EXPECT_EQ(service.queriedIds.size(), 0u);
  EXPECT_EQ(joystick.Controller(), 2);
  EXPECT_TRUE(sent.empty());
}

TEST_F(Relay, OneAxisQueryPerRecordThatIsOn) {
  Build({{0, 0, 0}, {0, 1, 1, false, false}, {1, 2, 2}, {1, 3, 3}, {2, 0, 4, false, false}});
  Tick();
  EXPECT_EQ(service.axisQueries, 3);
  EXPECT_EQ(service.buttonQueries, 0);
  EXPECT_EQ(service.capsQueries, 0);
  EXPECT_EQ(service.queriedIds, (std::vector<int32_t>{0, 1, 1}));
}

TEST_F(Relay, PickupNeedsADifferenceStrictlyBelowTheThreshold) {
  const struct {
    int32_t threshold;
    uint32_t source;
    bool taken;
  } cases[] = {
      {3277, 23277, false}, {3277, 23276, true}, {3277, 16723, false}, {3277, 16724, true},
      {3277, 20000, true},  {0, 20000, false},   {1, 20000, true},     {1, 20001, false},
  };
  for (const auto& c : cases) {
    Build({{0, 0, 3}});
    values.thresholdRaw = c.threshold;
    Map(0).LastValue = 20000;
    Map(0).AwaitPickup = true;
    state.SetAnalog(3, 20000);
    SetX(0, c.source);
    sent.clear();
    Tick();
    EXPECT_EQ(state.Analog(3), c.taken ? static_cast<int32_t>(c.source) : 20000) << c.source;
    EXPECT_EQ(Map(0).AwaitPickup, !c.taken) << c.source;
    // Once taken the record follows; otherwise it keeps waiting.
    SetX(0, 60000);
    Tick();
    EXPECT_EQ(state.Analog(3), c.taken ? 60000 : 20000) << c.source;
  }
}

TEST_F(Relay, PickupDistanceDoesNotOverflow) {
  // LastValue - v would wrap to INT_MIN in 32 bits; the true distance is huge.
  Build({{0, 0, 0}});
  Map(0).LastValue = INT_MAX;
  Map(0).AwaitPickup = true;
  values.thresholdRaw = INT_MAX;
  SetX(0, 0xFFFFFFFFu); // -1
  Tick();
  EXPECT_TRUE(Map(0).AwaitPickup);
  EXPECT_TRUE(sent.empty());
}

struct IndicationCase {
  const char* name;
  int32_t count;
  int32_t step;
  int32_t lastValue;
  std::vector<int32_t> shown;
};

void PrintTo(const IndicationCase& c, std::ostream* os) { *os << c.name; }

class Indication : public Relay, public ::testing::WithParamInterface<IndicationCase> {};

TEST_P(Indication, WalksBackToLastValueAndThenWaitsForPickup) {
  const IndicationCase& c = GetParam();
  values.indicationCount = c.count;
  values.indicationStepRaw = c.step;
  values.thresholdRaw = 10;
  Build({{0, 0, 5}});
  Map(0).LastValue = c.lastValue;
  Map(0).AwaitPickup = true;
  Map(0).IndicationLeft = c.count;
  SetX(0, 33333); // far from every LastValue: never picked up here
  for (size_t t = 0; t < c.shown.size(); ++t) {
    Tick();
    EXPECT_EQ(state.Analog(5), c.shown[t]) << "tick " << t;
    EXPECT_EQ(sent.size(), t + 1) << "every indication tick sends";
  }
  EXPECT_EQ(Map(0).LastValue, c.lastValue);
  EXPECT_EQ(service.axisQueries, static_cast<int>(c.shown.size())); // read though unused
  if (static_cast<int32_t>(c.shown.size()) == c.count) {
    EXPECT_EQ(Map(0).IndicationLeft, 0);
    Tick(); // waiting for pickup: nothing written, nothing sent
    EXPECT_EQ(sent.size(), c.shown.size());
    EXPECT_EQ(state.Analog(5), c.lastValue);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Relay, Indication,
    ::testing::Values(IndicationCase{"LowUp", 3, 131, 10000, {10262, 10131, 10000}},
                      IndicationCase{"HighDown", 3, 131, 50000, {49738, 49869, 50000}},
                      IndicationCase{"MidpointUp", 3, 131, 32768, {33030, 32899, 32768}},
                      IndicationCase{"AboveMidpointDown", 3, 131, 32769, {32507, 32638, 32769}},
                      IndicationCase{"SingleTickOffsetZero", 1, 131, 20000, {20000}},
                      // No clamping, negative values kept.
                      IndicationCase{"BelowZero", 100, 655, 60000, {-4845}},
                      IndicationCase{"Above65535", 100, 655, 30000, {94845}},
                      // 4 * 2^30 wraps to 0 in 32 bits.
                      IndicationCase{"ProductWraps",
                                     5,
                                     1 << 30,
                                     1000,
                                     {1000, static_cast<int32_t>(0xC00003E8u),
                                      static_cast<int32_t>(0x800003E8u), 0x400003E8, 1000}}),
    [](const ::testing::TestParamInfo<IndicationCase>& p) { return std::string(p.param.name); });

TEST_F(Relay, TargetAxisOutsideTheBlockDrivesNothing) {
  Build({{0, 0, 8}, {0, 0, -1}, {0, 0, INT_MAX}, {1, 0, 7}},
        {{0, 0, {0, 1}}});
  SetX(0, 5000);
  SetX(1, 7);
  const auto before = state.Bytes();
  SetButtons(0, 1);
  Tick();
  // Only slot 7 (bytes 33..36) may change.
  for (size_t b = 0; b < TVirtualJoyState::kSize; ++b)
    if (b < 33 || b > 36) {
      EXPECT_EQ(state.Bytes()[b], before[b]) << b;
    }
  EXPECT_EQ(state.Analog(7), 7);
  EXPECT_EQ(service.axisQueries, 1);
  // The group still cycled, but rows the window does not have are not announced.
  EXPECT_FALSE(Map(0).On);
  EXPECT_TRUE(Map(1).On);
  EXPECT_TRUE(notices.log.empty());
}

TEST_F(Relay, SentBlockCarriesValuesAsTwosComplement) {
  test::RecordingChannel channel;
  DeviceHandle device = kInvalidDeviceHandle;
  uint32_t bytesReturned = 0;
  OpenVirtualJoy(channel, state, device);
  send = [&] { SendVirtualState(channel, state, device, bytesReturned); };
  Build({{0, 0, 1}, {1, 0, 2}});
  SetX(0, 65535);
  SetX(1, 0xFFFFFFFFu);
  Tick();
  const auto sends = channel.Sends();
  ASSERT_EQ(sends.size(), 1u);
  ASSERT_EQ(sends[0].in.size(), 54u);
  EXPECT_EQ(sends[0].inPtr, state.Data());
  const std::vector<unsigned char> slots(sends[0].in.begin() + 9, sends[0].in.begin() + 17);
  EXPECT_EQ(slots, (std::vector<unsigned char>{0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// ---- Switch pass ----

TEST_F(Relay, SeveralNewPressesCycleOnlyTheGroupOfTheRoundedIndex) {
  // Groups for buttons 0, 1 and 2 of joystick 0, each with two members.
  Build({{1, 0, 0}, {1, 0, 1, false, false}, {1, 1, 2}, {1, 1, 3, false, false}, {1, 2, 4},
         {1, 2, 5, false, false}},
        {{0, 0, {0, 1}}, {0, 1, {2, 3}}, {0, 2, {4, 5}}});
  const struct {
    uint32_t held;
    std::vector<int32_t> currents; // Current of the groups for buttons 0, 1, 2 afterwards
  } steps[] = {
      {0b011, {0, 0, 1}}, // 0 and 1 together: index 2
      {0b011, {0, 0, 1}}, // still held: nothing new
      {0b010, {0, 0, 1}}, // 0 released
      {0b011, {1, 0, 1}}, // 0 pressed again alone
      {0b000, {1, 0, 1}},
      {0b010, {1, 1, 1}},
  };
  for (size_t s = 0; s < std::size(steps); ++s) {
    SetButtons(0, steps[s].held);
    Tick();
    for (int32_t g = 0; g < 3; ++g)
      EXPECT_EQ(mapping.GetSwitch(g).Current, steps[s].currents[static_cast<size_t>(g)])
          << "step " << s << " group " << g;
    EXPECT_EQ(prevButtons[0], steps[s].held);
  }
}

TEST_F(Relay, HighButtonsAndCombinationsBeyondTheLast) {
  Build({{1, 0, 0, false, false}, {1, 0, 1}}, {{0, 31, {1, 0}}});
  SetButtons(0, 0xC0000000u); // 30 and 31: index 32
  Tick();
  EXPECT_EQ(mapping.GetSwitch(0).Current, 0);
  SetButtons(0, 0);
  Tick();
  SetButtons(0, 0x80000000u); // 31 alone
  Tick();
  EXPECT_EQ(mapping.GetSwitch(0).Current, 1);
  EXPECT_TRUE(Map(0).On);
  EXPECT_FALSE(Map(1).On);
}

TEST_F(Relay, GroupsOfOneJoystickShareOneReading) {
  Build({{1, 0, 0}, {1, 0, 1, false, false}, {1, 1, 2}, {1, 1, 3, false, false}},
        {{2, 5, {2, 3}}, {2, 3, {0, 1}}});
  SetButtons(2, 1u << 5);
  Tick();
  EXPECT_EQ(service.buttonQueries, 1);
  EXPECT_EQ(mapping.GetSwitch(0).Current, 1); // button 5's group, whichever position it sorted to
  EXPECT_EQ(mapping.GetSwitch(1).Current, 0);
  SetButtons(2, (1u << 5) | (1u << 3));
  service.ResetCounts();
  Tick(); // button 3 new; whichever group comes second must still see it
  EXPECT_EQ(service.buttonQueries, 1);
  EXPECT_EQ(mapping.GetSwitch(1).Current, 1);
}

TEST_F(Relay, OneButtonReadingPerRunOfGroups) {
  std::vector<GroupSpec> groups;
  for (int32_t joy : {3, 0, 1, 0, 3, 3}) groups.push_back({joy, 9, {}});
  Build({}, groups);
  joystick.SetController(3); // left by the status phase; the first group reads anyway
  Tick();
  EXPECT_EQ(service.buttonQueries, 3);
  EXPECT_EQ(service.queriedIds, (std::vector<int32_t>{0, 1, 3}));
  EXPECT_EQ(service.axisQueries, 0);
}

TEST_F(Relay, FirstGroupReadsEvenWhenItsJoystickIsAlreadySelected) {
  Build({{1, 0, 0, false, false}, {1, 0, 1}}, {{0, 0, {1, 0}}});
  joystick.SetController(0);
  SetButtons(0, 1);
  Tick();
  EXPECT_EQ(service.buttonQueries, 1);
  EXPECT_EQ(mapping.GetSwitch(0).Current, 1);
}

TEST_F(Relay, CyclingMovesTheLiveMemberAndNotifiesBothRows) {
  values.indicationCount = 3;
  values.indicationStepRaw = 131;
  Build({{1, 0, 0, false, false}, {1, 0, 4, false, false}, {1, 0, 6}}, {{0, 2, {0, 1, 2}, 2}});
  Map(0).LastValue = 10000;
  SetX(1, 40000);
  SetButtons(0, 1u << 2);
  Tick();
  EXPECT_EQ(mapping.GetSwitch(0).Current, 0);
  EXPECT_FALSE(Map(2).On);
  EXPECT_TRUE(Map(0).On);
  EXPECT_TRUE(Map(0).AwaitPickup);
  EXPECT_EQ(Map(0).IndicationLeft, 2); // the first step was shown in the same tick
  EXPECT_EQ(state.Analog(0), 10262);
  EXPECT_EQ(notices.log, (std::vector<std::pair<bool, int>>{{false, 6}, {true, 0}}));
  EXPECT_EQ(sent.size(), 1u);
}

// Input passes come between ticks at any rate: the indication walks on ticks alone, so its
// series and its length in ticks do not depend on how much the sticks move meanwhile.
TEST_F(Relay, InputPassesHoldTheIndicationWhileOtherAxesFollow) {
  values.indicationCount = 3;
  values.indicationStepRaw = 131;
  Build({{1, 0, 0, false, false}, {1, 0, 6}, {2, 0, 2}}, {{0, 2, {0, 1}, 1}});
  Map(0).LastValue = 10000;
  const auto input = [&] {
    RunRelayPhase(mapping, joystick, prevButtons, values, state, send, notices, RelayPass::Input);
  };
  SetButtons(0, 1u << 2);
  input(); // the press switches the group at once
  EXPECT_TRUE(Map(0).On);
  EXPECT_EQ(Map(0).IndicationLeft, 3);
  EXPECT_EQ(state.Analog(0), 0);
  EXPECT_TRUE(sent.empty());
  std::vector<int32_t> series;
  for (int frame = 0; frame < 3; ++frame) {
    Tick();
    series.push_back(state.Analog(0));
    // Between ticks: another stick moves, the indication holds.
    SetX(2, 1000u + static_cast<uint32_t>(frame));
    input();
    input();
    EXPECT_EQ(state.Analog(0), series.back());
    EXPECT_EQ(state.Analog(2), 1000 + frame);
  }
  EXPECT_EQ(series, (std::vector<int32_t>{10262, 10131, 10000}));
  EXPECT_EQ(Map(0).IndicationLeft, 0);
}

TEST_F(Relay, GroupOfOneMemberRestartsItsIndicationAndPickup) {
  values.indicationCount = 2;
  Build({{1, 0, 3}}, {{0, 0, {0}}});
  SetX(1, 500);
  Tick(); // following
  EXPECT_EQ(Map(0).LastValue, 500);
  SetButtons(0, 1);
  notices.log.clear();
  Tick();
  EXPECT_TRUE(Map(0).On);
  EXPECT_TRUE(Map(0).AwaitPickup);
  EXPECT_EQ(Map(0).IndicationLeft, 1);
  EXPECT_EQ(mapping.GetSwitch(0).Current, 0);
  EXPECT_EQ(notices.log, (std::vector<std::pair<bool, int>>{{false, 3}, {true, 3}}));
}

TEST_F(Relay, WithoutIndicationPickupAppliesInTheTickOfThePress) {
  values.indicationCount = 0;
  Build({{1, 0, 0, false, false}, {1, 0, 1}}, {{0, 0, {1, 0}}});
  SetX(1, 1000); // within 3277 of LastValue 0
  SetButtons(0, 1);
  Tick();
  EXPECT_TRUE(Map(0).On);
  EXPECT_FALSE(Map(0).AwaitPickup);
  EXPECT_EQ(state.Analog(0), 1000);
}

TEST_F(Relay, HeldButtonCountsAsNewWhenTheMemoryHasItReleased) {
  const struct {
    uint32_t remembered;
    int32_t current;
  } cases[] = {{0, 1}, {1, 0}};
  for (const auto& c : cases) {
    Build({{1, 0, 0}, {1, 0, 1, false, false}}, {{0, 0, {0, 1}}});
    prevButtons[0] = c.remembered;
    SetButtons(0, 1);
    Tick();
    EXPECT_EQ(mapping.GetSwitch(0).Current, c.current) << c.remembered;
  }
}

TEST_F(Relay, GroupWithoutMembersIsSkippedButStillConsumesThePress) {
  Build({{1, 0, 0, false, false}, {1, 0, 1}}, {{0, 4, {}}, {0, 4, {1, 0}}});
  SetButtons(0, 1u << 4);
  Tick();
  EXPECT_EQ(prevButtons[0], 1u << 4);
  EXPECT_EQ(service.buttonQueries, 1);
  // The group with members cycles; the empty one changes nothing.
  EXPECT_EQ(mapping.GetSwitch(0).Current, 0);
  EXPECT_EQ(mapping.GetSwitch(1).Current, 1);
  EXPECT_TRUE(Map(0).On);
  EXPECT_EQ(notices.log.size(), 2u);
}

TEST_F(Relay, GroupThatNamesNoRecordIsSkipped) {
  const struct {
    std::vector<int32_t> members;
    int32_t current;
  } cases[] = {{{0, 5}, 0}, {{-1, 0}, 0}, {{0, 1}, 2}, {{0, 1}, -1}};
  for (const auto& c : cases) {
    Build({{1, 0, 0}, {1, 0, 1, false, false}}, {{0, 0, c.members, c.current}});
    prevButtons[0] = 0;
    notices.log.clear();
    SetButtons(0, 1);
    Tick();
    EXPECT_EQ(mapping.GetSwitch(0).Current, c.current);
    EXPECT_TRUE(Map(0).On);
    EXPECT_FALSE(Map(1).On);
    EXPECT_TRUE(notices.log.empty());
  }
}

TEST_F(Relay, JoystickWithoutButtonMemoryNeverCycles) {
  prevButtons.resize(2); // counted two joysticks at start-up; id 3 appeared later
  Build({{1, 0, 0}, {1, 0, 1, false, false}}, {{3, 0, {0, 1}}});
  SetButtons(3, 1);
  Tick();
  Tick();
  EXPECT_EQ(service.buttonQueries, 2);
  EXPECT_EQ(mapping.GetSwitch(0).Current, 0);
  EXPECT_EQ(prevButtons.size(), 2u);
}

// ---- Failures ----

TEST_F(Relay, FailingAxisQueryEndsTheTickWithoutASend) {
  // "Not connected" (167) is a joystick away, below; every other refusal ends the tick.
  const std::pair<uint32_t, const char*> cases[] = {
      {JOYERR_PARMS, "The specified joystick device identifier is invalid."},
      {MMSYSERR_NODRIVER, "The joystick driver is not present."},
      {4000000000u, "Unknown error 4000000000."},
  };
  for (const auto& [code, message] : cases) {
    service.Present(1);
    service.Unplug(1, code);
    Build({{0, 0, 0}, {1, 0, 1}, {2, 0, 2}});
    SetX(0, 100 + code % 7);
    SetX(2, 200);
    state = TVirtualJoyState{};
    sent.clear();
    try {
      Tick();
      ADD_FAILURE() << "no error for " << code;
    } catch (const EJoystickError& e) {
      EXPECT_EQ(e.Code(), code);
      EXPECT_STREQ(e.what(), message);
    }
    EXPECT_EQ(state.Analog(0), static_cast<int32_t>(100 + code % 7)); // done before the error
    EXPECT_EQ(state.Analog(2), 0);
    EXPECT_TRUE(sent.empty());
  }
}

TEST_F(Relay, FailingButtonQueryEndsTheTickBeforeTheMappingPass) {
  service.Unplug(2, MMSYSERR_NODRIVER);
  Build({{0, 0, 0}}, {{2, 0, {0}}});
  SetX(0, 100);
  EXPECT_THROW(Tick(), EJoystickError);
  EXPECT_EQ(service.axisQueries, 0);
  EXPECT_TRUE(sent.empty());
}

// ---- A joystick away ----

// Joysticks 0, 1 and 2 each drive their own slot; 1 has a group of its records 1 and 3, and
// 2 a group of its records 2 and 4 (slots 3 and 4 start off).
class AwayRelay : public Relay {
protected:
  void SetUp() override {
    for (int j = 0; j < 3; ++j) service.Present(j);
    Build({{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {1, 1, 3, false, false}, {2, 1, 4, false, false}},
          {{1, 0, {1, 3}}, {2, 0, {2, 4}}});
    SetX(0, 1000);
    SetX(1, 40000);
    SetX(2, 3000);
    EXPECT_EQ(Tick(), JOYERR_NOERROR);
    sent.clear();
  }
  uint32_t Tick() { return RunRelayPhase(mapping, joystick, prevButtons, values, state, send, notices); }
};

TEST_F(AwayRelay, OthersRelayInTheSameTickAndTheAwaySlotHolds) {
  service.Unplug(1);
  SetX(0, 1100);
  SetX(2, 3300);
  SetButtons(2, 1); // joystick 2's group sorts after joystick 1's
  EXPECT_EQ(Tick(), JOYERR_UNPLUGGED);
  ASSERT_EQ(sent.size(), 1u) << "the block goes out despite the away joystick";
  EXPECT_EQ(state.Analog(0), 1100);
  EXPECT_EQ(state.Analog(1), 40000) << "the away joystick's slot holds its last value";
  EXPECT_TRUE(Map(4).On) << "a press on a joystick after the away one still cycles";
  EXPECT_FALSE(Map(2).On);
  EXPECT_EQ(notices.log, (std::vector<std::pair<bool, int>>{{false, 2}, {true, 4}}));
  EXPECT_TRUE(Map(1).AwaitPickup);
  EXPECT_EQ(Map(1).LastValue, 40000);
}

TEST_F(AwayRelay, AwayJoystickCostsOneQueryPerPassAndNeverSendsAlone) {
  Map(3).On = true; // a second live record of joystick 1
  service.Unplug(1);
  service.ResetCounts();
  EXPECT_EQ(Tick(), JOYERR_UNPLUGGED);
  int queriesOf1 = 0;
  for (const int32_t id : service.queriedIds) queriesOf1 += id == 1 ? 1 : 0;
  EXPECT_EQ(queriesOf1, 2) << "one button query and one axis query, not one per record";
  EXPECT_TRUE(Map(3).AwaitPickup);
  EXPECT_TRUE(sent.empty()) << "nothing else moved, so nothing is sent";
}

TEST_F(AwayRelay, ReturningJoystickTakesOverWithThePickupRule) {
  service.Unplug(1);
  EXPECT_EQ(Tick(), JOYERR_UNPLUGGED);
  service.Present(1);
  const struct {
    uint32_t x;
    int32_t slot1;
  } steps[] = {
      {10000, 40000}, // back, but far from where the throttle was left
      {36723, 40000}, // 3277 away: not yet
      {36724, 36724}, // within the threshold: taken, and followed from then on
      {20000, 20000},
  };
  for (const auto& step : steps) {
    SetX(1, step.x);
    EXPECT_EQ(Tick(), JOYERR_NOERROR);
    EXPECT_EQ(state.Analog(1), step.slot1) << step.x;
  }
}

TEST_F(AwayRelay, ButtonHeldAcrossTheAbsenceIsNoNewPress) {
  SetButtons(1, 1);
  EXPECT_EQ(Tick(), JOYERR_NOERROR); // cycles joystick 1's group once
  ASSERT_TRUE(Map(3).On);
  service.Unplug(1);
  EXPECT_EQ(Tick(), JOYERR_UNPLUGGED);
  EXPECT_EQ(prevButtons[1], 1u) << "the memory keeps the last reading";
  service.Present(1);
  EXPECT_EQ(Tick(), JOYERR_NOERROR);
  EXPECT_TRUE(Map(3).On) << "the still-held button did not cycle again";
}

TEST_F(Relay, RecordWithoutSourceJoystickFailsOnlyWhileOn) {
  Build({{-1, 0, 0, false, false}});
  EXPECT_NO_THROW(Tick());
  Map(0).On = true;
  try {
    Tick();
    ADD_FAILURE() << "no error";
  } catch (const EJoystickError& e) {
    EXPECT_EQ(e.Code(), JOYERR_PARMS);
  }
}

TEST_F(Relay, StaleViewEndsTheTick) {
  Build({{0, 0, 0}});
  mapping.SetMapCount(2);
  EXPECT_THROW(Tick(), EStaleView);
  EXPECT_TRUE(sent.empty());
}

// ---- Button pass ----

TzrvButtonRec FromButton(int32_t joy, int32_t button) {
  return {.Source = TButtonSource::Button, .SourceJoy = joy, .Button = button};
}
TzrvButtonRec FromHat(int32_t joy, THatDirection direction) {
  return {.Source = TButtonSource::Hat, .SourceJoy = joy, .Direction = direction};
}

std::vector<int> HeldDigital(const TVirtualJoyState& state) {
  std::vector<int> held;
  for (int i = 0; i < TVirtualJoyState::kDigitalCount; ++i)
    if (state.Digital(i)) held.push_back(i);
  return held;
}

TEST(HatHolds, DirectionsWithin45DegreesAndNothingWhenCentred) {
  using D = THatDirection;
  const struct {
    uint32_t pov;
    std::vector<D> held;
  } cases[] = {
      {0, {D::Up}},          {4500, {D::Up, D::Right}},   {4501, {D::Right}},
      {9000, {D::Right}},    {13500, {D::Right, D::Down}}, {18000, {D::Down}},
      {22500, {D::Down, D::Left}}, {27000, {D::Left}},   {31500, {D::Up, D::Left}},
      {35999, {D::Up}},      {JOY_POVCENTERED, {}},       {36000, {}},
  };
  for (const auto& c : cases) {
    std::vector<D> held;
    for (const D d : {D::Up, D::Right, D::Down, D::Left})
      if (HatHolds(c.pov, d)) held.push_back(d);
    EXPECT_EQ(held, c.held) << c.pov;
  }
}

TEST_F(Relay, ButtonMapHoldsVirtualButtonsWhileTheirSourcesAreHeld) {
  Build({});
  auto& buttons = mapping.Buttons();
  buttons[0] = FromButton(1, 0);
  buttons[3] = FromButton(1, 31);
  buttons[5] = FromButton(2, 4);
  buttons[12] = FromHat(1, THatDirection::Up);
  buttons[13] = FromHat(1, THatDirection::Right);
  buttons[14] = FromHat(1, THatDirection::Down);
  buttons[15] = FromHat(2, THatDirection::Left);
  const struct {
    const char* what;
    uint32_t buttons1, pov1, buttons2, pov2;
    std::vector<int> held;
  } cases[] = {
      {"nothing held", 0, JOY_POVCENTERED, 0, JOY_POVCENTERED, {}},
      {"a button", 1, JOY_POVCENTERED, 0, JOY_POVCENTERED, {0}},
      {"the 32nd button and an unmapped one", 0x80000002u, JOY_POVCENTERED, 0, JOY_POVCENTERED, {3}},
      {"buttons of two joysticks", 1, JOY_POVCENTERED, 0x10, JOY_POVCENTERED, {0, 5}},
      {"a hat direction", 0, 18000, 0, JOY_POVCENTERED, {14}},
      {"a diagonal holds both", 0, 4500, 0, JOY_POVCENTERED, {12, 13}},
      {"each joystick's own hat", 0, JOY_POVCENTERED, 0, 27000, {15}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    service.joys[1].pos.buttons = c.buttons1;
    service.joys[1].pos.pov = c.pov1;
    service.joys[2].pos.buttons = c.buttons2;
    service.joys[2].pos.pov = c.pov2;
    service.ResetCounts();
    Tick();
    EXPECT_EQ(HeldDigital(state), c.held);
    // One reading of each kind per joystick, however many buttons it feeds.
    EXPECT_EQ(service.buttonQueries, 2);
    EXPECT_EQ(service.povQueries, 2);
  }
}

TEST_F(Relay, OneSendPerTickWithAxesAndButtonsAndNoneWithoutAChange) {
  Build({{0, 0, 0}});
  mapping.Buttons()[7] = FromButton(0, 2);
  SetX(0, 100);
  SetButtons(0, 4);
  Tick();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][TVirtualJoyState::kDigitalOffset + 7], 1);
  EXPECT_EQ(TVirtualJoyState::kSize, sent[0].size());

  Tick();
  EXPECT_EQ(sent.size(), 1u) << "nothing changed";

  SetButtons(0, 0); // a button alone changes
  Tick();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1][TVirtualJoyState::kDigitalOffset + 7], 0);
  EXPECT_EQ(state.Analog(0), 100);
}

TEST_F(Relay, SwitchButtonStillCyclesItsGroupAndIsRelayed) {
  Build({{0, 0, 0}, {1, 0, 0, false, false}}, {{0, 3, {0, 1}}});
  mapping.Buttons()[2] = FromButton(0, 3);
  SetButtons(0, 8);
  Tick();
  EXPECT_FALSE(Map(0).On);
  EXPECT_TRUE(Map(1).On);
  EXPECT_EQ(HeldDigital(state), std::vector<int>{2});
  ASSERT_EQ(sent.size(), 1u);
  // Held on: the group does not cycle again, the virtual button stays held.
  Tick();
  EXPECT_TRUE(Map(1).On);
  EXPECT_EQ(HeldDigital(state), std::vector<int>{2});
}

TEST_F(Relay, UnreadableButtonSourceEndsTheTickAndChangesNoButton) {
  Build({});
  mapping.Buttons()[0] = FromButton(0, 0);
  mapping.Buttons()[1] = FromHat(3, THatDirection::Up);
  SetButtons(0, 1);
  for (const uint32_t code : {uint32_t{MMSYSERR_NODRIVER}, uint32_t{JOYERR_PARMS}}) {
    SCOPED_TRACE(code);
    service.Unplug(3, code);
    try {
      Tick();
      ADD_FAILURE() << "no error";
    } catch (const EJoystickError& e) {
      EXPECT_EQ(e.Code(), code);
    }
    EXPECT_TRUE(HeldDigital(state).empty()) << "button 0 was read, but no button is written";
    EXPECT_TRUE(sent.empty());
  }
  service.Present(3);
  Tick();
  EXPECT_EQ(HeldDigital(state), std::vector<int>{0});
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(Relay, ButtonsOfAnAwayJoystickHoldWhileTheOthersRelay) {
  Build({});
  mapping.Buttons()[0] = FromButton(0, 0);
  mapping.Buttons()[1] = FromHat(3, THatDirection::Up);
  mapping.Buttons()[2] = FromButton(3, 1);
  service.joys[3].pos.pov = 0;
  service.joys[3].pos.buttons = 2;
  RunRelayPhase(mapping, joystick, prevButtons, values, state, send, notices);
  ASSERT_EQ(HeldDigital(state), (std::vector<int>{1, 2}));

  service.Unplug(3);
  SetButtons(0, 1);
  EXPECT_EQ(RunRelayPhase(mapping, joystick, prevButtons, values, state, send, notices),
            uint32_t{JOYERR_UNPLUGGED});
  EXPECT_EQ(HeldDigital(state), (std::vector<int>{0, 1, 2})) << "held as they were";
  ASSERT_EQ(sent.size(), 2u) << "the other joystick's button is sent";

  service.Present(3).pos = {};
  EXPECT_EQ(RunRelayPhase(mapping, joystick, prevButtons, values, state, send, notices), 0u);
  EXPECT_EQ(HeldDigital(state), std::vector<int>{0});
  EXPECT_EQ(sent.size(), 3u);
}

} // namespace
} // namespace zorvan
