#pragma once
// What the program does with the rule that hides sticks from games, without a toolkit: which
// remembered sticks a rule names, the request that installs or removes it through pkexec, the
// commands to type where pkexec is missing, what an installed rule names, and the line for
// games while no rule is installed.
#include "HideRule.h"
#include "JoystickService.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zorvan::hidden_sticks {

// The sticks of the table whose ids are in `ids` (bit i for id i), in id order, each once;
// the ones no rule can name (demo sticks, the program's own) are left out.
std::vector<hide_rule::Stick> SticksOf(const JoyTable& table, uint32_t ids = ~0u);

// The rule for every stick the settings file at iniPath remembers (what --hide-rule prints).
std::string RuleForSettingsFile(const std::string& iniPath);

// The program and its arguments that install the rule for these sticks, or remove it.
std::vector<std::string> InstallRequest(const std::vector<hide_rule::Stick>& sticks);
std::vector<std::string> RemoveRequest();

// The commands a user runs as root where pkexec is missing, one a line: the helper itself with
// these sticks where it is installed; else the rule that `zorvan --hide-rule` prints for every
// stick the settings file remembers (given when not empty), then udev told.
std::string ManualInstallCommands(const std::vector<hide_rule::Stick>& sticks, bool helperInstalled,
                                  const std::string& settingsFile);
std::string ManualRemoveCommands(bool helperInstalled);

// The sticks an installed rule names, read back from its lines (empty where it names none).
std::vector<hide_rule::Stick> SticksInRule(const std::string& text);

// The line for a game while no rule hides the sticks, as a Steam launch option: SDL's ignore
// list for the devices ("0xVVVV/0xPPPP,..."), and Proton's switch that keeps Wine off every
// hidraw node. Empty without devices.
std::string GameLaunchLine(const std::string& sdlDevices);

// What the form asks of the system about the rule; a face that has udev fills it in. Without
// it the button page offers no rule.
struct System {
  std::function<std::optional<std::string>()> installedRule; // the rules file's text, if any
  std::function<bool(const char* path)> executable; // for pkexec and the helper
  std::function<int(const std::vector<std::string>&)> run; // a request's exit status
  bool Present() const { return static_cast<bool>(installedRule); }
};

// pkexec's status when nobody gave the administrator's password.
inline constexpr int kNotAuthorized = 126;
inline constexpr int kDismissed = 127;

} // namespace zorvan::hidden_sticks
