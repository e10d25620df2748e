#include "VerticalScroll.h"

#include <commctrl.h>

#include <algorithm>

namespace zorvan::win32 {

int VerticalScroll::ClientHeight() const {
  RECT client{};
  GetClientRect(window_, &client);
  return client.bottom;
}

void VerticalScroll::FollowFocus() {
  for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    if ((GetWindowLongPtrW(child, GWL_STYLE) & WS_TABSTOP) != 0)
      SetWindowSubclass(child, FocusProcedure, 0, reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CALLBACK VerticalScroll::FocusProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                DWORD_PTR self) {
  if (message == WM_NCDESTROY) RemoveWindowSubclass(control, FocusProcedure, 0);
  const LRESULT result = DefSubclassProc(control, message, wParam, lParam);
  if (message == WM_SETFOCUS) reinterpret_cast<VerticalScroll*>(self)->ScrollIntoView(control);
  return result;
}

void VerticalScroll::SetContent(int height, int line, int margin) {
  content_ = height;
  line_ = std::max(line, 1);
  margin_ = margin;
  SCROLLINFO bar{};
  bar.cbSize = sizeof bar;
  bar.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  bar.nMax = height - 1;
  bar.nPage = static_cast<UINT>(std::max(ClientHeight(), 0));
  bar.nPos = scrolled_;
  SetScrollInfo(window_, SB_VERT, &bar, TRUE);
  // The content or the client area may have shrunk: the place is held inside the new range.
  ScrollTo(scrolled_);
}

void VerticalScroll::ScrollTo(int position) {
  position = std::clamp(position, 0, std::max(content_ - ClientHeight(), 0));
  if (position == scrolled_) return;
  ScrollWindowEx(window_, 0, scrolled_ - position, nullptr, nullptr, nullptr, nullptr,
                 SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
  scrolled_ = position;
  SetScrollPos(window_, SB_VERT, position, TRUE);
}

void VerticalScroll::ScrollIntoView(HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
  const int bottom = ClientHeight();
  if (r.top < margin_) ScrollTo(scrolled_ + r.top - margin_);
  else if (r.bottom > bottom - margin_) ScrollTo(scrolled_ + r.bottom - bottom + margin_);
}

void VerticalScroll::Scrolled(int code) {
  SCROLLINFO bar{};
  bar.cbSize = sizeof bar;
  bar.fMask = SIF_TRACKPOS;
  GetScrollInfo(window_, SB_VERT, &bar);
  const int page = ClientHeight();
  switch (code) {
  case SB_LINEUP: ScrollTo(scrolled_ - line_); break;
  case SB_LINEDOWN: ScrollTo(scrolled_ + line_); break;
  case SB_PAGEUP: ScrollTo(scrolled_ - page); break;
  case SB_PAGEDOWN: ScrollTo(scrolled_ + page); break;
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION: ScrollTo(bar.nTrackPos); break;
  case SB_TOP: ScrollTo(0); break;
  case SB_BOTTOM: ScrollTo(content_); break;
  default: break;
  }
}

bool VerticalScroll::Handle(UINT message, WPARAM wParam) {
  switch (message) {
  case WM_VSCROLL: Scrolled(LOWORD(wParam)); return true;
  case WM_MOUSEWHEEL: ScrollTo(scrolled_ - GET_WHEEL_DELTA_WPARAM(wParam) * 3 * line_ / WHEEL_DELTA); return true;
  default: return false;
  }
}

} // namespace zorvan::win32
