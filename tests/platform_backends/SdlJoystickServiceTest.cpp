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
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zorvan {
namespace {

// Drives the SDL joystick service from device to component: the fixture attaches virtual joysticks
// to SDL, starts a service and a TJoystick on top of it, and compares what the component reports
// with the values set on the sticks. Most of the tests concern which id a stick gets when it is
// unplugged, replugged or met again in a second run, which is played by resetting the service and
// giving the saved table to a new one. Such a restart has to reset the old service first. The
// closing tests cover the demo motion and the platform factory without the fixture.
struct StickDesc {
  std::string name;
  int axes = 6;
  int buttons = 32;
  int hats = 0;
  uint16_t vendor = 0x1234;
  uint16_t product = 0x5678;
  int* updates = nullptr; // counts SDL's updates of the device
};

// Attaches and detaches SDL virtual joysticks; holds SDL's joystick subsystem for the test so
// that joysticks can exist before a service starts.
class SdlServiceTest : public ::testing::Test {
protected:
  // SDL counts the users of a subsystem, so this hold keeps joysticks alive while services come
  // and go within a test. A skip here still runs TearDown, which gives the hold back.
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    if (SDL_NumJoysticks() != 0) GTEST_SKIP() << "this machine has joysticks of its own; the slot tests need none";
  }
  void TearDown() override {
    for (auto it = attached_.rbegin(); it != attached_.rend(); ++it) Detach(*it);
    // The service has to go while SDL's joystick subsystem is still held.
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
    desc.nhats = static_cast<Uint16>(stick.hats);
    desc.vendor_id = stick.vendor;
    desc.product_id = stick.product;
    desc.name = stick.name.c_str();
    desc.userdata = stick.updates;
    // SDL wants a plain function pointer, so the lambda cannot capture and the counter travels
    // through userdata. The int must outlive the attached stick; a null pointer means nobody
    // counts.
    desc.Update = [](void* counter) {
      if (counter != nullptr) ++*static_cast<int*>(counter);
    };
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    // A device index shifts when other joysticks come or go, while the instance id stays with the
    // device, so the tests keep only the latter.
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
    // Our own reference, to set the virtual values through.
    handles_.push_back(SDL_JoystickOpen(index));
    attached_.push_back(instance);
    return instance;
  }

  // Closing drops only the fixture's reference; one held by a service stays with it. The index is
  // looked up afresh because it may have shifted since Attach. The id is taken by value, as
  // DetachAll passes an element of attached_ that the erase at the end removes.
  void Detach(SDL_JoystickID instance) {
    if (SDL_Joystick* j = SDL_JoystickFromInstanceID(instance)) SDL_JoystickClose(j);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == instance) SDL_JoystickDetachVirtual(i);
    std::erase(attached_, instance);
  }

  // SDL applies the value at its next joystick update, not at once. It finds the stick by instance
  // id only while it is open, which the reference taken in Attach ensures. A failed assertion
  // leaves just this helper, not the calling test.
  static void SetAxis(SDL_JoystickID instance, int axis, Sint16 value) {
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(SDL_JoystickFromInstanceID(instance), axis, value), 0);
  }
  static void SetButton(SDL_JoystickID instance, int button, bool down) {
    ASSERT_EQ(SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(instance), button,
                                           down ? SDL_PRESSED : SDL_RELEASED),
              0);
  }

  // The component is built on one particular service, so every new service needs a new component.
  // The new service is constructed before the assignment destroys the old one, hence the reset the
  // tests do before a restart.
  SdlJoystickService& StartService(bool demo = false) {
    service_ = std::make_unique<SdlJoystickService>(demo);
    joystick_ = std::make_unique<TJoystick>(*service_);
    return *service_;
  }

  // SDL's virtual joysticks have neither serial nor path, so the units that tell twins apart
  // come from units_, by instance.
  SdlJoystickService& StartServiceWithUnits() {
    // The map is searched when the service asks, so sticks attached after the start are found too.
    // A stick without an entry has an empty unit.
    service_ = std::make_unique<SdlJoystickService>(false, [this](int index, SDL_Joystick*) {
      const auto found = units_.find(SDL_JoystickGetDeviceInstanceID(index));
      return found != units_.end() ? found->second : std::string();
    });
    joystick_ = std::make_unique<TJoystick>(*service_);
    return *service_;
  }
  // The unit is known only after Attach has returned the instance id, and must be in the map
  // before the next query makes the service look at the new stick.
  SDL_JoystickID AttachWithUnit(const StickDesc& stick, const std::string& unit) {
    const SDL_JoystickID instance = Attach(stick);
    units_[instance] = unit;
    return instance;
  }
  void DetachAll() {
    while (!attached_.empty()) Detach(attached_.back());
  }
  // This is what a program would save between runs. Ids reserved for absent devices are included,
  // since they still have an identity; ids nobody holds are left out.
  JoyTable TableOf(JoystickService& service) {
    JoyTable table;
    for (int32_t id = 0; id < 16; ++id)
      if (JoyIdentity identity = service.Identity(id); !identity.Empty()) table.emplace_back(id, identity);
    return table;
  }
  // The id whose X axis reads the value just set on the stick, or -1.
  int32_t IdOf(SDL_JoystickID stick) {
    // Each call uses a new mark, so a value left on another stick by an earlier call cannot match.
    // The first is 2111, which the component reports as 2111 + 32768 = 34879. The cast lets the
    // sequence wrap within Sint16.
    static Sint16 mark = 1000;
    mark = static_cast<Sint16>(mark + 1111);
    SetAxis(stick, 0, mark);
    for (int32_t id = 0; id < 16; ++id) {
      if (!joystick_->IsPresent(id)) continue;
      // The component stays on the id that matched, so a test that goes on reading has to select
      // its own controller again.
      joystick_->SetController(id);
      if (joystick_->PositionX() == mark + 32768) return id;
    }
    return -1;
  }
  std::string NameAt(int32_t id) { return service_->Identity(id).name; }

  std::map<SDL_JoystickID, std::string> units_;

  // The component reports a failed read by throwing; this turns the exception back into the
  // service's code, with 0 for success.
  static uint32_t CodeOf(TJoystick& joy) {
    try {
      (void)joy.PressedButtons();
    } catch (const EJoystickError& e) {
      return e.Code();
    }
    return 0;
  }

  std::unique_ptr<SdlJoystickService> service_;
  // Declared after service_, so it is destroyed first when the fixture goes.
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
    // An id within 0..15 is valid even with nothing plugged in and reads as unplugged; anything
    // outside is a wrong parameter. Selecting a bad id does not fail, only reading from it does.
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
  // The sticks were attached in table order before the service started, so the id is also the row.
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
      // An axis the device lacks reports a maximum of 0, which sets it apart from a real axis at
      // rest.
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
  // The service adds 32768 to SDL's signed value, so 1234 becomes 34002 and -32768 becomes 0. No
  // tick is open here, so each read fetches the values just set.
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
  // Starting the service may already have updated the devices; only the updates from here on
  // matter.
  updates = 0;
  service.BeginTick();
  EXPECT_EQ(updates, 1);
  // The value waits inside SDL for the next update. If a query in the tick caused one, x would
  // change to 2000 + 32768 and the counter would rise.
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
  // The same name and ids make the same identity, so the new stick returns to slot 0 although its
  // SDL instance id is new.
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
    // Buttons 32 and 33 must vanish and not wrap round to bits 0 and 1: holding 4, 32 and 33 gives
    // 0x10, not 0x13.
    uint32_t mask;
  } cases[] = {{{}, 0}, {{0}, 1}, {{31}, 0x80000000u}, {{0, 31}, 0x80000001u}, {{4, 32, 33}, 0x10}};
  for (const auto& c : cases) {
    // Virtual buttons stay down until released, so those of the previous row are let go first.
    for (int b = 0; b < 34; ++b) SetButton(stick, b, false);
    for (const int b : c.held) SetButton(stick, b, true);
    EXPECT_EQ(joystick_->PressedButtons(), c.mask);
  }
}

