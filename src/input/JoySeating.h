#pragma once
// The slot model of the multimedia service, shared by the joystick backends: sixteen ids, each
// kept for the device it first saw (or the one the settings remember), while the backend keeps
// the open devices themselves under handles of its own choosing.
#include "JoystickService.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zorvan {

class JoySeating {
public:
  static constexpr int kSlotCount = 16;
  using Handle = int64_t;

  // An opened device looking for its slot.
  struct Arrival {
    Handle handle = -1;
    JoyIdentity identity;
  };

  // Each arrival takes its own reserved slot, then one of its kind whose twin is not known to
  // differ, then the lowest unreserved slot, then (all sixteen taken in this run) one whose
  // device went away and that the settings do not keep. Returns the handles that found no
  // slot; the backend closes them and offers them again once Declined() is cleared.
  std::vector<Handle> Seat(std::vector<Arrival> arrivals);
  // The device of `handle` went away: its slot stays reserved for it.
  void Leave(Handle handle);
  // Seeds the remembered ids; the devices seated so far are seated again under the table.
  // Returns the handles that found no slot.
  std::vector<Handle> Remember(const JoyTable& table);
  // Frees the slot of an absent device; false when it is present or the id names none.
  bool Forget(int32_t id);

  // The open device under an id, if any.
  std::optional<Handle> HandleAt(int32_t id) const;
  // The id a device is seated under, or -1.
  int32_t IdOf(Handle handle) const;
  JoyIdentity Identity(int32_t id) const;

  // Handles turned away since a slot was last let go; a backend does not offer them again.
  const std::vector<Handle>& Declined() const { return declined_; }
  // True once since a slot was let go (unplugging, Forget, Remember): declined devices may
  // find a place now.
  bool TakeSlotFreed();

private:
  struct Slot {
    std::optional<Handle> handle; // the device while it is plugged in
    bool used = false;            // reserved for the device below, also while it is away
    bool remembered = false;      // reserved by the settings, never given to another
    JoyIdentity identity;
  };
  void FreeDeclined();

  std::array<Slot, kSlotCount> slots_{};
  std::vector<Handle> declined_;
  bool slotFreed_ = false;
};

} // namespace zorvan
