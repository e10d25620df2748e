#pragma once
// The live view: a small window of its own that shows what the virtual joystick was last sent
// (eight axes with the state of the row behind each, sixteen buttons, the hat in hat mode) at
// the display's pace while it is seen. The figures and what changed come from the form model.
#include "LiveView.h"

#include <QTimer>
#include <QWidget>

#include <array>

class QLabel;

namespace zorvan {

class MainForm;
class TGauge;

class TfmLiveView : public QWidget {
  Q_OBJECT

public:
  explicit TfmLiveView(MainForm& form, QWidget* parent = nullptr);

  // One frame now: what changed since the last one reaches the widgets.
  void ShowFrame();

  QLabel* Value(int axis) const { return axes_[static_cast<size_t>(axis)].value; }
  QLabel* State(int axis) const { return axes_[static_cast<size_t>(axis)].state; }
  TGauge* Gauge(int axis) const { return axes_[static_cast<size_t>(axis)].gauge; }
  QLabel* Button(int button) const { return buttons_[static_cast<size_t>(button)]; }
  QLabel* Hat() const { return hat_; }
  QLabel* Sending() const { return sending_; }
  QTimer Frames; // runs while the view is seen

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  struct AxisWidgets {
    TGauge* gauge = nullptr;
    QLabel* value = nullptr;
    QLabel* state = nullptr;
  };
  MainForm& form_;
  LiveDisplay display_;
  std::array<AxisWidgets, LiveFigures::kAxes> axes_{};
  std::array<QLabel*, LiveFigures::kButtons> buttons_{};
  QLabel* hatLabel_ = nullptr;
  QLabel* hat_ = nullptr;
  QLabel* sending_ = nullptr;
};

} // namespace zorvan
