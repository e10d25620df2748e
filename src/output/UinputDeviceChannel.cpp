#include "UinputDeviceChannel.h"

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace zorvan {

namespace {

// A frame goes to uinput in one write, SYN_REPORT included: one system call per frame rather
// than one per value.
// Final, and handed to the translator as itself: its Emit is called directly, on every frame.
class UinputSink final : public InputEventSink {
public:
  explicit UinputSink(int fd) : fd_(fd) {}
  bool Emit(uint16_t type, uint16_t code, int32_t value) override {
    if (count_ == frame_.size() && !Flush()) return false;
    input_event& ev = frame_[count_++];
    ev = input_event{};
    ev.type = type;
    ev.code = code;
    ev.value = value;
    return type != EV_SYN || code != SYN_REPORT || Flush();
  }

private:
  bool Flush() {
    const size_t bytes = count_ * sizeof(input_event);
    count_ = 0;
    ssize_t written = 0;
    // write(2) itself: the program never cancels a thread, and glibc's wrapper, in a process
    // that has threads, makes the call a cancellation point at a cost on every frame.
    do {
      written = static_cast<ssize_t>(::syscall(SYS_write, fd_, frame_.data(), bytes));
    } while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(bytes);
  }

  int fd_;
  // Eight axes, sixteen buttons, two hat axes and the report fit. Written before it is read, and
  // not cleared: a sink is made for every frame sent.
  std::array<input_event, 32> frame_; // NOLINT(cppcoreguidelines-pro-type-member-init)
  size_t count_ = 0;
};

std::string OpenErrorText(const std::string& path, int error) {
  std::string text = path + ": " + std::strerror(error) + ".";
  switch (error) {
  case ENOENT:
  case ENODEV:
  case ENXIO:
    return text + " Load the uinput module: sudo modprobe uinput (the zorvan package loads it "
                  "at every boot).";
  case EACCES:
  case EPERM:
    return text + " Install the zorvan package, whose udev rule gives the user at the seat "
                  "access to it, or the group rule described in the README; then start "
                  "Zorvan again.";
  default:
    return text;
  }
}

} // namespace

UinputDeviceChannel::UinputDeviceChannel(std::string uinputPath, VirtualJoyOptions shape)
    : uinputPath_(std::move(uinputPath)), options_(shape) {}

UinputDeviceChannel::~UinputDeviceChannel() { DestroyDevice(); }

bool UinputDeviceChannel::CreateDevice() {
  using P = VirtualJoyProtocol;
  int fd = -1;
  do {
    fd = ::open(uinputPath_.c_str(), O_RDWR | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    openFailure_ = OpenErrorText(uinputPath_, errno);
    return false;
  }

  libevdev* dev = libevdev_new();
  bool ok = dev != nullptr;
  if (ok) {
    libevdev_set_name(dev, P::kName);
    libevdev_set_id_bustype(dev, BUS_VIRTUAL);
    libevdev_set_id_vendor(dev, P::kVendor);
    libevdev_set_id_product(dev, P::kProduct);
    libevdev_set_id_version(dev, 1);
    // ABS_X and ABS_Y plus buttons from BTN_TRIGGER, and nothing of pens, touch or mice:
    // that is what udev and SDL take for a joystick. The options never drop X or Y, and all
    // sixteen buttons stay even in hat mode; BTN_SOUTH/BTN_GAMEPAD would make it a game pad.
    input_absinfo abs{};
    abs.minimum = P::kAxisMin;
    abs.maximum = P::kAxisMax;
    const uint8_t declared = options_.DeclaredAxes();
    ok = libevdev_enable_event_type(dev, EV_ABS) == 0 && libevdev_enable_event_type(dev, EV_KEY) == 0;
    for (int i = 0; ok && i < P::kAnalogCount; ++i)
      if ((declared & (1u << i)) != 0)
        ok = libevdev_enable_event_code(dev, EV_ABS, static_cast<unsigned>(ABS_X + i), &abs) == 0;
    for (int i = 0; ok && i < P::kDigitalCount; ++i)
      ok = libevdev_enable_event_code(dev, EV_KEY, static_cast<unsigned>(BTN_TRIGGER + i), nullptr) == 0;
    if (ok && options_.hatMode) {
      input_absinfo hat{};
      hat.minimum = -1;
      hat.maximum = 1;
      ok = libevdev_enable_event_code(dev, EV_ABS, ABS_HAT0X, &hat) == 0 &&
           libevdev_enable_event_code(dev, EV_ABS, ABS_HAT0Y, &hat) == 0;
    }
  }
  libevdev_uinput* uidev = nullptr;
  int rc = -ENOMEM;
  if (ok) {
    rc = libevdev_uinput_create_from_device(dev, fd, &uidev);
    ok = rc == 0;
  }
  if (!ok) {
    // libevdev answers a negative errno; the setup calls before it fail only without memory.
    openFailure_ = "The virtual joystick could not be created through " + uinputPath_ + ": " +
                   std::strerror(rc < 0 ? -rc : ENOMEM) + ".";
    if (dev != nullptr) libevdev_free(dev);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  dev_ = dev;
  uidev_ = uidev;
  translator_ = VirtualJoyTranslator{options_}; // a new device starts with everything at zero
  return true;
}

void UinputDeviceChannel::ReleaseDevice() {
  if (uidev_ != nullptr) libevdev_uinput_destroy(uidev_);
  if (dev_ != nullptr) libevdev_free(dev_);
  // The descriptor was opened here, so libevdev leaves closing it to us.
  if (fd_ >= 0) ::close(fd_);
  uidev_ = nullptr;
  dev_ = nullptr;
  fd_ = -1;
}

void UinputDeviceChannel::DestroyDevice() {
  ReleaseDevice();
  handles_.clear();
  haveBlock_ = false;
}

bool UinputDeviceChannel::SetOptions(const VirtualJoyOptions& options) {
  const bool sameShape = options.SameShape(options_);
  options_ = options;
  if (sameShape && uidev_ != nullptr) return true;
  // What a device declares is fixed at its creation; a new shape needs a new device.
  ReleaseDevice();
  if (!CreateDevice()) return false;
  if (haveBlock_) {
    UinputSink sink(fd_);
    (void)translator_.ApplyTo(VirtualJoyProtocol::kSetStateCode, lastBlock_.data(),
                            VirtualJoyProtocol::kBlockSize, sink);
  }
  return true;
}

DeviceHandle UinputDeviceChannel::Open(const char* name, uint32_t, uint32_t, uint32_t, uint32_t) {
  if (name == nullptr || std::strcmp(name, VirtualJoyProtocol::kDeviceName) != 0) {
    openFailure_ = std::string("No such device: ") + (name != nullptr ? name : "(none)") + ".";
    return kInvalidDeviceHandle;
  }
  if (uidev_ == nullptr && !CreateDevice()) return kInvalidDeviceHandle;
  openFailure_.clear();
  const DeviceHandle h = nextHandle_++;
  handles_.push_back(h);
  return h;
}

bool UinputDeviceChannel::IoControl(DeviceHandle h, uint32_t code, const void* in, uint32_t inSize,
                                    void*, uint32_t, uint32_t* bytesReturned) {
  if (bytesReturned != nullptr) *bytesReturned = 0; // the device never answers with data
  if (std::find(handles_.begin(), handles_.end(), h) == handles_.end()) return false;
  if (code == VirtualJoyProtocol::kSetOptionsCode) {
    const auto options = DecodeVirtualJoyOptions(in, inSize);
    return options && SetOptions(*options);
  }
  // A failed re-creation leaves the handles open on no device.
  if (uidev_ == nullptr) return false;
  // The device was made on this descriptor, so libevdev writes its events to it too.
  UinputSink sink(fd_);
  if (translator_.ApplyTo(code, in, inSize, sink) != BlockOutcome::Applied) return false;
  std::copy_n(static_cast<const uint8_t*>(in), lastBlock_.size(), lastBlock_.begin());
  haveBlock_ = true;
  return true;
}

bool UinputDeviceChannel::Close(DeviceHandle h) {
  const auto found = std::find(handles_.begin(), handles_.end(), h);
  if (found == handles_.end()) return false;
  handles_.erase(found);
  if (handles_.empty()) DestroyDevice();
  return true;
}

std::string UinputDeviceChannel::DevNode() const {
  const char* node = uidev_ != nullptr ? libevdev_uinput_get_devnode(uidev_) : nullptr;
  return node != nullptr ? node : "";
}

} // namespace zorvan
