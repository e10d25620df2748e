#include "ShapeLine.h"

#include "Exception.h"
#include "TextFormats.h"

#include <array>
#include <optional>
#include <string_view>

namespace zorvan {

namespace {

constexpr std::array<const char*, kMergeOpCount> kMergeWords = {"Average", "Minimum", "Maximum",
                                                                "Sum", "Bidirectional"};

bool SameWord(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// A decimal without sign and at most `decimals` digits after ".", scaled by 10^decimals.
std::optional<int32_t> ParseScaled(std::string_view text, int decimals) noexcept {
  int32_t whole = 0;
  size_t i = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    if (i >= 4) return std::nullopt; // nothing here needs more than "100"
    whole = whole * 10 + (text[i] - '0');
  }
  if (i == 0) return std::nullopt;
  int32_t fraction = 0;
  int digits = 0;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && IsDigit(text[i]); ++i) {
      if (++digits > decimals) return std::nullopt;
      fraction = fraction * 10 + (text[i] - '0');
    }
    if (digits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  for (; digits < decimals; ++digits) fraction *= 10;
  int32_t scale = 1;
  for (int d = 0; d < decimals; ++d) scale *= 10;
  return whole * scale + fraction;
}

// Tenths of a percent as the file writes them: 25 -> "2.5", 500 -> "50".
std::string ShareText(int32_t share) {
  std::string text = std::to_string(share / 10);
  if (share % 10 != 0) text += "." + std::to_string(share % 10);
  return text;
}

std::string ExpoText(int32_t expo) {
  const int32_t magnitude = expo < 0 ? -expo : expo;
  std::string text = (expo < 0 ? "-" : "") + std::to_string(magnitude / kExpoScale);
  int32_t rest = magnitude % kExpoScale;
  if (rest == 0) return text;
  std::string digits = std::to_string(rest + kExpoScale).substr(1); // three digits, zero-padded
  while (digits.back() == '0') digits.pop_back();
  return text + "." + digits;
}

class ShapeReader {
public:
  ShapeReader(const std::string& value, const std::string& where, char separator)
      : f_(SplitFields(value)), where_(where), separator_(separator) {}

  TAxisShape Read() {
    if (f_.empty()) throw EConvertError("The shape in " + where_ + " is empty");
    bool merge = false, dead = false, curve = false;
    while (at_ < f_.size()) {
      const std::string& word = f_[at_++];
      if (SameWord(word, "Merge")) {
        Once(merge, word);
        ReadMerge(word);
      } else if (SameWord(word, "Dead")) {
        Once(dead, word);
        ReadDead(word);
      } else if (SameWord(word, "Expo")) {
        Once(curve, word);
        ReadExpo(word);
      } else if (SameWord(word, "Points")) {
        Once(curve, word);
        ReadPoints(word);
      } else {
        Fail(word, "is none of Merge, Dead, Expo and Points");
      }
    }
    // The parts above check each field; this is what no single field shows.
    if (const TShapeFault fault = FaultOf(shape_); fault != TShapeFault::None)
      throw EConvertError(std::string(FaultText(fault)) + " in " + where_);
    return shape_;
  }

private:
  [[noreturn]] void Fail(const std::string& field, const std::string& why) const {
    throw EConvertError("'" + field + "' in " + where_ + " " + why);
  }
  void Once(bool& seen, const std::string& word) const {
    if (seen) Fail(word, "repeats a part the shape already has");
    seen = true;
  }
  const std::string& Next(const std::string& word, const char* what) {
    if (at_ >= f_.size()) Fail(word, std::string("lacks its ") + what);
    return f_[at_++];
  }
  // text is the field itself or a part of it; the message names the whole field.
  int16_t Share(const std::string& field, std::string_view text, int32_t most, const char* what) const {
    const auto v = ParseScaled(text, 1);
    if (!v || *v > most) Fail(field, what);
    return static_cast<int16_t>(*v);
  }

  void ReadMerge(const std::string& word) {
    const std::string& op = Next(word, "operation");
    TSecondSource second;
    bool known = false;
    for (int k = 0; k < kMergeOpCount; ++k)
      if (SameWord(op, kMergeWords[static_cast<size_t>(k)])) {
        second.Op = static_cast<TMergeOp>(k);
        known = true;
      }
    if (!known) Fail(op, "is no merge (Average, Minimum, Maximum, Sum or Bidirectional)");
    second.SourceJoy = ReadTwoCharId(Next(word, "second joystick"));
    const std::string& axis = Next(word, "second axis");
    second.SourceAxis = ReadTwoCharNumber(axis);
    if (second.SourceAxis < 0 || second.SourceAxis > 5)
      Fail(axis, "is not a joystick axis (Axs00 to Axs05)");
    second.Invert = StrToBool(Next(word, "second source's invert flag"), separator_);
    shape_.Second = second;
  }

