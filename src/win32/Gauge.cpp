#include "Gauge.h"

#include "GaugeScale.h"

#include <algorithm>
#include <string>

namespace zorvan::win32 {

namespace {

struct GaugeState {
  int32_t min = 0, max = 100, progress = 0;
  bool blank = false;
  HFONT font = nullptr;
};

GaugeState* StateOf(HWND gauge) { return reinterpret_cast<GaugeState*>(GetWindowLongPtrW(gauge, 0)); }

void Paint(HWND gauge, const GaugeState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(gauge, &ps);
  RECT outer;
  GetClientRect(gauge, &outer);
  FillRect(dc, &outer, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  RECT inner = {outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1};
  FillRect(dc, &inner, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (s.blank) {
    EndPaint(gauge, &ps);
    return;
  }
  RECT bar = inner;
  bar.right = inner.left + GaugeFilled(s.progress, s.min, s.max, inner.right - inner.left);
  FillRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));

  const std::wstring text = std::to_wstring(GaugePercent(s.progress, s.min, s.max)) + L"%";
  HGDIOBJ before = SelectObject(dc, s.font ? s.font : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
  SetTextColor(dc, RGB(0, 0, 0));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inner, format);
  // Over the bar the same text in white.
  HRGN clip = CreateRectRgnIndirect(&bar);
  SelectClipRgn(dc, clip);
  SetTextColor(dc, RGB(255, 255, 255));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inner, format);
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
  SelectObject(dc, before);
  EndPaint(gauge, &ps);
}

LRESULT CALLBACK GaugeProc(HWND gauge, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_NCCREATE:
    SetWindowLongPtrW(gauge, 0, reinterpret_cast<LONG_PTR>(new GaugeState));
    break;
  case WM_NCDESTROY:
    delete StateOf(gauge);
    SetWindowLongPtrW(gauge, 0, 0);
    break;
  case WM_SETFONT:
    if (GaugeState* s = StateOf(gauge)) s->font = reinterpret_cast<HFONT>(wParam);
    if (LOWORD(lParam)) InvalidateRect(gauge, nullptr, FALSE);
    return 0;
  case WM_ERASEBKGND:
    return 1; // the paint covers every pixel
  case WM_PAINT:
    if (const GaugeState* s = StateOf(gauge)) {
      Paint(gauge, *s);
      return 0;
    }
    break;
  default:
    break;
  }
  return DefWindowProcW(gauge, message, wParam, lParam);
}

} // namespace

const wchar_t* GaugeClass(HINSTANCE instance) {
  static const wchar_t* const kName = L"ZorvanGauge";
  WNDCLASSW existing;
  if (GetClassInfoW(instance, kName, &existing)) return kName;
  WNDCLASSW wc{};
  wc.lpfnWndProc = GaugeProc;
  wc.cbWndExtra = sizeof(GaugeState*);
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = kName;
  RegisterClassW(&wc);
  return kName;
}

bool SetGaugeRange(HWND gauge, int32_t min, int32_t max) {
  GaugeState* s = StateOf(gauge);
  if (s == nullptr || min > max) return false;
  s->min = min;
  s->max = max;
  s->progress = std::clamp(s->progress, min, max);
  InvalidateRect(gauge, nullptr, FALSE);
  return true;
}

void SetGaugeProgress(HWND gauge, int32_t value) {
  GaugeState* s = StateOf(gauge);
  if (s == nullptr) return;
  value = std::clamp(value, s->min, s->max);
  if (s->blank) {
    s->blank = false;
    s->progress = value;
    InvalidateRect(gauge, nullptr, FALSE);
    return;
  }
  if (value == s->progress) return;
  const int before = GaugePercent(s->progress, s->min, s->max);
  RECT r;
  GetClientRect(gauge, &r);
  const int filledBefore = GaugeFilled(s->progress, s->min, s->max, r.right - r.left - 2);
  s->progress = value;
  // Six gauges are set every tick; repaint only when the picture changes.
  if (GaugePercent(value, s->min, s->max) != before ||
      GaugeFilled(value, s->min, s->max, r.right - r.left - 2) != filledBefore)
    InvalidateRect(gauge, nullptr, FALSE);
}

void ClearGauge(HWND gauge) {
  GaugeState* s = StateOf(gauge);
  if (s == nullptr || s->blank) return;
  s->blank = true;
  s->progress = s->min;
  InvalidateRect(gauge, nullptr, FALSE);
}

bool GaugeBlank(HWND gauge) {
  const GaugeState* s = StateOf(gauge);
  return s != nullptr && s->blank;
}

} // namespace zorvan::win32
