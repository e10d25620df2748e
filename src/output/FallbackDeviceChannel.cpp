#include "FallbackDeviceChannel.h"

namespace zorvan {

DeviceHandle FallbackDeviceChannel::Open(const char* name, uint32_t access, uint32_t share,
                                         uint32_t disposition, uint32_t flags) {
  serving_ = kNone;
  tried_ = true;
  for (size_t i = 0; i < choices_.size(); ++i) {
    const DeviceHandle h = choices_[i].channel->Open(name, access, share, disposition, flags);
    if (h == kInvalidDeviceHandle) continue;
    serving_ = i;
    return h;
  }
  return kInvalidDeviceHandle;
}

bool FallbackDeviceChannel::IoControl(DeviceHandle h, uint32_t code, const void* in, uint32_t inSize,
                                      void* out, uint32_t outSize, uint32_t* bytesReturned) {
  if (serving_ == kNone) {
    if (bytesReturned != nullptr) *bytesReturned = 0;
    return false;
  }
  return choices_[serving_].channel->IoControl(h, code, in, inSize, out, outSize, bytesReturned);
}

bool FallbackDeviceChannel::Close(DeviceHandle h) {
  return serving_ != kNone && choices_[serving_].channel->Close(h);
}

std::string FallbackDeviceChannel::OpenFailure() const {
  if (serving_ != kNone) return choices_[serving_].channel->OpenFailure();
  if (!tried_) return {};
  if (choices_.empty()) return "There is no virtual joystick driver to try.";
  std::string names, reasons;
  for (const Choice& c : choices_) {
    names += (names.empty() ? "" : " nor ") + c.name;
    const std::string why = c.channel->OpenFailure();
    reasons += " " + c.name + ": " + (why.empty() ? "it could not be opened." : why);
  }
  if (choices_.size() == 1) return reasons.substr(1);
  return "Neither " + names + " could be used." + reasons;
}

const DeviceChannel* FallbackDeviceChannel::Serving() const noexcept {
  return serving_ != kNone ? choices_[serving_].channel.get() : nullptr;
}

} // namespace zorvan
