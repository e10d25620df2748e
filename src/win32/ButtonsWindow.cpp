#include "ButtonsWindow.h"

#include "ButtonPagePlan.h"
#include "ButtonPageTexts.h"
#include "Exception.h"
#include "Wide.h"
#include "WindowKit.h"
#include "ListControls.h"
#include "PagePlacement.h"
#include "ShowingGuard.h"

#include <commctrl.h>

#include <memory>
#include <string_view>

namespace zorvan::win32 {

namespace {

namespace texts = button_page;

// What Windows' devices honour: the vJoy device's hat mode and axes, and the SDL line; no grab.
constexpr texts::PagePlan kPlan = texts::PlanFor(texts::PagePlatform::Windows);

// Places in 96-dpi units: the columns of a row and the rows' pitch.
constexpr int kMargin = 8, kRowHeight = 21, kPitch = 24, kTop = 40;
constexpr int kLabelX = 16, kJoyX = 140, kSourceX = 280, kScanX = 376, kClearX = 430, kHeldX = 486;
constexpr int kWidth = 520;
constexpr int kMappingHeight = kTop + kButtonRowCount * kPitch;
constexpr int kDeviceTop = kMappingHeight + 2 * kMargin;
constexpr int kDeviceHeight = 150;
// Hiding the sticks comes after the device's settings, so that everything above keeps its place.
constexpr int kHideTop = kDeviceTop + kDeviceHeight + kMargin;
constexpr int kHideBox = kPlan.hideSticks ? 24 : 0; // the check box's line, where there is one
constexpr int kHideHeight = 68 + kHideBox;
constexpr int kHeight = kHideTop + kHideHeight + kMargin;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

// Ids: row r's controls are kRowIds + 10 * r + column; the options follow.
constexpr int kRowIds = 100;
enum Column { kJoy, kSource, kScanColumn, kClearColumn };
constexpr int kHatModeId = 900, kFirstAxisId = 910, kHideSticksId = 920, kSdlLineId = 921;

const wchar_t* ClassName() { return L"ZorvanButtons"; }

} // namespace

ButtonsWindow::ButtonsWindow(MainForm& form, HINSTANCE instance, HWND owner) : form_(form), instance_(instance) {
  RegisterWindowClass(instance_, ClassName(), Procedure, ClassIcon::Large);
  window_ = CreateWindowExW(WS_EX_CONTROLPARENT, ClassName(), Wide(texts::kTitle).c_str(), kStyle, CW_USEDEFAULT,
                            CW_USEDEFAULT, 100, 100, owner, nullptr, instance_, this);
  if (window_ == nullptr) throw Exception("The button page could not be created.");
  scroll_.Attach(window_);
  dpi_ = DpiOf(window_);
  font_ = MakeFaceFont(8, dpi_);
  tips_ = MakeTips(window_, instance_);

  Make(L"BUTTON", BS_GROUPBOX, texts::kMappingGroup, kMargin, kMargin, kWidth - 2 * kMargin, kMappingHeight, 0, nullptr);
  const int columns[6] = {kLabelX, kJoyX, kSourceX, kScanX, kClearX, kHeldX};
  for (int c = 0; c < 6; ++c)
    Make(L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX, texts::kHeaders[c], columns[c], kMargin + 14, 100, 13, 0, nullptr);
  for (int r = 0; r < kButtonRowCount; ++r) {
    Row& row = rows_[static_cast<size_t>(r)];
    const int y = kTop + r * kPitch;
    const int id = kRowIds + 10 * r;
    Make(L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX, texts::VirtualButtonName(r), kLabelX, y + 4, kJoyX - kLabelX - 4, 13, 0, nullptr);
    row.joy = Make(L"COMBOBOX", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, "", kJoyX, y, 134, kRowHeight * 9, id + kJoy, texts::kJoystickTip);
    row.source = Make(L"COMBOBOX", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, "", kSourceX, y, 92, kRowHeight * 9, id + kSource, texts::kSourceTip);
    for (int32_t item = 0; item < kButtonSourceItems; ++item)
      SendMessageW(row.source, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(ButtonSourceText(item)).c_str()));
    row.scan = Make(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, texts::kScanCaption, kScanX, y, 50, kRowHeight, id + kScanColumn, texts::kScanTip);
    row.clear = Make(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, texts::kClear, kClearX, y, 50, kRowHeight, id + kClearColumn, texts::kClearTip);
    row.held = Make(L"STATIC", SS_CENTER | SS_NOPREFIX | SS_NOTIFY, texts::kReleased, kHeldX, y + 2, 20, 17, 0, texts::kHeldTip);
  }

