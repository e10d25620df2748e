/*
 * Checks the open, send and close functions of the virtual joystick, and the byte block they work
 * on, without a real device. A RecordingChannel stands in for the system calls: a test sets the
 * results it should return, runs the function, then inspects the recorded calls. The state block
 * is compared byte by byte, so a change to its layout fails here even if setters and getters still
 * agree with each other.
 */
#include "RecordingChannel.h"
#include "VirtualJoy.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace zorvan {
namespace {

using test::RecordedCall;
using test::RecordingChannel;

std::vector<uint8_t> BytesOf(const TVirtualJoyState& s) {
  return {s.Bytes().begin(), s.Bytes().end()};
}

TEST(VirtualJoy, OpenWritesTheHeaderAndOpensTheFirstDevice) {
  for (DeviceHandle result : {DeviceHandle{42}, kInvalidDeviceHandle}) {
    RecordingChannel channel;
    channel.openResult = result;
    TVirtualJoyState state;
    DeviceHandle device = 0;
    OpenVirtualJoy(channel, state, device);
    EXPECT_EQ(device, result); // kept whatever it is

    // Bytes 0 to 4 are the header, 5 to 36 hold eight 4-byte analog slots, byte 37 is 0x10, and 38
    // to 53 stay zero.
    std::vector<uint8_t> expected = {0x43, 0x41, 0x54, 0x53, 0x08};
    expected.resize(37, 0);
    expected.push_back(0x10);
    expected.resize(54, 0);
    EXPECT_EQ(BytesOf(state), expected);

    // ASSERT stops the test here, since calls[0] on an empty vector would be undefined behaviour.
    ASSERT_EQ(channel.calls.size(), 1u);
    const RecordedCall& c = channel.calls[0];
    EXPECT_EQ(c.kind, RecordedCall::Open);
    EXPECT_EQ(c.name, "\\\\.\\PPJoyIOCTL1");
    EXPECT_EQ(c.name.size(), 15u);
    EXPECT_EQ(c.access, 0x40000000u);
    EXPECT_EQ(c.share, 2u);
    EXPECT_EQ(c.disposition, 3u);
    EXPECT_EQ(c.flags, 0u);
  }
}

TEST(VirtualJoy, OpenLeavesTheAnalogValuesAsTheyAre) {
  RecordingChannel channel;
  TVirtualJoyState state;
  state.SetAnalog(7, 1234);
  DeviceHandle device = 0;
  OpenVirtualJoy(channel, state, device);
  EXPECT_EQ(state.Analog(7), 1234);
}

TEST(VirtualJoy, AnalogSlotsAreUnalignedLittleEndian) {
  const struct {
    int slot;
    int32_t value;
    uint8_t bytes[4];
  } cases[] = {
      {1, 65535, {0xFF, 0xFF, 0x00, 0x00}},
      {1, -1, {0xFF, 0xFF, 0xFF, 0xFF}},
      {0, 0x11223344, {0x44, 0x33, 0x22, 0x11}},
      {7, INT_MIN, {0x00, 0x00, 0x00, 0x80}},
      {4, -4845, {0x13, 0xED, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    TVirtualJoyState state;
    state.SetHeader();
    // Snapshot taken after the header is set, so the loop below also catches a write that spills
    // into neighbouring bytes.
    const std::vector<uint8_t> before = BytesOf(state);
    state.SetAnalog(c.slot, c.value);
    // Slot 7 starts at 5 + 4 * 7 = 33 and ends at 36, just before the 0x10 byte.
    const size_t at = 5 + 4 * static_cast<size_t>(c.slot);
    for (size_t b = 0; b < TVirtualJoyState::kSize; ++b) {
      const uint8_t want = (b >= at && b < at + 4) ? c.bytes[b - at] : before[b];
      EXPECT_EQ(state.Bytes()[b], want) << "slot " << c.slot << " byte " << b;
    }
    EXPECT_EQ(state.Analog(c.slot), c.value);
  }
}

TEST(VirtualJoy, SendHandsTheWholeBlockOverInPlace) {
  for (DeviceHandle device : {DeviceHandle{42}, kInvalidDeviceHandle}) {
    RecordingChannel channel;
    TVirtualJoyState state;
    state.SetHeader();
    state.SetAnalog(2, 777);
    uint32_t bytesReturned = 99;
    SendVirtualState(channel, state, device, bytesReturned);
    ASSERT_EQ(channel.calls.size(), 1u);
    const RecordedCall& c = channel.calls[0];
    EXPECT_EQ(c.kind, RecordedCall::IoControl);
    EXPECT_EQ(c.handle, device);
    EXPECT_EQ(c.code, 0x220000u);
    EXPECT_EQ(c.inPtr, state.Data()); // the block itself, not a copy
    EXPECT_EQ(c.inSize, 54u);
    EXPECT_EQ(c.in, BytesOf(state));
    EXPECT_EQ(c.out, nullptr);
    EXPECT_EQ(c.outSize, 0u);
    EXPECT_EQ(c.bytesReturned, &bytesReturned);
    for (size_t b = 38; b < 54; ++b) EXPECT_EQ(c.in[b], 0) << b;
  }
}

TEST(VirtualJoy, FailuresStaySilent) {
  RecordingChannel channel;
  channel.openResult = kInvalidDeviceHandle;
  channel.ioResult = false;
  channel.closeResult = false;
  TVirtualJoyState state;
  // Starts at 0, so the final handle check passes only if the failed open overwrote it and the
  // close still received that invalid handle.
  DeviceHandle device = 0;
  uint32_t bytesReturned = 0;
  EXPECT_NO_THROW(OpenVirtualJoy(channel, state, device));
  EXPECT_NO_THROW(SendVirtualState(channel, state, device, bytesReturned));
  EXPECT_NO_THROW(CloseVirtualJoy(channel, device));
  EXPECT_EQ(channel.Count(RecordedCall::Open), 1);
  EXPECT_EQ(channel.Count(RecordedCall::IoControl), 1);
  ASSERT_EQ(channel.Count(RecordedCall::Close), 1);
  EXPECT_EQ(channel.calls.back().handle, kInvalidDeviceHandle);
}

} // namespace
} // namespace zorvan
