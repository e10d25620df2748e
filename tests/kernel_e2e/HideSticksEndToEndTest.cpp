// The program with "hide the mapped sticks" on: while it relays, the stick's own event node
// and its joydev node are silent for every other reader; when the relay is switched off in the
// window, or the program ends, they are not.
#include "ChildProcess.h"
#include "EvdevReader.h"
#include "Joydev.h"
#include "NeedUinput.h"
#include "ProgramDevice.h"
#include "UinputStick.h"
#include "VirtualDisplay.h"

#include <gtest/gtest.h>
#include <libevdev/libevdev.h>

#include <csignal>
#include <functional>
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

// Moves the stick to fresh values until `seen` says the move got through, for a change that the
// program makes some time after the click that asked for it.
bool MovesGetThrough(UinputStick& stick, int32_t first, const std::function<bool(int32_t)>& seen) {
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
  for (int32_t v = first; std::chrono::steady_clock::now() < deadline; v += 97) {
    stick.MoveAxis(ABS_X, v);
    if (seen(v)) return true;
  }
  return false;
}

TEST(HideSticksEndToEnd, TheRelaySwitchReleasesTheStickAndTakesItAgain) {
  ZORVAN_NEED_UINPUT();
  const auto others = JoysticksPresent(UinputStick::kName);
  if (!others.empty()) GTEST_SKIP() << "another joystick is connected (" << others.front() << ")";
  VirtualDisplay display;
  if (!display.Ready()) {
    if (UinputRequired()) FAIL() << "no X display for the window: " << display.Failure();
    GTEST_SKIP() << "no X display for the window: " << display.Failure();
  }
  UinputStick stick(32768);
  ProgramRun program(ZORVAN_EXECUTABLE, kSettings, {}, display.Name());
  const auto node = FindInputDevice(kVirtualName, kVirtualVendor, kStartTimeout);
  ASSERT_TRUE(node.has_value()) << "no virtual joystick; program log:\n" << program.Process().Log();
  EvdevReader virtualJoy(*node);
  ExpectAbsState(virtualJoy, {{ABS_X, 32768}}, "start-up");
  std::string why;
  ASSERT_TRUE(display.Window("wait Zorvan 60", why)) << why << program.Process().Log();

  EvdevReader stickReader(stick.DevNode());
  const auto joydev = FindJoydev(UinputStick::kName);
  std::optional<JoydevReader> js;
  if (joydev) js.emplace(joydev->node);
  const auto relayedWithin = [&](int32_t v, std::chrono::milliseconds within) {
    return virtualJoy.ReadUntil(within, [v](const InputFrame& f) { return f.Abs(ABS_X) == v; });
  };
  const auto relayed = [&](int32_t v) { return relayedWithin(v, std::chrono::milliseconds(300)); };
  const auto seenByOthers = [&](int32_t v) {
    return stickReader.ReadUntil(std::chrono::milliseconds(300), [v](const InputFrame& f) { return f.Abs(ABS_X) == v; });
  };

  stickReader.Discard();
  stick.MoveAxis(ABS_X, 1000);
  EXPECT_TRUE(relayedWithin(1000, kAnswerTimeout));
  EXPECT_TRUE(stickReader.Collect(kQuietWindow).empty()) << "relaying: another evdev reader sees nothing";

  // The relay's switch ("On", right of the general settings, above Save Settings).
  ASSERT_TRUE(display.Window("click Zorvan 402 -159", why)) << why;
  EXPECT_TRUE(MovesGetThrough(stick, 20000, seenByOthers)) << "switched off: the stick is seen again";
  if (js) {
    stick.MoveAxis(ABS_X, 65535);
    EXPECT_TRUE(js->WaitAxis(0, 32767, kAnswerTimeout)) << "and joydev sees it";
  }
  virtualJoy.ClearFrames();
  stick.MoveAxis(ABS_X, 50000);
  EXPECT_FALSE(relayedWithin(50000, kQuietWindow)) << "switched off: nothing is relayed";

  ASSERT_TRUE(display.Window("click Zorvan 402 -159", why)) << why;
  EXPECT_TRUE(MovesGetThrough(stick, 30000, relayed)) << "switched on: the relay follows again";
  stickReader.Discard();
  std::optional<int> joydevBefore;
  if (js) {
    js->ReadPending();
    joydevBefore = js->Axis(0);
  }
  stick.MoveAxis(ABS_X, 0);
  EXPECT_TRUE(relayedWithin(0, kAnswerTimeout));
  EXPECT_TRUE(stickReader.Collect(kQuietWindow).empty()) << "and the stick is hidden again";
  if (js) {
    js->ReadPending();
    EXPECT_EQ(js->Axis(0), joydevBefore) << "from joydev too";
  }
}

} // namespace
