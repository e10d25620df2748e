#include "ShapesWindow.h"

#include "Exception.h"
#include "HeldDisplay.h"
#include "ListControls.h"
#include "ShowingGuard.h"
#include "Wide.h"
#include "WindowKit.h"

#include <commctrl.h>

namespace zorvan::win32 {

namespace {

namespace page = shape_page;

constexpr UINT_PTR kFrameTimer = 1;
constexpr int kFirstId = 100; // control i has id kFirstId + i

const wchar_t* ClassName() { return L"ZorvanShapes"; }

std::wstring TextOf(HWND control) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}
std::string Utf8Of(HWND control) {
  const std::wstring wide = TextOf(control);
  std::string narrow;
  // The fields hold digits, signs, separators and spaces: anything else reads as a fault.
  for (const wchar_t c : wide) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return narrow;
}
void SetTextIfOther(HWND control, const std::string& text) {
  const std::wstring wanted = Wide(text);
  if (TextOf(control) != wanted) SetWindowTextW(control, wanted.c_str());
}
bool Checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void SetChecked(HWND box, bool on) { SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }
void Fill(HWND list, const char* const* items, size_t count) {
  for (size_t i = 0; i < count; ++i) SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(items[i]).c_str()));
}

} // namespace

ShapesWindow::ShapesWindow(MainForm& form, HINSTANCE instance, HWND owner) : form_(form), instance_(instance) {
  RegisterWindowClass(instance_, ClassName(), Procedure, ClassIcon::None);
  constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  window_ = CreateWindowExW(WS_EX_CONTROLPARENT, ClassName(), Wide(page::kTitle).c_str(), kStyle, CW_USEDEFAULT,
                            CW_USEDEFAULT, 100, 100, owner, nullptr, instance_, this);
  if (window_ == nullptr) throw Exception("The shape page could not be created.");
  dpi_ = DpiOf(window_);
  font_ = MakeFaceFont(8, dpi_);
  tips_ = MakeTips(window_, instance_);

  for (size_t i = 0; i < controls_.size(); ++i) {
    const page::Control& c = page::kControls[i];
    const wchar_t* cls = L"STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE;
    int height = c.height;
    switch (c.kind) {
    case page::Kind::Label: style |= SS_LEFTNOWORDWRAP | SS_NOPREFIX; break;
    case page::Kind::Live: style |= SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY; break;
    case page::Kind::Fault: style |= SS_LEFT | SS_NOPREFIX; break;
    case page::Kind::Plot: style |= SS_OWNERDRAW | SS_NOTIFY; break;
    case page::Kind::List:
      cls = L"COMBOBOX";
      style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
      height = 200; // the drop-down's room; the closed list keeps the font's height
      break;
    case page::Kind::Check:
      cls = L"BUTTON";
      style |= WS_TABSTOP | BS_AUTOCHECKBOX;
      break;
    case page::Kind::Edit:
      cls = L"EDIT";
      style |= WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
      break;
    case page::Kind::Button:
      cls = L"BUTTON";
      style |= WS_TABSTOP | BS_PUSHBUTTON;
      break;
    }
    HWND control = CreateWindowExW(0, cls, Wide(c.text ? c.text : "").c_str(), style, Scale(c.x), Scale(c.y),
                                   Scale(c.width), Scale(height), window_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstId + static_cast<int>(i))),
                                   instance_, nullptr);
    if (control == nullptr) throw Exception("A control of the shape page could not be created.");
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    if (c.tip != nullptr) AddTip(tips_, window_, control, tipTexts_.emplace_back(Wide(c.tip)).data());
    controls_[i] = control;
  }
  Fill(Control(page::kRow), page::kRowNames, std::size(page::kRowNames));
  Fill(Control(page::kSecondAxis), page::kAxisNames, std::size(page::kAxisNames));
  Fill(Control(page::kMerge), page::kMergeNames, std::size(page::kMergeNames));
  Fill(Control(page::kCurve), page::kCurveNames, std::size(page::kCurveNames));

  // The plot takes the mouse for dragging a curve's points.
  SetWindowSubclass(Control(page::kPlot), PlotProcedure, 1, reinterpret_cast<DWORD_PTR>(this));

  RECT outer = {0, 0, Scale(page::kWidth), Scale(page::kHeight)};
  AdjustWindowRectEx(&outer, kStyle, FALSE, WS_EX_CONTROLPARENT);
  SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

