#include "Exception.h"
#include "IniFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zorvan {
namespace {

using test::ReadBytes;
using test::WriteBytes;

class IniFileTest : public ::testing::Test {
protected:
  test::TempFolder folder;
  std::string path = folder.Path("z.ini");
};

TEST_F(IniFileTest, MissingFileReadsDefaultsAndIsNotCreated) {
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Main", "Key", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadInteger("Main", "Key", 7), 7);
  EXPECT_TRUE(ini.ReadBool("Main", "Key", true));
  EXPECT_EQ(ini.ReadFloat("Main", "Key", 0.2), 0.2);
  EXPECT_TRUE(ini.ReadSectionValues("Main").empty());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(IniFileTest, NamesMatchWithoutCaseAndBlanksAroundThemDoNotCount) {
  WriteBytes(path, "; a comment=1\n"
                   "loose=1\n"
                   "[ main ]\n"
                   "  PollInterval  =  10  \n"
                   "no equals sign\n"
                   ";Commented=2\n"
                   "=nameless\n"
                   "key=a=b\n"
                   "[Other]\n"
                   "PollInterval=20\n");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("MAIN", "pollinterval", ""), "10");
  EXPECT_EQ(ini.ReadString("Main", "key", ""), "a=b");
  EXPECT_EQ(ini.ReadString("Main", "Commented", "none"), "none");
  EXPECT_EQ(ini.ReadString("other", "POLLINTERVAL", ""), "20");
  EXPECT_EQ(ini.ReadSection("main"), (std::vector<std::string>{"PollInterval", "key"}));
  EXPECT_EQ(ini.ReadSectionValues("Main"), (std::vector<std::string>{"PollInterval=10", "key=a=b"}));
}

TEST_F(IniFileTest, RepeatedKeyOrSectionGivesTheFirst) {
  WriteBytes(path, "[S]\r\n0=first\r\n0=second\r\n[s]\r\n1=later\r\n");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("S", "0", ""), "first");
  EXPECT_EQ(ini.ReadString("S", "1", "none"), "none");
  EXPECT_EQ(ini.ReadSectionValues("S"), (std::vector<std::string>{"0=first", "0=first"}));
}

TEST_F(IniFileTest, LongValuesAndLongKeyListsAreCut) {
  std::string text = "[S]\nlong=" + std::string(3000, 'v') + "\n";
  // 4000 keys of four characters need 20001 bytes of key list.
  for (int i = 1000; i < 5000; ++i) text += std::to_string(i) + "=x\n";
  WriteBytes(path, text);
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("S", "long", ""), std::string(TIniFile::MaxValueLength, 'v'));
  const auto names = ini.ReadSection("S");
  // "long" and 3275 whole names fill 16380 bytes; two characters of the next still fit.
  ASSERT_EQ(names.size(), 3277u);
  EXPECT_EQ(names[3275], "4274");
  EXPECT_EQ(names.back(), "42");
}

TEST_F(IniFileTest, WritesReachTheFileOnlyTogetherInUpdateFile) {
  {
    TIniFile ini(path);
    ini.WriteString("Main", "A", "1");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(ini.ReadString("Main", "A", ""), "1"); // the object sees its own changes
  }
  EXPECT_FALSE(std::filesystem::exists(path)) << "released without UpdateFile";
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));

  TIniFile ini(path);
  ini.WriteString("Main", "A", "1");
  ini.WriteString("Second", "X", "x");
  ini.WriteString("main", "B", "2");
  ini.WriteString("MAIN", "a", "3");
  ini.UpdateFile();
  EXPECT_EQ(ReadBytes(path), "[Main]\na=3\nB=2\n[Second]\nX=x\n");
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));
}

TEST_F(IniFileTest, RewriteKeepsOtherLinesAndTheFilesLineEnds) {
  WriteBytes(path, "; kept\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\nz=3\r\n[C]\r\nw=4\r\n[b]\r\nq=5\r\n");
  TIniFile ini(path);
  ini.EraseSection("b");
  ini.WriteString("A", "new", "n");
  ini.WriteString("D", "k", "v");
  ini.UpdateFile();
  EXPECT_EQ(ReadBytes(path), "; kept\r\n[A]\r\nx=1\r\nnew=n\r\n\r\n[C]\r\nw=4\r\n[D]\r\nk=v\r\n");
}

TEST_F(IniFileTest, TextIsBytes) {
  const std::string value = "\xe9t\xe9 \xff";
  TIniFile ini(path);
  ini.WriteString("S", "k", value);
  ini.UpdateFile();
  EXPECT_EQ(TIniFile(path).ReadString("S", "k", ""), value);
}

