// What keeps a user's file when it cannot be read: the entry that failed, and the copy of the
// old file that a save after a failed load keeps.
#include "Exception.h"
#include "FakeGeneralControls.h"
#include "Profiles.h"
#include "SavedAsShown.h"
#include "SettingsFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zorvan {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// Each test gets its own fixture object, so each starts with its own temporary folder and no
// settings file in it. The tests write whatever file they need at path and look for its copies
// beside it.
class SettingsRecoveryTest : public ::testing::Test {
protected:
  test::TempFolder folder;
  // Built from folder, so it must stay declared after it: members are initialized in the order of
  // their declaration.
  std::string path = folder.Path("zorvan.ini");
};

TEST_F(SettingsRecoveryTest, AFailedLoadNamesTheEntryItStoppedAt) {
  struct Case {
    const char* file;
    const char* section; // "" when the load goes through
    const char* key;
  };
  // In the first case entry 1 has five fields where entry 0 has six. In the third, the switch
  // refers to mapping entry 4 while entry 0 is the only one. The gap is reported under the key
  // that was looked for, 1, not under the key 2 that stands in the file.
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
    // Filled with text that no case expects, so the last case passes only if a load that goes
    // through empties both fields. A place left untouched would still say "stale".
    SettingsPlace place{"stale", "stale"};
    bool failed = false;
    try {
      LoadSettingsFile(path, '.', store, controls, derived, &place);
    } catch (const Exception&) {
      failed = true;
    }
    // A case expects a failure exactly when it names a section.
    EXPECT_EQ(failed, *c.section != 0);
    EXPECT_EQ(place.section, c.section);
    EXPECT_EQ(place.key, c.key);
  }
}

// A damaged file as the window takes it: loaded with its profiles, then saved once (the old
// file kept beside). Each case gives the file with the damaged entry alone taken out by hand;
// the first save after the failed load must write what a save of that file writes.
class DamagedFileTest : public SettingsRecoveryTest {
protected:
  struct Result {
    std::string message; // empty when the load went through
    std::string saved;
  };
  // An exception from the load is kept as a message, not passed on, because the save must then
  // work with whatever the load had put into live, set, controls and derived by that point.
  Result LoadAndSave(const std::string& text, bool keepCopy) {
    WriteBytes(path, text);
    TzrvMapping live;
    ProfileSet set;
    test::FakeGeneralControls controls;
    RelayValues derived;
    Result result;
    try {
      LoadSettingsFile(path, '.', live, controls, derived, nullptr, &set);
    } catch (const Exception& e) {
      result.message = e.what();
    }
    // The save is given written, not live, so the bytes compared later have gone through
    // SavedAsShown first.
    TzrvMapping written;
    test::SavedAsShown(live, written);
    // This has to come before the save, which replaces the file at path; afterwards the copy would
    // hold the new text and the damaged one would be lost.
    if (keepCopy) BackUpSettingsFile(path);
    SaveSettingsFile(path, '.', written, controls, derived, nullptr, &set);
    result.saved = ReadBytes(path);
    return result;
  }
};

// Changes the first occurrence only. Text that isn't found fails the test, since a mistyped
// pattern would otherwise leave the "damaged" file identical to the good one.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) ADD_FAILURE() << "no " << from;
  else text.replace(at, from.size(), to);
  return text;
}

