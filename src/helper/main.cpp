// zorvan-hide-rule-helper: run as root through pkexec (its polkit action asks for an
// administrator). Writes or removes /etc/udev/rules.d/72-zorvan-hidden-sticks.rules and nothing
// else; see HideRuleHelper.h.
#include "HideRule.h"
#include "HideRuleHelper.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// udevadm by its fixed path, with a bare environment: nothing of the caller's reaches it.
int RunUdevadm(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {"/bin/udevadm"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
  char* envp[] = {path, nullptr};
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::execve(argv[0], argv.data(), envp);
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int main(int argc, char** argv) {
  if (::geteuid() != 0) {
    std::fprintf(stderr, "zorvan-hide-rule-helper: run it as root (pkexec %s ...)\n", zorvan::hide_rule::kHelper);
    return 2;
  }
  ::umask(022);
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const zorvan::hide_rule::HelperTarget target{zorvan::hide_rule::kRuleFile, RunUdevadm};
  std::string message;
  const auto outcome = zorvan::hide_rule::RunHelper(arguments, target, message);
  if (!message.empty()) std::fprintf(stderr, "zorvan-hide-rule-helper: %s\n", message.c_str());
  switch (outcome) {
  case zorvan::hide_rule::HelperOutcome::Done: return 0;
  case zorvan::hide_rule::HelperOutcome::Refused: return 2;
  case zorvan::hide_rule::HelperOutcome::Failed: return 1;
  }
  return 1;
}
