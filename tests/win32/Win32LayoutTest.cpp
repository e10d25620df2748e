// The Win32 windows at the monitor's DPI: inside the work area, scrolling to every control where
// it cannot hold them, a row's controls of one height, captions clear of their neighbours, and
// the program's own icon. windows-check.sh runs these
// again at 144 and 192 dpi on a 2560 x 1440 screen.
#include "ButtonsWindow.h"
#include "FakeJoystickService.h"
#include "MainWindow.h"
#include "ProfileStripLayout.h"
#include "RecordingChannel.h"
#include "TempFolder.h"
#include "TfmMainLayout.h"
#include "Wide.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace zorvan::test {
namespace {

class NoBoxes : public ErrorPresenter {
public:
  std::vector<std::string> shown;
  void Present(const std::string&, const std::string& text, bool) override { shown.push_back(text); }
  bool Showing() const override { return false; }
  void Inform(const std::string&, const std::string& text) override { shown.push_back(text); }
};

RECT ScreenRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}
int Height(HWND window) {
  const RECT r = ScreenRect(window);
  return r.bottom - r.top;
}
bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}
std::string Describe(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}
RECT ClientOnScreen(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
  return client;
}
bool Scrolls(HWND window) { return (GetWindowLongPtrW(window, GWL_STYLE) & WS_VSCROLL) != 0; }

// The window's shown controls that no place of its scroll bar shows whole, scrolling down from
// the top an arrow's step at a time.
std::vector<std::string> OutOfReach(HWND window) {
  std::vector<HWND> unseen;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    if (IsWindowVisible(child)) unseen.push_back(child);
  SendMessageW(window, WM_VSCROLL, SB_TOP, 0);
  for (int step = 0; step < 1000; ++step) {
    const RECT client = ClientOnScreen(window);
    std::erase_if(unseen, [&](HWND child) { return Inside(ScreenRect(child), client); });
    const int before = GetScrollPos(window, SB_VERT);
    SendMessageW(window, WM_VSCROLL, SB_LINEDOWN, 0);
    if (GetScrollPos(window, SB_VERT) == before) break;
  }
  std::vector<std::string> names;
  for (HWND child : unseen) {
    wchar_t text[128] = {}, cls[64] = {};
    GetWindowTextW(child, text, 128);
    GetClassNameW(child, cls, 64);
    names.push_back(win32::Utf8(cls) + " \"" + win32::Utf8(text) + "\" at " + Describe(ScreenRect(child)));
  }
  return names;
}

// The window's lowest control ends where its content does.
int ContentBottom(HWND window) {
  int bottom = 0;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    RECT r = ScreenRect(child);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    bottom = std::max(bottom, static_cast<int>(r.bottom));
  }
  return bottom;
}

// The red line where vJoy is not installed: three lines at 192 dpi.
constexpr const char* kLongDeviceFailure =
    "vJoy is not installed: its interface could not be loaded (C:\\Program Files\\vJoy\\x64\\vJoyInterface.dll "
    "was not found). Install vJoy.";

