#include "RunCarry.h"

#include <array>

namespace zorvan {

namespace {

bool IsRow(int32_t row) noexcept { return row >= 0 && row < kMappingRowCount; }

constexpr HeldSlots SlotBit(int32_t slot) noexcept {
  return static_cast<HeldSlots>(1u << static_cast<unsigned>(slot));
}

bool SameSource(const TzrvMapRec& a, const TzrvMapRec& b) noexcept {
  return a.SourceJoy == b.SourceJoy && a.SourceAxis == b.SourceAxis && a.Invert == b.Invert;
}

// The record in array order that last names each slot (the one the rows show), or -1.
std::array<int32_t, kMappingRowCount> RecordBySlot(TzrvMapping& mapping) {
  std::array<int32_t, kMappingRowCount> bySlot;
  bySlot.fill(-1);
  for (int32_t i = 0; i < mapping.MapCount(); ++i) {
    const int32_t slot = mapping.GetMap(i).TargetAxis;
    if (IsRow(slot)) bySlot[static_cast<size_t>(slot)] = i;
  }
  return bySlot;
}

} // namespace

void CarryRunState(TzrvMapping& fresh, TzrvMapping& previous, const TVirtualJoyState& output,
                   bool relayOn, HeldSlots& held) {
  if (!relayOn) held = 0;
  const auto before = RecordBySlot(previous);
  for (size_t slot = 0; slot < before.size(); ++slot)
    if (relayOn && before[slot] != -1) held |= SlotBit(static_cast<int32_t>(slot));

  const auto takeOver = [&](TzrvMapRec& rec) {
    if (!relayOn || !IsRow(rec.TargetAxis) || (held & SlotBit(rec.TargetAxis)) == 0) return;
    rec.AwaitPickup = true;
    rec.IndicationLeft = 0;
    rec.LastValue = output.Analog(rec.TargetAxis);
  };
  const auto previousOf = [&](const TzrvMapRec& rec) -> TzrvMapRec* {
    const int32_t i = before[static_cast<size_t>(rec.TargetAxis)];
    return i == -1 ? nullptr : &previous.GetMap(i);
  };

  std::vector<bool> grouped(static_cast<size_t>(fresh.MapCount()), false);
  for (int32_t g = 0; g < fresh.SwitchCount(); ++g)
    for (const int32_t m : fresh.GetSwitch(g).Members)
      if (m >= 0 && m < fresh.MapCount()) grouped[static_cast<size_t>(m)] = true;

  for (int32_t i = 0; i < fresh.MapCount(); ++i) {
    TzrvMapRec& rec = fresh.GetMap(i);
    if (!IsRow(rec.TargetAxis)) continue;
    const TzrvMapRec* old = previousOf(rec);
    const bool kept = old && SameSource(*old, rec);
    if (kept) {
      rec.AwaitPickup = old->AwaitPickup;
      rec.IndicationLeft = old->IndicationLeft;
      rec.LastValue = old->LastValue;
    }
    // A grouped record's On is the group's to give, below.
    if (!grouped[static_cast<size_t>(i)] && rec.On && !(kept && old->On)) takeOver(rec);
  }

  for (int32_t g = 0; g < fresh.SwitchCount(); ++g) {
    TzrvSwitchRec& group = fresh.GetSwitch(g);
    const TzrvSwitchRec* was = nullptr;
    for (int32_t p = 0; p < previous.SwitchCount() && !was; ++p) {
      const TzrvSwitchRec& candidate = previous.GetSwitch(p);
      if (candidate.SourceJoy == group.SourceJoy && candidate.Button == group.Button)
        was = &candidate;
    }
    if (!was || was->Current < 0 || static_cast<size_t>(was->Current) >= was->Members.size())
      continue;
    const int32_t liveAt = was->Members[static_cast<size_t>(was->Current)];
    if (liveAt < 0 || liveAt >= previous.MapCount()) continue;
    const TzrvMapRec& live = previous.GetMap(liveAt);
    if (!live.On) continue;
    for (size_t k = 0; k < group.Members.size(); ++k) {
      const int32_t m = group.Members[k];
      if (m < 0 || m >= fresh.MapCount()) continue;
      TzrvMapRec& rec = fresh.GetMap(m);
      if (rec.TargetAxis != live.TargetAxis) continue;
      group.Current = static_cast<int32_t>(k);
      rec.On = true;
      if (!SameSource(live, rec)) takeOver(rec);
      break;
    }
  }
}


void TakeUpShownMembers(TzrvMapping& store, const MappingRows& rows, const TVirtualJoyState& output,
                        bool relayOn, HeldSlots held) {
  for (int32_t g = 0; g < store.SwitchCount(); ++g) {
    TzrvSwitchRec& group = store.GetSwitch(g);
    bool live = false;
    for (const int32_t m : group.Members) live = live || store.GetMap(m).On;
    if (live) continue;
    for (size_t k = 0; k < group.Members.size(); ++k) {
      TzrvMapRec& rec = store.GetMap(group.Members[k]);
      if (rec.TargetAxis < 0 || rec.TargetAxis >= kMappingRowCount) continue;
      if (!rows.rows[static_cast<size_t>(rec.TargetAxis)].onChecked) continue;
      group.Current = static_cast<int32_t>(k);
      rec.On = true;
      const HeldSlots bit = static_cast<HeldSlots>(1u << static_cast<uint32_t>(rec.TargetAxis));
      if (relayOn && (held & bit) != 0) {
        rec.AwaitPickup = true;
        rec.LastValue = output.Analog(rec.TargetAxis);
      }
      break;
    }
  }
}

} // namespace zorvan
