// The form's part in the rule that hides sticks from games: the choice of sticks and the
// requests that install or remove the rule.
#include "ButtonPageTexts.h"
#include "HideRule.h"
#include "JoystickTable.h"
#include "MainForm.h"

#include <algorithm>

namespace zorvan {

namespace texts = button_page;

void MainForm::SetHideRuleSystem(hidden_sticks::System system) {
  hideSystem_ = std::move(system);
  ShowHideRule();
}

std::vector<hide_rule::Stick> MainForm::ChosenHiddenSticks() const {
  std::vector<hide_rule::Stick> sticks;
  for (const HideChoice& c : hideChoices_)
    if (c.chosen) sticks.push_back(c.stick);
  return sticks;
}

void MainForm::ShowHideRule(std::string state) {
  if (!hideSystem_.Present() || !store_) return;
  const std::optional<std::string> installed = hideSystem_.installedRule();
  const std::vector<hide_rule::Stick> inRule = installed ? hidden_sticks::SticksInRule(*installed)
                                                         : std::vector<hide_rule::Stick>{};
  const JoyTable table = engine_.Ask([this] { return KnownJoysticks(joystick_.Service(), startButtons_.size()); });
  const uint32_t mapped = SourceIds(*store_);
  FormView::HideRuleView shown;
  hideChoices_.clear();
  for (const auto& [id, identity] : table) {
    const std::optional<hide_rule::Stick> stick = hide_rule::StickFor(identity);
    if (!stick) continue;
    const bool listed = std::any_of(hideChoices_.begin(), hideChoices_.end(),
                                    [&](const HideChoice& c) { return c.stick == *stick; });
    if (listed) continue;
    // The user's tick, else what the installed rule names, else whether a row maps it.
    bool chosen = installed ? std::find(inRule.begin(), inRule.end(), *stick) != inRule.end()
                            : id >= 0 && id < 32 && (mapped >> id & 1u) != 0;
    for (const auto& [ticked, on] : hideTicks_)
      if (ticked == *stick) chosen = on;
    hideChoices_.push_back({*stick, chosen});
    shown.sticks.push_back("ID " + std::to_string(id) + ": " + identity.name);
    shown.chosen.push_back(chosen);
  }
  shown.installed = installed.has_value();
  shown.state = !state.empty() ? std::move(state) : installed ? texts::kRuleInstalled : texts::kRuleMissing;
  view_.ShowHideRule(shown);
}

void MainForm::ChooseHiddenStick(int index, bool chosen) {
  if (index < 0 || static_cast<size_t>(index) >= hideChoices_.size()) return;
  const hide_rule::Stick& stick = hideChoices_[static_cast<size_t>(index)].stick;
  std::erase_if(hideTicks_, [&](const auto& t) { return t.first == stick; });
  hideTicks_.emplace_back(stick, chosen);
  hideChoices_[static_cast<size_t>(index)].chosen = chosen;
}

namespace {

std::string Outcome(int status) {
  if (status == hidden_sticks::kNotAuthorized || status == hidden_sticks::kDismissed) return texts::kRuleNotAuthorized;
  return texts::kRuleFailed + std::to_string(status) + ".";
}

} // namespace

void MainForm::InstallHideRule() {
  if (!hideSystem_.Present()) return;
  const std::vector<hide_rule::Stick> sticks = ChosenHiddenSticks();
  if (sticks.empty()) return ShowHideRule(texts::kRuleNoSticks);
  const bool helper = hideSystem_.executable(hide_rule::kHelper);
  if (!helper || !hideSystem_.executable(hide_rule::kPkexec)) {
    return ShowHideRule(std::string(texts::kRuleByHand) + "\n" +
                        hidden_sticks::ManualInstallCommands(sticks, helper, SettingsFileInUse()));
  }
  const int status = hideSystem_.run(hidden_sticks::InstallRequest(sticks));
  // The rule now names the ticked sticks: the ticks are the rule's again.
  if (status == 0) hideTicks_.clear();
  ShowHideRule(status == 0 ? std::string() : Outcome(status));
}

void MainForm::RemoveHideRule() {
  if (!hideSystem_.Present()) return;
  const bool helper = hideSystem_.executable(hide_rule::kHelper);
  if (!helper || !hideSystem_.executable(hide_rule::kPkexec))
    return ShowHideRule(std::string(texts::kRuleByHand) + "\n" + hidden_sticks::ManualRemoveCommands(helper));
  const int status = hideSystem_.run(hidden_sticks::RemoveRequest());
  if (status == 0) hideTicks_.clear();
  ShowHideRule(status == 0 ? std::string() : Outcome(status));
}

} // namespace zorvan
