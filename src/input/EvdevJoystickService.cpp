#include "EvdevJoystickService.h"

#include "DemoJoysticks.h"
#include "HideRule.h"
#include "VirtualJoyProtocol.h"

#include <libevdev/libevdev.h>
#include <libudev.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace zorvan {

namespace {
// How SDL marks its virtual sticks in their GUIDs: its virtual bus, and the demo sticks' type
// (a flight stick) as the driver's data.
constexpr uint16_t kVirtualBus = 0xFF;
constexpr uint8_t kFlightStickType = 4;
} // namespace


namespace {

constexpr size_t kMaxNameLength = 31; // the multimedia service's name field holds 31 characters
constexpr size_t kServiceAxes = 6;    // X, Y, Z, R, U, V
constexpr size_t kServiceButtons = 32;
constexpr int kRetryLimit = 20;       // a node whose permissions do not come is left alone after ~5 s

// What an epoll entry stands for: the kind in the top byte, a device's key below.
enum Kind : uint64_t { kDeviceKind = 1, kMonitorKind = 2, kInotifyKind = 3, kTimerKind = 4, kWakeKind = 5 };
constexpr uint64_t Tag(Kind kind, int64_t key = 0) {
  return (uint64_t{kind} << 56) | (static_cast<uint64_t>(key) & ((uint64_t{1} << 56) - 1));
}

// Cuts at 31 bytes without leaving half of a UTF-8 sequence behind.
std::string CutName(const std::string& s) {
  if (s.size() <= kMaxNameLength) return s;
  size_t end = kMaxNameLength;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

// The number N of an "eventN" name, or -1.
int EventNumber(std::string_view name) {
  if (!name.starts_with("event") || name.size() == 5) return -1;
  int n = -1;
  const char* first = name.data() + 5;
  const char* last = name.data() + name.size();
  const auto [end, ec] = std::from_chars(first, last, n);
  return ec == std::errc() && end == last ? n : -1;
}

// The joydev number beside an event device, or -1: SDL orders those that have one by it.
int JoydevNumber(int event) {
  std::error_code ec;
  const std::filesystem::path dir = "/sys/class/input/event" + std::to_string(event) + "/device";
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    int n = -1;
    if (name.starts_with("js") &&
        std::from_chars(name.data() + 2, name.data() + name.size(), n).ec == std::errc())
      return n;
  }
  return -1;
}

std::string ErrorText(int err) { return std::strerror(err); }

// How late a frame may be read before the frames behind it that only move axes are read with
// it: past this the relay has fallen behind, and catches up on axes (never on a button's press
// or release, which each keep a pass of their own).
constexpr int64_t kBehindUs = 4000;

// The state of every axis, hat and button of the layout, asked of the kernel.
bool ReadState(int fd, const evdev::Layout& layout, std::array<int32_t, ABS_CNT>& abs, std::bitset<KEY_CNT>& keys) {
  bool read = true;
  const auto axis = [&](unsigned code) {
    input_absinfo info{};
    if (::ioctl(fd, EVIOCGABS(code), &info) == 0) abs[code] = info.value;
    else read = false;
  };
  for (const uint16_t code : layout.axes) axis(code);
  for (const uint8_t h : layout.hats) {
    axis(ABS_HAT0X + 2u * h);
    axis(ABS_HAT0X + 2u * h + 1u);
  }
  constexpr size_t kBits = 8 * sizeof(unsigned long);
  std::array<unsigned long, (KEY_CNT + kBits - 1) / kBits> bits{};
  if (::ioctl(fd, EVIOCGKEY(sizeof bits), bits.data()) < 0) return false;
  for (const uint16_t k : layout.buttons) keys.set(k, (bits[k / kBits] >> (k % kBits) & 1u) != 0);
  return read;
}

// Reads and drops whatever the kernel holds for the descriptor. False when the device is gone.
bool Drain(int fd) {
  std::array<input_event, 64> scratch{};
  for (;;) {
    const ssize_t got = ::read(fd, scratch.data(), sizeof scratch);
    if (got > 0) continue;
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && errno == EAGAIN;
  }
}

// read(2) for the frame's path. The program never cancels a thread, and glibc's wrapper, in a
// process that has threads, makes the call a cancellation point at a cost on every frame.
ssize_t ReadEvents(int fd, void* into, size_t bytes) {
  return static_cast<ssize_t>(::syscall(SYS_read, fd, into, bytes));
}

int64_t MonotonicUs() {
  timespec now{};
  if (::clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

} // namespace

struct EvdevJoystickService::Device {
  JoySeating::Handle key = 0;
  std::string node;
  dev_t rdev = 0;
  int fd = -1;
  libevdev* evdev = nullptr;
  bool own = false;    // the program's own virtual joystick
  int demo = -1;       // a synthetic stick: its index
  bool grabbed = false;
  bool unfinished = false; // read to the end of a frame only; libevdev may hold more
  int32_t id = -1;         // the slot it is seated in (Reseated keeps it)
  uint8_t hatCodes = 0;    // bit k: ABS_HAT0X + k belongs to a hat of the layout
  uint64_t readIn = 0;     // the reading that last read a frame of it
  JoyIdentity identity;
  JoyCaps caps;
  evdev::Layout layout;
  std::array<int32_t, ABS_CNT> minimum{}, maximum{};
  // The state as of the last complete frame.
  std::array<int32_t, ABS_CNT> abs{};
  std::bitset<KEY_CNT> keys;
  std::array<evdev::HatAxis, 8> hat{}; // ABS_HAT0X .. ABS_HAT3Y
  std::vector<input_event> pending;    // the frame being read
  std::array<input_event, 64> buffer{}; // read from the kernel: [next, end) not yet taken
  size_t next = 0, end = 0;

  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device() {
    if (evdev != nullptr) libevdev_free(evdev);
    if (fd >= 0) ::close(fd);
  }

  // Asked of every axis event twice: a bit rather than a search of the layout.
  bool IsHat(unsigned code) const {
    return code >= ABS_HAT0X && code <= ABS_HAT3Y && (hatCodes >> (code - ABS_HAT0X) & 1u) != 0;
  }
  void Apply(const input_event& ev) {
    if (ev.type == EV_ABS && ev.code < ABS_CNT) {
      abs[ev.code] = ev.value;
      if (IsHat(ev.code)) hat[ev.code - ABS_HAT0X].Update(ev.value);
    } else if (ev.type == EV_KEY && ev.code < KEY_CNT) {
      keys.set(ev.code, ev.value != 0);
    }
  }
  // Whether the frame changed a button or a hat: an edge the relay must see.
  bool Commit() {
    bool edge = false;
    for (const input_event& ev : pending) {
      if (ev.type == EV_KEY && ev.code < KEY_CNT) edge = edge || keys.test(ev.code) != (ev.value != 0);
      if (ev.type == EV_ABS && ev.code < ABS_CNT && IsHat(ev.code)) edge = edge || abs[ev.code] != ev.value;
      Apply(ev);
    }
    pending.clear();
    return edge;
  }
  // After the kernel dropped events: the state as the kernel holds it now, asked afresh.
  void Resync() {
    pending.clear();
    (void)ReadState(fd, layout, abs, keys); // a device gone answers nothing; its read says so next
    for (const uint8_t h : layout.hats)
      for (unsigned axis = 0; axis < 2; ++axis) hat[2u * h + axis].Update(abs[ABS_HAT0X + 2u * h + axis]);
  }
  uint32_t Axis(size_t i) const {
    if (i >= layout.axes.size()) return 0;
    const uint16_t code = layout.axes[i];
    return evdev::ScaleAxis(abs[code], minimum[code], maximum[code]);
  }
};

EvdevJoystickService::EvdevJoystickService(bool demoJoysticks, std::string inputDir)
    : inputDir_(std::move(inputDir)) {
  initialised_ = Setup(demoJoysticks);
  if (!initialised_) {
    devices_.clear();
    Reseated();
    if (monitor_ != nullptr) udev_monitor_unref(monitor_);
    monitor_ = nullptr;
  }
}

EvdevJoystickService::~EvdevJoystickService() {
  devices_.clear();
  if (monitor_ != nullptr) udev_monitor_unref(monitor_);
  if (udev_ != nullptr) udev_unref(udev_);
  if (inotify_ >= 0) ::close(inotify_);
  if (wake_ >= 0) ::close(wake_);
  if (timer_ >= 0) ::close(timer_);
  if (epoll_ >= 0) ::close(epoll_);
}

bool EvdevJoystickService::Setup(bool demoJoysticks) {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0) {
    failure_ = "epoll: " + ErrorText(errno);
    return false;
  }
  const auto watch = [&](int fd, uint64_t tag, const char* what) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = tag;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) == 0) return true;
    failure_ = std::string(what) + ": " + ErrorText(errno);
    return false;
  };
  timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timer_ < 0) {
    failure_ = "timerfd: " + ErrorText(errno);
    return false;
  }
  if (!watch(timer_, Tag(kTimerKind), "timerfd")) return false;
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_ < 0) {
    failure_ = "eventfd: " + ErrorText(errno);
    return false;
  }
  if (!watch(wake_, Tag(kWakeKind), "eventfd")) return false;
  unfinished_.reserve(kSlotCount);
  finishing_.reserve(kSlotCount);

  // Without udev (no /sys, say) the service still enumerates /dev/input itself.
  udev_ = udev_new();
  // Where udevd runs, its events come after the rules have set the node's permissions; where
  // it does not (a bare VM, a container), the node appearing in /dev/input is the signal.
  if (udev_ != nullptr && inputDir_ == "/dev/input" && ::access("/run/udev/control", F_OK) == 0) {
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ != nullptr &&
        (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "input", nullptr) < 0 ||
         udev_monitor_enable_receiving(monitor_) < 0 ||
         !watch(udev_monitor_get_fd(monitor_), Tag(kMonitorKind), "udev monitor"))) {
      udev_monitor_unref(monitor_);
      monitor_ = nullptr;
    }
  }
  if (monitor_ == nullptr) {
    // Without an input folder (a container, a build machine) there is nothing to plug into;
    // the service runs on, with the demo sticks if asked for.
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ >= 0 &&
        (inotify_add_watch(inotify_, inputDir_.c_str(), IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVE) < 0 ||
         !watch(inotify_, Tag(kInotifyKind), "inotify"))) {
      failure_.clear();
      ::close(inotify_);
      inotify_ = -1;
    }
  }

  Scan();
  if (demoJoysticks) {
    // SDL lists its virtual sticks after the kernel's.
    demoStart_ = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<Device>> demos;
    for (int i = 0; i < 2; ++i) {
      const DemoShape& shape = kDemoShapes[i];
      auto d = std::make_unique<Device>();
      d->key = nextKey_++;
      d->demo = i;
      d->identity = {evdev::SdlGuidText(kVirtualBus, kDemoVendor, shape.product, 0, shape.name, 'v', kFlightStickType), "", shape.name};
      for (uint16_t a = 0; a < shape.axes; ++a) {
        const auto code = static_cast<uint16_t>(ABS_X + a);
        d->layout.axes.push_back(code);
        d->minimum[code] = -32768;
        d->maximum[code] = 32767;
      }
      for (uint16_t b = 0; b < shape.buttons; ++b) d->layout.buttons.push_back(static_cast<uint16_t>(BTN_TRIGGER + b));
      d->caps.manufacturer = kDemoVendor;
      d->caps.product = shape.product;
      d->caps.productName = shape.name;
      d->caps.numAxes = shape.axes;
      d->caps.numButtons = shape.buttons;
      uint32_t* maxima[kServiceAxes] = {&d->caps.xMax, &d->caps.yMax, &d->caps.zMax,
                                        &d->caps.rMax, &d->caps.uMax, &d->caps.vMax};
      for (size_t a = 0; a < std::min<size_t>(shape.axes, kServiceAxes); ++a) *maxima[a] = 65535;
      demos.push_back(std::move(d));
    }
    Seat(std::move(demos));
    MoveDemos();
  }
  ArmTimer();
  return true;
}