TEST_F(SdlServiceTest, FirstHatReadsAsAnAngleOrCentred) {
  const SDL_JoystickID stick = Attach({.name = "Hat stick", .hats = 2});
  Attach({.name = "No hat"});
  StartService();
  // Up is angle 0, so a centred hat needs a value of its own and cannot be reported as 0.
  const struct {
    Uint8 hat;
    uint32_t pov;
  } cases[] = {
      {SDL_HAT_CENTERED, JOY_POVCENTERED}, {SDL_HAT_UP, 0},         {SDL_HAT_RIGHTUP, 4500},
      {SDL_HAT_RIGHT, 9000},               {SDL_HAT_RIGHTDOWN, 13500}, {SDL_HAT_DOWN, 18000},
      {SDL_HAT_LEFTDOWN, 22500},           {SDL_HAT_LEFT, 27000},   {SDL_HAT_LEFTUP, 31500},
  };
  joystick_->SetController(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.hat));
    ASSERT_EQ(SDL_JoystickSetVirtualHat(SDL_JoystickFromInstanceID(stick), 0, c.hat), 0);
    // The second hat is not the one reported.
    ASSERT_EQ(SDL_JoystickSetVirtualHat(SDL_JoystickFromInstanceID(stick), 1, SDL_HAT_LEFT), 0);
    EXPECT_EQ(joystick_->POV(), c.pov);
  }
  joystick_->SetController(1);
  EXPECT_EQ(joystick_->POV(), JOY_POVCENTERED);
}

