// What keeps a user's file when it cannot be read: the entry that failed, and the copy of the
// old file that a save after a failed load keeps.
#include "Exception.h"
#include "FakeGeneralControls.h"
#include "SettingsFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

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
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + path + ".bak");
  }
  EXPECT_EQ(ReadBytes(path + ".bak"), "older");
}

} // namespace
} // namespace zorvan
