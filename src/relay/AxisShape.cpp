#include "AxisShape.h"

#include "Exception.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

int32_t Clamp(int64_t v) noexcept {
  return static_cast<int32_t>(std::clamp<int64_t>(v, kAxisMin, kAxisMax));
}

// A share of the range in axis units, rounded half up: 100 (10 %) is 6554.
int32_t Units(int32_t share) noexcept { return (share * kAxisMax + kShareScale / 2) / kShareScale; }

// -1..1 around the centre, each half over its own length (32768 below, 32767 above).
double ToUnit(int32_t share) noexcept {
  return static_cast<double>(share - kHalfShare) / static_cast<double>(kHalfShare);
}

int32_t FromUnit(double y) noexcept {
  y = std::clamp(y, -1.0, 1.0);
  const double half = y < 0 ? static_cast<double>(kAxisCentre - kAxisMin)
                            : static_cast<double>(kAxisMax - kAxisCentre);
  return Clamp(kAxisCentre + std::lround(y * half));
}

// The input after the deadzones, in -1..1.
double AfterDeadzones(const TDeadzoneBounds& b, int32_t v) noexcept {
  if (v <= b.lowEnd) return -1.0;
  if (v >= b.highStart) return 1.0;
  if (v < b.centreLow)
    return -static_cast<double>(b.centreLow - v) / static_cast<double>(b.centreLow - b.lowEnd);
  if (v > b.centreHigh)
    return static_cast<double>(v - b.centreHigh) / static_cast<double>(b.highStart - b.centreHigh);
  return 0.0;
}

double Expo(double k, double x) noexcept { return (1.0 - k) * x + k * x * x * x; }

// The inverse of Expo(k, .) on -1..1; the curve rises strictly there, so halving the interval
// finds the one root to double precision.
double InverseExpo(double k, double x) noexcept {
  double lo = -1.0;
  double hi = 1.0;
  for (int i = 0; i < 80 && lo < hi; ++i) {
    const double mid = (lo + hi) / 2;
    if (Expo(k, mid) < x)
      lo = mid;
    else
      hi = mid;
  }
  return (lo + hi) / 2;
}

// Fritsch-Carlson: a cubic Hermite through the nodes with tangents limited so that each piece
// stays within its two nodes' outputs.
class MonotoneCurve {
public:
  explicit MonotoneCurve(std::vector<std::pair<double, double>> nodes) : nodes_(std::move(nodes)) {
    const size_t n = nodes_.size();
    tangents_.assign(n, 0.0);
    if (n < 2) return;
    std::vector<double> secant(n - 1);
    for (size_t i = 0; i + 1 < n; ++i)
      secant[i] = (nodes_[i + 1].second - nodes_[i].second) / (nodes_[i + 1].first - nodes_[i].first);
    tangents_[0] = secant[0];
    tangents_[n - 1] = secant[n - 2];
    for (size_t i = 1; i + 1 < n; ++i)
      tangents_[i] = secant[i - 1] * secant[i] <= 0 ? 0.0 : (secant[i - 1] + secant[i]) / 2;
    for (size_t i = 0; i + 1 < n; ++i) {
      if (secant[i] == 0) {
        tangents_[i] = tangents_[i + 1] = 0;
        continue;
      }
      const double a = tangents_[i] / secant[i];
      const double b = tangents_[i + 1] / secant[i];
      const double r = a * a + b * b;
      if (r > 9) {
        const double t = 3 / std::sqrt(r);
        tangents_[i] = t * a * secant[i];
        tangents_[i + 1] = t * b * secant[i];
      }
    }
  }

  double At(double x) const noexcept {
    if (x <= nodes_.front().first) return nodes_.front().second;
    if (x >= nodes_.back().first) return nodes_.back().second;
    size_t i = 0;
    while (x > nodes_[i + 1].first) ++i;
    const auto [x0, y0] = nodes_[i];
    const auto [x1, y1] = nodes_[i + 1];
    const double h = x1 - x0;
    const double t = (x - x0) / h;
    const double t2 = t * t;
    const double t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * h * tangents_[i] +
           (-2 * t3 + 3 * t2) * y1 + (t3 - t2) * h * tangents_[i + 1];
  }

private:
  std::vector<std::pair<double, double>> nodes_;
  std::vector<double> tangents_;
};

MonotoneCurve CurveThrough(const TAxisShape& shape) {
  std::vector<std::pair<double, double>> nodes;
  if (shape.Symmetric) {
    for (auto p = shape.Points.rbegin(); p != shape.Points.rend(); ++p)
      nodes.emplace_back(-ToUnit(p->X), -ToUnit(p->Y));
    nodes.emplace_back(0.0, 0.0);
  }
  for (const TCurvePoint& p : shape.Points) nodes.emplace_back(ToUnit(p.X), ToUnit(p.Y));
  return MonotoneCurve(std::move(nodes));
}

bool InShare(int32_t v) noexcept { return v >= 0 && v <= kShareScale; }

} // namespace

