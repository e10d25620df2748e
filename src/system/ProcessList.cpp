#include "ProcessList.h"

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <filesystem>
#include <fstream>
#include <iterator>
#endif

namespace zorvan {

#ifdef _WIN32

std::vector<std::string> RunningProgramNames() {
  std::vector<std::string> names;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return names;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, entry.szExeFile, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) continue;
    std::string name(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, entry.szExeFile, -1, name.data(), size, nullptr, nullptr);
    name.resize(static_cast<size_t>(size - 1));
    names.push_back(std::move(name));
  }
  CloseHandle(snapshot);
  return names;
}

#else

std::vector<std::string> RunningProgramNames() {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(fs::path("/proc"), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // The short name is cut at 15 characters; the command's first word is whole.
    std::ifstream comm(it->path() / "comm");
    std::string shortName;
    if (std::getline(comm, shortName) && !shortName.empty()) names.push_back(shortName);
    std::ifstream cmdline(it->path() / "cmdline", std::ios::binary);
    std::string first;
    if (std::getline(cmdline, first, '\0') && !first.empty()) {
      const size_t slash = first.find_last_of("/\\");
      const std::string base = slash == std::string::npos ? first : first.substr(slash + 1);
      if (!base.empty() && base != shortName) names.push_back(base);
    }
  }
  return names;
}

#endif

} // namespace zorvan
