#pragma once
// The live view as a window of its own: what the virtual joystick was last sent (eight axes
// with the state of the row behind each, sixteen buttons, the hat in hat mode), shown at the
// display's pace while the window is seen. The figures and what changed come from the model.
#include "LiveView.h"
#include "MainForm.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <array>
#include <deque>
#include <string>

namespace zorvan::win32 {

class LiveWindow {
public:
  LiveWindow(MainForm& form, HINSTANCE instance, HWND owner);
  ~LiveWindow();
  LiveWindow(const LiveWindow&) = delete;
  LiveWindow& operator=(const LiveWindow&) = delete;

  HWND Handle() const noexcept { return window_; }
  void Show();
  // One frame now: what changed since the last one reaches the controls.
  void ShowFrame();

  HWND Value(int axis) const { return axes_.at(static_cast<size_t>(axis)).value; }
  HWND State(int axis) const { return axes_.at(static_cast<size_t>(axis)).state; }
  HWND Gauge(int axis) const { return axes_.at(static_cast<size_t>(axis)).gauge; }
  HWND Button(int button) const { return buttons_.at(static_cast<size_t>(button)); }
  HWND Hat() const { return hat_; }
  HWND Sending() const { return sending_; }

private:
  struct Axis {
    HWND gauge = nullptr, value = nullptr, state = nullptr;
  };
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  HWND Make(const wchar_t* cls, DWORD style, const std::string& text, int x, int y, int width, int height,
            const char* tip);
  int Scale(int value) const noexcept { return MulDiv(value, dpi_, 96); }

  MainForm& form_;
  HINSTANCE instance_;
  HWND window_ = nullptr;
  HWND tips_ = nullptr;
  HFONT font_ = nullptr;
  int dpi_ = 96;
  LiveDisplay display_;
  std::array<Axis, LiveFigures::kAxes> axes_{};
  std::array<HWND, LiveFigures::kButtons> buttons_{};
  uint16_t lit_ = 0; // the buttons drawn held
  HWND hatLabel_ = nullptr;
  HWND hat_ = nullptr;
  HWND sending_ = nullptr;
  std::deque<std::wstring> tipTexts_; // the hints point into these: a deque never moves them
};

} // namespace zorvan::win32
