#pragma once
// The shape page as a window of its own: the chosen axis row's shape beside a square plot of
// its curve, the deadzones shaded and a dot that follows the stick at the display's pace while
// the window is seen. Places, texts and rules come from the form model (ShapePage.h); the
// window moves values between its controls and the model and draws the plot it is given.
#include "MainForm.h"
#include "ShapePage.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <array>
#include <deque>
#include <string>
#include <vector>

namespace zorvan::win32 {

class ShapesWindow {
public:
  ShapesWindow(MainForm& form, HINSTANCE instance, HWND owner);
  ~ShapesWindow();
  ShapesWindow(const ShapesWindow&) = delete;
  ShapesWindow& operator=(const ShapesWindow&) = delete;

  HWND Handle() const noexcept { return window_; }
  void Show();
  void SetJoystickItems(const std::vector<std::string>& items);
  // One frame now: the dot, and the controls when the model's page changed.
  void ShowFrame();

  HWND Control(shape_page::Index index) const { return controls_.at(static_cast<size_t>(index)); }
  const ShapePlot& Plot() const noexcept { return plot_; }
  const ShapeDot& Dot() const noexcept { return dot_; }

private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK PlotProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                        DWORD_PTR self);
  // A place on the plot control, in the plot's units.
  PlotPoint PlotPlace(LPARAM lParam) const noexcept;
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  int Scale(int value) const noexcept { return MulDiv(value, dpi_, 96); }
  void Command(int index, int code);
  ShapeDraft DraftFromControls() const;
  void ShowState(const ShapePageState& state);
  void DrawPlot(HDC dc, const RECT& area) const;

  MainForm& form_;
  HINSTANCE instance_;
  HWND window_ = nullptr;
  HWND tips_ = nullptr;
  HFONT font_ = nullptr;
  int dpi_ = 96;
  int showing_ = 0;
  std::array<HWND, std::size(shape_page::kControls)> controls_{};
  ShapePlot plot_;
  ShapeDot dot_;
  int32_t dragged_ = -1; // the handle being dragged
  uint32_t shownRevision_ = 0;
  bool shown_ = false;
  std::deque<std::wstring> tipTexts_; // the hints point into these: a deque never moves them
};

} // namespace zorvan::win32
