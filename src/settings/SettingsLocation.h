#pragma once
// Where the settings file lives. Beside the executable (its path with the extension replaced
// by ".ini") where that folder is writable and is not a system one (a build folder, a portable
// copy), or where such a file already stands in a writable folder. Otherwise, as for an
// installed program, in the user's configuration folder: an installed program never leaves a
// file in its installation's folder, not even when root or an administrator may write there.
// A file named on the command line overrides both. Paths are UTF-8 (see Utf8Path in
// FileSystem.h).
#include <functional>
#include <string>
#include <vector>

namespace zorvan {

enum class SettingsOrigin { CommandLine, BesideExecutable, ConfigHome };

struct SettingsLocation {
  std::string path;
  SettingsOrigin origin = SettingsOrigin::BesideExecutable;
};

// How the configuration folder holds the file: $XDG_CONFIG_HOME/zorvan/zorvan.ini on Linux,
// %APPDATA%\Zorvan\zorvan.ini on Windows. Either can be asked for on either system, so that
// both are tested everywhere.
enum class ConfigLayout { Xdg, Windows };
#if defined(_WIN32)
inline constexpr ConfigLayout kNativeConfigLayout = ConfigLayout::Windows;
#else
inline constexpr ConfigLayout kNativeConfigLayout = ConfigLayout::Xdg;
#endif

// The folders that installed programs live in, on Linux: the file system hierarchy's own
// (/usr with /usr/local, /opt, and /bin, /sbin and /lib... where they are not links into /usr)
// and the snaps' (/snap). Every folder inside one of them is a system folder too.
const std::vector<std::string>& LinuxSystemFolders();

// The system folders of this system: LinuxSystemFolders(), or on Windows the Program Files
// folders (both) and the Windows folder, as the system names them.
std::vector<std::string> SystemFolders();

// True when folder is one of systemFolders or lies inside one. Compared name by name, so that
// "/usr2" is not inside "/usr" nor "C:\Program Files (x86)" inside "C:\Program Files"; on the
// Windows layout without regard to the case of letters or the kind of separator. Trailing
// separators do not count.
bool InSystemFolder(const std::string& folder, const std::vector<std::string>& systemFolders,
                    ConfigLayout layout = kNativeConfigLayout);

// True when files can be created in the folder.
using FolderProbe = std::function<bool(const std::string& folder)>;
// True when the file exists.
using FileProbe = std::function<bool(const std::string& file)>;

// What the place is chosen by: the questions about the executable's folder, asked of the
// system (SystemProbes) or of a test.
struct PlaceProbes {
  FolderProbe writable;
  FileProbe exists;
  std::vector<std::string> systemFolders;
};

// FolderWritable, the file system's answer on whether a file exists, and SystemFolders().
PlaceProbes SystemProbes();

// commandLineFile and configHome may be empty (not given, no such folder). The executable's
// folder keeps the file when it is writable and either is no system folder or already holds
// the file. Throws Exception with a message for the user when no place is left: the
// executable's path is unknown (an empty executablePath, or one without a folder), or its
// folder does not keep the file and there is no configuration folder.
SettingsLocation LocateSettings(const std::string& executablePath,
                                const std::string& commandLineFile,
                                const std::string& configHome, const PlaceProbes& probes,
                                ConfigLayout layout = kNativeConfigLayout);

// The user's configuration folder from $XDG_CONFIG_HOME and $HOME (either may be null): the
// first when it is an absolute path, else $HOME/.config; empty when neither helps.
std::string ConfigHomeFrom(const char* xdgConfigHome, const char* home);

// The user's configuration folder on Windows from %APPDATA% (UTF-8, may be null): the value
// when it is an absolute path (a drive's or a share's), else empty.
std::string ConfigHomeFromAppData(const char* appData);

// The configuration folder of this system's user, from the environment: ConfigHomeFromAppData
// on Windows (the wide variable, so that any user name survives), ConfigHomeFrom elsewhere.
std::string UserConfigHome();

// Before a save: the configuration folder's own folder ("zorvan", "Zorvan" on Windows) is made
// on the first one. Other places are left as they are (a mistyped --settings folder is not
// created); a folder that cannot be made shows as the writer's own "Unable to write" error.
void PrepareSettingsFolder(const SettingsLocation& location);

} // namespace zorvan
