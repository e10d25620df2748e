// The built program between a uinput stick and a game's view of the virtual joystick, with
// nothing faked in between.
#include "ChildProcess.h"
#include "EvdevReader.h"
#include "Joydev.h"
#include "NeedUinput.h"
#include "ProgramDevice.h"
#include "UinputStick.h"

#include <gtest/gtest.h>
#include <libevdev/libevdev.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <linux/joystick.h>
#include <map>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace zorvan::kernel;

namespace {

// The stick is the only joystick when the program starts, so it has id 0; the program's own
// virtual joystick appears later and takes id 1. X -> X Axis, Y inverted -> Y Axis, R (ABS_RX)
// -> X Rotation / Y Rotation cycled by button index 4; indication of 4 ticks at 1 % (655),
// pickup threshold 5 % (3277).
const std::string kSettings =
    MainSection(1, 4) +
    "[Mapping 0]\n"
    "0=Joy00,Axs00,Joy01,Axs00,False,True\n"
    "1=Joy00,Axs01,Joy01,Axs01,True,True\n"
    "2=Joy00,Axs03,Joy01,Axs03,False,True\n"
    "3=Joy00,Axs03,Joy01,Axs04,False,False\n"
    "[Switches 0]\n"
    "0=Joy00,Btn04,0,2,3\n";
constexpr int kSwitchButton = 4;
constexpr int kStep = 655;

// An emulated processor starts Qt slowly; these bound waits for things that do happen.
std::string Code(uint16_t code) { return AbsName(code); }

class RelayEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    ZORVAN_NEED_UINPUT();
    // The settings name the stick by id 0, which it has only as the one joystick at start-up.
    const auto others = JoysticksPresent(UinputStick::kName);
    if (!others.empty()) GTEST_SKIP() << "another joystick is connected (" << others.front()
                                      << "), so the test stick would not have id 0 in the program";
    stick_.emplace(32768);
    program_.emplace(ZORVAN_EXECUTABLE, kSettings);
    const auto node = FindInputDevice(kVirtualName, kVirtualVendor, kStartTimeout);
    ASSERT_TRUE(node.has_value()) << "the program's virtual joystick never appeared; program log:\n"
                                  << program_->Process().Log();
    virtual_.emplace(*node);
    EXPECT_EQ(virtual_->Product(), kVirtualProduct);
    // The relay starts on: its first tick takes the stick's centre (Y inverted).
    ExpectState({{ABS_X, 32768}, {ABS_Y, 32767}, {ABS_RX, 32768}, {ABS_RY, 0}}, "start-up");
  }

  void TearDown() override {
    if (program_ && HasFailure()) std::printf("program log:\n%s\n", program_->Process().Log().c_str());
  }

  // Waits until the virtual joystick holds these values.
  void ExpectState(const std::map<uint16_t, int32_t>& want, const std::string& when) {
    ExpectAbsState(*virtual_, want, when);
  }

  // Moves one stick axis and returns the first frame of the virtual joystick that carries `outCode`.
  InputFrame MoveAndRead(uint16_t stickCode, int value, uint16_t outCode) {
    virtual_->ClearFrames();
    stick_->MoveAxis(stickCode, value);
    const bool seen = virtual_->ReadUntil(kAnswerTimeout, [&](const InputFrame& f) { return f.Abs(outCode).has_value(); });
    EXPECT_TRUE(seen) << "no " << Code(outCode) << " after stick " << Code(stickCode) << "=" << value;
    const InputFrame frame = seen ? virtual_->Frames().back() : InputFrame{};
    std::printf("[ kernel ] stick %s=%d -> virtual %s\n", Code(stickCode).c_str(), value, frame.Describe().c_str());
    return frame;
  }

  // The virtual joystick's frames within the quiet window (expected: none).
  std::vector<InputFrame> Quiet() { return virtual_->Collect(kQuietWindow); }

  // The values of `code` in the next `count` frames that carry it; fewer when they do not come.
  std::vector<int32_t> Series(uint16_t code, size_t count, std::vector<InputFrame>& frames) {
    std::vector<int32_t> values;
    virtual_->ReadUntil(kAnswerTimeout, [&](const InputFrame& f) {
      frames.push_back(f);
      if (auto v = f.Abs(code)) values.push_back(*v);
      return values.size() >= count;
    });
    return values;
  }

  std::optional<UinputStick> stick_;
  std::optional<ProgramRun> program_;
  std::optional<EvdevReader> virtual_;
};

