#include "ShapePage.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace zorvan {

namespace {

// A decimal number with at most `decimals` places, as an integer in those places: "2.5" with
// one place is 25. Either '.' or ',' separates the places, whatever the user's locale.
std::optional<int32_t> ReadFixed(std::string_view text, int decimals) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.empty()) return 0;
  bool negative = false;
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int64_t value = 0;
  int places = -1; // -1 until the separator
  bool digits = false;
  for (const char c : text) {
    if (c == '.' || c == ',') {
      if (places >= 0) return std::nullopt;
      places = 0;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    if (places >= 0 && ++places > decimals) return std::nullopt;
    value = value * 10 + (c - '0');
    digits = true;
    // Far beyond any range the page takes: refused before it can overflow.
    if (value > 100'000'000) return std::nullopt;
  }
  if (!digits) return std::nullopt;
  for (int p = places < 0 ? 0 : places; p < decimals; ++p) value *= 10;
  return static_cast<int32_t>(negative ? -value : value);
}

std::string WriteFixed(int32_t value, int decimals) {
  int32_t scale = 1;
  for (int p = 0; p < decimals; ++p) scale *= 10;
  const int32_t magnitude = value < 0 ? -value : value;
  std::string text = (value < 0 ? "-" : "") + std::to_string(magnitude / scale);
  std::string fraction = std::to_string(magnitude % scale);
  fraction.insert(0, static_cast<size_t>(decimals) - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

// A share of the range in tenths of a percent, typed as a percentage with one decimal.
std::optional<int16_t> ReadShare(const std::string& text) {
  const std::optional<int32_t> v = ReadFixed(text, 1);
  if (!v || *v < 0 || *v > kShareScale) return std::nullopt;
  return static_cast<int16_t>(*v);
}

std::optional<std::vector<TCurvePoint>> ReadPoints(const std::string& text) {
  std::vector<TCurvePoint> points;
  size_t at = 0;
  while (at < text.size()) {
    if (std::isspace(static_cast<unsigned char>(text[at]))) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    const std::string pair = text.substr(at, end - at);
    const size_t colon = pair.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::optional<int16_t> x = ReadShare(pair.substr(0, colon)), y = ReadShare(pair.substr(colon + 1));
    if (!x || !y || colon == 0 || colon + 1 == pair.size()) return std::nullopt;
    points.push_back({*x, *y});
    at = end;
  }
  return points;
}

// A point's input is on the curve's own scale, the live part of each half after the
// deadzones: drawn where the stick gives that input, so that it sits on the curve.
int32_t InputOfShare(const TDeadzoneBounds& b, int32_t x) noexcept {
  const int32_t half = kShareScale / 2;
  if (x >= half) return b.centreHigh + static_cast<int32_t>(int64_t{x - half} * (b.highStart - b.centreHigh) / half);
  return b.centreLow - static_cast<int32_t>(int64_t{half - x} * (b.centreLow - b.lowEnd) / half);
}
int32_t OutputOfShare(int32_t y) noexcept {
  return static_cast<int32_t>((int64_t{y} * kAxisMax + kShareScale / 2) / kShareScale);
}
// The inverses, from a place on the plot, rounded to the nearest share.
int32_t ShareOfPlotX(const TDeadzoneBounds& b, int32_t px) noexcept {
  const int64_t v = (int64_t{std::clamp(px, 0, kPlotSide)} * kAxisMax + kPlotSide / 2) / kPlotSide;
  const int32_t half = kShareScale / 2;
  if (v >= b.centreHigh) {
    const int64_t span = b.highStart - b.centreHigh;
    if (span <= 0) return kShareScale;
    return static_cast<int32_t>(std::min<int64_t>(kShareScale, half + ((v - b.centreHigh) * half + span / 2) / span));
  }
  if (v <= b.centreLow) {
    const int64_t span = b.centreLow - b.lowEnd;
    if (span <= 0) return 0;
    return static_cast<int32_t>(std::max<int64_t>(0, half - ((b.centreLow - v) * half + span / 2) / span));
  }
  return half;
}
int32_t ShareOfPlotY(int32_t py) noexcept {
  return (kPlotSide - std::clamp(py, 0, kPlotSide)) * kShareScale / kPlotSide;
}

constexpr const char* kDeadNames[4] = {"Low", "Centre low", "Centre high", "High"};

} // namespace

ShapeDraft DraftOf(const std::optional<TAxisShape>& shape) {
  ShapeDraft draft;
  const TAxisShape s = shape.value_or(TAxisShape{});
  if (s.Second) {
    draft.merged = true;
    draft.secondJoy = s.Second->SourceJoy;
    draft.secondAxis = s.Second->SourceAxis;
    draft.secondInvert = s.Second->Invert;
    draft.op = static_cast<int32_t>(s.Second->Op);
  }
  const int16_t widths[4] = {s.Dead.Low, s.Dead.CentreLow, s.Dead.CentreHigh, s.Dead.High};
  for (size_t i = 0; i < 4; ++i) draft.dead[i] = WriteFixed(widths[i], 1);
  draft.curve = static_cast<int32_t>(s.Curve);
  draft.expo = WriteFixed(s.Expo, 3);
  draft.points = PointsText(s.Points);
  draft.symmetric = s.Symmetric;
  return draft;
}

DraftReading ReadDraft(const ShapeDraft& draft) {
  TAxisShape shape;
  if (draft.merged) {
    if (draft.secondJoy < 0 || draft.secondAxis < 0) return {std::nullopt, shape_page::kNeedsSecondJoystick};
    if (draft.op < 0 || draft.op >= kMergeOpCount) return {std::nullopt, FaultText(TShapeFault::MergeOp)};
    shape.Second = TSecondSource{draft.secondJoy, draft.secondAxis, draft.secondInvert,
                                 static_cast<TMergeOp>(draft.op)};
  }
  int16_t* widths[4] = {&shape.Dead.Low, &shape.Dead.CentreLow, &shape.Dead.CentreHigh, &shape.Dead.High};
  for (size_t i = 0; i < 4; ++i) {
    const std::optional<int16_t> w = ReadShare(draft.dead[i]);
    if (!w)
      return {std::nullopt, std::string("Deadzone ") + kDeadNames[i] +
                                ": type a percentage from 0 to 50 with at most one decimal, such as 2.5."};
    *widths[i] = *w;
  }
  if (draft.curve < 0 || draft.curve > static_cast<int32_t>(TCurveKind::Points))
    return {std::nullopt, FaultText(TShapeFault::CurveKind)};
  shape.Curve = static_cast<TCurveKind>(draft.curve);
  if (shape.Curve == TCurveKind::Expo) {
    const std::optional<int32_t> k = ReadFixed(draft.expo, 3);
    if (!k || *k < -kExpoScale || *k > kExpoScale)
      return {std::nullopt, "k: type a number from -1 to 1 with at most three decimals, such as 0.3."};
    shape.Expo = static_cast<int16_t>(*k);
  }
  if (shape.Curve == TCurveKind::Points) {
    std::optional<std::vector<TCurvePoint>> points = ReadPoints(draft.points);
    if (!points)
      return {std::nullopt, "Points: type input:output pairs in percent from 0 to 100, such as 50:30 100:100."};
    shape.Points = std::move(*points);
    shape.Symmetric = draft.symmetric;
  }
  if (const TShapeFault fault = FaultOf(shape); fault != TShapeFault::None) return {std::nullopt, FaultText(fault)};
  if (IsIdentity(shape)) return {};
  return {Normalized(shape), {}};
}

PlotPoint PlotPointOf(int32_t input, int32_t output) noexcept {
  const auto along = [](int32_t v) {
    const int64_t clamped = v < kAxisMin ? kAxisMin : v > kAxisMax ? kAxisMax : v;
    // Rounded to the nearest unit; 65535 lands on the far edge.
    return static_cast<int32_t>((clamped * kPlotSide + kAxisMax / 2) / kAxisMax);
  };
  return {along(input), kPlotSide - along(output)};
}

ShapePlot MakeShapePlot(const TAxisShape& shape, const TCompiledShape& compiled) {
  ShapePlot plot;
  plot.curve.reserve(kPlotSide + 1);
  for (int32_t u = 0; u <= kPlotSide; ++u) {
    // The input at each unit across, so that the line has one point per unit.
    const int32_t input = static_cast<int32_t>((int64_t{u} * kAxisMax + kPlotSide / 2) / kPlotSide);
    plot.curve.push_back({u, PlotPointOf(input, ShapedValue(compiled, input)).y});
  }
  const TDeadzoneBounds b = BoundsOf(shape.Dead);
  const auto band = [&](int16_t width, int32_t from, int32_t to) {
    if (width > 0) plot.bands.push_back({PlotPointOf(from, 0).x, PlotPointOf(to, 0).x});
  };
  band(shape.Dead.Low, kAxisMin, b.lowEnd);
  // The centre's two halves make one band when both have a width.
  if (shape.Dead.CentreLow > 0 || shape.Dead.CentreHigh > 0) band(1, b.centreLow, b.centreHigh);
  band(shape.Dead.High, b.highStart, kAxisMax);
  if (shape.Curve == TCurveKind::Points) {
    const auto input = [&](int32_t x) { return InputOfShare(b, x); };
    const auto output = [](int32_t y) { return OutputOfShare(y); };
    if (shape.Symmetric) {
      for (auto p = shape.Points.rbegin(); p != shape.Points.rend(); ++p)
        plot.handles.push_back(PlotPointOf(input(kShareScale - p->X), output(kShareScale - p->Y)));
      plot.handles.push_back(PlotPointOf(input(kShareScale / 2), kAxisCentre));
    }
    for (const TCurvePoint& p : shape.Points) plot.handles.push_back(PlotPointOf(input(p.X), output(p.Y)));
  }
  return plot;
}

int32_t HandleAt(const ShapePlot& plot, PlotPoint at) noexcept {
  constexpr int32_t kReach = 6;
  int32_t best = -1, nearest = 2 * kReach * kReach + 1;
  for (size_t i = 0; i < plot.handles.size(); ++i) {
    const int32_t dx = plot.handles[i].x - at.x, dy = plot.handles[i].y - at.y;
    if (dx < -kReach || dx > kReach || dy < -kReach || dy > kReach) continue;
    if (dx * dx + dy * dy < nearest) {
      nearest = dx * dx + dy * dy;
      best = static_cast<int32_t>(i);
    }
  }
  return best;
}

std::optional<std::vector<TCurvePoint>> DraggedPoints(const TAxisShape& shape, int32_t handle, PlotPoint to) {
  if (shape.Curve != TCurveKind::Points || handle < 0) return std::nullopt;
  const auto n = static_cast<int32_t>(shape.Points.size());
  const TDeadzoneBounds b = BoundsOf(shape.Dead);
  int32_t x = ShareOfPlotX(b, to.x), y = ShareOfPlotY(to.y);
  int32_t index = handle;
  if (shape.Symmetric) {
    // The handles run: the mirrored points (last first), the centre, the points.
    if (handle == n) return std::nullopt;
    if (handle < n) {
      index = n - 1 - handle;
      x = kShareScale - x;
      y = kShareScale - y;
    } else {
      index = handle - n - 1;
    }
  }
  if (index >= n) return std::nullopt;
  std::vector<TCurvePoint> points = shape.Points;
  const auto i = static_cast<size_t>(index);
  // Inputs stay strictly rising; a symmetric curve's stay above the centre.
  const int32_t low = i > 0 ? points[i - 1].X + 1 : shape.Symmetric ? kShareScale / 2 + 1 : 0;
  const int32_t high = i + 1 < points.size() ? points[i + 1].X - 1 : kShareScale;
  if (low > high) return std::nullopt;
  points[i] = {static_cast<int16_t>(std::clamp(x, low, high)), static_cast<int16_t>(std::clamp(y, 0, kShareScale))};
  return points;
}

std::string PointsText(const std::vector<TCurvePoint>& points) {
  std::string text;
  for (const TCurvePoint& p : points) text += (text.empty() ? "" : " ") + WriteFixed(p.X, 1) + ":" + WriteFixed(p.Y, 1);
  return text;
}

namespace shape_page {

std::string LiveText(const ShapeDot& dot) {
  if (!dot.shown) return kNoReading;
  return "In " + std::to_string(dot.input) + "  Out " + std::to_string(dot.output);
}

} // namespace shape_page

} // namespace zorvan