TEST_F(DamagedFileTest, EverythingButTheDamagedEntrySurvivesTheFirstSave) {
  // The expected messages depend on these numbers: entries 0 to 3 in [Mapping 0] give "0 to 3",
  // and two mappings give "0 to 1". Buttons may skip from 0 to 12, while a gap in a mapping
  // section stops the load.
  const std::string good = "[Main]\nVer=1\nActive=0\nMappingCount=2\nActiveMapping=0\n"
                           "PollInterval=7\nSwitchThreshold=9\nIndicationCounter=12\n"
                           "IndicationStep=0.5\n"
                           "[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n"
                           "1=Joy01,Axs03,Joy02,Axs03,True,False\n"
                           "2=Joy01,Axs03,Joy02,Axs04,False,False\n"
                           "3=Joy00,Axs01,Joy02,Axs05,False,True\n"
                           "[Switches 0]\n0=Joy01,Btn04,0,1,2\n"
                           "[Buttons 0]\n0=Joy01,Btn01\n12=Joy00,Pov00,Up\n"
                           "[Profile 1]\nName=Drive\nProgram=drive.exe\n"
                           "[Mapping 1]\n0=Joy01,Axs02,Joy02,Axs00,False,True\n"
                           "[Virtual Joystick]\nHatMode=1\nAxes=Axs00,Axs01,Axs02\n";
  struct Case {
    const char* what;
    std::string damaged;   // the good file with one entry broken
    std::string survivors; // the good file without that entry
    const char* message;
  };
  // The short line has fields 0 to 4, so reading the sixth gives index 5 in the message. Without
  // entry 1, entries 2 and 3 become 1 and 2, and the switch's "1,2" becomes "1": the old 1 is gone
  // and the old 2 is renumbered. A bad member costs the whole switch, not just that member. Where
  // survivors is simply good, the damage was an added line or a count or index that the save
  // writes afresh.
  const Case cases[] = {
      // The entries after it move up, and the switch keeps its other member.
      {"a short mapping line",
       Replaced(good, "1=Joy01,Axs03,Joy02,Axs03,True,False", "1=Joy01,Axs03,Joy02,Axs03,True"),
       Replaced(Replaced(Replaced(Replaced(good, "1=Joy01,Axs03,Joy02,Axs03,True,False\n", ""),
                                  "2=Joy01,Axs03,Joy02,Axs04", "1=Joy01,Axs03,Joy02,Axs04"),
                         "3=Joy00", "2=Joy00"),
                "0=Joy01,Btn04,0,1,2", "0=Joy01,Btn04,0,1"),
       "List index out of bounds (5)"},
      {"a bad member", Replaced(good, "0=Joy01,Btn04,0,1,2", "0=Joy01,Btn04,0,1,9"),
       Replaced(good, "[Switches 0]\n0=Joy01,Btn04,0,1,2\n", ""),
       "'9' in entry 0 of [Switches 0] is not the number of a mapping entry (0 to 3)"},
      {"a bad button line",
       Replaced(good, "12=Joy00,Pov00,Up", "12=Joy00,Pov00,Up\n13=Joy00,Btn40"),
       good, "'Btn40' in entry 13 of [Buttons 0] is not a joystick button (Btn00 to Btn31)"},
      {"a bad device key", Replaced(good, "Axes=Axs00,Axs01,Axs02", "Axes=Axs00,Axs01,Axs09"),
       Replaced(good, "Axes=Axs00,Axs01,Axs02\n", ""),
       "'Axs09' in key Axes of [Virtual Joystick] is not a virtual axis (Axs00 to Axs07)"},
      {"a MappingCount beyond the sections",
       Replaced(good, "MappingCount=2", "MappingCount=1000"), good,
       "'1000' in key MappingCount of [Main] counts mapping 2, but there is no section [Profile 2] "
       "or [Mapping 2]"},
      {"an ActiveMapping out of range", Replaced(good, "ActiveMapping=0", "ActiveMapping=5"), good,
       "'5' in key ActiveMapping of [Main] is not a mapping (0 to 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result expected = LoadAndSave(c.survivors, false);
    // Stops the whole test, because a mended file that doesn't load gives nothing valid to compare
    // with.
    ASSERT_EQ(expected.message, "") << "the hand-mended file reads";
    // Clears the copy left by the previous case, so the check of the .bak file below can only see
    // one made in this round.
    std::filesystem::remove(path + ".bak");
    const Result damaged = LoadAndSave(c.damaged, true);
    EXPECT_EQ(damaged.message, c.message);
    // Compared with what a save writes, not with the text of survivors, since a save may lay the
    // file out differently from the hand-written text.
    EXPECT_EQ(damaged.saved, expected.saved);
    EXPECT_EQ(ReadBytes(path + ".bak"), c.damaged);
  }
}

TEST_F(SettingsRecoveryTest, BackupIsTheOldFileByteForByteAndReplacesAnOlderOne) {
  // Line ends of \r\n, a lone \xe9 that isn't valid UTF-8, a zero byte and no final line break
  // would each show up a copy made as text. The zero is added as a char because a string literal
  // converted to std::string ends at its first zero.
  const std::string old =
      std::string("[Mapping 0]\r\n0=Joy01,Axs00\r\n\xe9") + '\0' + " tail without a break";
  WriteBytes(path, old);
  // 61 bytes against the 51 of the new copy, so overwriting without truncating would leave a
  // visible tail.
  WriteBytes(path + ".bak", "an older copy, longer than the file it is replaced by........");
  EXPECT_EQ(BackUpSettingsFile(path), path + ".bak");
  EXPECT_EQ(ReadBytes(path + ".bak"), old);
  EXPECT_EQ(ReadBytes(path), old) << "the file itself is untouched";
  // The copy is first made under this name and must not be left behind once it has become the .bak
  // file.
  EXPECT_FALSE(std::filesystem::exists(path + ".bak.new"));
}

TEST_F(SettingsRecoveryTest, NoFileNoBackup) {
  // A missing file is no error: the empty result tells the caller that no copy was made.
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
    // The message must be longer than its two fixed parts together, so some reason stands between
    // them. It also keeps the subtraction below from wrapping around, hence ASSERT.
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
  // Creating a file needs write permission on its folder, so the copy fails here although
  // zorvan.ini itself can still be read.
  fs::permissions(dir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Tries a real write instead of asking who the user is, as root ignores these permission bits.
  // The bits are put back before the skip, which leaves the test at once; files in the folder
  // can't be deleted without them.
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
