#include "HideRule.h"

#include "VirtualJoyProtocol.h"

#include <algorithm>
#include <charconv>
#include <regex>

namespace zorvan::hide_rule {

namespace {

constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

std::string Hex4(uint16_t v, const char* digits) {
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i, v = static_cast<uint16_t>(v >> 4)) s[static_cast<size_t>(i)] = digits[v & 0xF];
  return s;
}

int HexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1; // only lowercase: one spelling per value
}

// The little-endian 16-bit field at byte `at` of a GUID's hex text.
std::optional<uint16_t> GuidField(std::string_view guid, size_t at) {
  uint16_t v = 0;
  for (size_t byte = 0; byte < 2; ++byte) {
    const char* p = guid.data() + 2 * (at + byte);
    uint8_t b = 0;
    if (std::from_chars(p, p + 2, b, 16).ptr != p + 2) return std::nullopt;
    v = static_cast<uint16_t>(v | b << (8 * byte));
  }
  return v;
}

// A serial or place as a udev match value. Match values are globs split at '|', and a
// backslash before the closing quote would escape it: the glob's own characters are escaped,
// and what no escape can say ('|', backslash, control bytes, and '$' and '%', which other keys
// substitute) matches as any one byte. A quote is the one escape a quoted value knows.
std::string MatchValue(std::string_view s) {
  std::string out;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (ch == '*' || ch == '?' || ch == '[' || ch == '"') {
      out += '\\';
      out += ch;
    } else if (ch == '|' || ch == '\\' || ch == '$' || ch == '%' || c < 0x20 || c == 0x7F) {
      out += '?';
    } else {
      out += ch;
    }
  }
  return out;
}

// Text for a comment: one line, and no backslash that could join it to the next.
std::string CommentText(std::string_view s) {
  std::string out;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    out += c < 0x20 || c == 0x7F || ch == '\\' ? '?' : ch;
  }
  return out;
}

constexpr const char* kEnd = "zorvan_hidden_end";

const char* const kHeader[] = {
    "# Zorvan's hidden sticks: games cannot open their js and hidraw nodes, and SDL does not list",
    "# them; their event nodes stay readable for the user at the seat, for Zorvan.",
    "# Written by Zorvan's helper; \"zorvan --hide-rule\" prints it. To give the sticks back, remove",
    "# this file, then: udevadm control --reload; udevadm trigger -c change -s input -s hidraw",
    "# 72: after 70-uaccess has tagged the nodes of a joystick, before 73-seat-late applies the tag.",
};

const char* const kTail[] = {
    "# What the marked nodes lose.",
    "ENV{ZORVAN_HIDDEN_JOYSTICK}!=\"1\", GOTO=\"zorvan_hidden_end\"",
    "# The event node keeps its tag: only its class goes. SDL takes a device without any class for",
    "# what its capabilities look like (a joystick), even where udev runs; one with a class other",
    "# than a joystick's it passes over. The old-style class is the one no other program reads.",
    "SUBSYSTEM==\"input\", ENV{ID_INPUT_JOYSTICK}=\"\", ENV{ID_CLASS}=\"kbd\"",
    "# No tag and no mode bit: an ACL an earlier event left is masked. No seat either: a tag that",
    "# stays from before (73-seat-late still matches it) or another rule's would give the seat's",
    "# user an ACL again, and logind and the uaccess builtin give ACLs only on their seat.",
    "KERNEL==\"js*|hidraw*\", TAG-=\"uaccess\", MODE:=\"0000\", ENV{ID_SEAT}=\"zorvan-hidden\"",
};

void Line(std::string& out, std::string_view line) {
  out += line;
  out += '\n';
}