TShapeFault FaultOf(const TAxisShape& shape) noexcept {
  if (shape.Second) {
    if (shape.Second->SourceAxis < 0 || shape.Second->SourceAxis > 5) return TShapeFault::SecondAxis;
    if (static_cast<int>(shape.Second->Op) >= kMergeOpCount) return TShapeFault::MergeOp;
  }
  const TDeadzones& d = shape.Dead;
  for (const int32_t w : {d.Low, d.CentreLow, d.CentreHigh, d.High})
    if (w < 0 || w > kHalfShare) return TShapeFault::DeadzoneRange;
  if (d.Low + d.CentreLow >= kHalfShare) return TShapeFault::LowHalfDead;
  if (d.CentreHigh + d.High >= kHalfShare) return TShapeFault::HighHalfDead;
  switch (shape.Curve) {
  case TCurveKind::None: return TShapeFault::None;
  case TCurveKind::Expo:
    return shape.Expo < -kExpoScale || shape.Expo > kExpoScale ? TShapeFault::ExpoRange
                                                               : TShapeFault::None;
  case TCurveKind::Points: break;
  default: return TShapeFault::CurveKind;
  }
  if (shape.Points.size() < (shape.Symmetric ? 1u : 2u)) return TShapeFault::TooFewPoints;
  if (shape.Points.size() > kMaxCurvePoints) return TShapeFault::TooManyPoints;
  for (size_t i = 0; i < shape.Points.size(); ++i) {
    const TCurvePoint& p = shape.Points[i];
    if (!InShare(p.X) || !InShare(p.Y)) return TShapeFault::PointRange;
    if (i > 0 && p.X <= shape.Points[i - 1].X) return TShapeFault::PointOrder;
    if (shape.Symmetric && p.X <= kHalfShare) return TShapeFault::PointBelowCentre;
  }
  return TShapeFault::None;
}

const char* FaultText(TShapeFault fault) noexcept {
  switch (fault) {
  case TShapeFault::None: return "";
  case TShapeFault::SecondAxis: return "The second source's axis is not one of X, Y, Z, R, U and V";
  case TShapeFault::MergeOp: return "The merge is none of average, minimum, maximum, sum and bidirectional";
  case TShapeFault::DeadzoneRange: return "A deadzone is not between 0 and 50 percent";
  case TShapeFault::LowHalfDead: return "The low and centre-low deadzones leave nothing of the lower half";
  case TShapeFault::HighHalfDead: return "The centre-high and high deadzones leave nothing of the upper half";
  case TShapeFault::CurveKind: return "The curve is none of none, expo and points";
  case TShapeFault::ExpoRange: return "The expo is not between -1 and 1";
  case TShapeFault::TooFewPoints: return "A curve needs two points, or one when it is symmetric";
  case TShapeFault::TooManyPoints: return "A curve has at most 16 points";
  case TShapeFault::PointRange: return "A curve point is not between 0 and 100 percent";
  case TShapeFault::PointOrder: return "The curve's points do not go from left to right";
  case TShapeFault::PointBelowCentre: return "A symmetric curve's points lie right of the centre";
  }
  return "";
}

bool IsIdentity(const TAxisShape& shape) noexcept {
  const bool noCurve = shape.Curve == TCurveKind::None ||
                       (shape.Curve == TCurveKind::Expo && shape.Expo == 0);
  return !shape.Second && shape.Dead == TDeadzones{} && noCurve;
}

TAxisShape Normalized(const TAxisShape& shape) {
  TAxisShape kept = shape;
  if (kept.Curve == TCurveKind::Expo && kept.Expo == 0) kept.Curve = TCurveKind::None;
  if (kept.Curve != TCurveKind::Expo) kept.Expo = 0;
  if (kept.Curve != TCurveKind::Points) {
    kept.Points.clear();
    kept.Symmetric = false;
  }
  return kept;
}

TDeadzoneBounds BoundsOf(const TDeadzones& dead) noexcept {
  return {kAxisMin + Units(dead.Low), kAxisCentre - Units(dead.CentreLow),
          kAxisCentre + Units(dead.CentreHigh), kAxisMax - Units(dead.High)};
}

TCompiledShape CompileShape(const TAxisShape& given) {
  if (const TShapeFault fault = FaultOf(given); fault != TShapeFault::None)
    throw EConvertError(FaultText(fault));
  const TAxisShape shape = Normalized(given);
  TCompiledShape compiled;
  if (shape.Second) {
    compiled.merged = true;
    compiled.second = *shape.Second;
  }
  if (shape.Dead == TDeadzones{} && shape.Curve == TCurveKind::None) return compiled;

  const TDeadzoneBounds bounds = BoundsOf(shape.Dead);
  const double k = static_cast<double>(shape.Expo) / kExpoScale;
  const std::optional<MonotoneCurve> points =
      shape.Curve == TCurveKind::Points ? std::optional(CurveThrough(shape)) : std::nullopt;
  auto table = std::make_shared<TShapeTable>();
  for (int32_t v = kAxisMin; v <= kAxisMax; ++v) {
    const double x = AfterDeadzones(bounds, v);
    double y = x;
    if (shape.Curve == TCurveKind::Expo) y = k >= 0 ? Expo(k, x) : InverseExpo(-k, x);
    if (points) y = points->At(x);
    (*table)[static_cast<size_t>(v)] = static_cast<uint16_t>(FromUnit(y));
  }
  compiled.table = std::move(table);
  return compiled;
}

int32_t MergeSources(TMergeOp op, int32_t a, int32_t b) noexcept {
  const int64_t x = a;
  const int64_t y = b;
  switch (op) {
  case TMergeOp::Average: return Clamp((x + y) >> 1); // C++20: an arithmetic shift, so floor
  case TMergeOp::Minimum: return Clamp(std::min(x, y));
  case TMergeOp::Maximum: return Clamp(std::max(x, y));
  case TMergeOp::Sum: return Clamp(x + y);
  case TMergeOp::Bidirectional: return Clamp(kAxisCentre + ((x - y) >> 1));
  }
  return Clamp(x);
}

int32_t ShapedValue(const TCompiledShape& shape, int32_t value) noexcept {
  const int32_t v = Clamp(value);
  return shape.table ? (*shape.table)[static_cast<size_t>(v)] : v;
}

} // namespace zorvan
