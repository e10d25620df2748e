#pragma once
// The shape page: a window of its own where the chosen axis row's shape is edited (the second
// source and its merge, the four deadzones, the curve) beside a square plot of the curve with
// the deadzones shaded and a dot at the live input and output. What the controls hold is a
// draft of texts and selections; a draft that reads as a shape without a fault is applied to
// the row, any other shows why and changes nothing. The plot's geometry is made here, so that
// each face only draws what it is given.
#include "AxisShape.h"
#include "MappingRows.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvan {

// What the page's controls hold.
struct ShapeDraft {
  bool merged = false; // "Second source"
  int32_t secondJoy = -1, secondAxis = -1;
  bool secondInvert = false;
  int32_t op = 0;                     // item of the operation list, TMergeOp's order
  std::array<std::string, 4> dead{};  // low, centre low, centre high, high: percent as typed
  int32_t curve = 0;                  // item of the curve list, TCurveKind's order
  std::string expo;                   // k, -1..1
  std::string points;                 // "input:output" pairs in percent, e.g. "50:30 100:100"
  bool symmetric = false;
  bool operator==(const ShapeDraft&) const = default;
};

// The controls as a row's shape shows in them (no shape: the empty draft).
ShapeDraft DraftOf(const std::optional<TAxisShape>& shape);

// A draft read: the shape (none when it does nothing) or why it cannot be applied.
struct DraftReading {
  std::optional<TAxisShape> shape;
  std::string fault; // empty: the draft applies
};
DraftReading ReadDraft(const ShapeDraft& draft);

// ---- The plot: a square of kPlotSide units, x to the right, y down as a face draws.
inline constexpr int kPlotSide = 200;

struct PlotPoint {
  int32_t x = 0, y = 0;
  bool operator==(const PlotPoint&) const = default;
};
struct PlotBand {
  int32_t from = 0, to = 0; // across, from <= to; the band spans the whole height
  bool operator==(const PlotBand&) const = default;
};
struct ShapePlot {
  std::vector<PlotPoint> curve;   // a polyline, one point per unit across
  std::vector<PlotBand> bands;    // the deadzones that have a width
  std::vector<PlotPoint> handles; // the control points of a points curve, mirrored ones too
  bool operator==(const ShapePlot&) const = default;
};

// Where an axis value lies on the plot: input across, output up.
PlotPoint PlotPointOf(int32_t input, int32_t output) noexcept;
ShapePlot MakeShapePlot(const TAxisShape& shape, const TCompiledShape& compiled);

// The handle within a few units of `at` (the nearest), or -1.
int32_t HandleAt(const ShapePlot& plot, PlotPoint at) noexcept;
// A points curve with the point behind handle `handle` dragged to `to`: it stays between its
// neighbours and inside the square (a symmetric curve's above the centre; its mirrored
// handles move their point mirrored; the centre does not move). None for a handle no point is
// behind, or a shape that is not a points curve.
std::optional<std::vector<TCurvePoint>> DraggedPoints(const TAxisShape& shape, int32_t handle, PlotPoint to);
// The draft's points text for those points.
std::string PointsText(const std::vector<TCurvePoint>& points);

// The dot: where the row's source (merged as its shape asks) and what the shape makes of it lie.
struct ShapeDot {
  bool shown = false; // the row has a source that answered
  int32_t input = 0, output = 0;
  PlotPoint at;
  bool operator==(const ShapeDot&) const = default;
};

