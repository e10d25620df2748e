#include "LiveView.h"

#include "VirtualJoyBlock.h"
#include "VirtualJoyProtocol.h"

namespace zorvan {

namespace {

LiveAxisState StateOf(const RelayEngine::Published::AxisRun& run) noexcept {
  if (!run.mapped) return LiveAxisState::Unmapped;
  if (!run.on) return LiveAxisState::Off;
  // An indication runs before the pickup that the switch also armed.
  if (run.indicationLeft > 0) return LiveAxisState::Indicating;
  if (run.awaitPickup) return LiveAxisState::WaitingForPickup;
  return LiveAxisState::Following;
}

} // namespace

int32_t HatDirectionOf(int32_t x, int32_t y) noexcept {
  // Clockwise from up, as the hat's directions are counted; x is -1 left, y is -1 up.
  static constexpr int32_t kDirection[3][3] = {{7, 0, 1}, {6, -1, 2}, {5, 4, 3}};
  if (x < -1 || x > 1 || y < -1 || y > 1) return -1;
  return kDirection[y + 1][x + 1];
}

LiveFigures MakeLiveFigures(const RelayEngine::Published& published, bool hatMode) noexcept {
  LiveFigures figures;
  // Read as the device reads the block, so that the view shows what a game sees: an
  // indication's overshoot held within the range, the hat from its four buttons.
  BlockValues values;
  const TVirtualJoyState& output = published.output;
  if (ReadStateBlock(VirtualJoyProtocol::kSetStateCode, output.Data(), TVirtualJoyState::kSize, values) !=
      BlockOutcome::Applied)
    values = {};
  for (int a = 0; a < LiveFigures::kAxes; ++a) {
    const auto i = static_cast<size_t>(a);
    figures.axes[i] = values.axes[i];
    figures.states[i] = StateOf(published.axes[i]);
  }
  static_assert(LiveFigures::kButtons <= 16);
  figures.buttons = static_cast<uint16_t>(values.digital & ((1u << LiveFigures::kButtons) - 1u));
  figures.hatMode = hatMode;
  if (hatMode) {
    const HatPosition hat = HatOf(values);
    figures.hat = HatDirectionOf(hat.x, hat.y);
  }
  figures.sending = !published.deviceOpen ? LiveSending::NoDevice
                    : published.relayOn   ? LiveSending::Relaying
                                          : LiveSending::RelayOff;
  return figures;
}

namespace live_view {

const char* StateText(LiveAxisState state) noexcept {
  switch (state) {
  case LiveAxisState::Unmapped: return "";
  case LiveAxisState::Off: return "Off";
  case LiveAxisState::Following: return "On";
  case LiveAxisState::Indicating: return "Indicating";
  case LiveAxisState::WaitingForPickup: return "Waiting for pickup";
  }
  return "";
}

const char* HatText(int32_t hat) noexcept {
  static constexpr const char* kDirections[8] = {"Up",   "Up Right",  "Right", "Down Right",
                                                 "Down", "Down Left", "Left",  "Up Left"};
  return hat >= 0 && hat < 8 ? kDirections[hat] : "Centred";
}

std::string ButtonCaption(int button) { return std::to_string(button + 1); }

const char* SendingText(LiveSending sending) noexcept {
  switch (sending) {
  case LiveSending::Relaying: return "The relay is on: the game sees these values.";
  case LiveSending::RelayOff: return "The relay is off: the virtual joystick keeps these values.";
  case LiveSending::NoDevice: return "No virtual joystick: nothing reaches a game.";
  }
  return "";
}

} // namespace live_view

} // namespace zorvan