void EvdevJoystickService::ArmTimer() {
  const bool demos = std::any_of(devices_.begin(), devices_.end(), [](const auto& e) { return e.second->demo >= 0; });
  itimerspec period{};
  if (demos) {
    period.it_interval.tv_nsec = 10'000'000; // 100 Hz: smooth enough, and a waiting caller wakes
  } else if (retryPending_) {
    period.it_interval.tv_nsec = 250'000'000;
  }
  period.it_value = period.it_interval;
  // Disarming cannot fail on a valid timer; arming can only with bad values, which these are not.
  (void)timerfd_settime(timer_, 0, &period, nullptr);
}

void EvdevJoystickService::Scan() {
  struct Candidate {
    std::string node;
    int event = -1, joydev = -1;
    bool hidden = false; // Zorvan's rule took it from games: a joystick whatever it looks like
  };
  std::vector<Candidate> candidates;
  if (udev_ != nullptr && inputDir_ == "/dev/input") {
    if (udev_enumerate* e = udev_enumerate_new(udev_)) {
      if (udev_enumerate_add_match_subsystem(e, "input") >= 0 && udev_enumerate_scan_devices(e) >= 0) {
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
          udev_device* dev = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
          if (dev == nullptr) continue;
          const char* node = udev_device_get_devnode(dev);
          const char* sysname = udev_device_get_sysname(dev);
          const char* hidden = udev_device_get_property_value(dev, hide_rule::kProperty);
          if (node != nullptr && sysname != nullptr && EventNumber(sysname) >= 0)
            candidates.push_back({node, EventNumber(sysname), -1, hidden != nullptr && std::strcmp(hidden, "1") == 0});
          udev_device_unref(dev);
        }
      }
      udev_enumerate_unref(e);
    }
  }
  if (candidates.empty()) {
    if (DIR* dir = ::opendir(inputDir_.c_str())) {
      while (const dirent* entry = ::readdir(dir)) {
        if (const int n = EventNumber(entry->d_name); n >= 0) candidates.push_back({inputDir_ + "/" + entry->d_name, n});
      }
      ::closedir(dir);
    }
  }
  // SDL's order: sticks with a joydev node by its number, then the others by event number.
  for (Candidate& c : candidates) c.joydev = JoydevNumber(c.event);
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    const auto rank = [](const Candidate& c) { return std::pair(c.joydev < 0, c.joydev >= 0 ? c.joydev : c.event); };
    return rank(a) < rank(b);
  });

  retryPending_ = false;
  std::vector<std::unique_ptr<Device>> arrivals;
  for (const Candidate& c : candidates) {
    struct stat st{};
    if (::stat(c.node.c_str(), &st) != 0) continue; // gone again, or not made yet
    const bool held = std::any_of(devices_.begin(), devices_.end(),
                                  [&](const auto& e) { return e.second->demo < 0 && e.second->rdev == st.st_rdev; });
    if (held || std::find(declinedNodes_.begin(), declinedNodes_.end(), c.node) != declinedNodes_.end()) continue;
    std::unique_ptr<Device> d;
    switch (Open(c.node, c.hidden, d)) {
    case Opened::Joystick:
      retries_.erase(c.node);
      arrivals.push_back(std::move(d));
      break;
    case Opened::Retry:
      // udev may not have given us the node yet.
      if (++retries_[c.node] <= kRetryLimit) retryPending_ = true;
      break;
    case Opened::NotJoystick:
    case Opened::Failed:
      retries_.erase(c.node);
      break;
    }
  }
  if (!arrivals.empty()) Seat(std::move(arrivals));
  ArmTimer();
}