ShapesWindow::~ShapesWindow() {
  if (window_ != nullptr) {
    RemoveWindowSubclass(Control(page::kPlot), PlotProcedure, 1);
    KillTimer(window_, kFrameTimer);
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (tips_ != nullptr) DestroyWindow(tips_);
  if (font_ != nullptr) DeleteObject(font_);
}

void ShapesWindow::Show() {
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
}

void ShapesWindow::SetJoystickItems(const std::vector<std::string>& items) {
  const ShowingGuard showing(showing_);
  HWND list = Control(page::kSecondJoy);
  const int32_t keep = SelectedItem(list);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (const std::string& item : items) SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
  SelectItem(list, keep);
}

ShapeDraft ShapesWindow::DraftFromControls() const {
  ShapeDraft d;
  d.merged = Checked(Control(page::kSecond));
  d.secondJoy = SelectedItem(Control(page::kSecondJoy));
  d.secondAxis = SelectedItem(Control(page::kSecondAxis));
  d.secondInvert = Checked(Control(page::kSecondInvert));
  d.op = SelectedItem(Control(page::kMerge));
  for (size_t i = 0; i < d.dead.size(); ++i) d.dead[i] = Utf8Of(Control(page::kDeadEdits[i]));
  d.curve = SelectedItem(Control(page::kCurve));
  d.expo = Utf8Of(Control(page::kExpo));
  d.points = Utf8Of(Control(page::kPoints));
  d.symmetric = Checked(Control(page::kSymmetric));
  return d;
}

void ShapesWindow::ShowState(const ShapePageState& state) {
  const ShowingGuard showing(showing_);
  SelectItem(Control(page::kRow), state.row);
  const ShapeDraft& d = state.draft;
  SetChecked(Control(page::kSecond), d.merged);
  SelectItem(Control(page::kSecondJoy), d.secondJoy);
  SelectItem(Control(page::kSecondAxis), d.secondAxis);
  SetChecked(Control(page::kSecondInvert), d.secondInvert);
  SelectItem(Control(page::kMerge), d.op);
  for (size_t i = 0; i < d.dead.size(); ++i) SetTextIfOther(Control(page::kDeadEdits[i]), d.dead[i]);
  SelectItem(Control(page::kCurve), d.curve);
  SetTextIfOther(Control(page::kExpo), d.expo);
  SetTextIfOther(Control(page::kPoints), d.points);
  SetChecked(Control(page::kSymmetric), d.symmetric);
  const bool points = d.curve == static_cast<int32_t>(TCurveKind::Points);
  EnableWindow(Control(page::kExpo), d.curve == static_cast<int32_t>(TCurveKind::Expo));
  EnableWindow(Control(page::kPoints), points);
  EnableWindow(Control(page::kSymmetric), points);
  SetWindowTextW(Control(page::kScanSecond), Wide(state.scanCaption).c_str());
  SetTextIfOther(Control(page::kFault), state.fault);
  for (int r = 0; r < kMappingRowCount; ++r)
    EnableWindow(Control(static_cast<page::Index>(page::kCopyFirst + r)), r != state.row);
  if (!(state.plot == plot_)) {
    plot_ = state.plot;
    InvalidateRect(Control(page::kPlot), nullptr, FALSE);
  }
}

void ShapesWindow::ShowFrame() {
  ShapeDot dot;
  form_.Run([&] { dot = form_.ShapeFrame(); });
  const ShapePageState& state = form_.ShapePage();
  if (!shown_ || state.revision != shownRevision_) {
    shown_ = true;
    shownRevision_ = state.revision;
    ShowState(state);
  }
  if (!(dot == dot_)) {
    dot_ = dot;
    InvalidateRect(Control(page::kPlot), nullptr, FALSE);
    SetTextIfOther(Control(page::kLive), page::LiveText(dot));
  }
}

void ShapesWindow::Command(int index, int code) {
  if (showing_ > 0) return;
  switch (page::kControls[index].kind) {
  case page::Kind::List:
    if (code != CBN_SELCHANGE) return;
    if (index == page::kRow) {
      const int32_t row = SelectedItem(Control(page::kRow));
      form_.Run([&] { form_.ChooseShapeRow(row); });
      break;
    }
    [[fallthrough]];
  case page::Kind::Edit:
    if (page::kControls[index].kind == page::Kind::Edit && code != EN_CHANGE) return;
    [[fallthrough]];
  case page::Kind::Check: {
    if (page::kControls[index].kind == page::Kind::Check && code != BN_CLICKED) return;
    if (index >= page::kCopyFirst && index < page::kCopyFirst + kMappingRowCount) return; // read by Copy
    const ShapeDraft draft = DraftFromControls();
    form_.Run([&] { form_.EditShape(draft); });
    break;
  }
  case page::Kind::Button:
    if (code != BN_CLICKED) return;
    if (index == page::kScanSecond) form_.Run([this] { form_.LearnSecondSource(); });
    if (index == page::kCopy) {
      uint32_t rows = 0;
      for (int r = 0; r < kMappingRowCount; ++r)
        if (Checked(Control(static_cast<page::Index>(page::kCopyFirst + r)))) rows |= 1u << r;
      form_.Run([&] { form_.CopyShapeToRows(rows); });
    }
    break;
  default: return;
  }
  ShowFrame();
}

void ShapesWindow::DrawPlot(HDC dc, const RECT& area) const {
  FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  FrameRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  const auto at = [&](int32_t v) { return Scale(v) + 1; };
  HBRUSH band = CreateSolidBrush(RGB(0xD8, 0xD8, 0xD8));
  for (const PlotBand& b : plot_.bands) {
    const RECT r = {area.left + at(b.from), area.top + 1, area.left + at(b.to) + 1, area.bottom - 1};
    FillRect(dc, &r, band);
  }
  DeleteObject(band);
  HPEN curve = CreatePen(PS_SOLID, Scale(2), RGB(0, 0, 0x80));
  HGDIOBJ old = SelectObject(dc, curve);
  std::vector<POINT> line;
  line.reserve(plot_.curve.size());
  for (const PlotPoint& p : plot_.curve) line.push_back({area.left + at(p.x), area.top + at(p.y)});
  if (!line.empty()) Polyline(dc, line.data(), static_cast<int>(line.size()));
  SelectObject(dc, old);
  DeleteObject(curve);
  const int h = Scale(3);
  for (const PlotPoint& p : plot_.handles) {
    const int x = area.left + at(p.x), y = area.top + at(p.y);
    Rectangle(dc, x - h, y - h, x + h, y + h);
  }
  if (dot_.shown) {
    HBRUSH red = CreateSolidBrush(RGB(0xFF, 0, 0));
    HGDIOBJ oldBrush = SelectObject(dc, red);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    const int x = area.left + at(dot_.at.x), y = area.top + at(dot_.at.y), d = Scale(4);
    Ellipse(dc, x - d, y - d, x + d + 1, y + d + 1);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(red);
  }
}

PlotPoint ShapesWindow::PlotPlace(LPARAM lParam) const noexcept {
  // Inside the one-pixel border, unscaled.
  const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  return {MulDiv(x - 1, 96, dpi_), MulDiv(y - 1, 96, dpi_)};
}

LRESULT CALLBACK ShapesWindow::PlotProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                             DWORD_PTR ref) {
  auto* self = reinterpret_cast<ShapesWindow*>(ref);
  switch (message) {
  case WM_LBUTTONDOWN:
    self->dragged_ = HandleAt(self->plot_, self->PlotPlace(lParam));
    if (self->dragged_ >= 0) SetCapture(window);
    return 0;
  case WM_MOUSEMOVE:
  case WM_LBUTTONUP:
    if (self->dragged_ >= 0) {
      const int32_t handle = self->dragged_;
      const PlotPoint to = self->PlotPlace(lParam);
      self->form_.Run([&] { self->form_.DragShapePoint(handle, to); });
      self->ShowFrame();
    }
    if (message == WM_LBUTTONUP && self->dragged_ >= 0) {
      self->dragged_ = -1;
      ReleaseCapture();
    }
    return 0;
  default:
    return DefSubclassProc(window, message, wParam, lParam);
  }
}

