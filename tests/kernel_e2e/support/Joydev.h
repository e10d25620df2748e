#pragma once
// The legacy joystick interface (/dev/input/jsN) that older games read: joydev binds only to
// devices it takes for joysticks, and numbers their axes in the order of their codes.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zorvan::kernel {

struct JoydevView {
  std::string node, name;
  int axes = 0, buttons = 0;
  std::vector<uint8_t> axisCodes; // the evdev code behind each joydev axis
};

// The js node of the joystick with that name, if joydev made one.
std::optional<JoydevView> FindJoydev(const std::string& name);

// Reads a js node's events and keeps the last value of every axis (joydev scales them to
// -32767..32767).
class JoydevReader {
public:
  // Throws std::system_error when the node cannot be opened.
  explicit JoydevReader(const std::string& node);
  ~JoydevReader();
  JoydevReader(const JoydevReader&) = delete;
  JoydevReader& operator=(const JoydevReader&) = delete;

  // Reads until joydev axis `number` holds `value` or the timeout passes.
  bool WaitAxis(int number, int value, std::chrono::milliseconds timeout);
  std::optional<int> Axis(int number) const;
  // Takes in what joydev has sent so far, without waiting.
  void ReadPending();

private:

  int fd_ = -1;
  std::map<int, int> axes_;
};

} // namespace zorvan::kernel