EvdevJoystickService::Opened EvdevJoystickService::Open(const std::string& node, bool hidden,
                                                        std::unique_ptr<Device>& out) {
  auto d = std::make_unique<Device>();
  d->node = node;
  d->fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (d->fd < 0) return errno == EACCES || errno == EPERM ? Opened::Retry : Opened::Failed;
  struct stat st{};
  if (::fstat(d->fd, &st) != 0) return Opened::Failed;
  d->rdev = st.st_rdev;
  if (libevdev_new_from_fd(d->fd, &d->evdev) < 0) {
    d->evdev = nullptr;
    return Opened::Failed;
  }
  // Frames are stamped on the clock that tells a late one (Late); where the kernel refuses,
  // they keep the wall clock's stamps, which never look late: every frame keeps its pass.
  (void)libevdev_set_clock_id(d->evdev, CLOCK_MONOTONIC);
  libevdev* ev = d->evdev;

  evdev::Capabilities caps;
  for (unsigned p = 0; p < INPUT_PROP_CNT; ++p) caps.props.set(p, libevdev_has_property(ev, p) == 1);
  for (unsigned t = 0; t < EV_CNT; ++t) caps.types.set(t, libevdev_has_event_type(ev, t) == 1);
  for (unsigned k = 0; k < KEY_CNT; ++k) caps.keys.set(k, libevdev_has_event_code(ev, EV_KEY, k) == 1);
  for (unsigned r = 0; r < REL_CNT; ++r) caps.rel.set(r, libevdev_has_event_code(ev, EV_REL, r) == 1);
  for (unsigned a = 0; a < ABS_CNT; ++a) {
    if (libevdev_has_event_code(ev, EV_ABS, a) != 1) continue;
    const input_absinfo* info = libevdev_get_abs_info(ev, a);
    if (info == nullptr) continue;
    caps.abs.set(a);
    caps.absinfo[a] = *info;
  }
  if (!hidden && !evdev::IsSdlJoystick(caps)) return Opened::NotJoystick;

  const auto vendor = static_cast<uint16_t>(libevdev_get_id_vendor(ev));
  const auto product = static_cast<uint16_t>(libevdev_get_id_product(ev));
  auto version = static_cast<uint16_t>(libevdev_get_id_version(ev));
  // SDL reads the name through a 128-byte buffer.
  std::string kernelName = libevdev_get_name(ev) != nullptr ? libevdev_get_name(ev) : "";
  if (kernelName.size() > 127) kernelName.resize(127);
  const std::string name = evdev::SdlJoystickName(vendor, product, kernelName);
  // SDL's own corrections of two devices' versions, which its GUID carries.
  if (vendor == 0x045e && product == 0x0b05 && version == 0x0903 && caps.keys.test(0x2c0)) version = 0x0902;
  if (vendor == 0x3250 && (product == 0x1001 || product == 0x1002)) version = 0;
  const auto bus = static_cast<uint16_t>(libevdev_get_id_bustype(ev));
  const char* uniq = libevdev_get_uniq(ev);
  const char* phys = libevdev_get_phys(ev);
  d->identity = {evdev::SdlGuidText(bus, vendor, product, version, name),
                 evdev::EventDeviceUnit(uniq != nullptr ? uniq : "", phys != nullptr ? phys : "", node), name};
  d->own = vendor == VirtualJoyProtocol::kVendor && product == VirtualJoyProtocol::kProduct;

  d->layout = evdev::SdlLayout(caps);
  for (const uint8_t h : d->layout.hats)
    if (h < 4) d->hatCodes = static_cast<uint8_t>(d->hatCodes | 3u << (2u * h));
  d->caps.manufacturer = vendor;
  d->caps.product = product;
  d->caps.productName = CutName(name);
  const size_t axes = std::min(d->layout.axes.size(), kServiceAxes);
  d->caps.numAxes = static_cast<uint32_t>(axes);
  d->caps.numButtons = static_cast<uint32_t>(std::min(d->layout.buttons.size(), kServiceButtons));
  uint32_t* maxima[kServiceAxes] = {&d->caps.xMax, &d->caps.yMax, &d->caps.zMax,
                                    &d->caps.rMax, &d->caps.uMax, &d->caps.vMax};
  for (size_t a = 0; a < axes; ++a) *maxima[a] = 65535; // minima stay 0

  for (unsigned a = 0; a < ABS_CNT; ++a) {
    if (!caps.abs.test(a)) continue;
    d->minimum[a] = caps.absinfo[a].minimum;
    d->maximum[a] = caps.absinfo[a].maximum;
    d->abs[a] = caps.absinfo[a].value;
  }
  for (const uint8_t h : d->layout.hats) {
    for (unsigned axis = 0; axis < 2; ++axis) {
      const unsigned code = ABS_HAT0X + 2u * h + axis;
      evdev::HatAxis& hat = d->hat[code - ABS_HAT0X];
      if (caps.abs.test(code)) hat = {caps.absinfo[code].minimum, caps.absinfo[code].maximum, 1};
      hat.Update(d->abs[code]);
    }
  }
  for (const uint16_t k : d->layout.buttons) d->keys.set(k, libevdev_get_event_value(ev, EV_KEY, k) != 0);
  d->key = nextKey_++;
  out = std::move(d);
  return Opened::Joystick;
}

