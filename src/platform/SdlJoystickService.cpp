#include "SdlJoystickService.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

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

// A device whose units are two different serials is two devices; a place may change when
// the same device moves to another port, so places do not keep a device from its id.
bool MayBeSame(const JoyIdentity& kept, const JoyIdentity& arrived) {
  if (kept.device != arrived.device || kept.name != arrived.name) return false;
  const bool serials = kept.unit.starts_with("serial:") && arrived.unit.starts_with("serial:");
  return !serials || kept.unit == arrived.unit;
}

// The kernel's unique id and physical place of an event device, asked of the node itself
// (sysfs is not mounted everywhere); empty where the kernel has none or the node cannot be
// opened.
struct KernelPlace {
  std::string uniq, phys;
};
KernelPlace KernelPlaceOf(const std::string& node) {
  KernelPlace place;
  const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return place;
  char text[256];
  // Each answer is the string's length with its terminator, or a negative error.
  if (const int n = ::ioctl(fd, EVIOCGUNIQ(sizeof text - 1), text); n > 0) {
    text[std::min<size_t>(static_cast<size_t>(n), sizeof text - 1)] = '\0';
    place.uniq = text;
  }
  if (const int n = ::ioctl(fd, EVIOCGPHYS(sizeof text - 1), text); n > 0) {
    text[std::min<size_t>(static_cast<size_t>(n), sizeof text - 1)] = '\0';
    place.phys = text;
  }
  ::close(fd);
  return place;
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

uint32_t PovFromSdlHat(uint8_t hat) noexcept {
  // Up, right, down and left each count only when their opposite is not held with them.
  const int x = ((hat & SDL_HAT_RIGHT) != 0) - ((hat & SDL_HAT_LEFT) != 0);
  const int y = ((hat & SDL_HAT_UP) != 0) - ((hat & SDL_HAT_DOWN) != 0);
  // Indexed by (y + 1) * 3 + (x + 1): clockwise from forward in steps of 45 degrees.
  static constexpr uint32_t kPov[9] = {22500, 18000,           13500, //
                                       27000, JOY_POVCENTERED, 9000,  //
                                       31500, 0,               4500};
  return kPov[(y + 1) * 3 + (x + 1)];
}

int16_t DemoAxisValue(int demo, int axis, uint32_t elapsedMs) {
  // A slow swing per axis, each with its own period so that the axes do not move in step.
  const double period = 7000.0 + 2500.0 * axis + 1500.0 * demo;
  const double phase = 2.0 * std::numbers::pi * (static_cast<double>(elapsedMs) / period);
  return static_cast<int16_t>(std::lround(32767.0 * std::sin(phase + 0.7 * axis)));
}

bool DemoButtonHeld(int demo, uint32_t elapsedMs) {
  return elapsedMs % kDemoShapes[demo].pressEveryMs < kDemoPressMs;
}

SdlJoystickService::SdlJoystickService(bool demoJoysticks, UnitReader unitReader)
    : unitReader_(std::move(unitReader)) {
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
  AdoptNewDevices();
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

std::string SdlJoystickService::DeviceUnit(int deviceIndex, SDL_Joystick* joystick) {
  const char* serial = joystick != nullptr ? SDL_JoystickGetSerial(joystick) : nullptr;
  if (serial != nullptr && *serial != '\0') return std::string("serial:") + serial;
  const char* rawPath = SDL_JoystickPathForIndex(deviceIndex);
  if (rawPath == nullptr || *rawPath == '\0') return {};
  const std::string path = rawPath;
  // SDL's path of a kernel device is its event node, whose number follows the order of
  // plugging, not the port; the kernel's own attributes say more.
  if (path.substr(path.rfind('/') + 1).starts_with("event")) {
    const KernelPlace place = KernelPlaceOf(path);
    if (!place.uniq.empty()) return "serial:" + place.uniq;
    if (!place.phys.empty()) return "path:" + place.phys;
  }
  return "path:" + path;
}

void SdlJoystickService::AdoptNewDevices() {
  std::vector<Arrival> arrivals;
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(i);
    const bool held = std::any_of(slots_.begin(), slots_.end(), [&](const Slot& s) {
      return s.joystick != nullptr && s.instance == instance;
    });
    if (held || std::find(declined_.begin(), declined_.end(), instance) != declined_.end()) continue;
    SDL_Joystick* joystick = SDL_JoystickOpen(i);
    if (joystick == nullptr) continue; // e.g. no permission on its node; it stays unseen
    char guid[33] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), guid, sizeof guid);
    const char* name = SDL_JoystickNameForIndex(i);
    JoyIdentity identity{guid, unitReader_ ? unitReader_(i, joystick) : DeviceUnit(i, joystick),
                         name != nullptr ? name : ""};
    arrivals.push_back({joystick, instance, std::move(identity)});
  }
  if (!arrivals.empty()) Seat(arrivals);
}

