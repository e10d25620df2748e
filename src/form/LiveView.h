#pragma once
// The live view: what the virtual joystick was last sent (its eight axes, sixteen buttons and,
// in hat mode, the hat) with the state of the row behind each axis, as every face shows it. A
// face takes the figures at its display rate; a frame hands over only what changed, so a still
// joystick costs the window nothing.
#include "RelayEngine.h"

#include <array>
#include <cstdint>
#include <string>

namespace zorvan {

// What the row that drives a virtual axis is doing (RelayPhase's states).
enum class LiveAxisState : uint8_t { Unmapped, Off, Following, Indicating, WaitingForPickup };

// Whether what is shown reaches a game.
enum class LiveSending : uint8_t { Relaying, RelayOff, NoDevice };

struct LiveFigures {
  static constexpr int kAxes = TVirtualJoyState::kAnalogCount;
  static constexpr int kButtons = TVirtualJoyState::kDigitalCount;
  std::array<int32_t, kAxes> axes{};
  std::array<LiveAxisState, kAxes> states{};
  uint16_t buttons = 0; // bit i for button i
  bool hatMode = false;
  // In hat mode: the hat's direction as the four hat buttons make it, -1 centred, else
  // 0 (up) to 7 (up left) clockwise.
  int32_t hat = -1;
  LiveSending sending = LiveSending::NoDevice;
  bool operator==(const LiveFigures&) const = default;
};

LiveFigures MakeLiveFigures(const RelayEngine::Published& published, bool hatMode) noexcept;

// The direction of a hat position (x -1 left, y -1 up): -1 centred, else 0 (up) to 7 (up left).
int32_t HatDirectionOf(int32_t x, int32_t y) noexcept;

namespace live_view {

inline constexpr const char* kTitle = "Virtual Joystick Output";
inline constexpr const char* kAxesGroup = "Axes";
inline constexpr const char* kButtonsGroup = "Buttons";
inline constexpr const char* kAxisNames[LiveFigures::kAxes] = {"X Axis",     "Y Axis",     "Z Axis", "X Rotation",
                                                               "Y Rotation", "Z Rotation", "Slider", "Dial"};
inline constexpr const char* kValueTip = "The value the virtual joystick was last sent (0 to 65535)";
inline constexpr const char* kStateTip =
    "What the row does: on, indicating after a switch, or waiting for pickup until its source comes near";
inline constexpr const char* kButtonTip = "Lit while the virtual button is held";
inline constexpr const char* kHatLabel = "Hat:";
inline constexpr const char* kHatTip = "In hat mode buttons 13 to 16 drive the hat";
inline constexpr const char* kHeld = "\u25CF";     // a filled circle, as on the button page
inline constexpr const char* kReleased = "\u25CB"; // an empty one

// "Off", "On", "Indicating", "Waiting for pickup"; empty for an axis no row maps.
const char* StateText(LiveAxisState state) noexcept;
// "Centred", "Up", "Up Right", ... "Up Left".
const char* HatText(int32_t hat) noexcept;
// "1" .. "16".
std::string ButtonCaption(int button);
const char* SendingText(LiveSending sending) noexcept;

} // namespace live_view

// What a face last showed of the live view, so that a frame shows only what changed.
class LiveDisplay {
public:
  // The widgets were made or set by other means: the next frame sets everything.
  void Forget() noexcept { shown_ = false; }

  // Calls showAxis(axis, value, state), showButton(button, held), showHat(hatMode, hat) and
  // showSending(sending) for what differs from the last frame.
  template <class ShowAxis, class ShowButton, class ShowHat, class ShowSending>
  void TakeFrame(const LiveFigures& now, ShowAxis&& showAxis, ShowButton&& showButton, ShowHat&& showHat,
                 ShowSending&& showSending);

private:
  LiveFigures last_;
  bool shown_ = false;
};

template <class ShowAxis, class ShowButton, class ShowHat, class ShowSending>
void LiveDisplay::TakeFrame(const LiveFigures& now, ShowAxis&& showAxis, ShowButton&& showButton,
                            ShowHat&& showHat, ShowSending&& showSending) {
  if (shown_ && now == last_) return;
  for (int a = 0; a < LiveFigures::kAxes; ++a) {
    const auto i = static_cast<size_t>(a);
    if (!shown_ || now.axes[i] != last_.axes[i] || now.states[i] != last_.states[i])
      showAxis(a, now.axes[i], now.states[i]);
  }
  for (int b = 0; b < LiveFigures::kButtons; ++b) {
    const bool held = (now.buttons >> b & 1u) != 0;
    if (!shown_ || held != ((last_.buttons >> b & 1u) != 0)) showButton(b, held);
  }
  if (!shown_ || now.hatMode != last_.hatMode || now.hat != last_.hat) showHat(now.hatMode, now.hat);
  if (!shown_ || now.sending != last_.sending) showSending(now.sending);
  last_ = now;
  shown_ = true;
}

} // namespace zorvan
