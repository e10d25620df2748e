#pragma once
// The joystick service over the kernel's event devices (libevdev, libudev), with the slot model
// and the numbering of the SDL backend, so that stored settings keep their meaning. It can be
// waited on: one epoll descriptor covers the sticks, plugging and the demo timer.
#include "EvdevNumbering.h"
#include "JoySeating.h"
#include "JoystickService.h"

#include <linux/input.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct libevdev;
struct udev;
struct udev_monitor;

namespace zorvan {

class EvdevJoystickService : public JoystickService {
public:
  static constexpr int kSlotCount = JoySeating::kSlotCount;

  // With demoJoysticks, two slowly moving synthetic sticks (SdlJoystickService::kDemoNames)
  // join after the real ones. inputDir is where the event nodes live.
  explicit EvdevJoystickService(bool demoJoysticks = false, std::string inputDir = "/dev/input");
  ~EvdevJoystickService() override;
  EvdevJoystickService(const EvdevJoystickService&) = delete;
  EvdevJoystickService& operator=(const EvdevJoystickService&) = delete;

  uint32_t DeviceCount() override;
  uint32_t GetPos(int32_t id, uint32_t flags, JoyPos& out) override;
  uint32_t GetCaps(int32_t id, JoyCaps& out) override;
  void BeginTick() override;
  void EndTick() override;
  JoyIdentity Identity(int32_t id) override;
  void Remember(const JoyTable& table) override;
  bool Forget(int32_t id) override;
  int InputDescriptor() override;
  uint32_t TakeInput() override;
  uint32_t TakeReadyInput(std::span<const uint64_t> ready) override;
  std::string Grab(uint32_t ids) override;
  std::string TakeGrabFailure() override {
    return grabFailure_.empty() ? std::string() : std::exchange(grabFailure_, {});
  }

  // Why the service could not start (it then has no devices); empty when it runs.
  const std::string& Failure() const { return failure_; }

private:
  struct Device;
  enum class Opened { Joystick, NotJoystick, Retry, Failed };

  bool Setup(bool demoJoysticks);
  // Finds the event nodes no device holds yet, opens the joysticks among them and seats them,
  // in SDL's order.
  void Scan();
  // A node that Zorvan's hiding rule marked (hide_rule::kProperty) is a joystick: udev classed
  // it as one before the rule took the class away.
  Opened Open(const std::string& node, bool hidden, std::unique_ptr<Device>& out);
  void Seat(std::vector<std::unique_ptr<Device>> arrivals);
  void Close(JoySeating::Handle key);
  // After the seats changed: the device of every id, and every device's id, looked up afresh.
  void Reseated();
  // Reads what is pending: with oneFrame a frame of each device (a reading a pass follows),
  // otherwise everything; the program's own virtual joystick only when includeOwn.
  void Pump(bool includeOwn, bool oneFrame);
  // Reads what these events of the epoll say is ready.
  void Dispatch(std::span<const uint64_t> tags, bool oneFrame);
  // What reading may have left to do: seat again after a slot was freed, rescan.
  void AfterReading();
  // Reads the device to the end of what it holds, or with oneFrame to the end of one frame, once
  // per reading: each frame then runs a pass of its own, in order. A frame read late (the relay
  // fell behind) is read on with the frames after it that only move axes; a frame that presses
  // or releases a button, or moves a hat, always ends the read. What is left waits in libevdev's
  // queue; EndTick makes the descriptor readable for it.
  void ReadDevice(Device& d, bool oneFrame = false);
  // Whether the frame that this SYN_REPORT ended (stamped on the monotonic clock) is late.
  bool Late(const input_event& syn);
  // Reads one frame (or, without oneFrame, all) of each device a reading left with more to read.
  void FinishFrames(bool oneFrame);
  // What the hotplug watch (udev or inotify) saw: a node gone closes its device, any other news
  // rescans.
  void NodeGone(const std::string& node);
  void NodeCame();
  void ReadMonitor();
  void ReadInotify();
  void ReadTimer();
  void MoveDemos();
  void ArmTimer();
  void ApplyGrab(Device& d);
  void Report(JoySeating::Handle key);
  Device* Lookup(int32_t id, uint32_t& rc);

  std::string inputDir_;
  std::string failure_;
  int epoll_ = -1;
  int timer_ = -1;
  int inotify_ = -1;
  int wake_ = -1; // an eventfd in the epoll: readable while frames read after a pass wait for theirs
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  bool initialised_ = false;
  bool inTick_ = false;
  bool rescan_ = false;
  bool retryPending_ = false;
  uint32_t taken_ = 0;    // ids with news since the last TakeInput
  uint64_t reading_ = 0;  // counts the readings (takes and ticks): a device gives each one frame
  uint64_t nowFor_ = 0;   // the reading that nowUs_ was read for
  int64_t nowUs_ = 0;
  uint32_t grabIds_ = 0;  // what Grab last asked for
  std::string grabFailure_;
  JoySeating seating_;
  JoySeating::Handle nextKey_ = 1;
  std::map<JoySeating::Handle, std::unique_ptr<Device>> devices_;
  std::array<Device*, kSlotCount> seated_{}; // by id, as Reseated found them: a query per axis asks
  std::vector<std::string> declinedNodes_;
  std::vector<JoySeating::Handle> ownKeys_; // the program's own devices, gathered per tick
  std::vector<JoySeating::Handle> unfinished_; // devices that may hold more than was read
  std::vector<JoySeating::Handle> finishing_;  // the same, while FinishFrames reads them
  std::map<std::string, int> retries_; // nodes we may not open yet, and how often we tried
  std::chrono::steady_clock::time_point demoStart_;
};

} // namespace zorvan
