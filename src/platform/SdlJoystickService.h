#pragma once
// The joystick service over SDL2's joystick API, with the slot model of the multimedia
// service: sixteen ids, each keeping the device it first saw.
#include "JoystickService.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct _SDL_Joystick;

namespace zorvan {

class SdlJoystickService : public JoystickService {
public:
  static constexpr int kSlotCount = 16;

  // Starts SDL's joystick subsystem (reference-counted by SDL). With demoJoysticks two
  // slowly moving SDL virtual joysticks are attached for people without hardware.
  explicit SdlJoystickService(bool demoJoysticks = false);
  ~SdlJoystickService() override;
  SdlJoystickService(const SdlJoystickService&) = delete;
  SdlJoystickService& operator=(const SdlJoystickService&) = delete;

  uint32_t DeviceCount() override;
  uint32_t GetPos(int32_t id, uint32_t flags, JoyPos& out) override;
  uint32_t GetCaps(int32_t id, JoyCaps& out) override;
  // One SDL_JoystickUpdate (and plug detection) at the start of a tick serves its queries.
  void BeginTick() override;
  void EndTick() override;

  // The names of the demo joysticks, in the order they take their ids.
  static constexpr const char* kDemoNames[2] = {"Zorvan Demo Stick", "Zorvan Demo Throttle"};

private:
  struct Slot {
    _SDL_Joystick* joystick = nullptr; // open while the device is plugged in
    int32_t instance = -1;             // SDL instance id while open
    bool used = false;                 // a device has been seen in this slot
    std::array<uint8_t, 16> guid{};    // identity of that device, kept while it is unplugged
    std::string name;
  };

  // Reads the devices' fresh state and follows plugging and unplugging.
  void Refresh();
  void Adopt(int deviceIndex);
  void MoveDemoJoysticks();
  // The open joystick of a slot, or the result code that refuses the id.
  uint32_t Lookup(int32_t id, _SDL_Joystick*& joystick);

  bool initialised_ = false;
  bool inTick_ = false;
  std::array<Slot, kSlotCount> slots_{};
  std::vector<int32_t> demoInstances_;
  uint32_t demoStartMs_ = 0;
};

// Demo motion as a function of the time since the demo started, so that it can be checked
// without waiting: an axis value in SDL's units and whether the first button is held.
int16_t DemoAxisValue(int demo, int axis, uint32_t elapsedMs);
bool DemoButtonHeld(int demo, uint32_t elapsedMs);

} // namespace zorvan
