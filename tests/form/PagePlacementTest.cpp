// Where the button page opens, and which of its groups each platform offers.
#include "ButtonPagePlan.h"
#include "PagePlacement.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvan::test {
namespace {

// A 2560 x 1440 monitor with a 96-pixel taskbar at its foot.
constexpr ScreenBox kWork{0, 0, 2560, 1344};
constexpr int kScrollBar = 34, kGap = 16;

struct PlaceCase {
  const char* name;
  ScreenBox owner;
  int width, height;
  ScreenBox work;
  PagePlace expected;
};

class PagePlacementTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PagePlacementTest, OpensBesideOrCentredAndInsideTheWorkArea) {
  const PlaceCase& c = GetParam();
  const PagePlace place = PlacePage(c.owner, c.width, c.height, c.work, kScrollBar, kGap);
  EXPECT_EQ(place.box, c.expected.box);
  EXPECT_EQ(place.scrolls, c.expected.scrolls);
  EXPECT_GE(place.box.left, c.work.left);
  EXPECT_GE(place.box.top, c.work.top);
  EXPECT_LE(place.box.right(), c.work.right());
  EXPECT_LE(place.box.bottom(), c.work.bottom());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PagePlacementTest,
    ::testing::Values(
        // 96 dpi: the page fits to the right of a centred window, top with top.
        PlaceCase{"RightOfTheWindow", {1045, 300, 470, 700}, 528, 740, kWork, {{1531, 300, 528, 740}, false}},
        // A window at the right edge: the page goes to its left.
        PlaceCase{"LeftOfAWindowAtTheRightEdge", {1900, 100, 600, 700}, 528, 740, kWork, {{1356, 100, 528, 740}, false}},
        // A window whose top is low: the page moves up so that its foot stays on the work area.
        PlaceCase{"MovedUpToStayOnTheWorkArea", {100, 900, 470, 400}, 528, 740, kWork, {{586, 604, 528, 740}, false}},
        // 192 dpi on the same monitor: 1442 pixels tall, taller than the work area; it scrolls,
        // is as tall as the work area, and takes a scroll bar more: beside a window at the left,
        // centred on a centred window (neither side has room for it).
        PlaceCase{"TooTallScrollsBeside", {100, 72, 940, 1200}, 1056, 1442, kWork, {{1056, 0, 1090, 1344}, true}},
        PlaceCase{"TooTallScrollsCentred", {810, 72, 940, 1200}, 1056, 1442, kWork, {{735, 0, 1090, 1344}, true}},
        // No room on either side: centred on the window, held inside the work area.
        PlaceCase{"CentredWithoutRoomBeside", {300, 200, 1200, 800}, 1056, 700, {0, 0, 1920, 1040}, {{372, 250, 1056, 700}, false}},
        PlaceCase{"CentredAndScrollingOnASmallScreen", {0, 0, 940, 1000}, 1056, 1442, {0, 0, 1366, 728},
                  {{0, 0, 1090, 728}, true}},
        // Never wider than the work area, even with its scroll bar.
        PlaceCase{"NarrowedToTheWorkArea", {0, 0, 600, 400}, 1000, 900, {0, 0, 800, 600}, {{0, 0, 800, 600}, true}},
        // A second monitor left of the first: its work area starts below zero.
        PlaceCase{"OnAMonitorLeftOfThePrimary", {-1500, 50, 470, 700}, 528, 740, {-1920, 0, 1920, 1040},
                  {{-1014, 50, 528, 740}, false}}),
    [](const ::testing::TestParamInfo<PlaceCase>& param) { return std::string(param.param.name); });

// A page moved to a monitor of another DPI keeps its place as far as the work area allows.
TEST(PageFitTest, KeepsThePlaceAndTheSizeWhereTheyFit) {
  const struct {
    ScreenBox wanted, work;
    PagePlace expected;
  } cases[] = {
      {{100, 100, 528, 740}, kWork, {{100, 100, 528, 740}, false}},
      {{2300, 900, 528, 740}, kWork, {{2032, 604, 528, 740}, false}},      // moved back onto it
      {{100, 100, 1056, 1442}, kWork, {{100, 0, 1090, 1344}, true}},       // too tall: scrolls
      {{-50, -20, 528, 740}, {0, 0, 1366, 728}, {{0, 0, 562, 728}, true}}, // both
  };
  for (const auto& c : cases) {
    const PagePlace place = FitPage(c.wanted, c.work, kScrollBar);
    EXPECT_EQ(place.box, c.expected.box) << c.wanted.left << ", " << c.wanted.top;
    EXPECT_EQ(place.scrolls, c.expected.scrolls) << c.wanted.left << ", " << c.wanted.top;
  }
}

// The main window opens centred on the work area: as it is where it fits, and as tall as the
// work area, scrolling, where it does not.
TEST(CentrePageTest, CentresOnTheWorkAreaAndScrollsWhereTooTall) {
  const struct {
    const char* name;
    int width, height;
    ScreenBox work;
    PagePlace expected;
  } cases[] = {
      {"fits at 96 dpi", 472, 679, kWork, {{1044, 332, 472, 679}, false}},
      // 192 dpi with a profile strip of three lines: 14 pixels more than the work area.
      {"too tall at 192 dpi", 944, 1358, kWork, {{791, 0, 978, 1344}, true}},
      {"exactly as tall", 944, 1344, kWork, {{808, 0, 944, 1344}, false}},
      {"too tall and too wide", 1400, 1000, {0, 0, 1366, 728}, {{0, 0, 1366, 728}, true}},
      {"on a monitor left of the primary", 472, 1358, {-1920, 0, 1920, 1040}, {{-1213, 0, 506, 1040}, true}},
  };
  for (const auto& c : cases) {
    const PagePlace place = CentrePage(c.work, c.width, c.height, c.work, kScrollBar);
    EXPECT_EQ(place.box, c.expected.box) << c.name;
    EXPECT_EQ(place.scrolls, c.expected.scrolls) << c.name;
  }
}

// Windows has no grab: the check box would do nothing there, and the device group is vJoy's.
TEST(ButtonPagePlanTest, EachPlatformOffersOnlyWhatItsDevicesHonour) {
  using namespace button_page;
  constexpr PagePlan onLinux = PlanFor(PagePlatform::Linux);
  EXPECT_STREQ(onLinux.deviceGroup, "Virtual Joystick on Linux");
  EXPECT_STREQ(onLinux.deviceNote, kRecreationNote);
  EXPECT_TRUE(onLinux.hideSticks);

  constexpr PagePlan windows = PlanFor(PagePlatform::Windows);
  EXPECT_EQ(std::string(windows.deviceGroup).find("Linux"), std::string::npos) << windows.deviceGroup;
  EXPECT_NE(std::string(windows.deviceNote).find("vJoy"), std::string::npos) << windows.deviceNote;
  EXPECT_EQ(std::string(windows.deviceNote).find("re-creates"), std::string::npos)
      << "vJoy's device is configured in vJoy, never re-created by the program";
  EXPECT_FALSE(windows.hideSticks);
}

} // namespace
} // namespace zorvan::test
