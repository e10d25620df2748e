// The program's relay wakes on the stick's frames: minimized, with nothing timed to do, it has
// no tick at all, so every answer below comes from a pass that a frame started. It also comes
// back to the stick's state after the kernel dropped events it could not keep.
#include "ChildProcess.h"
#include "EvdevReader.h"
#include "NeedUinput.h"
#include "ProgramDevice.h"
#include "UinputStick.h"

#include <gtest/gtest.h>
#include <libevdev/libevdev.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace zorvan::kernel;

namespace {

// X -> X Axis, Y -> Y Axis, button 0 -> virtual button 0; no indication. Z, RX.. and the other
// buttons are read from the same stick but map to nothing.
const std::string kSettings = MainSection(5, 0) +
                              "[Mapping 0]\n"
                              "0=Joy00,Axs00,Joy01,Axs00,False,True\n"
                              "1=Joy00,Axs01,Joy01,Axs01,False,True\n"
                              "[Buttons 0]\n"
                              "0=Joy00,Btn00\n";

class InputPassEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    ZORVAN_NEED_UINPUT();
    const auto others = JoysticksPresent(UinputStick::kName);
    if (!others.empty()) GTEST_SKIP() << "another joystick is connected (" << others.front() << ")";
    stick_.emplace(32768);
    program_.emplace(ZORVAN_EXECUTABLE, kSettings, std::vector<std::string>{"--minimized"});
    const auto node = FindInputDevice(kVirtualName, kVirtualVendor, kStartTimeout);
    ASSERT_TRUE(node.has_value()) << "no virtual joystick; program log:\n" << program_->Process().Log();
    virtual_.emplace(*node);
    ExpectAbsState(*virtual_, {{ABS_X, 32768}, {ABS_Y, 32768}}, "start-up");
  }
  void TearDown() override {
    if (program_ && HasFailure()) std::printf("program log:\n%s\n", program_->Process().Log().c_str());
  }

  std::optional<UinputStick> stick_;
  std::optional<ProgramRun> program_;
  std::optional<EvdevReader> virtual_;
};

TEST_F(InputPassEndToEnd, EachChangingFrameGivesOneFrameAndOthersGiveNone) {
  // One value per frame, each waited for, so that no two stick frames meet in one pass.
  const struct {
    uint16_t stick;
    int value;
    uint16_t out;
  } moves[] = {{ABS_X, 1000, ABS_X}, {ABS_Y, 2000, ABS_Y}, {ABS_X, 3000, ABS_X},
               {ABS_X, 65535, ABS_X}, {ABS_Y, 0, ABS_Y},   {ABS_X, 4321, ABS_X}};
  for (const auto& m : moves) {
    virtual_->ClearFrames();
    stick_->MoveAxis(m.stick, m.value);
    ASSERT_TRUE(virtual_->ReadUntil(kAnswerTimeout, [&](const InputFrame& f) { return f.Abs(m.out).has_value(); }))
        << AbsName(m.stick) << "=" << m.value << " was not relayed:\n" << Describe(virtual_->Frames());
    // A second frame for the same move would show within a moment (Collect keeps it in Frames).
    (void)virtual_->Collect(50ms);
    const std::vector<InputFrame>& all = virtual_->Frames();
    ASSERT_EQ(all.size(), 1u) << AbsName(m.stick) << "=" << m.value << ":\n" << Describe(all);
    EXPECT_EQ(all.front().Abs(m.out), m.value);
    EXPECT_EQ(all.front().events.size(), 1u) << all.front().Describe();
  }

  // Both mapped axes in one stick frame: one frame out, carrying both.
  virtual_->ClearFrames();
  stick_->MoveAxes({{ABS_X, 11111}, {ABS_Y, 22222}});
  ASSERT_TRUE(virtual_->ReadUntil(kAnswerTimeout, [](const InputFrame& f) { return f.Abs(ABS_Y).has_value(); }))
      << Describe(virtual_->Frames());
  (void)virtual_->Collect(50ms);
  ASSERT_EQ(virtual_->Frames().size(), 1u) << Describe(virtual_->Frames());
  EXPECT_EQ(virtual_->Frames().front().Abs(ABS_X), 11111);
  EXPECT_EQ(virtual_->Frames().front().Abs(ABS_Y), 22222);

  // Frames of the read stick that change nothing the relay writes.
  stick_->MoveAxis(ABS_Z, 100);
  stick_->MoveAxis(ABS_RX, 5000);
  stick_->SetButton(3, true);
  stick_->SetButton(3, false);
  stick_->SetHat(1, 0);
  const auto quiet = virtual_->Collect(kQuietWindow);
  EXPECT_TRUE(quiet.empty()) << "frames out with nothing changed:\n" << Describe(quiet);

  virtual_->ClearFrames();
  stick_->SetButton(0, true);
  EXPECT_TRUE(virtual_->ReadUntil(kAnswerTimeout, [](const InputFrame& f) { return f.Key(BTN_TRIGGER) == 1; }))
      << "the mapped button was not relayed:\n" << Describe(virtual_->Frames());
  EXPECT_EQ(virtual_->Frames().size(), 1u) << Describe(virtual_->Frames());
  EXPECT_FALSE(virtual_->Dropped());
}

