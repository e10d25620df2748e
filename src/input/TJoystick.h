#pragma once
// The joystick component: a queried object over the joystick service. Every read is a
// fresh query of the service for the current Controller; nothing is cached.
#include "JoystickService.h"

#include <cstdint>
#include <string>

namespace zorvan {

class TJoystick;

// Each property read is its own capabilities query of the joystick selected when read.
class TCapabilities {
public:
  explicit TCapabilities(TJoystick& joystick) : joystick_(joystick) {}
  uint16_t Manufacturer() const { return Query().manufacturer; }
  uint16_t Product() const { return Query().product; }
  std::string ProductName() const { return Query().productName; }
  uint32_t AxesCount() const { return Query().numAxes; }
  uint32_t ButtonCount() const { return Query().numButtons; }
  uint32_t MinX() const { return Query().xMin; }
  uint32_t MaxX() const { return Query().xMax; }
  uint32_t MinY() const { return Query().yMin; }
  uint32_t MaxY() const { return Query().yMax; }
  uint32_t MinZ() const { return Query().zMin; }
  uint32_t MaxZ() const { return Query().zMax; }
  uint32_t MinR() const { return Query().rMin; }
  uint32_t MaxR() const { return Query().rMax; }
  uint32_t MinU() const { return Query().uMin; }
  uint32_t MaxU() const { return Query().uMax; }
  uint32_t MinV() const { return Query().vMin; }
  uint32_t MaxV() const { return Query().vMax; }

private:
  JoyCaps Query() const;
  TJoystick& joystick_;
};

class TJoystick {
public:
  explicit TJoystick(JoystickService& service) : service_(service) {}

  int32_t Controller() const noexcept { return controller_; }
  // Only stores the id: selecting neither queries the service nor fails.
  void SetController(int32_t id) noexcept { controller_ = id; }

  uint32_t DeviceCount() { return service_.DeviceCount(); }
  // True when the service delivers a position for the id; never throws.
  bool IsPresent(int32_t id) noexcept;

  // Mask of the buttons held now: bit n is button n + 1.
  uint32_t PressedButtons();
  int32_t PositionX() { return Position(JOY_RETURNX); }
  int32_t PositionY() { return Position(JOY_RETURNY); }
  int32_t PositionZ() { return Position(JOY_RETURNZ); }
  int32_t PositionR() { return Position(JOY_RETURNR); }
  int32_t PositionU() { return Position(JOY_RETURNU); }
  int32_t PositionV() { return Position(JOY_RETURNV); }
  // The first hat in hundredths of a degree, JOY_POVCENTERED when centred.
  uint32_t POV();

  // The same queries without the exception, for a caller that goes on past a failure:
  // the service's result code, with out set only on success.
  uint32_t TryPressedButtons(uint32_t& out);
  uint32_t TryPosition(uint32_t flag, int32_t& out);
  uint32_t TryPOV(uint32_t& out);

  TCapabilities Capabilities() { return TCapabilities(*this); }
  JoystickService& Service() noexcept { return service_; }

private:
  friend class TCapabilities;
  int32_t Position(uint32_t flag);
  JoyPos Query(uint32_t flags);

  JoystickService& service_;
  int32_t controller_ = 0;
};

} // namespace zorvan
