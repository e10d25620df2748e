#include "SdlJoystickService.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zorvan {

namespace {

constexpr size_t kMaxNameLength = 31; // the multimedia service's name field holds 31 characters
constexpr int kServiceAxes = 6;       // X, Y, Z, R, U, V
constexpr int kServiceButtons = 32;

struct DemoShape {
  uint16_t axes, buttons, product;
  uint32_t pressEveryMs;
};
constexpr DemoShape kDemoShapes[2] = {{3, 8, 0x0001, 3000}, {2, 4, 0x0002, 5000}};
constexpr uint16_t kDemoVendor = 0x5A52; // anything but the virtual joystick's 0xDEAD
constexpr uint32_t kDemoPressMs = 300;

std::array<uint8_t, 16> GuidBytes(SDL_JoystickGUID guid) {
  std::array<uint8_t, 16> out{};
  std::memcpy(out.data(), guid.data, out.size());
  return out;
}

// Cuts at 31 bytes without leaving half of a UTF-8 sequence behind.
std::string CutName(const char* name) {
  std::string s = name != nullptr ? name : "";
  if (s.size() <= kMaxNameLength) return s;
  size_t end = kMaxNameLength;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

uint32_t AxisPosition(SDL_Joystick* joystick, int axis) {
  if (axis >= SDL_JoystickNumAxes(joystick)) return 0;
  return static_cast<uint32_t>(static_cast<int32_t>(SDL_JoystickGetAxis(joystick, axis)) + 32768);
}

} // namespace

int16_t DemoAxisValue(int demo, int axis, uint32_t elapsedMs) {
  // A slow swing per axis, each with its own period so that the axes do not move in step.
  const double period = 7000.0 + 2500.0 * axis + 1500.0 * demo;
  const double phase = 2.0 * std::numbers::pi * (static_cast<double>(elapsedMs) / period);
  return static_cast<int16_t>(std::lround(32767.0 * std::sin(phase + 0.7 * axis)));
}

bool DemoButtonHeld(int demo, uint32_t elapsedMs) {
  return elapsedMs % kDemoShapes[demo].pressEveryMs < kDemoPressMs;
}

SdlJoystickService::SdlJoystickService(bool demoJoysticks) {
  // The window is not SDL's, so SDL never sees it focused: read the devices regardless.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // SDL would otherwise take SIGINT and SIGTERM for a quit event that nobody reads here, and
  // the program could not be stopped.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return; // no joystick service: count 0
  initialised_ = true;
  // Nobody drains SDL's event queue; joystick events would only pile up there.
  SDL_JoystickEventState(SDL_IGNORE);

  if (demoJoysticks) {
    demoStartMs_ = SDL_GetTicks();
    for (int d = 0; d < 2; ++d) {
      SDL_VirtualJoystickDesc desc;
      SDL_zero(desc);
      desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
      desc.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
      desc.naxes = kDemoShapes[d].axes;
      desc.nbuttons = kDemoShapes[d].buttons;
      desc.vendor_id = kDemoVendor;
      desc.product_id = kDemoShapes[d].product;
      desc.name = kDemoNames[d];
      const int index = SDL_JoystickAttachVirtualEx(&desc);
      if (index >= 0) demoInstances_.push_back(SDL_JoystickGetDeviceInstanceID(index));
    }
  }

  SDL_JoystickUpdate();
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) Adopt(i);
}

SdlJoystickService::~SdlJoystickService() {
  if (!initialised_) return;
  for (Slot& s : slots_)
    if (s.joystick != nullptr) SDL_JoystickClose(s.joystick);
  for (const int32_t instance : demoInstances_) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == instance) {
        SDL_JoystickDetachVirtual(i);
        break;
      }
    }
  }
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void SdlJoystickService::Adopt(int deviceIndex) {
  const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  for (const Slot& s : slots_)
    if (s.joystick != nullptr && s.instance == instance) return;

  const auto guid = GuidBytes(SDL_JoystickGetDeviceGUID(deviceIndex));
  const char* rawName = SDL_JoystickNameForIndex(deviceIndex);
  const std::string name = rawName != nullptr ? rawName : "";

  // A device seen before returns to its slot; a new one takes the lowest never-used slot,
  // or failing that the lowest slot whose device is gone. With all sixteen present it waits.
  Slot* target = nullptr;
  for (Slot& s : slots_)
    if (s.used && s.joystick == nullptr && s.guid == guid && s.name == name) {
      target = &s;
      break;
    }
  if (target == nullptr)
    for (Slot& s : slots_)
      if (!s.used) {
        target = &s;
        break;
      }
  if (target == nullptr)
    for (Slot& s : slots_)
      if (s.joystick == nullptr) {
        target = &s;
        break;
      }
  if (target == nullptr) return;

  SDL_Joystick* joystick = SDL_JoystickOpen(deviceIndex);
  if (joystick == nullptr) return; // e.g. no permission on its node; it stays unseen
  target->joystick = joystick;
  target->instance = instance;
  target->used = true;
  target->guid = guid;
  target->name = name;
}

