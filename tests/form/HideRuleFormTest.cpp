// The button page's rule that hides sticks from games: which sticks it offers and ticks, what
// Install and Remove ask of the system, and what the page says when that cannot be done.
#include "ButtonPageTexts.h"
#include "FakeJoystickService.h"
#include "FakeView.h"
#include "HiddenSticks.h"
#include "MainForm.h"
#include "RecordingChannel.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zorvan::test {
namespace {

using hide_rule::Stick;
namespace texts = button_page;

// The system behind the rule is three functions given to the form: read the installed rule, ask
// whether a path exists, and run a request for its exit status. They work on the fixture's
// members, so a test changes the system by setting a member between two calls to the form.
class HideRuleForm : public ::testing::Test {
protected:
  HideRuleForm() : platform{joys, channel, folder.Path("ZORVAN.Test.bin"), '.'} {
    // Two sticks of one kind told apart by serial, and the program's own joystick.
    const char* guids[] = {"0300c7a34433000021430000" "11010000", "0300c7a34433000021430000" "11010000",
                           "0600c7a3adde0000f0be000000000000"};
    const char* units[] = {"serial:A1", "serial:A2", ""};
    const char* names[] = {"VPC Stick", "VPC Stick", "Zorvan Virtual Joystick"};
    for (int id = 0; id < 3; ++id) {
      FakeJoy& joy = joys.Present(id);
      // Joystick 2 carries the virtual joystick's own vendor and product; the tests expect it
      // never to be offered for hiding.
      joy.caps.manufacturer = id == 2 ? VirtualJoyProtocol::kVendor : 0x3344;
      joy.caps.product = id == 2 ? VirtualJoyProtocol::kProduct : 0x4321;
      joy.caps.numAxes = 6;
      joy.caps.xMax = joy.caps.yMax = 65535;
      joy.identity = {guids[id], units[id], names[id]};
    }
    // Unplugs the remaining slots, so that ids 0 to 2 are the only joysticks present.
    for (size_t id = 3; id < joys.joys.size(); ++id) joys.Unplug(static_cast<int32_t>(id));
    // Only joystick 1 is a source here, so the ticks start as {false, true} wherever no rule is
    // installed. The file has to exist before Open() reads it.
    WriteBytes(folder.Path("ZORVAN.Test.ini"), "[Main]\n[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n");
    form = std::make_unique<MainForm>(platform, view, boxes);
    form->Open();
    form->SetHideRuleSystem({[this] { return installed; },
                             [this](const char* path) { return present.count(path) != 0; },
                             [this](const std::vector<std::string>& request) {
                               // Recorded before the status is looked at, so a refused or failed
                               // request is counted too.
                               requests.push_back(request);
                               // The helper's doing, when it succeeds.
                               if (status == 0 && request.back() == "remove") installed.reset();
                               // Index 2 of an install request is the action and the sticks follow
                               // from index 3: a request for a1 alone has its one stick argument
                               // there.
                               if (status == 0 && request[2] == "install") {
                                 std::vector<Stick> sticks;
                                 // Every argument must parse, since the result is dereferenced
                                 // unchecked; a malformed one is a fault of the test's input.
                                 for (size_t i = 3; i < request.size(); ++i)
                                   sticks.push_back(*hide_rule::ParseStickArgument(request[i]));
                                 // Stores the text the form reads back later, so the ticks after
                                 // an install come from the rule and not from the request.
                                 installed = hide_rule::RuleText(sticks);
                               }
                               // With any status but 0 the installed rule stays as it was, and the
                               // form learns of the failure from this number alone.
                               return status;
                             }});
  }

