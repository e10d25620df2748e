/*
 * Finds, loads and binds vJoy's interface DLL. RegisteredVJoyFolder reads the installer's record
 * from the registry; Load goes through a list of folders, builds each DLL path, loads it and has
 * Resolve fill in the function pointers. A folder whose DLL does not load or lacks a required
 * entry point is noted for the failure text, and the next one is tried. The returned object owns
 * the module, so its pointers must not be called after it is destroyed.
 */
#include "VJoyLibrary.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cwchar>
#include <type_traits>

namespace zorvan {

static_assert(sizeof(void*) == 8, "the entry points are typed for vJoy's 64-bit DLL");
// Pointers to our fixed-width types are handed to functions that write Windows types, so the sizes
// must agree.
static_assert(sizeof(LONG) == sizeof(int32_t) && sizeof(BOOL) == sizeof(int) &&
              sizeof(WORD) == sizeof(uint16_t) && sizeof(UINT) == sizeof(uint32_t));

std::wstring RegisteredVJoyFolder() {
  // RegGetValueW opens and closes the key itself, and terminates the text it returns.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The first call only measures and the second reads. If the value grows in between, the loop
    // measures once more; a second growth gives an empty result.
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, VJoyInstall::kUninstallKey, VJoyInstall::kDllFolderValue,
                     RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
      return {};
    // Sizes from the registry are in bytes: 40 bytes make 20 wide characters, plus one spare, and
    // room is then 42.
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD room = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    const LSTATUS read = RegGetValueW(HKEY_LOCAL_MACHINE, VJoyInstall::kUninstallKey,
                                      VJoyInstall::kDllFolderValue, RRF_RT_REG_SZ, nullptr,
                                      text.data(), &room);
    if (read == ERROR_MORE_DATA) continue; // it grew between the two calls
    if (read != ERROR_SUCCESS) return {};
    // Cuts the terminator and the spare characters; otherwise VJoyDllIn would append the file name
    // behind a null and the path would end at the folder.
    text.resize(std::wcslen(text.c_str()));
    return text;
  }
  return {};
}

std::wstring VJoyDllIn(const std::wstring& folder) {
  // The default folder already ends in a backslash, so none is added. An empty folder gives the
  // bare file name.
  if (folder.empty() || folder.back() == L'\\' || folder.back() == L'/')
    return folder + VJoyInstall::kDllName;
  return folder + L"\\" + VJoyInstall::kDllName;
}

std::string NarrowPath(const std::wstring& path) {
  if (path.empty()) return {};
  // The explicit length leaves the terminator out of n, so the string is exactly as long as the
  // converted text.
  const int n = WideCharToMultiByte(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0,
                                    nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  (void)WideCharToMultiByte(CP_ACP, 0, path.data(), static_cast<int>(path.size()), out.data(), n,
                            nullptr, nullptr);
  return out;
}

namespace {
template <typename Fn> Fn Entry(HMODULE module, const char* name) {
  const FARPROC proc = GetProcAddress(module, name);
  // Through the generic function type, the one conversion the compiler accepts silently.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}
} // namespace

// Stops at the first missing required name, leaving the later pointers null; Load then discards
// the object.
const char* VJoyLibrary::Resolve() {
  const auto module = static_cast<HMODULE>(module_);
  const auto required = [module](auto& fn, const char* name) {
    // The pointer type comes from the member itself, so each entry point gets the signature
    // declared for it.
    fn = Entry<std::remove_reference_t<decltype(fn)>>(module, name);
    return fn != nullptr;
  };
  if (!required(vJoyEnabled, "vJoyEnabled")) return "vJoyEnabled";
  if (!required(GetVJDStatus, "GetVJDStatus")) return "GetVJDStatus";
  if (!required(AcquireVJD, "AcquireVJD")) return "AcquireVJD";
  if (!required(RelinquishVJD, "RelinquishVJD")) return "RelinquishVJD";
  if (!required(UpdateVJD, "UpdateVJD")) return "UpdateVJD";
  if (!required(GetVJDAxisExist, "GetVJDAxisExist")) return "GetVJDAxisExist";
  if (!required(GetVJDAxisMin, "GetVJDAxisMin")) return "GetVJDAxisMin";
  if (!required(GetVJDAxisMax, "GetVJDAxisMax")) return "GetVJDAxisMax";
  // A null result is allowed from here on, so callers must test these pointers before calling
  // them.
  DriverMatch = Entry<DriverMatchFn>(module, "DriverMatch");
  GetvJoyVersion = Entry<VersionFn>(module, "GetvJoyVersion");
  GetVJDButtonNumber = Entry<DeviceFn>(module, "GetVJDButtonNumber");
  GetVJDDiscPovNumber = Entry<DeviceFn>(module, "GetVJDDiscPovNumber");
  GetVJDContPovNumber = Entry<DeviceFn>(module, "GetVJDContPovNumber");
  return nullptr;
}

std::unique_ptr<VJoyLibrary> VJoyLibrary::Load(const std::vector<std::wstring>& folders,
                                               std::string& failure) {
  std::string tried;
  for (const std::wstring& folder : folders) {
    // The registry lookup returns an empty folder when it finds nothing. Without this skip,
    // LoadLibraryW would get a bare file name and search its standard places.
    if (folder.empty()) continue;
    const std::wstring path = VJoyDllIn(folder);
    const HMODULE module = LoadLibraryW(path.c_str());
    if (module == nullptr) {
      tried += (tried.empty() ? "" : "; ") + NarrowPath(path) + " was not found";
      continue;
    }
    // Owned from here: the destructor frees it whatever happens next.
    std::unique_ptr<VJoyLibrary> library(new VJoyLibrary(module, path));
    if (const char* missing = library->Resolve()) {
      tried += (tried.empty() ? "" : "; ") + NarrowPath(path) + " lacks " + missing;
      // Leaving the scope destroys library, which frees this module before the next folder is
      // tried.
      continue;
    }
    failure.clear();
    return library;
  }
  failure = "vJoy is not installed: its interface could not be loaded (" +
            (tried.empty() ? std::string("no folder to look in") : tried) + "). Install vJoy.";
  return nullptr;
}

// module_ is never null here, as Load constructs the object only after LoadLibraryW succeeded.
VJoyLibrary::~VJoyLibrary() { (void)FreeLibrary(static_cast<HMODULE>(module_)); }

} // namespace zorvan