void EvdevJoystickService::Seat(std::vector<std::unique_ptr<Device>> arrivals) {
  std::vector<JoySeating::Arrival> seats;
  for (const auto& d : arrivals) seats.push_back({d->key, d->identity});
  const std::vector<JoySeating::Handle> refused = seating_.Seat(std::move(seats));
  for (auto& d : arrivals) {
    if (std::find(refused.begin(), refused.end(), d->key) != refused.end()) {
      if (d->demo < 0) declinedNodes_.push_back(d->node);
      continue;
    }
    // The program's own stick is the relay's output: reading it must not wake the relay.
    if (d->fd >= 0 && !d->own) {
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u64 = Tag(kDeviceKind, d->key);
      if (epoll_ctl(epoll_, EPOLL_CTL_ADD, d->fd, &ev) != 0) {
        seating_.Leave(d->key);
        continue;
      }
    }
    const JoySeating::Handle key = d->key;
    Device& placed = *d;
    devices_[key] = std::move(d);
    Report(key);
    ApplyGrab(placed);
  }
  Reseated();
}

void EvdevJoystickService::Report(JoySeating::Handle key) {
  const int32_t id = seating_.IdOf(key);
  if (id >= 0) taken_ |= uint32_t{1} << id;
}

void EvdevJoystickService::Close(JoySeating::Handle key) {
  const auto found = devices_.find(key);
  if (found == devices_.end()) return;
  Report(key);
  if (found->second->fd >= 0 && !found->second->own)
    (void)epoll_ctl(epoll_, EPOLL_CTL_DEL, found->second->fd, nullptr); // closing removes it anyway
  seating_.Leave(key);
  devices_.erase(found);
  Reseated();
}

