#pragma once
// The texts the model hands to a face, so that every face says the same.
#include "TrayRelay.h"

#include <cstdint>
#include <string>

namespace zorvan::texts {

// The Source Axis lists' items.
inline constexpr const char* kSourceAxes[6] = {"X", "Y", "Z", "R", "U", "V"};
inline constexpr const char* kScan = "Scan";
inline constexpr const char* kPress = "Press"; // a Scan button while it learns
// The relay switch's caption says what a click does.
inline constexpr const char* kRelayOn = "On";
inline constexpr const char* kRelayOff = "Off";
// Both pages' Scan without a joystick to learn from.
inline constexpr const char* kScanNeedsJoystick =
    "Choose the row's Source Joy first: Scan learns from the next press on that joystick.";
inline constexpr const char* kUnsavedQuestion =
    "The mappings or settings have changed since they were last saved. Save them before closing?";
inline constexpr const char* kNotConnected = "Not connected: ";
inline constexpr const char* kSettingsFileHint = "Settings file: ";

// The program's own virtual joystick in the joystick lists, and why it is no source.
inline constexpr const char* kOwnJoystickMark = " (Zorvan's own)";
inline constexpr const char* kOwnJoystickRefused =
    "This is Zorvan's own virtual joystick: it shows what Zorvan sends, so it cannot be a source. "
    "Choose a physical joystick.";
inline std::string OwnJoystickInFile(int32_t id) {
  return "The settings name ID " + std::to_string(id) +
         ", Zorvan's own virtual joystick, as a source. Nothing is relayed from it: choose a "
         "physical joystick in its place.";
}

// A list's hint with the whole of its chosen item, for a box too narrow to show it.
inline std::string HintWithItem(const std::string& hint, const std::string& item) {
  return item.empty() ? hint : hint + "\n" + item;
}

// The notification-area icon's menu and hint.
inline constexpr const char* kTrayRelay = "Relay on";
inline constexpr const char* kTrayShow = "Show window";
inline constexpr const char* kTrayHide = "Hide window";
inline constexpr const char* kTrayQuit = "Quit";
inline std::string TrayHint(TrayRelay relay, const std::string& settingsFile) {
  std::string hint = relay == TrayRelay::Off  ? "Zorvan: relay off"
                     : relay == TrayRelay::On ? "Zorvan: relay on"
                                              : "Zorvan: relay on, with nowhere to send: no virtual joystick";
  if (!settingsFile.empty()) hint += std::string("\n") + kSettingsFileHint + settingsFile;
  return hint;
}

inline std::string DeleteProfileQuestion(const std::string& profile) {
  return "Delete the profile \"" + profile + "\" with its mapping?";
}

} // namespace zorvan::texts