void StickLines(std::string& out, const Stick& s) {
  const std::string vendor = Hex4(s.vendor, kLowerHex), product = Hex4(s.product, kLowerHex);
  std::string comment = "# \"" + CommentText(s.name) + "\" (vendor " + vendor + ", product " + product;
  if (s.unit == Stick::Unit::Serial) comment += ", serial \"" + CommentText(s.unitValue) + "\"";
  if (s.unit == Stick::Unit::Place) comment += ", place \"" + CommentText(s.unitValue) + "\"";
  if (s.unit == Stick::Unit::Any) comment += ", without serial or place";
  Line(out, comment + ")");
  // The stick again as the helper's word, so that the program can read back what a rule names.
  Line(out, kStickComment + StickArgument(s));

  // The event and js nodes hang below the input device, whose attributes these are.
  std::string input = "SUBSYSTEM==\"input\", KERNEL==\"event*|js*\", ATTRS{id/vendor}==\"" + vendor +
                      "\", ATTRS{id/product}==\"" + product + "\", ";
  if (s.unit == Stick::Unit::Serial) input += "ATTRS{uniq}==\"" + MatchValue(s.unitValue) + "\", ";
  if (s.unit == Stick::Unit::Place) input += "ATTRS{phys}==\"" + MatchValue(s.unitValue) + "\", ";
  if (s.unit == Stick::Unit::Any) input += "ATTRS{uniq}==\"\", ATTRS{phys}==\"\", ";
  Line(out, input + "ENV{ZORVAN_HIDDEN_JOYSTICK}=\"1\"");

  // A hidraw node is the HID device's sibling of the input device, not its child: the HID
  // device's name carries the ids (bus:VVVV:PPPP.n, upper case), its uevent the serial and
  // place (what the input device got them from), read here into the node's own properties.
  const std::string hid = "SUBSYSTEM==\"hidraw\", KERNELS==\"????:" + Hex4(s.vendor, kUpperHex) + ":" +
                          Hex4(s.product, kUpperHex) + ".*\", ";
  if (s.unit == Stick::Unit::Any) {
    Line(out, hid + "ENV{ZORVAN_HIDDEN_JOYSTICK}=\"1\"");
    return;
  }
  const char* key = s.unit == Stick::Unit::Serial ? "HID_UNIQ" : "HID_PHYS";
  Line(out, hid + "IMPORT{parent}=\"" + key + "\"");
  Line(out, hid + "ENV{" + key + "}==\"" + MatchValue(s.unitValue) + "\", ENV{ZORVAN_HIDDEN_JOYSTICK}=\"1\"");
}

} // namespace

std::optional<Stick> StickFor(const JoyIdentity& identity) {
  const std::string_view guid = identity.device;
  if (guid.size() != 32) return std::nullopt;
  const auto bus = GuidField(guid, 0), vendor = GuidField(guid, 4), product = GuidField(guid, 8);
  const auto zero1 = GuidField(guid, 6), zero2 = GuidField(guid, 10);
  // Without a vendor the GUID holds the name instead; bus 0xFF is SDL's own virtual sticks.
  if (!bus || !vendor || !product || *vendor == 0 || *bus == 0xFF || zero1 != 0 || zero2 != 0) return std::nullopt;
  if (*vendor == VirtualJoyProtocol::kVendor && *product == VirtualJoyProtocol::kProduct) return std::nullopt;
  Stick s{*vendor, *product, Stick::Unit::Any, {}, identity.name};
  const std::string_view unit = identity.unit;
  if (unit.starts_with("serial:")) {
    s.unit = Stick::Unit::Serial;
    s.unitValue = unit.substr(7);
  } else if (unit.starts_with("path:") && !unit.substr(5).starts_with("/dev/")) {
    // A node's path is no place: the same node may be another device tomorrow.
    s.unit = Stick::Unit::Place;
    s.unitValue = unit.substr(5);
  }
  if (s.unit != Stick::Unit::Any && s.unitValue.empty()) s.unit = Stick::Unit::Any;
  if (s.unitValue.size() > kMaxText) return std::nullopt;
  if (s.name.size() > kMaxText) s.name.resize(kMaxText);
  return s;
}

std::string RuleText(std::span<const Stick> sticks) {
  std::string out;
  for (const char* line : kHeader) Line(out, line);
  Line(out, std::string("ACTION==\"remove\", GOTO=\"") + kEnd + "\"");
  for (const Stick& s : sticks) {
    Line(out, "");
    StickLines(out, s);
  }
  Line(out, "");
  for (const char* line : kTail) Line(out, line);
  Line(out, std::string("LABEL=\"") + kEnd + "\"");
  return out;
}