TEST_F(RelayEndToEnd, AxesFollowTheStickWithYInvertedAndStillAxesStaySilent) {
  struct Case { uint16_t stick; int value; uint16_t out; int32_t expected; };
  const Case cases[] = {
      {ABS_X, 1000, ABS_X, 1000},     {ABS_X, 65535, ABS_X, 65535}, {ABS_X, 0, ABS_X, 0},
      {ABS_Y, 1000, ABS_Y, 64535},    {ABS_Y, 0, ABS_Y, 65535},     {ABS_Y, 65535, ABS_Y, 0},
      {ABS_RX, 12345, ABS_RX, 12345},
  };
  for (const Case& c : cases) {
    const InputFrame frame = MoveAndRead(c.stick, c.value, c.out);
    EXPECT_EQ(frame.Abs(c.out), c.expected) << Code(c.stick) << "=" << c.value;
    // Only the moved axis is in the frame: the relay writes no still axis.
    EXPECT_EQ(frame.events.size(), 1u) << frame.Describe();
  }
  // Axes the stick has but no row maps (Z, RY as a source, RZ) move nothing.
  for (const uint16_t unmapped : {ABS_Z, ABS_RY, ABS_RZ}) stick_->MoveAxis(unmapped, 5000);
  const auto frames = Quiet();
  EXPECT_TRUE(frames.empty()) << "the virtual joystick changed with no mapped axis moving:\n" << Describe(frames);
  ExpectState({{ABS_X, 0}, {ABS_Y, 0}, {ABS_RX, 12345}, {ABS_RY, 0}, {ABS_Z, 0}}, "the unmapped moves");
  EXPECT_FALSE(virtual_->Dropped());
}

TEST_F(RelayEndToEnd, VirtualJoystickIsAJoystickToTheLegacyInterfaceToo) {
  const auto js = FindJoydev(kVirtualName);
  ASSERT_TRUE(js.has_value()) << "joydev made no /dev/input/js* node for the virtual joystick";
  std::printf("[ kernel ] %s: \"%s\", %d axes, %d buttons\n", js->node.c_str(), js->name.c_str(), js->axes,
              js->buttons);
  EXPECT_EQ(js->axes, 8);
  EXPECT_EQ(js->buttons, 16);
}

TEST_F(RelayEndToEnd, SwitchButtonCyclesWithIndicationThenPickup) {
  EXPECT_EQ(MoveAndRead(ABS_RX, 40000, ABS_RX).Abs(ABS_RX), 40000);

  // To Y Rotation: never live, so its indication walks down from 3 steps to its last value 0,
  // one tick each, and X Rotation holds 40000.
  virtual_->ClearFrames();
  stick_->SetButton(kSwitchButton, true);
  std::vector<InputFrame> frames;
  const auto toRy = Series(ABS_RY, 4, frames);
  std::printf("[ kernel ] switch to Y Rotation, indication:\n%s", Describe(frames).c_str());
  EXPECT_EQ(toRy, (std::vector<int32_t>{3 * kStep, 2 * kStep, kStep, 0}));
  for (const auto& f : frames) EXPECT_FALSE(f.Abs(ABS_RX).has_value()) << f.Describe();

  // Waiting for pickup: R stands at 40000, far from 0, so nothing is written, also on release.
  stick_->SetButton(kSwitchButton, false);
  auto quiet = Quiet();
  EXPECT_TRUE(quiet.empty()) << Describe(quiet);

  // Within the threshold of 0: picked up, and followed from then on.
  auto frame = MoveAndRead(ABS_RX, 2000, ABS_RY);
  EXPECT_EQ(frame.Abs(ABS_RY), 2000);
  EXPECT_FALSE(frame.Abs(ABS_RX).has_value()) << frame.Describe();
  EXPECT_EQ(MoveAndRead(ABS_RX, 2500, ABS_RY).Abs(ABS_RY), 2500);

  // Back to X Rotation: its last value 40000 lies above the middle, so the indication comes
  // from below.
  frames.clear();
  stick_->SetButton(kSwitchButton, true);
  const auto toRx = Series(ABS_RX, 4, frames);
  std::printf("[ kernel ] switch back to X Rotation, indication:\n%s", Describe(frames).c_str());
  EXPECT_EQ(toRx, (std::vector<int32_t>{40000 - 3 * kStep, 40000 - 2 * kStep, 40000 - kStep, 40000}));
  for (const auto& f : frames) EXPECT_FALSE(f.Abs(ABS_RY).has_value()) << f.Describe();
  stick_->SetButton(kSwitchButton, false);

  // R at 2500 is far from 40000: held. 41000 is within 3277 of it: picked up.
  quiet = Quiet();
  EXPECT_TRUE(quiet.empty()) << Describe(quiet);
  frame = MoveAndRead(ABS_RX, 41000, ABS_RX);
  EXPECT_EQ(frame.Abs(ABS_RX), 41000);
  EXPECT_FALSE(frame.Abs(ABS_RY).has_value()) << frame.Describe();
  ExpectState({{ABS_RX, 41000}, {ABS_RY, 2500}}, "the second pickup");
}

TEST_F(RelayEndToEnd, CloseRequestEndsTheProgramCleanlyAndRemovesTheDevice) {
  EXPECT_EQ(MoveAndRead(ABS_X, 20000, ABS_X).Abs(ABS_X), 20000);
  const auto status = program_->Process().Stop(SIGTERM, 20s);
  ASSERT_TRUE(status.has_value()) << "still running 20 s after SIGTERM";
  std::printf("[ kernel ] program ended after SIGTERM: %s\n", DescribeWaitStatus(*status).c_str());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeWaitStatus(*status);

  EXPECT_FALSE(virtual_->ReadUntil(5s, nullptr));
  EXPECT_TRUE(virtual_->Gone()) << "the virtual joystick's node still answers";
  EXPECT_FALSE(FindInputDevice(kVirtualName, kVirtualVendor, 0ms).has_value());
  // Nothing is saved on exit.
  EXPECT_EQ(program_->SettingsText(), kSettings);
}

} // namespace
