#include "Exception.h"
#include "FakeJoystickService.h"
#include "TJoystick.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace zorvan {
namespace {

using test::FakeJoystickService;

TEST(EJoystickError, MessageTable) {
  const std::pair<uint32_t, const char*> cases[] = {
      {2, "The specified joystick identifier is invalid."},
      {6, "The joystick driver is not present."},
      {11, "An invalid parameter was passed."},
      {165, "The specified joystick device identifier is invalid."},
      {166, "Cannot capture joystick input because a required service (such as a Windows timer) "
            "is unavailable."},
      {167, "The specified joystick is not connected to the system."},
      {1, "Unknown error 1."},
      {164, "Unknown error 164."},
      {0xFFFFFFFFu, "Unknown error 4294967295."}, // read as unsigned
  };
  for (const auto& [code, message] : cases) {
    const EJoystickError e(code);
    EXPECT_STREQ(e.what(), message) << code;
    EXPECT_EQ(e.Code(), code);
  }
}

TEST(TJoystick, EachReadIsOneQueryOfTheSelectedJoystick) {
  FakeJoystickService service(3);
  service.joys[2].pos = {1, 2, 3, 4, 5, 0xFFFFFFFFu, 0x80000001u, 31500};
  TJoystick joy(service);
  joy.SetController(2);
  const struct {
    int32_t (TJoystick::*read)();
    uint32_t flag;
    int32_t expected;
  } cases[] = {
      {&TJoystick::PositionX, JOY_RETURNX, 1}, {&TJoystick::PositionY, JOY_RETURNY, 2},
      {&TJoystick::PositionZ, JOY_RETURNZ, 3}, {&TJoystick::PositionR, JOY_RETURNR, 4},
      {&TJoystick::PositionU, JOY_RETURNU, 5}, {&TJoystick::PositionV, JOY_RETURNV, -1},
  };
  uint32_t seenFlags = 0;
  service.beforeGetPos = [&](int32_t id, uint32_t flags) {
    EXPECT_EQ(id, 2);
    seenFlags = flags;
  };
  for (const auto& c : cases) {
    seenFlags = 0;
    service.ResetCounts();
    EXPECT_EQ((joy.*c.read)(), c.expected);
    EXPECT_EQ(seenFlags, c.flag);
    EXPECT_EQ(service.axisQueries, 1);
  }
  service.ResetCounts();
  EXPECT_EQ(joy.PressedButtons(), 0x80000001u);
  EXPECT_EQ(seenFlags, static_cast<uint32_t>(JOY_RETURNBUTTONS));
  EXPECT_EQ(service.buttonQueries, 1);
  service.ResetCounts();
  EXPECT_EQ(joy.POV(), 31500u);
  EXPECT_EQ(seenFlags, static_cast<uint32_t>(JOY_RETURNPOV));
  EXPECT_EQ(service.povQueries, 1);
}

TEST(TJoystick, SelectingNeverQueries) {
  FakeJoystickService service(1);
  TJoystick joy(service);
  for (int32_t id : {0, 5, -1, 0}) {
    joy.SetController(id);
    EXPECT_EQ(joy.Controller(), id);
  }
  EXPECT_TRUE(service.queriedIds.empty());
  EXPECT_EQ(service.capsQueries, 0);
}

TEST(TJoystick, FailingQueriesThrowWithTheServiceCode) {
  FakeJoystickService service(2);
  service.Unplug(1, JOYERR_UNPLUGGED);
  TJoystick joy(service);
  const struct {
    int32_t id;
    uint32_t code;
  } cases[] = {{1, JOYERR_UNPLUGGED}, {-1, JOYERR_PARMS}, {7, JOYERR_PARMS}};
  for (const auto& c : cases) {
    joy.SetController(c.id);
    for (int what = 0; what < 4; ++what) {
      try {
        if (what == 0) joy.PositionX();
        if (what == 1) joy.PressedButtons();
        if (what == 2) joy.Capabilities().Manufacturer();
        if (what == 3) joy.POV();
        ADD_FAILURE() << "no error for id " << c.id << " read " << what;
      } catch (const EJoystickError& e) {
        EXPECT_EQ(e.Code(), c.code);
        EXPECT_EQ(e.what(), EJoystickError::MessageFor(c.code));
      }
    }
  }
}

TEST(TJoystick, IsPresentNeverThrows) {
  FakeJoystickService service(3);
  service.Unplug(1);
  service.Unplug(2, MMSYSERR_NODRIVER);
  TJoystick joy(service);
  joy.SetController(1);
  const std::pair<int32_t, bool> cases[] = {{0, true}, {1, false}, {2, false}, {-1, false},
                                            {3, false}};
  for (const auto& [id, present] : cases) EXPECT_EQ(joy.IsPresent(id), present) << id;
  EXPECT_EQ(joy.Controller(), 1); // a presence test does not select

  // Even a service that throws is answered with false.
  service.beforeGetPos = [](int32_t, uint32_t) { throw std::runtime_error("boom"); };
  EXPECT_FALSE(joy.IsPresent(0));
}

TEST(TCapabilities, EveryPropertyIsAFreshQueryOfTheSelectedJoystick) {
  FakeJoystickService service(2);
  service.joys[1].caps.manufacturer = 57005;
  service.joys[1].caps.productName = "Stick";
  service.joys[1].caps.numButtons = 12;
  service.joys[1].caps.vMax = 65535;
  TJoystick joy(service);
  joy.SetController(1);
  TCapabilities caps = joy.Capabilities();
  EXPECT_EQ(caps.Manufacturer(), 57005);
  EXPECT_EQ(caps.ProductName(), "Stick");
  EXPECT_EQ(caps.ButtonCount(), 12u);
  EXPECT_EQ(caps.MaxV(), 65535u);
  EXPECT_EQ(service.capsQueries, 4);
  // The same object follows a later selection.
  joy.SetController(0);
  EXPECT_EQ(caps.Manufacturer(), 0);
  service.joys[0].caps.manufacturer = 7;
  EXPECT_EQ(caps.Manufacturer(), 7);
}

} // namespace
} // namespace zorvan
