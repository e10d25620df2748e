/*
 * Serves the virtual joystick's control device from a vJoy device. Open loads the DLL, checks
 * driver and device and acquires it; IoControl turns each state block into a position record and
 * sends it; closing the last handle relinquishes the device. The shape read before acquiring
 * decides how later blocks are scaled and masked. held_ and lost_ track ownership: a failed update
 * moves the channel from held to lost, and the next valid state block must take the device back
 * before it is sent.
 */
#include "VJoyDeviceChannel.h"

#include "VirtualJoyBlock.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zorvan {

namespace {
using P = VirtualJoyProtocol;
using V = VJoyPosition;

// GetVJDStatus's answers, as documented.
enum VJoyStatus : int { kOwn = 0, kFree = 1, kBusy = 2, kMissing = 3 };

// vJoy writes its versions as hexadecimal digits: 0x218 is 2.1.8.
std::string VersionText(uint16_t version) {
  if (version == 0) return "unknown";
  constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  bool started = false;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const unsigned d = (version >> shift) & 0xFu;
    // Only leading zeros are dropped; once a digit is written, zeros count, so 0x205 gives
    // "2.0.5".
    if (d == 0 && !started && shift > 0) continue;
    if (started) text += '.';
    text += digits[d];
    started = true;
  }
  return text;
}

std::string ListOf(const std::vector<const char*>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // The last name is joined with "and", the earlier ones with commas: "X, Y and Dial".
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}
} // namespace

VJoyDeviceChannel::VJoyDeviceChannel(const VirtualJoyOptions& options, std::wstring defaultFolder)
    : device_(options.VJoyDevice()), requiredAxes_(options.DeclaredAxes()), hatMode_(options.hatMode),
      defaultFolder_(std::move(defaultFolder)) {}

// Matters when handles are still open at destruction. The body runs before library_ is destroyed,
// so the DLL is still loaded for the relinquish call.
VJoyDeviceChannel::~VJoyDeviceChannel() { GiveBack(); }

std::string VJoyDeviceChannel::DeviceText() const { return "vJoy device " + std::to_string(device_); }

std::string VJoyDeviceChannel::ReadShape() {
  // Filled locally and stored only at the end, so a failed read leaves the previous shape_ in
  // place.
  VJoyDeviceShape shape;
  std::vector<const char*> lacking;
  for (size_t i = 0; i < V::kAxisCount; ++i) {
    const uint32_t usage = V::kFirstAxisUsage + static_cast<uint32_t>(i);
    shape.axis[i] = library_->GetVJDAxisExist(device_, usage) != 0;
    if (!shape.axis[i]) {
      // A missing axis is an error only when its bit is required: mask 0x03 asks for X and Y
      // alone. The names are collected so that one message lists them together.
      if ((requiredAxes_ & (1u << i)) != 0) lacking.push_back(kVJoyAxisNames[i]);
      continue;
    }
    if (library_->GetVJDAxisMin(device_, usage, &shape.min[i]) == 0 ||
        library_->GetVJDAxisMax(device_, usage, &shape.max[i]) == 0)
      return DeviceText() + " does not report the range of its " + kVJoyAxisNames[i] + " axis.";
  }
  if (!lacking.empty())
    return DeviceText() + " lacks the " + (lacking.size() == 1 ? "axis " : "axes ") + ListOf(lacking) +
           ". Add " + (lacking.size() == 1 ? "it" : "them") + " in vJoy's configuration.";
  // A null entry point yields the fallback, and a negative answer becomes 0.
  const auto count = [this](VJoyLibrary::DeviceFn fn, int32_t without) {
    return fn != nullptr ? std::max(fn(device_), 0) : without;
  };
  shape.buttons = count(library_->GetVJDButtonNumber, P::kDigitalCount);
  shape.discreteHats = count(library_->GetVJDDiscPovNumber, 0);
  shape.continuousHats = count(library_->GetVJDContPovNumber, 0);
  shape_ = shape;
  return {};
}

