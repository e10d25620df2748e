#pragma once
// The mapping store: axis mappings and switch groups by value, with sorted views that keep
// the records and groups of one physical joystick next to each other for the tick.
#include "AxisShape.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvan {

struct TzrvMapRec {
  int32_t Index = 0;
  int32_t SourceJoy = 0;
  int32_t SourceAxis = 0;
  int32_t TargetJoy = 0;
  int32_t TargetAxis = 0;
  bool Invert = false;
  bool On = false;
  // Run-time only, never persisted.
  bool AwaitPickup = false;
  int32_t IndicationLeft = 0;
  int32_t LastValue = 0;
};

struct TzrvSwitchRec {
  int32_t SourceJoy = 0;
  int32_t Button = 0;
  uint8_t Reserved = 0;
  // Positions in Maps, in the order the members were added. Positions rather than pointers,
  // so that a resize of Maps can never leave a dangling reference behind.
  std::vector<int32_t> Members;
  int32_t Current = 0; // run-time only
};

// Where a virtual button takes its state from: nothing, a button 0..31 of a joystick, or one
// direction of a joystick's (first) point-of-view hat.
enum class TButtonSource : uint8_t { None, Button, Hat };
enum class THatDirection : uint8_t { Up, Right, Down, Left };

struct TzrvButtonRec {
  TButtonSource Source = TButtonSource::None;
  int32_t SourceJoy = 0;
  int32_t Button = 0; // with TButtonSource::Button
  THatDirection Direction = THatDirection::Up; // with TButtonSource::Hat
  bool operator==(const TzrvButtonRec&) const = default;
};

class TzrvMapping {
public:
  TzrvMapping() = default;
  virtual ~TzrvMapping() = default;
  TzrvMapping(const TzrvMapping&) = delete;
  TzrvMapping& operator=(const TzrvMapping&) = delete;

  // Empties the axis mappings and the switch groups; the button map and the shapes are not
  // touched.
  void Clear();
  // Takes another store over whole, views included (a profile's store becoming the live one).
  // Explicit, so that no store is copied by accident.
  void CopyFrom(const TzrvMapping& other) {
    maps_ = other.maps_;
    sortedMaps_ = other.sortedMaps_;
    groups_ = other.groups_;
    sortedGroups_ = other.sortedGroups_;
    buttons_ = other.buttons_;
    shapes_ = other.shapes_;
    compiled_ = other.compiled_;
  }

  // The shapes of the eight axis rows, by virtual axis slot (a record's TargetAxis): every
  // record of a row runs its row's shape, a switch group's members included. A row without a
  // shape relays its source as it is.
  static constexpr int kShapedAxes = 8;
  const std::optional<TAxisShape>& Shape(int32_t slot) const noexcept;
  // Keeps the shape normalised and compiles it; an identity shape, or none, leaves the row
  // without one. Throws EConvertError for a shape with a fault (the row keeps what it had).
  // A slot outside 0..7 is ignored.
  void SetShape(int32_t slot, const std::optional<TAxisShape>& shape);
  // The compiled shape the relay runs for a slot; null without a shape or outside 0..7.
  const TCompiledShape* CompiledShapeOf(int32_t slot) const noexcept;

  // The button map: one source for each of the virtual joystick's 16 buttons.
  static constexpr int kVirtualButtons = 16;
  using ButtonMap = std::array<TzrvButtonRec, kVirtualButtons>;
  ButtonMap& Buttons() noexcept { return buttons_; }
  const ButtonMap& Buttons() const noexcept { return buttons_; }
  void SetMapCount(int32_t n);
  void SetSwitchCount(int32_t n);
  int32_t MapCount() const noexcept { return static_cast<int32_t>(maps_.size()); }
  int32_t SwitchCount() const noexcept { return static_cast<int32_t>(groups_.size()); }

  // Array order; the index is the caller's to keep in range.
  TzrvMapRec& GetMap(int32_t i) { return maps_[static_cast<std::size_t>(i)]; }
  TzrvSwitchRec& GetSwitch(int32_t i) { return groups_[static_cast<std::size_t>(i)]; }
  const TzrvMapRec& GetMap(int32_t i) const { return maps_[static_cast<std::size_t>(i)]; }
  const TzrvSwitchRec& GetSwitch(int32_t i) const { return groups_[static_cast<std::size_t>(i)]; }

  // Append every element to its view and sort it; call once on an emptied view.
  void MapSort();
  void SwSort();

  // Sorted order; throw EStaleView when the view does not match its array, and
  // EStringListError for an index outside the view.
  TzrvMapRec& GetSortedMapP(int32_t i);
  TzrvSwitchRec& GetSortedSwP(int32_t i);

  // Comparators of the two views: negative puts a first.
  static int32_t CompareMaps(const TzrvMapRec& a, const TzrvMapRec& b) noexcept;
  static int32_t CompareSwitches(const TzrvSwitchRec& a, const TzrvSwitchRec& b) noexcept;

private:
  std::vector<TzrvMapRec> maps_;
  std::vector<int32_t> sortedMaps_;
  std::vector<TzrvSwitchRec> groups_;
  std::vector<int32_t> sortedGroups_;
  ButtonMap buttons_{};
  std::array<std::optional<TAxisShape>, kShapedAxes> shapes_{};
  std::array<TCompiledShape, kShapedAxes> compiled_{};
};

} // namespace zorvan
