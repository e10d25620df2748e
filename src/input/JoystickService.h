#pragma once
// The joystick service seam, shaped like the Windows multimedia joystick calls so that
// the same relay code runs over SDL, winmm or a test fake.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvan {

enum JoyAxisFlag : uint32_t {
  JOY_RETURNX = 1,
  JOY_RETURNY = 2,
  JOY_RETURNZ = 4,
  JOY_RETURNR = 8,
  JOY_RETURNU = 16,
  JOY_RETURNV = 32,
  JOY_RETURNPOV = 64,
  JOY_RETURNBUTTONS = 128
};

// The point-of-view hat in hundredths of a degree clockwise from forward, or centred.
constexpr uint32_t JOY_POVCENTERED = 65535;
constexpr uint32_t JOY_POVFORWARD = 0;
constexpr uint32_t JOY_POVRIGHT = 9000;
constexpr uint32_t JOY_POVBACKWARD = 18000;
constexpr uint32_t JOY_POVLEFT = 27000;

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
  uint32_t pov = JOY_POVCENTERED; // the first hat; a joystick without one reads centred
};

struct JoyCaps {
  uint16_t manufacturer = 0, product = 0;
  std::string productName;
  uint32_t numAxes = 0, numButtons = 0;
  uint32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0, zMin = 0, zMax = 0, rMin = 0, rMax = 0,
           uMin = 0, uMax = 0, vMin = 0, vMax = 0;
};

// What tells one physical device from every other, so that it can keep its id across runs.
struct JoyIdentity {
  std::string device; // the kind of device (on SDL its GUID in hex); empty: no identity
  std::string unit;   // what tells twins apart ("serial:..." or "path:..."); may be empty
  std::string name;   // the device's own name, also shown while it is absent
  bool Empty() const noexcept { return device.empty(); }
  bool operator==(const JoyIdentity&) const = default;
};

// Ids and the devices they are kept for.
using JoyTable = std::vector<std::pair<int32_t, JoyIdentity>>;

// The settings' text of an identity, "<device>,<unit>,<name>": the name comes last, so it may
// hold commas; '%', control characters, commas before the name and blanks at the ends of a
// field that the settings file would trim are written as %XX.
std::string IdentityText(const JoyIdentity& identity);
// Nothing for text that IdentityText cannot have produced or that has no device.
std::optional<JoyIdentity> ParseIdentity(std::string_view text);

class JoystickService {
public:
  virtual ~JoystickService() = default;
  virtual uint32_t DeviceCount() = 0;                                   // ids are 0..count-1
  virtual uint32_t GetPos(int32_t id, uint32_t flags, JoyPos& out) = 0; // 0 = success
  virtual uint32_t GetCaps(int32_t id, JoyCaps& out) = 0;               // 0 = success

  // The device an id is kept for, present or remembered; empty when the id names none.
  virtual JoyIdentity Identity(int32_t /*id*/) { return {}; }
  // Seeds the ids to keep for devices seen in an earlier run, before anything is queried:
  // present devices take their remembered ids at once and absent ones keep theirs reserved.
  virtual void Remember(const JoyTable& /*table*/) {}
  // Lets the id of a remembered device that is absent go; false (and nothing changes) when
  // the device is present or the id names none. No other id moves.
  virtual bool Forget(int32_t /*id*/) { return false; }

  // A tick brackets its queries: from BeginTick to EndTick every query answers from one
  // reading of the devices taken at BeginTick, so that a tick costs one device update, not
  // one per query. Outside a tick every query reads the devices afresh. A backend whose
  // queries are cheap and fresh anyway ignores both.
  virtual void BeginTick() {}
  virtual void EndTick() {}

  // ---- Waiting for input. A descriptor that turns readable when a device has input or a device
  // was plugged or unplugged; -1 when the service can only be polled. Where it is an epoll
  // instance, the relay may add descriptors of its own to it and wait in it directly; their
  // tags (data.u64) have the top byte 0xE0, and the service passes over events it does not know.
  virtual int InputDescriptor() { return -1; }
  // Reads what is pending without blocking. Returns the ids (bit i for id i) that completed at
  // least one frame (up to its SYN_REPORT) or came or went since the last call; queries answer
  // from complete frames only. Like BeginTick it opens a reading, of what it just read, that
  // EndTick closes: a pass that follows it costs no further device reads.
  virtual uint32_t TakeInput() { return 0; }
  // TakeInput for a relay that waited in that epoll itself: `ready` holds the tags of the
  // service's own events that its wait returned, so the service reads those without asking
  // its epoll again (a system call on every frame's path). Events left out stay pending.
  virtual uint32_t TakeReadyInput(std::span<const uint64_t> /*ready*/) { return TakeInput(); }
  // Takes the devices of the ids in `ids` (bit i for id i) for this process alone (EVIOCGRAB)
  // and releases every other; a grabbed device that is unplugged and comes back is grabbed
  // again. Empty, or why a device could not be grabbed.
  virtual std::string Grab(uint32_t /*ids*/) { return {}; }
  // Why a device that came back could not be grabbed again since the last call, or empty.
  virtual std::string TakeGrabFailure() { return {}; }
};

} // namespace zorvan