bool CheckRuleText(std::string_view text) {
  // A value: plain bytes, or one of the escapes MatchValue writes; never a lone backslash.
  const std::string v = R"re((?:[^"\\|$%\x00-\x1f\x7f]|\\[*?\["])*)re";
  const std::string ids = R"re(ATTRS\{id/vendor\}=="[0-9a-f]{4}", ATTRS\{id/product\}=="[0-9a-f]{4}", )re";
  const std::string hid = R"re(SUBSYSTEM=="hidraw", KERNELS=="\?\?\?\?:[0-9A-F]{4}:[0-9A-F]{4}\.\*", )re";
  const std::string mark = R"re(ENV\{ZORVAN_HIDDEN_JOYSTICK\}="1")re";
  static const std::regex kForms[] = {
      std::regex(R"re(# [^\x00-\x1f\x7f\\]*)re"),
      std::regex(R"re(SUBSYSTEM=="input", KERNEL=="event\*\|js\*", )re" + ids +
                 R"re((?:ATTRS\{(?:uniq|phys)\}==")re" + v + R"re(", |ATTRS\{uniq\}=="", ATTRS\{phys\}=="", ))re" + mark),
      std::regex(hid + mark),
      std::regex(hid + R"re(IMPORT\{parent\}="HID_(?:UNIQ|PHYS)")re"),
      std::regex(hid + R"re(ENV\{HID_(?:UNIQ|PHYS)\}==")re" + v + R"re(", )re" + mark),
  };
  std::vector<std::string> fixed = {"", std::string("ACTION==\"remove\", GOTO=\"") + kEnd + "\"",
                                    std::string("LABEL=\"") + kEnd + "\""};
  for (const char* line : kTail) fixed.emplace_back(line);
  if (text.empty() || text.back() != '\n') return false;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    const std::string line(text.substr(at, end - at));
    at = end + 1;
    if (line.size() > 4 * kMaxText + 256) return false;
    if (std::find(fixed.begin(), fixed.end(), line) != fixed.end()) continue;
    bool known = false;
    for (const std::regex& form : kForms) known = known || std::regex_match(line, form);
    if (!known) return false;
  }
  return true;
}

std::string StickArgument(const Stick& stick) {
  const auto hex = [](std::string_view bytes) {
    std::string out;
    for (const char ch : bytes) {
      const auto c = static_cast<unsigned char>(ch);
      out += kLowerHex[c >> 4];
      out += kLowerHex[c & 0xF];
    }
    return out;
  };
  const char* kind = stick.unit == Stick::Unit::Serial ? "serial" : stick.unit == Stick::Unit::Place ? "place" : "any";
  return Hex4(stick.vendor, kLowerHex) + ":" + Hex4(stick.product, kLowerHex) + ":" + kind + ":" +
         hex(stick.unitValue) + ":" + hex(stick.name);
}

std::optional<Stick> ParseStickArgument(std::string_view word) {
  std::vector<std::string_view> fields;
  for (size_t at = 0;;) {
    const size_t colon = word.find(':', at);
    fields.push_back(word.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
    if (colon == std::string_view::npos) break;
    at = colon + 1;
  }
  if (fields.size() != 5) return std::nullopt;
  const auto id = [](std::string_view f) -> std::optional<uint16_t> {
    if (f.size() != 4) return std::nullopt;
    uint16_t v = 0;
    for (const char c : f) {
      const int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      v = static_cast<uint16_t>(v << 4 | d);
    }
    return v;
  };
  const auto bytes = [](std::string_view f) -> std::optional<std::string> {
    if (f.size() % 2 != 0 || f.size() > 2 * kMaxText) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < f.size(); i += 2) {
      const int hi = HexDigit(f[i]), lo = HexDigit(f[i + 1]);
      if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt; // no NUL either
      out += static_cast<char>(hi * 16 + lo);
    }
    return out;
  };
  const auto vendor = id(fields[0]), product = id(fields[1]);
  auto unit = bytes(fields[3]), name = bytes(fields[4]);
  if (!vendor || !product || !unit || !name || *vendor == 0) return std::nullopt;
  Stick s{*vendor, *product, Stick::Unit::Any, std::move(*unit), std::move(*name)};
  if (fields[2] == "serial") s.unit = Stick::Unit::Serial;
  else if (fields[2] == "place") s.unit = Stick::Unit::Place;
  else if (fields[2] != "any") return std::nullopt;
  // One spelling per stick: a kind with a value, "any" without.
  if ((s.unit == Stick::Unit::Any) != s.unitValue.empty()) return std::nullopt;
  return s;
}

} // namespace zorvan::hide_rule