  // The two sticks differ in nothing but the serial, so a rule that went by vendor, product or
  // name would mix them up.
  const Stick a1{0x3344, 0x4321, Stick::Unit::Serial, "A1", "VPC Stick"};
  const Stick a2{0x3344, 0x4321, Stick::Unit::Serial, "A2", "VPC Stick"};
  TempFolder folder;
  FakeJoystickService joys{16};
  RecordingChannel channel;
  Platform platform;
  FakeView view;
  RecordingBoxes boxes;
  // Declared after the platform, the view and the boxes it was built with, so it is destroyed
  // before them.
  std::unique_ptr<MainForm> form;
  // Empty means that no rule is installed.
  std::optional<std::string> installed;
  // Both programs exist by default; taking one or both away leads the form to the instructions for
  // doing it by hand.
  std::set<std::string> present{hide_rule::kPkexec, hide_rule::kHelper};
  std::vector<std::vector<std::string>> requests;
  int status = 0;
};

TEST_F(HideRuleForm, OffersTheRememberedSticksWithTheMappedOnesTicked) {
  EXPECT_EQ(view.hideRule.sticks, (std::vector<std::string>{"ID 0: VPC Stick", "ID 1: VPC Stick"}));
  EXPECT_EQ(view.hideRule.chosen, (std::vector<bool>{false, true}));
  EXPECT_FALSE(view.hideRule.installed);
  EXPECT_EQ(view.hideRule.state, texts::kRuleMissing);
  EXPECT_EQ(view.gameLaunchLine, "SDL_GAMECONTROLLER_IGNORE_DEVICES=0x3344/0x4321 PROTON_DISABLE_HIDRAW=1 %command%");
}

TEST_F(HideRuleForm, InstallsForTheTickedSticksThenShowsWhatTheRuleNames) {
  // Turns the starting ticks {false, true} round to {true, false}. The request can then name a1
  // only if it follows the ticks and not the mapping.
  form->ChooseHiddenStick(0, true);
  form->ChooseHiddenStick(1, false);
  form->InstallHideRule();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], hidden_sticks::InstallRequest({a1}));
  EXPECT_TRUE(view.hideRule.installed);
  EXPECT_EQ(view.hideRule.chosen, (std::vector<bool>{true, false}));
  EXPECT_EQ(view.hideRule.state, texts::kRuleInstalled);

  // A new start ticks what the installed rule names, not the mapped stick.
  form = std::make_unique<MainForm>(platform, view, boxes);
  form->Open();
  // The rule for a1 from the first form's install is still in place, while the settings file still
  // maps joystick 1. The two disagree on purpose, to show which one wins.
  form->SetHideRuleSystem({[this] { return installed; }, [](const char*) { return true; },
                           [](const std::vector<std::string>&) { return 0; }});
  EXPECT_EQ(view.hideRule.chosen, (std::vector<bool>{true, false}));
}

TEST_F(HideRuleForm, RemovingGivesTheMappedTicksBack) {
  // The rule names both sticks and the mapping only one, so {true, true} before the removal and
  // {false, true} after it cannot be confused.
  installed = hide_rule::RuleText(std::vector<Stick>{a1, a2});
  // Handing over the system again on an open form makes it read the rule anew; the ticks expected
  // below depend on that.
  form->SetHideRuleSystem({[this] { return installed; }, [](const char*) { return true; },
                           [this](const std::vector<std::string>& r) {
                             requests.push_back(r);
                             // The rule has to be gone before the status is returned, because the
                             // form shows the state without it once the request is done.
                             installed.reset();
                             return 0;
                           }});
  EXPECT_EQ(view.hideRule.chosen, (std::vector<bool>{true, true}));
  form->RemoveHideRule();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], hidden_sticks::RemoveRequest());
  EXPECT_FALSE(view.hideRule.installed);
  EXPECT_EQ(view.hideRule.chosen, (std::vector<bool>{false, true}));
}

TEST_F(HideRuleForm, SaysWhatHappenedWhenNothingCouldBeDone) {
  const struct {
    const char* what;
    int status;
    std::set<std::string> present;
    bool anyTicked;
    // A failing helper's exit status becomes part of the text: status 1 gives the failure text
    // followed by "1.".
    std::string state;
    // 0 means that the form must stop before it runs anything. With nothing ticked, both programs
    // exist and the status would be success, so only a check made beforehand explains the 0.
    size_t requests;
  } cases[] = {
      {"consent refused", hidden_sticks::kNotAuthorized, {hide_rule::kPkexec, hide_rule::kHelper}, true,
       texts::kRuleNotAuthorized, 1},
      {"helper failed", 1, {hide_rule::kPkexec, hide_rule::kHelper}, true, std::string(texts::kRuleFailed) + "1.", 1},
      {"nothing ticked", 0, {hide_rule::kPkexec, hide_rule::kHelper}, false, texts::kRuleNoSticks, 0},
      {"no pkexec", 0, {hide_rule::kHelper}, true,
       std::string(texts::kRuleByHand) + "\n" + hide_rule::kHelper + " install " + hide_rule::StickArgument(a2) + "\n", 0},
      {"no pkexec, no helper", 0, {}, true,
       std::string(texts::kRuleByHand) + "\n" + hidden_sticks::ManualInstallCommands({a2}, false, folder.Path("ZORVAN.Test.ini")), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one form and one fixture, so each sets the requests, the status, the paths
    // and the tick again.
    requests.clear();
    status = c.status;
    present = c.present;
    // Only joystick 1 is switched; joystick 0 stays unticked from the start, which is why a2 is
    // the one stick in the expected commands.
    form->ChooseHiddenStick(1, c.anyTicked);
    form->InstallHideRule();
    EXPECT_EQ(requests.size(), c.requests);
    EXPECT_EQ(view.hideRule.state, c.state);
    EXPECT_FALSE(installed.has_value());
    EXPECT_FALSE(view.hideRule.installed);
  }
  // A quote inside a quoted shell word has to close the word, add an escaped quote and open it
  // again, so it's.ini becomes 'it'\''s.ini'.
  EXPECT_NE(hidden_sticks::ManualInstallCommands({a2}, false, "/home/ann/it's.ini")
                .find("zorvan --hide-rule --settings '/home/ann/it'\\''s.ini' > /etc/udev/rules.d/72-zorvan-hidden-sticks.rules\n"),
            std::string::npos);
}

} // namespace
} // namespace zorvan::test
