#pragma once
// The joystick service seam, shaped like the Windows multimedia joystick calls so that
// the same relay code runs over SDL, winmm or a test fake.
#include <cstdint>
#include <string>

namespace zorvan {

enum JoyAxisFlag : uint32_t {
  JOY_RETURNX = 1,
  JOY_RETURNY = 2,
  JOY_RETURNZ = 4,
  JOY_RETURNR = 8,
  JOY_RETURNU = 16,
  JOY_RETURNV = 32,
  JOY_RETURNBUTTONS = 128
};

// Result codes of the multimedia joystick calls.
enum JoyResult : uint32_t {
  JOYERR_NOERROR = 0,
  MMSYSERR_BADDEVICEID = 2,
  MMSYSERR_NODRIVER = 6,
  MMSYSERR_INVALPARAM = 11,
  JOYERR_PARMS = 165,
  JOYERR_NOCANDO = 166,
  JOYERR_UNPLUGGED = 167
};

struct JoyPos {
  uint32_t x = 0, y = 0, z = 0, r = 0, u = 0, v = 0, buttons = 0;
};

struct JoyCaps {
  uint16_t manufacturer = 0, product = 0;
  std::string productName;
  uint32_t numAxes = 0, numButtons = 0;
  uint32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0, zMin = 0, zMax = 0, rMin = 0, rMax = 0,
           uMin = 0, uMax = 0, vMin = 0, vMax = 0;
};

class JoystickService {
public:
  virtual ~JoystickService() = default;
  virtual uint32_t DeviceCount() = 0;                                   // ids are 0..count-1
  virtual uint32_t GetPos(int32_t id, uint32_t flags, JoyPos& out) = 0; // 0 = success
  virtual uint32_t GetCaps(int32_t id, JoyCaps& out) = 0;               // 0 = success

  // A tick brackets its queries: from BeginTick to EndTick every query answers from one
  // reading of the devices taken at BeginTick, so that a tick costs one device update, not
  // one per query. Outside a tick every query reads the devices afresh. A backend whose
  // queries are cheap and fresh anyway ignores both.
  virtual void BeginTick() {}
  virtual void EndTick() {}
};

} // namespace zorvan
