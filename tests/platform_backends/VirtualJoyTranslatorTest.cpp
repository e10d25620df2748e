// The driver side of the virtual joystick, without a kernel: which events a block becomes.
#include "VirtualJoy.h"
#include "VirtualJoyTranslator.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace zorvan {
namespace {

using P = VirtualJoyProtocol;

struct Event {
  uint16_t type, code;
  int32_t value;
  bool operator==(const Event&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << "{" << e.type << ", 0x" << std::hex << e.code << std::dec << ", " << e.value << "}";
}

class RecordingSink : public InputEventSink {
public:
  std::vector<Event> events;
  int failAt = -1; // index of the emit that fails, -1 for none
  bool Emit(uint16_t type, uint16_t code, int32_t value) override {
    if (static_cast<int>(events.size()) == failAt) return false;
    events.push_back({type, code, value});
    return true;
  }
};

const Event kSync{P::kEvSyn, P::kSynReport, 0};
Event Abs(int slot, int32_t v) { return {P::kEvAbs, static_cast<uint16_t>(P::kAbsFirst + slot), v}; }

// Blocks are built by the sender's own code, so both ends are held to one layout.
class TranslatorTest : public ::testing::Test {
protected:
  TranslatorTest() { state.SetHeader(); }
  BlockOutcome Send(uint32_t size = TVirtualJoyState::kSize) {
    sink.events.clear();
    return translator.Apply(kIoctlSetState, state.Data(), size, sink);
  }
  TVirtualJoyState state;
  VirtualJoyTranslator translator;
  RecordingSink sink;
};

TEST_F(TranslatorTest, ProtocolMatchesTheSender) {
  EXPECT_STREQ(P::kDeviceName, kVirtualJoyDeviceName);
  EXPECT_EQ(P::kSetStateCode, kIoctlSetState);
  EXPECT_EQ(P::kBlockSize, TVirtualJoyState::kSize);
}

TEST_F(TranslatorTest, OnlyChangedValuesThenOneReport) {
  state.SetAnalog(0, 65535);
  state.SetAnalog(1, 12345);
  state.SetAnalog(7, 1);
  ASSERT_EQ(Send(), BlockOutcome::Applied);
  EXPECT_EQ(sink.events, (std::vector<Event>{Abs(0, 65535), Abs(1, 12345), Abs(7, 1), kSync}));

  // Same block again: nothing changed, but the block is still acknowledged with a report.
  ASSERT_EQ(Send(), BlockOutcome::Applied);
  EXPECT_EQ(sink.events, (std::vector<Event>{kSync}));

  state.SetAnalog(1, 0);
  state.SetAnalog(6, 32768);
  ASSERT_EQ(Send(), BlockOutcome::Applied);
  EXPECT_EQ(sink.events, (std::vector<Event>{Abs(1, 0), Abs(6, 32768), kSync}));
  EXPECT_EQ(translator.Axes()[6], 32768);
}

TEST_F(TranslatorTest, ValuesBeyondTheRangeAreHeldAtItsEnds) {
  const std::tuple<int32_t, int32_t> cases[] = {
      {70000, 65535}, {-1, 0}, {INT32_MIN, 0}, {INT32_MAX, 65535}, {65535, 65535}, {0, 0}};
  for (const auto& [sent, shown] : cases) {
    SCOPED_TRACE(sent);
    state.SetAnalog(3, 40000); // from a known value, so the change always shows
    ASSERT_EQ(Send(), BlockOutcome::Applied);
    state.SetAnalog(3, sent);
    ASSERT_EQ(Send(), BlockOutcome::Applied);
    EXPECT_EQ(sink.events, (std::vector<Event>{Abs(3, shown), kSync}));
  }
}

TEST_F(TranslatorTest, DigitalBytesPressButtonsFromTrigger) {
  std::array<uint8_t, TVirtualJoyState::kSize> block = state.Bytes();
  block[P::kDigitalOffset + 0] = 1;
  block[P::kDigitalOffset + 15] = 0xFF;
  ASSERT_EQ(translator.Apply(kIoctlSetState, block.data(), block.size(), sink), BlockOutcome::Applied);
  EXPECT_EQ(sink.events, (std::vector<Event>{{P::kEvKey, 0x120, 1}, {P::kEvKey, 0x12F, 1}, kSync}));
  sink.events.clear();
  block[P::kDigitalOffset + 15] = 0;
  ASSERT_EQ(translator.Apply(kIoctlSetState, block.data(), block.size(), sink), BlockOutcome::Applied);
  EXPECT_EQ(sink.events, (std::vector<Event>{{P::kEvKey, 0x12F, 0}, kSync}));
}

TEST_F(TranslatorTest, HatModeTurnsTheLastFourButtonsIntoTheHat) {
  VirtualJoyTranslator hat(VirtualJoyOptions{.hatMode = true});
  const Event kX0{P::kEvAbs, P::kAbsHat0X, 0}, kY0{P::kEvAbs, P::kAbsHat0Y, 0};
  const struct {
    const char* what;
    std::vector<int> held;
    std::vector<Event> events; // from a centred hat
  } cases[] = {
      {"up", {12}, {{P::kEvAbs, P::kAbsHat0Y, -1}}},
      {"right", {13}, {{P::kEvAbs, P::kAbsHat0X, 1}}},
      {"down", {14}, {{P::kEvAbs, P::kAbsHat0Y, 1}}},
      {"left", {15}, {{P::kEvAbs, P::kAbsHat0X, -1}}},
      {"down and left", {14, 15}, {{P::kEvAbs, P::kAbsHat0X, -1}, {P::kEvAbs, P::kAbsHat0Y, 1}}},
      {"up and down cancel", {12, 14}, {}},
      {"other buttons stay buttons", {0, 11}, {{P::kEvKey, 0x120, 1}, {P::kEvKey, 0x12B, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::array<uint8_t, TVirtualJoyState::kSize> block = state.Bytes();
    for (const int b : c.held) block[P::kDigitalOffset + static_cast<uint32_t>(b)] = 1;
    sink.events.clear();
    ASSERT_EQ(hat.Apply(kIoctlSetState, block.data(), block.size(), sink), BlockOutcome::Applied);
    std::vector<Event> expected = c.events;
    expected.push_back(kSync);
    EXPECT_EQ(sink.events, expected);
    // Back to centre: only what moved comes back, and no button 12..15 is ever pressed.
    sink.events.clear();
    ASSERT_EQ(hat.Apply(kIoctlSetState, state.Data(), TVirtualJoyState::kSize, sink), BlockOutcome::Applied);
    for (const Event& e : sink.events) {
      EXPECT_FALSE(e.type == P::kEvKey && e.code >= 0x12C) << e;
      if (e.type == P::kEvAbs) {
        EXPECT_TRUE(e == kX0 || e == kY0) << e;
      }
    }
  }
}

TEST_F(TranslatorTest, UndeclaredAxesAreNeverEmittedButXAndYAlwaysAre) {
  // Only Z (slot 2) and Dial (slot 7) chosen; X and Y come with any choice.
  VirtualJoyTranslator some(VirtualJoyOptions{.axes = 0x84});
  for (int slot = 0; slot < 8; ++slot) state.SetAnalog(slot, 1000 + slot);
  ASSERT_EQ(some.Apply(kIoctlSetState, state.Data(), TVirtualJoyState::kSize, sink), BlockOutcome::Applied);
  EXPECT_EQ(sink.events, (std::vector<Event>{Abs(0, 1000), Abs(1, 1001), Abs(2, 1002), Abs(7, 1007), kSync}));
}

TEST(VirtualJoyOptions, BlockRoundTripsAndRefusesStrangers) {
  for (const VirtualJoyOptions options :
       {VirtualJoyOptions{}, VirtualJoyOptions{.hatMode = true, .axes = 0x13}}) {
    uint8_t block[P::kOptionsSize];
    EncodeVirtualJoyOptions(options, block);
    EXPECT_EQ(DecodeVirtualJoyOptions(block, sizeof block), options);
    EXPECT_EQ(DecodeVirtualJoyOptions(block, sizeof block - 1), std::nullopt);
    block[0] ^= 1;
    EXPECT_EQ(DecodeVirtualJoyOptions(block, sizeof block), std::nullopt);
  }
  EXPECT_EQ(DecodeVirtualJoyOptions(nullptr, 8), std::nullopt);
  // A state block is no options block.
  TVirtualJoyState state;
  state.SetHeader();
  EXPECT_EQ(DecodeVirtualJoyOptions(state.Data(), TVirtualJoyState::kSize), std::nullopt);
}

TEST_F(TranslatorTest, RefusedRequestsEmitNothingAndChangeNothing) {
  state.SetAnalog(0, 500);
  std::array<uint8_t, 60> longer{};
  std::copy(state.Bytes().begin(), state.Bytes().end(), longer.begin());
  std::array<uint8_t, TVirtualJoyState::kSize> badSignature = state.Bytes();
  badSignature[3] = 'T';
  const struct {
    const char* what;
    uint32_t code;
    const void* in;
    uint32_t size;
    BlockOutcome outcome;
  } cases[] = {
      {"wrong code", 0x220004, state.Data(), 54, BlockOutcome::WrongCode},
      {"short block", kIoctlSetState, state.Data(), 53, BlockOutcome::ShortBlock},
      {"no block", kIoctlSetState, nullptr, 54, BlockOutcome::ShortBlock},
      {"wrong signature", kIoctlSetState, badSignature.data(), 54, BlockOutcome::BadSignature},
      {"longer block is fine", kIoctlSetState, longer.data(), 60, BlockOutcome::Applied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualJoyTranslator fresh;
    sink.events.clear();
    EXPECT_EQ(fresh.Apply(c.code, c.in, c.size, sink), c.outcome);
    if (c.outcome == BlockOutcome::Applied) {
      EXPECT_EQ(sink.events, (std::vector<Event>{Abs(0, 500), kSync}));
    } else {
      EXPECT_TRUE(sink.events.empty());
      EXPECT_EQ(fresh.Axes()[0], 0);
    }
  }
}

TEST_F(TranslatorTest, FailedEmitIsReportedAndRetriedWithTheNextBlock) {
  state.SetAnalog(0, 100);
  state.SetAnalog(1, 200);
  sink.failAt = 1; // the second event fails
  ASSERT_EQ(Send(), BlockOutcome::EmitFailed);
  sink.failAt = -1;
  ASSERT_EQ(Send(), BlockOutcome::Applied);
  EXPECT_EQ(sink.events, (std::vector<Event>{Abs(1, 200), kSync}));
}

} // namespace
} // namespace zorvan
