// The entry points every vJoy interface has, answering as the test configured and recording
// every call. Written from vJoy's documented signatures.
#include "FakeVJoyControl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define FAKE_EXPORT extern "C" __declspec(dllexport)

namespace fake_vjoy {
Config config;
namespace {
constexpr int kMaxCalls = 8192;
Call calls[kMaxCalls];
int32_t callCount = 0;

// A program run as a whole is watched through a file: each call, and for an update the
// device's X and Y and its buttons word (bit i is button i + 1), in hexadecimal.
void Log(const char* name, uint32_t device, const void* position) {
  const char* log = std::getenv("ZORVAN_FAKE_VJOY_LOG");
  if (log == nullptr) return;
  std::FILE* f = std::fopen(log, "a");
  if (f == nullptr) return;
  std::fprintf(f, "%s %u", name, static_cast<unsigned>(device));
  if (position != nullptr) {
    int32_t x = 0, y = 0;
    uint32_t buttons = 0;
    std::memcpy(&x, static_cast<const uint8_t*>(position) + 16, sizeof x);
    std::memcpy(&y, static_cast<const uint8_t*>(position) + 20, sizeof y);
    std::memcpy(&buttons, static_cast<const uint8_t*>(position) + 76, sizeof buttons);
    std::fprintf(f, " %d %d 0x%x", static_cast<int>(x), static_cast<int>(y), static_cast<unsigned>(buttons));
  }
  std::fputc('\n', f);
  std::fclose(f);
}

Call* Record(const char* name, uint32_t device, uint32_t usage = 0) {
  Log(name, device, nullptr);
  if (callCount >= kMaxCalls) return nullptr;
  Call& c = calls[callCount++];
  c = Call{};
  std::strncpy(c.name, name, sizeof c.name - 1);
  c.device = device;
  c.usage = usage;
  return &c;
}

bool AxisIndex(uint32_t usage, int& index) {
  if (usage < 0x30 || usage > 0x37) return false;
  index = static_cast<int>(usage - 0x30);
  return (config.axes >> index & 1u) != 0;
}
} // namespace
} // namespace fake_vjoy

using namespace fake_vjoy;

// For the optional entry points, which live in a file of their own.
extern "C" void FakeVJoy_Record(const char* name, uint32_t device) { (void)Record(name, device); }

FAKE_EXPORT void FakeVJoy_Configure(const Config* c) {
  config = *c;
  callCount = 0;
}
FAKE_EXPORT int32_t FakeVJoy_Status() { return config.status; }
FAKE_EXPORT int32_t FakeVJoy_CallCount() { return callCount; }
FAKE_EXPORT int32_t FakeVJoy_CallAt(int32_t index, Call* out) {
  if (index < 0 || index >= callCount) return 0;
  *out = calls[index];
  return 1;
}

FAKE_EXPORT int vJoyEnabled() {
  Record("vJoyEnabled", 0);
  return config.enabled;
}
FAKE_EXPORT int GetVJDStatus(uint32_t device) {
  Record("GetVJDStatus", device);
  return config.status;
}
FAKE_EXPORT int AcquireVJD(uint32_t device) {
  Record("AcquireVJD", device);
  if (config.acquireFails != 0 || config.status != kFree) return 0;
  config.status = kOwn;
  return 1;
}
FAKE_EXPORT void RelinquishVJD(uint32_t device) {
  Record("RelinquishVJD", device);
  if (config.status == kOwn) config.status = kFree;
}
FAKE_EXPORT int UpdateVJD(uint32_t device, void* position) {
  Call* c = Record("UpdateVJD", device);
  if (c != nullptr && position != nullptr) std::memcpy(c->position, position, sizeof c->position);
  Log("Position", device, position);
  return config.updateFails == 0 && config.status == kOwn ? 1 : 0;
}
FAKE_EXPORT int GetVJDAxisExist(uint32_t device, uint32_t usage) {
  Record("GetVJDAxisExist", device, usage);
  int index = 0;
  return AxisIndex(usage, index) ? 1 : 0;
}
FAKE_EXPORT int GetVJDAxisMin(uint32_t device, uint32_t usage, int32_t* value) {
  Record("GetVJDAxisMin", device, usage);
  int index = 0;
  if (config.rangeFails != 0 || !AxisIndex(usage, index) || value == nullptr) return 0;
  *value = config.min[index];
  return 1;
}
FAKE_EXPORT int GetVJDAxisMax(uint32_t device, uint32_t usage, int32_t* value) {
  Record("GetVJDAxisMax", device, usage);
  int index = 0;
  if (config.rangeFails != 0 || !AxisIndex(usage, index) || value == nullptr) return 0;
  *value = config.max[index];
  return 1;
}
