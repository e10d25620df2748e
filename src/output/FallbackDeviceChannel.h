#pragma once
// A device channel over several others, tried in order: the first whose Open succeeds serves
// the handle it gave. The Windows build uses it to take the PPJoy driver where it is there,
// and vJoy otherwise.
#include "DeviceChannel.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zorvan {

class FallbackDeviceChannel : public DeviceChannel {
public:
  struct Choice {
    std::string name; // for the text that says why none could be used
    std::unique_ptr<DeviceChannel> channel;
  };
  explicit FallbackDeviceChannel(std::vector<Choice> choices) : choices_(std::move(choices)) {}

  // One device at a time: the handles of the last channel that opened are the ones served.
  DeviceHandle Open(const char* name, uint32_t access, uint32_t share, uint32_t disposition,
                    uint32_t flags) override;
  bool IoControl(DeviceHandle h, uint32_t code, const void* in, uint32_t inSize, void* out,
                 uint32_t outSize, uint32_t* bytesReturned) override;
  bool Close(DeviceHandle h) override;
  // The serving channel's account; when none opened, every channel's reason by its name.
  std::string OpenFailure() const override;
  std::string SendFailure() const override {
    return serving_ != kNone ? choices_[serving_].channel->SendFailure() : std::string();
  }

  // The channel serving now, or nullptr before any opened.
  const DeviceChannel* Serving() const noexcept;

private:
  std::vector<Choice> choices_;
  size_t serving_ = kNone;
  bool tried_ = false;
  static constexpr size_t kNone = static_cast<size_t>(-1);
};

} // namespace zorvan
