// The durable replace: what the file holds afterwards, and that a refused replace keeps the old
// file and leaves no temporary one. That the bytes reached the disk is not observable here.
#include "FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace zorvan {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class ReplaceFileDurablyTest : public ::testing::Test {
protected:
  ReplaceFileDurablyTest()
      : root(fs::temp_directory_path() / ("zorvan-fs-" + std::to_string(std::random_device()()))) {
    fs::create_directory(root);
  }
  ~ReplaceFileDurablyTest() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  std::string P(const std::string& name) const { return (root / name).string(); }

  fs::path root;
};

TEST_F(ReplaceFileDurablyTest, TheFileHoldsExactlyTheNewBytes) {
  const std::string bytes = std::string("[Main]\r\nA=1\n\xff") + '\0' + "end";
  const struct {
    const char* what;
    const char* before; // nullptr: no file yet
    std::string after;
  } cases[] = {{"a new file", nullptr, bytes},
               {"a longer file", "an older text, longer than the new one..........", bytes},
               {"emptied", "old", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = P("z.ini");
    std::error_code ignored;
    fs::remove(target, ignored);
    if (c.before != nullptr) Put(target, c.before);
    EXPECT_FALSE(ReplaceFileDurably(target, c.after, target + ".new"));
    EXPECT_EQ(Bytes(target), c.after);
    EXPECT_FALSE(fs::exists(target + ".new"));
  }
}

TEST_F(ReplaceFileDurablyTest, ARefusedReplaceKeepsTheOldFileAndNoTemporaryOne) {
  const struct {
    const char* what;
    std::string target, temp;
    std::errc error; // the same on every system, else std::errc{}
  } cases[] = {
      {"temporary file in a missing folder", P("z.ini"), P("nowhere/z.ini.new"),
       std::errc::no_such_file_or_directory},
      {"target in a missing folder", P("nowhere/z.ini"), P("z.ini.new"), std::errc{}},
      {"target is a folder that holds a file", P("dir.ini"), P("dir.ini.new"), std::errc{}},
  };
  fs::create_directory(P("dir.ini"));
  Put(P("dir.ini/inside"), "kept");
  Put(P("z.ini"), "old");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::error_code error = ReplaceFileDurably(c.target, "new", c.temp);
    ASSERT_TRUE(error);
    EXPECT_FALSE(error.message().empty());
    if (c.error != std::errc{}) {
      EXPECT_EQ(error, std::make_error_condition(c.error));
    }
    EXPECT_FALSE(fs::exists(c.temp));
  }
  EXPECT_EQ(Bytes(P("z.ini")), "old");
  EXPECT_EQ(Bytes(P("dir.ini/inside")), "kept");
}

} // namespace
} // namespace zorvan
