#pragma once
// A virtual X server of the test's own, so that a test can use the program's window as a person
// would: clicks go through XTest (scripts/xwindow.py), as the packaging test's do.
#include "ChildProcess.h"

#include <chrono>
#include <optional>
#include <string>

namespace zorvan::kernel {

class VirtualDisplay {
public:
  // Starts Xvfb on the first free display from :90; Ready() says whether it came up.
  VirtualDisplay();
  bool Ready() const { return !name_.empty(); }
  // ":N" once ready; why not otherwise.
  const std::string& Name() const { return name_; }
  const std::string& Failure() const { return failure_; }

  // Runs scripts/xwindow.py with these arguments ("wait Zorvan 60", "click Zorvan 402 -133")
  // and says whether it succeeded; its output goes to `why` when it did not.
  bool Window(const std::string& arguments, std::string& why, std::chrono::seconds timeout = std::chrono::seconds(90));

private:
  TempFolder folder_;
  std::optional<ChildProcess> server_;
  std::string name_;
  std::string failure_;
};

} // namespace zorvan::kernel
