#pragma once
// The relay phase of the tick: the switch pass over the switch groups, the mapping pass over
// the mapping records, and at most one send of the state block.
#include "TJoystick.h"
#include "UzrvMapping.h"
#include "VirtualJoy.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace zorvan {

// Values derived from the general settings, in axis units and ticks.
struct RelayValues {
  int32_t thresholdRaw = 0;
  int32_t indicationCount = 0;
  int32_t indicationStepRaw = 0;
};

// Told each time the switch pass turns a group member off or on; row is its TargetAxis.
class RelayNotices {
public:
  virtual ~RelayNotices() = default;
  virtual void MemberOff(int row) = 0;
  virtual void MemberOn(int row) = 0;
};

// Rounded base-2 logarithm of a button mask taken as unsigned (0 for an empty mask):
// the button index of a single button, and the shared rule for several at once.
int32_t ButtonIndexOfMask(uint32_t mask) noexcept;

// Reads one source axis of the selected joystick; any index outside 0..5 gives 0 unqueried.
int32_t ReadAxis(TJoystick& joystick, int32_t sourceAxis, bool invert);

// Whether a hat reading (hundredths of a degree, or centred) holds a direction: it does within
// 45 degrees of it, so a diagonal holds both of its neighbours.
bool HatHolds(uint32_t pov, THatDirection direction) noexcept;

// What runs a pass: the poll tick, or a frame of input between ticks.
enum class RelayPass : uint8_t {
  Tick,  // every rule runs; an indication walks one step
  Input, // as a tick, except that an indication holds: rules counted in ticks advance on ticks
};

// Runs one relay phase: the switch pass, the mapping pass and the button pass (the button map
// into Digital), then one send if any value changed. A joystick that answers "not connected"
// (167) is away: its groups see no press, its records that are on write nothing and will wait
// for pickup, the virtual buttons it feeds hold what they were, and the other joysticks'
// records, groups and buttons relay as usual; the first such code is returned once the block
// is sent (0 when every joystick answered). Any other failing query, and the store's
// errors, are thrown: what was done before the throw stands and nothing is sent.
// A record whose row has a shape (TzrvMapping::Shape) relays its shaped value: the pickup, the
// indication's LastValue and the state block all see what the shape gives. A merged row reads
// its first and its second source from one whole-position query per joystick and pass, shared
// by every merged row (other rows query their one axis as before); a second source that is away
// holds the slot as an away first source does.
// Allocates nothing. On an Input pass a record still showing its indication is read (so an
// away joystick is noticed) but writes nothing.
// What only a hand-edited settings file can produce is passed over: a record whose TargetAxis
// is no slot 0..7 is neither read nor written (and its row is never announced), a group with
// no members or one that names no record does not cycle, and a joystick without an entry in
// prevButtons has its buttons read but never counts a press.
uint32_t RunRelayPhase(TzrvMapping& mapping, TJoystick& joystick, std::vector<uint32_t>& prevButtons,
                       const RelayValues& values, TVirtualJoyState& state,
                       const std::function<void()>& send, RelayNotices& notices,
                       RelayPass pass = RelayPass::Tick);

} // namespace zorvan
