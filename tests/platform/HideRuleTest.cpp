// The udev rule that hides sticks from games: which identities it can name, the text for twins
// and odd characters, what the helper accepts, and the helper's words for sticks.
#include "HideRule.h"
#include "VirtualJoyProtocol.h"

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace zorvan::hide_rule {
namespace {

using Unit = Stick::Unit;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The value of `key=="..."` in a line, as udev reads a quoted value (only \" is unescaped).
std::string QuotedValue(const std::string& line, const std::string& key) {
  const size_t at = line.find(key + "==\"");
  if (at == std::string::npos) return "<none>";
  std::string value;
  for (size_t i = at + key.size() + 3; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '"') ++i;
    value += line[i];
  }
  return value;
}

// Whether udev's match of that value takes `actual`: alternatives split at '|', each a glob.
bool UdevMatches(const std::string& pattern, const std::string& actual) {
  size_t at = 0;
  for (;;) {
    const size_t bar = pattern.find('|', at);
    const std::string one = pattern.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
    if (fnmatch(one.c_str(), actual.c_str(), 0) == 0) return true;
    if (bar == std::string::npos) return false;
    at = bar + 1;
  }
}

// The virtual joystick has no hidraw node: with ids that Proton reads through hidraw, Wine would
// drop the only copy games could have.
TEST(HideRuleIds, TheVirtualJoystickIsNoDeviceProtonReadsThroughHidraw) {
  static_assert(!ProtonReadsThroughHidraw(VirtualJoyProtocol::kVendor, VirtualJoyProtocol::kProduct));
  const struct {
    uint16_t vendor, product;
    bool hidraw;
  } cases[] = {{0x3344, 0x0259, true}, {0x231d, 0x0200, true},  {0x044f, 0xb10a, true},
               {0x044f, 0xb687, true}, {0x044f, 0xb679, true},  {0x044f, 0xb108, false},
               {0x046d, 0xc215, false}, {VirtualJoyProtocol::kVendor, VirtualJoyProtocol::kProduct, false}};
  for (const auto& c : cases) EXPECT_EQ(ProtonReadsThroughHidraw(c.vendor, c.product), c.hidraw) << c.vendor;
}

TEST(HideRuleStick, NamesOnlyKernelDevicesByTheirIds) {
  // SDL's GUID: bus 0003, a name's CRC, vendor 0x3344, product 0x4321, version 0x0111.
  const std::string g = "0300c7a34433000021430000" "11010000";
  const struct {
    JoyIdentity identity;
    std::optional<Stick> stick;
  } cases[] = {
      {{g, "serial:VPC-1", "VPC Stick"}, Stick{0x3344, 0x4321, Unit::Serial, "VPC-1", "VPC Stick"}},
      {{g, "path:usb-0000:00:14.0-2/input0", "VPC Stick"},
       Stick{0x3344, 0x4321, Unit::Place, "usb-0000:00:14.0-2/input0", "VPC Stick"}},
      // A node is no place: the twins it stood for are hidden together.
      {{g, "path:/dev/input/event7", "VPC Stick"}, Stick{0x3344, 0x4321, Unit::Any, "", "VPC Stick"}},
      {{g, "", "VPC Stick"}, Stick{0x3344, 0x4321, Unit::Any, "", "VPC Stick"}},
      // The demo sticks (SDL's virtual bus), the program's own, a GUID that holds a name.
      {{"ff001a3b525a00000100000000000000", "", "Zorvan Demo Stick"}, std::nullopt},
      {{"0600c7a3adde0000f0be000000000000", "", "Zorvan Virtual Joystick"}, std::nullopt},
      {{"0300c7a35374696b0000000000000000", "", "Stik"}, std::nullopt},
      {{g + "00", "", "too long"}, std::nullopt},
      {{"0300c7a34433000021zz000011010000", "", "not hex"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(StickFor(c.identity), c.stick) << c.identity.device << " " << c.identity.unit;
}

TEST(HideRuleText, TellsTwinsApartAndKeepsOddCharactersInTheirValues) {
  const std::vector<Stick> sticks = {
      {0x3344, 0x4321, Unit::Serial, "A1", "VPC Stick"},
      {0x3344, 0x4321, Unit::Serial, "A2", "VPC Stick"},
      {0x231d, 0x0200, Unit::Place, "usb-0000:00:14.0-1/input0", "VKB Gladiator"},
      {0x231d, 0x0200, Unit::Place, "usb-0000:00:14.0-2/input0", "VKB Gladiator"},
      // Glob characters, the alternatives' bar, a quote, a backslash and '$' in a serial; a new
      // line and a quote in a name.
      {0x044f, 0xb10a, Unit::Serial, "S*1?|[x]\"q\\$", "T.16000M\nRUN+=\"/bin/sh\""},
      {0x044f, 0xb687, Unit::Any, "", "TWCS"},
  };
  const std::string text = RuleText(sticks);
  EXPECT_TRUE(CheckRuleText(text)) << text;
  const std::vector<std::string> lines = Lines(text);

  // Every line is a comment, blank, or one this file is made of: the name's new line made none.
  for (const std::string& line : lines)
    EXPECT_TRUE(line.empty() || line.starts_with("#") || line.starts_with("SUBSYSTEM==") ||
                line.starts_with("ENV{") || line.starts_with("KERNEL==") || line.starts_with("ACTION==") ||
                line.starts_with("LABEL="))
        << line;
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "# \"T.16000M?RUN+=\"/bin/sh\"\" (vendor 044f, product b10a, serial \"S*1?|[x]\"q?$\")"),
            1);

  // The input nodes' lines, one a stick, each matching its own serial or place and not its twin's.
  std::vector<std::string> input, hidMarks;
  for (const std::string& line : lines) {
    if (line.starts_with("SUBSYSTEM==\"input\", KERNEL==")) input.push_back(line);
    if (line.starts_with("SUBSYSTEM==\"hidraw\"") && line.ends_with("ENV{ZORVAN_HIDDEN_JOYSTICK}=\"1\""))
      hidMarks.push_back(line);
  }
  ASSERT_EQ(input.size(), sticks.size());
  ASSERT_EQ(hidMarks.size(), sticks.size());
  const struct {
    size_t line;
    const char* key;
    const char* hidKey;
    const char* own;
    const char* twin;
  } values[] = {
      {0, "ATTRS{uniq}", "ENV{HID_UNIQ}", "A1", "A2"},
      {1, "ATTRS{uniq}", "ENV{HID_UNIQ}", "A2", "A1"},
      {2, "ATTRS{phys}", "ENV{HID_PHYS}", "usb-0000:00:14.0-1/input0", "usb-0000:00:14.0-2/input0"},
      {3, "ATTRS{phys}", "ENV{HID_PHYS}", "usb-0000:00:14.0-2/input0", "usb-0000:00:14.0-1/input0"},
      {4, "ATTRS{uniq}", "ENV{HID_UNIQ}", "S*1?|[x]\"q\\$", "S*1?"},
  };
  for (const auto& v : values) {
    for (const std::string* line : {&input[v.line], &hidMarks[v.line]}) {
      const std::string pattern = QuotedValue(*line, line == &input[v.line] ? v.key : v.hidKey);
      EXPECT_TRUE(UdevMatches(pattern, v.own)) << *line;
      EXPECT_FALSE(UdevMatches(pattern, v.twin)) << *line;
      // Literal glob characters in a value match only themselves.
      EXPECT_FALSE(UdevMatches(pattern, std::string(v.own) + "x")) << *line;
    }
  }
  EXPECT_NE(input[0].find("ATTRS{id/vendor}==\"3344\", ATTRS{id/product}==\"4321\""), std::string::npos);
  EXPECT_NE(hidMarks[2].find("KERNELS==\"????:231D:0200.*\""), std::string::npos);
  // Without serial or place: only devices that have neither.
  EXPECT_NE(input[5].find("ATTRS{uniq}==\"\", ATTRS{phys}==\"\""), std::string::npos);
  EXPECT_EQ(hidMarks[5], "SUBSYSTEM==\"hidraw\", KERNELS==\"????:044F:B687.*\", ENV{ZORVAN_HIDDEN_JOYSTICK}=\"1\"");

  // What the marked nodes lose, after every stick's lines, and nothing for a node not marked.
  const auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
  const auto skip = at("ENV{ZORVAN_HIDDEN_JOYSTICK}!=\"1\", GOTO=\"zorvan_hidden_end\"");
  const auto cls = at("SUBSYSTEM==\"input\", ENV{ID_INPUT_JOYSTICK}=\"\", ENV{ID_CLASS}=\"kbd\"");
  const auto mode = at("KERNEL==\"js*|hidraw*\", TAG-=\"uaccess\", MODE:=\"0000\", ENV{ID_SEAT}=\"zorvan-hidden\"");
  const auto end = at("LABEL=\"zorvan_hidden_end\"");
  const auto lastMark = std::find(lines.begin(), lines.end(), hidMarks.back()) - lines.begin();
  EXPECT_LT(lastMark, skip);
  EXPECT_LT(skip, cls);
  EXPECT_LT(cls, mode);
  EXPECT_LT(mode, end);
  EXPECT_EQ(end + 1, static_cast<long>(lines.size()));
  EXPECT_EQ(lines[at("ACTION==\"remove\", GOTO=\"zorvan_hidden_end\"") + 1], "");
}

TEST(HideRuleText, RefusesWhatTheBuilderDoesNotWrite) {
  const std::string good = RuleText(std::vector<Stick>{{0x3344, 0x4321, Unit::Serial, "A1", "VPC Stick"}});
  ASSERT_TRUE(CheckRuleText(good));
  ASSERT_TRUE(CheckRuleText(RuleText({})));
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  const std::string cases[] = {
      "",
      good.substr(0, good.size() - 1), // no final new line
      good + "RUN+=\"/bin/sh -c id\"\n",
      good + "KERNEL==\"sda\", MODE=\"0666\"\n",
      replaced("ATTRS{uniq}==\"A1\"", "ATTRS{uniq}==\"A1\", RUN+=\"/bin/sh\""),
      replaced("ATTRS{uniq}==\"A1\"", "ATTRS{uniq}==\"A1|*\""),
      replaced("ATTRS{uniq}==\"A1\"", "ATTRS{uniq}==\"A1\\\""),
      replaced("ATTRS{id/vendor}==\"3344\"", "ATTRS{id/vendor}==\"33\""),
      replaced("MODE:=\"0000\"", "MODE:=\"0666\""),
      replaced("IMPORT{parent}=\"HID_UNIQ\"", "IMPORT{program}=\"/bin/sh\""),
      good + "# a comment that goes on \\\nRUN+=\"/bin/sh\"\n",
      good + "# a comment with a control byte \x01\n",
  };
  for (const std::string& text : cases) EXPECT_FALSE(CheckRuleText(text)) << text;
}

TEST(HideRuleArgument, CarriesEveryByteAndRefusesAnyOtherSpelling) {
  const Stick sticks[] = {
      {0x3344, 0x4321, Unit::Serial, "S*1 \"q\" \xC3\xA9", "VPC; rm -rf /"},
      {0x231d, 0x0200, Unit::Place, "usb-0000:00:14.0-1/input0", ""},
      {0x044f, 0xb687, Unit::Any, "", "TWCS"},
  };
  for (const Stick& s : sticks) {
    const std::string word = StickArgument(s);
    EXPECT_EQ(word.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz:"), std::string::npos) << word;
    EXPECT_EQ(ParseStickArgument(word), s) << word;
  }
  EXPECT_EQ(StickArgument(sticks[2]), "044f:b687:any::54574353");
  for (const char* word : {"", "3344:4321", "3344:4321:serial:4131", "3344:4321:any:4131:",
                           "3344:4321:serial::", "3344:4321:disk:4131:", "3344:4321:serial:413:", "3344:4321:serial:4G31:",
                           "3344:4321:serial:41AA:", "3344:4321:serial:4100:", "33441:4321:any::", "0000:4321:any::",
                           "3344:4321:any:::", "/etc/passwd"})
    EXPECT_FALSE(ParseStickArgument(word).has_value()) << word;
}

} // namespace
} // namespace zorvan::hide_rule
