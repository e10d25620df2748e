#pragma once
// The general-settings controls as the window has them: three spin edits (a set value is held
// within the range, text that is not a whole number reads as the minimum), a free text edit,
// and the relay toggle, which records the interval it started the timer with.
#include "SettingsFile.h"

#include <string>

namespace zorvan::test {

struct FakeSpinEdit {
  int32_t minValue = 0;
  int32_t maxValue = 0;
  std::string text; // what the control shows; the user may type anything

  void SetValue(int32_t value);
  int32_t Value() const;
};

class FakeGeneralControls : public GeneralControls {
public:
  // The window's ranges, and its initial empty fields.
  FakeSpinEdit pollInterval{1, 1000, "1"};
  FakeSpinEdit switchThreshold{0, 100, "0"};
  FakeSpinEdit indicationCounter{0, 100, "0"};
  std::string indicationStepText;
  bool active = false;
  int toggles = 0;
  bool timerEnabled = false;
  int32_t timerInterval = 0;
  VirtualJoyOptions deviceOptions;

  void SetPollInterval(int32_t value) override { pollInterval.SetValue(value); }
  int32_t PollInterval() override { return pollInterval.Value(); }
  void SetSwitchThreshold(int32_t value) override { switchThreshold.SetValue(value); }
  int32_t SwitchThreshold() override { return switchThreshold.Value(); }
  void SetIndicationCounter(int32_t value) override { indicationCounter.SetValue(value); }
  int32_t IndicationCounter() override { return indicationCounter.Value(); }
  void SetIndicationStepText(const std::string& text) override { indicationStepText = text; }
  std::string IndicationStepText() override { return indicationStepText; }
  bool Active() override { return active; }
  void ToggleActive() override;
  void SetDeviceOptions(const VirtualJoyOptions& options) override { deviceOptions = options; }
  VirtualJoyOptions DeviceOptions() override { return deviceOptions; }
};

} // namespace zorvan::test