std::string VJoyDeviceChannel::CheckAndAcquire() {
  if (library_->vJoyEnabled() == 0)
    return "vJoy's driver is not enabled. Enable vJoy, or install it again.";
  uint16_t dll = 0, driver = 0;
  if (library_->DriverMatch != nullptr && library_->DriverMatch(&dll, &driver) == 0) {
    // With no driver version from DriverMatch, the separate query may still name it; otherwise the
    // text says "unknown".
    if (driver == 0 && library_->GetvJoyVersion != nullptr)
      driver = static_cast<uint16_t>(library_->GetvJoyVersion()); // a SHORT holding the same bits
    return "vJoy's interface (version " + VersionText(dll) + ") does not match its driver (version " +
           VersionText(driver) + "). Install vJoy again.";
  }
  const int status = library_->GetVJDStatus(device_);
  switch (status) {
  case kOwn:
  case kFree:
    break;
  case kBusy:
    return DeviceText() + " is taken by another program. Close that program, or choose another "
                          "device (Device= in [Virtual Joystick]).";
  case kMissing:
    return DeviceText() + " is not configured. Add it in vJoy's configuration.";
  default:
    return DeviceText() + " cannot be used (status " + std::to_string(status) + ").";
  }
  // Read before acquiring, so a free device with an unsuitable shape is refused without having
  // been taken.
  if (std::string lacks = ReadShape(); !lacks.empty()) return lacks;
  // With kOwn the device is already ours, and the acquire call is skipped.
  if (status == kFree && library_->AcquireVJD(device_) == 0)
    return DeviceText() + " could not be acquired.";
  held_ = true;
  lost_ = false;
  return {};
}

DeviceHandle VJoyDeviceChannel::Open(const char* name, uint32_t, uint32_t, uint32_t, uint32_t) {
  if (name == nullptr || std::strcmp(name, P::kDeviceName) != 0) {
    failure_ = std::string("No such device: ") + (name != nullptr ? name : "(none)") + ".";
    return kInvalidDeviceHandle;
  }
  // Further opens share the device already held. After a loss held_ is false, so a new Open runs
  // all the checks again and clears lost_ when they pass.
  if (!held_) {
    // The library stays loaded when the checks below fail, so a later Open repeats only the
    // checks. The registered folder is tried before the default one.
    if (!library_) library_ = VJoyLibrary::Load({RegisteredVJoyFolder(), defaultFolder_}, failure_);
    if (!library_) return kInvalidDeviceHandle;
    failure_ = CheckAndAcquire();
    if (!failure_.empty()) return kInvalidDeviceHandle;
  }
  failure_.clear();
  const DeviceHandle h = nextHandle_++;
  handles_.insert(h);
  return h;
}

std::string VJoyDeviceChannel::LostText() const {
  return DeviceText() + " was lost: vJoy was disabled or another program took the device. "
                        "The relay goes on when it is back.";
}

bool VJoyDeviceChannel::TakeBack() {
  // Set first, so each early return below leaves a text for SendFailure; only a shape problem
  // replaces it with its own.
  failure_ = LostText();
  const int status = library_->GetVJDStatus(device_);
  if (status != kOwn && status != kFree) return false;
  // It may have come back with another configuration.
  if (std::string lacks = ReadShape(); !lacks.empty()) {
    failure_ = lacks;
    return false;
  }
  if (status == kFree && library_->AcquireVJD(device_) == 0) return false;
  held_ = true;
  lost_ = false;
  return true;
}

bool VJoyDeviceChannel::IoControl(DeviceHandle h, uint32_t code, const void* in, uint32_t inSize,
                                  void*, uint32_t, uint32_t* bytesReturned) {
  if (bytesReturned != nullptr) *bytesReturned = 0; // vJoy never answers with data
  // Handles exist only after a successful Open, so past this line library_ is not null.
  if (!handles_.contains(h)) return false;
  if (code == P::kSetOptionsCode) {
    // The device's axes are vJoy's configuration; only the hat mode is ours to choose.
    const auto options = DecodeVirtualJoyOptions(in, inSize);
    if (!options) return false;
    hatMode_ = options->hatMode;
    return true;
  }
  BlockValues values;
  if (ReadStateBlock(code, in, inSize, values) != BlockOutcome::Applied) return false;
  // Reached only with a valid block, so a malformed one never triggers an attempt to reacquire. On
  // success the same block goes out at once.
  if (lost_ && !TakeBack()) return false;
  // device_ was initialised from a uint8_t, so the narrowing loses nothing.
  VJoyPositionBytes position = BuildVJoyPosition(values, shape_, hatMode_, static_cast<uint8_t>(device_));
  if (library_->UpdateVJD(device_, position.data()) == 0) {
    // Clearing held_ keeps GiveBack from relinquishing a device that is no longer ours. This block
    // is not sent again; the next one starts the recovery.
    held_ = false;
    lost_ = true;
    failure_ = LostText();
    return false;
  }
  failure_.clear();
  return true;
}

void VJoyDeviceChannel::GiveBack() {
  if (held_ && library_) library_->RelinquishVJD(device_);
  held_ = false;
}

bool VJoyDeviceChannel::Close(DeviceHandle h) {
  if (handles_.erase(h) == 0) return false;
  // Clearing lost_ also empties SendFailure. The DLL stays loaded for the next Open.
  if (handles_.empty()) {
    GiveBack();
    lost_ = false;
  }
  return true;
}

} // namespace zorvan