  Make(L"BUTTON", BS_GROUPBOX, kPlan.deviceGroup, kMargin, kDeviceTop, kWidth - 2 * kMargin, kDeviceHeight, 0, nullptr);
  hatMode_ = Make(L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX | BS_NOTIFY, texts::kHatMode, 2 * kMargin, kDeviceTop + 18, 360, 17, kHatModeId, texts::kHatModeTip);
  Make(L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX, texts::kAxesLabel, 2 * kMargin, kDeviceTop + 40, 100, 13, 0, nullptr);
  for (int slot = 0; slot < 8; ++slot) {
    const bool always = (VirtualJoyOptions::kAlwaysDeclared & (1u << slot)) != 0;
    HWND box = Make(L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX | BS_NOTIFY, texts::kAxisNames[slot], 2 * kMargin + (slot % 4) * 120,
                    kDeviceTop + 58 + (slot / 4) * 22, 116, 17, kFirstAxisId + slot,
                    always ? texts::kAlwaysDeclaredTip : texts::kAxisTip);
    SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    if (always) EnableWindow(box, FALSE);
    axes_[static_cast<size_t>(slot)] = box;
  }
  Make(L"STATIC", SS_LEFT | SS_NOPREFIX, kPlan.deviceNote, 2 * kMargin, kDeviceTop + 106, kWidth - 4 * kMargin, 34, 0, nullptr);

  Make(L"BUTTON", BS_GROUPBOX, texts::kHideGroup, kMargin, kHideTop, kWidth - 2 * kMargin, kHideHeight, 0, nullptr);
  // Made where the system cannot honour it too, hidden: the page's state keeps one shape.
  hideSticks_ = Make(L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX | BS_NOTIFY, texts::kHideSticks, 2 * kMargin,
                     kHideTop + 18, kWidth - 4 * kMargin, 17, kHideSticksId, texts::kHideSticksTip);
  if (!kPlan.hideSticks) ShowWindow(hideSticks_, SW_HIDE);
  Make(L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY, texts::kSdlLineLabel, 2 * kMargin,
       kHideTop + kHideBox + 18, kWidth - 4 * kMargin, 13, 0, texts::kSdlLineTip);
  // Read-only, yet it selects and copies.
  sdlLine_ = Make(L"EDIT", WS_TABSTOP | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL, "", 2 * kMargin,
                  kHideTop + kHideBox + 36, kWidth - 4 * kMargin, kRowHeight, kSdlLineId, texts::kSdlLineTip);

