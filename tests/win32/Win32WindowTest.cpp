// The Win32 window over the fake joystick service and the recording channel: its face comes
// from the window description, and its controls reach the form model.
#include "ButtonsWindow.h"
#include "ExampleSettings.h"
#include "FakeJoystickService.h"
#include "Gauge.h"
#include "LiveWindow.h"
#include "MainWindow.h"
#include "RecordingChannel.h"
#include "ShapesWindow.h"
#include "TempFolder.h"
#include "TfmMainLayout.h"
#include "VirtualJoyProtocol.h"
#include "Wide.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorvan::test {
namespace {

// Keeps what would be message boxes in vectors, so a test never waits for someone to dismiss one.
// Showing stays false, which tells the window that no earlier box is still open. Errors go to
// shown with their blocking flag and plain information goes to notices; the first argument of both
// calls is dropped.
class Boxes : public ErrorPresenter {
public:
  struct Box {
    std::string text;
    bool blocking;
  };
  std::vector<Box> shown;
  std::vector<std::string> notices;
  void Present(const std::string&, const std::string& text, bool blocking) override { shown.push_back({text, blocking}); }
  bool Showing() const override { return false; }
  void Inform(const std::string&, const std::string& text) override { notices.push_back(text); }
};

class Win32WindowTest : public ::testing::Test {
protected:
  // platform is built from joys, channel and folder, so those three must stay declared above it:
  // members are initialised in declaration order, not in the order written here.
  Win32WindowTest() : platform{joys, channel, folder.Path("zorvan.exe"), '.'} {
    // A function-local static runs once per process, however many fixtures are built. The common
    // control classes have to be registered before a window creates controls of those classes.
    static const bool initialised = [] {
      INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS | ICC_BAR_CLASSES};
      return InitCommonControlsEx(&controls) != FALSE;
    }();
    // EXPECT rather than ASSERT, because ASSERT returns from the function and a constructor cannot
    // be left that way.
    EXPECT_TRUE(initialised);
    // Joysticks 0 to 2 are plugged in, with a range up to 65535 on X and Y; the loop below unplugs
    // the remaining ids. Tests adjust these before Create when the window should start with other
    // devices.
    for (int id : {0, 1, 2}) {
      FakeJoy& joy = joys.Present(id);
      joy.caps.productName = "Pad " + std::to_string(id);
      joy.caps.numAxes = 6;
      joy.caps.xMax = joy.caps.yMax = 65535;
    }
    for (size_t id = 3; id < joys.joys.size(); ++id) joys.Unplug(static_cast<int32_t>(id));
  }

  std::string SettingsPath() const { return folder.Path("zorvan.ini"); }
  // The settings file is read while the window is made, so a test writes it, and sets up the
  // joysticks, before calling this.
  win32::MainWindow& Create() {
    window = std::make_unique<win32::MainWindow>(platform, &boxes);
    return *window;
  }
  // Text beyond 511 characters is cut off. The zeroed buffer makes a control without text come
  // back as an empty string.
  std::string Text(HWND control) const {
    wchar_t text[512] = {};
    GetWindowTextW(control, text, 512);
    return win32::Utf8(text);
  }
  // As a user's choice: the selection, then the notification the list sends its parent.
  void Pick(HWND list, int index) {
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // CB_SETCURSEL does not raise CBN_SELCHANGE by itself, so without this message the list would
    // show the new item while the form model kept the old one.
    SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
  }
  // SendMessage returns only after the click has been handled, so a test can check the result on
  // the next line.
  void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }
  // CB_GETCURSEL gives CB_ERR, which is -1, when nothing is selected.
  int Selected(HWND list) const { return static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0)); }

  // Members are destroyed from the bottom up: the window goes first, while the boxes and the
  // platform it was given still exist, and the folder goes last.
  TempFolder folder;
  FakeJoystickService joys{16};
  RecordingChannel channel;
  Platform platform;
  Boxes boxes;
  std::unique_ptr<win32::MainWindow> window;
};

