#pragma once
// The profile strip under the general settings, which the window description does not hold:
// its places, captions and hints, for every face.
namespace zorvan::profile_strip {

enum class Kind { List, Edit, Field, Button, Label }; // a field is an edit that only shows

struct Control {
  Kind kind;
  const char* name; // none for the label
  int x, y, width, height;
  const char* text;
  const char* tip;
  const char* placeholder;
};

inline constexpr const char* kTitle = "Profile";
inline constexpr const char* kGroupName = "GroupBoxProfiles";
inline constexpr int kHeight = 96;

// In keyboard order; the indexes below name the ones a face binds.
inline constexpr Control kControls[] = {
    {Kind::List, "cbProfile", 8, 16, 140, 21, nullptr, "The mapping in use; choosing one shows its rows", nullptr},
    {Kind::Edit, "eProfileName", 154, 16, 120, 21, nullptr, "A new name for the profile, given by Rename", nullptr},
    {Kind::Button, "pbRenameProfile", 280, 16, 56, 21, "Rename", nullptr, nullptr},
    {Kind::Button, "pbNewProfile", 340, 16, 50, 21, "New", "A copy of the profile in use", nullptr},
    {Kind::Button, "pbDeleteProfile", 394, 16, 56, 21, "Delete", nullptr, nullptr},
    {Kind::Label, nullptr, 8, 44, 60, 17, "Program:", nullptr, nullptr},
    {Kind::Edit, "eProgram", 70, 42, 204, 21, nullptr, "While a program of this name runs, this profile is in use", "none"},
    {Kind::Button, "pbShapes", 280, 42, 56, 21, "Shapes",
     "Shape an axis row: a second source to merge, deadzones and a response curve", nullptr},
    {Kind::Button, "pbLiveView", 394, 42, 56, 21, "Output",
     "Watch what the game sees: the virtual joystick's axes and buttons", nullptr},
    {Kind::Label, nullptr, 8, 70, 62, 17, "Step with:", nullptr, nullptr},
    {Kind::Field, "eStepButton", 70, 68, 204, 21, nullptr,
     "While the relay is on, this button steps to the next profile", "none"},
    {Kind::Button, "pbScanStep", 280, 68, 56, 21, "Scan", "Learn the step button from the next button pressed on any joystick", nullptr},
    {Kind::Button, "pbClearStep", 340, 68, 50, 21, "Clear", "This profile gets no step button", nullptr},
};
enum Index { kList, kName, kRename, kNew, kDelete, kProgramLabel, kProgram, kShapes, kLiveView, kStepLabel, kStep, kScanStep, kClearStep };

} // namespace zorvan::profile_strip
