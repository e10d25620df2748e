#include "WinmmJoystickService.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// The multimedia joystick structures, laid out as the service fills them.
struct JoyInfo {
  unsigned int wXpos, wYpos, wZpos, wButtons;
};
struct JoyInfoEx {
  unsigned long dwSize, dwFlags, dwXpos, dwYpos, dwZpos, dwRpos, dwUpos, dwVpos, dwButtons,
      dwButtonNumber, dwPOV, dwReserved1, dwReserved2;
};
struct JoyCapsA {
  unsigned short wMid, wPid;
  char szPname[32];
  unsigned int wXmin, wXmax, wYmin, wYmax, wZmin, wZmax, wNumButtons, wPeriodMin, wPeriodMax,
      wRmin, wRmax, wUmin, wUmax, wVmin, wVmax, wCaps, wMaxAxes, wNumAxes, wMaxButtons;
  char szRegKey[32];
  char szOEMVxD[260];
};
static_assert(sizeof(JoyInfo) == 16);
static_assert(sizeof(JoyInfoEx) == 52);
static_assert(sizeof(JoyCapsA) == 404);
static_assert(offsetof(JoyCapsA, szPname) == 4 && offsetof(JoyCapsA, wRmin) == 72);

} // namespace

extern "C" {
__declspec(dllimport) unsigned int __stdcall joyGetNumDevs(void);
__declspec(dllimport) unsigned int __stdcall joyGetPos(unsigned int uJoyID, JoyInfo* pji);
__declspec(dllimport) unsigned int __stdcall joyGetPosEx(unsigned int uJoyID, JoyInfoEx* pji);
__declspec(dllimport) unsigned int __stdcall joyGetDevCapsA(uintptr_t uJoyID, JoyCapsA* pjc, unsigned int cbjc);
}

namespace zorvan {

namespace {
constexpr uint32_t kPlainPosFlags = JOY_RETURNX | JOY_RETURNY | JOY_RETURNZ | JOY_RETURNBUTTONS;
} // namespace

uint32_t WinmmJoystickService::DeviceCount() { return joyGetNumDevs(); }

uint32_t WinmmJoystickService::GetPos(int32_t id, uint32_t flags, JoyPos& out) {
  // A negative id would reach the service as a huge unsigned one; it is simply invalid.
  if (id < 0) return JOYERR_PARMS;
  if (flags == kPlainPosFlags) {
    JoyInfo info{};
    const uint32_t rc = joyGetPos(static_cast<unsigned int>(id), &info);
    if (rc != JOYERR_NOERROR) return rc;
    out.x = info.wXpos;
    out.y = info.wYpos;
    out.z = info.wZpos;
    out.buttons = info.wButtons;
    return rc;
  }
  JoyInfoEx info{};
  info.dwSize = sizeof info;
  info.dwFlags = flags;
  const uint32_t rc = joyGetPosEx(static_cast<unsigned int>(id), &info);
  if (rc != JOYERR_NOERROR) return rc;
  out.x = info.dwXpos;
  out.y = info.dwYpos;
  out.z = info.dwZpos;
  out.r = info.dwRpos;
  out.u = info.dwUpos;
  out.v = info.dwVpos;
  out.buttons = info.dwButtons;
  if (flags & JOY_RETURNPOV) out.pov = static_cast<uint32_t>(info.dwPOV);
  return rc;
}

uint32_t WinmmJoystickService::GetCaps(int32_t id, JoyCaps& out) {
  // The service reads an id of -1 as a request for its timer periods and "succeeds" with an
  // otherwise empty structure; for us it is an invalid id like any other negative one.
  if (id < 0) return JOYERR_PARMS;
  JoyCapsA caps{};
  const uint32_t rc = joyGetDevCapsA(static_cast<uintptr_t>(id), &caps, sizeof caps);
  if (rc != JOYERR_NOERROR) return rc;
  out.manufacturer = caps.wMid;
  out.product = caps.wPid;
  out.productName.assign(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
  out.numAxes = caps.wNumAxes;
  out.numButtons = caps.wNumButtons;
  out.xMin = caps.wXmin;
  out.xMax = caps.wXmax;
  out.yMin = caps.wYmin;
  out.yMax = caps.wYmax;
  out.zMin = caps.wZmin;
  out.zMax = caps.wZmax;
  out.rMin = caps.wRmin;
  out.rMax = caps.wRmax;
  out.uMin = caps.wUmin;
  out.uMax = caps.wUmax;
  out.vMin = caps.wVmin;
  out.vMax = caps.wVmax;
  return rc;
}

bool WinmmJoystickService::Present(int32_t id) {
  JoyPos pos;
  return GetPos(id, kPlainPosFlags, pos) == JOYERR_NOERROR;
}

JoyIdentity WinmmJoystickService::Identity(int32_t id) {
  JoyCaps caps;
  if (Present(id) && GetCaps(id, caps) == JOYERR_NOERROR) {
    char device[16];
    std::snprintf(device, sizeof device, "MM%04X%04X", caps.manufacturer, caps.product);
    return {device, "", caps.productName};
  }
  const auto found = remembered_.find(id);
  return found != remembered_.end() ? found->second : JoyIdentity{};
}

void WinmmJoystickService::Remember(const JoyTable& table) {
  remembered_.clear();
  for (const auto& [id, identity] : table)
    if (!identity.Empty()) remembered_.emplace(id, identity);
}

bool WinmmJoystickService::Forget(int32_t id) {
  if (Present(id)) return false;
  return remembered_.erase(id) > 0;
}

} // namespace zorvan