void SdlJoystickService::Place(Slot& slot, Arrival& arrival) {
  slot.joystick = arrival.joystick;
  slot.instance = arrival.instance;
  slot.used = true;
  slot.identity = std::move(arrival.identity);
  arrival.joystick = nullptr;
}

void SdlJoystickService::Seat(std::vector<Arrival>& arrivals) {
  // Every arrival looks for its own slot before any takes a looser one, so that a twin
  // enumerated first cannot take the slot of the other.
  const auto seatBy = [&](auto&& fits) {
    for (Arrival& a : arrivals) {
      if (a.joystick == nullptr) continue;
      for (Slot& s : slots_) {
        if (s.joystick == nullptr && fits(s, a)) {
          Place(s, a);
          break;
        }
      }
    }
  };
  seatBy([](const Slot& s, const Arrival& a) { return s.used && s.identity == a.identity; });
  seatBy([](const Slot& s, const Arrival& a) { return s.used && MayBeSame(s.identity, a.identity); });
  seatBy([](const Slot& s, const Arrival&) { return !s.used; });
  // With all sixteen ids taken in this run, the slot of one that went away is given on; never
  // one the settings keep.
  seatBy([](const Slot& s, const Arrival&) { return !s.remembered; });
  for (Arrival& a : arrivals) {
    if (a.joystick == nullptr) continue;
    SDL_JoystickClose(a.joystick);
    declined_.push_back(a.instance);
  }
}

JoyIdentity SdlJoystickService::Identity(int32_t id) {
  if (id < 0 || id >= kSlotCount) return {};
  const Slot& s = slots_[static_cast<size_t>(id)];
  return s.used ? s.identity : JoyIdentity{};
}

void SdlJoystickService::Remember(const JoyTable& table) {
  // The devices seated so far give up their slots and are seated again under the table.
  std::vector<Arrival> present;
  for (Slot& s : slots_) {
    if (s.joystick != nullptr) present.push_back({s.joystick, s.instance, std::move(s.identity)});
    s = Slot{};
  }
  for (const auto& [id, identity] : table) {
    if (id < 0 || id >= kSlotCount || identity.Empty()) continue;
    Slot& s = slots_[static_cast<size_t>(id)];
    s.used = s.remembered = true;
    s.identity = identity;
  }
  declined_.clear();
  if (!present.empty()) Seat(present);
}

bool SdlJoystickService::Forget(int32_t id) {
  if (id < 0 || id >= kSlotCount) return false;
  Slot& s = slots_[static_cast<size_t>(id)];
  if (s.joystick != nullptr || !s.used) return false;
  s = Slot{};
  declined_.clear();
  return true;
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
      declined_.clear(); // a slot may be free for them now
    }
  }
  AdoptNewDevices();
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
  if (flags & JOY_RETURNPOV)
    out.pov = SDL_JoystickNumHats(joystick) > 0 ? PovFromSdlHat(SDL_JoystickGetHat(joystick, 0))
                                                : JOY_POVCENTERED;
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
