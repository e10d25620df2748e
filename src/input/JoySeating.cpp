#include "JoySeating.h"

#include <algorithm>
#include <utility>

namespace zorvan {

namespace {

// A device whose units are two different serials is two devices; a place may change when
// the same device moves to another port, so places do not keep a device from its id.
bool MayBeSame(const JoyIdentity& kept, const JoyIdentity& arrived) {
  if (kept.device != arrived.device || kept.name != arrived.name) return false;
  const bool serials = kept.unit.starts_with("serial:") && arrived.unit.starts_with("serial:");
  return !serials || kept.unit == arrived.unit;
}

} // namespace

std::vector<JoySeating::Handle> JoySeating::Seat(std::vector<Arrival> arrivals) {
  std::vector<bool> seated(arrivals.size(), false);
  // Every arrival looks for its own slot before any takes a looser one, so that a twin
  // enumerated first cannot take the slot of the other.
  const auto seatBy = [&](auto&& fits) {
    for (size_t i = 0; i < arrivals.size(); ++i) {
      if (seated[i]) continue;
      for (Slot& s : slots_) {
        if (!s.handle && fits(s, arrivals[i])) {
          s.handle = arrivals[i].handle;
          s.used = true;
          s.identity = arrivals[i].identity;
          seated[i] = true;
          break;
        }
      }
    }
  };
  seatBy([](const Slot& s, const Arrival& a) { return s.used && s.identity == a.identity; });
  seatBy([](const Slot& s, const Arrival& a) { return s.used && MayBeSame(s.identity, a.identity); });
  seatBy([](const Slot& s, const Arrival&) { return !s.used; });
  seatBy([](const Slot& s, const Arrival&) { return !s.remembered; });
  std::vector<Handle> refused;
  for (size_t i = 0; i < arrivals.size(); ++i) {
    if (seated[i]) continue;
    refused.push_back(arrivals[i].handle);
    declined_.push_back(arrivals[i].handle);
  }
  return refused;
}

void JoySeating::FreeDeclined() {
  declined_.clear();
  slotFreed_ = true;
}

bool JoySeating::TakeSlotFreed() { return std::exchange(slotFreed_, false); }

void JoySeating::Leave(Handle handle) {
  for (Slot& s : slots_) {
    if (s.handle == handle) {
      s.handle.reset();
      FreeDeclined();
    }
  }
}

std::vector<JoySeating::Handle> JoySeating::Remember(const JoyTable& table) {
  std::vector<Arrival> present;
  for (Slot& s : slots_) {
    if (s.handle) present.push_back({*s.handle, std::move(s.identity)});
    s = Slot{};
  }
  for (const auto& [id, identity] : table) {
    if (id < 0 || id >= kSlotCount || identity.Empty()) continue;
    Slot& s = slots_[static_cast<size_t>(id)];
    s.used = s.remembered = true;
    s.identity = identity;
  }
  FreeDeclined();
  return present.empty() ? std::vector<Handle>{} : Seat(std::move(present));
}

bool JoySeating::Forget(int32_t id) {
  if (id < 0 || id >= kSlotCount) return false;
  Slot& s = slots_[static_cast<size_t>(id)];
  if (s.handle || !s.used) return false;
  s = Slot{};
  FreeDeclined();
  return true;
}

std::optional<JoySeating::Handle> JoySeating::HandleAt(int32_t id) const {
  if (id < 0 || id >= kSlotCount) return std::nullopt;
  return slots_[static_cast<size_t>(id)].handle;
}

int32_t JoySeating::IdOf(Handle handle) const {
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].handle == handle) return static_cast<int32_t>(i);
  return -1;
}

JoyIdentity JoySeating::Identity(int32_t id) const {
  if (id < 0 || id >= kSlotCount) return {};
  const Slot& s = slots_[static_cast<size_t>(id)];
  return s.used ? s.identity : JoyIdentity{};
}

} // namespace zorvan
