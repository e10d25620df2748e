// The built program shaping and merging a uinput stick's axes on their way to the virtual
// joystick: the values a game reads are the shape's, worked out by hand.
#include "ChildProcess.h"
#include "EvdevReader.h"
#include "NeedUinput.h"
#include "ProgramDevice.h"
#include "UinputStick.h"

#include <gtest/gtest.h>
#include <libevdev/libevdev.h>

#include <cstdio>
#include <map>

using namespace zorvan::kernel;

namespace {

// The stick has id 0, the virtual joystick id 1. Stick X drives virtual X through a 10 % low
// deadzone and expo 0.5; stick Y drives virtual Y merged with stick Z, bidirectional (two toe
// brakes into one rudder).
const std::string kSettings = MainSection(1, 0) +
                              "[Mapping 0]\n0=Joy00,Axs00,Joy01,Axs00,False,True\n"
                              "1=Joy00,Axs01,Joy01,Axs01,False,True\n"
                              "[Shapes 0]\n0=Dead,10,0,0,0,Expo,0.5\n"
                              "1=Merge,Bidirectional,Joy00,Axs02,False\n";

class ShapeEndToEnd : public ::testing::Test {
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
  }
  void TearDown() override {
    if (program_ && HasFailure()) std::printf("program log:\n%s\n", program_->Process().Log().c_str());
  }

  std::optional<UinputStick> stick_;
  std::optional<ProgramRun> program_;
  std::optional<EvdevReader> virtual_;
};

TEST_F(ShapeEndToEnd, AShapedAndAMergedAxisReachTheGameAsTheTablesGive) {
  // At rest the merge starts from both pedals' values, not from nothing: 32768 and 32768 meet at
  // the centre.
  ExpectAbsState(*virtual_, {{ABS_X, 32768}, {ABS_Y, 32768}}, "start-up");

  const struct {
    uint16_t stick;
    int value;
    std::map<uint16_t, int32_t> want;
  } steps[] = {
      // Halfway between the deadzone's edge (6554) and the centre is x = -0.5; expo 0.5 makes it
      // -0.3125 of the half.
      {ABS_X, 19661, {{ABS_X, 22528}}},
      {ABS_X, 6000, {{ABS_X, 0}}}, // inside the deadzone
      {ABS_X, 65535, {{ABS_X, 65535}}},
      // 32768 + floor((Y - Z) / 2).
      {ABS_Y, 65535, {{ABS_Y, 49151}, {ABS_X, 65535}}},
      {ABS_Y, 0, {{ABS_Y, 16384}}},
      {ABS_Z, 65535, {{ABS_Y, 0}}}, // the second pedal alone moves the rudder
      {ABS_Y, 65535, {{ABS_Y, 32768}}},
  };
  for (const auto& step : steps) {
    stick_->MoveAxis(step.stick, step.value);
    const std::string when = "stick " + AbsName(step.stick) + "=" + std::to_string(step.value);
    ExpectAbsState(*virtual_, step.want, when);
    std::printf("[ kernel ] %s -> virtual X %d, Y %d\n", when.c_str(), virtual_->AbsValue(ABS_X),
                virtual_->AbsValue(ABS_Y));
  }
  EXPECT_FALSE(virtual_->Dropped());
}

} // namespace
