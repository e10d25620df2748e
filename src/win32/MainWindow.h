#pragma once
// The main window, the Win32 face of the form model: its controls are made from the window
// description that the Qt face uses too, scaled to the monitor's DPI; it moves values between
// them and the model, paints what the ticks gathered, and keeps a notification-area icon. It
// stays inside the monitor's work area: where that cannot hold its content, it scrolls.
#include "BoxPresenter.h"
#include "FormView.h"
#include "MainForm.h"
#include "PagePlacement.h"
#include "TickThread.h"
#include "VerticalScroll.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zorvan::win32 {

class ButtonsWindow;
class LiveWindow;
class ShapesWindow;

// Messages of the window to itself.
inline constexpr UINT kTickMessage = WM_APP + 1;
inline constexpr UINT kBoxMessage = WM_APP + 2;
inline constexpr UINT kTrayMessage = WM_APP + 3;
inline constexpr UINT kActivateMessage = WM_APP + 4; // another start asks this copy to come forward
inline constexpr UINT kWakeMessage = WM_APP + 5;     // the relay engine has news for the window

class MainWindow final : private FormView {
public:
  // presenter: where boxes go; the system's message box when none is given.
  explicit MainWindow(Platform& platform, ErrorPresenter* presenter = nullptr);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND Handle() const noexcept { return window_; }
  MainForm& Form() noexcept { return *form_; }
  // The relay goes on a thread of its own at the next tick, once the message loop runs; from
  // then on the tick only displays.
  void StartRelayEngine() { engineAtNextTick_ = true; }
  ButtonsWindow& ButtonPage() noexcept { return *buttons_; }
  LiveWindow& LiveView() noexcept { return *liveView_; }
  ShapesWindow& ShapePage() noexcept { return *shapes_; }
  HWND ButtonPageHandle() const noexcept;
  HWND ShapePageHandle() const noexcept;
  bool TrayShown() const noexcept { return trayShown_; }
  // A control of the window description by its name, or of the profile strip; none if unknown.
  HWND Control(const std::string& name) const;
  // An axis row's control by kind (0 On .. 5 Scan, as the tags count) and row.
  HWND RowControl(int kind, int row) const;
  HWND ClearButton(int row) const;
  // What a row's closed Source Joy list shows: the chosen item's short form, fitted to it.
  std::string ClosedText(int row) const;

  // Shows the window; the first time centred on its monitor's work area.
  void Show(bool minimized);
  void ShowTrayIcon();
  // One tick now, and the display it gathered (tests; the tick thread posts the same).
  void Tick();
  void StartEngineNow();
  // Paints what the ticks gathered, if the window is seen.
  void ShowHeldDisplay();
  // Where the questions go (tests); question boxes by default.
  void SetDeleteQuestion(std::function<bool(const std::string&)> question) { deleteQuestion_ = std::move(question); }
  void SetUnsavedQuestion(std::function<UnsavedAnswer()> question) { unsavedQuestion_ = std::move(question); }
  // The window closed (the program may end).
  bool Closed() const noexcept { return closed_; }
  // Asks the model and closes; false when the window stays.
  bool Close();

private:
  // FormView.
  void ShowJoystickItems(const std::vector<JoystickItem>& items) override;
  void ShowShownJoystick(int32_t index) override;
  void ShowTarget(int32_t index) override;
  void ShowRow(int row, const MappingRow& values) override;
  void ShowRowScanCaption(int row, const char* caption) override;
  void ShowButtonRows(const ButtonRows& rows) override;
  void ShowButtonScanCaption(int row, const char* caption) override;
  void ShowSdlIgnoreLine(const std::string& line) override;
  void ShowGeneralTexts(const GeneralTexts& texts) override;
  void ShowStatusFigures(const StatusFigures& figures) override;
  void ClearStatusFigures() override;
  void ShowRemembered(const std::string& text, bool canForget) override;
  void ShowRelay(bool on, const char* caption) override;
  void RunTicks(int32_t intervalMs) override;
  void StopTicks() override;
  void ShowDeviceLine(const std::string& text) override;
  void ShowUnsaved(bool unsaved) override;
  void ShowSettingsFile(const std::string& path) override;
  void ShowProfiles(const ProfileStrip& strip) override;
  bool AskDeleteProfile(const std::string& profile) override;
  UnsavedAnswer AskUnsaved() override;

