#include "SettingsLocation.h"

#include "Exception.h"
#include "SettingsFile.h"

#include <filesystem>

namespace zorvan {

namespace {
constexpr const char* kFolderName = "zorvan";
constexpr const char* kFileName = "zorvan.ini";
} // namespace

SettingsLocation LocateSettings(const std::string& executablePath,
                                const std::string& commandLineFile,
                                const std::string& configHome, const FolderProbe& writable) {
  if (!commandLineFile.empty()) return {commandLineFile, SettingsOrigin::CommandLine};

  // Guessing here would read and write ".ini" in whatever folder the program was started from.
  const size_t slash = executablePath.find_last_of("\\/");
  if (slash == std::string::npos)
    throw Exception("Zorvan cannot find its own executable" +
                    (executablePath.empty() ? std::string() : " (the system reported \"" + executablePath + "\")") +
                    ", so it does not know where its settings file is. Start it with --settings FILE");
  const std::string folder = slash == 0 ? executablePath.substr(0, 1) : executablePath.substr(0, slash);
  if (writable(folder)) return {SettingsPathFor(executablePath), SettingsOrigin::BesideExecutable};

  if (configHome.empty())
    throw Exception("The folder " + folder +
                    " is read-only and neither XDG_CONFIG_HOME nor HOME is set, so Zorvan has "
                    "no place for its settings file. Start it with --settings FILE");
  const std::filesystem::path path = std::filesystem::path(configHome) / kFolderName / kFileName;
  return {path.string(), SettingsOrigin::ConfigHome};
}

std::string ConfigHomeFrom(const char* xdgConfigHome, const char* home) {
  // A relative $XDG_CONFIG_HOME is invalid and is to be ignored.
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') return xdgConfigHome;
  if (home != nullptr && home[0] != '\0') return (std::filesystem::path(home) / ".config").string();
  return {};
}

void PrepareSettingsFolder(const SettingsLocation& location) {
  if (location.origin != SettingsOrigin::ConfigHome) return;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(location.path).parent_path(), ec);
}

} // namespace zorvan
