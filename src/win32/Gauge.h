#pragma once
// The bar gauge of the status area as a window of its own: a black frame, a black bar over
// white, and the percentage in black over the empty part and white over the bar.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>

namespace zorvan::win32 {

// Registers the class once; the window takes its font from WM_SETFONT like the others.
const wchar_t* GaugeClass(HINSTANCE instance);

// A refused range (min above max) leaves the gauge as it was and returns false.
bool SetGaugeRange(HWND gauge, int32_t min, int32_t max);
void SetGaugeProgress(HWND gauge, int32_t value);
// Neither bar nor percentage until the next progress: no joystick is shown.
void ClearGauge(HWND gauge);
bool GaugeBlank(HWND gauge);

} // namespace zorvan::win32
