// The button map through the built program: a uinput stick's buttons and hat reach the virtual
// joystick as buttons, or in hat mode as a hat; the axes it declares are the ones chosen.
#include "ChildProcess.h"
#include "EvdevReader.h"
#include "Joydev.h"
#include "NeedUinput.h"
#include "ProgramDevice.h"
#include "UinputStick.h"

#include <gtest/gtest.h>
#include <libevdev/libevdev.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace zorvan::kernel;

namespace {

// The kernel numbers its input devices (/sys/class/input/inputN) in the order they are made
// and never gives a number twice: the highest one tells how many were made so far.
int HighestInputNumber() {
  int highest = -1;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/input")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("input", 0) == 0) highest = std::max(highest, std::stoi(name.substr(5)));
  }
  return highest;
}

// The input device number of an event node such as /dev/input/event7.
int InputNumberOf(const std::string& eventNode) {
  const std::filesystem::path device = std::filesystem::canonical(
      "/sys/class/input/" + std::filesystem::path(eventNode).filename().string() + "/device");
  return std::stoi(device.filename().string().substr(5));
}

// The stick is joystick 0. Its buttons 0 and 2 drive virtual buttons 0 and 3, its hat virtual
// buttons 12..15 (up, right, down, left); X is relayed so that the relay has an axis too.
const std::string kButtonSettings =
    MainSection(1, 4) +
    "[Mapping 0]\n"
    "0=Joy00,Axs00,Joy01,Axs00,False,True\n"
    "[Buttons 0]\n"
    "0=Joy00,Btn00\n"
    "3=Joy00,Btn02\n"
    "12=Joy00,Pov00,Up\n"
    "13=Joy00,Pov00,Right\n"
    "14=Joy00,Pov00,Down\n"
    "15=Joy00,Pov00,Left\n";
// Hat mode, and only X, Y and Z declared.
constexpr const char* kDeviceSection =
    "[Virtual Joystick]\n"
    "HatMode=1\n"
    "Axes=Axs00,Axs01,Axs02\n";

class ButtonRelayEndToEnd : public ::testing::Test {
protected:
  void Start(bool hatMode) {
    const auto others = JoysticksPresent(UinputStick::kName);
    if (!others.empty()) GTEST_SKIP() << "another joystick is connected (" << others.front()
                                      << "), so the test stick would not have id 0 in the program";
    stick_.emplace(32768);
    madeBefore_ = HighestInputNumber();
    program_.emplace(ZORVAN_EXECUTABLE, kButtonSettings + (hatMode ? kDeviceSection : ""));
    // Wait for the device of the chosen shape (should another shape come first, the test of
    // its number tells).
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (!virtual_ && std::chrono::steady_clock::now() < deadline) {
      const auto node = FindInputDevice(kVirtualName, kVirtualVendor, 1s);
      if (!node) continue;
      try {
        virtualNode_ = *node;
        virtual_.emplace(*node);
        if (virtual_->Has(EV_ABS, ABS_HAT0X) != hatMode) {
          virtual_.reset();
          std::this_thread::sleep_for(50ms);
        }
      } catch (const std::exception&) {
        virtual_.reset(); // gone between finding and opening
      }
    }
    ASSERT_TRUE(virtual_.has_value()) << "no virtual joystick of the chosen shape appeared; program log:\n"
                                      << program_->Process().Log();
  }

  void TearDown() override {
    if (program_ && HasFailure()) std::printf("program log:\n%s\n", program_->Process().Log().c_str());
  }

  // Waits for a frame in which `code` (a button when key, else an axis) takes `value`.
  bool Await(bool key, uint16_t code, int32_t value) {
    const auto holds = [&] { return (key ? virtual_->KeyValue(code) : virtual_->AbsValue(code)) == value; };
    return holds() || virtual_->ReadUntil(kAnswerTimeout, [&](const InputFrame&) { return holds(); });
  }

  void ExpectButtons(const std::vector<int>& held, const std::string& when) {
    // The last of them to change is waited for; then all sixteen must be as expected.
    for (const int b : held) EXPECT_TRUE(Await(true, static_cast<uint16_t>(BTN_TRIGGER + b), 1)) << b << " after " << when;
    for (int b = 0; b < 16; ++b) {
      const bool want = std::find(held.begin(), held.end(), b) != held.end();
      if (!want) Await(true, static_cast<uint16_t>(BTN_TRIGGER + b), 0);
      EXPECT_EQ(virtual_->KeyValue(static_cast<uint16_t>(BTN_TRIGGER + b)), want ? 1 : 0)
          << "BTN_TRIGGER+" << b << " after " << when;
    }
  }

  std::optional<UinputStick> stick_;
  std::optional<ProgramRun> program_;
  std::optional<EvdevReader> virtual_;
  std::string virtualNode_;
  int madeBefore_ = -1; // the highest input device number before the program started
};

