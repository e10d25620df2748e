#include "FileSystem.h"

#if defined(_WIN32)
#include <windows.h>

#include <atomic>
#else
#include <unistd.h>
#endif

namespace zorvan {

#if defined(_WIN32)

bool FolderWritable(const std::string& folder) {
  // Access checks on Windows ignore ACLs, so ask by making a file that goes with its handle.
  static std::atomic<unsigned> counter{0};
  const std::string probe = folder + "\\.zorvan-probe-" + std::to_string(GetCurrentProcessId()) +
                            "-" + std::to_string(counter++);
  const HANDLE h = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

#else

bool FolderWritable(const std::string& folder) {
  // access() checks with the real ids, which are the effective ones for this program; it also
  // answers EROFS for a read-only mount.
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

#endif

} // namespace zorvan
