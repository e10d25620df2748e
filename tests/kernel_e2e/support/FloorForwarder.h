#pragma once
// The least any user-space relay must do: block on the stick's evdev node and write each event
// straight to a uinput device. Its latency is the floor the program's relay is compared with.
#include <cstdint>
#include <string>

namespace zorvan::kernel {

constexpr const char* kFloorName = "Zorvan Floor Forwarder";
constexpr uint16_t kFloorVendor = 0x1209;

// Mirrors the source's axes and buttons on a new uinput device and forwards forever (until the
// process is killed). Returns a process exit code when it cannot start or the source goes away.
int RunFloorForwarder(const std::string& sourceNode);

} // namespace zorvan::kernel
