#include "HiddenSticks.h"

#include "JoystickTable.h"

#include <algorithm>
#include <sstream>

namespace zorvan::hidden_sticks {

namespace {

// For a shell: one word, whatever the path holds.
std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string ReloadLines() {
  return "udevadm control --reload\n"
         "udevadm trigger --action=change --settle --subsystem-match=input --subsystem-match=hidraw\n";
}

} // namespace

std::vector<hide_rule::Stick> SticksOf(const JoyTable& table, uint32_t ids) {
  std::vector<std::pair<int32_t, hide_rule::Stick>> found;
  for (const auto& [id, identity] : table) {
    if (id < 0 || id >= 32 || (ids >> id & 1u) == 0) continue;
    const std::optional<hide_rule::Stick> stick = hide_rule::StickFor(identity);
    if (!stick) continue;
    const bool listed = std::any_of(found.begin(), found.end(), [&](const auto& f) { return f.second == *stick; });
    if (!listed) found.emplace_back(id, *stick);
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<hide_rule::Stick> sticks;
  for (auto& f : found) sticks.push_back(std::move(f.second));
  return sticks;
}

std::string RuleForSettingsFile(const std::string& iniPath) {
  return hide_rule::RuleText(SticksOf(ReadJoystickTable(iniPath)));
}

std::vector<std::string> InstallRequest(const std::vector<hide_rule::Stick>& sticks) {
  std::vector<std::string> request = {hide_rule::kPkexec, hide_rule::kHelper, "install"};
  for (const hide_rule::Stick& s : sticks) request.push_back(hide_rule::StickArgument(s));
  return request;
}

std::vector<std::string> RemoveRequest() { return {hide_rule::kPkexec, hide_rule::kHelper, "remove"}; }

std::string ManualInstallCommands(const std::vector<hide_rule::Stick>& sticks, bool helperInstalled,
                                  const std::string& settingsFile) {
  if (helperInstalled) {
    std::string command = std::string(hide_rule::kHelper) + " install";
    for (const hide_rule::Stick& s : sticks) command += " " + hide_rule::StickArgument(s);
    return command + "\n";
  }
  std::string print = "zorvan --hide-rule";
  if (!settingsFile.empty()) print += " --settings " + Quoted(settingsFile);
  return print + " > " + hide_rule::kRuleFile + "\n" + ReloadLines();
}

std::string ManualRemoveCommands(bool helperInstalled) {
  if (helperInstalled) return std::string(hide_rule::kHelper) + " remove\n";
  return std::string("rm -f ") + hide_rule::kRuleFile + "\n" + ReloadLines();
}

std::vector<hide_rule::Stick> SticksInRule(const std::string& text) {
  std::vector<hide_rule::Stick> sticks;
  std::istringstream in(text);
  const std::string_view mark = hide_rule::kStickComment;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(mark)) continue;
    if (auto stick = hide_rule::ParseStickArgument(std::string_view(line).substr(mark.size())))
      sticks.push_back(std::move(*stick));
  }
  return sticks;
}

std::string GameLaunchLine(const std::string& sdlDevices) {
  if (sdlDevices.empty()) return {};
  return "SDL_GAMECONTROLLER_IGNORE_DEVICES=" + sdlDevices + " PROTON_DISABLE_HIDRAW=1 %command%";
}

} // namespace zorvan::hidden_sticks
