#pragma once
// What the Win32 windows need alike: the monitor's DPI and work area, the window's face at a
// size, hints, their window classes, and the object a window procedure serves.
#include "PagePlacement.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace zorvan::win32 {

// The monitor's DPI for a window (per monitor where the system can say).
int DpiOf(HWND window);
// The part of a monitor that windows may take: all of it but the taskbar's.
ScreenBox WorkAreaOf(HMONITOR monitor);
// The face the window was laid out for, at points for dpi; the system maps it to its nearest.
HFONT MakeFaceFont(double points, int dpi);
// A hint window for owner's controls.
HWND MakeTips(HWND owner, HINSTANCE instance);
// control's hint; text must outlive the hint (LPSTR_TEXTCALLBACKW asks the owner each time).
void AddTip(HWND tips, HWND owner, HWND control, wchar_t* text);

// A drop-down list's closed height, in pixels: a list sizes itself by its font alone, which at
// high DPI leaves it shorter than the buttons and edits of its row.
void SetClosedListHeight(HWND list, int height);

// Registers a window class of the program's (once per process): the arrow, the dialog face
// colour, and the program's icon as asked (the resource with id 1).
enum class ClassIcon { None, Large, LargeAndSmall };
void RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure, ClassIcon icon);

// The object whose window this is: the one CreateWindowExW was given, kept at WM_NCCREATE.
template <class Window> Window* WindowObject(HWND window, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

} // namespace zorvan::win32
