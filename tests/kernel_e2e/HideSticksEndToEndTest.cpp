// The program with "hide the mapped sticks" on: while it relays, the stick's own event node
// and its joydev node are silent for every other reader; when the program ends they are not.
#include "ChildProcess.h"
#include "EvdevReader.h"
#include "Joydev.h"
#include "NeedUinput.h"
#include "ProgramDevice.h"
#include "UinputStick.h"

#include <gtest/gtest.h>
#include <libevdev/libevdev.h>

#include <csignal>
#include <optional>
#include <sys/wait.h>

using namespace std::chrono_literals;
using namespace zorvan::kernel;

namespace {

// The stick is the only joystick at start-up (id 0); its X drives the virtual X.
const std::string kSettings = MainSection(1, 0) +
                              "[Mapping 0]\n"
                              "0=Joy00,Axs00,Joy01,Axs00,False,True\n"
                              "[Virtual Joystick]\n"
                              "HideSticks=1\n";

TEST(HideSticksEndToEnd, TheRelayedStickIsHiddenFromOtherReadersUntilTheProgramEnds) {
  ZORVAN_NEED_UINPUT();
  const auto others = JoysticksPresent(UinputStick::kName);
  if (!others.empty()) GTEST_SKIP() << "another joystick is connected (" << others.front() << ")";
  UinputStick stick(32768);
  ProgramRun program(ZORVAN_EXECUTABLE, kSettings);
  const auto node = FindInputDevice(kVirtualName, kVirtualVendor, kStartTimeout);
  ASSERT_TRUE(node.has_value()) << "no virtual joystick; program log:\n" << program.Process().Log();
  EvdevReader virtualJoy(*node);
  // The grab is taken while the settings load, before the relay's first pass sends.
  ExpectAbsState(virtualJoy, {{ABS_X, 32768}}, "start-up");

  EvdevReader stickReader(stick.DevNode());
  const auto joydev = FindJoydev(UinputStick::kName);
  std::optional<JoydevReader> js;
  if (joydev) js.emplace(joydev->node);
  else std::printf("[ kernel ] no joydev node for the stick; only evdev is checked\n");

  stickReader.Discard();
  virtualJoy.ClearFrames();
  stick.MoveAxis(ABS_X, 0);
  EXPECT_TRUE(virtualJoy.ReadUntil(kAnswerTimeout, [](const InputFrame& f) { return f.Abs(ABS_X) == 0; }))
      << "the relay reads the grabbed stick";
  EXPECT_TRUE(stickReader.Collect(kQuietWindow).empty()) << "another evdev reader sees nothing";
  if (js) {
    EXPECT_FALSE(js->WaitAxis(0, -32767, kQuietWindow)) << "nor does joydev";
  }

  // Ending the program closes the stick, which releases the grab.
  const auto status = program.Process().Stop(SIGTERM, 20s);
  ASSERT_TRUE(status.has_value()) << "still running 20 s after SIGTERM";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeWaitStatus(*status);
  stick.MoveAxis(ABS_X, 65535);
  EXPECT_TRUE(stickReader.ReadUntil(kAnswerTimeout, [](const InputFrame& f) { return f.Abs(ABS_X) == 65535; }))
      << "the stick is seen again";
  if (js) {
    EXPECT_TRUE(js->WaitAxis(0, 32767, kAnswerTimeout));
  }
}

} // namespace