TEST_F(Win32WindowTest, TheWindowHasTheDescriptionsControlsCaptionsAndKeyboardOrder) {
  Create();
  // Captions as the description has them; the live labels start empty.
  const struct {
    const char* name;
    const char* text;
  } captions[] = {{"GroupBox1", "All Joysticks (Select Joystick To Display Status)"},
                  {"pbActive", "On"},
                  {"Button1", "Save Settings"},
                  {"lbManID", "0"}, // joystick 0 is shown, its figures at once
                  {"lbXPos", ""},   // its positions from the first tick
                  {"GroupBoxProfiles", "Profile"},
                  {"pbRenameProfile", "Rename"}};
  for (const auto& c : captions) {
    HWND control = window->Control(c.name);
    ASSERT_NE(control, nullptr) << c.name;
    EXPECT_EQ(Text(control), c.text) << c.name;
  }
  // Covers the whole description table, so a newly described control that the window fails to
  // create is reported by name.
  for (const win32::ControlDescription& c : win32::kControls)
    EXPECT_NE(window->Control(c.name), nullptr) << c.name << " is made";

  // Places: the description's, scaled by the monitor's DPI, relative to their band.
  HDC dc = GetDC(window->Handle());
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(window->Handle(), dc);
  // GetWindowRect answers in screen coordinates. Mapping the rectangle as two points turns both
  // corners into the main window's client coordinates, so the result does not depend on where the
  // window opened.
  const auto at = [&](const char* name) {
    RECT r;
    GetWindowRect(window->Control(name), &r);
    MapWindowPoints(nullptr, window->Handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  const RECT source = at("cbJoyListSource");
  // MulDiv rounds to the nearest pixel: at 96 DPI the width of 395 stays 395, at 120 DPI 493.75
  // becomes 494. The expectation must round in the same way to match exactly.
  EXPECT_EQ(source.left, MulDiv(8, dpi, 96));
  EXPECT_EQ(source.top, MulDiv(16, dpi, 96));
  EXPECT_EQ(source.right - source.left, MulDiv(395, dpi, 96));
  const RECT general = at("GroupBox5");
  // At 96 DPI this is 449 plus the status line's height. That height is measured from the control
  // rather than taken from a constant.
  EXPECT_EQ(general.top, MulDiv(540 - 91, dpi, 96) + (at("lbVirtualJoyStatus").bottom - at("lbVirtualJoyStatus").top))
      << "the general settings follow the mapping and the status line";

  // The keyboard order is the description's.
  std::vector<std::string> names;
  // The table need not be in tab order. This pass sizes names by the highest index, and the next
  // puts each name in its slot; controls with a negative index take no part.
  for (const win32::ControlDescription& c : win32::kControls)
    if (c.tabIndex >= 0) names.resize(std::max(names.size(), static_cast<size_t>(c.tabIndex) + 1));
  for (const win32::ControlDescription& c : win32::kControls)
    if (c.tabIndex >= 0) names[static_cast<size_t>(c.tabIndex)] = c.name;
  HWND focus = window->Control(names.front());
  // Walks the chain one step at a time: the system names the next tab stop after focus, and i
  // skips the disabled entries the system has skipped too. The bound on i + 1 keeps that skipping
  // inside names.
  for (size_t i = 1; i < names.size(); ++i) {
    HWND next = GetNextDlgTabItem(window->Handle(), focus, FALSE);
    // Disabled controls are passed over by the system.
    while (!IsWindowEnabled(window->Control(names[i])) && i + 1 < names.size()) ++i;
    EXPECT_EQ(next, window->Control(names[i])) << "after " << Text(focus) << " comes " << names[i];
    focus = next;
  }
}

TEST_F(Win32WindowTest, AFileLoadsIntoTheControlsAndSaveSettingsWritesItByteForByte) {
  WriteBytes(SettingsPath(), kExampleSettingsFile);
  Create();
  // The streamed text is evaluated only when the assertion fails, so shown[0] is not touched while
  // the vector is empty.
  ASSERT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
  // RowControl takes the column first and the row second. Columns used here are 0 for the On box,
  // 1 Source Joy, 2 Source Axis, 3 the invert box and 4 the switch button's text.
  EXPECT_EQ(Selected(window->RowControl(1, 0)), 1) << "row 0's Source Joy";
  EXPECT_EQ(Selected(window->RowControl(2, 1)), 1) << "row 1's Source Axis";
  EXPECT_EQ(SendMessageW(window->RowControl(3, 1), BM_GETCHECK, 0, 0), BST_CHECKED) << "row 1 inverted";
  EXPECT_EQ(Text(window->RowControl(4, 3)), "Btn04");
  EXPECT_FALSE(IsWindowEnabled(window->RowControl(0, 3))) << "a group member's On box";
  EXPECT_EQ(Text(window->Control("sePollInterval")), "10");
  // The caption names what a click will do, not the present state: it reads Off while the relay is
  // on, and On once it is off.
  EXPECT_EQ(Text(window->Control("pbActive")), "Off") << "the relay is on";
  // With the loaded file gone, the bytes compared below can only come from the save.
  remove(SettingsPath().c_str());
  Click(window->Control("Button1"));
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(ReadBytes(SettingsPath()), kExampleSettingsFile);
}

TEST_F(Win32WindowTest, EditsReachTheModelAndTheRelayAndMarkTheTitle) {
  // Row 0 reads joystick 1, while the status area shows joystick 0. The two get different X values
  // below, so mixing up the relay's source and the displayed joystick would fail one of the
  // checks.
  WriteBytes(SettingsPath(), "[Main]\nActive=1\n[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n");
  Create();
  joys.joys[1].pos.x = 1234;
  joys.joys[0].pos.x = 777;
  // StartRelayEngine has not been called, so this Tick does the relaying itself and the output can
  // be checked straight away.
  window->Tick();
  ASSERT_FALSE(channel.Sends().empty());
  EXPECT_EQ(window->Form().Output().Analog(0), 1234);
  EXPECT_EQ(Text(window->Control("lbXPos")), "777") << "the status shows joystick 0's X";

  Pick(window->RowControl(2, 0), 1); // Y
  EXPECT_EQ(window->Form().Rows().rows[0].sourceAxis, 1);
  // The first edit puts the asterisk in the title.
  EXPECT_EQ(Text(window->Handle()), "Zorvan *");
  Click(window->RowControl(3, 0));
  EXPECT_TRUE(window->Form().Rows().rows[0].invert);
  // Setting the text stands in for typing. The model keeps the field as text, hence the comparison
  // with a string.
  SetWindowTextW(window->Control("sePollInterval"), L"20");
  EXPECT_EQ(window->Form().PollIntervalField().text, "20");
  Click(window->ClearButton(0));
  // -1 means no axis in the model and no selection in the list, so both sides of Clear are
  // compared with the same value.
  EXPECT_EQ(window->Form().Rows().rows[0].sourceAxis, -1);
  EXPECT_EQ(Selected(window->RowControl(2, 0)), -1);

  // The button page's edits too.
  Pick(window->ButtonPage().SourceJoy(3), 1);
  Pick(window->ButtonPage().Source(3), 5);
  // The list positions are the stored numbers, with no offset: item 5 becomes source 5.
  EXPECT_EQ(window->Form().ButtonPage().rows[3], (ButtonRow{1, 5}));
  Click(window->ButtonPage().HatMode());
  EXPECT_TRUE(window->Form().deviceOptions.hatMode);
}

// With the relay on its own thread, as the program runs it: the window's messages, its
// ticks and a Save meet the engine's passes; the stick changes only inside one of its readings.
TEST_F(Win32WindowTest, TheRunningRelayFollowsTheStickThroughSavesAndTheSwitch) {
  WriteBytes(SettingsPath(), kExampleSettingsFile);
  Create();
  ASSERT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
  window->StartRelayEngine();
  window->Tick();
  ASSERT_TRUE(window->Form().EngineRunning());
  // The engine works in its own time, so results are awaited, not expected after a fixed number of
  // ticks. Each round empties the message queue, ticks and then tests the condition; 30 seconds is
  // only the limit for giving up.
  const auto until = [this](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      window->Tick();
      if (done()) return true;
      Sleep(1);
    }
    return false;
  };
  // Writing pos.x directly from here would race with the engine's thread reading it. x is captured
  // by value because the function runs later, after moveX has returned.
  const auto moveX = [this](uint32_t x) { joys.AtNextReading([this, x] { joys.joys[1].pos.x = x; }); };
  // Each of the five rounds saves first and then moves the stick to a new value, so a relay that
  // stopped following after a save would time out, with x in the message.
  for (uint32_t x = 1000; x <= 5000; x += 1000) {
    Click(window->Control("Button1"));
    moveX(x);
    ASSERT_TRUE(until([&] { return window->Form().Output().Analog(0) == static_cast<int32_t>(x); })) << x;
  }
  EXPECT_TRUE(boxes.shown.empty());
  Click(window->Control("pbActive"));
  EXPECT_FALSE(window->Form().RelayOn());
  EXPECT_EQ(Text(window->Control("pbActive")), "On");
}

// The rows' narrow lists: a short item while closed at the height of the others, the whole one
// in the popup and the hint; the own virtual joystick refused; a forgotten id; empty bars.
TEST_F(Win32WindowTest, TheJoystickListsShowShortItemsMarkTheOwnJoystickAndFollowForget) {
  // Both names begin alike and are too long for the narrow lists, which puts the shortening to the
  // test.
  joys.joys[0].caps.productName = "Thrustmaster T.16000M";
  joys.joys[1].caps.productName = "Thrustmaster TWCS Throttle";
  joys.joys[1].pos.x = 40000;
  joys.joys[2].caps.manufacturer = VirtualJoyProtocol::kVendor;
  joys.joys[2].caps.product = VirtualJoyProtocol::kProduct;
  joys.joys[2].caps.productName = VirtualJoyProtocol::kName;
  // Id 5 is unplugged but has a remembered name in the file, which is what Forget removes further
  // down.
  WriteBytes(SettingsPath(), "[Main]\n[Mapping 0]\n0=Joy00,Axs00,Joy02,Axs00,False,True\n"
                             "1=Joy01,Axs02,Joy02,Axs01,False,True\n[Joysticks]\n5=cd,,Old Pedals\n");
  Create();
  ASSERT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
  HWND stick = window->RowControl(1, 0), throttle = window->RowControl(1, 1);
  // CB_GETLBTEXT is not told the buffer's size, so items read here must fit in 256 wide characters
  // with the terminator.
  const auto item = [](HWND list, int i) {
    wchar_t text[256] = {};
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    return win32::Utf8(text);
  };
  EXPECT_EQ(item(throttle, 1), "ID 1 - On: Thrustmaster TWCS Throttle");
  EXPECT_EQ(item(throttle, 2), "ID 2 - On: Zorvan Virtual Joystick (Zorvan's own)");
  RECT joyBox, axisBox;
  GetWindowRect(throttle, &joyBox);
  GetWindowRect(window->RowControl(2, 1), &axisBox);
  EXPECT_EQ(joyBox.bottom - joyBox.top, axisBox.bottom - axisBox.top) << "drawn by the window, as tall";
  EXPECT_EQ(joyBox.right - joyBox.left, axisBox.right - axisBox.left);

  const std::string stickShown = window->ClosedText(0), throttleShown = window->ClosedText(1);
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(stickShown.rfind("0: ", 0), 0u) << stickShown;
  EXPECT_EQ(throttleShown.rfind("1: ", 0), 0u) << throttleShown;
  // The bytes are the UTF-8 form of the ellipsis character, the sign that the item was shortened.
  EXPECT_NE(throttleShown.find("\xE2\x80\xA6"), std::string::npos) << throttleShown;
  // Without the three-character id prefix the shortened names must still differ; cutting both
  // after the shared maker's name would leave them the same.
  EXPECT_NE(stickShown.substr(3), throttleShown.substr(3));
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(throttle, &info));
  HDC dc = GetDC(throttle);
  // The text has to be measured in the list's own font, since a fresh device context starts with
  // another one. The old font is put back before the context is released.
  HGDIOBJ font = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(throttle, WM_GETFONT, 0, 0)));
  const std::wstring wide = win32::Wide(throttleShown), whole = win32::Wide(item(throttle, 1));
  SIZE shown{}, full{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &shown);
  GetTextExtentPoint32W(dc, whole.c_str(), static_cast<int>(whole.size()), &full);
  SelectObject(dc, font);
  ReleaseDC(throttle, dc);
  // rcItem is the area the closed list has for its text.
  EXPECT_LE(shown.cx, info.rcItem.right - info.rcItem.left);
  EXPECT_GT(SendMessageW(throttle, CB_GETDROPPEDWIDTH, 0, 0), full.cx) << "the popup shows the items whole";

  // The hint: the description's, then the chosen item.
  const auto hint = [this](HWND control) {
    // Imitates the request a tooltip sends its owner, with the control's handle as the id. The
    // answer comes back in lpszText.
    NMTTDISPINFOW asked{};
    asked.hdr.idFrom = reinterpret_cast<UINT_PTR>(control);
    asked.hdr.code = TTN_GETDISPINFOW;
    SendMessageW(window->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&asked));
    return asked.lpszText != nullptr ? win32::Utf8(asked.lpszText) : std::string();
  };
  EXPECT_EQ(hint(throttle), "Source Joy\nID 1 - On: Thrustmaster TWCS Throttle");
  EXPECT_EQ(hint(window->RowControl(1, 2)), "Source Joy");

  // The own virtual joystick is no source: the list goes back.
  Pick(throttle, 2);
  // The refusal restores the earlier choice in both the list and the model, and is told as a
  // notice, not as an error.
  EXPECT_EQ(Selected(throttle), 1);
  EXPECT_EQ(window->Form().Rows().rows[1].sourceJoy, 1);
  ASSERT_EQ(boxes.notices.size(), 1u);

  // Away: empty bars; forgotten: every list says so.
  window->Tick();
  Pick(window->Control("cbJoyListSource"), 1);
  window->Tick();
  window->ShowHeldDisplay();
  EXPECT_FALSE(win32::GaugeBlank(window->Control("GaugeX")));
  Pick(window->Control("cbJoyListSource"), 5);
  // No Tick comes between the choice and these checks, so choosing an absent joystick must itself
  // clear the bars and labels left from joystick 1.
  EXPECT_TRUE(win32::GaugeBlank(window->Control("GaugeX")));
  EXPECT_EQ(Text(window->Control("lbXPos")), "");
  Click(window->Control("pbForget"));
  // One row's list is included because Forget has to relabel the item there as well as in the two
  // lists above the rows. The id stays in place as item 5, without its name.
  for (HWND list : {window->Control("cbJoyListSource"), window->Control("cbJoyListTarget"), stick})
    EXPECT_EQ(item(list, 5), "ID 5 - Off");
  EXPECT_EQ(Selected(window->Control("cbJoyListSource")), 5);
}