class Win32LayoutTest : public ::testing::Test {
protected:
  Win32LayoutTest() : platform{joys, channel, folder.Path("zorvan.exe"), '.'} {
    static const bool initialised = [] {
      INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS | ICC_BAR_CLASSES};
      return InitCommonControlsEx(&controls) != FALSE;
    }();
    EXPECT_TRUE(initialised);
    joys.Present(0).caps.numAxes = 2;
    for (size_t id = 1; id < joys.joys.size(); ++id) joys.Unplug(static_cast<int32_t>(id));
    // A taskbar at the screen's foot, as on a desktop; the virtual screens have none.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &savedWork, 0);
    HDC screen = GetDC(nullptr);
    RECT work = savedWork;
    work.bottom -= MulDiv(48, GetDeviceCaps(screen, LOGPIXELSY), 96);
    ReleaseDC(nullptr, screen);
    SystemParametersInfoW(SPI_SETWORKAREA, 0, &work, 0);
    // No virtual joystick: the red line under its list shows.
    channel.openResult = kInvalidDeviceHandle;
    channel.openFailure = "vJoy is not installed: its interface could not be loaded.";
  }
  ~Win32LayoutTest() override { SystemParametersInfoW(SPI_SETWORKAREA, 0, &savedWork, 0); }
  int Scale(int value) const { return MulDiv(value, dpi, 96); }
  RECT WorkArea() const {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window->Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
    return monitor.rcWork;
  }
  // Inside the work area with the content's width; as tall as the work area where it scrolls,
  // as its content where it does not.
  void ExpectFitsTheWorkArea() const {
    HWND main = window->Handle();
    const RECT work = WorkArea();
    const RECT outer = ScreenRect(main);
    EXPECT_TRUE(Inside(outer, work)) << Describe(outer) << " in " << Describe(work);
    const RECT client = ClientOnScreen(main);
    EXPECT_EQ(client.right - client.left, Scale(win32::kFormWidth)) << "a bar goes beside the content, never over it";
    if (Scrolls(main)) {
      EXPECT_EQ(outer.top, work.top);
      EXPECT_EQ(outer.bottom, work.bottom);
    } else {
      SendMessageW(main, WM_VSCROLL, SB_TOP, 0);
      EXPECT_EQ(client.bottom - client.top, ContentBottom(main)) << "the window is as tall as its content";
    }
  }
  win32::MainWindow& Create() {
    window = std::make_unique<win32::MainWindow>(platform, &boxes);
    HDC dc = GetDC(window->Handle());
    dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(window->Handle(), dc);
    std::printf("at %d dpi, work area %s\n", dpi, Describe(WorkArea()).c_str());
    return *window;
  }

  TempFolder folder;
  FakeJoystickService joys{16};
  RecordingChannel channel;
  Platform platform;
  NoBoxes boxes;
  std::unique_ptr<win32::MainWindow> window;
  int dpi = 96;
  RECT savedWork{};
};

TEST_F(Win32LayoutTest, BothWindowsOpenInsideTheWorkAreaAndThePageBesideOrCentredOnTheWindow) {
  Create();
  window->Show(false);
  win32::ButtonsWindow& page = window->ButtonPage();
  page.Show();
  const RECT work = WorkArea();
  const RECT main = ScreenRect(window->Handle());
  const RECT shown = ScreenRect(page.Handle());
  EXPECT_TRUE(Inside(main, work)) << Describe(main) << " in " << Describe(work);
  EXPECT_TRUE(Inside(shown, work)) << Describe(shown) << " in " << Describe(work);
  const bool beside = shown.left >= main.right || shown.right <= main.left;
  const bool centred = std::abs((shown.left + shown.right) - (main.left + main.right)) <= 2;
  EXPECT_TRUE(beside || centred) << "the page " << Describe(shown) << ", the window " << Describe(main);

  std::printf("the page %s\n", (GetWindowLongPtrW(page.Handle(), GWL_STYLE) & WS_VSCROLL) != 0
                                   ? "scrolls"
                                   : "shows its whole content");
  // Everything on the page can be brought into view: its first row, and its last control.
  RECT client;
  GetClientRect(page.Handle(), &client);
  MapWindowPoints(page.Handle(), nullptr, reinterpret_cast<POINT*>(&client), 2);
  EXPECT_TRUE(Inside(ScreenRect(page.SourceJoy(0)), client)) << "the first row is in view when the page opens";
  page.ScrollTo(1 << 20);
  EXPECT_TRUE(Inside(ScreenRect(page.SdlIgnoreLine()), client))
      << "the SDL line " << Describe(ScreenRect(page.SdlIgnoreLine())) << " in " << Describe(client);
  // The keyboard brings a control out of sight into view.
  SetFocus(page.SourceJoy(0));
  EXPECT_TRUE(Inside(ScreenRect(page.SourceJoy(0)), client)) << Describe(ScreenRect(page.SourceJoy(0)));
}