void EvdevJoystickService::Reseated() {
  for (auto& [key, d] : devices_) d->id = -1;
  for (int32_t id = 0; id < kSlotCount; ++id) {
    const std::optional<JoySeating::Handle> key = seating_.HandleAt(id);
    const auto found = key ? devices_.find(*key) : devices_.end();
    Device* d = found != devices_.end() ? found->second.get() : nullptr;
    seated_[static_cast<size_t>(id)] = d;
    if (d != nullptr) d->id = id;
  }
}

bool EvdevJoystickService::Late(const input_event& syn) {
  // The clock is read once a reading: where it has no fast path (some virtual machines) it
  // costs a system call.
  if (nowFor_ != reading_) {
    nowFor_ = reading_;
    nowUs_ = MonotonicUs();
  }
  const int64_t atUs = static_cast<int64_t>(syn.input_event_sec) * 1000000 + syn.input_event_usec;
  return nowUs_ - atUs > kBehindUs;
}

void EvdevJoystickService::ReadDevice(Device& d, bool oneFrame) {
  // A frame per reading: the device's events in the epoll and its unfinished frames meet here.
  if (oneFrame && d.readIn == reading_) return;
  if (oneFrame) d.readIn = reading_;
  bool frame = false;
  bool gone = false;
  for (;;) {
    if (d.next == d.end) {
      // The events are read straight from the kernel, a buffer at a time, rather than through
      // libevdev's queue: what this buffer holds is then known without asking the kernel again,
      // which saves a system call on every frame.
      const ssize_t got = ReadEvents(d.fd, d.buffer.data(), sizeof d.buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == EAGAIN) break;
      if (got <= 0 || got % static_cast<ssize_t>(sizeof(input_event)) != 0) {
        gone = true; // ENODEV: unplugged; any other error leaves the device unreadable as well
        break;
      }
      d.next = 0;
      d.end = static_cast<size_t>(got) / sizeof(input_event);
    }
    const input_event& ev = d.buffer[d.next++];
    if (ev.type == EV_SYN && ev.code == SYN_DROPPED) {
      // The kernel dropped events. Everything it still holds is dropped too before its state is
      // asked: asking for the buttons takes their queued events out of the kernel's buffer, so
      // an older press left in ours or in the kernel's would undo a newer release.
      d.next = d.end = 0;
      if (!Drain(d.fd)) {
        gone = true;
        break;
      }
      d.Resync();
      frame = true;
      if (oneFrame) break; // a frame of its own; what came since wakes the epoll again
      continue;
    }
    if (ev.type == EV_SYN && ev.code == SYN_REPORT) {
      const bool edge = d.Commit();
      frame = true;
      // One frame a pass, so that each reaches the virtual joystick in order; a relay that
      // fell behind reads on through the frames it holds that only move axes. Only then is the
      // clock asked: at the buffer's end the frame ends the read, unless the read filled the
      // buffer, when the kernel likely holds more and a late relay takes it before it overflows.
      const bool bufferEnd = d.next == d.end && d.end < d.buffer.size();
      if (oneFrame && (edge || bufferEnd || !Late(ev))) {
        if (d.next < d.end) {
          if (!d.unfinished) unfinished_.push_back(d.key);
          d.unfinished = true;
        }
        break;
      }
      continue;
    }
    if (ev.type == EV_ABS || ev.type == EV_KEY) d.pending.push_back(ev);
  }
  if (frame && !d.own && d.id >= 0) taken_ |= uint32_t{1} << d.id;
  if (gone) Close(d.key);
}