// A press and its release in consecutive frames a millisecond apart: each reaches the virtual
// joystick in a frame of its own, in order, however the passes fall.
TEST_F(InputPassEndToEnd, APressAndItsReleaseInConsecutiveFramesEachGiveAFrame) {
  constexpr int kPresses = 50;
  virtual_->ClearFrames();
  int edges = 0;
  const auto count = [&](const InputFrame& f) {
    if (f.Key(BTN_TRIGGER).has_value()) ++edges;
    return edges == 2 * kPresses;
  };
  // Read while writing, so that this reader's own buffer never overflows.
  const auto readWhatCame = [&] { (void)virtual_->ReadUntil(0ms, count); };
  for (int i = 0; i < kPresses; ++i) {
    // The pace of the input, not a wait for the program.
    stick_->SetButton(0, true);
    std::this_thread::sleep_for(1ms);
    readWhatCame();
    stick_->SetButton(0, false);
    std::this_thread::sleep_for(1ms);
    readWhatCame();
  }
  const bool all = edges == 2 * kPresses || virtual_->ReadUntil(kAnswerTimeout, count);
  std::vector<int32_t> keys;
  for (const InputFrame& f : virtual_->Frames())
    if (const auto key = f.Key(BTN_TRIGGER)) keys.push_back(*key);
  ASSERT_TRUE(all) << keys.size() << " of " << 2 * kPresses << " edges reached the virtual joystick:\n"
                   << Describe(virtual_->Frames());
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], i % 2 == 0 ? 1 : 0) << "edge " << i;
  EXPECT_FALSE(virtual_->Dropped());
}

TEST_F(InputPassEndToEnd, AfterTheKernelDroppedEventsTheVirtualJoystickHoldsTheSticksFinalState) {
  // A reader of the stick that reads nothing during the flood, to show that events were lost.
  EvdevReader witness(stick_->DevNode());
  // Stopped, the program reads nothing either: thousands of frames overflow its buffer too.
  ASSERT_EQ(::kill(program_->Process().Pid(), SIGSTOP), 0);
  int x = 0;
  for (int i = 0; i < 3000; ++i) {
    x = (i * 7919) % 60000 + 1;
    stick_->MoveAxis(ABS_X, x);
    stick_->MoveAxis(ABS_Y, 65535 - x);
    stick_->SetButton(0, i % 2 == 1);
  }
  // The last state: X, Y and the button (down) from the final three frames.
  const int finalX = x;
  const int finalY = 65535 - x;
  ASSERT_EQ(::kill(program_->Process().Pid(), SIGCONT), 0);

  (void)witness.Collect(200ms);
  EXPECT_TRUE(witness.Dropped()) << "the flood did not overflow the kernel's buffer";
  // Each stick frame that is read is relayed in its own frame: X and Y reach their last values
  // a frame before the button does, so the wait is for all three.
  const auto final = [&] {
    return virtual_->AbsValue(ABS_X) == finalX && virtual_->AbsValue(ABS_Y) == finalY &&
           virtual_->KeyValue(BTN_TRIGGER) == 1;
  };
  if (!final()) (void)virtual_->ReadUntil(kAnswerTimeout, [&](const InputFrame&) { return final(); });
  EXPECT_EQ(virtual_->AbsValue(ABS_X), finalX);
  EXPECT_EQ(virtual_->AbsValue(ABS_Y), finalY);
  EXPECT_EQ(virtual_->KeyValue(BTN_TRIGGER), 1);

  // And the relay goes on as before.
  virtual_->ClearFrames();
  stick_->MoveAxis(ABS_X, 123);
  ExpectAbsState(*virtual_, {{ABS_X, 123}}, "a move after the flood");
}

} // namespace