  void ReadDead(const std::string& word) {
    static constexpr const char* kWhat = "is not a deadzone (0 to 50 percent, one decimal at most)";
    const std::string& low = Next(word, "low deadzone");
    const std::string& centreLow = Next(word, "centre-low deadzone");
    const std::string& centreHigh = Next(word, "centre-high deadzone");
    const std::string& high = Next(word, "high deadzone");
    TDeadzones& d = shape_.Dead;
    d.Low = Share(low, low, kHalfShare, kWhat);
    d.CentreLow = Share(centreLow, centreLow, kHalfShare, kWhat);
    d.CentreHigh = Share(centreHigh, centreHigh, kHalfShare, kWhat);
    d.High = Share(high, high, kHalfShare, kWhat);
    if (d.Low + d.CentreLow >= kHalfShare)
      Fail(centreLow, "leaves nothing of the lower half with the low deadzone '" + low +
                          "' (together below 50 percent)");
    if (d.CentreHigh + d.High >= kHalfShare)
      Fail(high, "leaves nothing of the upper half with the centre-high deadzone '" + centreHigh +
                     "' (together below 50 percent)");
  }

  void ReadExpo(const std::string& word) {
    const std::string& k = Next(word, "value");
    const bool negative = !k.empty() && k.front() == '-';
    const auto v = ParseScaled(std::string_view(k).substr(negative ? 1 : 0), 3);
    if (!v || *v > kExpoScale) Fail(k, "is not an expo (-1 to 1, three decimals at most)");
    shape_.Curve = TCurveKind::Expo;
    shape_.Expo = static_cast<int16_t>(negative ? -*v : *v);
  }

  void ReadPoints(const std::string& word) {
    shape_.Curve = TCurveKind::Points;
    if (at_ < f_.size() && SameWord(f_[at_], "Symmetric")) {
      shape_.Symmetric = true;
      ++at_;
    }
    static constexpr const char* kWhat =
        "is not a curve point (x:y, each 0 to 100 percent, one decimal at most)";
    while (at_ < f_.size() && f_[at_].find(':') != std::string::npos) {
      const std::string& field = f_[at_++];
      if (shape_.Points.size() == kMaxCurvePoints) Fail(field, "is a curve point past the 16th");
      const size_t colon = field.find(':');
      TCurvePoint p;
      p.X = Share(field, std::string_view(field).substr(0, colon), kShareScale, kWhat);
      p.Y = Share(field, std::string_view(field).substr(colon + 1), kShareScale, kWhat);
      if (!shape_.Points.empty() && p.X <= shape_.Points.back().X)
        Fail(field, "is not right of the point before it");
      if (shape_.Symmetric && p.X <= kHalfShare)
        Fail(field, "is not right of the centre, as a symmetric curve's points are");
      shape_.Points.push_back(p);
    }
    const size_t fewest = shape_.Symmetric ? 1 : 2;
    if (shape_.Points.size() < fewest)
      Fail(word, shape_.Symmetric ? "has no point (a symmetric curve needs 1)"
                                  : "has fewer than 2 points");
  }

  std::vector<std::string> f_;
  const std::string& where_;
  char separator_;
  size_t at_ = 0;
  TAxisShape shape_;
};

} // namespace

TAxisShape ReadShapeLine(const std::string& value, const std::string& where, char separator) {
  return ShapeReader(value, where, separator).Read();
}

std::string ShapeLineText(const TAxisShape& shape) {
  std::string line;
  const auto add = [&line](const std::string& field) {
    if (!line.empty()) line += ",";
    line += field;
  };
  if (shape.Second) {
    const TSecondSource& s = *shape.Second;
    add("Merge");
    add(kMergeWords[static_cast<size_t>(s.Op) % kMergeWords.size()]);
    add("Joy" + TwoDigitId(s.SourceJoy));
    add("Axs" + TwoDigitId(s.SourceAxis));
    add(BoolToFlagWord(s.Invert));
  }
  if (shape.Dead != TDeadzones{}) {
    add("Dead");
    for (const int32_t w : {shape.Dead.Low, shape.Dead.CentreLow, shape.Dead.CentreHigh, shape.Dead.High})
      add(ShareText(w));
  }
  if (shape.Curve == TCurveKind::Expo) {
    add("Expo");
    add(ExpoText(shape.Expo));
  } else if (shape.Curve == TCurveKind::Points) {
    add("Points");
    if (shape.Symmetric) add("Symmetric");
    for (const TCurvePoint& p : shape.Points) add(ShareText(p.X) + ":" + ShareText(p.Y));
  }
  return line;
}

} // namespace zorvan
