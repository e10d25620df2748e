#pragma once
// Reads an input device the way a game does: through evdev, frame by frame.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct libevdev;

namespace zorvan::kernel {

struct InputEvent {
  uint16_t type = 0;
  uint16_t code = 0;
  int32_t value = 0;
  int64_t timeNs = 0; // CLOCK_MONOTONIC, stamped by the kernel
};

// The events between two SYN_REPORTs.
struct InputFrame {
  std::vector<InputEvent> events;
  int64_t timeNs = 0;
  // The value of `code` in this frame, if the frame carries it.
  std::optional<int32_t> Abs(uint16_t code) const;
  // The same for a key or button.
  std::optional<int32_t> Key(uint16_t code) const;
  std::string Describe() const;
};

// One line per frame, for messages.
std::string Describe(const std::vector<InputFrame>& frames);

// Scans /dev/input/event* for a device of that name and vendor until it appears.
std::optional<std::string> FindInputDevice(const std::string& name, uint16_t vendor,
                                           std::chrono::milliseconds timeout);

// Names of the joysticks and gamepads under /dev/input (devices with buttons in the joystick
// range), except those named `except`.
std::vector<std::string> JoysticksPresent(const std::string& except);
// Why a measurement with a uinput stick as joystick 0 cannot run here; empty when it can.
std::string WhyNoStickBench();

class EvdevReader {
public:
  // Throws std::system_error when the node cannot be opened.
  explicit EvdevReader(const std::string& node);
  ~EvdevReader();
  EvdevReader(const EvdevReader&) = delete;
  EvdevReader& operator=(const EvdevReader&) = delete;

  // Reads frames until `done` accepts one or the timeout passes. Every frame read is kept
  // in Frames(). Returns whether `done` accepted a frame.
  bool ReadUntil(std::chrono::milliseconds timeout, const std::function<bool(const InputFrame&)>& done);
  // Reads whatever arrives within `window` and returns those frames.
  std::vector<InputFrame> Collect(std::chrono::milliseconds window);
  // Throws away what is pending, without waiting.
  void Discard();
  // Takes the device's events for this reader alone (EVIOCGRAB), so that no other reader,
  // the program's included, is woken by them. Throws std::system_error when refused.
  void Grab();

  const std::vector<InputFrame>& Frames() const { return frames_; }
  void ClearFrames() { frames_.clear(); }
  // The device's current value of an axis, as the kernel holds it.
  int32_t AbsValue(uint16_t code) const;
  int32_t KeyValue(uint16_t code) const;
  // Whether the device declares the event code.
  bool Has(uint16_t type, uint16_t code) const;
  uint16_t Vendor() const;
  uint16_t Product() const;
  std::string Name() const;
  // True once the device has been removed (reads fail with ENODEV).
  bool Gone() const { return gone_; }
  // True when the kernel dropped events because this reader fell behind.
  bool Dropped() const { return dropped_; }

private:
  // One libevdev read; returns false when nothing is pending.
  bool ReadOne(InputEvent& ev);

  int fd_ = -1;
  libevdev* dev_ = nullptr;
  InputFrame pending_;
  std::vector<InputFrame> frames_;
  bool gone_ = false;
  bool dropped_ = false;
};

} // namespace zorvan::kernel