// Each opposite pair is removed before the angle is chosen: up, down and left together leave only
// left, 27000.
TEST(PovFromSdlHat, OppositeDirectionsCancel) {
  EXPECT_EQ(PovFromSdlHat(SDL_HAT_UP | SDL_HAT_DOWN), JOY_POVCENTERED);
  EXPECT_EQ(PovFromSdlHat(SDL_HAT_UP | SDL_HAT_DOWN | SDL_HAT_LEFT), 27000u);
  EXPECT_EQ(PovFromSdlHat(SDL_HAT_LEFT | SDL_HAT_RIGHT | SDL_HAT_DOWN), 18000u);
}

TEST_F(SdlServiceTest, UnpluggedSlotWaitsForItsOwnDevice) {
  Attach({.name = "Pad A"});
  // The different product number gives this pad another GUID than Pad A, so the two differ in more
  // than their names.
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
  // The GUID contains the product number, so matching by name alone would wrongly give this pad id
  // 0.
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
  // SDL can still be asked because the fixture holds the subsystem after the service has gone.
  EXPECT_EQ(SDL_NumJoysticks(), 0) << "the demo joysticks leave with their service";
}

// ---- Ids kept across runs ----

TEST_F(SdlServiceTest, SecondRunGivesRememberedIdsWhateverTheOrder) {
  Attach({.name = "Stick", .product = 1});
  Attach({.name = "Throttle", .product = 2});
  Attach({.name = "Pedals", .product = 3});
  // The first run numbers the sticks in the order they were attached: Stick 0, Throttle 1, Pedals
  // 2.
  const JoyTable table = TableOf(StartService());
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[2].second.name, "Pedals");
  EXPECT_EQ(table[2].second.device.size(), 32u) << "SDL's GUID in hex";
  service_.reset();
  DetachAll();

  const SDL_JoystickID pedals = Attach({.name = "Pedals", .product = 3});
  const SDL_JoystickID throttle = Attach({.name = "Throttle", .product = 2});
  const SDL_JoystickID other = Attach({.name = "Wheel", .product = 4});
  const SDL_JoystickID stick = Attach({.name = "Stick", .product = 1});
  // The table is handed over before any id is asked for, so the remembered places are reserved
  // when the sticks are numbered.
  StartService().Remember(table);
  EXPECT_EQ(IdOf(stick), 0);
  EXPECT_EQ(IdOf(throttle), 1);
  EXPECT_EQ(IdOf(pedals), 2);
  EXPECT_EQ(IdOf(other), 3) << "a device never seen takes the lowest id nobody keeps";

  // Without a table the order of arrival decides, as before.
  service_.reset();
  StartService().Remember({});
  // The order is now Pedals, Throttle, Wheel, Stick, so the stick that had id 0 with the table
  // ends at 3.
  EXPECT_EQ(IdOf(pedals), 0);
  EXPECT_EQ(IdOf(stick), 3);
}