void EvdevJoystickService::NodeGone(const std::string& node) {
  for (auto it = devices_.begin(); it != devices_.end(); ++it) {
    if (it->second->node == node) {
      Close(it->first);
      return;
    }
  }
}

void EvdevJoystickService::NodeCame() {
  // Any node may have come or been made readable: look again, and give refused ones a new try.
  rescan_ = true;
  retries_.clear();
}

void EvdevJoystickService::ReadMonitor() {
  while (udev_device* dev = udev_monitor_receive_device(monitor_)) {
    const char* action = udev_device_get_action(dev);
    const char* node = udev_device_get_devnode(dev);
    if (action != nullptr && node != nullptr && std::strcmp(action, "remove") == 0)
      NodeGone(node);
    else
      NodeCame();
    udev_device_unref(dev);
  }
}

void EvdevJoystickService::ReadInotify() {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      inotify_event header;
      std::memcpy(&header, buffer + at, sizeof header);
      const char* name = buffer + at + sizeof(inotify_event);
      if (header.len > 0 && EventNumber(name) >= 0) {
        if ((header.mask & (IN_DELETE | IN_MOVED_FROM)) != 0)
          NodeGone(inputDir_ + "/" + name);
        else
          NodeCame();
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + header.len);
    }
  }
}

void EvdevJoystickService::ReadTimer() {
  uint64_t expirations = 0;
  // Nothing to do when it was not due after all (EAGAIN).
  if (::read(timer_, &expirations, sizeof expirations) != sizeof expirations) return;
  MoveDemos();
  if (retryPending_) rescan_ = true;
}

