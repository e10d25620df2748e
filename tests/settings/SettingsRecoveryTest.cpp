// What keeps a user's file when it cannot be read: the entry that failed, and the copy of the
// old file that a save after a failed load keeps.
#include "Exception.h"
#include "FakeGeneralControls.h"
#include "SettingsFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zorvan {
namespace {

using test::ReadBytes;
using test::WriteBytes;

class SettingsRecoveryTest : public ::testing::Test {
protected:
  test::TempFolder folder;
  std::string path = folder.Path("zorvan.ini");
};

TEST_F(SettingsRecoveryTest, AFailedLoadNamesTheEntryItStoppedAt) {
  struct Case {
    const char* file;
    const char* section; // "" when the load goes through
    const char* key;
  };
  const Case cases[] = {
      {"[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n1=Joy01,Axs01,Joy02,Axs01,True\n",
       "Mapping 0", "1"},
      {"[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n2=Joy01,Axs01,Joy02,Axs01,True,True\n",
       "Mapping 0", "1"}, // a gap: key 1 is missing
      {"[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n"
       "[Switches 0]\n0=Joy01,Btn04,0,0\n1=Joy01,Btn05,0,4\n",
       "Switches 0", "1"},
      {"[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n[Switches 0]\n0=Joy01,Btn04,0,0\n", "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteBytes(path, c.file);
    TzrvMapping store;
    test::FakeGeneralControls controls;
    RelayValues derived;
    SettingsPlace place{"stale", "stale"};
    bool failed = false;
    try {
      LoadSettingsFile(path, '.', store, controls, derived, &place);
    } catch (const Exception&) {
      failed = true;
    }
    EXPECT_EQ(failed, *c.section != 0);
    EXPECT_EQ(place.section, c.section);
    EXPECT_EQ(place.key, c.key);
  }
}

TEST_F(SettingsRecoveryTest, BackupIsTheOldFileByteForByteAndReplacesAnOlderOne) {
  const std::string old =
      std::string("[Mapping 0]\r\n0=Joy01,Axs00\r\n\xe9") + '\0' + " tail without a break";
  WriteBytes(path, old);
  WriteBytes(path + ".bak", "an older copy, longer than the file it is replaced by........");
  EXPECT_EQ(BackUpSettingsFile(path), path + ".bak");
  EXPECT_EQ(ReadBytes(path + ".bak"), old);
  EXPECT_EQ(ReadBytes(path), old) << "the file itself is untouched";
  EXPECT_FALSE(std::filesystem::exists(path + ".bak.new"));
}

TEST_F(SettingsRecoveryTest, NoFileNoBackup) {
  EXPECT_EQ(BackUpSettingsFile(path), "");
  EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
}

TEST_F(SettingsRecoveryTest, ABackupThatCannotBeWrittenFailsAndKeepsTheOlderOne) {
  WriteBytes(path, "new");
  WriteBytes(path + ".bak", "older");
  std::filesystem::create_directory(path + ".bak.new"); // the copy cannot be made here
  try {
    BackUpSettingsFile(path);
    ADD_FAILURE() << "no error";
  } catch (const EIniFileException& e) {
    // Systems differ in the reason they give for a folder in the way.
    const std::string text = e.what();
    const std::string first = "Unable to write to " + path + ".bak.\n";
    const std::string last = " (folder " + std::filesystem::path(path).parent_path().string() + ")";
    EXPECT_EQ(text.rfind(first, 0), 0u) << text;
    ASSERT_GT(text.size(), first.size() + last.size()) << text;
    EXPECT_EQ(text.substr(text.size() - last.size()), last) << text;
  }
  EXPECT_EQ(ReadBytes(path + ".bak"), "older");
}

TEST_F(SettingsRecoveryTest, ABackupInAReadOnlyFolderGivesTheSystemsReason) {
  namespace fs = std::filesystem;
  const std::string dir = folder.Path("ro");
  const std::string ini = dir + "/zorvan.ini";
  fs::create_directory(dir);
  WriteBytes(ini, "new");
  fs::permissions(dir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  if (static_cast<bool>(std::ofstream(fs::path(dir) / "probe"))) {
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    GTEST_SKIP() << "a read-only folder does not stop this user (root) from writing";
  }
  try {
    BackUpSettingsFile(ini);
    ADD_FAILURE() << "no error";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unable to write to " + ini + ".bak.\nPermission denied (folder " + dir + ")");
  }
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
  EXPECT_FALSE(fs::exists(ini + ".bak"));
}

} // namespace
} // namespace zorvan
