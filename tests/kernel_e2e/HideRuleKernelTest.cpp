// The hiding rule against the system's own udev rules, on real devices: `udevadm test` runs every
// rule file on a uinput stick's nodes and on a stick made through /dev/uhid (which has a hidraw
// node), with Zorvan's rule in /run/udev/rules.d, where udev reads it in its place among the
// others. The hidden stick's js and hidraw nodes lose uaccess and their mode, its event node
// keeps its tag and loses ID_INPUT_JOYSTICK; its twin at another place is untouched.
#include "HideRule.h"
#include "NeedUinput.h"
#include "UinputStick.h"

#include <gtest/gtest.h>

#include <linux/uhid.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvan::kernel {
namespace {

namespace fs = std::filesystem;
using hide_rule::Stick;

const fs::path kRunRule = "/run/udev/rules.d/72-zorvan-hidden-sticks.rules";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The properties `udevadm test` ends with, for the device at its sys path.
std::map<std::string, std::string> UdevTest(const fs::path& sys) {
  std::map<std::string, std::string> properties;
  const std::string command = "udevadm test '" + sys.string() + "' 2>/dev/null";
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return properties;
  std::array<char, 4096> line{};
  while (std::fgets(line.data(), line.size(), out) != nullptr) {
    std::string l(line.data());
    if (!l.empty() && l.back() == '\n') l.pop_back();
    const size_t eq = l.find('=');
    if (eq != std::string::npos && eq > 0 && l.find(' ') > eq) properties[l.substr(0, eq)] = l.substr(eq + 1);
  }
  ::pclose(out);
  return properties;
}

bool HasTag(const std::map<std::string, std::string>& p, const char* key, const std::string& tag) {
  const auto found = p.find(key);
  return found != p.end() && found->second.find(":" + tag + ":") != std::string::npos;
}

unsigned Mode(const std::string& node) {
  struct stat st{};
  return ::stat(node.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// The input device (inputN) whose phys or uniq is `value`, waited for.
std::optional<fs::path> InputWith(const char* attribute, const std::string& value) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/sys/class/input", ec)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("input")) continue;
      std::string got = ReadFile(entry.path() / attribute);
      if (!got.empty() && got.back() == '\n') got.pop_back();
      if (got == value) return fs::canonical(entry.path(), ec);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

// The child of an input device whose name starts with prefix (event, js), waited for.
std::optional<fs::path> NodeOf(const fs::path& input, const std::string& prefix) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(input, ec))
      if (entry.path().filename().string().starts_with(prefix)) return entry.path();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

class HideRuleKernel : public ::testing::Test {
protected:
  void SetUp() override {
    if (::geteuid() != 0 || ::access("/bin/udevadm", X_OK) != 0) {
      if (UinputRequired()) FAIL() << "the machine for kernel tests runs them as root, with udevadm";
      GTEST_SKIP() << "needs root (to write " << kRunRule << ") and udevadm";
    }
    fs::create_directories(kRunRule.parent_path());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove(kRunRule, ec);
  }
  void Install(const std::vector<Stick>& sticks) {
    std::ofstream(kRunRule) << hide_rule::RuleText(sticks);
  }
};

TEST_F(HideRuleKernel, TakesTheChosenUinputStickFromGamesAndLeavesItsTwin) {
  ZORVAN_NEED_UINPUT();
  const UinputStick hidden(32768, "Zorvan Hidden Stick", "zorvan-test/hide-1");
  const UinputStick twin(32768, "Zorvan Hidden Stick", "zorvan-test/hide-2");
  Install({Stick{UinputStick::kVendor, UinputStick::kProduct, Stick::Unit::Place, "zorvan-test/hide-1", "Zorvan Hidden Stick"}});

  const auto input = InputWith("phys", "zorvan-test/hide-1");
  const auto twinInput = InputWith("phys", "zorvan-test/hide-2");
  ASSERT_TRUE(input && twinInput);
  const auto event = NodeOf(*input, "event"), js = NodeOf(*input, "js");
  const auto twinEvent = NodeOf(*twinInput, "event"), twinJs = NodeOf(*twinInput, "js");
  ASSERT_TRUE(event && js && twinEvent && twinJs) << "joydev makes a js node for every stick";

  const auto e = UdevTest(*event);
  ASSERT_FALSE(e.empty()) << "udevadm test printed nothing for " << *event;
  EXPECT_EQ(e.count("ID_INPUT_JOYSTICK"), 0u);
  EXPECT_EQ(e.at(hide_rule::kProperty), "1");
  EXPECT_TRUE(HasTag(e, "CURRENT_TAGS", "uaccess")) << "the event node stays the seat user's";

  const auto j = UdevTest(*js);
  EXPECT_EQ(j.count("ID_INPUT_JOYSTICK"), 0u);
  EXPECT_EQ(j.count(hide_rule::kProperty) ? j.at(hide_rule::kProperty) : "", "1");
  EXPECT_FALSE(HasTag(j, "CURRENT_TAGS", "uaccess"));
  EXPECT_EQ(j.count("ID_SEAT") ? j.at("ID_SEAT") : "", "zorvan-hidden");
  EXPECT_EQ(Mode("/dev/input/" + js->filename().string()), 0u);

  for (const auto& node : {*twinEvent, *twinJs}) {
    const auto t = UdevTest(node);
    EXPECT_EQ(t.count("ID_INPUT_JOYSTICK") ? t.at("ID_INPUT_JOYSTICK") : "", "1") << node;
    EXPECT_EQ(t.count(hide_rule::kProperty), 0u) << node;
    EXPECT_TRUE(HasTag(t, "CURRENT_TAGS", "uaccess")) << node;
  }
  EXPECT_NE(Mode("/dev/input/" + twinJs->filename().string()), 0u);
}

// A HID stick through /dev/uhid: a hidraw node beside its input device, as a USB stick has,
// with a vendor whose sticks Proton reads through hidraw, and a serial with glob characters.
class UhidStick {
public:
  explicit UhidStick(const std::string& uniq) {
    // Without udevd nothing loads the driver that binds a new HID device.
    (void)std::system("modprobe uhid 2>/dev/null; modprobe hid-generic 2>/dev/null");
    fd_ = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) return;
    // A joystick: eight buttons, X and Y.
    static constexpr uint8_t kDescriptor[] = {0x05, 0x01, 0x09, 0x04, 0xA1, 0x01, 0x05, 0x09, 0x19, 0x01, 0x29,
                                              0x08, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02,
                                              0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15, 0x00, 0x26, 0xFF, 0x00,
                                              0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0xC0};
    uhid_event ev{};
    ev.type = UHID_CREATE2;
    std::snprintf(reinterpret_cast<char*>(ev.u.create2.name), sizeof ev.u.create2.name, "Zorvan Uhid Stick");
    std::snprintf(reinterpret_cast<char*>(ev.u.create2.phys), sizeof ev.u.create2.phys, "zorvan-test/uhid-1");
    std::snprintf(reinterpret_cast<char*>(ev.u.create2.uniq), sizeof ev.u.create2.uniq, "%s", uniq.c_str());
    ev.u.create2.rd_size = sizeof kDescriptor;
    ev.u.create2.bus = 0x03; // USB
    ev.u.create2.vendor = kVendor;
    ev.u.create2.product = kProduct;
    ev.u.create2.version = 1;
    std::memcpy(ev.u.create2.rd_data, kDescriptor, sizeof kDescriptor);
    if (::write(fd_, &ev, sizeof ev) != static_cast<ssize_t>(sizeof ev)) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~UhidStick() {
    if (fd_ < 0) return;
    uhid_event ev{};
    ev.type = UHID_DESTROY;
    (void)::write(fd_, &ev, sizeof ev);
    ::close(fd_);
  }
  UhidStick(const UhidStick&) = delete;
  UhidStick& operator=(const UhidStick&) = delete;
  bool Made() const { return fd_ >= 0; }

  static constexpr uint16_t kVendor = 0x3344;  // Virpil's: Proton prefers hidraw for all of them
  static constexpr uint16_t kProduct = 0x0259;

private:
  int fd_ = -1;
};

// The hidraw node of the HID device with this uniq, waited for.
std::optional<fs::path> HidrawWith(const std::string& uniq) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/sys/class/hidraw", ec))
      if (ReadFile(entry.path() / "device/uevent").find("HID_UNIQ=" + uniq + "\n") != std::string::npos)
        return entry.path();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

TEST_F(HideRuleKernel, TakesAHidSticksHidrawNodeByItsSerial) {
  const std::string serial = "VPC*1|x";
  const UhidStick stick(serial);
  if (!stick.Made()) {
    if (UinputRequired()) FAIL() << "/dev/uhid cannot make a device here";
    GTEST_SKIP() << "no /dev/uhid";
  }
  Install({Stick{UhidStick::kVendor, UhidStick::kProduct, Stick::Unit::Serial, serial, "Zorvan Uhid Stick"}});
  const auto hidraw = HidrawWith(serial);
  ASSERT_TRUE(hidraw) << "no hidraw node for the uhid stick";
  const auto h = UdevTest(*hidraw);
  ASSERT_FALSE(h.empty());
  EXPECT_EQ(h.count(hide_rule::kProperty) ? h.at(hide_rule::kProperty) : "", "1");
  EXPECT_FALSE(HasTag(h, "CURRENT_TAGS", "uaccess"));
  EXPECT_EQ(Mode("/dev/" + hidraw->filename().string()), 0u);

  const auto input = InputWith("uniq", serial);
  ASSERT_TRUE(input) << "hid-generic made no input device";
  const auto event = NodeOf(*input, "event");
  ASSERT_TRUE(event);
  const auto e = UdevTest(*event);
  EXPECT_EQ(e.count("ID_INPUT_JOYSTICK"), 0u);
  EXPECT_EQ(e.count(hide_rule::kProperty) ? e.at(hide_rule::kProperty) : "", "1");
  EXPECT_TRUE(HasTag(e, "CURRENT_TAGS", "uaccess"));

  // The same stick with another serial is not this rule's.
  Install({Stick{UhidStick::kVendor, UhidStick::kProduct, Stick::Unit::Serial, "VPC*2", "Zorvan Uhid Stick"}});
  const auto other = UdevTest(*hidraw);
  EXPECT_EQ(other.count(hide_rule::kProperty), 0u);
}

} // namespace
} // namespace zorvan::kernel
