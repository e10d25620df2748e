#pragma once
// The udev rule that hides chosen sticks from games for good: their js and hidraw nodes lose
// `uaccess` and every mode bit, so that no game opens them; their event nodes stay the seat
// user's, for Zorvan, but lose ID_INPUT_JOYSTICK, so that SDL (and Wine through it) does not
// list them. ZORVAN_HIDDEN_JOYSTICK=1 marks every node the rule took.
//
// Pure text: the program prints it (--hide-rule) and the root helper writes it, each from the
// same list of sticks. CheckRuleText is what the helper accepts: only lines this builder makes.
#include "JoystickService.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvan::hide_rule {

// 72: after 70-uaccess, which tags the nodes of an ID_INPUT_JOYSTICK device (set by
// 60-input-id), and before 73-seat-late, which turns the tag into the seat user's ACL. Here the
// event node already holds its tag, and the tag can still be taken off the js and hidraw nodes.
inline constexpr const char* kRuleFile = "/etc/udev/rules.d/72-zorvan-hidden-sticks.rules";
inline constexpr const char* kProperty = "ZORVAN_HIDDEN_JOYSTICK";
inline constexpr const char* kHelper = "/usr/libexec/zorvan/zorvan-hide-rule-helper";
inline constexpr const char* kPkexec = "/usr/bin/pkexec";
inline constexpr const char* kStickComment = "# zorvan-stick ";

// How long a serial, place or name may be; the kernel's own fields are far shorter.
inline constexpr size_t kMaxText = 255;

struct Stick {
  enum class Unit { Any, Serial, Place };
  uint16_t vendor = 0, product = 0;
  Unit unit = Unit::Any; // Any: no serial and no place (twins are hidden together)
  std::string unitValue; // the serial or the place, as the kernel has it
  std::string name;      // only for the comment
  bool operator==(const Stick&) const = default;
};

// Whether Proton's joystick bus reads this device through its hidraw node rather than through
// SDL: all of Virpil's and VKB's, and Thrustmaster's T.16000M, TWCS and T-Rudder (users may
// add others). A grab does not reach hidraw; the rule, or PROTON_DISABLE_HIDRAW, does.
constexpr bool ProtonReadsThroughHidraw(uint16_t vendor, uint16_t product) noexcept {
  if (vendor == 0x3344 || vendor == 0x231d) return true;
  return vendor == 0x044f && (product == 0xb10a || product == 0xb687 || product == 0xb679);
}

// The stick an identity of the settings names, as the kernel knows it; nothing for a stick no
// rule can reach (a demo stick, the program's own, a device whose GUID carries no vendor).
std::optional<Stick> StickFor(const JoyIdentity& identity);

// The whole rules file for these sticks, one commented block each (the stick's name, then its
// StickArgument after "# zorvan-stick "); with none, a file that hides nothing.
std::string RuleText(std::span<const Stick> sticks);

// Whether text holds only lines that RuleText makes (comments, the fixed lines, a stick's
// match lines with ids in hex and escaped values). The helper refuses anything else.
bool CheckRuleText(std::string_view text);

// A stick as one command-line word for the helper: "vvvv:pppp:kind:unit:name", kind one of
// any, serial or place, unit and name as lowercase hex of their bytes. No shell or quoting can
// change what it says.
std::string StickArgument(const Stick& stick);
std::optional<Stick> ParseStickArgument(std::string_view word);

} // namespace zorvan::hide_rule
