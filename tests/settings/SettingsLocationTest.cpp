// Where the settings file lives: beside the executable, in the configuration folder, or where
// the command line says; and the errors when no place is left.
#include "Exception.h"
#include "FakeGeneralControls.h"
#include "FileSystem.h"
#include "SettingsFile.h"
#include "SettingsLocation.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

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
};

class LocateSettingsTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(LocateSettingsTest, PicksThePlace) {
  const LocationCase& c = GetParam();
  std::string asked;
  const SettingsLocation location =
      LocateSettings(c.exe, c.commandLine, c.configHome, [&](const std::string& folder) {
        asked = folder;
        return c.exeFolderWritable;
      });
  EXPECT_EQ(location.path, c.expectedPath);
  EXPECT_EQ(location.origin, c.expectedOrigin);
  // The command line wins without looking at the executable's folder.
  if (c.expectedOrigin == SettingsOrigin::CommandLine) {
    EXPECT_EQ(asked, "");
  }
}

const std::string kConfig = (std::filesystem::path("/home/u/.config") / "zorvan" / "zorvan.ini").string();

INSTANTIATE_TEST_SUITE_P(
    Places, LocateSettingsTest,
    ::testing::Values(
        LocationCase{"WritableFolderKeepsTheFileBesideTheExecutable", "/opt/z/Relay.Tool.bin", "",
                     "/home/u/.config", true, "/opt/z/Relay.Tool.ini", SettingsOrigin::BesideExecutable},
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
                     SettingsOrigin::BesideExecutable}),
    [](const ::testing::TestParamInfo<LocationCase>& param) { return param.param.name; });

TEST(LocateSettingsErrors, NoPlaceLeftIsAnErrorThatSaysWhatToDo) {
  struct Case {
    const char* exe;
    const char* configHome;
    const char* mentions;
  };
  const auto writable = [](const std::string& folder) { return folder != "/usr/bin"; };
  for (const Case& c : {Case{"", "/home/u/.config", "cannot find its own executable"},
                        Case{"zorvan", "/home/u/.config", "(the system reported \"zorvan\")"},
                        Case{"/usr/bin/zorvan", "", "/usr/bin is read-only"}}) {
    SCOPED_TRACE(c.exe);
    try {
      LocateSettings(c.exe, "", c.configHome, writable);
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

TEST(FolderWritable, AnswersForRealFolders) {
  test::TempFolder temp;
  const std::string folder = std::filesystem::path(temp.Path("x")).parent_path().string();
  EXPECT_TRUE(FolderWritable(folder));
  EXPECT_FALSE(FolderWritable(temp.Path("missing")));
}

// The first save in the configuration folder makes its folder; nothing else is created.
TEST(PrepareSettingsFolder, FirstSaveMakesTheConfigurationFolder) {
  test::TempFolder temp;
  const SettingsLocation inConfig = LocateSettings("/usr/bin/zorvan", "", temp.Path("conf"),
                                                   [](const std::string&) { return false; });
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

} // namespace
} // namespace zorvan
