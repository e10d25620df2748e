// joy_list SECONDS: the joysticks a Windows game would be offered, as the two APIs that games
// use list them: the multimedia service (joyGetDevCaps, with each one's X) and DirectInput 8
// (its game controllers). It looks again every half second until SECONDS have passed, and prints
// each look whole between "look N" and "end N", so that a script can wait for a look that shows
// what it expects and judge that look alone.
#define WIN32_LEAN_AND_MEAN
#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>

#include <dinput.h>
#include <mmsystem.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(static_cast<size_t>(size - 1));
  return out;
}

void ListMultimedia() {
  const UINT count = joyGetNumDevs();
  for (UINT id = 0; id < count && id < 16; ++id) {
    JOYCAPSW caps{};
    if (joyGetDevCapsW(id, &caps, sizeof caps) != JOYERR_NOERROR) continue;
    JOYINFOEX pos{};
    pos.dwSize = sizeof pos;
    pos.dwFlags = JOY_RETURNX;
    const bool read = joyGetPosEx(id, &pos) == JOYERR_NOERROR;
    std::printf("winmm %u name=\"%s\" vid=0x%04x pid=0x%04x x=%s\n", id, Utf8(caps.szPname).c_str(), caps.wMid,
                caps.wPid, read ? std::to_string(pos.dwXpos).c_str() : "none");
  }
}

BOOL CALLBACK PrintDevice(LPCDIDEVICEINSTANCEW device, LPVOID) {
  // The product GUID of a HID device carries its ids: the product's in the high word.
  const unsigned long ids = device->guidProduct.Data1;
  std::printf("dinput name=\"%s\" vid=0x%04lx pid=0x%04lx\n", Utf8(device->tszProductName).c_str(), ids & 0xFFFFu,
              (ids >> 16) & 0xFFFFu);
  return DIENUM_CONTINUE;
}

} // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 0;
  IDirectInput8W* input = nullptr;
  const HRESULT made = DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8W,
                                          reinterpret_cast<void**>(&input), nullptr);
  if (FAILED(made) || input == nullptr) {
    std::printf("dinput failed 0x%08lx\n", static_cast<unsigned long>(made));
    return 1;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (int look = 0;; ++look) {
    std::printf("look %d\n", look);
    ListMultimedia();
    const HRESULT listed = input->EnumDevices(DI8DEVCLASS_GAMECTRL, PrintDevice, nullptr, DIEDFL_ATTACHEDONLY);
    if (FAILED(listed)) std::printf("dinput enum failed 0x%08lx\n", static_cast<unsigned long>(listed));
    std::printf("end %d\n", look);
    std::fflush(stdout);
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  input->Release();
  return 0;
}
