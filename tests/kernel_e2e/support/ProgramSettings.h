#pragma once
// What the end-to-end tests and the latency benchmark know of the program's virtual joystick,
// and the settings they start the program with.
#include <chrono>
#include <cstdint>
#include <string>

namespace zorvan::kernel {

inline constexpr const char* kVirtualName = "Zorvan Virtual Joystick";
inline constexpr uint16_t kVirtualVendor = 0xDEAD;
inline constexpr uint16_t kVirtualProduct = 0xBEF0;
// The program runs inside an emulated machine that a loaded host slows by ten times: a wait
// for an answer ends with the answer, so only a fault pays the whole deadline.
inline constexpr std::chrono::seconds kStartTimeout{60};
inline constexpr std::chrono::seconds kAnswerTimeout{30};
// How long "nothing happens" is watched: a few hundred ticks at 1 ms.
inline constexpr std::chrono::milliseconds kQuietWindow{400};

// The [Main] section the tests start the program with: the relay on, a pickup threshold of 5 %
// (3277), indication steps of 1 % (655), the first of mappingCount mappings active.
inline std::string MainSection(int pollMs, int indicationCounter, int mappingCount = 1) {
  return "[Main]\nVer=1\nActive=1\nMappingCount=" + std::to_string(mappingCount) +
         "\nActiveMapping=0\nPollInterval=" + std::to_string(pollMs) +
         "\nSwitchThreshold=5\nIndicationCounter=" + std::to_string(indicationCounter) + "\nIndicationStep=1\n";
}

} // namespace zorvan::kernel
