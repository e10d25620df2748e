#pragma once
// What the form model asks of a face (the Qt window, the Win32 dialog, a test's fake). Every
// call only shows: the face decides nothing and calls the model back only for the user's own
// commands, never while it shows what it was told.
#include "JoystickItems.h"
#include "MappingRows.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvan {

// What the user wants done with unsaved changes when the window closes.
enum class UnsavedAnswer { Save, Discard, Cancel };

// The figures of the joystick the status area shows.
struct StatusFigures {
  struct Range {
    int32_t min = 0, max = 0;
  };
  std::array<Range, 6> axes{}; // X, Y, Z, R, U, V
  uint32_t manufacturer = 0, product = 0, axisCount = 0, buttonCount = 0;
};

// The profile strip.
struct ProfileStrip {
  std::vector<std::string> titles; // the list's items
  int32_t active = 0;
  std::string name;    // the name field: the title of the one in use
  std::string program; // its program name
  bool canDelete = false;
  std::string stepButton;               // "Btn07 on ID 1", or "" for none
  const char* stepScanCaption = "Scan"; // one of the model's captions
  bool canClearStep = false;
};

class FormView {
public:
  virtual ~FormView() = default;

  // The items of every joystick list: the status area's, the target's, the rows' and the
  // button page's. Shown again whenever one changes; the lists keep their selections.
  virtual void ShowJoystickItems(const std::vector<JoystickItem>& items) = 0;
  // -1: no selection.
  virtual void ShowShownJoystick(int32_t index) = 0;
  virtual void ShowTarget(int32_t index) = 0;

  // An axis row's controls, its On box included.
  virtual void ShowRow(int row, const MappingRow& values) = 0;
  // An axis row's Scan button; the text is one of the model's captions.
  virtual void ShowRowScanCaption(int row, const char* caption) = 0;

  // The button page.
  virtual void ShowButtonRows(const ButtonRows& rows) = 0;
  virtual void ShowButtonScanCaption(int row, const char* caption) = 0;
  // The line that keeps games reading sticks through SDL off the mapped sticks; "" for none.
  virtual void ShowSdlIgnoreLine(const std::string& line) = 0;
  // The same as a Steam launch option that also keeps Proton off the sticks' hidraw nodes
  // (SDL's list, PROTON_DISABLE_HIDRAW=1, %command%); "" for none. A face whose games run under
  // no Proton shows the line above instead.
  virtual void ShowGameLaunchLine(const std::string& /*line*/) {}
  // The rule that hides sticks from games for good: the sticks it may name, which are ticked,
  // and what is installed. A face without udev shows none of it.
  struct HideRuleView {
    std::vector<std::string> sticks; // "ID n: name", one per remembered stick a rule can name
    std::vector<bool> chosen;
    bool installed = false;
    std::string state; // what is installed, or what to do instead
  };
  virtual void ShowHideRule(const HideRuleView& /*view*/) {}

  // The general settings, as text.
  struct GeneralTexts {
    std::string pollInterval, switchThreshold, indicationCounter, indicationStep;
  };
  virtual void ShowGeneralTexts(const GeneralTexts& texts) = 0;

  // The status area. Live positions and the rows' On notices are not pushed: the face takes
  // them from the model's HeldDisplay at its own display rate.
  virtual void ShowStatusFigures(const StatusFigures& figures) = 0;
  // No joystick is shown: the labels and bars show nothing, of no joystick.
  virtual void ClearStatusFigures() = 0;
  // The remembered name of the shown joystick while it is absent ("" for none), and whether
  // Forget can act.
  virtual void ShowRemembered(const std::string& text, bool canForget) = 0;

  // The relay's switch and its caption (what a click does).
  virtual void ShowRelay(bool on, const char* caption) = 0;
  // The tick: a period in milliseconds, or stopped.
  virtual void RunTicks(int32_t intervalMs) = 0;
  virtual void StopTicks() = 0;

  // The line under the status area about the virtual joystick; "" hides it.
  virtual void ShowDeviceLine(const std::string& text) = 0;
  // The window's title mark.
  virtual void ShowUnsaved(bool unsaved) = 0;
  // Where the settings file is, once it is known.
  virtual void ShowSettingsFile(const std::string& path) = 0;
  virtual void ShowProfiles(const ProfileStrip& strip) = 0;

  // Questions.
  virtual bool AskDeleteProfile(const std::string& profile) = 0;
  virtual UnsavedAnswer AskUnsaved() = 0;
};

} // namespace zorvan