// The strip's Output button opens the live view, whose own frames show what the virtual
// joystick was last sent and the state of each row.
TEST_F(Win32WindowTest, TheOutputButtonOpensALiveViewThatFollowsTheVirtualJoystick) {
  // The rows feed virtual axes 0, 6 and 7. Rows 1 and 2 share a source axis and form a switch
  // group on Btn04, starting with row 1, so axis 6 begins On and axis 7 Off. Physical button 0
  // drives virtual button 3.
  WriteBytes(SettingsPath(), "[Main]\nActive=1\nIndicationCounter=2\nIndicationStep=1\n"
                             "[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n"
                             "1=Joy01,Axs01,Joy02,Axs06,False,False\n2=Joy01,Axs01,Joy02,Axs07,False,False\n"
                             "[Switches 0]\n0=Joy01,Btn04,0,1,2\n[Buttons 0]\n3=Joy01,Btn00\n"
                             "[Virtual Joystick]\nHatMode=1\n");
  Create();
  ASSERT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
  win32::LiveWindow& live = window->LiveView();
  EXPECT_FALSE(IsWindowVisible(live.Handle()));
  EXPECT_EQ(Text(window->Control("pbLiveView")), "Output");
  Click(window->Control("pbLiveView"));
  ASSERT_TRUE(IsWindowVisible(live.Handle()));
  EXPECT_EQ(Text(live.Handle()), "Virtual Joystick Output");

  joys.joys[1].pos.x = 4321;
  joys.joys[1].pos.buttons = 1u;
  window->Tick();
  // The view's timer carries the figures over.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Timer messages arrive through this thread's queue, so the view would never refresh if the loop
  // only slept.
  while (Text(live.Value(0)) != "4321" && std::chrono::steady_clock::now() < deadline) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(1);
  }
  ASSERT_EQ(Text(live.Value(0)), "4321");
  EXPECT_EQ(Text(live.State(0)), "On");
  EXPECT_EQ(Text(live.State(6)), "On");
  EXPECT_EQ(Text(live.State(7)), "Off");
  // No row targets axis 1, so its state is blank rather than Off.
  EXPECT_EQ(Text(live.State(1)), "");
  EXPECT_EQ(Text(live.Button(3)), "\u25CF");
  EXPECT_EQ(Text(live.Button(4)), "\u25CB");
  EXPECT_TRUE(IsWindowVisible(live.Hat()));
  EXPECT_EQ(Text(live.Hat()), "Centred");
  EXPECT_FALSE(IsWindowEnabled(live.Button(12))) << "in hat mode the hat stands for buttons 13 to 16";

  // Releases button 0 and presses button 4, which moves the switch group on to row 2 and so to
  // axis 7.
  joys.joys[1].pos.buttons = 1u << 4;
  window->Tick();
  // Draws a frame at once instead of waiting for the timer, so the state after exactly one Tick
  // can be seen.
  live.ShowFrame();
  // One hundredth of 65535 is 655.35, which is sent as 655: the first step of the indication with
  // IndicationStep=1.
  EXPECT_EQ(Text(live.Value(7)), "655");
  EXPECT_EQ(Text(live.State(7)), "Indicating");
  window->Tick();
  live.ShowFrame();
  // IndicationCounter=2 keeps the indication short, so the second Tick already finds the row
  // waiting.
  EXPECT_EQ(Text(live.State(7)), "Waiting for pickup");

  SendMessageW(live.Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(live.Handle()));
  EXPECT_FALSE(window->Closed());
}

