#pragma once
// The relay's run-time state across a rebuild of its store: an edit of the rows or a switch
// of profile leaves the axes that did not change running, and the others picking up.
#include "MappingRows.h"
#include "UzrvMapping.h"
#include "VirtualJoy.h"

#include <cstdint>

namespace zorvan {

// Virtual axes that a record has had since the relay was last switched on, one bit per slot.
using HeldSlots = uint8_t;

// Carries the relay's run-time state from the store in force (previous) into one just rebuilt
// from the rows (fresh), so that an edit of one row leaves the others running as they were:
// - a record whose row kept its source (joystick, axis, inversion) keeps AwaitPickup,
//   IndicationLeft and LastValue;
// - while the relay is on, a record that takes a virtual axis over (a changed source, or a row
//   switched on) on a slot that a record has had waits for pickup at the value that axis holds
//   now (output), so the axis does not jump;
// - a switch group with the same joystick and button keeps its live member while that row is
//   still a member; the member stays on (with pickup when its source changed), Current follows
//   it. Otherwise the group starts as a save leaves it: every member off, Current 0.
// held gathers the slots of previous while the relay is on and is emptied while it is off.
void CarryRunState(TzrvMapping& fresh, TzrvMapping& previous, const TVirtualJoyState& output,
                   bool relayOn, HeldSlots& held);

// After a switch to a profile, each of its switch groups without a live member takes the one
// its rows show on, as a load does; while the relay is on it waits for pickup on a held slot.
void TakeUpShownMembers(TzrvMapping& store, const MappingRows& rows, const TVirtualJoyState& output,
                        bool relayOn, HeldSlots held);

} // namespace zorvan
