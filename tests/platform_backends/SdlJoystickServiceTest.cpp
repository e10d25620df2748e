// The SDL joystick service driven through the joystick component, with SDL's own virtual
// joysticks standing in for hardware.
#include "Exception.h"
#include "PlatformFactory.h"
#include "SdlJoystickService.h"
#include "TJoystick.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace zorvan {
namespace {

struct StickDesc {
  std::string name;
  int axes = 6;
  int buttons = 32;
  uint16_t vendor = 0x1234;
  uint16_t product = 0x5678;
  int* updates = nullptr; // counts SDL's updates of the device
};

// Attaches and detaches SDL virtual joysticks; holds SDL's joystick subsystem for the test so
// that joysticks can exist before a service starts.
class SdlServiceTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    if (SDL_NumJoysticks() != 0) GTEST_SKIP() << "this machine has joysticks of its own; the slot tests need none";
  }
  void TearDown() override {
    for (auto it = attached_.rbegin(); it != attached_.rend(); ++it) Detach(*it);
    service_.reset();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }

  // Returns the SDL instance id of the new joystick.
  SDL_JoystickID Attach(const StickDesc& stick) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = static_cast<Uint16>(stick.axes);
    desc.nbuttons = static_cast<Uint16>(stick.buttons);
    desc.vendor_id = stick.vendor;
    desc.product_id = stick.product;
    desc.name = stick.name.c_str();
    desc.userdata = stick.updates;
    desc.Update = [](void* counter) {
      if (counter != nullptr) ++*static_cast<int*>(counter);
    };
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
    // Our own reference, to set the virtual values through.
    handles_.push_back(SDL_JoystickOpen(index));
    attached_.push_back(instance);
    return instance;
  }

  void Detach(SDL_JoystickID instance) {
    if (SDL_Joystick* j = SDL_JoystickFromInstanceID(instance)) SDL_JoystickClose(j);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == instance) SDL_JoystickDetachVirtual(i);
    std::erase(attached_, instance);
  }

  static void SetAxis(SDL_JoystickID instance, int axis, Sint16 value) {
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(SDL_JoystickFromInstanceID(instance), axis, value), 0);
  }
  static void SetButton(SDL_JoystickID instance, int button, bool down) {
    ASSERT_EQ(SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(instance), button,
                                           down ? SDL_PRESSED : SDL_RELEASED),
              0);
  }

  SdlJoystickService& StartService(bool demo = false) {
    service_ = std::make_unique<SdlJoystickService>(demo);
    joystick_ = std::make_unique<TJoystick>(*service_);
    return *service_;
  }

  static uint32_t CodeOf(TJoystick& joy) {
    try {
      (void)joy.PressedButtons();
    } catch (const EJoystickError& e) {
      return e.Code();
    }
    return 0;
  }

  std::unique_ptr<SdlJoystickService> service_;
  std::unique_ptr<TJoystick> joystick_;
  std::vector<SDL_JoystickID> attached_;
  std::vector<SDL_Joystick*> handles_;
};

TEST_F(SdlServiceTest, SixteenSlotsWithStartupJoysticksFirst) {
  Attach({.name = "Pad A"});
  Attach({.name = "Pad B"});
  StartService();
  TJoystick& joy = *joystick_;

  EXPECT_EQ(joy.DeviceCount(), 16u);
  const struct {
    int32_t id;
    uint32_t code;
  } cases[] = {{0, 0}, {1, 0}, {2, JOYERR_UNPLUGGED}, {15, JOYERR_UNPLUGGED},
               {16, JOYERR_PARMS}, {-1, JOYERR_PARMS}, {INT32_MIN, JOYERR_PARMS}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(joy.IsPresent(c.id), c.code == 0);
    joy.SetController(c.id);
    EXPECT_EQ(CodeOf(joy), c.code);
  }
  joy.SetController(0);
  EXPECT_EQ(joy.Capabilities().ProductName(), "Pad A");
  joy.SetController(1);
  EXPECT_EQ(joy.Capabilities().ProductName(), "Pad B");
}

TEST_F(SdlServiceTest, CapabilitiesFollowTheDevice) {
  const struct {
    StickDesc stick;
    std::string name;
    uint32_t axes, buttons;
  } cases[] = {
      {{.name = "Stick", .axes = 3, .buttons = 8, .vendor = 0xDEAD, .product = 0xBEF0}, "Stick", 3, 8},
      // The service reports six axes, 32 buttons and 31 characters of the name at most.
      {{.name = "A very long joystick name that goes on", .axes = 8, .buttons = 40}, "A very long joystick name that ", 6, 32},
      {{.name = "Nothing", .axes = 0, .buttons = 0}, "Nothing", 0, 0},
  };
  for (const auto& c : cases) Attach(c.stick);
  StartService();
  for (int32_t id = 0; id < 3; ++id) {
    const auto& c = cases[id];
    SCOPED_TRACE(c.name);
    joystick_->SetController(id);
    TCapabilities caps = joystick_->Capabilities();
    EXPECT_EQ(caps.Manufacturer(), c.stick.vendor);
    EXPECT_EQ(caps.Product(), c.stick.product);
    EXPECT_EQ(caps.ProductName(), c.name);
    EXPECT_EQ(caps.AxesCount(), c.axes);
    EXPECT_EQ(caps.ButtonCount(), c.buttons);
    const uint32_t maxima[6] = {caps.MaxX(), caps.MaxY(), caps.MaxZ(), caps.MaxR(), caps.MaxU(), caps.MaxV()};
    const uint32_t minima[6] = {caps.MinX(), caps.MinY(), caps.MinZ(), caps.MinR(), caps.MinU(), caps.MinV()};
    for (uint32_t a = 0; a < 6; ++a) {
      EXPECT_EQ(minima[a], 0u) << "axis " << a;
      EXPECT_EQ(maxima[a], a < c.axes ? 65535u : 0u) << "axis " << a;
    }
  }
}

