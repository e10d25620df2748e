#pragma once
// The root helper's whole job, apart from its fixed places: it writes Zorvan's one rules file
// for a list of sticks, or removes it, and has udev read its rules again. It takes no path and
// no rule text: only "install STICK..." (words of hide_rule::StickArgument) or "remove", and
// refuses anything else before it touches a file.
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace zorvan::hide_rule {

// Where the installed helper writes and what it runs; tests give their own.
struct HelperTarget {
  std::string ruleFile;
  // Runs udevadm with these arguments; its exit status.
  std::function<int(const std::vector<std::string>&)> udevadm;
};

// How many sticks one rule may name: the program has sixteen ids.
inline constexpr size_t kMaxSticks = 16;

enum class HelperOutcome { Done, Refused, Failed };

// arguments: those after the program's name. `message` says why, for the error output.
HelperOutcome RunHelper(std::span<const std::string> arguments, const HelperTarget& target, std::string& message);

// The udevadm runs that follow a change of the file, in order.
std::vector<std::vector<std::string>> ReloadCommands();

} // namespace zorvan::hide_rule
