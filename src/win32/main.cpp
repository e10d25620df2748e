// The Windows program: the native window over the form model, the multimedia joystick
// service and the virtual joystick's device channel.
#include "Arguments.h"
#include "FileSystem.h"
#include "MainWindow.h"
#include "PlatformFactory.h"
#include "SettingsFile.h"
#include "SettingsLocation.h"
#include "Wide.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The exit status of a start that found another copy on its settings file.
constexpr int kAlreadyRunning = 3;
constexpr int kBadArguments = 2;

// Help and errors go to the console the program was started from, else into a box.
void Say(const std::string& text, bool error) {
  HANDLE out = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    if (AttachConsole(ATTACH_PARENT_PROCESS)) out = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  }
  DWORD written = 0;
  if (out != nullptr && out != INVALID_HANDLE_VALUE &&
      WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
    return;
  MessageBoxW(nullptr, zorvan::win32::Wide(text).c_str(), L"Zorvan", error ? MB_ICONERROR : MB_ICONINFORMATION);
}

// One copy per settings file: a named mutex, and a message-only window through which a second
// start asks the running copy to come to the front.
class OneCopy {
public:
  explicit OneCopy(const std::string& settingsPath) {
    // FNV-1a of the path without regard to case: two spellings of one file are one name.
    uint64_t hash = 14695981039346656037ull;
    for (const wchar_t c : zorvan::win32::Wide(settingsPath)) {
      hash ^= static_cast<uint64_t>(towlower(c));
      hash *= 1099511628211ull;
    }
    wchar_t hex[17];
    for (int i = 0; i < 16; ++i) hex[i] = L"0123456789abcdef"[(hash >> (60 - 4 * i)) & 0xF];
    hex[16] = L'\0';
    name_ = std::wstring(L"Local\\ZorvanSettings-") + hex;
    mutex_ = CreateMutexW(nullptr, TRUE, name_.c_str());
    first_ = mutex_ != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
  }
  ~OneCopy() {
    if (listener_ != nullptr) DestroyWindow(listener_);
    if (mutex_ != nullptr) CloseHandle(mutex_);
  }
  OneCopy(const OneCopy&) = delete;
  OneCopy& operator=(const OneCopy&) = delete;

  bool First() const noexcept { return first_; }
  // Asks the running copy to come forward; false when it could not be reached.
  bool AskRunningCopy() const {
    HWND running = FindWindowExW(HWND_MESSAGE, nullptr, ClassName(), name_.c_str());
    return running != nullptr && PostMessageW(running, zorvan::win32::kActivateMessage, 0, 0);
  }
  void Listen(HWND window) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND self, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (message == zorvan::win32::kActivateMessage) {
        PostMessageW(reinterpret_cast<HWND>(GetWindowLongPtrW(self, GWLP_USERDATA)), message, 0, 0);
        return 0;
      }
      return DefWindowProcW(self, message, wParam, lParam);
    };
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = ClassName();
    RegisterClassW(&wc);
    listener_ = CreateWindowExW(0, ClassName(), name_.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (listener_ != nullptr) SetWindowLongPtrW(listener_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }

private:
  static const wchar_t* ClassName() { return L"ZorvanOneCopy"; }
  std::wstring name_;
  HANDLE mutex_ = nullptr;
  HWND listener_ = nullptr;
  bool first_ = true;
};

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(zorvan::win32::Utf8(argv[i]));
  const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "zorvan.exe";
  LocalFree(argv);
  const zorvan::win32::Arguments options = zorvan::win32::ParseArguments(arguments, program, ZORVAN_VERSION);
  switch (options.outcome) {
  case zorvan::win32::Arguments::ShowHelp:
  case zorvan::win32::Arguments::ShowVersion: Say(options.text, false); return 0;
  case zorvan::win32::Arguments::Error: Say(options.text + "\n", true); return kBadArguments;
  case zorvan::win32::Arguments::Run: break;
  }

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);

  const std::string executablePath = zorvan::ExecutablePath();
  const std::string settingsFile =
      options.settingsFile.empty()
          ? std::string()
          : zorvan::PathUtf8(std::filesystem::absolute(zorvan::Utf8Path(options.settingsFile)));
  const std::string configHome = zorvan::UserConfigHome();

  std::string settingsPath;
  try {
    settingsPath = zorvan::LocateSettings(executablePath, settingsFile, configHome, zorvan::SystemProbes()).path;
  } catch (const std::exception&) {
    // The window reports it; without a file there is nothing to share.
  }
  std::unique_ptr<OneCopy> copy;
  if (!settingsPath.empty()) {
    copy = std::make_unique<OneCopy>(settingsPath);
    if (!copy->First()) {
      if (copy->AskRunningCopy()) return kAlreadyRunning;
      Say("Zorvan is already running with the settings file " + settingsPath +
              ". It did not answer; close it before starting another copy on that file.\n",
          true);
      return kAlreadyRunning;
    }
  }

  const std::unique_ptr<zorvan::JoystickService> joysticks = zorvan::CreateJoystickService();
  zorvan::VirtualJoyOptions shape;
  if (!settingsPath.empty()) {
    try {
      shape = zorvan::DeviceOptionsOf(settingsPath);
    } catch (const std::exception&) {
      // The load reports what is wrong with the file.
    }
  }
  const std::unique_ptr<zorvan::DeviceChannel> devices = zorvan::CreateDeviceChannel(shape);
  // The settings store a single-byte separator; any other falls back to the point.
  wchar_t point[4] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, point, 4);
  const char separator = point[1] == L'\0' && point[0] > 0 && point[0] < 0x80 ? static_cast<char>(point[0]) : '.';
  zorvan::Platform platform{*joysticks, *devices, executablePath, separator};
  platform.settingsFile = settingsFile;
  platform.configHome = configHome;

  try {
    zorvan::win32::MainWindow window(platform);
    if (copy) copy->Listen(window.Handle());
    window.ShowTrayIcon();
    // Minimized with a notification-area icon means hidden there, as on Linux with a tray.
    if (!options.minimized || !window.TrayShown()) window.Show(options.minimized);
    window.StartRelayEngine();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      // Tab and the arrow keys move between controls, as in a dialog.
      if (IsDialogMessageW(window.Handle(), &message)) continue;
      if (IsDialogMessageW(window.ButtonPageHandle(), &message)) continue;
      if (IsDialogMessageW(window.ShapePageHandle(), &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  } catch (const std::exception& e) {
    Say(std::string(e.what()) + "\n", true);
    return 1;
  }
  return 0;
}
