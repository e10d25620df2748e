#include "RelayPhase.h"

#include <array>
#include <bit>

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
                int32_t indicationCount, RelayNotices& notices) {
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
      const uint32_t buttons = joystick.PressedButtons();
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
// then writes Digital: a source that cannot be read leaves all sixteen as they were.
bool ButtonPass(const TzrvMapping& mapping, TJoystick& joystick, TVirtualJoyState& state) {
  struct Reading {
    int32_t id = 0;
    bool haveButtons = false, havePov = false;
    uint32_t buttons = 0, pov = JOY_POVCENTERED;
  };
  std::array<Reading, TzrvMapping::kVirtualButtons> readings{};
  size_t used = 0;
  std::array<bool, TzrvMapping::kVirtualButtons> held{};

  const TzrvMapping::ButtonMap& map = mapping.Buttons();
  for (size_t i = 0; i < map.size(); ++i) {
    const TzrvButtonRec& b = map[i];
    if (b.Source == TButtonSource::None) continue;
    Reading* r = nullptr;
    for (size_t k = 0; k < used && r == nullptr; ++k)
      if (readings[k].id == b.SourceJoy) r = &readings[k];
    if (r == nullptr) {
      r = &readings[used++]; // at most one per virtual button, so it always fits
      r->id = b.SourceJoy;
    }
    if (joystick.Controller() != b.SourceJoy) joystick.SetController(b.SourceJoy);
    if (b.Source == TButtonSource::Button) {
      if (!r->haveButtons) {
        r->buttons = joystick.PressedButtons();
        r->haveButtons = true;
      }
      held[i] = b.Button >= 0 && b.Button < 32 && (r->buttons >> b.Button & 1u) != 0;
    } else {
      if (!r->havePov) {
        r->pov = joystick.POV();
        r->havePov = true;
      }
      held[i] = HatHolds(r->pov, b.Direction);
    }
  }

  bool changed = false;
  for (int i = 0; i < TzrvMapping::kVirtualButtons; ++i) {
    if (state.Digital(i) == held[static_cast<size_t>(i)]) continue;
    state.SetDigital(i, held[static_cast<size_t>(i)]);
    changed = true;
  }
  return changed;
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
  switch (sourceAxis) {
  case 0: v = joystick.PositionX(); break;
  case 1: v = joystick.PositionY(); break;
  case 2: v = joystick.PositionZ(); break;
  case 3: v = joystick.PositionR(); break;
  case 4: v = joystick.PositionU(); break;
  case 5: v = joystick.PositionV(); break;
  default: break;
  }
  return invert ? WrapSub(65535, v) : v;
}

void RunRelayPhase(TzrvMapping& mapping, TJoystick& joystick, std::vector<uint32_t>& prevButtons,
                   const RelayValues& values, TVirtualJoyState& state,
                   const std::function<void()>& send, RelayNotices& notices) {
  SwitchPass(mapping, joystick, prevButtons, values.indicationCount, notices);

  bool changed = false;
  const int32_t maps = mapping.MapCount();
  for (int32_t i = 0; i < maps; ++i) {
    TzrvMapRec& r = mapping.GetSortedMapP(i);
    if (r.SourceJoy != joystick.Controller()) joystick.SetController(r.SourceJoy);
    // A slot outside the block would be written past Analog; such a record drives nothing.
    if (!r.On || !IsAxisSlot(r.TargetAxis)) continue;
    const int32_t v = ReadAxis(joystick, r.SourceAxis, r.Invert);
    if (r.IndicationLeft > 0) {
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

  if (ButtonPass(mapping, joystick, state)) changed = true;

  if (changed) send();
}

} // namespace zorvan
