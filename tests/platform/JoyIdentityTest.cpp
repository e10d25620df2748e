// The settings' text of a device identity: what must survive the settings file's trimming
// and splitting, and what is refused.
#include "JoystickService.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

TEST(JoyIdentityText, RoundTripsWhatTheFileWouldOtherwiseBend) {
  const struct {
    JoyIdentity identity;
    const char* text;
  } cases[] = {
      {{"030000006d04000015c2000010010000", "serial:A1", "Logitech Extreme 3D"},
       "030000006d04000015c2000010010000,serial:A1,Logitech Extreme 3D"},
      // Commas in the name stay, as it comes last; a comma in the unit cannot.
      {{"ab", "path:usb-1,2", "Stick, left hand"}, "ab,path:usb-1%2C2,Stick, left hand"},
      // Blanks at the ends, '%' and control characters would be lost or break the line.
      {{"ab", " x ", " 100% Pad\t"}, "ab,%20x%20,%20100%25 Pad%09"},
      {{"ab", "", "a\nb"}, "ab,,a%0Ab"},
      {{"ab", "", ""}, "ab,,"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IdentityText(c.identity), c.text);
    const auto back = ParseIdentity(c.text);
    ASSERT_TRUE(back.has_value()) << c.text;
    EXPECT_EQ(*back, c.identity) << c.text;
  }
}

TEST(JoyIdentityText, RefusesWhatItCannotHaveWritten) {
  for (const char* text : {"", "ab", "ab,serial:x", ",serial:x,Pad", "ab,%2,Pad", "ab,x,Pad%",
                           "ab,x,%G0", "%zz,x,Pad"})
    EXPECT_FALSE(ParseIdentity(text).has_value()) << text;
  // Lower-case escapes are read too; a hand-edited file may have them.
  EXPECT_EQ(ParseIdentity("ab,x%2cy,P")->unit, "x,y");
}

} // namespace
} // namespace zorvan
