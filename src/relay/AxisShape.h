#pragma once
// The shape of one axis row: an optional second source merged with the row's own, the
// deadzones, and a response curve. A shape is a plain value that the rows and the settings
// file hold; the relay runs its compiled form, made once per edit, so a pass only merges two
// integers and looks one value up.
//
// The order, per pass: the row's source (inverted if asked) -> merged with the second source
// (inverted if asked) -> deadzones -> curve -> the value that the indication, the pickup
// comparison and the state block use.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

inline constexpr int32_t kAxisMin = 0;
inline constexpr int32_t kAxisCentre = 32768;
inline constexpr int32_t kAxisMax = 65535;

// Shares of the range are counted in tenths of a percent (0..1000), so that the file and the
// window carry them exactly as integers.
inline constexpr int32_t kShareScale = 1000;

// How the second source joins the first (a and b, both inverted as asked). Every result is
// clamped to 0..65535.
enum class TMergeOp : uint8_t {
  Average,       // floor((a + b) / 2)
  Minimum,       // min(a, b)
  Maximum,       // max(a, b)
  Sum,           // a + b, at most 65535 (two pedals that each add their part)
  Bidirectional, // 32768 + floor((a - b) / 2): two toe brakes into one rudder
};
inline constexpr int kMergeOpCount = 5;

struct TSecondSource {
  int32_t SourceJoy = 0;
  int32_t SourceAxis = 0; // 0..5, X Y Z R U V
  bool Invert = false;
  TMergeOp Op = TMergeOp::Average;
  bool operator==(const TSecondSource&) const = default;
};

// Widths in tenths of a percent of the range: Low from 0 up, High from 65535 down, CentreLow
// below and CentreHigh above 32768. A value in a deadzone gives that zone's end or the centre;
// what remains of each half is stretched over the whole half. Each half keeps some live part:
// Low + CentreLow and CentreHigh + High are each below kHalfShare.
struct TDeadzones {
  int16_t Low = 0;
  int16_t CentreLow = 0;
  int16_t CentreHigh = 0;
  int16_t High = 0;
  bool operator==(const TDeadzones&) const = default;
};
inline constexpr int32_t kHalfShare = kShareScale / 2;

enum class TCurveKind : uint8_t {
  None,
  // x in -1..1 around the centre; k = Expo / 1000. For k >= 0 the curve is (1 - k)x + kx^3,
  // for k < 0 the inverse of the curve for -k.
  Expo,
  // A monotone cubic (Fritsch-Carlson) through the points: it never overshoots, so it rises
  // wherever the points rise and is flat between equal outputs. Before the first point and after
  // the last the output holds that point's: an end point inside the square saturates.
  Points,
};
inline constexpr int32_t kExpoScale = 1000; // Expo in thousandths, -1000..1000

// Input across, output up, both in tenths of a percent of the range (0..1000).
struct TCurvePoint {
  int16_t X = 0;
  int16_t Y = 0;
  bool operator==(const TCurvePoint&) const = default;
};
inline constexpr size_t kMaxCurvePoints = 16;

struct TAxisShape {
  std::optional<TSecondSource> Second;
  TDeadzones Dead;
  TCurveKind Curve = TCurveKind::None;
  int16_t Expo = 0;                // with TCurveKind::Expo
  std::vector<TCurvePoint> Points; // with TCurveKind::Points: X strictly rising, at most 16
  // With TCurveKind::Points: the points are the upper half's (every X above 500), and the
  // curve runs through the centre and through each point mirrored to (1000 - X, 1000 - Y).
  bool Symmetric = false;
  bool operator==(const TAxisShape&) const = default;
};

// Why a shape cannot be run; None for one that can.
enum class TShapeFault : uint8_t {
  None,
  SecondAxis,        // the second source's axis is not 0..5
  MergeOp,           // no operation of TMergeOp
  DeadzoneRange,     // a width below 0 or above 500
  LowHalfDead,       // Low + CentreLow leaves nothing of the lower half
  HighHalfDead,      // CentreHigh + High leaves nothing of the upper half
  CurveKind,         // no kind of TCurveKind
  ExpoRange,         // Expo outside -1000..1000
  TooFewPoints,      // fewer than 2 points, or fewer than 1 when symmetric
  TooManyPoints,     // more than 16
  PointRange,        // a coordinate outside 0..1000
  PointOrder,        // X not strictly rising
  PointBelowCentre,  // symmetric, and a point's X is not above 500
};
TShapeFault FaultOf(const TAxisShape& shape) noexcept;
// A short English sentence for the fault, e.g. for the window's message.
const char* FaultText(TShapeFault fault) noexcept;

// Does nothing: no second source, no deadzone and no curve (an Expo of 0 counts as none).
bool IsIdentity(const TAxisShape& shape) noexcept;
// The shape as it is kept and saved: what its curve kind does not use is dropped (the Expo
// value without the Expo kind, the points and Symmetric without the Points kind).
TAxisShape Normalized(const TAxisShape& shape);

// Where the deadzones lie in axis units: [0, lowEnd] gives 0, [centreLow, centreHigh] gives
// 32768, [highStart, 65535] gives 65535 (a width of 0 makes its zone a single point).
struct TDeadzoneBounds {
  int32_t lowEnd = kAxisMin;
  int32_t centreLow = kAxisCentre;
  int32_t centreHigh = kAxisCentre;
  int32_t highStart = kAxisMax;
  bool operator==(const TDeadzoneBounds&) const = default;
};
TDeadzoneBounds BoundsOf(const TDeadzones& dead) noexcept;

// One output per input value 0..65535: the deadzones and the curve together.
using TShapeTable = std::array<uint16_t, static_cast<size_t>(kAxisMax) + 1>;

// A shape made ready for the relay. Copies share the table, which never changes once made.
struct TCompiledShape {
  bool merged = false;
  TSecondSource second;                      // with merged
  std::shared_ptr<const TShapeTable> table;  // null: the deadzones and curve change nothing
};

// Compiles a shape that has no fault (FaultOf gives None); throws EConvertError with the
// fault's text for one that has. Allocates the table when the shape has a deadzone or a curve.
TCompiledShape CompileShape(const TAxisShape& shape);

// The merge of the two sources' values (each already inverted as asked), in 0..65535.
int32_t MergeSources(TMergeOp op, int32_t a, int32_t b) noexcept;

// The deadzones and the curve on one value (a merged one, or the row's source read alone);
// a value outside 0..65535 is first clamped into it. Without a table the value is only
// clamped. Allocates nothing and divides nothing.
int32_t ShapedValue(const TCompiledShape& shape, int32_t value) noexcept;

// The whole rule for one pass: first is the row's source, second the second source's value
// (read only when the shape is merged; ignored otherwise).
inline int32_t ShapeValue(const TCompiledShape& shape, int32_t first, int32_t second) noexcept {
  return ShapedValue(shape, shape.merged ? MergeSources(shape.second.Op, first, second) : first);
}

} // namespace zorvan
