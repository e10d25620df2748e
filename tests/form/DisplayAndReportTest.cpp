// What the ticks gather for the display, and how failures are worded.
#include "ErrorReport.h"
#include "HeldDisplay.h"
#include "LiveView.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace zorvan {
namespace {

// What a frame hands over: the axes that differ from the last frame, every row noticed since.
TEST(HeldDisplayTest, AFrameHandsOverOnlyWhatChanged) {
  HeldDisplay held;
  std::vector<std::pair<int, HeldDisplay::AxisReading>> axes;
  std::vector<std::pair<int, bool>> rows;
  // Both lists are emptied first because TakeFrame only calls back for what it hands over; after
  // each take() they hold that one frame and nothing older.
  const auto take = [&] {
    axes.clear();
    rows.clear();
    held.TakeFrame([&](int a, const HeldDisplay::AxisReading& r) { axes.emplace_back(a, r); },
                   [&](int row, bool on) { rows.emplace_back(row, on); });
  };
  EXPECT_FALSE(held.Pending()) << "nothing read yet";

  HeldDisplay::Axes readings{};
  // Axis 0 gets {0, 0} and must still arrive in the first frame, so an axis never shown has to
  // count as changed even when its reading is zero.
  for (int a = 0; a < HeldDisplay::kAxes; ++a) readings[static_cast<size_t>(a)] = {a, a};
  held.SetAxes(readings);
  ASSERT_TRUE(held.Pending());
  take();
  EXPECT_EQ(axes.size(), 6u) << "the first frame shows every axis";
  EXPECT_FALSE(held.Pending());

  // Two ticks in one frame: only the last reading counts, and only where it differs.
  readings[2] = {50, 51};
  held.SetAxes(readings);
  // Axis 2 goes from {2, 2} through {50, 51} to {60, 61} before a frame is taken, so {50, 51} must
  // never show up. Axis 4 changes in its gauge only, from 4 to 99, which is enough to hand it
  // over.
  readings[2] = {60, 61};
  readings[4].gauge = 99;
  held.SetAxes(readings);
  take();
  ASSERT_EQ(axes.size(), 2u);
  EXPECT_EQ(axes[0].first, 2);
  EXPECT_EQ(axes[0].second, (HeldDisplay::AxisReading{60, 61}));
  EXPECT_EQ(axes[1].first, 4);

  held.SetAxes(readings);
  EXPECT_FALSE(held.Pending()) << "an unchanged reading sets nothing";
  // The readings are still the same here; forgetting what was shown is what makes all six axes due
  // again.
  held.ForgetShown();
  take();
  EXPECT_EQ(axes.size(), 6u);

  // Rows: the last notice of each row; one set by other means meanwhile keeps that.
  held.SetRowOn(3, false);
  held.SetRowOn(3, true);
  held.SetRowOn(5, true);
  held.SetRowOn(1, false);
  // This drops the waiting notice of row 5, so the frame says nothing about it. Rows 8 and -1
  // below must leave no entry either, and the result comes in row order: 1 before 3, although 3
  // was noticed first.
  held.ForgetRow(5);
  held.SetRowOn(8, true);
  held.SetRowOn(-1, true);
  take();
  EXPECT_TRUE(axes.empty());
  EXPECT_EQ(rows, (std::vector<std::pair<int, bool>>{{1, false}, {3, true}}));
  take();
  EXPECT_TRUE(rows.empty()) << "a notice is shown once";
}

// The live view reads the block as the device does: an indication's overshoot held within the
// range, the hat made of buttons 13 to 16, opposite directions cancelling.
TEST(LiveViewTest, FiguresAreWhatTheDeviceMakesOfTheBlock) {
  RelayEngine::Published published;
  published.output.SetHeader();
  published.deviceOpen = true;
  published.output.SetAnalog(0, -4845);
  published.output.SetAnalog(1, 94845);
  published.output.SetAnalog(2, 1234);
  LiveFigures live = MakeLiveFigures(published, false);
  EXPECT_EQ(live.axes[0], 0);
  EXPECT_EQ(live.axes[1], 65535);
  EXPECT_EQ(live.axes[2], 1234);
  EXPECT_EQ(live.hat, -1) << "no hat without hat mode";

  // Up with down cancels to Centred, and with right added only Right remains.
  const struct {
    bool up, right, down, left;
    const char* hat;
  } hats[] = {{false, false, false, false, "Centred"}, {true, false, false, false, "Up"},
              {true, true, false, false, "Up Right"},  {false, false, true, true, "Down Left"},
              {true, false, true, false, "Centred"},   {true, true, true, false, "Right"},
              {false, false, false, true, "Left"}};
  for (const auto& c : hats) {
    const bool held[4] = {c.up, c.right, c.down, c.left};
    // Digital indices count from 0, so 12 to 15 are buttons 13 to 16, in the order up, right,
    // down, left. All four are written for every case, so no direction stays held from the case
    // before.
    for (int d = 0; d < 4; ++d) published.output.SetDigital(12 + d, held[d]);
    live = MakeLiveFigures(published, true);
    EXPECT_STREQ(live_view::HatText(live.hat), c.hat) << c.up << c.right << c.down << c.left;
  }

  // The conditions are taken away one at a time to pin their precedence: with an indication left
  // it is Indicating, at 0 left it is WaitingForPickup, and with the axis off it is Off even
  // though the pickup flag is still set.
  published.axes[5] = {true, true, true, 2};
  EXPECT_EQ(MakeLiveFigures(published, true).states[5], LiveAxisState::Indicating) << "an indication comes first";
  published.axes[5].indicationLeft = 0;
  EXPECT_EQ(MakeLiveFigures(published, true).states[5], LiveAxisState::WaitingForPickup);
  published.axes[5].on = false;
  EXPECT_EQ(MakeLiveFigures(published, true).states[5], LiveAxisState::Off);
  published.deviceOpen = false;
  EXPECT_EQ(MakeLiveFigures(published, true).sending, LiveSending::NoDevice);
}

// A frame hands over what changed since the last one, everything after Forget.
TEST(LiveViewTest, AFrameHandsOverOnlyWhatChanged) {
  LiveDisplay display;
  std::vector<int> axes, buttons;
  int hats = 0, sendings = 0;
  const auto take = [&](const LiveFigures& figures) {
    axes.clear();
    buttons.clear();
    hats = sendings = 0;
    display.TakeFrame(
        figures, [&](int a, int32_t, LiveAxisState) { axes.push_back(a); },
        [&](int b, bool) { buttons.push_back(b); }, [&](bool, int32_t) { ++hats; },
        [&](LiveSending) { ++sendings; });
  };
  // Default figures still produce a full first frame: 8 axes, 16 buttons, and one call each for
  // hat and sending.
  LiveFigures figures;
  take(figures);
  EXPECT_EQ(axes.size(), 8u);
  EXPECT_EQ(buttons.size(), 16u);
  EXPECT_EQ(hats + sendings, 2);
  take(figures);
  EXPECT_TRUE(axes.empty() && buttons.empty() && hats + sendings == 0) << "a still joystick costs nothing";

  // Axis 6 differs in value and axis 2 in state alone; either is enough. Bit 9 of the mask is
  // reported as button 9, and switching hat mode calls the hat back although its position stays
  // the same.
  figures.axes[6] = 100;
  figures.states[2] = LiveAxisState::Indicating;
  figures.buttons = 1u << 9;
  figures.hatMode = true;
  take(figures);
  EXPECT_EQ(axes, (std::vector<int>{2, 6}));
  EXPECT_EQ(buttons, (std::vector<int>{9}));
  EXPECT_EQ(hats, 1);
  EXPECT_EQ(sendings, 0);
  display.Forget();
  take(figures);
  EXPECT_EQ(axes.size(), 8u);
}

// The folder is cut at either kind of slash, and the name at its first dot, so My.Relay.bin gives
// My while the dot in /x.y/ is ignored. An all-capitals name keeps only its first capital; others
// keep their case.
TEST(ErrorReportTest, TitleComesFromTheExecutableName) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/zorvan/zorvan", "zorvan"},
      {"C:\\Tools\\ZORVAN.EXE", "Zorvan"},
      {"/x/My.Relay.bin", "My"},
      {"/x.y/Zorvan", "Zorvan"},
      {"relay", "relay"},
  };
  for (const auto& [path, title] : cases) EXPECT_EQ(ApplicationTitle(path), title) << path;
}

// The last character decides, by its ASCII code against the full stop's 46: 'd' (100) and '/' (47)
// get one, while ',' (44), ')' (41), '!' (33) and the stop itself do not. Empty text stays empty.
TEST(ErrorReportTest, FullStopIsAddedAfterCharactersSortingAfterIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"Failed", "Failed."},  {"Done.", "Done."},    {"Really!", "Really!"},
      {"Value (3)", "Value (3)"}, {"", ""},         {"path/", "path/."},
      {"a,", "a,"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(WithFullStop(in), out) << in;
}

} // namespace
} // namespace zorvan
