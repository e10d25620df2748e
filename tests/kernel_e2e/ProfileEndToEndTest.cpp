// The built program switching profiles by a button on a uinput stick: the new profile's axis
// takes virtual slot 0 over only once it comes near the value the slot holds.
#include "ChildProcess.h"
#include "EvdevReader.h"
#include "NeedUinput.h"
#include "ProgramDevice.h"
#include "UinputStick.h"

#include <gtest/gtest.h>
#include <libevdev/libevdev.h>

#include <cstdio>
#include <map>

using namespace std::chrono_literals;
using namespace zorvan::kernel;

namespace {

// The stick has id 0, the virtual joystick id 1. "Stick X" drives virtual X, "Stick Y" drives
// it in the second profile; button 2 steps between them. Pickup threshold 5 % (3277). Only the
// second profile maps the stick's button 0 (held through the tests) to virtual button 0: the
// marker that shows which profile the relay runs.
const std::string kSettings = MainSection(1, 0, 2) +
                              "[Mapping 0]\n0=Joy00,Axs00,Joy01,Axs00,False,True\n"
                                  "[Profile 0]\nName=Stick X\nStepButton=Joy00,Btn02\n"
                                  "[Mapping 1]\n0=Joy00,Axs01,Joy01,Axs00,False,True\n"
                                  "[Buttons 1]\n0=Joy00,Btn00\n"
                                  "[Profile 1]\nName=Stick Y\nStepButton=Joy00,Btn02\n";
constexpr int kStepButton = 2;
constexpr int kMarkerButton = 0;

class ProfileEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    ZORVAN_NEED_UINPUT();
    const auto others = JoysticksPresent(UinputStick::kName);
    if (!others.empty()) GTEST_SKIP() << "another joystick is connected (" << others.front() << ")";
    stick_.emplace(32768);
    program_.emplace(ZORVAN_EXECUTABLE, kSettings);
    const auto node = FindInputDevice(kVirtualName, kVirtualVendor, kStartTimeout);
    ASSERT_TRUE(node.has_value()) << "no virtual joystick; program log:\n" << program_->Process().Log();
    virtual_.emplace(*node);
    WaitForX(32768, "start-up");
    stick_->SetButton(kMarkerButton, true);
  }
  void TearDown() override {
    if (program_ && HasFailure()) std::printf("program log:\n%s\n", program_->Process().Log().c_str());
  }
  void WaitForX(int32_t value, const char* when) {
    if (virtual_->AbsValue(ABS_X) != value)
      virtual_->ReadUntil(kAnswerTimeout, [&](const InputFrame&) { return virtual_->AbsValue(ABS_X) == value; });
    EXPECT_EQ(virtual_->AbsValue(ABS_X), value) << "virtual X after " << when;
  }
  // Waits until the marker shows the profile (1: the second); the frames read on the way stay
  // in Frames().
  bool WaitForProfile(int profile) {
    const int marker = profile == 1 ? 1 : 0;
    if (virtual_->KeyValue(BTN_TRIGGER) == marker) return true;
    return virtual_->ReadUntil(kAnswerTimeout, [&](const InputFrame& f) { return f.Key(BTN_TRIGGER) == marker; });
  }
  // The frames read since the last ClearFrames that gave virtual X this value.
  std::string XFramesAt(int32_t value) {
    std::string frames;
    for (const InputFrame& f : virtual_->Frames())
      if (f.Abs(ABS_X) == value) frames += f.Describe() + "\n";
    return frames;
  }
  // Frames that moved virtual X within the quiet window (expected: none).
  std::string XMovesWhileQuiet() {
    std::string moves;
    for (const InputFrame& f : virtual_->Collect(kQuietWindow))
      if (f.Abs(ABS_X).has_value()) moves += f.Describe() + "\n";
    return moves;
  }

  std::optional<UinputStick> stick_;
  std::optional<ProgramRun> program_;
  std::optional<EvdevReader> virtual_;
};

TEST_F(ProfileEndToEnd, TheStepButtonHandsSlotZeroToAnotherAxisWithPickup) {
  stick_->MoveAxis(ABS_X, 10000);
  WaitForX(10000, "stick X at 10000");
  stick_->MoveAxis(ABS_Y, 50000);
  EXPECT_EQ(XMovesWhileQuiet(), "") << "Y drives nothing in the first profile";

  // Step: Y, at 50000, is far from the 10000 virtual X holds, so X stays; X no longer drives.
  virtual_->ClearFrames();
  stick_->SetButton(kStepButton, true);
  ASSERT_TRUE(WaitForProfile(1)) << "no step to the second profile:\n" << Describe(virtual_->Frames());
  stick_->SetButton(kStepButton, false);
  stick_->MoveAxis(ABS_X, 20000);
  EXPECT_EQ(XMovesWhileQuiet(), "") << "stick X was handed over";
  EXPECT_EQ(virtual_->AbsValue(ABS_X), 10000);

  // Within the threshold of 10000: picked up, and followed from then on.
  stick_->MoveAxis(ABS_Y, 12000);
  WaitForX(12000, "stick Y near the held value");
  stick_->MoveAxis(ABS_Y, 30000);
  WaitForX(30000, "stick Y after pickup");

  // Step back: stick X (20000) is far from 30000 and waits; it takes over when near.
  virtual_->ClearFrames();
  stick_->SetButton(kStepButton, true);
  ASSERT_TRUE(WaitForProfile(0)) << "no step back:\n" << Describe(virtual_->Frames());
  stick_->SetButton(kStepButton, false);
  stick_->MoveAxis(ABS_Y, 40000);
  EXPECT_EQ(XMovesWhileQuiet(), "") << "stick Y was handed back";
  stick_->MoveAxis(ABS_X, 29000);
  WaitForX(29000, "stick X near the held value");
}

// A move in the very frame of the step press, and one in the frame right after it, go out
// through the profile the press steps to, never through the one it leaves; every press steps.
TEST_F(ProfileEndToEnd, AMoveRightAfterAStepPressNeverGoesThroughTheProfileLeft) {
  constexpr int kRounds = 8;
  int32_t held = 32768;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The axis leaving drives slot 0: it is brought near the held value, which picks it up.
    const int profile = round % 2;
    const unsigned leaving = profile == 0 ? ABS_X : ABS_Y, arriving = profile == 0 ? ABS_Y : ABS_X;
    // The axis arriving is far from the held value (it drives nothing yet), so it waits.
    stick_->MoveAxis(arriving, 10000);
    held = held > 32768 ? held - 1000 : held + 1000;
    stick_->MoveAxis(leaving, held);
    WaitForX(held, "the axis leaving picked up");

    virtual_->ClearFrames();
    const int32_t inTheFrame = held > 32768 ? 5000 : 60000, after = inTheFrame + 1000;
    stick_->SetButtonAndAxis(kStepButton, true, leaving, inTheFrame);
    stick_->MoveAxis(leaving, after);
    ASSERT_TRUE(WaitForProfile(1 - profile)) << "the press did not step:\n" << Describe(virtual_->Frames());
    stick_->SetButton(kStepButton, false);
    (void)virtual_->Collect(kQuietWindow);
    EXPECT_EQ(XFramesAt(inTheFrame), "") << "the move in the press's frame went out through the profile left";
    EXPECT_EQ(XFramesAt(after), "") << "the move after the press went out through the profile left";
    EXPECT_EQ(virtual_->AbsValue(ABS_X), held);
  }
}

} // namespace
