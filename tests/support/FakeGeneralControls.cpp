#include "FakeGeneralControls.h"

#include "TextFormats.h"

#include <algorithm>

namespace zorvan::test {

void FakeSpinEdit::SetValue(int32_t value) {
  text = std::to_string(std::clamp(value, minValue, maxValue));
}

int32_t FakeSpinEdit::Value() const { return StrToIntDef(text, minValue); }

void FakeGeneralControls::ToggleActive() {
  timerEnabled = false;
  active = !active;
  ++toggles;
  timerInterval = PollInterval();
  timerEnabled = true;
}

} // namespace zorvan::test
