#include "RelayPhase.h"

#include "Exception.h"

#include <array>
#include <bit>
#include <tuple>
#include <utility>

namespace zorvan {

namespace {

// The program's axis arithmetic is 32-bit and wraps; these make each wrap explicit.
int32_t Wrap(int64_t v) noexcept { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
int32_t WrapAdd(int32_t a, int32_t b) noexcept {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t WrapSub(int32_t a, int32_t b) noexcept {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

bool IsAxisSlot(int32_t slot) noexcept {
  return slot >= 0 && slot < TVirtualJoyState::kAnalogCount;
}

// The window only has rows 0..7; a record from a hand-edited file may name another.
void NotifyOff(RelayNotices& notices, int32_t row) {
  if (IsAxisSlot(row)) notices.MemberOff(row);
}
void NotifyOn(RelayNotices& notices, int32_t row) {
  if (IsAxisSlot(row)) notices.MemberOn(row);
}

// A joystick that answers "not connected" is away: its records and groups wait while the
// others go on. Any other refusal (an id the service does not know, no driver) is no passing
// state and still ends the tick.
[[gnu::noinline, gnu::cold]] uint32_t AwayOrThrowFailed(uint32_t rc, uint32_t& away) {
  if (rc != JOYERR_UNPLUGGED) throw EJoystickError(rc);
  if (away == JOYERR_NOERROR) away = rc;
  return rc;
}
// Every query of every frame passes here: the answer that is no failure costs a compare.
inline uint32_t AwayOrThrow(uint32_t rc, uint32_t& away) {
  return rc == JOYERR_NOERROR ? rc : AwayOrThrowFailed(rc, away);
}

// ReadAxis without the exception; an index outside 0..5 reads 0 unqueried.
uint32_t TryReadAxis(TJoystick& joystick, int32_t sourceAxis, bool invert, int32_t& out) {
  static constexpr uint32_t kFlags[6] = {JOY_RETURNX, JOY_RETURNY, JOY_RETURNZ,
                                         JOY_RETURNR, JOY_RETURNU, JOY_RETURNV};
  int32_t v = 0;
  if (sourceAxis >= 0 && sourceAxis < 6) {
    const uint32_t rc = joystick.TryPosition(kFlags[sourceAxis], v);
    if (rc != JOYERR_NOERROR) return rc;
  }
  out = invert ? WrapSub(65535, v) : v;
  return JOYERR_NOERROR;
}

// A merged row reads each of its two joysticks whole, once per pass, so that rows merged over
// a few joysticks cost a query per joystick rather than two per row. Rows without a merge keep
// their one axis query each.
class MergeReadings {
public:
  uint32_t Axis(JoystickService& service, int32_t id, int32_t axis, bool invert, int32_t& out) {
    static constexpr uint32_t kAllAxes =
        JOY_RETURNX | JOY_RETURNY | JOY_RETURNZ | JOY_RETURNR | JOY_RETURNU | JOY_RETURNV;
    const Entry* e = nullptr;
    for (size_t k = 0; k < used_ && e == nullptr; ++k)
      if (entries_[k].id == id) e = &entries_[k];
    Entry fresh; // NOLINT(cppcoreguidelines-pro-type-member-init): filled below
    if (e == nullptr) {
      JoyPos pos;
      fresh.id = id;
      fresh.rc = service.GetPos(id, kAllAxes, pos);
      fresh.raws = {pos.x, pos.y, pos.z, pos.r, pos.u, pos.v};
      // More joysticks than slots (only a hand-edited file has so many records) read again.
      if (used_ < entries_.size()) entries_[used_++] = fresh;
      e = &fresh;
    }
    if (e->rc != JOYERR_NOERROR) return e->rc;
    // As TJoystick reads it: the unsigned word taken as signed, modulo 2^32.
    const int32_t v = axis >= 0 && axis < 6 ? static_cast<int32_t>(e->raws[static_cast<size_t>(axis)]) : 0;
    out = invert ? WrapSub(65535, v) : v;
    return JOYERR_NOERROR;
  }

private:
  // Without initialisers: a pass makes the table whether or not a row is merged, and reads
  // only the entries it filled.
  struct Entry {
    int32_t id;
    uint32_t rc;
    std::array<uint32_t, 6> raws;
  };
  std::array<Entry, 2 * TVirtualJoyState::kAnalogCount> entries_; // NOLINT(cppcoreguidelines-pro-type-member-init)
  size_t used_ = 0;
};

// Moves the live member of g on by one. A group that cannot be cycled safely (no members,
// Current outside its members, or a member that names no record) is left untouched.
void CycleGroup(TzrvMapping& mapping, TzrvSwitchRec& g, int32_t indicationCount,
                RelayNotices& notices) {
  const size_t count = g.Members.size();
  if (count == 0 || g.Current < 0 || static_cast<size_t>(g.Current) >= count) return;
  const size_t next = (static_cast<size_t>(g.Current) + 1) % count;
  const int32_t from = g.Members[static_cast<size_t>(g.Current)];
  const int32_t to = g.Members[next];
  const int32_t maps = mapping.MapCount();
  if (from < 0 || from >= maps || to < 0 || to >= maps) return;

  TzrvMapRec& off = mapping.GetMap(from);
  off.On = false;
  NotifyOff(notices, off.TargetAxis);

  g.Current = static_cast<int32_t>(next);
  TzrvMapRec& on = mapping.GetMap(to);
  on.On = true;
  on.AwaitPickup = true;
  on.IndicationLeft = indicationCount;
  NotifyOn(notices, on.TargetAxis);
}

void SwitchPass(TzrvMapping& mapping, TJoystick& joystick, std::vector<uint32_t>& prevButtons,
                int32_t indicationCount, RelayNotices& notices, uint32_t& away) {
  uint32_t pressed = 0;
  const int32_t groups = mapping.SwitchCount();
  for (int32_t i = 0; i < groups; ++i) {
    TzrvSwitchRec& g = mapping.GetSortedSwP(i);
    // Groups of one joystick are adjacent in the view and share one reading: a second
    // reading would find nothing new against the memory the first one just stored.
    bool read = false;
    if (g.SourceJoy != joystick.Controller()) {
      joystick.SetController(g.SourceJoy);
      read = true;
    } else if (i == 0) {
      read = true;
    }
    if (read) {
      uint32_t buttons = 0;
      if (AwayOrThrow(joystick.TryPressedButtons(buttons), away) != JOYERR_NOERROR) {
        // Nothing is known of an away joystick's buttons, and its memory keeps the last
        // reading, so a button still held on its return does not count as a new press.
        pressed = 0;
        continue;
      }
      const int32_t id = joystick.Controller();
      if (id >= 0 && static_cast<size_t>(id) < prevButtons.size()) {
        uint32_t& prev = prevButtons[static_cast<size_t>(id)];
        pressed = buttons & ~prev;
        prev = buttons;
      } else {
        // No memory for this id, so nothing can be told apart as newly pressed.
        pressed = 0;
      }
    }
    if (pressed == 0) continue;
    if (ButtonIndexOfMask(pressed) != g.Button) continue;
    CycleGroup(mapping, g, indicationCount, notices);
  }
}

// Reads every source of the button map, each joystick's buttons and hat at most once, and only
// then writes Digital: a failing source (other than an away joystick) leaves all sixteen as
// they were. The buttons an away joystick feeds hold their last state.
bool ButtonPass(const TzrvMapping& mapping, TJoystick& joystick, TVirtualJoyState& state,
                uint32_t& away) {
  struct Reading {
    int32_t id;
    bool haveButtons, havePov, isAway;
    uint32_t buttons, pov;
  };
  // Filled only as far as used: the pass runs on every input frame.
  std::array<Reading, TzrvMapping::kVirtualButtons> readings; // NOLINT(cppcoreguidelines-pro-type-member-init)
  size_t used = 0;
  static_assert(TzrvMapping::kVirtualButtons <= 32 && TzrvMapping::kVirtualButtons <= TVirtualJoyState::kDigitalCount);
  uint32_t held = 0;
  const uint32_t before = state.DigitalBits() & ((1u << TzrvMapping::kVirtualButtons) - 1u);

  const TzrvMapping::ButtonMap& map = mapping.Buttons();
  // Most mappings map no button at all: told without a branch or a loop per record.
  static_assert(static_cast<int>(TButtonSource::None) == 0);
  const unsigned sources = [&map]<size_t... I>(std::index_sequence<I...>) {
    return (static_cast<unsigned>(map[I].Source) | ...);
  }(std::make_index_sequence<std::tuple_size_v<TzrvMapping::ButtonMap>>{});
  if (sources == 0) {
    if (before == 0) return false;
    for (int i = 0; i < TzrvMapping::kVirtualButtons; ++i) state.SetDigital(i, false);
    return true;
  }
  for (size_t i = 0; i < map.size(); ++i) {
    const TzrvButtonRec& b = map[i];
    if (b.Source == TButtonSource::None) continue;
    Reading* r = nullptr;
    for (size_t k = 0; k < used && r == nullptr; ++k)
      if (readings[k].id == b.SourceJoy) r = &readings[k];
    if (r == nullptr) {
      r = &readings[used++]; // at most one per virtual button, so it always fits
      *r = Reading{b.SourceJoy, false, false, false, 0, JOY_POVCENTERED};
    }
    if (joystick.Controller() != b.SourceJoy) joystick.SetController(b.SourceJoy);
    if (!r->isAway && b.Source == TButtonSource::Button && !r->haveButtons) {
      r->isAway = AwayOrThrow(joystick.TryPressedButtons(r->buttons), away) != JOYERR_NOERROR;
      r->haveButtons = true;
    }
    if (!r->isAway && b.Source == TButtonSource::Hat && !r->havePov) {
      r->isAway = AwayOrThrow(joystick.TryPOV(r->pov), away) != JOYERR_NOERROR;
      r->havePov = true;
    }
    bool on = false;
    if (r->isAway)
      on = (before >> i & 1u) != 0;
    else if (b.Source == TButtonSource::Button)
      on = b.Button >= 0 && b.Button < 32 && (r->buttons >> b.Button & 1u) != 0;
    else
      on = HatHolds(r->pov, b.Direction);
    if (on) held |= 1u << i;
  }

  if (held == before) return false;
  for (int i = 0; i < TzrvMapping::kVirtualButtons; ++i)
    if (((held ^ before) >> i & 1u) != 0) state.SetDigital(i, (held >> i & 1u) != 0);
  return true;
}

} // namespace

bool HatHolds(uint32_t pov, THatDirection direction) noexcept {
  if (pov >= 36000) return false; // centred, or nothing a hat reports
  switch (direction) {
  case THatDirection::Up: return pov <= 4500 || pov >= 31500;
  case THatDirection::Right: return pov >= 4500 && pov <= 13500;
  case THatDirection::Down: return pov >= 13500 && pov <= 22500;
  case THatDirection::Left: return pov >= 22500 && pov <= 31500;
  }
  return false;
}

int32_t ButtonIndexOfMask(uint32_t mask) noexcept {
  if (mask == 0) return 0;
  const int h = std::bit_width(mask) - 1; // highest set bit, 0..31
  // round(log2 mask) is h exactly when mask < sqrt(2) * 2^h, i.e. mask^2 < 2^(2h+1).
  // mask^2 <= (2^32 - 1)^2 and 2^(2h+1) <= 2^63 both fit in 64 bits; an odd power of two is
  // never a square, so there is no tie.
  const uint64_t square = static_cast<uint64_t>(mask) * mask;
  const uint64_t bound = uint64_t{1} << (2 * h + 1);
  return square < bound ? h : h + 1;
}

int32_t ReadAxis(TJoystick& joystick, int32_t sourceAxis, bool invert) {
  int32_t v = 0;
  const uint32_t rc = TryReadAxis(joystick, sourceAxis, invert, v);
  if (rc != JOYERR_NOERROR) throw EJoystickError(rc);
  return v;
}

uint32_t RunRelayPhase(TzrvMapping& mapping, TJoystick& joystick,
                       std::vector<uint32_t>& prevButtons, const RelayValues& values,
                       TVirtualJoyState& state, const std::function<void()>& send,
                       RelayNotices& notices, RelayPass pass) {
  uint32_t away = JOYERR_NOERROR;
  SwitchPass(mapping, joystick, prevButtons, values.indicationCount, notices, away);

  bool changed = false;
  // The rest of a run of records of a joystick found away is not queried again.
  bool runAway = false;
  MergeReadings readings;
  const int32_t maps = mapping.MapCount();
  for (int32_t i = 0; i < maps; ++i) {
    TzrvMapRec& r = mapping.GetSortedMapP(i);
    if (r.SourceJoy != joystick.Controller()) {
      joystick.SetController(r.SourceJoy);
      runAway = false;
    }
    // A slot outside the block would be written past Analog; such a record drives nothing.
    if (!r.On || !IsAxisSlot(r.TargetAxis)) continue;
    int32_t v = 0;
    const TCompiledShape* shape = mapping.CompiledShapeOf(r.TargetAxis);
    const bool merged = shape != nullptr && shape->merged;
    if (runAway ||
        AwayOrThrow(merged ? readings.Axis(joystick.Service(), r.SourceJoy, r.SourceAxis, r.Invert, v)
                           : TryReadAxis(joystick, r.SourceAxis, r.Invert, v),
                    away) != JOYERR_NOERROR) {
      // Its slot holds the last value; on the joystick's return the record takes over only
      // where the source meets that value, as after a switch.
      runAway = true;
      r.AwaitPickup = true;
      continue;
    }
    if (shape != nullptr) {
      int32_t second = 0;
      if (merged && AwayOrThrow(readings.Axis(joystick.Service(), shape->second.SourceJoy,
                                              shape->second.SourceAxis, shape->second.Invert, second),
                                away) != JOYERR_NOERROR) {
        // Half a merge is no value: the slot holds, and the record picks up as for an away
        // first source.
        r.AwaitPickup = true;
        continue;
      }
      v = ShapeValue(*shape, v, second);
    }
    if (r.IndicationLeft > 0) {
      if (pass == RelayPass::Input) continue;
      r.IndicationLeft -= 1;
      const int32_t d = Wrap(static_cast<int64_t>(r.IndicationLeft) * values.indicationStepRaw);
      // Away from the nearer end of the range, walking back one step per tick.
      state.SetAnalog(r.TargetAxis,
                      r.LastValue <= 32768 ? WrapAdd(r.LastValue, d) : WrapSub(r.LastValue, d));
      changed = true;
    } else {
      const int64_t diff = static_cast<int64_t>(r.LastValue) - v;
      const int64_t distance = diff < 0 ? -diff : diff;
      if (!r.AwaitPickup || distance < values.thresholdRaw) {
        state.SetAnalog(r.TargetAxis, v);
        if (v != r.LastValue) changed = true;
        r.LastValue = v;
        r.AwaitPickup = false;
      }
    }
  }

  if (ButtonPass(mapping, joystick, state, away)) changed = true;

  if (changed) send();
  return away;
}

} // namespace zorvan