namespace shape_page {

inline constexpr const char* kTitle = "Axis Shapes";
inline constexpr const char* kMergeNames[kMergeOpCount] = {"Average", "Minimum", "Maximum", "Sum",
                                                          "Bidirectional"};
inline constexpr const char* kCurveNames[3] = {"None", "Expo", "Points"};
inline constexpr const char* kAxisNames[6] = {"X", "Y", "Z", "R", "U", "V"};
inline constexpr const char* kRowNames[kMappingRowCount] = {"X Axis",     "Y Axis",     "Z Axis", "X Rotation",
                                                            "Y Rotation", "Z Rotation", "Slider", "Dial"};
inline constexpr const char* kCopyShortNames[kMappingRowCount] = {"X", "Y", "Z", "RX", "RY", "RZ", "Slider", "Dial"};
inline constexpr const char* kScan = "Scan";
inline constexpr const char* kMove = "Move"; // the Scan button while it waits for an axis to move
inline constexpr const char* kNoReading = "No reading";
inline constexpr const char* kNeedsSecondJoystick = "Choose the second source's joystick and axis.";
inline constexpr const char* kScanNeedsSecondJoystick =
    "Choose the second source's joystick first: Scan learns the axis next moved far on that joystick.";
// How far an axis moves from where it was when Scan was clicked to be learned: a quarter of the
// range, beyond any stick's noise or a resting pedal's drift.
inline constexpr int32_t kLearnTravel = 16384;
// "In 32768  Out 40000"
std::string LiveText(const ShapeDot& dot);

enum class Kind { Label, List, Check, Edit, Button, Plot, Fault, Live };

// One control of the page, in 96-dpi units; in keyboard order.
struct Control {
  Kind kind;
  const char* name;
  int x, y, width, height;
  const char* text;
  const char* tip;
};

inline constexpr int kWidth = 520, kHeight = 392;

inline constexpr Control kControls[] = {
    {Kind::Label, "lbShapeRow", 8, 12, 56, 15, "Row:", nullptr},
    {Kind::List, "cbShapeRow", 66, 8, 130, 21, nullptr, "The axis row whose shape this page edits"},
    {Kind::Check, "chbSecond", 8, 40, 200, 17, "Second source", "Merge a second axis into the row's own"},
    {Kind::List, "cbSecondJoy", 8, 62, 170, 21, nullptr, "The second source's joystick"},
    {Kind::List, "cbSecondAxis", 184, 62, 48, 21, nullptr, "The second source's axis"},
    {Kind::Button, "pbScanSecond", 238, 62, 56, 21, kScan, "Learn the second axis: move it on the joystick chosen to the left"},
    {Kind::Check, "chbSecondInvert", 8, 92, 64, 17, "Invert", "Invert the second source before the merge"},
    {Kind::Label, "lbMerge", 78, 93, 40, 15, "Merge:", nullptr},
    {Kind::List, "cbMergeOp", 122, 89, 110, 21, nullptr,
     "How the two sources make one value; Bidirectional is (first - second) / 2 around the centre"},
    {Kind::Label, "lbDeadzones", 8, 120, 200, 15, "Deadzones (% of the range):", nullptr},
    {Kind::Label, "lbDeadLow", 8, 143, 56, 15, "Low", nullptr},
    {Kind::Edit, "eDeadLow", 66, 139, 48, 21, nullptr, "From the bottom of the range: the output stays at its minimum"},
    {Kind::Label, "lbDeadCentreLow", 150, 143, 76, 15, "Centre low", nullptr},
    {Kind::Edit, "eDeadCentreLow", 230, 139, 48, 21, nullptr, "Below the centre: the output stays at the centre"},
    {Kind::Label, "lbDeadCentreHigh", 150, 169, 76, 15, "Centre high", nullptr},
    {Kind::Edit, "eDeadCentreHigh", 230, 165, 48, 21, nullptr, "Above the centre: the output stays at the centre"},
    {Kind::Label, "lbDeadHigh", 8, 169, 56, 15, "High", nullptr},
    {Kind::Edit, "eDeadHigh", 66, 165, 48, 21, nullptr, "From the top of the range: the output stays at its maximum"},
    {Kind::Label, "lbCurve", 8, 201, 56, 15, "Curve:", nullptr},
    {Kind::List, "cbCurve", 66, 197, 100, 21, nullptr, "The response after the deadzones"},
    {Kind::Label, "lbExpo", 176, 201, 14, 15, "k", nullptr},
    {Kind::Edit, "eExpo", 192, 197, 56, 21, nullptr,
     "-1 to 1: above 0 the centre is gentler and the ends faster, below 0 the other way"},
    {Kind::Label, "lbPoints", 8, 229, 56, 15, "Points:", nullptr},
    {Kind::Edit, "ePoints", 66, 225, 228, 21, nullptr,
     "Input:output pairs in percent, inputs rising, e.g. 0:0 50:30 100:100"},
    {Kind::Check, "chbSymmetric", 66, 252, 228, 17, "Symmetric around the centre",
     "The points are the upper half's; the lower half mirrors them"},
    {Kind::Button, "pbCopyShape", 8, 282, 104, 23, "Copy to rows...", "Give the rows ticked to the right this row's shape"},
    {Kind::Check, "chbCopy0", 120, 285, 40, 17, kCopyShortNames[0], nullptr},
    {Kind::Check, "chbCopy1", 160, 285, 40, 17, kCopyShortNames[1], nullptr},
    {Kind::Check, "chbCopy2", 200, 285, 40, 17, kCopyShortNames[2], nullptr},
    {Kind::Check, "chbCopy3", 240, 285, 44, 17, kCopyShortNames[3], nullptr},
    {Kind::Check, "chbCopy4", 284, 285, 44, 17, kCopyShortNames[4], nullptr},
    {Kind::Check, "chbCopy5", 328, 285, 44, 17, kCopyShortNames[5], nullptr},
    {Kind::Check, "chbCopy6", 372, 285, 60, 17, kCopyShortNames[6], nullptr},
    {Kind::Check, "chbCopy7", 432, 285, 50, 17, kCopyShortNames[7], nullptr},
    {Kind::Plot, "pbxShapePlot", 310, 10, kPlotSide + 2, kPlotSide + 2, nullptr,
     "Input across, output up; the shaded bands are the deadzones, the dot is the stick"},
    {Kind::Live, "lbShapeLive", 310, 218, 202, 15, nullptr, "The row's input now and what the shape makes of it"},
    {Kind::Fault, "lbShapeFault", 8, 316, 504, 68, nullptr, nullptr},
};
enum Index {
  kRowLabel, kRow, kSecond, kSecondJoy, kSecondAxis, kScanSecond, kSecondInvert, kMergeLabel, kMerge,
  kDeadLabel, kDeadLowLabel, kDeadLow, kDeadCentreLowLabel, kDeadCentreLow, kDeadCentreHighLabel,
  kDeadCentreHigh, kDeadHighLabel, kDeadHigh, kCurveLabel, kCurve, kExpoLabel, kExpo, kPointsLabel,
  kPoints, kSymmetric, kCopy, kCopyFirst, kPlot = kCopyFirst + kMappingRowCount, kLive, kFault,
};
static_assert(std::size(kControls) == kFault + 1);
// The deadzone edits in the draft's order (low, centre low, centre high, high).
inline constexpr Index kDeadEdits[4] = {kDeadLow, kDeadCentreLow, kDeadCentreHigh, kDeadHigh};

} // namespace shape_page

// What the page shows besides the dot; `revision` changes whenever any of it does.
struct ShapePageState {
  uint32_t revision = 0;
  int32_t row = 0;
  ShapeDraft draft;
  std::string fault;
  ShapePlot plot;
  const char* scanCaption = shape_page::kScan;
};

} // namespace zorvan