// Where the work area holds the main window it shows everything without a bar, as it always did;
// where it does not, the window is as tall as the work area and scrolls to every control, by its
// bar, by the wheel and by Tab.
TEST_F(Win32LayoutTest, TheMainWindowFitsTheWorkAreaAndScrollsToEveryControl) {
  for (const char* failure : {"vJoy is not installed: its interface could not be loaded.", kLongDeviceFailure}) {
    SCOPED_TRACE(failure);
    window.reset();
    channel.openFailure = failure;
    Create();
    window->Show(false);
    HWND main = window->Handle();
    ExpectFitsTheWorkArea();
    std::printf("the window with a status line %d px tall %s\n", Height(window->Control("lbVirtualJoyStatus")),
                Scrolls(main) ? "scrolls" : "shows its whole content");
    const std::vector<std::string> unseen = OutOfReach(main);
    EXPECT_TRUE(unseen.empty()) << unseen.size() << " out of reach, the first " << unseen.front();

    // The wheel scrolls a window that scrolls, and only that.
    SendMessageW(main, WM_VSCROLL, SB_TOP, 0);
    SendMessageW(main, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    EXPECT_EQ(GetScrollPos(main, SB_VERT) > 0, Scrolls(main));
    // Shift+Tab from the first control reaches the profile strip's last; Tab from there the first.
    const RECT client = ClientOnScreen(main);
    HWND first = window->Control("cbJoyListSource");
    SendMessageW(main, WM_VSCROLL, SB_TOP, 0);
    HWND last = GetNextDlgTabItem(main, first, TRUE);
    ASSERT_NE(last, first);
    SetFocus(last);
    EXPECT_TRUE(Inside(ScreenRect(last), client)) << Describe(ScreenRect(last)) << " in " << Describe(client);
    HWND next = GetNextDlgTabItem(main, last, FALSE);
    EXPECT_EQ(next, first);
    SetFocus(next);
    EXPECT_TRUE(Inside(ScreenRect(first), client)) << Describe(ScreenRect(first)) << " in " << Describe(client);
  }
}

// Moved to a monitor of twice the DPI, the main window is laid out for it and still fits.
TEST_F(Win32LayoutTest, TheMainWindowFollowsAChangeOfDpi) {
  channel.openFailure = kLongDeviceFailure;
  Create();
  window->Show(false);
  HWND main = window->Handle();
  const RECT before = ScreenRect(main);
  const RECT suggested = {before.left, before.top, before.left + 2 * (before.right - before.left),
                          before.top + 2 * (before.bottom - before.top)};
  SendMessageW(main, WM_DPICHANGED, MAKEWPARAM(2 * dpi, 2 * dpi), reinterpret_cast<LPARAM>(&suggested));
  dpi *= 2;
  EXPECT_NEAR(Height(window->Control("cbJoyListSource")), Scale(21), 1);
  ExpectFitsTheWorkArea();
  const std::vector<std::string> unseen = OutOfReach(main);
  EXPECT_TRUE(unseen.empty()) << unseen.size() << " out of reach, the first " << unseen.front();
}

TEST_F(Win32LayoutTest, ARowsListsEditsAndButtonsShareOneHeight) {
  Create();
  // The description's heights, scaled: lists 21 beside buttons of 20 and 21, edits of 21 and 22.
  for (const win32::ControlDescription& c : win32::kControls) {
    if (c.kind != win32::Kind::ComboBox && c.kind != win32::Kind::PushButton && c.kind != win32::Kind::LineEdit) continue;
    EXPECT_NEAR(Height(window->Control(c.name)), Scale(c.height), 1) << c.name;
  }
  for (const profile_strip::Control& c : profile_strip::kControls) {
    if (c.name == nullptr) continue;
    EXPECT_NEAR(Height(window->Control(c.name)), Scale(c.height), 1) << c.name;
  }
  win32::ButtonsWindow& page = window->ButtonPage();
  for (int r = 0; r < kButtonRowCount; ++r) {
    const int button = Height(page.Scan(r));
    EXPECT_EQ(Height(page.SourceJoy(r)), button) << "row " << r;
    EXPECT_EQ(Height(page.Source(r)), button) << "row " << r;
    EXPECT_EQ(Height(page.Clear(r)), button) << "row " << r;
  }
}

// Moved to a monitor of twice the DPI, the page is laid out for it and still fits.
TEST_F(Win32LayoutTest, ThePageFollowsAChangeOfDpi) {
  Create();
  window->Show(false);
  win32::ButtonsWindow& page = window->ButtonPage();
  page.Show();
  const RECT before = ScreenRect(page.Handle());
  const RECT suggested = {before.left, before.top, before.left + 2 * (before.right - before.left),
                          before.top + 2 * (before.bottom - before.top)};
  SendMessageW(page.Handle(), WM_DPICHANGED, MAKEWPARAM(2 * dpi, 2 * dpi), reinterpret_cast<LPARAM>(&suggested));
  const int row = MulDiv(21, 2 * dpi, 96);
  for (HWND control : {page.SourceJoy(0), page.Source(15), page.Scan(7), page.Clear(15)})
    EXPECT_NEAR(Height(control), row, 1);
  const RECT work = WorkArea();
  EXPECT_TRUE(Inside(ScreenRect(page.Handle()), work)) << Describe(ScreenRect(page.Handle())) << " in " << Describe(work);
  RECT client;
  GetClientRect(page.Handle(), &client);
  MapWindowPoints(page.Handle(), nullptr, reinterpret_cast<POINT*>(&client), 2);
  page.ScrollTo(1 << 20);
  EXPECT_TRUE(Inside(ScreenRect(page.SdlIgnoreLine()), client))
      << "the SDL line " << Describe(ScreenRect(page.SdlIgnoreLine())) << " in " << Describe(client);
}

TEST_F(Win32LayoutTest, CaptionsKeepClearOfTheirEditsAndTheRedLineHasItsMargin) {
  Create();
  const auto inWindow = [this](HWND control) {
    RECT r = ScreenRect(control);
    MapWindowPoints(nullptr, window->Handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  const auto textWidth = [](HWND label) {
    wchar_t text[128] = {};
    const int n = GetWindowTextW(label, text, 128);
    HDC dc = GetDC(label);
    HGDIOBJ before = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text, n, &extent);
    SelectObject(dc, before);
    ReleaseDC(label, dc);
    return static_cast<int>(extent.cx);
  };
  const struct {
    const char* caption;
    const char* field;
  } pairs[] = {{"Label13", "sePollInterval"},
               {"Label14", "seSwitchThreshold"},
               {"Label32", "seIndicationCounter"},
               {"Label33", "eIndicationStep"}};
  for (const auto& p : pairs) {
    const int textEnd = inWindow(window->Control(p.caption)).left + textWidth(window->Control(p.caption));
    const int fieldStart = inWindow(window->Control(p.field)).left;
    std::printf("%s ends at %d, %s begins at %d\n", p.caption, textEnd, p.field, fieldStart);
    EXPECT_LE(textEnd, fieldStart - Scale(1)) << p.caption << " touches " << p.field;
  }
  HWND line = window->Control("lbVirtualJoyStatus");
  ASSERT_NE(GetWindowLongPtrW(line, GWL_STYLE) & WS_VISIBLE, 0) << "the channel has no device";
  const RECT r = inWindow(line);
  RECT client;
  GetClientRect(window->Handle(), &client);
  EXPECT_GE(r.left, Scale(8) - 1);
  EXPECT_LE(r.right, client.right - Scale(8) + 1);
}

// Windows cannot take the sticks for one program, and its virtual joystick is vJoy's or PPJoy's.
TEST_F(Win32LayoutTest, TheButtonPageOffersOnlyWhatWindowsHonours) {
  Create();
  win32::ButtonsWindow& page = window->ButtonPage();
  std::vector<std::string> captions;
  EnumChildWindows(
      page.Handle(),
      [](HWND child, LPARAM into) {
        wchar_t text[256] = {};
        GetWindowTextW(child, text, 256);
        if ((GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) != 0)
          reinterpret_cast<std::vector<std::string>*>(into)->push_back(win32::Utf8(text));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&captions));
  const auto has = [&](const std::string& caption) {
    return std::find(captions.begin(), captions.end(), caption) != captions.end();
  };
  EXPECT_TRUE(has("Virtual Joystick"));
  EXPECT_FALSE(has("Virtual Joystick on Linux"));
  EXPECT_TRUE(has("Other Programs"));
  EXPECT_TRUE(has("For games that read sticks through SDL:"));
  EXPECT_EQ(GetWindowLongPtrW(page.HideSticks(), GWL_STYLE) & WS_VISIBLE, 0) << "no check box that does nothing";
  EXPECT_NE(GetNextDlgTabItem(page.Handle(), page.Axis(7), FALSE), page.HideSticks());
}

TEST(Win32IconTest, TheProgramCarriesItsIconAtTheSizesWindowsAsksFor) {
  HMODULE program = LoadLibraryExW(win32::Wide(ZORVAN_PROGRAM).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(program, nullptr) << ZORVAN_PROGRAM;
  EXPECT_NE(FindResourceW(program, MAKEINTRESOURCEW(1), reinterpret_cast<LPCWSTR>(RT_GROUP_ICON)), nullptr);
  for (int size : {16, 24, 32, 48, 256}) {
    HICON icon = static_cast<HICON>(LoadImageW(program, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
    EXPECT_NE(icon, nullptr) << size;
    if (icon != nullptr) DestroyIcon(icon);
  }
  FreeLibrary(program);
}

} // namespace
} // namespace zorvan::test
