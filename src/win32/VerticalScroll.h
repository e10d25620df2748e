#pragma once
// A window's client area that shows a taller content by scrolling it vertically: the bar shows
// only while the content is taller than the client area; the bar, the mouse wheel and a control
// taking the focus (by Tab or a click) move the content, which is the window's children.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace zorvan::win32 {

class VerticalScroll {
public:
  VerticalScroll() = default;
  VerticalScroll(const VerticalScroll&) = delete;
  VerticalScroll& operator=(const VerticalScroll&) = delete;

  // The window whose children scroll; once it exists.
  void Attach(HWND window) noexcept { window_ = window; }
  // Every tab stop of the window brings itself into view when it takes the focus.
  void FollowFocus();
  // In pixels: the content's height, an arrow's step, and the room kept between a control
  // brought into view and the client area's edge. Sets the bar for the client area as it is now.
  void SetContent(int height, int line, int margin);
  // Pixels of content above the client area.
  int Position() const noexcept { return scrolled_; }
  // Scrolls the content to a place, in pixels from its top (clamped).
  void ScrollTo(int position);
  void ScrollIntoView(HWND control);
  // WM_VSCROLL and WM_MOUSEWHEEL; false for any other message.
  bool Handle(UINT message, WPARAM wParam);

private:
  static LRESULT CALLBACK FocusProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR self);
  void Scrolled(int code);
  int ClientHeight() const;

  HWND window_ = nullptr;
  int content_ = 0, line_ = 1, margin_ = 0;
  int scrolled_ = 0;
};

} // namespace zorvan::win32
