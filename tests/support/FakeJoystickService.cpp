#include "FakeJoystickService.h"

namespace zorvan::test {

void FakeJoystickService::ResetCounts() {
  countCalls = capsQueries = buttonQueries = axisQueries = povQueries = otherPosQueries = 0;
  ticksBegun = ticksEnded = queriesOutsideTicks = 0;
  queriedIds.clear();
}

FakeJoy& FakeJoystickService::Present(int32_t id) {
  if (static_cast<size_t>(id) >= joys.size()) joys.resize(static_cast<size_t>(id) + 1);
  joys[static_cast<size_t>(id)].result = 0;
  return joys[static_cast<size_t>(id)];
}

void FakeJoystickService::Unplug(int32_t id, uint32_t code) {
  if (static_cast<size_t>(id) >= joys.size()) joys.resize(static_cast<size_t>(id) + 1);
  joys[static_cast<size_t>(id)].result = code;
}

uint32_t FakeJoystickService::DeviceCount() {
  ++countCalls;
  return deviceCount >= 0 ? static_cast<uint32_t>(deviceCount) : static_cast<uint32_t>(joys.size());
}

uint32_t FakeJoystickService::GetPos(int32_t id, uint32_t flags, JoyPos& out) {
  if (beforeGetPos) beforeGetPos(id, flags);
  queriedIds.push_back(id);
  if (!inTick_) ++queriesOutsideTicks;
  if (flags == JOY_RETURNBUTTONS)
    ++buttonQueries;
  else if (flags == JOY_RETURNPOV)
    ++povQueries;
  else if (flags == JOY_RETURNX || flags == JOY_RETURNY || flags == JOY_RETURNZ ||
           flags == JOY_RETURNR || flags == JOY_RETURNU || flags == JOY_RETURNV)
    ++axisQueries;
  else
    ++otherPosQueries;
  if (id < 0 || static_cast<size_t>(id) >= joys.size()) return JOYERR_PARMS;
  const FakeJoy& j = joys[static_cast<size_t>(id)];
  if (j.result != 0) return j.result;
  out = j.pos;
  return 0;
}

uint32_t FakeJoystickService::GetCaps(int32_t id, JoyCaps& out) {
  ++capsQueries;
  if (!inTick_) ++queriesOutsideTicks;
  if (id < 0 || static_cast<size_t>(id) >= joys.size()) return JOYERR_PARMS;
  const FakeJoy& j = joys[static_cast<size_t>(id)];
  if (j.result != 0) return j.result;
  out = j.caps;
  return 0;
}

void FakeJoystickService::BeginTick() {
  ++ticksBegun;
  inTick_ = true;
  TakeChanges();
}

void FakeJoystickService::AtNextReading(std::function<void()> change) {
  const std::lock_guard<std::mutex> hold(changesLock_);
  changes_.push_back(std::move(change));
}

size_t FakeJoystickService::ChangesWaiting() {
  const std::lock_guard<std::mutex> hold(changesLock_);
  return changes_.size();
}

void FakeJoystickService::TakeChanges() {
  std::vector<std::function<void()>> taken;
  {
    const std::lock_guard<std::mutex> hold(changesLock_);
    taken.swap(changes_);
  }
  for (const auto& change : taken) change();
}

void FakeJoystickService::EndTick() {
  ++ticksEnded;
  inTick_ = false;
}

JoyIdentity FakeJoystickService::Identity(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= joys.size()) return {};
  return joys[static_cast<size_t>(id)].identity;
}

void FakeJoystickService::Remember(const JoyTable& table) {
  ++rememberCalls;
  remembered = table;
  for (const auto& [id, identity] : table) {
    if (id < 0 || static_cast<size_t>(id) >= joys.size()) continue;
    joys[static_cast<size_t>(id)].identity = identity;
  }
}

bool FakeJoystickService::Forget(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= joys.size()) return false;
  FakeJoy& j = joys[static_cast<size_t>(id)];
  if (j.result == 0 || j.identity.Empty()) return false;
  j.identity = {};
  return true;
}

} // namespace zorvan::test
