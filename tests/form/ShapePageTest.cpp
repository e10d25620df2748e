// The shape page through the form model: the draft's reading, the plot, the live dot, copying
// a shape and learning the second source.
#include "FakeJoystickService.h"
#include "FakeView.h"
#include "FormTexts.h"
#include "MainForm.h"
#include "RecordingChannel.h"
#include "ShapePage.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zorvan::test {
namespace {

ShapeDraft Dead(const char* low, const char* centreLow, const char* centreHigh, const char* high) {
  ShapeDraft d;
  d.dead = {low, centreLow, centreHigh, high};
  return d;
}
ShapeDraft Curve(TCurveKind kind, const char* expo, const char* points, bool symmetric = false) {
  ShapeDraft d;
  d.curve = static_cast<int32_t>(kind);
  d.expo = expo;
  d.points = points;
  d.symmetric = symmetric;
  return d;
}
ShapeDraft Merged(int32_t joy, int32_t axis, TMergeOp op) {
  ShapeDraft d;
  d.merged = true;
  d.secondJoy = joy;
  d.secondAxis = axis;
  d.op = static_cast<int32_t>(op);
  return d;
}

struct GoodDraft {
  const char* name;
  ShapeDraft draft;
  std::optional<TAxisShape> shape;
};

TEST(ShapeDraftTest, ADraftReadsAsTheShapeItShowsAndBack) {
  TAxisShape dead;
  dead.Dead = {25, 0, 15, 0};
  TAxisShape expo;
  expo.Curve = TCurveKind::Expo;
  expo.Expo = -350;
  TAxisShape points;
  points.Curve = TCurveKind::Points;
  points.Points = {{0, 0}, {500, 300}, {1000, 1000}};
  TAxisShape symmetric;
  symmetric.Curve = TCurveKind::Points;
  symmetric.Points = {{750, 600}, {1000, 1000}};
  symmetric.Symmetric = true;
  TAxisShape merged;
  merged.Second = TSecondSource{1, 2, false, TMergeOp::Bidirectional};
  const GoodDraft cases[] = {
      {"a comma or a point for the decimals", Dead("2.5", "0", "1,5", ""), dead},
      {"nothing typed is no shape", Dead("", "0", "0.0", " "), std::nullopt},
      {"an expo of 0 is no shape", Curve(TCurveKind::Expo, "0", ""), std::nullopt},
      {"expo below 0", Curve(TCurveKind::Expo, "-0.35", ""), expo},
      {"points with spaces anywhere", Curve(TCurveKind::Points, "9", " 0:0  50:30 100:100 "), points},
      {"symmetric points", Curve(TCurveKind::Points, "", "75:60 100:100", true), symmetric},
      {"a merge alone", Merged(1, 2, TMergeOp::Bidirectional), merged},
  };
  for (const GoodDraft& c : cases) {
    const DraftReading read = ReadDraft(c.draft);
    EXPECT_EQ(read.fault, "") << c.name;
    EXPECT_EQ(read.shape, c.shape) << c.name;
    if (c.shape) {
      EXPECT_EQ(ReadDraft(DraftOf(c.shape)).shape, c.shape) << c.name << ": shown and read again";
    }
  }
  EXPECT_EQ(DraftOf(dead).dead[0], "2.5");
  EXPECT_EQ(DraftOf(expo).expo, "-0.35");
  EXPECT_EQ(DraftOf(points).points, "0:0 50:30 100:100");
}

TEST(ShapeDraftTest, ABadDraftIsNamed) {
  const std::string deadLow = "Deadzone Low: type a percentage from 0 to 50 with at most one decimal, such as 2.5.";
  const struct {
    ShapeDraft draft;
    std::string fault;
  } cases[] = {
      {Dead("abc", "", "", ""), deadLow},
      {Dead("2.55", "", "", ""), deadLow},
      {Dead("", "", "", "-1"), "Deadzone High: type a percentage from 0 to 50 with at most one decimal, such as 2.5."},
      {Dead("30", "20", "", ""), FaultText(TShapeFault::LowHalfDead)},
      {Dead("", "", "60", ""), FaultText(TShapeFault::DeadzoneRange)},
      {Curve(TCurveKind::Expo, "1.5", ""), "k: type a number from -1 to 1 with at most three decimals, such as 0.3."},
      {Curve(TCurveKind::Points, "", "50:30 40:100"), FaultText(TShapeFault::PointOrder)},
      {Curve(TCurveKind::Points, "", "50:30 100"), "Points: type input:output pairs in percent from 0 to 100, such as 50:30 100:100."},
      {Curve(TCurveKind::Points, "", "40:20", true), FaultText(TShapeFault::PointBelowCentre)},
      {Curve(TCurveKind::Points, "", ""), FaultText(TShapeFault::TooFewPoints)},
      {Merged(-1, 0, TMergeOp::Sum), shape_page::kNeedsSecondJoystick},
      {Merged(1, 0, static_cast<TMergeOp>(9)), FaultText(TShapeFault::MergeOp)},
  };
  for (const auto& c : cases) {
    const DraftReading read = ReadDraft(c.draft);
    EXPECT_EQ(read.fault, c.fault) << c.draft.dead[0] << c.draft.points;
    EXPECT_FALSE(read.shape);
  }
}

TEST(ShapePlotTest, TheCurveTheBandsAndTheHandlesLieWhereTheShapeSays) {
  // No shape: the diagonal, from the bottom left to the top right, one point per unit.
  const ShapePlot identity = MakeShapePlot({}, CompileShape({}));
  ASSERT_EQ(identity.curve.size(), static_cast<size_t>(kPlotSide + 1));
  for (int u = 0; u <= kPlotSide; ++u) EXPECT_EQ(identity.curve[static_cast<size_t>(u)], (PlotPoint{u, kPlotSide - u}));
  EXPECT_TRUE(identity.bands.empty());

  TAxisShape shape;
  shape.Dead = {100, 50, 50, 0}; // 10% low, 5% either side of the centre
  shape.Curve = TCurveKind::Expo;
  shape.Expo = 1000; // x^3 around the centre
  const ShapePlot plot = MakeShapePlot(shape, CompileShape(shape));
  EXPECT_EQ(plot.bands, (std::vector<PlotBand>{{0, 20}, {90, 110}}));
  for (int u : {0, 10, 20}) EXPECT_EQ(plot.curve[static_cast<size_t>(u)].y, kPlotSide) << u;
  for (int u : {90, 100, 110}) EXPECT_EQ(plot.curve[static_cast<size_t>(u)].y, kPlotSide / 2) << u;
  EXPECT_EQ(plot.curve[200].y, 0);
  // Halfway up the live upper half (u 155 of 110..200) the cube gives an eighth of the half.
  EXPECT_NEAR(plot.curve[155].y, 100 - 100 / 8, 1);
  EXPECT_TRUE(plot.handles.empty());

  TAxisShape points;
  points.Curve = TCurveKind::Points;
  points.Points = {{750, 600}, {1000, 1000}};
  points.Symmetric = true;
  EXPECT_EQ(MakeShapePlot(points, CompileShape(points)).handles,
            (std::vector<PlotPoint>{{0, 200}, {50, 120}, {100, 100}, {150, 80}, {200, 0}}));
  // With deadzones each point is drawn where the stick gives its input: on the curve.
  points.Dead = {0, 0, 200, 200}; // the upper half's live part is 70% to 80% of the range
  const ShapePlot withDead = MakeShapePlot(points, CompileShape(points));
  EXPECT_EQ(withDead.handles[3], (PlotPoint{150, 80})) << "75% of the curve's scale: halfway up the live part";
  EXPECT_EQ(withDead.handles[4], (PlotPoint{160, 0}));
  for (const PlotPoint& h : withDead.handles) EXPECT_NEAR(withDead.curve[static_cast<size_t>(h.x)].y, h.y, 1) << h.x;
}

class ShapePageTest : public ::testing::Test {
protected:
  ShapePageTest() : platform{joys, channel, folder.Path("ZORVAN.Test.bin"), '.'} {
    for (int id : {0, 1, 2}) {
      FakeJoy& joy = joys.Present(id);
      joy.caps.productName = "Pad " + std::to_string(id);
      joy.caps.manufacturer = static_cast<uint16_t>(100 + id);
      joy.caps.numAxes = 6;
    }
    for (size_t id = 3; id < joys.joys.size(); ++id) joys.Unplug(static_cast<int32_t>(id));
    joys.joys[2].caps.manufacturer = VirtualJoyProtocol::kVendor; // the program's own
    joys.joys[2].caps.product = VirtualJoyProtocol::kProduct;
    // The relay on, row 0 from X of joystick 1, row 1 from its Y.
    WriteBytes(folder.Path("ZORVAN.Test.ini"), "[Main]\nActive=1\n[Mapping 0]\n"
                                               "0=Joy01,Axs00,Joy02,Axs00,False,True\n"
                                               "1=Joy01,Axs01,Joy02,Axs01,False,True\n");
    form = std::make_unique<MainForm>(platform, view, boxes);
    form->Open();
  }
  JoyPos& stick() { return joys.joys[1].pos; }
  int32_t Sent(int axis) const { return form->Output().Analog(axis); }
  const ShapeDraft& Draft() { return form->ShapePage().draft; }

