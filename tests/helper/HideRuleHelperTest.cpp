// The root helper: what it writes for a list of sticks, how it removes the file, and that it
// refuses every other request before touching a file or running udevadm.
#include "HideRule.h"
#include "HideRuleHelper.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace zorvan::hide_rule {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// Calls RunHelper on a rule file inside a temporary folder, with a callback in place of udevadm
// that logs each command and answers with a status the test picks. Run() empties message first, so
// message speaks for the latest request alone, while ran keeps growing across calls within a test.
// The outcome, the file's bytes and the logged commands are then checked, with RuleText and
// ReloadCommands giving the expected values.
class Helper : public ::testing::Test {
protected:
  HelperOutcome Run(std::vector<std::string> arguments) {
    message.clear();
    return RunHelper(arguments, target, message);
  }
  test::TempFolder folder;
  std::vector<std::vector<std::string>> ran;
  int udevadmStatus = 0;
  // udevadmStatus is read at call time, so a test can change it after target is built; the command
  // is logged before the status returns, so a failing one counts too.
  HelperTarget target{folder.Path("72-zorvan-hidden-sticks.rules"), [this](const std::vector<std::string>& a) {
                        ran.push_back(a);
                        return udevadmStatus;
                      }};
  std::string message;
  const Stick stick{0x3344, 0x4321, Stick::Unit::Serial, "A1|*", "VPC Stick"};
  const Stick twin{0x3344, 0x4321, Stick::Unit::Serial, "A2", "VPC Stick"};
};

TEST_F(Helper, WritesTheRuleForTheSticksThenReloadsUdev) {
  WriteBytes(target.ruleFile, "an older rule\n");
  ASSERT_EQ(Run({"install", StickArgument(stick), StickArgument(twin)}), HelperOutcome::Done) << message;
  EXPECT_EQ(ReadBytes(target.ruleFile), RuleText(std::vector<Stick>{stick, twin}));
  struct stat st{};
  ASSERT_EQ(::stat(target.ruleFile.c_str(), &st), 0);
  // The mask 07777 keeps setuid, setgid and sticky besides the permissions, so 0644 also shows
  // those three are clear.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(ran, ReloadCommands());
  EXPECT_FALSE(std::filesystem::exists(target.ruleFile + ".new"));
}

TEST_F(Helper, WritesNoFileThroughALinkLeftInItsWay) {
  const std::string elsewhere = folder.Path("elsewhere");
  WriteBytes(elsewhere, "keep\n");
  std::filesystem::create_symlink(elsewhere, target.ruleFile + ".new");
  ASSERT_EQ(Run({"install", StickArgument(stick)}), HelperOutcome::Done) << message;
  EXPECT_EQ(ReadBytes(elsewhere), "keep\n");
  // is_symlink looks at the entry itself: had the planted link been renamed into place, the rule
  // file would now be a link.
  EXPECT_FALSE(std::filesystem::is_symlink(target.ruleFile));
  EXPECT_EQ(ReadBytes(target.ruleFile), RuleText(std::vector<Stick>{stick}));
}

TEST_F(Helper, RemovesTheFileAndReloadsAlsoWhenItIsGone) {
  WriteBytes(target.ruleFile, RuleText(std::vector<Stick>{stick}));
  ASSERT_EQ(Run({"remove"}), HelperOutcome::Done) << message;
  EXPECT_FALSE(std::filesystem::exists(target.ruleFile));
  ASSERT_EQ(Run({"remove"}), HelperOutcome::Done) << message;
  // ran holds both removals: the second, with no file left, must still run the full list of
  // commands.
  EXPECT_EQ(ran.size(), 2 * ReloadCommands().size());
}

TEST_F(Helper, SaysWhenUdevFails) {
  udevadmStatus = 3;
  EXPECT_EQ(Run({"install", StickArgument(stick)}), HelperOutcome::Failed);
  EXPECT_NE(message.find("status 3"), std::string::npos) << message;
  EXPECT_EQ(ran.size(), 1u); // nothing after the first failure
}

TEST_F(Helper, RefusesAnyOtherRequestBeforeTouchingAnything) {
  const std::string good = StickArgument(stick);
  std::vector<std::string> seventeen = {"install"};
  // Each entry repeats an argument that install accepts by itself, so the refusal must come from
  // the list as a whole.
  for (int i = 0; i < 17; ++i) seventeen.push_back(good);
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"write", "/etc/passwd"},
      {"install"},
      {"install", "/etc/shadow"},
      {"install", "--file=/etc/udev/rules.d/99-x.rules", good},
      {"install", good, "3344:4321:serial:4131"},
      {"install", good, "ACTION==\"add\", RUN+=\"/bin/sh\""},
      {"install", "3344:4321:serial::"},
      {"remove", "/etc/passwd"},
      {"INSTALL", good},
      seventeen,
  };
  WriteBytes(target.ruleFile, "as it was\n");
  for (const auto& arguments : cases) {
    EXPECT_EQ(Run(arguments), HelperOutcome::Refused) << (arguments.empty() ? "" : arguments.front());
    EXPECT_FALSE(message.empty());
  }
  EXPECT_EQ(ReadBytes(target.ruleFile), "as it was\n");
  // ran is not reset between cases, so a command run by any one of them would still show here.
  EXPECT_TRUE(ran.empty());
  EXPECT_FALSE(std::filesystem::exists(target.ruleFile + ".new"));
}

} // namespace
} // namespace zorvan::hide_rule