TEST_F(SdlServiceTest, PositionsAreFreshAndShiftedToTheServiceRange) {
  const SDL_JoystickID stick = Attach({.name = "Stick", .axes = 4});
  StartService();
  TJoystick& joy = *joystick_;
  joy.SetController(0);
  const struct {
    Sint16 sdl;
    int32_t service;
  } cases[] = {{-32768, 0}, {-1, 32767}, {0, 32768}, {32767, 65535}, {1234, 34002}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sdl);
    for (int axis = 0; axis < 4; ++axis) SetAxis(stick, axis, c.sdl);
    EXPECT_EQ(joy.PositionX(), c.service);
    EXPECT_EQ(joy.PositionY(), c.service);
    EXPECT_EQ(joy.PositionZ(), c.service);
    EXPECT_EQ(joy.PositionR(), c.service);
    // Axes the device does not have read 0.
    EXPECT_EQ(joy.PositionU(), 0);
    EXPECT_EQ(joy.PositionV(), 0);
  }
}

TEST_F(SdlServiceTest, ATickReadsTheDevicesOnceAndAnswersFromThatReading) {
  int updates = 0;
  const SDL_JoystickID stick = Attach({.name = "Pad", .updates = &updates});
  SdlJoystickService& service = StartService();
  SetAxis(stick, 0, 1000);
  updates = 0;
  service.BeginTick();
  EXPECT_EQ(updates, 1);
  SetAxis(stick, 0, 2000); // moves while the tick runs
  JoyPos pos;
  JoyCaps caps;
  for (int query = 0; query < 20; ++query) {
    ASSERT_EQ(service.GetPos(0, JOY_RETURNX | JOY_RETURNBUTTONS, pos), 0u);
    EXPECT_EQ(pos.x, 1000u + 32768u) << "as the tick found it";
    ASSERT_EQ(service.GetCaps(0, caps), 0u);
  }
  EXPECT_EQ(updates, 1) << "one device update serves the whole tick";
  service.EndTick();

  // Outside a tick every query reads afresh.
  ASSERT_EQ(service.GetPos(0, JOY_RETURNX, pos), 0u);
  EXPECT_EQ(pos.x, 2000u + 32768u);
  EXPECT_EQ(updates, 2);

  // Unplugging between two ticks is seen by the next one, and the slot comes back with it.
  Detach(stick);
  service.BeginTick();
  EXPECT_EQ(service.GetPos(0, JOY_RETURNX, pos), JOYERR_UNPLUGGED);
  service.EndTick();
  Attach({.name = "Pad"});
  service.BeginTick();
  EXPECT_EQ(service.GetPos(0, JOY_RETURNX, pos), 0u);
  service.EndTick();
}

TEST_F(SdlServiceTest, ButtonMaskCoversTheFirst32Buttons) {
  const SDL_JoystickID stick = Attach({.name = "Many buttons", .buttons = 34});
  StartService();
  joystick_->SetController(0);
  const struct {
    std::vector<int> held;
    uint32_t mask;
  } cases[] = {{{}, 0}, {{0}, 1}, {{31}, 0x80000000u}, {{0, 31}, 0x80000001u}, {{4, 32, 33}, 0x10}};
  for (const auto& c : cases) {
    for (int b = 0; b < 34; ++b) SetButton(stick, b, false);
    for (const int b : c.held) SetButton(stick, b, true);
    EXPECT_EQ(joystick_->PressedButtons(), c.mask);
  }
}