// The strip's Shapes button opens the shape page: its controls edit the chosen row's shape,
// its frames move the dot, Copy to rows and Scan for the second source work from it.
TEST_F(Win32WindowTest, TheShapesButtonOpensAPageThatShapesTheRowAndFollowsTheStick) {
  namespace page = shape_page;
  WriteBytes(SettingsPath(), "[Main]\nActive=1\n[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n"
                             "1=Joy01,Axs01,Joy02,Axs01,False,True\n");
  Create();
  ASSERT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
  win32::ShapesWindow& shapes = window->ShapePage();
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  EXPECT_FALSE(IsWindowVisible(shapes.Handle()));
  EXPECT_EQ(Text(window->Control("pbShapes")), "Shapes");
  Click(window->Control("pbShapes"));
  ASSERT_TRUE(IsWindowVisible(shapes.Handle()));
  EXPECT_EQ(Text(shapes.Handle()), "Axis Shapes");
  EXPECT_EQ(Text(shapes.Control(page::kRow)), "X Axis");
  // Tab follows the page's order: the deadzones low, centre low, centre high, high.
  EXPECT_EQ(GetNextDlgTabItem(shapes.Handle(), shapes.Control(page::kRow), FALSE), shapes.Control(page::kSecond));
  EXPECT_EQ(GetNextDlgTabItem(shapes.Handle(), shapes.Control(page::kDeadCentreLow), FALSE),
            shapes.Control(page::kDeadCentreHigh));
  // Asks the form again at each call, so a check made after an edit reads the row as it is then.
  const auto row = [&](int r) -> const MappingRow& { return window->Form().Rows().rows[static_cast<size_t>(r)]; };

  // A typed deadzone is applied at once (EN_CHANGE), and the plot is the model's.
  SetWindowTextW(shapes.Control(page::kDeadLow), L"10");
  ASSERT_TRUE(row(0).shape);
  // Deadzones are typed in percent and stored in tenths of a percent: 10 becomes 100. On the plot
  // a percent is two units wide, which gives the band from 0 to 20.
  EXPECT_EQ(row(0).shape->Dead.Low, 100);
  EXPECT_EQ(shapes.Plot().bands, (std::vector<PlotBand>{{0, 20}}));
  // The list's items stand in the order of the enum, so the enum value serves as the index.
  Pick(shapes.Control(page::kCurve), static_cast<int>(TCurveKind::Expo));
  EXPECT_TRUE(IsWindowEnabled(shapes.Control(page::kExpo)));
  SetWindowTextW(shapes.Control(page::kExpo), L"x");
  EXPECT_EQ(Text(shapes.Control(page::kFault)), "k: type a number from -1 to 1 with at most three decimals, such as 0.3.");
  SetWindowTextW(shapes.Control(page::kExpo), L"-0.5");
  EXPECT_EQ(Text(shapes.Control(page::kFault)), "");
  // The factor is stored in thousandths: -0.5 becomes -500.
  EXPECT_EQ(row(0).shape->Expo, -500);

  // The page's timer moves the dot.
  joys.joys[1].pos.x = 0;
  // Unlike the helper in the relay test, this one never calls Tick. The page has to move its dot,
  // and later finish its scan, from its own timer.
  const auto until = [](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      Sleep(1);
    }
    return done();
  };
  ASSERT_TRUE(until([&] { return shapes.Dot().shown && shapes.Dot().input == 0; }));
  // Plot y grows downwards, so an output of 0 lies at kPlotSide, the bottom edge.
  EXPECT_EQ(shapes.Dot().at, (PlotPoint{0, kPlotSide}));
  EXPECT_EQ(Text(shapes.Control(page::kLive)), "In 0  Out 0");

  // A point dragged on the plot (its places are the plot's plus the one-pixel border).
  SetWindowTextW(shapes.Control(page::kDeadLow), L"0");
  Pick(shapes.Control(page::kCurve), static_cast<int>(TCurveKind::Points));
  SetWindowTextW(shapes.Control(page::kPoints), L"0:0 50:30 100:100");
  ASSERT_EQ(shapes.Plot().handles.size(), 3u);
  // A copy, since the drag changes the plot's handles. This is the middle point, 50:30.
  const PlotPoint handle = shapes.Plot().handles[1];
  const auto place = [&](int x, int y) { return MAKELPARAM(MulDiv(x, dpi, 96) + 1, MulDiv(y, dpi, 96) + 1); };
  HWND plot = shapes.Control(page::kPlot);
  SendMessageW(plot, WM_LBUTTONDOWN, MK_LBUTTON, place(handle.x, handle.y));
  // At two units per percent, x 60 is 30 percent and y 100 is half the height, so 50:30 becomes
  // 30:50, stored as 300 and 500.
  SendMessageW(plot, WM_MOUSEMOVE, MK_LBUTTON, place(60, 100));
  SendMessageW(plot, WM_LBUTTONUP, 0, place(60, 100));
  EXPECT_EQ(Text(shapes.Control(page::kPoints)), "0:0 30:50 100:100");
  EXPECT_EQ(row(0).shape->Points[1], (TCurvePoint{300, 500}));

  // Copy to rows.
  SendMessageW(shapes.Control(static_cast<page::Index>(page::kCopyFirst + 1)), BM_SETCHECK, BST_CHECKED, 0);
  Click(shapes.Control(page::kCopy));
  EXPECT_EQ(row(1).shape, row(0).shape);

  // Scan learns the second source from the axis moved far.
  Pick(shapes.Control(page::kSecondJoy), 1);
  Click(shapes.Control(page::kScanSecond));
  EXPECT_EQ(Text(shapes.Control(page::kScanSecond)), "Move");
  // Lets the scan see the axes at rest before U moves; it looks for a change, not for a position.
  shapes.ShowFrame();
  joys.joys[1].pos.u = 50000;
  ASSERT_TRUE(until([&] { return Text(shapes.Control(page::kScanSecond)) == "Scan"; }));
  EXPECT_EQ(Text(shapes.Control(page::kSecondAxis)), "U");
  ASSERT_TRUE(row(0).shape->Second);
  // Axes count from 0 in the order X, Y, Z, R, U, so U is 4.
  EXPECT_EQ(row(0).shape->Second->SourceAxis, 4);

  SendMessageW(shapes.Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(shapes.Handle()));
  EXPECT_FALSE(window->Closed());
}