TEST_F(SdlServiceTest, TwinsAreToldApartBySerialOrPath) {
  const std::pair<std::string, std::string> cases[] = {
      {"serial:LEFT-0001", "serial:RIGHT-0002"},
      {"path:usb-0000:00:14.0-1/input0", "path:usb-0000:00:14.0-2/input0"},
  };
  for (const auto& [leftUnit, rightUnit] : cases) {
    SCOPED_TRACE(leftUnit);
    const StickDesc twin{.name = "Twin Stick", .product = 7};
    SDL_JoystickID left = AttachWithUnit(twin, leftUnit);
    SDL_JoystickID right = AttachWithUnit(twin, rightUnit);
    const JoyTable table = TableOf(StartServiceWithUnits());
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].second.device, table[1].second.device) << "twins: one GUID, one name";
    service_.reset();
    DetachAll();

    // The twins arrive in the reverse order, so numbering by arrival would swap them; only the
    // unit can put them right.
    right = AttachWithUnit(twin, rightUnit);
    left = AttachWithUnit(twin, leftUnit);
    StartServiceWithUnits().Remember(table);
    EXPECT_EQ(IdOf(left), 0);
    EXPECT_EQ(IdOf(right), 1);

    // Replugged while running, in the other order, each returns to its own id.
    Detach(left);
    Detach(right);
    // The query lets the service see both sticks gone before either returns. Then the right one
    // comes first, with ids 0 and 1 both vacant, and has to pass over the lower id.
    EXPECT_FALSE(joystick_->IsPresent(0));
    right = AttachWithUnit(twin, rightUnit);
    EXPECT_EQ(IdOf(right), 1);
    left = AttachWithUnit(twin, leftUnit);
    EXPECT_EQ(IdOf(left), 0);
    service_.reset();
    DetachAll();
  }
}

TEST_F(SdlServiceTest, WhenAnAbsentRememberedDeviceLendsItsId) {
  // The kept device is "Pad" with the unit in the first column; the arrival has the second.
  const struct {
    const char* keptUnit;
    const char* arrivingUnit;
    int32_t id;
  } cases[] = {
      {"path:usb-1/input0", "path:usb-4/input0", 0}, // the same stick in another port
      {"path:usb-1/input0", "serial:X1", 0},
      {"", "serial:X1", 0},
      {"serial:X1", "serial:X2", 1}, // another stick of the same make: 0 stays reserved
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keptUnit) + " / " + c.arrivingUnit);
    // The probe exists only to obtain the GUID and name SDL gives such a pad; the unit under test
    // is then written into that identity.
    const SDL_JoystickID probe = Attach({.name = "Pad", .product = 5});
    JoyIdentity kept = TableOf(StartService()).at(0).second;
    service_.reset();
    Detach(probe);
    kept.unit = c.keptUnit;

    const SDL_JoystickID pad = AttachWithUnit({.name = "Pad", .product = 5}, c.arrivingUnit);
    StartServiceWithUnits().Remember({{0, kept}});
    EXPECT_EQ(IdOf(pad), c.id);
    // The arrival's unit replaces the remembered one, so the next saved table holds the current
    // port or serial number.
    EXPECT_EQ(service_->Identity(c.id).unit, c.arrivingUnit) << "saved as it is now";
    service_.reset();
    DetachAll();
  }
}

