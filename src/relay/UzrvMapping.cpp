#include "UzrvMapping.h"

#include "Exception.h"

#include <algorithm>

namespace zorvan {

namespace {

// Sign of a - b without the wrap of a 32-bit subtraction, which would make the order
// inconsistent for ids far apart (and the sort's behaviour undefined).
int32_t SignOfDifference(int32_t a, int32_t b) noexcept {
  const int64_t d = static_cast<int64_t>(a) - static_cast<int64_t>(b);
  return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

size_t CountOf(int32_t n) { return n > 0 ? static_cast<size_t>(n) : 0; }

} // namespace

int32_t TzrvMapping::CompareMaps(const TzrvMapRec& a, const TzrvMapRec& b) noexcept {
  const int32_t d = SignOfDifference(a.TargetJoy, b.TargetJoy);
  return d != 0 ? d : SignOfDifference(a.SourceJoy, b.SourceJoy);
}

int32_t TzrvMapping::CompareSwitches(const TzrvSwitchRec& a, const TzrvSwitchRec& b) noexcept {
  return SignOfDifference(a.SourceJoy, b.SourceJoy);
}

void TzrvMapping::Clear() {
  sortedMaps_.clear();
  maps_.clear();
  sortedGroups_.clear();
  groups_.clear();
}

void TzrvMapping::SetMapCount(int32_t n) {
  sortedMaps_.clear();
  maps_.resize(CountOf(n)); // new records are value-initialised: zeros and false
}

void TzrvMapping::SetSwitchCount(int32_t n) {
  sortedGroups_.clear();
  groups_.resize(CountOf(n));
}

void TzrvMapping::MapSort() {
  const size_t first = sortedMaps_.size();
  for (size_t i = 0; i < maps_.size(); ++i) sortedMaps_.push_back(static_cast<int32_t>(i));
  std::sort(sortedMaps_.begin() + static_cast<std::ptrdiff_t>(first), sortedMaps_.end(),
            [this](int32_t a, int32_t b) {
              return CompareMaps(maps_[static_cast<size_t>(a)], maps_[static_cast<size_t>(b)]) < 0;
            });
}

void TzrvMapping::SwSort() {
  const size_t first = sortedGroups_.size();
  for (size_t i = 0; i < groups_.size(); ++i) sortedGroups_.push_back(static_cast<int32_t>(i));
  std::sort(sortedGroups_.begin() + static_cast<std::ptrdiff_t>(first), sortedGroups_.end(),
            [this](int32_t a, int32_t b) {
              return CompareSwitches(groups_[static_cast<size_t>(a)],
                                     groups_[static_cast<size_t>(b)]) < 0;
            });
}

const std::optional<TAxisShape>& TzrvMapping::Shape(int32_t slot) const noexcept {
  static const std::optional<TAxisShape> none;
  return slot >= 0 && slot < kShapedAxes ? shapes_[static_cast<size_t>(slot)] : none;
}

void TzrvMapping::SetShape(int32_t slot, const std::optional<TAxisShape>& shape) {
  if (slot < 0 || slot >= kShapedAxes) return;
  const auto at = static_cast<size_t>(slot);
  if (!shape || IsIdentity(*shape)) {
    shapes_[at].reset();
    compiled_[at] = TCompiledShape{};
    return;
  }
  TCompiledShape compiled = CompileShape(*shape); // throws before anything changes
  shapes_[at] = Normalized(*shape);
  compiled_[at] = std::move(compiled);
}

const TCompiledShape* TzrvMapping::CompiledShapeOf(int32_t slot) const noexcept {
  if (slot < 0 || slot >= kShapedAxes) return nullptr;
  const auto at = static_cast<size_t>(slot);
  return shapes_[at] ? &compiled_[at] : nullptr;
}

TzrvMapRec& TzrvMapping::GetSortedMapP(int32_t i) {
  if (sortedMaps_.size() != maps_.size())
    throw EStaleView(
        "TzrvMapping.GetSortedMapP: cannot use sorted data! Please make sure MapSort was called.");
  if (i < 0 || static_cast<size_t>(i) >= sortedMaps_.size())
    throw EStringListError::IndexOutOfBounds(i);
  return maps_[static_cast<size_t>(sortedMaps_[static_cast<size_t>(i)])];
}

TzrvSwitchRec& TzrvMapping::GetSortedSwP(int32_t i) {
  if (sortedGroups_.size() != groups_.size())
    throw EStaleView(
        "TzrvMapping.GetSortedSwP: cannot use sorted data! Please make sure SwSort was called.");
  if (i < 0 || static_cast<size_t>(i) >= sortedGroups_.size())
    throw EStringListError::IndexOutOfBounds(i);
  return groups_[static_cast<size_t>(sortedGroups_[static_cast<size_t>(i)])];
}

} // namespace zorvan