// The strip's step button: Scan learns it, the field shows it, Clear takes it away, Save keeps it.
TEST_F(Win32WindowTest, TheStripLearnsShowsClearsAndSavesTheStepButton) {
  // Written exactly as a save writes it, so that the file after Clear can be compared byte for
  // byte with this one.
  const std::string plain = "[Main]\nVer=1\nActive=0\nMappingCount=1\nActiveMapping=0\nPollInterval=10\n"
                            "SwitchThreshold=5\nIndicationCounter=30\nIndicationStep=0.2\n"
                            "[Mapping 0]\n0=Joy01,Axs00,Joy02,Axs00,False,True\n";
  WriteBytes(SettingsPath(), plain);
  Create();
  HWND field = window->Control("eStepButton"), scan = window->Control("pbScanStep"),
       clear = window->Control("pbClearStep");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(Text(field), "");
  EXPECT_NE(GetWindowLongPtrW(field, GWL_STYLE) & ES_READONLY, 0);
  EXPECT_FALSE(IsWindowEnabled(clear));
  Click(scan);
  EXPECT_EQ(Text(scan), "Press");
  // A pass with nothing pressed comes first, so that the press on the next Tick is a fresh one.
  window->Tick();
  joys.joys[0].pos.buttons = 1u << 3;
  window->Tick();
  EXPECT_EQ(Text(field), "Btn03 on ID 0");
  EXPECT_EQ(Text(scan), "Scan");
  EXPECT_TRUE(IsWindowEnabled(clear));
  EXPECT_EQ(Text(window->Handle()), "Zorvan *");
  Click(window->Control("Button1"));
  // A learned step button adds a profile section at the end, with an empty name because the
  // profile has none. After Clear there is nothing left to store there and the section disappears.
  EXPECT_EQ(ReadBytes(SettingsPath()), plain + "[Profile 0]\nName=\nStepButton=Joy00,Btn03\n");
  Click(clear);
  EXPECT_EQ(Text(field), "");
  Click(window->Control("Button1"));
  EXPECT_EQ(ReadBytes(SettingsPath()), plain);
}

TEST_F(Win32WindowTest, ALoadErrorShowsItsBox) {
  // XY stands where the axis number belongs. The window is still made, and the failure is reported
  // in one blocking box that quotes the bad text.
  WriteBytes(SettingsPath(), "[Main]\n[Mapping 0]\n0=Joy01,AxsXY,Joy02,Axs00,False,True\n");
  Create();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_TRUE(boxes.shown[0].blocking);
  EXPECT_NE(boxes.shown[0].text.find("'XY' is not a valid integer value"), std::string::npos) << boxes.shown[0].text;
}

} // namespace
} // namespace zorvan::test