  TempFolder folder;
  FakeJoystickService joys{16};
  RecordingChannel channel;
  Platform platform;
  FakeView view;
  RecordingBoxes boxes;
  std::unique_ptr<MainForm> form;
};

TEST_F(ShapePageTest, AnEditReachesTheRelayAndTheDotSitsOnWhatTheGameSees) {
  ASSERT_FALSE(view.unsaved);
  const uint32_t before = form->ShapePage().revision;
  form->EditShape(Curve(TCurveKind::Expo, "1", ""));
  EXPECT_NE(form->ShapePage().revision, before);
  EXPECT_EQ(form->ShapePage().fault, "");
  ASSERT_TRUE(form->Rows().rows[0].shape);
  EXPECT_EQ(form->Rows().rows[0].shape->Expo, 1000);
  EXPECT_TRUE(view.unsaved);

  stick().x = 49151; // halfway up the upper half: the cube gives an eighth of it
  const ShapeDot dot = form->ShapeFrame();
  ASSERT_TRUE(dot.shown);
  EXPECT_EQ(dot.input, 49151);
  EXPECT_NEAR(dot.output, 32768 + 32767 / 8, 2);
  EXPECT_EQ(dot.at, PlotPointOf(dot.input, dot.output));
  form->Tick();
  EXPECT_EQ(Sent(0), dot.output) << "the page and the relay apply one rule";
  EXPECT_EQ(shape_page::LiveText(dot), "In 49151  Out " + std::to_string(dot.output));

  // A bad draft says why, and the row and the relay keep the shape they had.
  form->EditShape(Curve(TCurveKind::Expo, "2", ""));
  EXPECT_NE(form->ShapePage().fault, "");
  EXPECT_EQ(Draft().expo, "2") << "the controls keep what was typed";
  EXPECT_EQ(form->Rows().rows[0].shape->Expo, 1000);
  form->Tick();
  EXPECT_EQ(Sent(0), dot.output);

  // Back to no shape: the row is as saved again.
  form->EditShape(ShapeDraft{});
  EXPECT_FALSE(form->Rows().rows[0].shape);
  EXPECT_FALSE(view.unsaved);
  form->Tick();
  EXPECT_EQ(Sent(0), 49151);
}

TEST_F(ShapePageTest, AMergedRowsDotFollowsBothSourcesAndAnAwayOneShowsNone) {
  form->ChooseShapeRow(1);
  ShapeDraft draft = Merged(1, 2, TMergeOp::Bidirectional); // Y against Z
  form->EditShape(draft);
  ASSERT_EQ(form->ShapePage().fault, "");
  stick().y = 40000;
  stick().z = 20000;
  ShapeDot dot = form->ShapeFrame();
  EXPECT_EQ(dot.input, 32768 + 10000);
  EXPECT_EQ(dot.output, 32768 + 10000);
  form->Tick();
  EXPECT_EQ(Sent(1), 42768);

  draft.secondInvert = true; // 65535 - 20000 = 45535 against 40000
  form->EditShape(draft);
  EXPECT_EQ(form->ShapeFrame().input, 32768 + (40000 - 45535 - 1) / 2);

  joys.Unplug(1);
  dot = form->ShapeFrame();
  EXPECT_FALSE(dot.shown);
  EXPECT_EQ(shape_page::LiveText(dot), "No reading");
}

TEST_F(ShapePageTest, ThePageFollowsTheChosenRowAndEveryOtherChangeOfIt) {
  form->EditShape(Dead("5", "", "", ""));
  form->ChooseShapeRow(1);
  EXPECT_EQ(form->ShapePage().row, 1);
  EXPECT_EQ(Draft(), DraftOf(std::nullopt)) << "row 1 has no shape";
  form->ChooseShapeRow(0);
  EXPECT_EQ(Draft().dead[0], "5");
  EXPECT_EQ(form->ShapePage().plot.bands.size(), 1u);
  // Clear takes the row's shape; the page shows it gone.
  form->ClearRow(0);
  EXPECT_EQ(Draft(), DraftOf(std::nullopt));
  EXPECT_TRUE(form->ShapePage().plot.bands.empty());
}

TEST_F(ShapePageTest, CopyToRowsGivesTheTickedRowsTheChosenRowsShape) {
  form->EditShape(Curve(TCurveKind::Points, "", "0:0 50:20 100:100"));
  const std::optional<TAxisShape> shape = form->Rows().rows[0].shape;
  ASSERT_TRUE(shape);
  form->Save();
  form->CopyShapeToRows(1u << 0 | 1u << 1 | 1u << 5);
  for (int r = 0; r < kMappingRowCount; ++r)
    EXPECT_EQ(form->Rows().rows[static_cast<size_t>(r)].shape, r == 0 || r == 1 || r == 5 ? shape : std::nullopt) << r;
  EXPECT_TRUE(view.unsaved);
  stick().y = 32768;
  form->Tick();
  EXPECT_EQ(Sent(1), ShapedValue(CompileShape(*shape), 32768)) << "the copy reaches the relay";

  // A row without a shape copies none.
  form->ChooseShapeRow(7);
  form->CopyShapeToRows(1u << 1);
  EXPECT_FALSE(form->Rows().rows[1].shape);
}

TEST_F(ShapePageTest, DraggingAHandleMovesItsPointWithinItsNeighbours) {
  form->EditShape(Curve(TCurveKind::Points, "", "0:0 50:30 100:100"));
  const ShapePlot& plot = form->ShapePage().plot;
  ASSERT_EQ(plot.handles, (std::vector<PlotPoint>{{0, 200}, {100, 140}, {200, 0}}));
  EXPECT_EQ(HandleAt(plot, {103, 136}), 1);
  EXPECT_EQ(HandleAt(plot, {110, 140}), -1) << "too far from any";
  form->Save();

  form->DragShapePoint(1, {60, 100});
  EXPECT_EQ(Draft().points, "0:0 30:50 100:100");
  EXPECT_EQ(form->Rows().rows[0].shape->Points[1], (TCurvePoint{300, 500}));
  EXPECT_EQ(form->ShapePage().plot.handles[1], (PlotPoint{60, 100}));
  EXPECT_TRUE(view.unsaved);
  form->DragShapePoint(1, {250, -10}); // past its neighbour and out of the square
  EXPECT_EQ(Draft().points, "0:0 99.9:100 100:100");
  form->DragShapePoint(0, {-5, 100});
  EXPECT_EQ(Draft().points, "0:50 99.9:100 100:100");

  // A symmetric curve: a mirrored handle moves its point mirrored; the centre stays.
  form->EditShape(Curve(TCurveKind::Points, "", "75:60 100:100", true));
  form->DragShapePoint(1, {40, 140});
  EXPECT_EQ(Draft().points, "80:70 100:100");
  form->DragShapePoint(2, {10, 10});
  EXPECT_EQ(Draft().points, "80:70 100:100");

  // Nothing to drag on another curve.
  form->EditShape(Curve(TCurveKind::Expo, "0.5", ""));
  const std::optional<TAxisShape> expo = form->Rows().rows[0].shape;
  form->DragShapePoint(0, {10, 10});
  EXPECT_EQ(form->Rows().rows[0].shape, expo);
}

TEST_F(ShapePageTest, ScanLearnsTheSecondSourceFromTheAxisMovedFar) {
  ShapeDraft draft;
  draft.secondJoy = 1;
  form->EditShape(draft);
  stick().z = 30000;
  form->LearnSecondSource();
  EXPECT_STREQ(form->ShapePage().scanCaption, "Move");
  form->ShapeFrame(); // where the axes are now
  stick().z = 30000 + shape_page::kLearnTravel - 1;
  stick().x = 1000; // X moved less
  form->ShapeFrame();
  EXPECT_TRUE(form->LearningSecondSource()) << "not far enough yet";
  stick().z = 30000 + shape_page::kLearnTravel;
  form->ShapeFrame();
  EXPECT_FALSE(form->LearningSecondSource());
  EXPECT_STREQ(form->ShapePage().scanCaption, "Scan");
  EXPECT_TRUE(Draft().merged);
  EXPECT_EQ(Draft().secondAxis, 2);
  ASSERT_TRUE(form->Rows().rows[0].shape);
  EXPECT_EQ(form->Rows().rows[0].shape->Second, (TSecondSource{1, 2, false, TMergeOp::Average}));
  EXPECT_TRUE(view.unsaved);

  // Without a joystick, or from the program's own, learning never arms.
  for (const int32_t joy : {-1, 2}) {
    ShapeDraft none = Draft();
    none.merged = false;
    none.secondJoy = joy;
    form->EditShape(none);
    form->LearnSecondSource();
    EXPECT_FALSE(form->LearningSecondSource()) << joy;
  }
  ASSERT_EQ(boxes.notices.size(), 2u);
  EXPECT_EQ(boxes.notices[0], shape_page::kScanNeedsSecondJoystick);
  EXPECT_EQ(boxes.notices[1], texts::kOwnJoystickRefused);

  // Another row chosen ends it.
  ShapeDraft one = Draft();
  one.secondJoy = 1;
  form->EditShape(one);
  form->LearnSecondSource();
  form->ChooseShapeRow(3);
  EXPECT_FALSE(form->LearningSecondSource());
}

} // namespace
} // namespace zorvan::test
