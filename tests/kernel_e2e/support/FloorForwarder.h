#pragma once
// The least any user-space relay must do: block on the stick's evdev node and write each event
// straight to a uinput device. Its latency is the floor the program's relay is compared with.
#include <cstdint>
#include <string>

namespace zorvan::kernel {

constexpr const char* kFloorName = "Zorvan Floor Forwarder";
constexpr const char* kEpollFloorName = "Zorvan Epoll Floor Forwarder"; // the one with epoll
constexpr uint16_t kFloorVendor = 0x1209;

// Mirrors the source's axes and buttons on a new uinput device and forwards forever (until the
// process is killed). Returns a process exit code when it cannot start or the source goes away.
// grab: the source's events are taken for the forwarder alone, so that a program running beside
// it is not woken by them. epoll: it sleeps in epoll_wait and reads after it, as a relay that
// waits on many devices must, rather than sleeping in the read itself.
struct FloorOptions {
  bool grab = false;
  bool epoll = false;
};
int RunFloorForwarder(const std::string& sourceNode, FloorOptions options = {});

} // namespace zorvan::kernel
