// The joystick lists' pure rules: the items and their short forms, eliding a text for a narrow
// box, and the store the relay gets without the program's own virtual joystick.
#include "Elision.h"
#include "JoystickItems.h"
#include "OwnJoystick.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvan::test {
namespace {

ListedJoystick On(std::string name) { return {true, false, std::move(name)}; }
// An empty name stands for a slot nothing is remembered for, which reads as a bare "Off" without
// brackets.
ListedJoystick Away(std::string name = {}) { return {false, false, std::move(name)}; }

// A joystick's place in the list is its id, so the first entry's short text starts with "0: ".
std::vector<std::string> ShortTexts(const std::vector<ListedJoystick>& listed) {
  std::vector<std::string> texts;
  for (const JoystickItem& item : MakeJoystickItems(listed)) texts.push_back(item.shortText);
  return texts;
}

// "Zorvan Demo Stick" and "Zorvan Demo Throttle" share two words and shrink to "Stick" and
// "Throttle". "Pad 1" and "Pad 2" would shrink to a lone digit and twins to nothing, so those stay
// whole. Names of absent joysticks count in the comparison as well: the rudder pedals, though
// away, shorten the connected Rhino stick.
TEST(JoystickItemsTest, ShortItemsDropTheWordsANameSharesWithAnotherWhereEnoughIsLeft) {
  const struct {
    const char* what;
    std::vector<ListedJoystick> listed;
    std::vector<std::string> shortTexts;
  } cases[] = {
      {"one maker", {On("Zorvan Demo Stick"), On("Zorvan Demo Throttle")}, {"0: Stick", "1: Throttle"}},
      {"a model number", {On("Thrustmaster T.16000M"), On("Thrustmaster TWCS Throttle"), Away()},
       {"0: T.16000M", "1: TWCS Throttle", "2: Off"}},
      {"too little left", {On("Pad 1"), On("Pad 2")}, {"0: Pad 1", "1: Pad 2"}},
      {"twins", {On("Gamepad"), On("Gamepad")}, {"0: Gamepad", "1: Gamepad"}},
      {"one away", {Away("Saitek Pro Flight Rudder Pedals"), On("Saitek Pro Flight X-56 Rhino Stick")},
       {"0: Off (Rudder Pedals)", "1: X-56 Rhino Stick"}},
      {"nothing shared", {On("Stick"), Away("Old Pedals")}, {"0: Stick", "1: Off (Old Pedals)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortTexts(c.listed), c.shortTexts) << c.what;
}

TEST(JoystickItemsTest, WholeItemsKeepTheirTextAndMarkTheOwnJoystick) {
  ListedJoystick own = On("Zorvan Virtual Joystick");
  own.own = true;
  const std::vector<JoystickItem> items = MakeJoystickItems({On("Pad"), Away("Old Pedals"), Away(), own});
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].text, "ID 0 - On: Pad");
  EXPECT_EQ(items[1].text, "ID 1 - Off (Old Pedals)");
  EXPECT_EQ(items[2].text, "ID 2 - Off");
  EXPECT_EQ(items[3].text, "ID 3 - On: Zorvan Virtual Joystick (Zorvan's own)");
  // The mark for the own joystick belongs to the whole item only; the short one goes without it.
  EXPECT_EQ(items[3].shortText, "3: Zorvan Virtual Joystick");
}

TEST(ElisionTest, ATooWideTextKeepsBothEndsInWholeCharacters) {
  // One unit per character, an ellipsis counting as one.
  const auto width = [](const std::string& text) {
    int n = 0;
    // Counts the bytes that do not continue a UTF-8 character: \xC3\xA9 counts as 1 and the three
    // bytes of the ellipsis also as 1. The brackets round the mask are needed, since != binds
    // tighter than &.
    for (const unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
  };
  // The ellipsis takes one unit of the room, and the front gets the odd character of what is left.
  // Room 6 leaves 5, so "1: Throttle" keeps "1: " and "le"; room 7 leaves 6, three for each end.
  // With room 0 the ellipsis still appears, although it is wider than that. One literal is split
  // before "dales" because the d would otherwise be read as part of the hex escape.
  const struct {
    std::string text;
    int room;
    std::string shown;
  } cases[] = {
      {"1: Throttle", 11, "1: Throttle"},
      {"1: Throttle", 7, "1: \xE2\x80\xA6tle"},
      {"1: Throttle", 6, "1: \xE2\x80\xA6le"},
      {"2: P\xC3\xA9" "dales", 6, "2: \xE2\x80\xA6" "es"},
      {"2: \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4, "2:\xE2\x80\xA6\xC3\xA9"},
      {"abc", 0, "\xE2\x80\xA6"},
  };
  for (const auto& c : cases) EXPECT_EQ(ElideMiddle(c.text, c.room, width), c.shown) << c.text << " in " << c.room;
}

TEST(OwnJoystickStoreTest, TheRelaysStoreLeavesOutWhatComesFromTheNamedIds) {
  TzrvMapping store;
  store.SetMapCount(4);
  // Records 1 and 2 come from joystick 1 and must survive as 0 and 1; records 0 and 3 come from
  // joystick 2 and must go.
  const int32_t sources[4] = {2, 1, 1, 2};
  for (int32_t i = 0; i < 4; ++i) {
    TzrvMapRec& r = store.GetMap(i);
    r.SourceJoy = sources[i];
    // The target axis repeats the record's old number, so a survivor can still be recognised after
    // renumbering.
    r.TargetAxis = i;
    r.SourceAxis = i;
  }
  store.SetSwitchCount(2);
  const auto group = [&](int32_t g, int32_t joy, int32_t button, std::vector<int32_t> members, int32_t current) {
    TzrvSwitchRec& s = store.GetSwitch(g);
    s.SourceJoy = joy;
    s.Button = button;
    s.Members = std::move(members);
    s.Current = current;
  };
  group(0, 1, 4, {3, 2, 1}, 2); // a member of joystick 2 in a group of joystick 1
  // This group belongs to joystick 2 itself, so it has to disappear as a whole.
  group(1, 2, 5, {0, 3}, 0);
  store.MapSort();
  store.SwSort();
  store.Buttons()[0] = {TButtonSource::Button, 2, 3, THatDirection::Up};
  store.Buttons()[1] = {TButtonSource::Hat, 1, 0, THatDirection::Left};

  // The ids are a bit mask: 1u << 2 names joystick 2 alone.
  const std::shared_ptr<const TzrvMapping> made = WithoutSources(store, 1u << 2);
  // The result is const, so the checks below work on a copy that can be changed.
  TzrvMapping kept_;
  kept_.CopyFrom(*made);
  TzrvMapping* kept = &kept_;
  ASSERT_EQ(kept->MapCount(), 2);
  EXPECT_EQ(kept->GetMap(0).TargetAxis, 1);
  EXPECT_EQ(kept->GetMap(1).TargetAxis, 2);
  ASSERT_EQ(kept->SwitchCount(), 1);
  EXPECT_EQ(kept->GetSwitch(0).SourceJoy, 1);
  // Record 3 drops out, and the old 2 and 1 become 1 and 0. The group's own order stays, though it
  // is not ascending.
  EXPECT_EQ(kept->GetSwitch(0).Members, (std::vector<int32_t>{1, 0})) << "renumbered, in order";
  EXPECT_EQ(kept->GetSwitch(0).Current, 1) << "still the record that was live";
  // Buttons are blanked in place and not moved up, because the position in the array is the
  // virtual button's number; button 1 therefore keeps its hat source.
  EXPECT_EQ(kept->Buttons()[0], TzrvButtonRec{});
  EXPECT_EQ(kept->Buttons()[1], store.Buttons()[1]);
  EXPECT_NO_THROW(kept->GetSortedMapP(1)) << "its views are sorted";
  EXPECT_NO_THROW(kept->GetSortedSwP(0));
}

} // namespace
} // namespace zorvan::test
