#include "ProcessList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

namespace zorvan {
namespace {

#ifndef _WIN32
// This very test program is running: its whole name (the short one of /proc is cut at 15
// characters) is among the names.
TEST(ProcessListTest, ListsThisProgramByItsWholeName) {
  const std::vector<std::string> names = RunningProgramNames();
  const std::string self = program_invocation_short_name;
  ASSERT_GT(self.size(), 15u) << "the test needs a name longer than the short one";
  EXPECT_NE(std::find(names.begin(), names.end(), self), names.end()) << self;
}
#endif

} // namespace
} // namespace zorvan