TEST_F(SdlServiceTest, ReservedIdsAreSkippedAndForgettingMovesNoOtherId) {
  const JoyIdentity stick{"03000000aaaa00000100000000000000", "serial:S", "Old Stick"};
  const JoyIdentity pedals{"03000000aaaa00000200000000000000", "", "Old Pedals"};
  const SDL_JoystickID a = Attach({.name = "A", .product = 1});
  // The entries for 99 and -1 lie outside the sixteen slots and are ignored. Ids 0 and 2 are
  // reserved, so the first stick gets 1 and the next one 3.
  StartService().Remember({{0, stick}, {2, pedals}, {99, stick}, {-1, stick}});
  EXPECT_EQ(IdOf(a), 1);
  EXPECT_FALSE(joystick_->IsPresent(0));
  EXPECT_EQ(NameAt(0), "Old Stick") << "an absent device is still named";
  const SDL_JoystickID b = Attach({.name = "B", .product = 2});
  EXPECT_EQ(IdOf(b), 3);

  // The rows run in order on one service: id 0 can be forgotten once, and the second attempt finds
  // nothing there.
  const struct {
    int32_t id;
    bool forgotten;
  } forgets[] = {{1, false} /* present */, {5, false} /* names none */, {16, false},
                 {-1, false}, {0, true}, {0, false} /* already */};
  for (const auto& f : forgets) EXPECT_EQ(service_->Forget(f.id), f.forgotten) << f.id;
  EXPECT_TRUE(service_->Identity(0).Empty());
  EXPECT_EQ(NameAt(2), "Old Pedals");
  EXPECT_EQ(IdOf(a), 1);
  EXPECT_EQ(IdOf(b), 3);
  const SDL_JoystickID c = Attach({.name = "C", .product = 3});
  EXPECT_EQ(IdOf(c), 0) << "the forgotten id is free again";
}

TEST_F(SdlServiceTest, VirtualJoysticksHaveNoUnitSoTheirTwinsGoByOrder) {
  // SDL's virtual joysticks carry neither serial nor path (hence the unit reader above); the
  // default reader must cope with both missing.
  Attach({.name = "Twin"});
  Attach({.name = "Twin"});
  StartService();
  EXPECT_EQ(SdlJoystickService::DeviceUnit(0, handles_[0]), "");
  // With equal identities the saved table holds the same entry twice. Each entry must still take
  // one stick, so that both ids are present after the restart.
  EXPECT_EQ(service_->Identity(0), service_->Identity(1));
  const JoyTable table = TableOf(*service_);
  service_.reset();
  StartService().Remember(table);
  EXPECT_TRUE(joystick_->IsPresent(0));
  EXPECT_TRUE(joystick_->IsPresent(1));
}

TEST(DemoMotion, AxesSwingSlowlyAndTheFirstButtonBlinks) {
  for (int demo = 0; demo < 2; ++demo) {
    for (int axis = 0; axis < 3; ++axis) {
      // The limits start at the opposite extremes so that the first sample replaces both.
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
      // Under 200 per 5 ms step means a sweep across the whole range of 65535 takes more than 1.6
      // seconds.
      EXPECT_LT(biggestStep, 200) << "moves slowly";
    }
    int presses = 0;
    bool was = false;
    for (uint32_t ms = 0; ms <= 20000; ms += 5) {
      const bool held = DemoButtonHeld(demo, ms);
      // Counts the moments the button goes down, not the samples in which it is held. Between 3
      // and 8 presses in 20 seconds are accepted.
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
  // Tied to the name of the test program: renaming that target means changing this line.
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
  // Both the value 0 and a missing variable must leave the demo sticks out, so the two are tried
  // separately.
  ASSERT_EQ(setenv("ZORVAN_DEMO_JOYSTICKS", "0", 1), 0);
  const auto withoutDemo = names();
  EXPECT_FALSE(has(withoutDemo, "Zorvan Demo Stick"));
  ASSERT_EQ(unsetenv("ZORVAN_DEMO_JOYSTICKS"), 0);
  EXPECT_FALSE(has(names(), "Zorvan Demo Throttle"));

  auto channel = CreateDeviceChannel();
  ASSERT_NE(channel, nullptr);
  // The factory does return a channel; it is opening an unknown device name that fails, with the
  // invalid handle as its answer.
  EXPECT_EQ(channel->Open("\\\\.\\SomethingElse", 0, 0, 3, 0), kInvalidDeviceHandle);
}

} // namespace
} // namespace zorvan