TEST_F(SdlServiceTest, UnpluggedSlotWaitsForItsOwnDevice) {
  Attach({.name = "Pad A"});
  const SDL_JoystickID b = Attach({.name = "Pad B", .product = 2});
  StartService();
  TJoystick& joy = *joystick_;
  ASSERT_TRUE(joy.IsPresent(1));

  Detach(b);
  EXPECT_FALSE(joy.IsPresent(1));
  joy.SetController(1);
  try {
    (void)joy.PositionX();
    ADD_FAILURE() << "an unplugged joystick must not answer";
  } catch (const EJoystickError& e) {
    EXPECT_EQ(e.Code(), JOYERR_UNPLUGGED);
    EXPECT_STREQ(e.what(), "The specified joystick is not connected to the system.");
  }

  // A device not seen before takes the lowest free id, not the unplugged one's.
  Attach({.name = "Pad C", .product = 3});
  EXPECT_FALSE(joy.IsPresent(1));
  joy.SetController(2);
  EXPECT_EQ(joy.Capabilities().ProductName(), "Pad C");

  // The same device comes back under its old id.
  const SDL_JoystickID b2 = Attach({.name = "Pad B", .product = 2});
  SetAxis(b2, 0, 32767);
  ASSERT_TRUE(joy.IsPresent(1));
  joy.SetController(1);
  EXPECT_EQ(joy.Capabilities().ProductName(), "Pad B");
  EXPECT_EQ(joy.PositionX(), 65535);
  EXPECT_TRUE(joy.IsPresent(0));
}

TEST_F(SdlServiceTest, SameNameDifferentDeviceIsNotTheOldOne) {
  const SDL_JoystickID a = Attach({.name = "Pad", .product = 1});
  StartService();
  Detach(a);
  Attach({.name = "Pad", .product = 9}); // another GUID under the same name
  EXPECT_FALSE(joystick_->IsPresent(0));
  joystick_->SetController(1);
  EXPECT_EQ(joystick_->Capabilities().Product(), 9);
}

TEST_F(SdlServiceTest, DemoJoysticksOnlyWhenAsked) {
  StartService(false);
  for (int32_t id = 0; id < 16; ++id) EXPECT_FALSE(joystick_->IsPresent(id)) << id;
  service_.reset();

  StartService(true);
  TJoystick& joy = *joystick_;
  for (int32_t id = 0; id < 2; ++id) {
    ASSERT_TRUE(joy.IsPresent(id));
    joy.SetController(id);
    EXPECT_EQ(joy.Capabilities().ProductName(), SdlJoystickService::kDemoNames[id]);
    EXPECT_NE(joy.Capabilities().Manufacturer(), 0xDEAD) << "a demo must not pass for the virtual joystick";
    EXPECT_LE(joy.PositionX(), 65535);
  }
  EXPECT_FALSE(joy.IsPresent(2));
  service_.reset();
  EXPECT_EQ(SDL_NumJoysticks(), 0) << "the demo joysticks leave with their service";
}

TEST(DemoMotion, AxesSwingSlowlyAndTheFirstButtonBlinks) {
  for (int demo = 0; demo < 2; ++demo) {
    for (int axis = 0; axis < 3; ++axis) {
      int lo = 32767, hi = -32768, biggestStep = 0;
      int prev = DemoAxisValue(demo, axis, 0);
      for (uint32_t ms = 0; ms <= 20000; ms += 5) { // a 5 ms poll for 20 s
        const int v = DemoAxisValue(demo, axis, ms);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        biggestStep = std::max(biggestStep, std::abs(v - prev));
        prev = v;
      }
      EXPECT_LT(lo, -30000);
      EXPECT_GT(hi, 30000);
      EXPECT_LT(biggestStep, 200) << "moves slowly";
    }
    int presses = 0;
    bool was = false;
    for (uint32_t ms = 0; ms <= 20000; ms += 5) {
      const bool held = DemoButtonHeld(demo, ms);
      presses += held && !was ? 1 : 0;
      was = held;
    }
    EXPECT_GE(presses, 3);
    EXPECT_LE(presses, 8);
  }
}

TEST(PlatformFactory, LinuxBackendsAndExecutablePath) {
  const std::string path = ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_TRUE(path.ends_with("/test_platform_backends")) << path;

  // Other joysticks may be plugged in here, so look for the demos by name.
  const auto names = [] {
    auto service = CreateJoystickService();
    TJoystick joy(*service);
    std::vector<std::string> out;
    for (int32_t id = 0; id < static_cast<int32_t>(joy.DeviceCount()); ++id) {
      if (!joy.IsPresent(id)) continue;
      joy.SetController(id);
      out.push_back(joy.Capabilities().ProductName());
    }
    return out;
  };
  const auto has = [](const std::vector<std::string>& v, const char* name) {
    return std::find(v.begin(), v.end(), name) != v.end();
  };
  ASSERT_EQ(setenv("ZORVAN_DEMO_JOYSTICKS", "1", 1), 0);
  const auto withDemo = names();
  EXPECT_TRUE(has(withDemo, "Zorvan Demo Stick"));
  EXPECT_TRUE(has(withDemo, "Zorvan Demo Throttle"));
  ASSERT_EQ(setenv("ZORVAN_DEMO_JOYSTICKS", "0", 1), 0);
  const auto withoutDemo = names();
  EXPECT_FALSE(has(withoutDemo, "Zorvan Demo Stick"));
  ASSERT_EQ(unsetenv("ZORVAN_DEMO_JOYSTICKS"), 0);
  EXPECT_FALSE(has(names(), "Zorvan Demo Throttle"));

  auto channel = CreateDeviceChannel();
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->Open("\\\\.\\SomethingElse", 0, 0, 3, 0), kInvalidDeviceHandle);
}

} // namespace
} // namespace zorvan
