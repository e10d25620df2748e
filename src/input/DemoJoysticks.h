#pragma once
// The two synthetic sticks offered to people without hardware (ZORVAN_DEMO_JOYSTICKS=1): their
// shapes and their motion, shared by the joystick backends.
#include <cstdint>

namespace zorvan {

struct DemoShape {
  const char* name;
  uint16_t axes, buttons, product;
  uint32_t pressEveryMs; // the first button is held for a moment this often
};
constexpr uint16_t kDemoVendor = 0x5A52; // anything but the virtual joystick's 0xDEAD
constexpr DemoShape kDemoShapes[2] = {{"Zorvan Demo Stick", 3, 8, 0x0001, 3000},
                                      {"Zorvan Demo Throttle", 2, 4, 0x0002, 5000}};

// Demo motion as a function of the time since the demo started, so that it can be checked
// without waiting: an axis value in SDL's units and whether the first button is held.
int16_t DemoAxisValue(int demo, int axis, uint32_t elapsedMs);
bool DemoButtonHeld(int demo, uint32_t elapsedMs);

} // namespace zorvan
