// winmm_probe [SECONDS]: what the multimedia joystick service shows, through the program's own
// backend: the device count, each id's capabilities or result code, and its position. With
// SECONDS, the present ids are then watched and every change is printed, so that a script can
// tell whether wine passes a stick's movements on before it involves the program.
#include "WinmmJoystickService.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr int32_t kIds = 16;
constexpr uint32_t kAll = zorvan::JOY_RETURNX | zorvan::JOY_RETURNY | zorvan::JOY_RETURNZ |
                          zorvan::JOY_RETURNR | zorvan::JOY_RETURNU | zorvan::JOY_RETURNV |
                          zorvan::JOY_RETURNPOV | zorvan::JOY_RETURNBUTTONS;

void PrintPos(int32_t id, const zorvan::JoyPos& p) {
  std::printf("pos %d x=%u y=%u z=%u r=%u u=%u v=%u pov=%u buttons=0x%x\n", static_cast<int>(id), p.x, p.y,
              p.z, p.r, p.u, p.v, p.pov, p.buttons);
}

bool Same(const zorvan::JoyPos& a, const zorvan::JoyPos& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.r == b.r && a.u == b.u && a.v == b.v &&
         a.pov == b.pov && a.buttons == b.buttons;
}

} // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 0;
  // A window first: under wine the first one starts the desktop's shell, which a slow machine
  // may not bring up in the time wine gives it; a program started after this finds it running.
  HWND window = CreateWindowExW(0, L"STATIC", L"winmm_probe", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  std::printf("window %s\n", window != nullptr ? "ok" : "failed");
  if (window != nullptr) DestroyWindow(window);
  zorvan::WinmmJoystickService service;
  std::printf("devices %u\n", service.DeviceCount());
  bool present[kIds] = {};
  zorvan::JoyPos last[kIds] = {};
  for (int32_t id = 0; id < kIds; ++id) {
    zorvan::JoyCaps caps;
    const uint32_t rc = service.GetCaps(id, caps);
    const uint32_t posRc = service.GetPos(id, kAll, last[id]);
    if (rc != 0 && posRc != 0) continue; // an empty slot: not worth a line each
    std::printf("caps %d rc=%u name=\"%s\" mid=0x%04x pid=0x%04x axes=%u buttons=%u x=%u..%u\n",
                static_cast<int>(id), rc, caps.productName.c_str(), caps.manufacturer, caps.product,
                caps.numAxes, caps.numButtons, caps.xMin, caps.xMax);
    if (posRc != 0) {
      std::printf("pos %d rc=%u\n", static_cast<int>(id), posRc);
      continue;
    }
    present[id] = true;
    PrintPos(id, last[id]);
  }
  std::fflush(stdout);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int32_t id = 0; id < kIds; ++id) {
      if (!present[id]) continue;
      zorvan::JoyPos now;
      if (service.GetPos(id, kAll, now) != 0 || Same(now, last[id])) continue;
      last[id] = now;
      PrintPos(id, now);
      std::fflush(stdout);
    }
  }
  return 0;
}
