/*
 * Turns a device identity into one line of settings text and back. IdentityText escapes each field
 * and joins them with commas; ParseIdentity cuts at the first two commas and only then unescapes,
 * so an escaped comma in the device or unit is never taken for a separator.
 */
#include "JoystickService.h"

namespace zorvan {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Bytes the settings file cannot keep as they are: '%' itself, control characters, a comma
// where fields are split, and blanks at the ends, which the file trims.
std::string Escape(std::string_view s, bool commas) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Unsigned, because where char is signed the UTF-8 bytes from 0x80 up would be negative, pass
    // the test for control characters and give a negative index into kHex.
    const auto c = static_cast<unsigned char>(s[i]);
    const bool atEnd = i == 0 || i + 1 == s.size();
    const bool blank = c == ' ' || c == '\t';
    if (c == '%' || c < 0x20 || c == 0x7F || (commas && c == ',') || (blank && atEnd)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (s.size() - i < 3) return std::nullopt; // a cut-off escape
    const int hi = HexValue(s[i + 1]);
    const int lo = HexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For "%2C" this is 2 * 16 + 12 = 44, the comma.
    out += static_cast<char>(hi * 16 + lo);
    // The loop's own step passes the third character.
    i += 2;
  }
  return out;
}

} // namespace

std::string IdentityText(const JoyIdentity& identity) {
  return Escape(identity.device, true) + "," + Escape(identity.unit, true) + "," +
         Escape(identity.name, false);
}

std::optional<JoyIdentity> ParseIdentity(std::string_view text) {
  const size_t first = text.find(',');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = text.find(',', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  auto device = Unescape(text.substr(0, first));
  auto unit = Unescape(text.substr(first + 1, second - first - 1));
  auto name = Unescape(text.substr(second + 1));
  // An empty unit or name is accepted: "a,,b" parses with no unit, while ",u,b" is refused.
  if (!device || !unit || !name || device->empty()) return std::nullopt;
  return JoyIdentity{std::move(*device), std::move(*unit), std::move(*name)};
}

} // namespace zorvan
