#pragma once
// The joystick service over SDL2's joystick API, with the slot model of the multimedia
// service: sixteen ids, each keeping the device it first saw.
#include "JoystickService.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct _SDL_Joystick;

namespace zorvan {

class SdlJoystickService : public JoystickService {
public:
  static constexpr int kSlotCount = 16;

  // What tells twins apart for the device at an SDL device index, opened as joystick:
  // "serial:..." or "path:...", or empty when nothing does.
  using UnitReader = std::function<std::string(int deviceIndex, _SDL_Joystick* joystick)>;

  // Starts SDL's joystick subsystem (reference-counted by SDL). With demoJoysticks two
  // slowly moving SDL virtual joysticks are attached for people without hardware. Without a
  // unitReader, DeviceUnit below is used.
  explicit SdlJoystickService(bool demoJoysticks = false, UnitReader unitReader = {});
  ~SdlJoystickService() override;
  SdlJoystickService(const SdlJoystickService&) = delete;
  SdlJoystickService& operator=(const SdlJoystickService&) = delete;

  uint32_t DeviceCount() override;
  uint32_t GetPos(int32_t id, uint32_t flags, JoyPos& out) override;
  uint32_t GetCaps(int32_t id, JoyCaps& out) override;
  // One SDL_JoystickUpdate (and plug detection) at the start of a tick serves its queries.
  void BeginTick() override;
  void EndTick() override;
  JoyIdentity Identity(int32_t id) override;
  void Remember(const JoyTable& table) override;
  bool Forget(int32_t id) override;

  // The serial SDL reports; else, for a kernel event device, its unique id ("uniq") as the
  // serial and its physical place ("phys", which follows the USB port) as the path; else
  // SDL's device path (an event node's number follows the order of plugging, not the port).
  static std::string DeviceUnit(int deviceIndex, _SDL_Joystick* joystick);

  // The names of the demo joysticks, in the order they take their ids.
  static constexpr const char* kDemoNames[2] = {"Zorvan Demo Stick", "Zorvan Demo Throttle"};

private:
  struct Slot {
    _SDL_Joystick* joystick = nullptr; // open while the device is plugged in
    int32_t instance = -1;             // SDL instance id while open
    bool used = false;                 // reserved for the device below, also while it is away
    bool remembered = false;           // reserved by the settings, never given to another
    JoyIdentity identity;
  };
  // An opened device looking for its slot.
  struct Arrival {
    _SDL_Joystick* joystick = nullptr;
    int32_t instance = -1;
    JoyIdentity identity;
  };

  // Reads the devices' fresh state and follows plugging and unplugging.
  void Refresh();
  // Opens the devices that no slot holds yet and seats them.
  void AdoptNewDevices();
  // Each arrival takes its own reserved slot, then one of its kind whose twin is not known to
  // differ, then the lowest unreserved slot; one that finds none is closed.
  void Seat(std::vector<Arrival>& arrivals);
  void Place(Slot& slot, Arrival& arrival);
  void MoveDemoJoysticks();
  // The open joystick of a slot, or the result code that refuses the id.
  uint32_t Lookup(int32_t id, _SDL_Joystick*& joystick);

  bool initialised_ = false;
  bool inTick_ = false;
  UnitReader unitReader_;
  std::array<Slot, kSlotCount> slots_{};
  // Devices that found no slot, not opened again until a slot is let go.
  std::vector<int32_t> declined_;
  std::vector<int32_t> demoInstances_;
  uint32_t demoStartMs_ = 0;
};

// SDL's hat bits as the multimedia service reports the hat: hundredths of a degree clockwise
// from forward, JOY_POVCENTERED when centred.
uint32_t PovFromSdlHat(uint8_t hat) noexcept;

// Demo motion as a function of the time since the demo started, so that it can be checked
// without waiting: an axis value in SDL's units and whether the first button is held.
int16_t DemoAxisValue(int demo, int axis, uint32_t elapsedMs);
bool DemoButtonHeld(int demo, uint32_t elapsedMs);

} // namespace zorvan