LRESULT CALLBACK ShapesWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = WindowObject<ShapesWindow>(window, message, lParam);
  if (self == nullptr || self->window_ == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT ShapesWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_SHOWWINDOW:
    // Frames only while the page is seen.
    if (wParam != FALSE) {
      ShowFrame();
      SetTimer(window_, kFrameTimer, static_cast<UINT>(kDisplayFrame.count()), nullptr);
    } else {
      KillTimer(window_, kFrameTimer);
    }
    return DefWindowProcW(window_, message, wParam, lParam);
  case WM_TIMER:
    if (wParam == kFrameTimer) ShowFrame();
    return 0;
  case WM_COMMAND: {
    const int index = static_cast<int>(LOWORD(wParam)) - kFirstId;
    if (lParam != 0 && index >= 0 && index < static_cast<int>(controls_.size())) Command(index, HIWORD(wParam));
    return 0;
  }
  case WM_DRAWITEM: {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (item->hwndItem == Control(page::kPlot)) DrawPlot(item->hDC, item->rcItem);
    return TRUE;
  }
  case WM_CTLCOLORSTATIC: {
    HDC dc = reinterpret_cast<HDC>(wParam);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    if (reinterpret_cast<HWND>(lParam) == Control(page::kFault)) SetTextColor(dc, RGB(0xC0, 0, 0));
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
