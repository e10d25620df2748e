#pragma once
// vJoy's user-mode interface, vJoyInterface.dll, loaded at run time from where vJoy's own
// installer put it. The program never ships a copy: the DLL must match the installed driver.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zorvan {

// Where vJoy's installer records the folder of its 64-bit DLL, and where it installs by default.
struct VJoyInstall {
  static constexpr wchar_t kUninstallKey[] =
      L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
      L"{8E31F76F-74C3-47F1-9550-E041EEDC5FBB}_is1";
  static constexpr wchar_t kDllFolderValue[] = L"DllX64Location";
  static constexpr wchar_t kDefaultFolder[] = L"C:\\Program Files\\vJoy\\x64\\";
  static constexpr wchar_t kDllName[] = L"vJoyInterface.dll";
};

// The folder the installer recorded (HKLM, kUninstallKey, kDllFolderValue); empty when there is none.
std::wstring RegisteredVJoyFolder();
// folder with kDllName appended.
std::wstring VJoyDllIn(const std::wstring& folder);
// A path as the system's code page writes it, for the status line.
std::string NarrowPath(const std::wstring& path);

// The entry points, typed from vJoy's documented signatures: BOOL and the status enum are
// 32-bit ints, UINT unsigned, LONG 32 bits, WORD and SHORT 16 bits. The DLL is 64-bit, and
// x64 has a single calling convention.
class VJoyLibrary {
public:
  using EnabledFn = int (*)();                                  // vJoyEnabled
  using VersionFn = int16_t (*)();                              // GetvJoyVersion
  using DriverMatchFn = int (*)(uint16_t* dll, uint16_t* driver); // DriverMatch
  using DeviceFn = int (*)(uint32_t device);                    // GetVJDStatus, AcquireVJD, counts
  using RelinquishFn = void (*)(uint32_t device);               // RelinquishVJD
  using UpdateFn = int (*)(uint32_t device, void* position);    // UpdateVJD
  using AxisExistFn = int (*)(uint32_t device, uint32_t usage); // GetVJDAxisExist
  using AxisLimitFn = int (*)(uint32_t device, uint32_t usage, int32_t* limit); // GetVJDAxisMin/Max

  // Required: without any of these the device cannot be checked, held or fed.
  EnabledFn vJoyEnabled = nullptr;
  DeviceFn GetVJDStatus = nullptr;
  DeviceFn AcquireVJD = nullptr;
  RelinquishFn RelinquishVJD = nullptr;
  UpdateFn UpdateVJD = nullptr;
  AxisExistFn GetVJDAxisExist = nullptr;
  AxisLimitFn GetVJDAxisMin = nullptr;
  AxisLimitFn GetVJDAxisMax = nullptr;
  // Optional (nullptr when the DLL lacks them): without DriverMatch the versions go unchecked,
  // GetvJoyVersion only names the driver's version, and a missing count counts as none
  // (buttons: all sixteen are sent).
  DriverMatchFn DriverMatch = nullptr;
  VersionFn GetvJoyVersion = nullptr;
  DeviceFn GetVJDButtonNumber = nullptr;
  DeviceFn GetVJDDiscPovNumber = nullptr;
  DeviceFn GetVJDContPovNumber = nullptr;

  // Tries each folder in order (empty ones are passed over). Returns nullptr, with failure
  // saying where it looked and what was wrong, when none holds a usable DLL.
  static std::unique_ptr<VJoyLibrary> Load(const std::vector<std::wstring>& folders, std::string& failure);
  ~VJoyLibrary();
  VJoyLibrary(const VJoyLibrary&) = delete;
  VJoyLibrary& operator=(const VJoyLibrary&) = delete;

  const std::wstring& Path() const noexcept { return path_; }

private:
  VJoyLibrary(void* module, std::wstring path) : module_(module), path_(std::move(path)) {}
  // Resolves every entry point; returns the first required one that is missing, or nullptr.
  const char* Resolve();

  void* module_; // the HMODULE, freed once, by the destructor
  std::wstring path_;
};

} // namespace zorvan