// Reads after changes see them, through the same rules as the file's own lines: first section
// and first key win, a new key goes after the section's last line that is not blank, an erased
// section comes back at the end, and a key that makes its line a header opens a section.
TEST_F(IniFileTest, ReadsFollowTheChangesMadeSoFar) {
  WriteBytes(path, "[A]\nx=1\nx=2\n\n\n[B]\ny=1\n[a]\nz=1\n");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("a", "x", ""), "1");
  ini.WriteString("a", "X", "3");
  ini.WriteString("A", "w", "4");
  ini.WriteString("a", "z", "5"); // the second [a] holds z, the first does not
  EXPECT_EQ(ini.ReadSectionValues("A"), (std::vector<std::string>{"X=3", "x=3", "w=4", "z=5"}));
  ini.EraseSection("b");
  EXPECT_EQ(ini.ReadString("B", "y", "gone"), "gone");
  ini.WriteString("B", "y", "6");
  ini.WriteString("C", "[D", "7"); // the line "[D=7" is a header of its own
  ini.WriteString("D=7", "k", "8");
  EXPECT_EQ(ini.ReadSection("C"), std::vector<std::string>{});
  EXPECT_EQ(ini.ReadString("d=7", "k", ""), "8");
  ini.EraseSection("A");
  EXPECT_EQ(ini.ReadString("A", "z", "gone"), "gone") << "every [A] is erased";
  ini.WriteString("A", "v", "9");
  ini.UpdateFile();
  const std::string expected = "[B]\ny=6\n[C]\n[D=7\nk=8\n[A]\nv=9\n";
  EXPECT_EQ(ReadBytes(path), expected);
  EXPECT_EQ(ini.ReadString("a", "V", ""), "9") << "the object reads on after UpdateFile";
  ini.WriteString("B", "y", "10");
  ini.UpdateFile();
  EXPECT_EQ(ReadBytes(path), "[B]\ny=10\n[C]\n[D=7\nk=8\n[A]\nv=9\n");
}

// Where the file cannot be replaced, the first change says so: the path, the system's reason
// and the folder. reason is empty where systems differ in the error they give.
enum class Block { Folder, UnderAFile, MissingFolder, ReadOnlyFolder };
struct RefusedCase {
  const char* name;
  Block block;
  const char* reason;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedWriteTest : public ::testing::TestWithParam<RefusedCase> {
protected:
  test::TempFolder folder;
};

TEST_P(RefusedWriteTest, NamesTheFileTheReasonAndTheFolder) {
  namespace fs = std::filesystem;
  const RefusedCase& c = GetParam();
  std::string target, where;
  switch (c.block) {
  case Block::Folder:
    target = folder.Path("dir.ini");
    where = fs::path(target).parent_path().string();
    fs::create_directory(target);
    break;
  case Block::UnderAFile:
    WriteBytes(folder.Path("plain"), "x");
    where = folder.Path("plain");
    target = where + "/z.ini";
    break;
  case Block::MissingFolder:
    where = folder.Path("nowhere");
    target = where + "/z.ini";
    break;
  case Block::ReadOnlyFolder: {
    where = folder.Path("ro");
    target = where + "/z.ini";
    fs::create_directory(where);
    WriteBytes(target, "[Main]\nVer=1\n");
    fs::permissions(where,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const bool stillWritable = static_cast<bool>(std::ofstream(fs::path(where) / "probe"));
    if (stillWritable) {
      fs::permissions(where, fs::perms::owner_all, fs::perm_options::add);
      GTEST_SKIP() << "a read-only folder does not stop this user (root) from writing";
    }
    break;
  }
  }
  {
    TIniFile ini(target);
    try {
      ini.WriteInteger("Main", "Ver", 2);
      ADD_FAILURE() << "the write went through";
    } catch (const EIniFileException& e) {
      const std::string text = e.what();
      const std::string first = "Unable to write to " + target + ".\n";
      const std::string last = " (folder " + where + ")";
      if (*c.reason != 0) {
        EXPECT_EQ(text, first + c.reason + last);
      } else {
        EXPECT_EQ(text.rfind(first, 0), 0u) << text;
        ASSERT_GT(text.size(), first.size() + last.size()) << text;
        EXPECT_EQ(text.substr(text.size() - last.size()), last) << "no reason given: " << text;
      }
    }
    EXPECT_THROW(ini.EraseSection("Main"), EIniFileException);
  }
  if (c.block == Block::ReadOnlyFolder) {
    fs::permissions(where, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(ReadBytes(target), "[Main]\nVer=1\n");
  }
  if (c.block == Block::Folder) {
    EXPECT_TRUE(fs::is_empty(target));
  }
  if (c.block == Block::UnderAFile) {
    EXPECT_EQ(ReadBytes(folder.Path("plain")), "x");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, RefusedWriteTest,
    ::testing::Values(
        RefusedCase{"TargetIsAFolder", Block::Folder, "Is a directory"},
        RefusedCase{"UnderAFile", Block::UnderAFile, ""},
        RefusedCase{"MissingFolder", Block::MissingFolder, "No such file or directory"},
        RefusedCase{"ReadOnlyFolder", Block::ReadOnlyFolder, "Permission denied"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(IniFileTest, TextThatCannotBeStoredSaysSoWithoutASystemReason) {
  const std::string refused =
      "Unable to write to " + path + ".\nThe text cannot be stored in the file";
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {{"S", "k", "two\nlines"}, {"S", "k=", "v"}, {"S]", "k", "v"}, {"S", " ", "v"}};
  TIniFile ini(path);
  for (const auto& c : cases) {
    try {
      ini.WriteString(c.section, c.key, c.value);
      ADD_FAILURE() << c.section << " " << c.key << " " << c.value;
    } catch (const EIniFileException& e) {
      EXPECT_EQ(e.what(), refused);
    }
  }
}

TEST_F(IniFileTest, FloatsUseTheObjectsSeparator) {
  WriteBytes(path, "[Main]\nA=0,5\nB=0.5\nC=1E400\n");
  TIniFile comma(path, ',');
  EXPECT_EQ(comma.ReadFloat("Main", "A", 9), 0.5);
  EXPECT_EQ(comma.ReadFloat("Main", "B", 9), 9);
  EXPECT_EQ(comma.ReadFloat("Main", "C", 9), 9); // beyond the 64-bit range
  comma.WriteFloat("Main", "D", 0.25);
  EXPECT_EQ(comma.ReadString("Main", "D", ""), "0,25");
}

} // namespace
} // namespace zorvan
