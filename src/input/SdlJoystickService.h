#pragma once
// The joystick service over SDL2's joystick API, with the slot model of the multimedia
// service: sixteen ids, each keeping the device it first saw.
#include "DemoJoysticks.h"
#include "EvdevNumbering.h"
#include "JoySeating.h"
#include "JoystickService.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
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
  static constexpr const char* kDemoNames[2] = {kDemoShapes[0].name, kDemoShapes[1].name};

private:
  // Reads the devices' fresh state and follows plugging and unplugging.
  void Refresh();
  // Opens the devices that no slot holds yet and seats them.
  void AdoptNewDevices();
  // Closes the devices the seating turned away.
  void CloseRefused(const std::vector<JoySeating::Handle>& refused);
  void MoveDemoJoysticks();
  // The open joystick of a slot, or the result code that refuses the id.
  uint32_t Lookup(int32_t id, _SDL_Joystick*& joystick);

  bool initialised_ = false;
  bool inTick_ = false;
  UnitReader unitReader_;
  // Slots hold SDL instance ids; the open joysticks are kept here by instance.
  JoySeating seating_;
  std::map<int32_t, _SDL_Joystick*> open_;
  std::vector<int32_t> demoInstances_;
  uint32_t demoStartMs_ = 0;
};

} // namespace zorvan
