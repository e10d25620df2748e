#pragma once
// A scripted joystick service: per id a result code (0 = present), positions, buttons and
// capabilities, with counters so tests can check how often the service was asked.
#include "JoystickService.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zorvan::test {

struct FakeJoy {
  uint32_t result = 0; // what every query of this id answers; 0 = success
  JoyPos pos;
  JoyCaps caps;
  JoyIdentity identity; // what Identity answers for this id
};

class FakeJoystickService : public JoystickService {
public:
  FakeJoystickService() = default;
  explicit FakeJoystickService(size_t count) : joys(count) {}

  // ids are the positions in joys; DeviceCount() is joys.size() unless deviceCount is set.
  std::vector<FakeJoy> joys;
  int64_t deviceCount = -1;

  // Counters of queries since the last ResetCounts().
  int countCalls = 0;
  int capsQueries = 0;
  int buttonQueries = 0; // GetPos with only the buttons flag
  int axisQueries = 0;   // GetPos with a single axis flag
  int povQueries = 0;    // GetPos with only the hat flag
  int otherPosQueries = 0;
  std::vector<int32_t> queriedIds; // id of every GetPos, in order
  int ticksBegun = 0;
  int ticksEnded = 0;
  int queriesOutsideTicks = 0; // GetPos and GetCaps while no tick is open

  // Runs before every GetPos (e.g. to unplug a joystick in the middle of a tick).
  std::function<void(int32_t id, uint32_t flags)> beforeGetPos;

  void ResetCounts();
  FakeJoy& Present(int32_t id); // marks id present (result 0) and returns it
  void Unplug(int32_t id, uint32_t code = JOYERR_UNPLUGGED);

  uint32_t DeviceCount() override;
  uint32_t GetPos(int32_t id, uint32_t flags, JoyPos& out) override;
  uint32_t GetCaps(int32_t id, JoyCaps& out) override;
  void BeginTick() override;
  void EndTick() override;

  // Remember sets the identities of the ids it names (ids beyond joys are passed over) and
  // keeps the table and how often it was called; Forget clears the
  // identity of an id that is not present.
  JoyIdentity Identity(int32_t id) override;
  void Remember(const JoyTable& table) override;
  bool Forget(int32_t id) override;
  JoyTable remembered;
  int rememberCalls = 0;

  // Every Grab's ids, in order; each answers grabFailure.
  std::string Grab(uint32_t ids) override {
    grabs.push_back(ids);
    return grabFailure;
  }
  std::vector<uint32_t> grabs;
  std::string grabFailure;
  // What TakeGrabFailure answers once: a device that came back and could not be grabbed.
  std::string replugGrabFailure;
  std::string TakeGrabFailure() override {
    std::string failure;
    failure.swap(replugGrabFailure);
    return failure;
  }

  // From any thread, while an engine reads this service on its own: `change` runs at the start
  // of the next reading, as a stick's new frame would arrive. Waits are the caller's.
  void AtNextReading(std::function<void()> change);
  // The changes handed over that no reading took yet.
  size_t ChangesWaiting();

protected:
  void TakeChanges();
  bool inTick_ = false; // a reading is open (BeginTick, or TakeInput in a waitable service)

private:
  std::mutex changesLock_;
  std::vector<std::function<void()>> changes_; // guarded by changesLock_
};

} // namespace zorvan::test
