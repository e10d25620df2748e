// The built program keeps a joystick's id for the same physical stick across restarts in
// another order, tells twins apart by their physical place, and relays the other sticks while
// one is unplugged.
#include "ChildProcess.h"
#include "EvdevReader.h"
#include "IniFile.h"
#include "JoystickTable.h"
#include "NeedUinput.h"
#include "ProgramDevice.h"
#include "SdlJoystickService.h"
#include "UinputStick.h"

#include <gtest/gtest.h>
#include <libevdev/libevdev.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using namespace zorvan::kernel;

namespace {

// Stick A's X drives the virtual X Axis, stick B's X the Y Axis; no indication, pickup
// threshold 5 % (3277).
std::string Settings(int32_t idA, int32_t idB) {
  char text[512];
  std::snprintf(text, sizeof text,
                "[Mapping 0]\n0=Joy%02d,Axs00,Joy15,Axs00,False,True\n"
                "1=Joy%02d,Axs00,Joy15,Axs01,False,True\n",
                static_cast<int>(idA), static_cast<int>(idB));
  return MainSection(1, 0) + text;
}

struct Look {
  std::string name, phys;
};

class JoystickIds : public ::testing::Test {
protected:
  void SetUp() override {
    ZORVAN_NEED_UINPUT();
    // What the program is started with; set here too for the service this test runs itself.
    setenv("SDL_JOYSTICK_DISABLE_UDEV", "1", 1);
    const auto others = JoysticksPresent("\x01");
    if (!others.empty()) GTEST_SKIP() << "another joystick is connected (" << others.front() << ")";
  }
  void TearDown() override {
    if (program_ && HasFailure()) std::printf("program log:\n%s\n", program_->Process().Log().c_str());
  }

  // The id the service gives the stick: the one whose X reads a value only that stick holds.
  static int32_t IdIn(zorvan::SdlJoystickService& service, UinputStick& stick, int value) {
    stick.MoveAxis(ABS_X, value);
    const auto until = std::chrono::steady_clock::now() + kAnswerTimeout;
    while (std::chrono::steady_clock::now() < until) {
      for (int32_t id = 0; id < zorvan::SdlJoystickService::kSlotCount; ++id) {
        zorvan::JoyPos pos;
        if (service.GetPos(id, zorvan::JOY_RETURNX, pos) == 0 && pos.x == static_cast<uint32_t>(value))
          return id;
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }

  // What a Save in a run with these sticks writes: the mapping by their ids and the table.
  std::string SavedWith(UinputStick& a, UinputStick& b) {
    zorvan::SdlJoystickService service;
    const int32_t idA = IdIn(service, a, 11111);
    const int32_t idB = IdIn(service, b, 22222);
    EXPECT_GE(idA, 0);
    EXPECT_GE(idB, 0);
    std::printf("[ kernel ] first run: A has id %d (%s), B id %d (%s)\n", idA,
                zorvan::IdentityText(service.Identity(idA)).c_str(), idB,
                zorvan::IdentityText(service.Identity(idB)).c_str());
    const std::string path = folder_.Path() + "/saved.ini";
    std::ofstream(path, std::ios::binary) << Settings(idA, idB);
    zorvan::TIniFile ini(path);
    zorvan::WriteJoystickTable(ini, zorvan::KnownJoysticks(service, zorvan::SdlJoystickService::kSlotCount));
    ini.UpdateFile();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void Start(const std::string& settings) {
    program_.emplace(ZORVAN_EXECUTABLE, settings);
    const auto node = FindInputDevice(kVirtualName, kVirtualVendor, kStartTimeout);
    ASSERT_TRUE(node.has_value()) << "the program's virtual joystick never appeared; program log:\n"
                                  << program_->Process().Log();
    virtual_.emplace(*node);
  }

  // Waits until the virtual joystick holds these values.
  void ExpectState(const std::map<uint16_t, int32_t>& want, const std::string& when) {
    ExpectAbsState(*virtual_, want, when);
  }

  TempFolder folder_;
  std::optional<ProgramRun> program_;
  std::optional<EvdevReader> virtual_;
};

TEST_F(JoystickIds, RestartWithTheSticksPluggedInTheOtherOrderKeepsTheMapping) {
  const struct {
    const char* what;
    Look a, b;
  } cases[] = {
      {"two different sticks", {"Zorvan Test Stick", ""}, {"Zorvan Test Throttle", ""}},
      // One name and one set of ids: only the USB place tells them apart.
      {"twins", {"Zorvan Test Twin", "usb-0000:00:1d.0-1/input0"}, {"Zorvan Test Twin", "usb-0000:00:1d.0-2/input0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string saved;
    {
      UinputStick a(32768, c.a.name, c.a.phys);
      UinputStick b(32768, c.b.name, c.b.phys);
      saved = SavedWith(a, b);
    }
    // The other order: B comes first, so with SDL's order alone it would take A's id.
    UinputStick b(32768, c.b.name, c.b.phys);
    UinputStick a(32768, c.a.name, c.a.phys);
    Start(saved);
    if (HasFatalFailure()) return;
    const struct {
      UinputStick* stick;
      int value;
      std::map<uint16_t, int32_t> want;
    } moves[] = {
        {&a, 1000, {{ABS_X, 1000}, {ABS_Y, 32768}}},
        {&b, 2000, {{ABS_X, 1000}, {ABS_Y, 2000}}},
        {&a, 60000, {{ABS_X, 60000}, {ABS_Y, 2000}}},
    };
    for (const auto& m : moves) {
      m.stick->MoveAxis(ABS_X, m.value);
      ExpectState(m.want, std::string(m.stick == &a ? "A" : "B") + " X=" + std::to_string(m.value));
    }
    program_.reset();
    virtual_.reset();
  }
}

TEST_F(JoystickIds, UnpluggedStickHoldsWhileTheOtherRelaysAndReturnsWithPickup) {
  std::optional<UinputStick> a(std::in_place, 32768, "Zorvan Test Stick", "");
  UinputStick b(32768, "Zorvan Test Throttle", "");
  std::string saved;
  {
    zorvan::SdlJoystickService service;
    const int32_t idA = IdIn(service, *a, 11111);
    const int32_t idB = IdIn(service, b, 22222);
    ASSERT_GE(idA, 0);
    ASSERT_GE(idB, 0);
    saved = Settings(idA, idB); // no table: the ids of this run's order
  }
  Start(saved);
  if (HasFatalFailure()) return;
  a->MoveAxis(ABS_X, 20000);
  b.MoveAxis(ABS_X, 30000);
  ExpectState({{ABS_X, 20000}, {ABS_Y, 30000}}, "both present");

  a.reset(); // unplugged
  for (const int value : {31000, 32000, 33000}) {
    b.MoveAxis(ABS_X, value);
    ExpectState({{ABS_X, 20000}, {ABS_Y, value}}, "B moved while A is away");
  }

  // Back, with its lever far from where it was left: held until it comes within 5 %.
  a.emplace(60000, "Zorvan Test Stick", "");
  b.MoveAxis(ABS_X, 34000);
  ExpectState({{ABS_X, 20000}, {ABS_Y, 34000}}, "A returned far away");
  a->MoveAxis(ABS_X, 21000);
  ExpectState({{ABS_X, 21000}, {ABS_Y, 34000}}, "A picked up");
  a->MoveAxis(ABS_X, 5000);
  ExpectState({{ABS_X, 5000}}, "A followed");
}

} // namespace
