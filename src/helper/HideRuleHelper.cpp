#include "HideRuleHelper.h"

#include "HideRule.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvan::hide_rule {

namespace {

std::string Why(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// Replaces the file whole: a half-written rule must never be read by udev. The new text goes
// to a name udev does not read (it reads only *.rules), is flushed, then takes the file's name.
bool WriteWhole(const std::string& path, const std::string& text, std::string& message) {
  const std::string temporary = path + ".new";
  // A leftover of a failed run, or anything planted there, is not written through.
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) {
    message = Why(temporary, errno);
    return false;
  }
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    message = Why(temporary, errno);
    return false;
  }
  bool ok = ::fchmod(fd, 0644) == 0;
  for (size_t at = 0; ok && at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) at += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  const int err = errno;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  message = Why(path, ok ? errno : err);
  (void)::unlink(temporary.c_str());
  return false;
}

HelperOutcome Reload(const HelperTarget& target, std::string& message) {
  for (const std::vector<std::string>& command : ReloadCommands()) {
    const int status = target.udevadm(command);
    if (status != 0) {
      message = "udevadm " + command.front() + " ended with status " + std::to_string(status);
      return HelperOutcome::Failed;
    }
  }
  return HelperOutcome::Done;
}

} // namespace

std::vector<std::vector<std::string>> ReloadCommands() {
  // A change event runs the rules again on the nodes that exist; --settle waits until udev has,
  // so that the program finds the nodes as the rule left them.
  return {{"control", "--reload"},
          {"trigger", "--action=change", "--settle", "--subsystem-match=input", "--subsystem-match=hidraw"}};
}

HelperOutcome RunHelper(std::span<const std::string> arguments, const HelperTarget& target, std::string& message) {
  if (arguments.empty()) {
    message = "usage: install STICK... | remove";
    return HelperOutcome::Refused;
  }
  const std::string& verb = arguments.front();
  if (verb == "remove") {
    if (arguments.size() != 1) {
      message = "remove takes nothing more";
      return HelperOutcome::Refused;
    }
    if (::unlink(target.ruleFile.c_str()) != 0 && errno != ENOENT) {
      message = Why(target.ruleFile, errno);
      return HelperOutcome::Failed;
    }
    return Reload(target, message);
  }
  if (verb != "install") {
    message = "unknown request: " + verb;
    return HelperOutcome::Refused;
  }
  const auto words = arguments.subspan(1);
  if (words.empty() || words.size() > kMaxSticks) {
    message = "install takes 1 to " + std::to_string(kMaxSticks) + " sticks";
    return HelperOutcome::Refused;
  }
  std::vector<Stick> sticks;
  for (const std::string& word : words) {
    std::optional<Stick> stick = ParseStickArgument(word);
    if (!stick) {
      message = "not a stick: " + word.substr(0, 80);
      return HelperOutcome::Refused;
    }
    sticks.push_back(std::move(*stick));
  }
  const std::string text = RuleText(sticks);
  // What the builder made is checked again, line by line, before root writes it.
  if (!CheckRuleText(text)) {
    message = "the rule for these sticks is not one this helper writes";
    return HelperOutcome::Refused;
  }
  if (!WriteWhole(target.ruleFile, text, message)) return HelperOutcome::Failed;
  return Reload(target, message);
}

} // namespace zorvan::hide_rule
