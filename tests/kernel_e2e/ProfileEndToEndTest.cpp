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
// it in the second profile; button 2 steps between them. Pickup threshold 5 % (3277).
const std::string kSettings = MainSection(1, 0, 2) +
                              "[Mapping 0]\n0=Joy00,Axs00,Joy01,Axs00,False,True\n"
                                  "[Profile 0]\nName=Stick X\nStepButton=Joy00,Btn02\n"
                                  "[Mapping 1]\n0=Joy00,Axs01,Joy01,Axs00,False,True\n"
                                  "[Profile 1]\nName=Stick Y\nStepButton=Joy00,Btn02\n";
constexpr int kStepButton = 2;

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
  }
  void TearDown() override {
    if (program_ && HasFailure()) std::printf("program log:\n%s\n", program_->Process().Log().c_str());
  }
  void WaitForX(int32_t value, const char* when) {
    if (virtual_->AbsValue(ABS_X) != value)
      virtual_->ReadUntil(kAnswerTimeout, [&](const InputFrame&) { return virtual_->AbsValue(ABS_X) == value; });
    EXPECT_EQ(virtual_->AbsValue(ABS_X), value) << "virtual X after " << when;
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
  stick_->SetButton(kStepButton, true);
  EXPECT_EQ(XMovesWhileQuiet(), "");
  stick_->SetButton(kStepButton, false);
  stick_->MoveAxis(ABS_X, 20000);
  EXPECT_EQ(XMovesWhileQuiet(), "") << "stick X was handed over";
  EXPECT_EQ(virtual_->AbsValue(ABS_X), 10000);
  std::printf("[ kernel ] after the step: virtual X holds %d\n", virtual_->AbsValue(ABS_X));

  // Within the threshold of 10000: picked up, and followed from then on.
  stick_->MoveAxis(ABS_Y, 12000);
  WaitForX(12000, "stick Y near the held value");
  stick_->MoveAxis(ABS_Y, 30000);
  WaitForX(30000, "stick Y after pickup");

  // Step back: stick X (20000) is far from 30000 and waits; it takes over when near.
  stick_->SetButton(kStepButton, true);
  EXPECT_EQ(XMovesWhileQuiet(), "");
  stick_->SetButton(kStepButton, false);
  stick_->MoveAxis(ABS_Y, 40000);
  EXPECT_EQ(XMovesWhileQuiet(), "") << "stick Y was handed back";
  stick_->MoveAxis(ABS_X, 29000);
  WaitForX(29000, "stick X near the held value");
}

} // namespace
