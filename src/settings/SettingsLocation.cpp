#include "SettingsLocation.h"

#include "Exception.h"
#include "FileSystem.h"
#include "SettingsFile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zorvan {

namespace {
constexpr const char* kFileName = "zorvan.ini";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The folder part of an executable's path. A root keeps its separator: "C:" alone would be the
// drive's current folder, not its root.
std::string FolderOf(const std::string& executablePath, size_t slash) {
  if (slash == 0) return executablePath.substr(0, 1);
  if (slash == 2 && executablePath[1] == ':' && IsDriveLetter(executablePath[0]))
    return executablePath.substr(0, 3);
  return executablePath.substr(0, slash);
}

// Joined as text, so that the Windows layout reads the same when tested on Linux.
std::string InConfigHome(const std::string& configHome, ConfigLayout layout) {
  if (layout == ConfigLayout::Xdg)
    return PathUtf8(Utf8Path(configHome) / "zorvan" / kFileName);
  const std::string separator = IsSeparator(configHome.back()) ? "" : "\\";
  return configHome + separator + "Zorvan\\" + kFileName;
}
} // namespace

SettingsLocation LocateSettings(const std::string& executablePath,
                                const std::string& commandLineFile,
                                const std::string& configHome, const PlaceProbes& probes,
                                ConfigLayout layout) {
  if (!commandLineFile.empty()) return {commandLineFile, SettingsOrigin::CommandLine};

  // Guessing here would read and write ".ini" in whatever folder the program was started from.
  const size_t slash = executablePath.find_last_of("\\/");
  if (slash == std::string::npos)
    throw Exception("Zorvan cannot find its own executable" +
                    (executablePath.empty() ? std::string() : " (the system reported \"" + executablePath + "\")") +
                    ", so it does not know where its settings file is. Start it with --settings FILE");
  const std::string folder = FolderOf(executablePath, slash);
  const std::string beside = SettingsPathFor(executablePath);
  const bool writable = probes.writable(folder);
  // An installed program's folder is left alone even where root may write in it; a copy put
  // there with its settings file (a portable one, say) keeps it.
  const bool system = writable && InSystemFolder(folder, probes.systemFolders, layout);
  if (writable && (!system || probes.exists(beside))) return {beside, SettingsOrigin::BesideExecutable};

  if (configHome.empty())
    throw Exception("The folder " + folder +
                    (system ? " holds installed programs" : " is read-only") + " and " +
                    (layout == ConfigLayout::Xdg ? "neither XDG_CONFIG_HOME nor HOME is set"
                                                 : "APPDATA is not set") +
                    ", so Zorvan has no place for its settings file. Start it with --settings FILE");
  return {InConfigHome(configHome, layout), SettingsOrigin::ConfigHome};
}

const std::vector<std::string>& LinuxSystemFolders() {
  static const std::vector<std::string> folders{"/usr",   "/opt",  "/bin",    "/sbin", "/lib",
                                                "/lib32", "/lib64", "/libx32", "/snap"};
  return folders;
}

std::vector<std::string> SystemFolders() {
#if defined(_WIN32)
  return InstalledProgramFolders();
#else
  return LinuxSystemFolders();
#endif
}

bool InSystemFolder(const std::string& folder, const std::vector<std::string>& systemFolders,
                    ConfigLayout layout) {
  const bool windows = layout == ConfigLayout::Windows;
  // The names of a path, in order; on Windows in lower case with either separator.
  const auto names = [windows](const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : path + '/') {
      if (c == '/' || (windows && c == '\\')) {
        if (!part.empty()) parts.push_back(part);
        part.clear();
        continue;
      }
      part += windows && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return parts;
  };
  const std::vector<std::string> inside = names(folder);
  for (const std::string& root : systemFolders) {
    const std::vector<std::string> rootNames = names(root);
    if (rootNames.empty() || rootNames.size() > inside.size()) continue;
    if (std::equal(rootNames.begin(), rootNames.end(), inside.begin())) return true;
  }
  return false;
}

PlaceProbes SystemProbes() {
  return {FolderWritable,
          [](const std::string& file) {
            std::error_code ec;
            return std::filesystem::exists(Utf8Path(file), ec);
          },
          SystemFolders()};
}

std::string ConfigHomeFrom(const char* xdgConfigHome, const char* home) {
  // A relative $XDG_CONFIG_HOME is invalid and is to be ignored.
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') return xdgConfigHome;
  if (home != nullptr && home[0] != '\0') return (std::filesystem::path(home) / ".config").string();
  return {};
}

std::string ConfigHomeFromAppData(const char* appData) {
  if (appData == nullptr) return {};
  const std::string value = appData;
  // A relative value ("C:folder" included) would put the file wherever the program started.
  const bool drive = value.size() >= 3 && IsDriveLetter(value[0]) && value[1] == ':' && IsSeparator(value[2]);
  const bool share = value.size() >= 3 && IsSeparator(value[0]) && IsSeparator(value[1]) && !IsSeparator(value[2]);
  return drive || share ? value : std::string();
}

std::string UserConfigHome() {
#if defined(_WIN32)
  const auto appData = EnvironmentUtf8("APPDATA");
  return ConfigHomeFromAppData(appData ? appData->c_str() : nullptr);
#else
  return ConfigHomeFrom(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
#endif
}

void PrepareSettingsFolder(const SettingsLocation& location) {
  if (location.origin != SettingsOrigin::ConfigHome) return;
  std::error_code ec;
  std::filesystem::create_directories(Utf8Path(location.path).parent_path(), ec);
}

} // namespace zorvan
