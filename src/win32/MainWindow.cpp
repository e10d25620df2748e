#include "MainWindow.h"

#include "ButtonsWindow.h"
#include "CaptionFitRule.h"
#include "Elision.h"
#include "Exception.h"
#include "FormTexts.h"
#include "Gauge.h"
#include "LiveWindow.h"
#include "ShapesWindow.h"
#include "GaugeScale.h"
#include "NumberField.h"
#include "ProfileStripLayout.h"
#include "TfmMainLayout.h"
#include "Wide.h"
#include "WindowKit.h"
#include "ListControls.h"
#include "ShowingGuard.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <iterator>

namespace zorvan::win32 {

namespace {

constexpr int kFirstDescriptionId = 1000;
constexpr int kFirstStripId = 2000;
constexpr UINT_PTR kProgramWatchTimer = 1;
constexpr UINT kTrayId = 1;
constexpr int kStripBand = static_cast<int>(std::size(kBands)); // the band after the description's
constexpr int kClearTagBase = 10;
constexpr int kCaptionGap = 1;      // 96-dpi units a caption keeps from the control its box ends at
constexpr int kStatusLinePadding = 8; // the red line's side margins, as the Qt window's
constexpr int kRowTagBase = 100;
constexpr int kScrollLine = 24, kScrollMargin = 8; // 96-dpi units: about a row, and a frame's margin
constexpr const char* kGauges[6] = {"GaugeX", "GaugeY", "GaugeZ", "GaugeR", "GaugeU", "GaugeV"};
constexpr const char* kPositions[6] = {"lbXPos", "lbYPos", "lbZPos", "lbRPos", "lbUPos", "lbVPos"};
constexpr const char* kStatusLabels[4] = {"lbManID", "lbProdID", "lbAxisCount", "lbButtonCount"};

// Whether a caption's box ends where another control of its band begins, beside it.
bool AbutsAControl(const ControlDescription& c) {
  const int end = c.x + c.width;
  for (const ControlDescription& o : kControls)
    if (&o != &c && o.band == c.band && o.x >= end - kCaptionGap && o.x <= end + kCaptionGap &&
        o.y < c.y + c.height && c.y < o.y + o.height)
      return true;
  return false;
}

COLORREF Colour(uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

bool Checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }


const wchar_t* ClassName() { return L"ZorvanMain"; }

} // namespace

MainWindow::MainWindow(Platform& platform, ErrorPresenter* presenter)
    : platform_(platform), instance_(GetModuleHandleW(nullptr)) {
  RegisterWindowClass(instance_, ClassName(), Procedure, ClassIcon::LargeAndSmall);
  title_ = Wide(kFormTitle);
  window_ = CreateWindowExW(WS_EX_CONTROLPARENT, ClassName(), title_.c_str(),
                            WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                            CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, nullptr, nullptr, instance_, this);
  if (window_ == nullptr) throw Exception("The window could not be created.");
  scroll_.Attach(window_);
  dpi_ = DpiOf(window_);
  if (presenter == nullptr) ownBoxes_ = std::make_unique<BoxPresenter>(window_, kBoxMessage);
  FormView& view = *this;
  form_ = std::make_unique<MainForm>(platform_, view, presenter ? *presenter : *ownBoxes_);
  MakeFont();
  MakeControls();
  scroll_.FollowFocus();
  FitCaptions();
  Layout();
  ticks_ = std::make_unique<TickThread>(window_, kTickMessage);
  buttons_ = std::make_unique<ButtonsWindow>(*form_, instance_, window_);
  liveView_ = std::make_unique<LiveWindow>(*form_, instance_, window_);
  shapes_ = std::make_unique<ShapesWindow>(*form_, instance_, window_);
  form_->Open();
  SetTimer(window_, kProgramWatchTimer, kProgramWatchPeriodMs, nullptr);
  SetFocus(Control("cbJoyListSource"));
}

MainWindow::~MainWindow() {
  // The tick thread goes first: nothing may post to a window that is gone.
  ticks_.reset();
  if (trayShown_) {
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window_;
    icon.uID = kTrayId;
    Shell_NotifyIconW(NIM_DELETE, &icon);
  }
  showing_ = 1; // the controls' last notifications are no commands
  buttons_.reset();
  liveView_.reset();
  shapes_.reset();
  if (window_ != nullptr) {
    KillTimer(window_, kProgramWatchTimer);
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (tips_ != nullptr) DestroyWindow(tips_);
  for (const auto& [height, font] : sizedFonts_) DeleteObject(font);
}

// ---- Making the controls

HFONT MainWindow::FontOf(double points) {
  HFONT& font = sizedFonts_[-static_cast<int>(points * dpi_ / 72.0 + 0.5)];
  if (font == nullptr) font = MakeFaceFont(points, dpi_);
  return font;
}

void MainWindow::MakeFont() {
  // Fonts are made for one DPI; a new one makes them anew.
  std::map<int, HFONT> before;
  before.swap(sizedFonts_);
  font_ = FontOf(8);
  for (const Made& m : made_) {
    SendMessageW(m.window, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    if (m.updown != nullptr) SendMessageW(m.updown, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  }
  MatchListHeights();
  FitJoystickPopups();
  FitCaptions();
  for (const auto& [height, font] : before) DeleteObject(font);
}

void MainWindow::FitCaptions() {
  HDC dc = GetDC(window_);
  for (size_t i = 0; i < std::size(kControls) && i < made_.size(); ++i) {
    const ControlDescription& c = kControls[i];
    if (c.kind != Kind::Label || c.wordWrap || c.text == nullptr || *c.text == '\0') continue;
    const std::wstring text = Wide(c.text);
    // A caption whose box ends where the next control begins keeps clear of it.
    const int room = Scale(c.width) - (AbutsAControl(c) ? Scale(kCaptionGap) : 0);
    const double points = FittingPoints(8.0, room, [&](double size) {
      HGDIOBJ before = SelectObject(dc, FontOf(size));
      SIZE extent{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
      SelectObject(dc, before);
      return static_cast<int>(extent.cx);
    });
    SendMessageW(made_[i].window, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(points)), TRUE);
  }
  ReleaseDC(window_, dc);
}

HWND MainWindow::Make(const wchar_t* cls, DWORD style, DWORD exStyle, const std::string& text, int id) {
  HWND control = CreateWindowExW(exStyle, cls, Wide(text).c_str(), WS_CHILD | style, 0, 0, 10, 10, window_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
  if (control == nullptr) throw Exception("A control of the window could not be created.");
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return control;
}

void MainWindow::AddHint(HWND control, const char* tip) {
  if (tip != nullptr) {
    AddTip(tips_, window_, control, tipTexts_.emplace_back(Wide(tip)).data());
    return;
  }
  // Without a hint of its own a control shows the window's, the settings file.
  AddTip(tips_, window_, control, LPSTR_TEXTCALLBACKW);
  hintless_.push_back(control);
}

void MainWindow::MakeControls() {
  tips_ = MakeTips(window_, instance_);

  // The keyboard order is the order of making: frames and captions first, then the description's
  // order, then the profile strip.
  std::vector<size_t> order(std::size(kControls));
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [](size_t a, size_t b) {
    const auto rank = [](const ControlDescription& c) { return c.tabIndex < 0 ? -1 : c.tabIndex; };
    return rank(kControls[a]) < rank(kControls[b]);
  });
  made_.resize(std::size(kControls) + std::size(profile_strip::kControls));
  for (const size_t i : order) {
    const ControlDescription& c = kControls[i];
    const int id = kFirstDescriptionId + static_cast<int>(i);
    const DWORD shown = c.visible ? WS_VISIBLE : 0;
    const std::string text = c.text ? c.text : "";
    Made& m = made_[i];
    m = {nullptr, c.band, c.x, c.y, c.width, c.height, 0, c.colour, false, c.minValue, c.maxValue, nullptr};
    switch (c.kind) {
    case Kind::Group: m.window = Make(L"BUTTON", shown | BS_GROUPBOX, 0, text, id); break;
    case Kind::Label: {
      const DWORD align = c.align == Align::Right ? SS_RIGHT : c.align == Align::Centre ? SS_CENTER
                          : c.wordWrap                ? SS_LEFT
                                                      : SS_LEFTNOWORDWRAP;
      m.window = Make(L"STATIC", shown | align | SS_NOPREFIX | SS_NOTIFY, 0, text, id);
      break;
    }
    case Kind::ComboBox: {
      // A row's Source Joy list is too narrow for its items: it draws a short one while closed.
      const bool sourceJoy = c.tag >= kRowTagBase + 10 && c.tag < kRowTagBase + 10 + kMappingRowCount;
      const DWORD drawn = sourceJoy ? CBS_OWNERDRAWFIXED | CBS_HASSTRINGS : 0;
      m.window = Make(L"COMBOBOX", shown | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | drawn, 0, text, id);
      m.dropHeight = c.height * (1 + std::max(c.maxVisibleItems, 1));
      break;
    }
    case Kind::CheckBox: m.window = Make(L"BUTTON", shown | WS_TABSTOP | BS_AUTOCHECKBOX, 0, text, id); break;
    case Kind::PushButton: m.window = Make(L"BUTTON", shown | WS_TABSTOP | BS_PUSHBUTTON, 0, text, id); break;
    case Kind::LineEdit:
      m.window = Make(L"EDIT", shown | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, text, id);
      break;
    case Kind::SpinEdit:
      m.window = Make(L"EDIT", shown | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, std::to_string(c.minValue), id);
      m.spin = true;
      m.updown = CreateWindowExW(0, UPDOWN_CLASSW, nullptr, WS_CHILD | shown | UDS_ARROWKEYS, 0, 0, 10, 10,
                                 window_, nullptr, instance_, nullptr);
      SendMessageW(m.updown, UDM_SETRANGE32, static_cast<WPARAM>(c.minValue), c.maxValue);
      SetWindowSubclass(m.window, SpinEditProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
      break;
    case Kind::Gauge: m.window = Make(GaugeClass(instance_), shown, 0, text, id); break;
    }
    if (!c.enabled) EnableWindow(m.window, FALSE);
    byName_[c.name] = i;
    const bool itemHint = c.kind == Kind::ComboBox && c.tag >= kRowTagBase + 10 && c.tag < kRowTagBase + 10 + kMappingRowCount;
    if (itemHint)
      AddTip(tips_, window_, m.window, LPSTR_TEXTCALLBACKW); // the hint names the chosen item
    else if (c.kind != Kind::Group && c.kind != Kind::Label)
      AddHint(m.window, c.tip);
    else if (c.tip != nullptr)
      AddHint(m.window, c.tip);
    if (c.tag >= kClearTagBase && c.tag < kClearTagBase + kMappingRowCount) clears_[static_cast<size_t>(c.tag - kClearTagBase)] = m.window;
    const int kind = (c.tag - kRowTagBase) / 10, row = (c.tag - kRowTagBase) % 10;
    if (c.tag >= kRowTagBase && kind <= 5 && row < kMappingRowCount)
      rows_[static_cast<size_t>(row)][static_cast<size_t>(kind)] = m.window;
  }

  namespace strip = profile_strip;
  const size_t first = std::size(kControls);
  Made& group = made_.emplace_back();
  group = {Make(L"BUTTON", WS_VISIBLE | BS_GROUPBOX, 0, strip::kTitle, kFirstStripId + 99), kStripBand, 0, 0,
           kFormWidth, 0, 0, 0xFFFFFFFF, false, 0, 0, nullptr};
  byName_[strip::kGroupName] = made_.size() - 1;
  for (size_t j = 0; j < std::size(strip::kControls); ++j) {
    const strip::Control& c = strip::kControls[j];
    const int id = kFirstStripId + static_cast<int>(j);
    Made& m = made_[first + j];
    m = {nullptr, kStripBand, c.x, c.y, c.width, c.height, 0, 0xFFFFFFFF, false, 0, 0, nullptr};
    const std::string text = c.text ? c.text : "";
    switch (c.kind) {
    case strip::Kind::List:
      m.window = Make(L"COMBOBOX", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, text, id);
      m.dropHeight = c.height * 9;
      break;
    case strip::Kind::Edit:
      m.window = Make(L"EDIT", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, text, id);
      if (c.placeholder != nullptr)
        SendMessageW(m.window, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(tipTexts_.emplace_back(Wide(c.placeholder)).c_str()));
      break;
    case strip::Kind::Field:
      // Read-only, yet it selects and copies.
      m.window = Make(L"EDIT", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY, WS_EX_CLIENTEDGE, text, id);
      if (c.placeholder != nullptr)
        SendMessageW(m.window, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(tipTexts_.emplace_back(Wide(c.placeholder)).c_str()));
      break;
    case strip::Kind::Button: m.window = Make(L"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, text, id); break;
    case strip::Kind::Label: m.window = Make(L"STATIC", WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, text, id); break;
    }
    if (c.name != nullptr) byName_[c.name] = first + j;
    if (c.kind != strip::Kind::Label) AddHint(m.window, c.tip);
  }
  // The group was placed at the end of made_ by emplace_back; the strip's controls keep their
  // indexes (first + j) so that a control's id names its entry.
  for (size_t i = 0; i < 6; ++i) {
    gauges_[i] = Control(kGauges[i]);
    positions_[i] = Control(kPositions[i]);
  }
  for (const std::array<HWND, 6>& row : rows_) {
    HWND axes = row[2];
    for (const char* axis : texts::kSourceAxes)
      SendMessageW(axes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(axis).c_str()));
    SendMessageW(axes, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  }
  MatchListHeights();
}

bool MainWindow::IsSourceJoyList(HWND control) const {
  for (const std::array<HWND, 6>& row : rows_)
    if (row[1] == control && control != nullptr) return true;
  return false;
}

void MainWindow::MatchListHeights() {
  const auto heightOf = [](HWND list) {
    RECT r;
    GetWindowRect(list, &r);
    return static_cast<int>(r.bottom - r.top);
  };
  for (const std::array<HWND, 6>& row : rows_) {
    HWND drawn = row[1], plain = row[2];
    if (drawn == nullptr || plain == nullptr) continue;
    SendMessageW(drawn, CB_SETITEMHEIGHT, 0, SendMessageW(plain, CB_GETITEMHEIGHT, 0, 0));
    // The closed box: the systems count an owner's field with borders of their own, so the
    // field is set from the box the plain list has.
    const auto field = static_cast<int>(SendMessageW(plain, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
    SendMessageW(drawn, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
    const int over = heightOf(drawn) - heightOf(plain);
    if (over != 0 && field - over > 0) SendMessageW(drawn, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field - over);
  }
}

void MainWindow::FitJoystickPopups() {
  std::vector<HWND> lists = {Control("cbJoyListSource"), Control("cbJoyListTarget")};
  for (const std::array<HWND, 6>& row : rows_) lists.push_back(row[1]);
  HDC dc = GetDC(window_);
  HGDIOBJ before = SelectObject(dc, font_);
  for (HWND list : lists) {
    if (list == nullptr) continue;
    int widest = 0;
    const auto count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      std::wstring text(static_cast<size_t>(SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0)) + 1, L'\0');
      const auto n = static_cast<int>(SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data())));
      SIZE extent{};
      if (n > 0) GetTextExtentPoint32W(dc, text.c_str(), n, &extent);
      widest = std::max(widest, static_cast<int>(extent.cx));
    }
    RECT r;
    GetWindowRect(list, &r);
    const int needed = widest + Scale(8) + GetSystemMetrics(SM_CXVSCROLL);
    SendMessageW(list, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(std::max<LONG>(r.right - r.left, needed)), 0);
  }
  SelectObject(dc, before);
  ReleaseDC(window_, dc);
}

std::string MainWindow::ClosedTextIn(HDC dc, int32_t item, int room) const {
  if (item < 0 || static_cast<size_t>(item) >= shortItems_.size()) return {};
  return ElideMiddle(shortItems_[static_cast<size_t>(item)], room, [dc](const std::string& utf8) {
    const std::wstring wide = Wide(utf8);
    SIZE extent{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent);
    return static_cast<int>(extent.cx);
  });
}

std::string MainWindow::ClosedText(int row) const {
  HWND list = RowControl(1, row);
  if (list == nullptr) return {};
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (!GetComboBoxInfo(list, &info)) return {};
  HDC dc = GetDC(list);
  HGDIOBJ before = SelectObject(dc, font_);
  // The room DrawListItem leaves inside the closed box's item.
  const std::string text = ClosedTextIn(dc, SelectedItem(list), info.rcItem.right - info.rcItem.left - 2 * Scale(2));
  SelectObject(dc, before);
  ReleaseDC(list, dc);
  return text;
}

void MainWindow::DrawListItem(const DRAWITEMSTRUCT& item) {
  const bool closed = (item.itemState & ODS_COMBOBOXEDIT) != 0;
  const bool chosen = (item.itemState & ODS_SELECTED) != 0;
  HDC dc = item.hDC;
  FillRect(dc, &item.rcItem, GetSysColorBrush(chosen ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  RECT room = item.rcItem;
  room.left += Scale(2);
  room.right -= Scale(2);
  HGDIOBJ before = SelectObject(dc, font_);
  std::wstring text;
  const auto index = static_cast<int32_t>(item.itemID);
  if (closed && index >= 0 && static_cast<size_t>(index) < shortItems_.size()) {
    text = Wide(ClosedTextIn(dc, index, room.right - room.left));
  } else if (index >= 0) {
    text.assign(static_cast<size_t>(SendMessageW(item.hwndItem, CB_GETLBTEXTLEN, item.itemID, 0)) + 1, L'\0');
    const auto n = SendMessageW(item.hwndItem, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data()));
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  SetBkMode(dc, TRANSPARENT);
  const int colour = (item.itemState & ODS_DISABLED) != 0 ? COLOR_GRAYTEXT : chosen ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT;
  SetTextColor(dc, GetSysColor(colour));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &room, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
  if (closed && (item.itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &item.rcItem);
  SelectObject(dc, before);
}

void MainWindow::Layout() {
  // The controls take the content's own places; a scrolled window keeps its place after.
  const int kept = scroll_.Position();
  scroll_.ScrollTo(0);
  // The description's height holds its bands; the -1 band takes what the fixed ones leave.
  int fixed = 0;
  for (const Band& band : kBands) fixed += std::max(band.height, 0);
  std::vector<int> tops, heights;
  int y = 0;
  for (const Band& band : kBands) {
    const int h = band.height == -1 ? kFormHeight - fixed : band.height == 0 ? statusLineHeight_ : band.height;
    tops.push_back(y);
    heights.push_back(h);
    y += h;
  }
  tops.push_back(y);
  heights.push_back(profile_strip::kHeight);
  const int total = y + profile_strip::kHeight;

  HWND statusLine = Control("lbVirtualJoyStatus");
  for (const Made& m : made_) {
    if (m.window == nullptr) continue;
    const bool spansBand = m.height == 0;
    const int top = tops[static_cast<size_t>(m.band)] + m.y;
    const int h = spansBand ? heights[static_cast<size_t>(m.band)] : m.height;
    const int inset = m.window == statusLine ? kStatusLinePadding : 0;
    int width = Scale(m.width - 2 * inset);
    if (m.updown != nullptr) {
      const int arrows = GetSystemMetrics(SM_CXVSCROLL);
      width -= arrows;
      SetWindowPos(m.updown, nullptr, Scale(m.x) + width, Scale(top), arrows, Scale(h), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SetWindowPos(m.window, nullptr, Scale(m.x + inset), Scale(top), width, Scale(m.dropHeight ? m.dropHeight : h),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (m.dropHeight != 0) SetClosedListHeight(m.window, Scale(h));
  }
  contentHeight_ = total;
  FitWorkArea();
  scroll_.ScrollTo(kept);
}

SIZE MainWindow::OuterSize() const {
  RECT outer = {0, 0, Scale(kFormWidth), Scale(contentHeight_)};
  AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE) & ~WS_VSCROLL), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
  return {outer.right - outer.left, outer.bottom - outer.top};
}

void MainWindow::Apply(const PagePlace& place) {
  SetWindowPos(window_, nullptr, place.box.left, place.box.top, place.box.width, place.box.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // The bar shows only while the content is taller than the client area.
  scroll_.SetContent(Scale(contentHeight_), Scale(kScrollLine), Scale(kScrollMargin));
}

void MainWindow::FitWorkArea() {
  if (IsIconic(window_)) {
    fitAtRestore_ = true;
    return;
  }
  fitAtRestore_ = false;
  RECT now;
  GetWindowRect(window_, &now);
  const SIZE outer = OuterSize();
  const PagePlace place = FitPage({now.left, now.top, outer.cx, outer.cy},
                                  WorkAreaOf(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST)),
                                  GetSystemMetrics(SM_CXVSCROLL));
  // A window whose size stays keeps its place, wherever the user put it.
  if (place.box.width == now.right - now.left && place.box.height == now.bottom - now.top) {
    scroll_.SetContent(Scale(contentHeight_), Scale(kScrollLine), Scale(kScrollMargin));
    return;
  }
  Apply(place);
}

HWND MainWindow::ButtonPageHandle() const noexcept { return buttons_ ? buttons_->Handle() : nullptr; }
HWND MainWindow::ShapePageHandle() const noexcept { return shapes_ ? shapes_->Handle() : nullptr; }

HWND MainWindow::Control(const std::string& name) const {
  const auto found = byName_.find(name);
  return found == byName_.end() ? nullptr : made_[found->second].window;
}

HWND MainWindow::RowControl(int kind, int row) const {
  if (kind < 0 || kind > 5 || row < 0 || row >= kMappingRowCount) return nullptr;
  return rows_[static_cast<size_t>(row)][static_cast<size_t>(kind)];
}

HWND MainWindow::ClearButton(int row) const {
  return row >= 0 && row < kMappingRowCount ? clears_[static_cast<size_t>(row)] : nullptr;
}

// ---- Showing

void MainWindow::Show(bool minimized) {
  if (!shownOnce_) {
    shownOnce_ = true;
    const ScreenBox work = WorkAreaOf(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY));
    const SIZE outer = OuterSize();
    Apply(CentrePage(work, outer.cx, outer.cy, work, GetSystemMetrics(SM_CXVSCROLL)));
  }
  ShowWindow(window_, minimized ? SW_SHOWMINNOACTIVE : SW_SHOW);
  ShowHeldDisplay();
}

void MainWindow::StartEngineNow() {
  HWND window = window_;
  // On the engine's thread; a window already gone takes no message.
  form_->StartEngine([window] { PostMessageW(window, kWakeMessage, 0, 0); });
}

void MainWindow::Tick() {
  form_->Tick();
  if (engineAtNextTick_) {
    engineAtNextTick_ = false;
    StartEngineNow();
  }
  const auto now = std::chrono::steady_clock::now();
  if (now - lastFrame_ >= kDisplayFrame) {
    lastFrame_ = now;
    ShowHeldDisplay();
  }
  buttons_->ShowHeld(*form_);
}

void MainWindow::ShowHeldDisplay() {
  // A minimized or hidden window keeps what it gathers until it is seen again; one not shown
  // yet takes values at once.
  if (shownOnce_ && (IsIconic(window_) || !IsWindowVisible(window_))) return;
  if (!form_->Held().Pending()) return;
  const ShowingGuard showing(showing_);
  form_->Held().TakeFrame(
      [&](int axis, const HeldDisplay::AxisReading& reading) {
        SetText(positions_[static_cast<size_t>(axis)], std::to_string(reading.label));
        SetGaugeProgress(gauges_[static_cast<size_t>(axis)], reading.gauge);
      },
      [&](int row, bool on) {
        SendMessageW(RowControl(0, row), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
      });
}

std::string MainWindow::TextOf(HWND control) const {
  const int n = GetWindowTextLengthW(control);
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  GetWindowTextW(control, text.data(), n + 1);
  text.resize(static_cast<size_t>(n));
  return Utf8(text);
}

void MainWindow::SetText(HWND control, const std::string& utf8) {
  if (TextOf(control) == utf8) return; // an unchanged text would move a caret and repaint
  SetWindowTextW(control, Wide(utf8).c_str());
}

void MainWindow::FillList(HWND list, const std::vector<std::string>& items) {
  const int32_t keep = SelectedItem(list);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (const std::string& item : items) SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
  SelectItem(list, keep);
}

// ---- FormView

void MainWindow::ShowJoystickItems(const std::vector<JoystickItem>& items) {
  const ShowingGuard showing(showing_);
  std::vector<std::string> texts;
  shortItems_.clear();
  for (const JoystickItem& item : items) {
    texts.push_back(item.text);
    shortItems_.push_back(item.shortText);
  }
  FillList(Control("cbJoyListSource"), texts);
  FillList(Control("cbJoyListTarget"), texts);
  for (const std::array<HWND, 6>& row : rows_) FillList(row[1], texts);
  FitJoystickPopups();
  buttons_->SetJoystickItems(texts);
  shapes_->SetJoystickItems(texts);
}

void MainWindow::ShowShownJoystick(int32_t index) {
  const ShowingGuard showing(showing_);
  SelectItem(Control("cbJoyListSource"), index);
}

void MainWindow::ShowTarget(int32_t index) {
  const ShowingGuard showing(showing_);
  SelectItem(Control("cbJoyListTarget"), index);
}

void MainWindow::ShowRow(int row, const MappingRow& values) {
  const ShowingGuard showing(showing_);
  const std::array<HWND, 6>& r = rows_[static_cast<size_t>(row)];
  SendMessageW(r[0], BM_SETCHECK, values.onChecked ? BST_CHECKED : BST_UNCHECKED, 0);
  EnableWindow(r[0], values.onEnabled);
  SelectItem(r[1], values.sourceJoy);
  SelectItem(r[2], values.sourceAxis);
  SendMessageW(r[3], BM_SETCHECK, values.invert ? BST_CHECKED : BST_UNCHECKED, 0);
  SetText(r[4], values.switchText);
}

void MainWindow::ShowRowScanCaption(int row, const char* caption) { SetText(RowControl(5, row), caption); }

void MainWindow::ShowButtonRows(const ButtonRows& rows) {
  const ShowingGuard showing(showing_);
  buttons_->ShowRows(rows);
}

void MainWindow::ShowButtonScanCaption(int row, const char* caption) { buttons_->ShowScanCaption(row, caption); }
void MainWindow::ShowSdlIgnoreLine(const std::string& line) { buttons_->ShowSdlIgnoreLine(line); }

void MainWindow::ShowGeneralTexts(const GeneralTexts& texts) {
  const ShowingGuard showing(showing_);
  SetText(Control("sePollInterval"), texts.pollInterval);
  SetText(Control("seSwitchThreshold"), texts.switchThreshold);
  SetText(Control("seIndicationCounter"), texts.indicationCounter);
  SetText(Control("eIndicationStep"), texts.indicationStep);
}

void MainWindow::ShowStatusFigures(const StatusFigures& figures) {
  for (size_t a = 0; a < gauges_.size(); ++a)
    if (!SetGaugeRange(gauges_[a], figures.axes[a].min, figures.axes[a].max))
      throw Exception(InvertedGaugeRangeMessage(figures.axes[a].min));
  const uint32_t values[4] = {figures.manufacturer, figures.product, figures.axisCount, figures.buttonCount};
  for (size_t i = 0; i < 4; ++i) SetText(Control(kStatusLabels[i]), std::to_string(values[i]));
}

void MainWindow::ClearStatusFigures() {
  for (const char* name : kStatusLabels) SetText(Control(name), "");
  for (HWND position : positions_) SetText(position, "");
  for (HWND gauge : gauges_) ClearGauge(gauge);
}

void MainWindow::ShowRemembered(const std::string& text, bool canForget) {
  SetText(Control("lbRemembered"), text);
  EnableWindow(Control("pbForget"), canForget);
}

void MainWindow::ShowRelay(bool on, const char* caption) {
  relayOn_ = on;
  SetText(Control("pbActive"), caption);
  ShowTrayState();
}

void MainWindow::RunTicks(int32_t intervalMs) {
  if (ticks_) ticks_->Run(intervalMs);
}

void MainWindow::StopTicks() {
  if (ticks_) ticks_->Stop();
}

void MainWindow::ShowDeviceLine(const std::string& text) {
  HWND line = Control("lbVirtualJoyStatus");
  ShowTrayState(); // the hint tells whether the relay has anywhere to send
  if (text.empty()) {
    ShowWindow(line, SW_HIDE);
    statusLineHeight_ = 0;
    Layout();
    return;
  }
  const std::wstring wide = WideFromSystem(text);
  SetWindowTextW(line, wide.c_str());
  // The mapping keeps its room: the window grows by the line instead.
  HDC dc = GetDC(line);
  HGDIOBJ before = SelectObject(dc, font_);
  RECT r = {0, 0, Scale(kFormWidth - 2 * kStatusLinePadding), 0};
  DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, before);
  ReleaseDC(line, dc);
  statusLineHeight_ = MulDiv(r.bottom - r.top, 96, dpi_) + 4;
  ShowWindow(line, SW_SHOW);
  Layout();
}

void MainWindow::ShowUnsaved(bool unsaved) {
  SetWindowTextW(window_, (unsaved ? title_ + L" *" : title_).c_str());
}

void MainWindow::ShowSettingsFile(const std::string& path) {
  windowHint_ = Wide(std::string(texts::kSettingsFileHint) + path);
  ShowTrayState();
}

void MainWindow::ShowProfiles(const ProfileStrip& strip) {
  const ShowingGuard showing(showing_);
  namespace s = profile_strip;
  HWND list = Control(s::kControls[s::kList].name);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (const std::string& title : strip.titles) SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(title).c_str()));
  SelectItem(list, strip.active);
  SetText(Control(s::kControls[s::kName].name), strip.name);
  SetText(Control(s::kControls[s::kProgram].name), strip.program);
  EnableWindow(Control(s::kControls[s::kDelete].name), strip.canDelete);
  SetText(Control(s::kControls[s::kStep].name), strip.stepButton);
  SetText(Control(s::kControls[s::kScanStep].name), strip.stepScanCaption);
  EnableWindow(Control(s::kControls[s::kClearStep].name), strip.canClearStep);
}

bool MainWindow::AskDeleteProfile(const std::string& profile) {
  if (deleteQuestion_) return deleteQuestion_(profile);
  return MessageBoxW(window_, Wide(texts::DeleteProfileQuestion(profile)).c_str(), Wide(form_->Report().Title()).c_str(),
                     MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

UnsavedAnswer MainWindow::AskUnsaved() {
  if (unsavedQuestion_) return unsavedQuestion_();
  switch (MessageBoxW(window_, Wide(texts::kUnsavedQuestion).c_str(), Wide(form_->Report().Title()).c_str(),
                      MB_ICONQUESTION | MB_YESNOCANCEL)) {
  case IDYES: return UnsavedAnswer::Save;
  case IDNO: return UnsavedAnswer::Discard;
  default: return UnsavedAnswer::Cancel;
  }
}

// ---- The user's commands

template <class Run> void MainWindow::UserCommand(Run&& run) {
  if (showing_ > 0) return;
  form_->Run(std::forward<Run>(run));
}

void MainWindow::Command(int id, int code) {
  namespace s = profile_strip;
  if (id >= kFirstStripId && id < kFirstStripId + static_cast<int>(std::size(s::kControls))) {
    const auto index = static_cast<size_t>(id - kFirstStripId);
    HWND control = made_[std::size(kControls) + index].window;
    if (index == s::kList && code == CBN_SELCHANGE) UserCommand([&] { form_->SwitchProfile(SelectedItem(control)); });
    if (index == s::kRename && code == BN_CLICKED)
      UserCommand([&] { form_->RenameProfile(TextOf(Control(s::kControls[s::kName].name))); });
    if (index == s::kNew && code == BN_CLICKED) UserCommand([&] { form_->NewProfile(); });
    if (index == s::kDelete && code == BN_CLICKED) UserCommand([&] { form_->DeleteProfile(); });
    if (index == s::kProgram && code == EN_CHANGE) UserCommand([&] { form_->EditProgram(TextOf(control)); });
    if (index == s::kLiveView && code == BN_CLICKED) liveView_->Show();
    if (index == s::kShapes && code == BN_CLICKED) shapes_->Show();
    if (index == s::kScanStep && code == BN_CLICKED) UserCommand([&] { form_->LearnStepButton(); });
    if (index == s::kClearStep && code == BN_CLICKED) UserCommand([&] { form_->ClearStepButton(); });
    return;
  }
  const int index = id - kFirstDescriptionId;
  if (index < 0 || index >= static_cast<int>(std::size(kControls))) return;
  const ControlDescription& c = kControls[static_cast<size_t>(index)];
  HWND control = made_[static_cast<size_t>(index)].window;
  const std::string name = c.name;
  const int kind = (c.tag - kRowTagBase) / 10, row = (c.tag - kRowTagBase) % 10;
  if (c.tag >= kClearTagBase && c.tag < kClearTagBase + kMappingRowCount && code == BN_CLICKED) {
    UserCommand([&] { form_->ClearRow(c.tag - kClearTagBase); });
  } else if (c.tag >= kRowTagBase) {
    if (kind == 0 && code == BN_CLICKED) UserCommand([&] { form_->EditRowOn(row, Checked(control)); });
    if (kind == 1 && code == CBN_SELCHANGE) UserCommand([&] { form_->EditRowSourceJoy(row, SelectedItem(control)); });
    if (kind == 2 && code == CBN_SELCHANGE) UserCommand([&] { form_->EditRowSourceAxis(row, SelectedItem(control)); });
    if (kind == 3 && code == BN_CLICKED) UserCommand([&] { form_->EditRowInvert(row, Checked(control)); });
    if (kind == 5 && code == BN_CLICKED) UserCommand([&] { form_->LearnRow(row); });
  } else if (name == "cbJoyListSource" && code == CBN_SELCHANGE) {
    UserCommand([&] { form_->ShowJoystick(SelectedItem(control)); });
  } else if (name == "cbJoyListTarget" && code == CBN_SELCHANGE) {
    UserCommand([&] {
      form_->ChooseTarget(SelectedItem(control));
      form_->ShowJoystick(SelectedItem(Control("cbJoyListSource")));
    });
  } else if (name == "pbActive" && code == BN_CLICKED) {
    UserCommand([&] { form_->ToggleRelay(); });
  } else if (name == "Button1" && code == BN_CLICKED) {
    UserCommand([&] { form_->Save(); });
  } else if (name == "pbForget" && code == BN_CLICKED) {
    UserCommand([&] { form_->ForgetShownJoystick(); });
  } else if (name == "pbButtons" && code == BN_CLICKED) {
    buttons_->Show();
  } else if (code == EN_CHANGE) {
    const std::string text = TextOf(control);
    if (name == "sePollInterval") UserCommand([&] { form_->EditPollInterval(text); });
    if (name == "seSwitchThreshold") UserCommand([&] { form_->EditSwitchThreshold(text); });
    if (name == "seIndicationCounter") UserCommand([&] { form_->EditIndicationCounter(text); });
    if (name == "eIndicationStep") UserCommand([&] { form_->EditIndicationStep(text); });
  } else if (code == EN_KILLFOCUS && made_[static_cast<size_t>(index)].spin) {
    // Leaving a spin field puts a value outside its range back to the nearer bound.
    NumberField field{c.minValue, c.maxValue, TextOf(control)};
    if (field.Settle()) SetWindowTextW(control, Wide(field.text).c_str());
  }
}

void MainWindow::Notify(const NMHDR& header, LPARAM lParam) {
  if (header.code == UDN_DELTAPOS) {
    const auto& change = *reinterpret_cast<const NMUPDOWN*>(lParam);
    for (const Made& m : made_) {
      if (m.updown != header.hwndFrom) continue;
      NumberField field{m.minValue, m.maxValue, TextOf(m.window)};
      const int64_t next = static_cast<int64_t>(field.Value()) + change.iDelta;
      field.Set(static_cast<int32_t>(std::clamp<int64_t>(next, m.minValue, m.maxValue)));
      SetWindowTextW(m.window, Wide(field.text).c_str());
    }
    return;
  }
  if (header.code == TTN_GETDISPINFOW) {
    auto& info = *reinterpret_cast<NMTTDISPINFOW*>(lParam);
    HWND control = reinterpret_cast<HWND>(header.idFrom);
    if (IsSourceJoyList(control)) {
      const ControlDescription& c = kControls[static_cast<size_t>(GetDlgCtrlID(control) - kFirstDescriptionId)];
      const int32_t chosen = SelectedItem(control);
      std::string item;
      if (chosen >= 0) {
        std::wstring text(static_cast<size_t>(SendMessageW(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(chosen), 0)) + 1, L'\0');
        const auto n = SendMessageW(control, CB_GETLBTEXT, static_cast<WPARAM>(chosen), reinterpret_cast<LPARAM>(text.data()));
        text.resize(n > 0 ? static_cast<size_t>(n) : 0);
        item = Utf8(text);
      }
      itemHint_ = Wide(texts::HintWithItem(c.tip != nullptr ? c.tip : "", item));
      info.lpszText = itemHint_.data();
      return;
    }
    info.lpszText = windowHint_.data();
  }
}

LRESULT CALLBACK MainWindow::SpinEditProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                               DWORD_PTR) {
  if (message == WM_CHAR) {
    const auto c = static_cast<char32_t>(wParam);
    wchar_t point[4] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, point, 4);
    const char32_t separator = point[1] == L'\0' ? static_cast<char32_t>(point[0]) : ~char32_t{0};
    // Enter and characters that cannot be in a number are refused with a beep.
    if (c == U'\r' || (c >= U' ' && c != 0x7F && !NumberFieldAccepts(c, separator))) {
      MessageBeep(MB_OK);
      return 0;
    }
  }
  return DefSubclassProc(edit, message, wParam, lParam);
}

// ---- The notification-area icon

void MainWindow::ShowTrayIcon() {
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof icon;
  icon.hWnd = window_;
  icon.uID = kTrayId;
  icon.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  icon.uCallbackMessage = kTrayMessage;
  icon.hIcon = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  if (icon.hIcon == nullptr) icon.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  trayShown_ = Shell_NotifyIconW(NIM_ADD, &icon) != FALSE;
  ShowTrayState();
}

void MainWindow::ShowTrayState() {
  if (!trayShown_) return;
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof icon;
  icon.hWnd = window_;
  icon.uID = kTrayId;
  icon.uFlags = NIF_TIP;
  if (!form_) return;
  const std::wstring hint = Wide(form_->TrayHint());
  lstrcpynW(icon.szTip, hint.c_str(), static_cast<int>(std::size(icon.szTip)));
  Shell_NotifyIconW(NIM_MODIFY, &icon);
}

void MainWindow::TrayMenu() {
  enum : UINT { kRelay = 1, kShowHide, kQuit };
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING | (relayOn_ ? MF_CHECKED : 0), kRelay, Wide(texts::kTrayRelay).c_str());
  const bool seen = IsWindowVisible(window_) && !IsIconic(window_);
  AppendMenuW(menu, MF_STRING, kShowHide, Wide(seen ? texts::kTrayHide : texts::kTrayShow).c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kQuit, Wide(texts::kTrayQuit).c_str());
  POINT at;
  GetCursorPos(&at);
  SetForegroundWindow(window_); // so that the menu closes when the user clicks elsewhere
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, window_, nullptr));
  DestroyMenu(menu);
  if (chosen == kRelay) UserCommand([&] { form_->ToggleRelay(); });
  if (chosen == kShowHide) ToggleShown();
  if (chosen == kQuit) Close();
}

void MainWindow::ToggleShown() {
  if (IsWindowVisible(window_) && !IsIconic(window_)) {
    ShowWindow(window_, SW_HIDE);
    return;
  }
  ShowWindow(window_, SW_RESTORE);
  SetForegroundWindow(window_);
  ShowHeldDisplay();
}

// ---- Closing and messages

bool MainWindow::Close() {
  if (!form_->MayClose()) return false;
  closed_ = true;
  if (ticks_) ticks_->Stop();
  ShowWindow(window_, SW_HIDE);
  PostQuitMessage(0);
  return true;
}

LRESULT CALLBACK MainWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = WindowObject<MainWindow>(window, message, lParam);
  // Until the model exists (while the window is made) the system's defaults answer.
  if (self == nullptr || !self->form_) return DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_COMMAND:
    if (lParam != 0) Command(LOWORD(wParam), HIWORD(wParam));
    return 0;
  case WM_NOTIFY:
    Notify(*reinterpret_cast<const NMHDR*>(lParam), lParam);
    return 0;
  case WM_DRAWITEM: {
    const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (item.CtlType != ODT_COMBOBOX || !IsSourceJoyList(item.hwndItem))
      return DefWindowProcW(window_, message, wParam, lParam);
    DrawListItem(item);
    return TRUE;
  }
  case WM_CTLCOLORSTATIC:
  case WM_CTLCOLORBTN: {
    HDC dc = reinterpret_cast<HDC>(wParam);
    const int index = GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) - kFirstDescriptionId;
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    if (index >= 0 && index < static_cast<int>(std::size(kControls)) &&
        kControls[static_cast<size_t>(index)].colour != kNoColour)
      SetTextColor(dc, Colour(kControls[static_cast<size_t>(index)].colour));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  }
  case WM_TIMER:
    if (wParam == kProgramWatchTimer) form_->Run([this] { form_->WatchPrograms(); });
    return 0;
  case kTickMessage:
    ticks_->Taken();
    Tick();
    return 0;
  case kWakeMessage:
    Tick();
    return 0;
  case kBoxMessage:
    if (ownBoxes_) ownBoxes_->ShowPosted(lParam);
    return 0;
  case kTrayMessage:
    if (LOWORD(lParam) == WM_LBUTTONUP) ToggleShown();
    if (LOWORD(lParam) == WM_RBUTTONUP || LOWORD(lParam) == WM_CONTEXTMENU) TrayMenu();
    return 0;
  case kActivateMessage:
    ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(window_);
    ShowHeldDisplay();
    return 0;
  case WM_VSCROLL:
  case WM_MOUSEWHEEL:
    scroll_.Handle(message, wParam);
    return 0;
  case WM_SIZE:
    if (wParam == SIZE_RESTORED && fitAtRestore_) FitWorkArea();
    // As for the display: a window not shown yet reads its status at once.
    if (form_) form_->SetStatusShown(!shownOnce_ || (wParam != SIZE_MINIMIZED && IsWindowVisible(window_)));
    if (wParam != SIZE_MINIMIZED) ShowHeldDisplay();
    return 0;
  case WM_SHOWWINDOW:
    if (form_) form_->SetStatusShown(!shownOnce_ || (wParam != FALSE && !IsIconic(window_)));
    return DefWindowProcW(window_, message, wParam, lParam);
  case WM_DPICHANGED: {
    dpi_ = HIWORD(wParam);
    MakeFont();
    const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
    SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Layout();
    return 0;
  }
  case WM_CLOSE:
    Close();
    return 0;
  default:
    return DefWindowProcW(window_, message, wParam, lParam);
  }
}

} // namespace zorvan::win32
