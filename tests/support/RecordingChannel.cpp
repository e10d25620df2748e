#include "RecordingChannel.h"

namespace zorvan::test {

int RecordingChannel::Count(RecordedCall::Kind kind) const {
  int n = 0;
  for (const auto& c : calls) n += c.kind == kind ? 1 : 0;
  return n;
}

std::vector<RecordedCall> RecordingChannel::Sends() const {
  std::vector<RecordedCall> out;
  for (const auto& c : calls)
    if (c.kind == RecordedCall::IoControl) out.push_back(c);
  return out;
}

DeviceHandle RecordingChannel::Open(const char* name, uint32_t access, uint32_t share,
                                    uint32_t disposition, uint32_t flags) {
  RecordedCall c;
  c.kind = RecordedCall::Open;
  c.name = name ? name : "";
  c.access = access;
  c.share = share;
  c.disposition = disposition;
  c.flags = flags;
  calls.push_back(c);
  return openResult;
}

bool RecordingChannel::IoControl(DeviceHandle h, uint32_t code, const void* in, uint32_t inSize,
                                 void* out, uint32_t outSize, uint32_t* bytesReturned) {
  RecordedCall c;
  c.kind = RecordedCall::IoControl;
  c.handle = h;
  c.code = code;
  c.inPtr = in;
  c.inSize = inSize;
  if (in != nullptr) {
    const auto* p = static_cast<const unsigned char*>(in);
    c.in.assign(p, p + inSize);
  }
  c.out = out;
  c.outSize = outSize;
  c.bytesReturned = bytesReturned;
  calls.push_back(c);
  if (bytesReturned != nullptr) *bytesReturned = 0;
  return h != kInvalidDeviceHandle && ioResult;
}

bool RecordingChannel::Close(DeviceHandle h) {
  RecordedCall c;
  c.kind = RecordedCall::Close;
  c.handle = h;
  calls.push_back(c);
  return h != kInvalidDeviceHandle && closeResult;
}

} // namespace zorvan::test