  scroll_.FollowFocus();
  const Outer outer = OuterSize();
  SetWindowPos(window_, nullptr, 0, 0, outer.width, outer.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

ButtonsWindow::Outer ButtonsWindow::OuterSize() const {
  RECT outer = {0, 0, Scale(kWidth), Scale(kHeight)};
  AdjustWindowRectEx(&outer, kStyle, FALSE, WS_EX_CONTROLPARENT);
  return {outer.right - outer.left, outer.bottom - outer.top};
}

ButtonsWindow::~ButtonsWindow() {
  showing_ = 1;
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (tips_ != nullptr) DestroyWindow(tips_);
  if (font_ != nullptr) DeleteObject(font_);
}

HWND ButtonsWindow::Make(const wchar_t* cls, DWORD style, const std::string& text, int x, int y, int width,
                         int height, int id, const char* tip) {
  HWND control = CreateWindowExW(0, cls, Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, Scale(x), Scale(y),
                                 Scale(width), Scale(height), window_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
  if (control == nullptr) throw Exception("A control of the button page could not be created.");
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  placed_.push_back({control, x, y, width, height, std::wstring_view(cls) == L"COMBOBOX"});
  if (placed_.back().list) SetClosedListHeight(control, Scale(kRowHeight));
  if (tip != nullptr) AddTip(tips_, window_, control, tipTexts_.emplace_back(Wide(tip)).data());
  return control;
}

void ButtonsWindow::Show() {
  if (!IsWindowVisible(window_)) Place();
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
}

void ButtonsWindow::Apply(const PagePlace& place) {
  scroll_.ScrollTo(0);
  SetWindowPos(window_, nullptr, place.box.left, place.box.top, place.box.width, place.box.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // A page the work area cannot hold scrolls.
  scroll_.SetContent(Scale(kHeight), Scale(kPitch), Scale(kMargin));
}

void ButtonsWindow::DpiChanged(int dpi, const RECT& suggested) {
  scroll_.ScrollTo(0); // the controls are placed in the content's own places
  dpi_ = dpi;
  HFONT before = font_;
  font_ = MakeFaceFont(8, dpi_);
  for (const Placed& p : placed_) {
    SendMessageW(p.control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    SetWindowPos(p.control, nullptr, Scale(p.x), Scale(p.y), Scale(p.width), Scale(p.height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (p.list) SetClosedListHeight(p.control, Scale(kRowHeight));
  }
  DeleteObject(before);
  const Outer outer = OuterSize();
  Apply(FitPage({suggested.left, suggested.top, outer.width, outer.height},
                WorkAreaOf(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST)), GetSystemMetrics(SM_CXVSCROLL)));
  InvalidateRect(window_, nullptr, TRUE);
}

void ButtonsWindow::Place() {
  HWND owner = GetWindow(window_, GW_OWNER);
  RECT own{};
  if (owner != nullptr) GetWindowRect(owner, &own);
  const Outer outer = OuterSize();
  Apply(PlacePage({own.left, own.top, own.right - own.left, own.bottom - own.top}, outer.width, outer.height,
                  WorkAreaOf(MonitorFromWindow(owner != nullptr ? owner : window_, MONITOR_DEFAULTTONEAREST)),
                  GetSystemMetrics(SM_CXVSCROLL), Scale(kMargin)));
}

void ButtonsWindow::ScrollTo(int position) { scroll_.ScrollTo(position); }

void ButtonsWindow::SetJoystickItems(const std::vector<std::string>& items) {
  const ShowingGuard showing(showing_);
  for (Row& row : rows_) {
    const int32_t keep = SelectedItem(row.joy);
    SendMessageW(row.joy, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items) SendMessageW(row.joy, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
    SelectItem(row.joy, keep);
  }
}

void ButtonsWindow::ShowRows(const ButtonRows& rows) {
  const ShowingGuard showing(showing_);
  for (size_t r = 0; r < rows_.size(); ++r) {
    SelectItem(rows_[r].joy, rows.rows[r].sourceJoy);
    SelectItem(rows_[r].source, rows.rows[r].source);
  }
  SendMessageW(hatMode_, BM_SETCHECK, rows.device.hatMode ? BST_CHECKED : BST_UNCHECKED, 0);
  for (int slot = 0; slot < 8; ++slot)
    SendMessageW(axes_[static_cast<size_t>(slot)], BM_SETCHECK,
                 (rows.device.DeclaredAxes() & (1u << slot)) != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
  SendMessageW(hideSticks_, BM_SETCHECK, rows.device.hideSticks ? BST_CHECKED : BST_UNCHECKED, 0);
}

void ButtonsWindow::ShowSdlIgnoreLine(const std::string& line) {
  const ShowingGuard showing(showing_);
  SetWindowTextW(sdlLine_, Wide(line).c_str());
}

void ButtonsWindow::ShowScanCaption(int row, const char* caption) {
  SetWindowTextW(rows_.at(static_cast<size_t>(row)).scan, Wide(caption).c_str());
}

void ButtonsWindow::ShowHeld(const MainForm& form) {
  for (int r = 0; r < kButtonRowCount; ++r) {
    Row& row = rows_[static_cast<size_t>(r)];
    const bool held = form.HeldDigital(r);
    if (row.lit == held) continue; // sixteen a tick; redraw only a change
    row.lit = held;
    SetWindowTextW(row.held, Wide(held ? texts::kHeld : texts::kReleased).c_str());
  }
}

VirtualJoyOptions ButtonsWindow::ShownOptions() const {
  VirtualJoyOptions options;
  options.hatMode = SendMessageW(hatMode_, BM_GETCHECK, 0, 0) == BST_CHECKED;
  options.hideSticks = SendMessageW(hideSticks_, BM_GETCHECK, 0, 0) == BST_CHECKED;
  options.axes = 0;
  for (int slot = 0; slot < 8; ++slot)
    if (SendMessageW(axes_[static_cast<size_t>(slot)], BM_GETCHECK, 0, 0) == BST_CHECKED)
      options.axes = static_cast<uint8_t>(options.axes | 1u << slot);
  return options;
}

void ButtonsWindow::Command(int id, int code) {
  if (showing_ > 0) return;
  if ((id == kHatModeId || id == kHideSticksId || (id >= kFirstAxisId && id < kFirstAxisId + 8)) &&
      code == BN_CLICKED) {
    const VirtualJoyOptions options = ShownOptions();
    form_.Run([&] { form_.ChooseDeviceOptions(options); });
    return;
  }
  if (id < kRowIds || id >= kRowIds + 10 * kButtonRowCount) return;
  const int r = (id - kRowIds) / 10;
  const Row& row = rows_[static_cast<size_t>(r)];
  switch ((id - kRowIds) % 10) {
  case kJoy:
  case kSource:
    if (code == CBN_SELCHANGE) {
      const ButtonRow values{SelectedItem(row.joy), SelectedItem(row.source)};
      form_.Run([&] { form_.EditButtonRow(r, values); });
    }
    break;
  case kScanColumn:
    if (code == BN_CLICKED) form_.Run([&] { form_.LearnButtonRow(r); });
    break;
  case kClearColumn:
    if (code == BN_CLICKED) form_.Run([&] { form_.ClearButtonRow(r); });
    break;
  default: break;
  }
}

LRESULT CALLBACK ButtonsWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = WindowObject<ButtonsWindow>(window, message, lParam);
  if (self == nullptr || self->window_ == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT ButtonsWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_COMMAND:
    if (lParam != 0) Command(LOWORD(wParam), HIWORD(wParam));
    return 0;
  case WM_VSCROLL:
  case WM_MOUSEWHEEL:
    scroll_.Handle(message, wParam);
    return 0;
  case WM_DPICHANGED:
    // Moved to a monitor of another DPI: the page is laid out anew for it.
    DpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
    return 0;
  case WM_CTLCOLORSTATIC: {
    HDC dc = reinterpret_cast<HDC>(wParam);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    for (const Row& row : rows_)
      if (row.held == reinterpret_cast<HWND>(lParam) && row.lit) SetTextColor(dc, RGB(0, 0x80, 0));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  }
  case WM_CLOSE:
    ShowWindow(window_, SW_HIDE); // the page is kept; the main window ends the program
    return 0;
  default:
    return DefWindowProcW(window_, message, wParam, lParam);
  }
}

} // namespace zorvan::win32
