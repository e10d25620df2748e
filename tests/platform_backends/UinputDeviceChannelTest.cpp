// The Linux device channel where the kernel offers no uinput: everything fails quietly.
#include "UinputDeviceChannel.h"
#include "VirtualJoy.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

// The window shows this text when the virtual joystick is missing, so it has to say why and
// what to do. Root opens anything, so access denied is left to the kernel tests' machine.
TEST(UinputDeviceChannel, SaysWhyTheOpenFailed) {
  char dirTemplate[] = "/tmp/zorvan-uinput-XXXXXX";
  ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  const std::string plainFile = dir + "/plain";
  ::close(::open(plainFile.c_str(), O_CREAT | O_WRONLY, 0600));
  struct Case {
    std::string path;
    std::string reason;
    const char* hint; // null: no hint expected
  };
  const Case cases[] = {
      {dir + "/missing", dir + "/missing: " + std::strerror(ENOENT) + ".", "sudo modprobe uinput"},
      {dir, dir + ": " + std::strerror(EISDIR) + ".", nullptr},
      // Opens, but it is no uinput node: the device creation itself fails.
      {plainFile, "could not be created through " + plainFile + ": ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    UinputDeviceChannel channel(c.path);
    EXPECT_EQ(channel.OpenFailure(), "");
    EXPECT_EQ(channel.Open(kVirtualJoyDeviceName, kGenericWrite, kFileShareWrite, kOpenExisting, 0),
              kInvalidDeviceHandle);
    const std::string text = channel.OpenFailure();
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    if (c.hint != nullptr) {
      EXPECT_NE(text.find(c.hint), std::string::npos) << text;
    }
  }
  UinputDeviceChannel channel(dir + "/missing");
  EXPECT_EQ(channel.Open("\\\\.\\PPJoyIOCTL2", 0, 0, 0, 0), kInvalidDeviceHandle);
  EXPECT_EQ(channel.OpenFailure(), "No such device: \\\\.\\PPJoyIOCTL2.");
  ::unlink(plainFile.c_str());
  ::rmdir(dir.c_str());
}

} // namespace
} // namespace zorvan