void EvdevJoystickService::MoveDemos() {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - demoStart_);
  // Wraps after 49 days, as SDL's tick count does; the motion is periodic anyway.
  const auto ms = static_cast<uint32_t>(static_cast<uint64_t>(elapsed.count()));
  for (auto& [key, d] : devices_) {
    if (d->demo < 0) continue;
    bool changed = false;
    for (const uint16_t code : d->layout.axes) {
      const int32_t v = DemoAxisValue(d->demo, code - ABS_X, ms);
      changed = changed || d->abs[code] != v;
      d->abs[code] = v;
    }
    const bool held = DemoButtonHeld(d->demo, ms);
    changed = changed || d->keys.test(BTN_TRIGGER) != held;
    d->keys.set(BTN_TRIGGER, held);
    if (changed) Report(key);
  }
}

void EvdevJoystickService::Dispatch(std::span<const uint64_t> tags, bool oneFrame) {
  for (const uint64_t tag : tags) {
    switch (tag >> 56) {
    case kDeviceKind: {
      const auto key = static_cast<JoySeating::Handle>(tag & ((uint64_t{1} << 56) - 1));
      // Closed earlier in this round: its entry is stale.
      if (const auto found = devices_.find(key); found != devices_.end()) ReadDevice(*found->second, oneFrame);
      break;
    }
    case kMonitorKind: ReadMonitor(); break;
    case kInotifyKind: ReadInotify(); break;
    case kTimerKind: ReadTimer(); break;
    case kWakeKind: {
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
      break;
    }
    default: break; // the relay's own, where it waits in this epoll
    }
  }
}

void EvdevJoystickService::AfterReading() {
  if (seating_.TakeSlotFreed()) {
    declinedNodes_.clear();
    rescan_ = true;
  }
  if (rescan_) {
    rescan_ = false;
    Scan();
  }
}

void EvdevJoystickService::FinishFrames(bool oneFrame) {
  if (unfinished_.empty()) return;
  // Reading may close a device, and puts a device back on the list: the list is walked as it was.
  finishing_.swap(unfinished_);
  for (const JoySeating::Handle key : finishing_) {
    const auto found = devices_.find(key);
    if (found == devices_.end()) continue;
    found->second->unfinished = false;
    ReadDevice(*found->second, oneFrame);
  }
  finishing_.clear();
}

