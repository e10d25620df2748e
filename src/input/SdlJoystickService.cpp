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
      desc.name = kDemoShapes[d].name;
      const int index = SDL_JoystickAttachVirtualEx(&desc);
      if (index >= 0) demoInstances_.push_back(SDL_JoystickGetDeviceInstanceID(index));
    }
  }

  SDL_JoystickUpdate();
  AdoptNewDevices();
}

SdlJoystickService::~SdlJoystickService() {
  if (!initialised_) return;
  for (const auto& [instance, joystick] : open_) SDL_JoystickClose(joystick);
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
  std::vector<JoySeating::Arrival> arrivals;
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(i);
    const auto& declined = seating_.Declined();
    if (open_.contains(instance) || std::find(declined.begin(), declined.end(), instance) != declined.end())
      continue;
    SDL_Joystick* joystick = SDL_JoystickOpen(i);
    if (joystick == nullptr) continue; // e.g. no permission on its node; it stays unseen
    char guid[33] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), guid, sizeof guid);
    const char* name = SDL_JoystickNameForIndex(i);
    JoyIdentity identity{guid, unitReader_ ? unitReader_(i, joystick) : DeviceUnit(i, joystick),
                         name != nullptr ? name : ""};
    open_[instance] = joystick;
    arrivals.push_back({instance, std::move(identity)});
  }
  if (!arrivals.empty()) CloseRefused(seating_.Seat(std::move(arrivals)));
}

void SdlJoystickService::CloseRefused(const std::vector<JoySeating::Handle>& refused) {
  for (const JoySeating::Handle instance : refused) {
    const auto found = open_.find(static_cast<int32_t>(instance));
    if (found == open_.end()) continue;
    SDL_JoystickClose(found->second);
    open_.erase(found);
  }
}

JoyIdentity SdlJoystickService::Identity(int32_t id) { return seating_.Identity(id); }

void SdlJoystickService::Remember(const JoyTable& table) { CloseRefused(seating_.Remember(table)); }

bool SdlJoystickService::Forget(int32_t id) { return seating_.Forget(id); }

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
  for (auto it = open_.begin(); it != open_.end();) {
    if (SDL_JoystickGetAttached(it->second)) {
      ++it;
      continue;
    }
    SDL_JoystickClose(it->second);
    seating_.Leave(it->first); // its slot stays reserved; declined devices may find one now
    it = open_.erase(it);
  }
  AdoptNewDevices();
}

uint32_t SdlJoystickService::Lookup(int32_t id, SDL_Joystick*& joystick) {
  if (!initialised_) return MMSYSERR_NODRIVER;
  if (id < 0 || id >= kSlotCount) return JOYERR_PARMS;
  if (!inTick_) Refresh();
  const std::optional<JoySeating::Handle> instance = seating_.HandleAt(id);
  if (!instance) return JOYERR_UNPLUGGED;
  joystick = open_.at(static_cast<int32_t>(*instance));
  return JOYERR_NOERROR;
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