  struct Made {
    HWND window = nullptr;
    int band = 0; // the profile strip is the band after the description's
    int x = 0, y = 0, width = 0, height = 0, dropHeight = 0;
    uint32_t colour = 0xFFFFFFFF;
    bool spin = false;
    int minValue = 0, maxValue = 0;
    HWND updown = nullptr;
  };

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK SpinEditProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR id, DWORD_PTR self);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void MakeControls();
  HWND Make(const wchar_t* cls, DWORD style, DWORD exStyle, const std::string& text, int id);
  void AddHint(HWND control, const char* tip);
  void Layout();
  // The window's size with its whole content in view.
  SIZE OuterSize() const;
  // Sized to the work area of its monitor, and the scrolling set for it.
  void Apply(const PagePlace& place);
  void FitWorkArea();
  int Scale(int value) const noexcept { return MulDiv(value, dpi_, 96); }
  void MakeFont();
  HFONT FontOf(double points);
  // Captions their places cannot hold are set smaller, as in the Qt window.
  void FitCaptions();
  void Command(int id, int code);
  void Notify(const NMHDR& header, LPARAM lParam);
  // Runs a user's command, unless the window is showing the model's values.
  template <class Run> void UserCommand(Run&& run);
  std::string TextOf(HWND control) const;
  void SetText(HWND control, const std::string& utf8);
  void FillList(HWND list, const std::vector<std::string>& items);
  // The rows' Source Joy lists draw their items: the short one while closed.
  void DrawListItem(const DRAWITEMSTRUCT& item);
  std::string ClosedTextIn(HDC dc, int32_t item, int room) const;
  bool IsSourceJoyList(HWND control) const;
  // Owner-drawn lists keep the height the others take from the font.
  void MatchListHeights();
  // Every joystick list's popup shows the items whole.
  void FitJoystickPopups();
  void ShowTrayState();
  void TrayMenu();
  void ToggleShown();

  Platform& platform_;
  HINSTANCE instance_;
  HWND window_ = nullptr;
  HWND tips_ = nullptr;
  HFONT font_ = nullptr;
  std::map<int, HFONT> sizedFonts_; // by height in pixels
  int dpi_ = 96;
  std::unique_ptr<BoxPresenter> ownBoxes_;
  std::unique_ptr<MainForm> form_;
  std::unique_ptr<TickThread> ticks_;
  std::unique_ptr<ButtonsWindow> buttons_;
  std::unique_ptr<LiveWindow> liveView_;
  std::unique_ptr<ShapesWindow> shapes_;
  std::vector<Made> made_;              // the description's controls, then the profile strip's
  std::map<std::string, size_t> byName_;
  std::array<std::array<HWND, 6>, kMappingRowCount> rows_{};
  std::array<HWND, kMappingRowCount> clears_{};
  std::array<HWND, 6> gauges_{}, positions_{};
  std::deque<std::wstring> tipTexts_; // the tooltips point into these
  std::wstring windowHint_;
  std::vector<std::string> shortItems_; // the joystick lists' short items, by id
  std::wstring itemHint_;              // the hint last asked of a Source Joy list
  std::vector<HWND> hintless_; // controls that show the window's own hint
  int statusLineHeight_ = 0;
  int contentHeight_ = 0; // 96-dpi units
  VerticalScroll scroll_;
  bool fitAtRestore_ = false; // a minimized window takes its size when restored
  int showing_ = 0;
  bool closed_ = false;
  bool shownOnce_ = false;
  bool relayOn_ = false;
  bool trayShown_ = false;
  bool engineAtNextTick_ = false;
  std::wstring title_;
  std::chrono::steady_clock::time_point lastFrame_{};
  std::function<bool(const std::string&)> deleteQuestion_;
  std::function<UnsavedAnswer()> unsavedQuestion_;
};

} // namespace zorvan::win32
