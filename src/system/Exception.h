#pragma once
// Every failure the program reports is one of these; what() is the text shown to the user.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace zorvan {

class Exception : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A query of the joystick service that did not succeed; code is the service's result code.
class EJoystickError : public Exception {
public:
  explicit EJoystickError(uint32_t code);
  uint32_t Code() const noexcept { return code_; }
  static std::string MessageFor(uint32_t code);

private:
  uint32_t code_;
};

class EConvertError : public Exception {
public:
  using Exception::Exception;
};

class EStringListError : public Exception {
public:
  using Exception::Exception;
  // "List index out of bounds (%d)"
  static EStringListError IndexOutOfBounds(int64_t index);
};

class EIniFileException : public Exception {
public:
  using Exception::Exception;
};

// A sorted view of the mapping store used before it was rebuilt.
class EStaleView : public Exception {
public:
  using Exception::Exception;
};

} // namespace zorvan
