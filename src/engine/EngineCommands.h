#pragma once
// What the window tells the relay engine: values, applied between two passes. The engine keeps
// its own copy of each; nothing the window holds is read by a pass.
#include "MappingRows.h"
#include "RelayPhase.h"
#include "UzrvMapping.h"
#include "VirtualJoy.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zorvan {

// A profile as the relay runs it: its store compiled from its rows, the rows themselves (a
// switch to it takes the group members they show on), and its step button.
struct EngineProfile {
  std::shared_ptr<const TzrvMapping> store; // never changed once made: both threads read it
  MappingRows rows;
  int32_t stepJoy = -1;
  int32_t stepButton = -1; // -1: none
};

namespace engine_command {

struct Relay {
  bool on = false;
};
struct PollInterval {
  int32_t ms = 1;
};
// The general values as the relay takes them (a save or a load derives them).
struct Values {
  RelayValues values;
};
// The joystick the status area shows (-1: none), and whether anyone can see it.
struct Status {
  int32_t shown = -1;
  bool seen = true;
};
struct HideSticks {
  bool on = false;
};
// A learning press is waited for on the joystick (-1: learning ends). The engine answers
// with the arming number that its outcome names.
struct Learn {
  enum class Page : uint8_t { Axes, Buttons };
  Page page = Page::Axes;
  int32_t joystick = -1;
};
// The step button is waited for: the next new press on any joystick but `passOver` (the
// virtual joystick, whose buttons echo the relayed ones). Off ends learning.
struct LearnStep {
  bool on = false;
  int32_t passOver = -1;
};
// The buttons of every joystick as start-up read them: no press is counted for a button
// already held.
struct ButtonMemory {
  std::vector<uint32_t> buttons;
};
// Every profile, in the window's order. How the one in use becomes the relay's live store:
// - Loaded: `active` is taken as it is, with the run-time state a load gave it;
// - Edited: the engine's profile in use takes its new store with its run-time state carried
//   over (an edit of the rows); `active` is not read, since a step may have moved the engine on;
// - Switched: the engine switches to `active` as a step press does;
// - Renumbered: a profile before the one in use went, which is now `active`; its live store
//   stays as it is.
struct Profiles {
  enum class Use : uint8_t { Loaded, Edited, Switched, Renumbered };
  std::vector<EngineProfile> profiles;
  int32_t active = 0;
  Use use = Use::Edited;
};

} // namespace engine_command

} // namespace zorvan
