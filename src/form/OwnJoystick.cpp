#include "OwnJoystick.h"

#include "VirtualJoyProtocol.h"

#include <vector>

namespace zorvan {

namespace {
bool Named(uint32_t ids, int32_t id) noexcept { return id >= 0 && id < 32 && (ids >> id & 1u) != 0; }
} // namespace

bool IsOwnVirtualJoystick(uint16_t manufacturer, uint16_t product) noexcept {
  return manufacturer == VirtualJoyProtocol::kVendor && product == VirtualJoyProtocol::kProduct;
}

std::shared_ptr<const TzrvMapping> WithoutSources(const TzrvMapping& store, uint32_t ids) {
  auto kept = std::make_shared<TzrvMapping>();
  // Members name records by their place in the array, which leaving records out moves.
  std::vector<int32_t> placeOf(static_cast<size_t>(store.MapCount()), -1);
  std::vector<TzrvMapRec> maps;
  for (int32_t i = 0; i < store.MapCount(); ++i) {
    const TzrvMapRec& r = store.GetMap(i);
    if (Named(ids, r.SourceJoy)) continue;
    placeOf[static_cast<size_t>(i)] = static_cast<int32_t>(maps.size());
    maps.push_back(r);
  }
  std::vector<TzrvSwitchRec> groups;
  for (int32_t g = 0; g < store.SwitchCount(); ++g) {
    const TzrvSwitchRec& group = store.GetSwitch(g);
    if (Named(ids, group.SourceJoy)) continue;
    TzrvSwitchRec copy = group;
    copy.Members.clear();
    int32_t current = 0;
    for (size_t k = 0; k < group.Members.size(); ++k) {
      const int32_t m = group.Members[k];
      // A member that names no record stays one, so that the group still does not cycle.
      const int32_t place = m >= 0 && m < store.MapCount() ? placeOf[static_cast<size_t>(m)] : m;
      if (m >= 0 && m < store.MapCount() && place < 0) continue;
      if (static_cast<int32_t>(k) == group.Current) current = static_cast<int32_t>(copy.Members.size());
      copy.Members.push_back(place);
    }
    copy.Current = current;
    groups.push_back(std::move(copy));
  }
  kept->SetMapCount(static_cast<int32_t>(maps.size()));
  for (size_t i = 0; i < maps.size(); ++i) kept->GetMap(static_cast<int32_t>(i)) = maps[i];
  kept->SetSwitchCount(static_cast<int32_t>(groups.size()));
  for (size_t g = 0; g < groups.size(); ++g) kept->GetSwitch(static_cast<int32_t>(g)) = groups[g];
  kept->MapSort();
  kept->SwSort();
  kept->Buttons() = store.Buttons();
  // A row merged with the own joystick keeps the rest of its shape.
  for (int32_t slot = 0; slot < TzrvMapping::kShapedAxes; ++slot) {
    std::optional<TAxisShape> shape = store.Shape(slot);
    if (shape && shape->Second && Named(ids, shape->Second->SourceJoy)) shape->Second.reset();
    kept->SetShape(slot, shape);
  }
  for (TzrvButtonRec& b : kept->Buttons())
    if (b.Source != TButtonSource::None && Named(ids, b.SourceJoy)) b = TzrvButtonRec{};
  return kept;
}

} // namespace zorvan
