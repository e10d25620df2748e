// The harness checked against the kernel on its own, so that an end-to-end failure points at the
// program and not at the tools that observe it.
#include "ChildProcess.h"
#include "EvdevReader.h"
#include "FloorForwarder.h"
#include "Latency.h"
#include "NeedUinput.h"
#include "UinputStick.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <csignal>
#include <sys/wait.h>

using namespace std::chrono_literals;
using namespace zorvan::kernel;

namespace {

// Two tests drive a uinput stick and read the results back through evdev. The first reads the
// stick's own node, checking its product id, start value, event content and timestamps. The second
// puts the forwarder process between stick and reader, then stops it to see the output device
// disappear. Both find a device by name and vendor before opening a reader on it.
class KernelHarness : public ::testing::Test {
protected:
  void SetUp() override {
    ZORVAN_NEED_UINPUT();
  }
};

TEST_F(KernelHarness, StickAppearsWithItsIdentityAndItsWritesAreReadBack) {
  UinputStick stick(100);
  const auto node = FindInputDevice(UinputStick::kName, UinputStick::kVendor, 5s);
  ASSERT_TRUE(node.has_value()) << "the stick never appeared under /dev/input";
  EvdevReader reader(*node);
  EXPECT_EQ(reader.Product(), UinputStick::kProduct);
  // Nothing has moved yet, so 100 must come from the axis state the reader holds once open, not
  // from an event.
  EXPECT_EQ(reader.AbsValue(ABS_RZ), 100);

  // The returned time is the lower bound for the frame's timestamp. Evdev stamps carry whole
  // microseconds, so a write at 5,000,700 ns may be stamped 5,000,000; hence the 1000 ns allowance
  // below.
  const int64_t before = stick.MoveAxis(ABS_RZ, 54321);
  ASSERT_TRUE(reader.ReadUntil(2s, [](const InputFrame& f) { return f.Abs(ABS_RZ) == 54321; }));
  const InputFrame& frame = reader.Frames().back();
  EXPECT_EQ(frame.events.size(), 1u) << frame.Describe();
  // The kernel's timestamp is on the clock the latency harness subtracts from.
  EXPECT_GE(frame.timeNs + 1000, before);
  EXPECT_LT(frame.timeNs - before, 1'000'000'000);

  stick.SetButton(7, true);
  // Buttons count up from BTN_TRIGGER (0x120), so button 7 arrives as code 0x127.
  ASSERT_TRUE(reader.ReadUntil(2s, [](const InputFrame& f) {
    return !f.events.empty() && f.events[0].type == EV_KEY && f.events[0].code == BTN_TRIGGER + 7 &&
           f.events[0].value == 1;
  }));
}

TEST_F(KernelHarness, FloorForwarderMirrorsTheStickAndVanishesWithItsProcess) {
  UinputStick stick;
  TempFolder folder;
  std::optional<ChildProcess> forwarder;
  forwarder.emplace(std::vector<std::string>{ZORVAN_FLOOR_FORWARDER, stick.DevNode()}, std::vector<std::string>{},
                    folder.Path() + "/forwarder.log");
  const auto node = FindInputDevice(kFloorName, kFloorVendor, 10s);
  ASSERT_TRUE(node.has_value()) << "no forwarder device; its log:\n" << forwarder->Log();
  EvdevReader out(*node);

  struct Case { unsigned code; int value; };
  for (const Case c : {Case{ABS_X, 0}, Case{ABS_Y, 65535}, Case{ABS_RX, 777}}) {
    stick.MoveAxis(c.code, c.value);
    EXPECT_TRUE(out.ReadUntil(2s, [&](const InputFrame& f) { return f.Abs(static_cast<uint16_t>(c.code)) == c.value; }))
        << "code " << c.code << " value " << c.value;
  }
  const auto latencies = MeasureMoves(stick, out, MoveSeries{ABS_Z, ABS_Z, false, 20, 2, 500, 7, 2000});
  ASSERT_EQ(latencies.size(), 20u);
  for (const int64_t ns : latencies) EXPECT_GT(ns, 0);

  const auto status = forwarder->Stop(SIGTERM, 5s);
  ASSERT_TRUE(status.has_value());
  // A false result alone could be a timeout; Gone() shows that the read ended because the device
  // went away with its process.
  EXPECT_FALSE(out.ReadUntil(2s, nullptr));
  EXPECT_TRUE(out.Gone());
}

} // namespace
