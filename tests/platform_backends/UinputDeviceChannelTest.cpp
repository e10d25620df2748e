// The Linux device channel where the kernel offers no uinput: everything fails quietly.
#include "UinputDeviceChannel.h"
#include "VirtualJoy.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

TEST(UinputDeviceChannel, WithoutUinputTheDriverIsAbsent) {
  UinputDeviceChannel channel("/nonexistent/uinput");
  TVirtualJoyState state;
  DeviceHandle device = 0;
  OpenVirtualJoy(channel, state, device);
  EXPECT_EQ(device, kInvalidDeviceHandle);
  uint32_t returned = 99;
  EXPECT_FALSE(channel.IoControl(device, kIoctlSetState, state.Data(), 54, nullptr, 0, &returned));
  EXPECT_EQ(returned, 0u);
  EXPECT_FALSE(channel.Close(device));
  EXPECT_EQ(channel.DevNode(), "");
}

TEST(UinputDeviceChannel, UnknownHandlesAreRefused) {
  UinputDeviceChannel channel("/nonexistent/uinput");
  for (const DeviceHandle h : {DeviceHandle{0}, DeviceHandle{1}, kInvalidDeviceHandle}) {
    EXPECT_FALSE(channel.IoControl(h, kIoctlSetState, nullptr, 0, nullptr, 0, nullptr)) << h;
    EXPECT_FALSE(channel.Close(h)) << h;
  }
}

} // namespace
} // namespace zorvan
