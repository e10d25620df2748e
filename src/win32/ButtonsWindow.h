#pragma once
// The button page as a window of its own: sixteen rows (source joystick, source button or hat
// direction, Scan, Clear, a live indicator), the virtual joystick's hat mode and axes, then
// hiding the mapped sticks and the line for SDL games, as far as the system honours them. It
// shows the model's button page and hands the user's edits to it.
#include "MainForm.h"
#include "PagePlacement.h"
#include "VerticalScroll.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <array>
#include <deque>
#include <string>
#include <vector>

namespace zorvan::win32 {

class ButtonsWindow {
public:
  ButtonsWindow(MainForm& form, HINSTANCE instance, HWND owner);
  ~ButtonsWindow();
  ButtonsWindow(const ButtonsWindow&) = delete;
  ButtonsWindow& operator=(const ButtonsWindow&) = delete;

  HWND Handle() const noexcept { return window_; }
  // Opens the page beside its owner or centred on it, inside the monitor's work area; a page
  // taller than that scrolls.
  void Show();
  // Scrolls the page's content to a place, in pixels from its top (clamped).
  void ScrollTo(int position);
  void SetJoystickItems(const std::vector<std::string>& items);
  void ShowRows(const ButtonRows& rows);
  void ShowScanCaption(int row, const char* caption);
  void ShowSdlIgnoreLine(const std::string& line);
  void ShowHeld(const MainForm& form);

  HWND SourceJoy(int row) const { return rows_.at(static_cast<size_t>(row)).joy; }
  HWND Source(int row) const { return rows_.at(static_cast<size_t>(row)).source; }
  HWND Scan(int row) const { return rows_.at(static_cast<size_t>(row)).scan; }
  HWND Clear(int row) const { return rows_.at(static_cast<size_t>(row)).clear; }
  HWND HatMode() const { return hatMode_; }
  HWND Axis(int slot) const { return axes_.at(static_cast<size_t>(slot)); }
  HWND HideSticks() const { return hideSticks_; }
  HWND SdlIgnoreLine() const { return sdlLine_; }

private:
  // A control's place in 96-dpi units, laid out anew when the DPI changes.
  struct Placed {
    HWND control;
    int x, y, width, height;
    bool list;
  };
  struct Row {
    HWND joy = nullptr, source = nullptr, scan = nullptr, clear = nullptr, held = nullptr;
    bool lit = false;
  };
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  HWND Make(const wchar_t* cls, DWORD style, const std::string& text, int x, int y, int width, int height,
            int id, const char* tip);
  struct Outer {
    int width, height;
  };
  // The window's size with the whole content in view.
  Outer OuterSize() const;
  void Place();
  void Apply(const PagePlace& place);
  void DpiChanged(int dpi, const RECT& suggested);
  void Command(int id, int code);
  VirtualJoyOptions ShownOptions() const;
  int Scale(int value) const noexcept { return MulDiv(value, dpi_, 96); }

  MainForm& form_;
  HINSTANCE instance_;
  HWND window_ = nullptr;
  HWND tips_ = nullptr;
  HFONT font_ = nullptr;
  int dpi_ = 96;
  std::array<Row, kButtonRowCount> rows_{};
  std::vector<Placed> placed_;
  HWND hatMode_ = nullptr;
  std::array<HWND, 8> axes_{};
  HWND hideSticks_ = nullptr;
  HWND sdlLine_ = nullptr;
  std::deque<std::wstring> tipTexts_; // the hints point into these: a deque never moves them
  int showing_ = 0;
  VerticalScroll scroll_;
};

} // namespace zorvan::win32
