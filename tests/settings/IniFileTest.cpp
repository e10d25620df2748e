#include "Exception.h"
#include "IniFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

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

TEST_F(IniFileTest, RefusedWritesNameTheFile) {
  struct Case {
    const char* what;
    std::string target;
  };
  WriteBytes(folder.Path("plain"), "x");
  std::filesystem::create_directory(folder.Path("dir.ini"));
  const Case cases[] = {{"a folder", folder.Path("dir.ini")},
                        {"under a file", folder.Path("plain") + "/z.ini"},
                        {"a missing folder", folder.Path("nowhere") + "/z.ini"}};
  for (const auto& c : cases) {
    TIniFile ini(c.target);
    try {
      ini.WriteInteger("Main", "Ver", 1);
      ADD_FAILURE() << c.what;
    } catch (const EIniFileException& e) {
      EXPECT_EQ(e.what(), "Unable to write to " + c.target) << c.what;
    }
    EXPECT_THROW(ini.EraseSection("Main"), EIniFileException) << c.what;
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path("dir.ini")));
  EXPECT_EQ(ReadBytes(folder.Path("plain")), "x");

  TIniFile ini(path);
  EXPECT_THROW(ini.WriteString("S", "k", "two\nlines"), EIniFileException);
  EXPECT_THROW(ini.WriteString("S", "k=", "v"), EIniFileException);
  EXPECT_THROW(ini.WriteString("S]", "k", "v"), EIniFileException);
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
