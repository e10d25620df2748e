#include "LiveWindow.h"

#include "Exception.h"
#include "Gauge.h"
#include "HeldDisplay.h"
#include "Wide.h"
#include "WindowKit.h"

namespace zorvan::win32 {

namespace {

namespace texts = live_view;

// Places in 96-dpi units.
constexpr int kMargin = 8, kPitch = 22, kTop = 26;
constexpr int kNameX = 16, kGaugeX = 96, kGaugeWidth = 185, kValueX = 286, kValueWidth = 44, kStateX = 340;
constexpr int kWidth = 460;
constexpr int kAxesHeight = kTop + LiveFigures::kAxes * kPitch;
constexpr int kButtonsTop = kMargin + kAxesHeight + kMargin;
constexpr int kButtonPitch = 52;
constexpr int kButtonsHeight = 118;
constexpr int kSendingTop = kButtonsTop + kButtonsHeight + kMargin;
constexpr int kHeight = kSendingTop + 20 + kMargin;
constexpr UINT_PTR kFrameTimer = 1;

const wchar_t* ClassName() { return L"ZorvanLiveView"; }

} // namespace

LiveWindow::LiveWindow(MainForm& form, HINSTANCE instance, HWND owner) : form_(form), instance_(instance) {
  RegisterWindowClass(instance_, ClassName(), Procedure, ClassIcon::None);
  window_ = CreateWindowExW(0, ClassName(), Wide(texts::kTitle).c_str(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                            CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, owner, nullptr, instance_, this);
  if (window_ == nullptr) throw Exception("The live view could not be created.");
  dpi_ = DpiOf(window_);
  font_ = MakeFaceFont(8, dpi_);
  tips_ = MakeTips(window_, instance_);

  Make(L"BUTTON", BS_GROUPBOX, texts::kAxesGroup, kMargin, kMargin, kWidth - 2 * kMargin, kAxesHeight, nullptr);
  for (int a = 0; a < LiveFigures::kAxes; ++a) {
    Axis& axis = axes_[static_cast<size_t>(a)];
    const int y = kMargin + kTop + a * kPitch;
    Make(L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX, texts::kAxisNames[a], kNameX, y + 2, kGaugeX - kNameX - 4, 13,
         nullptr);
    axis.gauge = Make(GaugeClass(instance_), 0, "", kGaugeX, y, kGaugeWidth, 17, texts::kValueTip);
    SetGaugeRange(axis.gauge, VirtualJoyProtocol::kAxisMin, VirtualJoyProtocol::kAxisMax);
    axis.value = Make(L"STATIC", SS_RIGHT | SS_NOPREFIX | SS_NOTIFY, "", kValueX, y + 2, kValueWidth, 13, texts::kValueTip);
    axis.state = Make(L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY, "", kStateX, y + 2,
                      kWidth - kMargin - kStateX - 4, 13, texts::kStateTip);
  }

  Make(L"BUTTON", BS_GROUPBOX, texts::kButtonsGroup, kMargin, kButtonsTop, kWidth - 2 * kMargin, kButtonsHeight, nullptr);
  for (int b = 0; b < LiveFigures::kButtons; ++b) {
    const int x = 2 * kMargin + (b % 8) * kButtonPitch, y = kButtonsTop + 20 + (b / 8) * 34;
    Make(L"STATIC", SS_CENTER | SS_NOPREFIX, texts::ButtonCaption(b), x, y, 24, 13, nullptr);
    buttons_[static_cast<size_t>(b)] =
        Make(L"STATIC", SS_CENTER | SS_NOPREFIX | SS_NOTIFY, texts::kReleased, x, y + 14, 24, 15, texts::kButtonTip);
  }
  hatLabel_ = Make(L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY, texts::kHatLabel, 2 * kMargin,
                   kButtonsTop + 92, 40, 13, texts::kHatTip);
  hat_ = Make(L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY, "", 2 * kMargin + 44, kButtonsTop + 92, 160, 13,
              texts::kHatTip);
  sending_ = Make(L"STATIC", SS_LEFT | SS_NOPREFIX, "", kMargin, kSendingTop, kWidth - 2 * kMargin, 20, nullptr);

  RECT outer = {0, 0, Scale(kWidth), Scale(kHeight)};
  AdjustWindowRectEx(&outer, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, FALSE, 0);
  SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LiveWindow::~LiveWindow() {
  if (window_ != nullptr) {
    KillTimer(window_, kFrameTimer);
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (tips_ != nullptr) DestroyWindow(tips_);
  if (font_ != nullptr) DeleteObject(font_);
}

HWND LiveWindow::Make(const wchar_t* cls, DWORD style, const std::string& text, int x, int y, int width, int height,
                      const char* tip) {
  HWND control = CreateWindowExW(0, cls, Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, Scale(x), Scale(y),
                                 Scale(width), Scale(height), window_, nullptr, instance_, nullptr);
  if (control == nullptr) throw Exception("A control of the live view could not be created.");
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  if (tip != nullptr) AddTip(tips_, window_, control, tipTexts_.emplace_back(Wide(tip)).data());
  return control;
}

void LiveWindow::Show() {
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
}

void LiveWindow::ShowFrame() {
  display_.TakeFrame(
      form_.Live(),
      [this](int a, int32_t value, LiveAxisState state) {
        const Axis& axis = axes_[static_cast<size_t>(a)];
        SetGaugeProgress(axis.gauge, value);
        SetWindowTextW(axis.value, std::to_wstring(value).c_str());
        SetWindowTextW(axis.state, Wide(texts::StateText(state)).c_str());
      },
      [this](int b, bool held) {
        lit_ = static_cast<uint16_t>(held ? lit_ | 1u << b : lit_ & ~(1u << b));
        SetWindowTextW(buttons_[static_cast<size_t>(b)], Wide(held ? texts::kHeld : texts::kReleased).c_str());
      },
      [this](bool hatMode, int32_t hat) {
        // In hat mode the game sees the hat instead of the last four buttons.
        for (int b = VirtualJoyProtocol::kHatFirstDigital; b < LiveFigures::kButtons; ++b)
          EnableWindow(buttons_[static_cast<size_t>(b)], !hatMode);
        ShowWindow(hatLabel_, hatMode ? SW_SHOW : SW_HIDE);
        ShowWindow(hat_, hatMode ? SW_SHOW : SW_HIDE);
        SetWindowTextW(hat_, Wide(texts::HatText(hat)).c_str());
      },
      [this](LiveSending sending) { SetWindowTextW(sending_, Wide(texts::SendingText(sending)).c_str()); });
}

LRESULT CALLBACK LiveWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = WindowObject<LiveWindow>(window, message, lParam);
  if (self == nullptr || self->window_ == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT LiveWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_SHOWWINDOW:
    // Frames only while the view is seen.
    if (wParam != FALSE) {
      ShowFrame();
      SetTimer(window_, kFrameTimer, static_cast<UINT>(kDisplayFrame.count()), nullptr);
    } else {
      KillTimer(window_, kFrameTimer);
    }
    return DefWindowProcW(window_, message, wParam, lParam);
  case WM_TIMER:
    if (wParam == kFrameTimer) form_.Run([this] { ShowFrame(); });
    return 0;
  case WM_CTLCOLORSTATIC: {
    HDC dc = reinterpret_cast<HDC>(wParam);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    for (int b = 0; b < LiveFigures::kButtons; ++b)
      if (buttons_[static_cast<size_t>(b)] == reinterpret_cast<HWND>(lParam) && (lit_ >> b & 1u) != 0)
        SetTextColor(dc, RGB(0, 0x80, 0));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  }
  case WM_CLOSE:
    ShowWindow(window_, SW_HIDE); // the view is kept; the main window ends the program
    return 0;
  default:
    return DefWindowProcW(window_, message, wParam, lParam);
  }
}

} // namespace zorvan::win32