void EvdevJoystickService::Pump(bool includeOwn, bool oneFrame) {
  if (!initialised_) return;
  ++reading_;
  FinishFrames(oneFrame);
  epoll_event events[32];
  uint64_t tags[32];
  // A device read in this reading stays readable: the rounds end when fewer events come back
  // than fit, or after a few.
  for (int round = 0; round < 4; ++round) {
    const int n = epoll_wait(epoll_, events, 32, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (int i = 0; i < n; ++i) tags[i] = events[i].data.u64;
    Dispatch({tags, static_cast<size_t>(n)}, oneFrame);
    if (n < 32) break;
  }
  if (includeOwn) {
    // Kept between ticks so that a tick allocates nothing; reading may close a device.
    std::vector<JoySeating::Handle>& own = ownKeys_;
    own.clear();
    for (const auto& [key, d] : devices_)
      if (d->own) own.push_back(key);
    for (const JoySeating::Handle key : own)
      if (const auto found = devices_.find(key); found != devices_.end()) ReadDevice(*found->second);
  }
  AfterReading();
}

void EvdevJoystickService::ApplyGrab(Device& d) {
  if (d.evdev == nullptr) return;
  const int32_t id = seating_.IdOf(d.key);
  const bool want = id >= 0 && (grabIds_ >> id & 1u) != 0;
  if (want == d.grabbed) return;
  const int rc = libevdev_grab(d.evdev, want ? LIBEVDEV_GRAB : LIBEVDEV_UNGRAB);
  if (rc < 0) {
    if (!grabFailure_.empty()) grabFailure_ += "; ";
    grabFailure_ += d.identity.name + ": " + ErrorText(-rc);
    return;
  }
  d.grabbed = want;
}

std::string EvdevJoystickService::Grab(uint32_t ids) {
  grabIds_ = ids;
  grabFailure_.clear();
  for (auto& [key, d] : devices_) ApplyGrab(*d);
  return std::exchange(grabFailure_, {});
}

int EvdevJoystickService::InputDescriptor() { return initialised_ ? epoll_ : -1; }

uint32_t EvdevJoystickService::TakeInput() {
  Pump(false, true);
  inTick_ = true;
  return std::exchange(taken_, 0u);
}

uint32_t EvdevJoystickService::TakeReadyInput(std::span<const uint64_t> ready) {
  if (initialised_) {
    ++reading_;
    FinishFrames(true); // the frames owed since the last reading
    Dispatch(ready, true);
    AfterReading();
  }
  inTick_ = true;
  return std::exchange(taken_, 0u);
}

void EvdevJoystickService::BeginTick() {
  Pump(true, true);
  inTick_ = true;
}

void EvdevJoystickService::EndTick() {
  inTick_ = false;
  // Frames already read from the kernel do not make the descriptor readable: it is made so,
  // for the passes they are owed. What the kernel still holds wakes the epoll by itself.
  if (unfinished_.empty()) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

uint32_t EvdevJoystickService::DeviceCount() { return initialised_ ? kSlotCount : 0; }

JoyIdentity EvdevJoystickService::Identity(int32_t id) { return seating_.Identity(id); }

void EvdevJoystickService::Remember(const JoyTable& table) {
  for (const JoySeating::Handle key : seating_.Remember(table)) {
    const auto found = devices_.find(key);
    if (found == devices_.end()) continue;
    if (found->second->demo < 0) declinedNodes_.push_back(found->second->node);
    devices_.erase(found); // never seated again: not reported, and closing takes it off epoll
  }
  Reseated();
  // Ids have moved: grabs follow the ids.
  for (auto& [key, d] : devices_) ApplyGrab(*d);
  grabFailure_.clear();
}

bool EvdevJoystickService::Forget(int32_t id) {
  const bool forgotten = seating_.Forget(id);
  Reseated();
  return forgotten;
}

EvdevJoystickService::Device* EvdevJoystickService::Lookup(int32_t id, uint32_t& rc) {
  if (!initialised_) {
    rc = MMSYSERR_NODRIVER;
    return nullptr;
  }
  if (id < 0 || id >= kSlotCount) {
    rc = JOYERR_PARMS;
    return nullptr;
  }
  // Outside a reading (no pass will relay it) a query reads the device to its state now.
  if (!inTick_) Pump(true, false);
  Device* d = seated_[static_cast<size_t>(id)];
  rc = d != nullptr ? JOYERR_NOERROR : JOYERR_UNPLUGGED;
  return d;
}

uint32_t EvdevJoystickService::GetPos(int32_t id, uint32_t flags, JoyPos& out) {
  uint32_t rc = 0;
  const Device* d = Lookup(id, rc);
  if (d == nullptr) return rc;
  // Like the multimedia service, only the fields asked for are filled in.
  if (flags & JOY_RETURNX) out.x = d->Axis(0);
  if (flags & JOY_RETURNY) out.y = d->Axis(1);
  if (flags & JOY_RETURNZ) out.z = d->Axis(2);
  if (flags & JOY_RETURNR) out.r = d->Axis(3);
  if (flags & JOY_RETURNU) out.u = d->Axis(4);
  if (flags & JOY_RETURNV) out.v = d->Axis(5);
  if (flags & JOY_RETURNBUTTONS) {
    uint32_t mask = 0;
    const size_t buttons = std::min(d->layout.buttons.size(), kServiceButtons);
    for (size_t b = 0; b < buttons; ++b)
      if (d->keys.test(d->layout.buttons[b])) mask |= uint32_t{1} << b;
    out.buttons = mask;
  }
  if (flags & JOY_RETURNPOV) {
    if (d->layout.hats.empty()) {
      out.pov = JOY_POVCENTERED;
    } else {
      const size_t h = d->layout.hats.front();
      out.pov = PovFromSdlHat(evdev::SdlHatBits(d->hat[2 * h], d->hat[2 * h + 1]));
    }
  }
  return JOYERR_NOERROR;
}

uint32_t EvdevJoystickService::GetCaps(int32_t id, JoyCaps& out) {
  uint32_t rc = 0;
  const Device* d = Lookup(id, rc);
  if (d == nullptr) return rc;
  out = d->caps;
  return JOYERR_NOERROR;
}

} // namespace zorvan