void SdlJoystickService::MoveDemoJoysticks() {
  const uint32_t elapsed = SDL_GetTicks() - demoStartMs_; // wraps after 49 days; modular
  for (size_t d = 0; d < demoInstances_.size(); ++d) {
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(demoInstances_[d]);
    if (joystick == nullptr) continue; // not opened (all slots taken)
    const int demo = static_cast<int>(d);
    for (int a = 0; a < kDemoShapes[d].axes; ++a)
      SDL_JoystickSetVirtualAxis(joystick, a, DemoAxisValue(demo, a, elapsed));
    SDL_JoystickSetVirtualButton(joystick, 0, DemoButtonHeld(demo, elapsed) ? SDL_PRESSED : SDL_RELEASED);
  }
}

void SdlJoystickService::Refresh() {
  MoveDemoJoysticks();
  // Also runs SDL's device detection, which is what notices plugging and unplugging.
  SDL_JoystickUpdate();
  for (Slot& s : slots_) {
    if (s.joystick != nullptr && !SDL_JoystickGetAttached(s.joystick)) {
      SDL_JoystickClose(s.joystick);
      s.joystick = nullptr;
      s.instance = -1;
    }
  }
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) Adopt(i);
}

uint32_t SdlJoystickService::Lookup(int32_t id, SDL_Joystick*& joystick) {
  if (!initialised_) return MMSYSERR_NODRIVER;
  if (id < 0 || id >= kSlotCount) return JOYERR_PARMS;
  if (!inTick_) Refresh();
  joystick = slots_[static_cast<size_t>(id)].joystick;
  return joystick != nullptr ? JOYERR_NOERROR : JOYERR_UNPLUGGED;
}

void SdlJoystickService::BeginTick() {
  if (!initialised_) return;
  Refresh();
  inTick_ = true;
}

void SdlJoystickService::EndTick() { inTick_ = false; }

uint32_t SdlJoystickService::DeviceCount() { return initialised_ ? kSlotCount : 0; }

uint32_t SdlJoystickService::GetPos(int32_t id, uint32_t flags, JoyPos& out) {
  SDL_Joystick* joystick = nullptr;
  const uint32_t rc = Lookup(id, joystick);
  if (rc != JOYERR_NOERROR) return rc;
  // Like the multimedia service, only the fields asked for are filled in.
  if (flags & JOY_RETURNX) out.x = AxisPosition(joystick, 0);
  if (flags & JOY_RETURNY) out.y = AxisPosition(joystick, 1);
  if (flags & JOY_RETURNZ) out.z = AxisPosition(joystick, 2);
  if (flags & JOY_RETURNR) out.r = AxisPosition(joystick, 3);
  if (flags & JOY_RETURNU) out.u = AxisPosition(joystick, 4);
  if (flags & JOY_RETURNV) out.v = AxisPosition(joystick, 5);
  if (flags & JOY_RETURNBUTTONS) {
    const int buttons = std::min(SDL_JoystickNumButtons(joystick), kServiceButtons);
    uint32_t mask = 0;
    for (int b = 0; b < buttons; ++b)
      if (SDL_JoystickGetButton(joystick, b) != 0) mask |= uint32_t{1} << b;
    out.buttons = mask;
  }
  return JOYERR_NOERROR;
}

uint32_t SdlJoystickService::GetCaps(int32_t id, JoyCaps& out) {
  SDL_Joystick* joystick = nullptr;
  const uint32_t rc = Lookup(id, joystick);
  if (rc != JOYERR_NOERROR) return rc;
  JoyCaps caps;
  caps.manufacturer = SDL_JoystickGetVendor(joystick);
  caps.product = SDL_JoystickGetProduct(joystick);
  caps.productName = CutName(SDL_JoystickName(joystick));
  // Only the six axes the service can report count, and only the first 32 buttons.
  const int axes = std::clamp(SDL_JoystickNumAxes(joystick), 0, kServiceAxes);
  caps.numAxes = static_cast<uint32_t>(axes);
  caps.numButtons = static_cast<uint32_t>(std::clamp(SDL_JoystickNumButtons(joystick), 0, kServiceButtons));
  uint32_t* maxima[kServiceAxes] = {&caps.xMax, &caps.yMax, &caps.zMax, &caps.rMax, &caps.uMax, &caps.vMax};
  for (int a = 0; a < axes; ++a) *maxima[a] = 65535; // minima stay 0
  out = caps;
  return JOYERR_NOERROR;
}

} // namespace zorvan
