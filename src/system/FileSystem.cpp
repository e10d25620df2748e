#include "FileSystem.h"

#include <cstdlib>
#include <filesystem>

#if defined(_WIN32)
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zorvan {

std::filesystem::path Utf8Path(const std::string& utf8) {
  // The char8_t overload is UTF-8 on every system (no conversion at all on Linux).
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

#if defined(_WIN32)

namespace {

// The messages of the library's own system category are not Windows' texts here.
class WindowsErrorCategory : public std::error_category {
public:
  const char* name() const noexcept override { return "windows"; }
  std::string message(int code) const override {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out = length != 0 && text != nullptr ? std::string(text, length)
                                                     : "Windows error " + std::to_string(code);
    if (text != nullptr) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.' ||
                            out.back() == ' '))
      out.pop_back();
    return out;
  }
};

// The common failures read as the same errors on every system, so their texts agree.
std::error_code LastError() {
  const DWORD code = GetLastError();
  switch (code) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_DRIVE:
    return std::make_error_code(std::errc::no_such_file_or_directory);
  case ERROR_ACCESS_DENIED:
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
    return std::make_error_code(std::errc::permission_denied);
  case ERROR_WRITE_PROTECT:
    return std::make_error_code(std::errc::read_only_file_system);
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    return std::make_error_code(std::errc::no_space_on_device);
  default: {
    static const WindowsErrorCategory category;
    return {static_cast<int>(code), category};
  }
  }
}

} // namespace

bool FolderWritable(const std::string& folder) {
  // Access checks on Windows ignore ACLs, so ask by making a file that goes with its handle.
  static std::atomic<unsigned> counter{0};
  const std::string probe = folder + "\\.zorvan-probe-" + std::to_string(GetCurrentProcessId()) +
                            "-" + std::to_string(counter++);
  const HANDLE h = CreateFileW(Utf8Path(probe).wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

std::vector<std::string> InstalledProgramFolders() {
  std::vector<std::string> folders;
  for (const KNOWNFOLDERID* id : {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86, &FOLDERID_Windows}) {
    PWSTR path = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(*id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path != nullptr)
      folders.push_back(PathUtf8(std::filesystem::path(path)));
    CoTaskMemFree(path);
  }
  return folders;
}

std::optional<std::string> EnvironmentUtf8(const char* name) {
  const std::wstring wideName = Utf8Path(name).wstring();
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    // An empty value also answers 0, without the error.
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return PathUtf8(std::filesystem::path(value));
    }
    value.resize(n); // n counts the terminating null here
  }
}

std::error_code CreateEmptyFile(const std::string& path) {
  const HANDLE h = CreateFileW(Utf8Path(path).wstring().c_str(), GENERIC_WRITE, 0,
                               nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  if (!CloseHandle(h)) return LastError();
  return {};
}

std::error_code ReplaceFileDurably(const std::string& target, const std::string& bytes,
                                   const std::string& tempPath) {
  const std::wstring temp = Utf8Path(tempPath).wstring();
  const HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  std::error_code error;
  for (size_t done = 0; !error && done < bytes.size();) {
    const DWORD chunk = static_cast<DWORD>((std::min)(bytes.size() - done, size_t{1} << 30));
    DWORD written = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &written, nullptr) || written == 0)
      error = LastError();
    done += written;
  }
  if (!error && !FlushFileBuffers(h)) error = LastError();
  if (!CloseHandle(h) && !error) error = LastError();
  // Write-through makes the rename itself reach the disk before the call returns; the folder
  // needs no flush of its own here.
  if (!error && !MoveFileExW(temp.c_str(), Utf8Path(target).wstring().c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    error = LastError();
  if (error) DeleteFileW(temp.c_str());
  return error;
}

#else

namespace {
std::error_code Errno() { return {errno, std::generic_category()}; }

std::string FolderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? std::string(".") : folder;
}
} // namespace

std::optional<std::string> EnvironmentUtf8(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool FolderWritable(const std::string& folder) {
  // access() checks with the real ids, which are the effective ones for this program; it also
  // answers EROFS for a read-only mount.
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::error_code CreateEmptyFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Errno();
  if (::close(fd) != 0) return Errno();
  return {};
}

std::error_code ReplaceFileDurably(const std::string& target, const std::string& bytes,
                                   const std::string& tempPath) {
  const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Errno();
  std::error_code error;
  for (size_t done = 0; !error && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? Errno() : std::make_error_code(std::errc::io_error);
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (!error && ::fsync(fd) != 0) error = Errno();
  // A failed close can report a write the kernel deferred.
  if (::close(fd) != 0 && !error) error = Errno();
  if (!error && ::rename(tempPath.c_str(), target.c_str()) != 0) error = Errno();
  if (error) {
    ::unlink(tempPath.c_str());
    return error;
  }
  // The rename lives in the folder: until the folder is flushed, a power cut can undo it.
  const int dir = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return Errno();
  // Some file systems cannot flush a folder at all; the rename is then as safe as they make it.
  if (::fsync(dir) != 0 && errno != EINVAL && errno != ENOTSUP) error = Errno();
  if (::close(dir) != 0 && !error) error = Errno();
  return error;
}

#endif

} // namespace zorvan