TEST_F(ButtonRelayEndToEnd, ButtonsAndHatDirectionsReachTheVirtualButtons) {
  ZORVAN_NEED_UINPUT();
  Start(false);
  if (HasFatalFailure() || IsSkipped()) return;
  EXPECT_FALSE(virtual_->Has(EV_ABS, ABS_HAT0Y));
  for (const uint16_t a : {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ, ABS_THROTTLE, ABS_RUDDER})
    EXPECT_TRUE(virtual_->Has(EV_ABS, a)) << a;

  const struct {
    const char* what;
    std::vector<int> stickButtons;
    int hatX, hatY;
    std::vector<int> held;
  } cases[] = {
      {"button 0", {0}, 0, 0, {0}},
      {"buttons 0 and 2", {0, 2}, 0, 0, {0, 3}},
      {"unmapped button 1", {1}, 0, 0, {}},
      {"hat up", {}, 0, -1, {12}},
      {"hat right", {}, 1, 0, {13}},
      {"hat down and left", {}, -1, 1, {14, 15}},
      {"all released", {}, 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int b = 0; b < 3; ++b)
      stick_->SetButton(b, std::find(c.stickButtons.begin(), c.stickButtons.end(), b) != c.stickButtons.end());
    stick_->SetHat(c.hatX, c.hatY);
    ExpectButtons(c.held, c.what);
    std::printf("[ kernel ] %s -> virtual buttons", c.what);
    for (int b = 0; b < 16; ++b)
      if (virtual_->KeyValue(static_cast<uint16_t>(BTN_TRIGGER + b)) != 0) std::printf(" %d", b);
    std::printf("\n");
  }
}

TEST_F(ButtonRelayEndToEnd, HatModeShowsAHatAndOnlyTheChosenAxes) {
  ZORVAN_NEED_UINPUT();
  Start(true);
  if (HasFatalFailure() || IsSkipped()) return;
  // Declared: X, Y, Z and the hat; all sixteen buttons from BTN_TRIGGER, and no game pad code.
  const uint16_t declared[] = {ABS_X, ABS_Y, ABS_Z, ABS_HAT0X, ABS_HAT0Y};
  const uint16_t undeclared[] = {ABS_RX, ABS_RY, ABS_RZ, ABS_THROTTLE, ABS_RUDDER};
  for (const uint16_t a : declared) EXPECT_TRUE(virtual_->Has(EV_ABS, a)) << a;
  for (const uint16_t a : undeclared) EXPECT_FALSE(virtual_->Has(EV_ABS, a)) << a;
  // Made once, in the file's shape: no device of the default shape came and went first.
  EXPECT_EQ(InputNumberOf(virtualNode_), madeBefore_ + 1)
      << "input devices were made before the program's own";
  for (int b = 0; b < 16; ++b) EXPECT_TRUE(virtual_->Has(EV_KEY, static_cast<uint16_t>(BTN_TRIGGER + b))) << b;
  EXPECT_FALSE(virtual_->Has(EV_KEY, BTN_SOUTH));

  // joydev still takes it for a joystick, with the hat as its last two axes.
  const auto js = FindJoydev(kVirtualName);
  ASSERT_TRUE(js.has_value()) << "joydev made no /dev/input/js* node for the virtual joystick";
  std::printf("[ kernel ] %s: %d axes, %d buttons\n", js->node.c_str(), js->axes, js->buttons);
  EXPECT_EQ(js->axes, 5);
  EXPECT_EQ(js->buttons, 16);
  EXPECT_EQ(js->axisCodes, (std::vector<uint8_t>{ABS_X, ABS_Y, ABS_Z, ABS_HAT0X, ABS_HAT0Y}));
  JoydevReader joydev(js->node);

  // A button is still a button.
  stick_->SetButton(2, true);
  EXPECT_TRUE(Await(true, BTN_TRIGGER + 3, 1));
  stick_->SetButton(2, false);
  EXPECT_TRUE(Await(true, BTN_TRIGGER + 3, 0));

  const struct {
    const char* what;
    int x, y;
  } cases[] = {{"up", 0, -1}, {"right", 1, 0}, {"down and left", -1, 1}, {"centred", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    virtual_->ClearFrames();
    stick_->SetHat(c.x, c.y);
    EXPECT_TRUE(Await(false, ABS_HAT0X, c.x));
    EXPECT_TRUE(Await(false, ABS_HAT0Y, c.y));
    EXPECT_TRUE(joydev.WaitAxis(3, 32767 * c.x, kAnswerTimeout)) << "joydev axis 3 is " << joydev.Axis(3).value_or(-99999);
    EXPECT_TRUE(joydev.WaitAxis(4, 32767 * c.y, kAnswerTimeout)) << "joydev axis 4 is " << joydev.Axis(4).value_or(-99999);
    // The hat's buttons never move in hat mode.
    for (const auto& f : virtual_->Frames())
      for (int b = 12; b < 16; ++b) EXPECT_FALSE(f.Key(static_cast<uint16_t>(BTN_TRIGGER + b)).has_value()) << f.Describe();
    std::printf("[ kernel ] hat %s -> ABS_HAT0X=%d ABS_HAT0Y=%d, joydev axes 3,4 = %d,%d\n", c.what,
                virtual_->AbsValue(ABS_HAT0X), virtual_->AbsValue(ABS_HAT0Y), joydev.Axis(3).value_or(0),
                joydev.Axis(4).value_or(0));
  }
}

} // namespace
