// Where the settings file lives: beside the executable, in the configuration folder, or where
// the command line says; and the errors when no place is left.
#include "Exception.h"
#include "FakeGeneralControls.h"
#include "FileSystem.h"
#include "SettingsFile.h"
#include "SettingsLocation.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zorvan {
namespace {

struct LocationCase {
  const char* name;
  const char* exe;
  const char* commandLine;
  const char* configHome;
  bool exeFolderWritable;
  const char* expectedPath;
  SettingsOrigin expectedOrigin;
  ConfigLayout layout = ConfigLayout::Xdg;
  const char* probed = nullptr; // the folder asked about; not checked when null
  bool fileBeside = false;      // a settings file already stands beside the executable
};

// The Windows system folders as a test names them; the real ones come from the system.
const std::vector<std::string> kWindowsSystemFolders{"C:\\Program Files", "C:\\Program Files (x86)",
                                                     "C:\\Windows"};

const std::vector<std::string>& SystemFoldersOf(ConfigLayout layout) {
  return layout == ConfigLayout::Windows ? kWindowsSystemFolders : LinuxSystemFolders();
}

class LocateSettingsTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(LocateSettingsTest, PicksThePlace) {
  const LocationCase& c = GetParam();
  std::string asked;
  std::string askedFile;
  const PlaceProbes probes{[&](const std::string& folder) {
                             asked = folder;
                             return c.exeFolderWritable;
                           },
                           [&](const std::string& file) {
                             askedFile = file;
                             return c.fileBeside;
                           },
                           SystemFoldersOf(c.layout)};
  const SettingsLocation location = LocateSettings(c.exe, c.commandLine, c.configHome, probes, c.layout);
  EXPECT_EQ(location.path, c.expectedPath);
  EXPECT_EQ(location.origin, c.expectedOrigin);
  if (c.probed != nullptr) {
    EXPECT_EQ(asked, c.probed);
  }
  // The command line wins without looking at the executable's folder.
  if (c.expectedOrigin == SettingsOrigin::CommandLine) {
    EXPECT_EQ(asked, "");
    EXPECT_EQ(askedFile, "");
  }
  // The file beside is asked about only in a writable system folder, and is the one that
  // would be used there.
  if (!askedFile.empty()) {
    EXPECT_TRUE(c.exeFolderWritable);
    EXPECT_EQ(askedFile, SettingsPathFor(c.exe));
  }
}

const std::string kConfig = (std::filesystem::path("/home/u/.config") / "zorvan" / "zorvan.ini").string();

INSTANTIATE_TEST_SUITE_P(
    Places, LocateSettingsTest,
    ::testing::Values(
        LocationCase{"WritableFolderKeepsTheFileBesideTheExecutable", "/home/u/z/Relay.Tool.bin", "",
                     "/home/u/.config", true, "/home/u/z/Relay.Tool.ini", SettingsOrigin::BesideExecutable},
        LocationCase{"WindowsPathBeside", "C:\\Games\\relay.exe", "", "", true, "C:\\Games\\relay.ini",
                     SettingsOrigin::BesideExecutable},
        LocationCase{"ReadOnlyFolderUsesTheConfigurationFolder", "/usr/bin/zorvan", "", "/home/u/.config",
                     false, kConfig.c_str(), SettingsOrigin::ConfigHome},
        LocationCase{"CommandLineOverridesAWritableFolder", "/opt/z/zorvan", "rel/my.ini", "/home/u/.config",
                     true, "rel/my.ini", SettingsOrigin::CommandLine},
        LocationCase{"CommandLineOverridesAReadOnlyFolder", "/usr/bin/zorvan", "/tmp/a.ini", "", false,
                     "/tmp/a.ini", SettingsOrigin::CommandLine},
        LocationCase{"CommandLineNeedsNoExecutablePath", "", "/tmp/a.ini", "", false, "/tmp/a.ini",
                     SettingsOrigin::CommandLine},
        LocationCase{"ExecutableAtTheRoot", "/zorvan", "", "", true, "/zorvan.ini",
                     SettingsOrigin::BesideExecutable, ConfigLayout::Xdg, "/"}),
    [](const ::testing::TestParamInfo<LocationCase>& param) { return param.param.name; });

// The installed program's folder is never where its settings land, whoever may write there:
// beside the executable only in a folder that is no system one, or where the file already
// stands (a portable copy unpacked into /opt or Program Files keeps it).
constexpr const char* kAppDataFile = "C:\\Users\\u\\AppData\\Roaming\\Zorvan\\zorvan.ini";
INSTANTIATE_TEST_SUITE_P(
    SystemFolderRule, LocateSettingsTest,
    ::testing::Values(
        // Linux: root may write in /usr/bin, /usr/local/bin and /opt.
        LocationCase{"RootInUsrBinUsesTheConfigurationFolder", "/usr/bin/zorvan", "", "/home/u/.config", true,
                     kConfig.c_str(), SettingsOrigin::ConfigHome, ConfigLayout::Xdg, "/usr/bin"},
        LocationCase{"RootInUsrLocalBin", "/usr/local/bin/zorvan", "", "/home/u/.config", true,
                     kConfig.c_str(), SettingsOrigin::ConfigHome},
        LocationCase{"RootInUsrGames", "/usr/games/zorvan", "", "/home/u/.config", true, kConfig.c_str(),
                     SettingsOrigin::ConfigHome},
        LocationCase{"RootInOpt", "/opt/zorvan/zorvan", "", "/home/u/.config", true, kConfig.c_str(),
                     SettingsOrigin::ConfigHome},
        LocationCase{"RootInBin", "/bin/zorvan", "", "/home/u/.config", true, kConfig.c_str(),
                     SettingsOrigin::ConfigHome},
        LocationCase{"ASnap", "/snap/zorvan/12/usr/bin/zorvan", "", "/home/u/.config", true, kConfig.c_str(),
                     SettingsOrigin::ConfigHome},
        LocationCase{"AFileAlreadyInUsrBinIsKept", "/usr/bin/zorvan", "", "/home/u/.config", true,
                     "/usr/bin/zorvan.ini", SettingsOrigin::BesideExecutable, ConfigLayout::Xdg, nullptr, true},
        LocationCase{"APortableCopyInOptWithItsFile", "/opt/zorvan/zorvan", "", "/home/u/.config", true,
                     "/opt/zorvan/zorvan.ini", SettingsOrigin::BesideExecutable, ConfigLayout::Xdg, nullptr, true},
        LocationCase{"AFileInAReadOnlySystemFolderIsNotUsed", "/usr/bin/zorvan", "", "/home/u/.config", false,
                     kConfig.c_str(), SettingsOrigin::ConfigHome, ConfigLayout::Xdg, nullptr, true},
        LocationCase{"APortableCopyInHome", "/home/u/zorvan/zorvan", "", "/home/u/.config", true,
                     "/home/u/zorvan/zorvan.ini", SettingsOrigin::BesideExecutable},
        LocationCase{"ABuildFolder", "/tmp/b/src/ui/zorvan", "", "/home/u/.config", true, "/tmp/b/src/ui/zorvan.ini",
                     SettingsOrigin::BesideExecutable},
        LocationCase{"AFolderWhoseNameOnlyBeginsLikeUsr", "/usr2/zorvan", "", "/home/u/.config", true,
                     "/usr2/zorvan.ini", SettingsOrigin::BesideExecutable},
        LocationCase{"AFolderWhoseNameOnlyBeginsLikeOpt", "/optical/zorvan", "", "/home/u/.config", true,
                     "/optical/zorvan.ini", SettingsOrigin::BesideExecutable},
        LocationCase{"UsrFurtherDownIsNoSystemFolder", "/home/u/usr/bin/zorvan", "", "/home/u/.config", true,
                     "/home/u/usr/bin/zorvan.ini", SettingsOrigin::BesideExecutable},
        // Windows: an administrator may write in Program Files and the Windows folder.
        LocationCase{"AdministratorInProgramFilesUsesAppData", "C:\\Program Files\\Zorvan\\zorvan.exe", "",
                     "C:\\Users\\u\\AppData\\Roaming", true, kAppDataFile, SettingsOrigin::ConfigHome,
                     ConfigLayout::Windows, "C:\\Program Files\\Zorvan"},
        LocationCase{"ProgramFilesSpelledOtherwise", "c:/PROGRAM FILES/zorvan/zorvan.exe", "",
                     "C:\\Users\\u\\AppData\\Roaming", true, kAppDataFile, SettingsOrigin::ConfigHome,
                     ConfigLayout::Windows},
        LocationCase{"ProgramFilesX86", "C:\\Program Files (x86)\\Zorvan\\zorvan.exe", "",
                     "C:\\Users\\u\\AppData\\Roaming", true, kAppDataFile, SettingsOrigin::ConfigHome,
                     ConfigLayout::Windows},
        LocationCase{"TheWindowsFolder", "C:\\Windows\\System32\\zorvan.exe", "",
                     "C:\\Users\\u\\AppData\\Roaming", true, kAppDataFile, SettingsOrigin::ConfigHome,
                     ConfigLayout::Windows},
        LocationCase{"APortableCopyInProgramFilesWithItsFile", "C:\\Program Files\\Zorvan\\zorvan.exe", "",
                     "C:\\Users\\u\\AppData\\Roaming", true, "C:\\Program Files\\Zorvan\\zorvan.ini",
                     SettingsOrigin::BesideExecutable, ConfigLayout::Windows, nullptr, true},
        LocationCase{"AFolderWhoseNameOnlyBeginsLikeProgramFiles", "C:\\Program Files Portable\\zorvan.exe", "",
                     "C:\\Users\\u\\AppData\\Roaming", true, "C:\\Program Files Portable\\zorvan.ini",
                     SettingsOrigin::BesideExecutable, ConfigLayout::Windows},
        LocationCase{"ProgramFilesOnAnotherDrive", "D:\\Program Files\\Zorvan\\zorvan.exe", "",
                     "C:\\Users\\u\\AppData\\Roaming", true, "D:\\Program Files\\Zorvan\\zorvan.ini",
                     SettingsOrigin::BesideExecutable, ConfigLayout::Windows}),
    [](const ::testing::TestParamInfo<LocationCase>& param) { return param.param.name; });

TEST(InSystemFolder, ComparesWholeNames) {
  struct Case {
    const char* folder;
    std::vector<std::string> roots;
    ConfigLayout layout;
    bool inside;
  };
  const Case cases[] = {
      {"/usr", {"/usr"}, ConfigLayout::Xdg, true},
      {"/usr/", {"/usr"}, ConfigLayout::Xdg, true},
      {"/usr/lib/zorvan", {"/usr/"}, ConfigLayout::Xdg, true},
      {"//usr//bin", {"/usr"}, ConfigLayout::Xdg, true},
      {"/usrx", {"/usr"}, ConfigLayout::Xdg, false},
      {"/", {"/usr"}, ConfigLayout::Xdg, false},
      {"/USR/bin", {"/usr"}, ConfigLayout::Xdg, false}, // Linux names are case-sensitive
      {"/usr\\bin", {"/usr\\"}, ConfigLayout::Xdg, false},
      {"/home/u", {}, ConfigLayout::Xdg, false},
      {"/home/u", {""}, ConfigLayout::Xdg, false}, // an empty root holds nothing
      {"C:\\Program Files\\Zorvan", {"C:\\Program Files\\"}, ConfigLayout::Windows, true},
      {"C:\\Program Files", {"c:/program files"}, ConfigLayout::Windows, true},
      {"C:\\Program Files (x86)\\Zorvan", {"C:\\Program Files"}, ConfigLayout::Windows, false},
      {"C:\\", {"C:\\Windows"}, ConfigLayout::Windows, false},
      {"C:\\Windows\\System32", {"C:\\Program Files", "C:\\Windows"}, ConfigLayout::Windows, true},
      {"\\\\server\\apps\\Zorvan", {"C:\\Program Files"}, ConfigLayout::Windows, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(InSystemFolder(c.folder, c.roots, c.layout), c.inside);
  }
}

// This system's folders: the program installed by the package (or the installer) keeps its
// settings in the user's folder whether or not this test may write where it is installed.
TEST(SystemProbes, TheInstalledProgramsFolderIsLeftAlone) {
#if defined(_WIN32)
  const std::vector<std::string> folders = SystemFolders();
  ASSERT_EQ(folders.size(), 3u) << "Program Files, Program Files (x86), Windows";
  for (const std::string& folder : folders) EXPECT_TRUE(InSystemFolder(folder + "\\Zorvan", folders));
  const std::string exe = folders[0] + "\\Zorvan Location Test\\zorvan.exe";
  // Made where the system lets this user (wine does): the folder is then writable, and still not
  // where the settings go.
  std::error_code ec;
  std::filesystem::create_directories(Utf8Path(exe).parent_path(), ec);
  const SettingsLocation location = LocateSettings(exe, "", "C:\\Users\\u\\AppData\\Roaming", SystemProbes());
  std::filesystem::remove_all(Utf8Path(exe).parent_path(), ec);
  EXPECT_EQ(location.origin, SettingsOrigin::ConfigHome) << location.path;
#else
  EXPECT_EQ(SystemFolders(), LinuxSystemFolders());
  // Writable for root, read-only for anybody else: the configuration folder either way.
  const SettingsLocation location =
      LocateSettings("/usr/bin/zorvan-location-test", "", "/home/u/.config", SystemProbes());
  EXPECT_EQ(location.origin, SettingsOrigin::ConfigHome) << location.path;
#endif
}

// The installed Windows program: in %APPDATA%, also where it may write in Program Files.
constexpr const char* kProgramFiles = "C:\\Program Files\\Zorvan";
constexpr const char* kInstalledExe = "C:\\Program Files\\Zorvan\\zorvan.exe";
constexpr const char* kAppData = "C:\\Users\\J\xc3\xb6rg\\AppData\\Roaming";

INSTANTIATE_TEST_SUITE_P(
    WindowsPlaces, LocateSettingsTest,
    ::testing::Values(
        LocationCase{"WritableProgramFolderStillUsesAppData", kInstalledExe, "", kAppData, true,
                     "C:\\Users\\J\xc3\xb6rg\\AppData\\Roaming\\Zorvan\\zorvan.ini",
                     SettingsOrigin::ConfigHome, ConfigLayout::Windows, kProgramFiles},
        LocationCase{"ReadOnlyProgramFilesUsesAppData", kInstalledExe, "", kAppData, false,
                     "C:\\Users\\J\xc3\xb6rg\\AppData\\Roaming\\Zorvan\\zorvan.ini",
                     SettingsOrigin::ConfigHome, ConfigLayout::Windows, kProgramFiles},
        LocationCase{"AppDataEndingInASeparator", kInstalledExe, "", "D:\\Roaming\\", false,
                     "D:\\Roaming\\Zorvan\\zorvan.ini", SettingsOrigin::ConfigHome, ConfigLayout::Windows},
        LocationCase{"AppDataOnAShare", kInstalledExe, "", "\\\\server\\home\\u\\AppData\\Roaming", false,
                     "\\\\server\\home\\u\\AppData\\Roaming\\Zorvan\\zorvan.ini",
                     SettingsOrigin::ConfigHome, ConfigLayout::Windows},
        LocationCase{"CommandLineOverridesAppData", kInstalledExe, "D:\\mine.ini", kAppData, false,
                     "D:\\mine.ini", SettingsOrigin::CommandLine, ConfigLayout::Windows},
        LocationCase{"ExecutableAtADriveRootAsksAboutTheRoot", "C:\\zorvan.exe", "", kAppData, true,
                     "C:\\zorvan.ini", SettingsOrigin::BesideExecutable, ConfigLayout::Windows, "C:\\"},
        LocationCase{"UpperCaseExtension", "C:\\Tools\\ZORVAN.EXE", "", kAppData, true,
                     "C:\\Tools\\ZORVAN.ini", SettingsOrigin::BesideExecutable, ConfigLayout::Windows},
        LocationCase{"DotInAFolderButNotInTheName", "C:\\Users\\a.b\\zorvan", "", kAppData, true,
                     "C:\\Users\\a.b\\zorvan.ini", SettingsOrigin::BesideExecutable, ConfigLayout::Windows,
                     "C:\\Users\\a.b"},
        LocationCase{"ForwardSlashes", "C:/Games/zorvan.exe", "", kAppData, true, "C:/Games/zorvan.ini",
                     SettingsOrigin::BesideExecutable, ConfigLayout::Windows, "C:/Games"},
        LocationCase{"NonAsciiPortableFolder", "E:\\J\xc3\xb6rg\\zorvan.exe", "", kAppData, true,
                     "E:\\J\xc3\xb6rg\\zorvan.ini", SettingsOrigin::BesideExecutable, ConfigLayout::Windows,
                     "E:\\J\xc3\xb6rg"}),
    [](const ::testing::TestParamInfo<LocationCase>& param) { return param.param.name; });

TEST(LocateSettingsErrors, NoPlaceLeftIsAnErrorThatSaysWhatToDo) {
  struct Case {
    const char* exe;
    const char* configHome;
    const char* mentions;
    ConfigLayout layout = ConfigLayout::Xdg;
  };
  const auto writable = [](const std::string& folder) {
    return folder != "/usr/bin" && folder != kProgramFiles;
  };
  for (const Case& c :
       {Case{"", "/home/u/.config", "cannot find its own executable"},
        Case{"zorvan", "/home/u/.config", "(the system reported \"zorvan\")"},
        Case{"/usr/bin/zorvan", "", "/usr/bin is read-only and neither XDG_CONFIG_HOME nor HOME is set"},
        Case{"/usr/local/bin/zorvan", "",
             "/usr/local/bin holds installed programs and neither XDG_CONFIG_HOME nor HOME is set"},
        Case{"zorvan.exe", kAppData, "(the system reported \"zorvan.exe\")", ConfigLayout::Windows},
        Case{kInstalledExe, "", "C:\\Program Files\\Zorvan is read-only and APPDATA is not set",
             ConfigLayout::Windows},
        Case{"C:\\Windows\\zorvan.exe", "", "C:\\Windows holds installed programs and APPDATA is not set",
             ConfigLayout::Windows}}) {
    SCOPED_TRACE(c.exe);
    try {
      LocateSettings(c.exe, "", c.configHome,
                     PlaceProbes{writable, [](const std::string&) { return false; }, SystemFoldersOf(c.layout)},
                     c.layout);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
      EXPECT_NE(message.find("--settings FILE"), std::string::npos) << message;
    }
  }
}

TEST(ConfigHomeFrom, FollowsTheXdgRules) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string expected;
  };
  const Case cases[] = {
      {"/x/conf", "/home/u", "/x/conf"},
      {nullptr, "/home/u", (std::filesystem::path("/home/u") / ".config").string()},
      {"", "/home/u", (std::filesystem::path("/home/u") / ".config").string()},
      {"relative/conf", "/home/u", (std::filesystem::path("/home/u") / ".config").string()},
      {nullptr, nullptr, ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    EXPECT_EQ(ConfigHomeFrom(c.xdg, c.home), c.expected);
  }
}

TEST(ConfigHomeFromAppData, TakesOnlyAnAbsolutePath) {
  struct Case {
    const char* appData;
    std::string expected;
  };
  const Case cases[] = {
      {kAppData, kAppData},
      {"c:/Users/u/AppData/Roaming", "c:/Users/u/AppData/Roaming"},
      {"\\\\server\\home\\AppData", "\\\\server\\home\\AppData"},
      {nullptr, ""},
      {"", ""},
      {"AppData\\Roaming", ""},
      {"C:AppData", ""},    // relative to the drive's current folder
      {"C:", ""},
      {"\\AppData", ""},   // on whatever drive is current
      {"1:\\AppData", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.appData ? c.appData : "(unset)");
    EXPECT_EQ(ConfigHomeFromAppData(c.appData), c.expected);
  }
}

// The environment as the system's own calls set it, so that the encoding is the system's.
class ScopedVariable {
public:
#if defined(_WIN32)
  using Char = wchar_t;
#else
  using Char = char;
#endif
  explicit ScopedVariable(const Char* name) : name_(name) {
#if defined(_WIN32)
    std::wstring buffer(32767, L'\0');
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND) old_ = buffer.substr(0, n);
#else
    if (const char* value = std::getenv(name)) old_ = value;
#endif
  }
  ~ScopedVariable() { Set(old_ ? old_->c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

  void Set(const Char* value) {
#if defined(_WIN32)
    SetEnvironmentVariableW(name_, value);
#else
    if (value != nullptr) {
      ::setenv(name_, value, 1);
    } else {
      ::unsetenv(name_);
    }
#endif
  }

private:
  const Char* name_;
  std::optional<std::basic_string<Char>> old_;
};

TEST(UserConfigHome, ComesFromThisSystemsVariables) {
#if defined(_WIN32)
  ScopedVariable appData(L"APPDATA");
  struct Case {
    const wchar_t* appData;
    std::string expected;
  };
  // A user name outside the code page must survive, so the wide variable is what is read.
  const Case cases[] = {{L"C:\\Users\\J\u00f6rg \u65e5\u672c\\AppData\\Roaming",
                         "C:\\Users\\J\xc3\xb6rg \xe6\x97\xa5\xe6\x9c\xac\\AppData\\Roaming"},
                        {L"relative", ""},
                        {nullptr, ""}};
  for (const Case& c : cases) {
    appData.Set(c.appData);
#else
  ScopedVariable xdg("XDG_CONFIG_HOME");
  ScopedVariable home("HOME");
  struct Case {
    const char* xdg;
    const char* home;
    std::string expected;
  };
  const Case cases[] = {{"/x/c\xc3\xb6nf", "/home/u", "/x/c\xc3\xb6nf"},
                        {nullptr, "/home/j\xc3\xb6rg", "/home/j\xc3\xb6rg/.config"},
                        {nullptr, nullptr, ""}};
  for (const Case& c : cases) {
    xdg.Set(c.xdg);
    home.Set(c.home);
#endif
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(UserConfigHome(), c.expected);
  }
}

TEST(FolderWritable, AnswersForRealFolders) {
  test::TempFolder temp;
  const std::string folder = std::filesystem::path(temp.Path("x")).parent_path().string();
  EXPECT_TRUE(FolderWritable(folder));
  EXPECT_FALSE(FolderWritable(temp.Path("missing")));
}

// The first save in the configuration folder makes its folder; nothing else is created.
TEST(PrepareSettingsFolder, FirstSaveMakesTheConfigurationFolder) {
  test::TempFolder temp;
  const SettingsLocation inConfig = LocateSettings(
      "/usr/bin/zorvan", "", temp.Path("conf"),
      PlaceProbes{[](const std::string&) { return false; }, [](const std::string&) { return false; }, {}});
  PrepareSettingsFolder(inConfig);
  test::FakeGeneralControls controls;
  controls.indicationStepText = "0.2";
  TzrvMapping mapping;
  RelayValues derived;
  SaveSettingsFile(inConfig.path, '.', mapping, controls, derived);
  EXPECT_NE(test::ReadBytes(temp.Path("conf/zorvan/zorvan.ini")).find("[Main]"), std::string::npos);
  PrepareSettingsFolder(inConfig); // a second time changes nothing
  EXPECT_TRUE(std::filesystem::exists(inConfig.path));

  const SettingsLocation named{temp.Path("typo/my.ini"), SettingsOrigin::CommandLine};
  PrepareSettingsFolder(named);
  EXPECT_FALSE(std::filesystem::exists(temp.Path("typo")));
  EXPECT_THROW(SaveSettingsFile(named.path, '.', mapping, controls, derived), EIniFileException);
}

// The installed program's first save on this system: the executable's folder is refused and the
// file goes to the configuration folder, whose path holds characters outside ASCII.
TEST(PrepareSettingsFolder, FirstSaveLandsInTheUsersFolderWhateverItsName) {
  test::TempFolder temp;
  const std::string appData = temp.Path("J\xc3\xb6rg \xe6\x97\xa5\xe6\x9c\xac");
  std::filesystem::create_directory(Utf8Path(appData));
  // A missing folder stands for a read-only one: the real probe refuses both.
  const std::string exe = temp.Path("Program Files/Zorvan/zorvan.exe");
  const SettingsLocation location = LocateSettings(exe, "", appData, SystemProbes());
  const std::string folderName = kNativeConfigLayout == ConfigLayout::Windows ? "Zorvan" : "zorvan";
  EXPECT_EQ(location.origin, SettingsOrigin::ConfigHome);
  EXPECT_EQ(location.path, PathUtf8(Utf8Path(appData) / folderName / "zorvan.ini"));

  PrepareSettingsFolder(location);
  test::FakeGeneralControls controls;
  controls.indicationStepText = "0.2";
  TzrvMapping mapping;
  RelayValues derived;
  SaveSettingsFile(location.path, '.', mapping, controls, derived);
  EXPECT_EQ(BackUpSettingsFile(location.path), location.path + ".bak");
  TzrvMapping loaded;
  EXPECT_NO_THROW(LoadSettingsFile(location.path, '.', loaded, controls, derived));

  // Listed by the system under the very names asked for, not a mangled spelling.
  const auto names = [](const std::string& folder) {
    std::set<std::string> listed;
    for (const auto& entry : std::filesystem::directory_iterator(Utf8Path(folder)))
      listed.insert(PathUtf8(entry.path().filename()));
    return listed;
  };
  EXPECT_EQ(names(temp.Path("")), std::set<std::string>{"J\xc3\xb6rg \xe6\x97\xa5\xe6\x9c\xac"});
  EXPECT_EQ(names(appData), std::set<std::string>{folderName});
  EXPECT_EQ(names(PathUtf8(Utf8Path(appData) / folderName)),
            (std::set<std::string>{"zorvan.ini", "zorvan.ini.bak"}));
  EXPECT_NE(test::ReadBytes(location.path).find("[Main]"), std::string::npos);
}

} // namespace
} // namespace zorvan
