#pragma once
// The shape page: a window of its own where the chosen axis row's shape is edited beside a
// square plot of its curve, with the deadzones shaded and a dot that follows the stick at the
// display's pace while the page is seen. Every place, text and rule comes from the form model
// (ShapePage.h); this face moves values between its widgets and the model and draws the plot
// it is given.
#include "ShapePage.h"

#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace zorvan {

class MainForm;

// Draws a plot as the model made it.
class TShapePlot : public QWidget {
  Q_OBJECT

public:
  explicit TShapePlot(QWidget* parent = nullptr);
  void ShowPlot(const ShapePlot& plot);
  void ShowDot(const ShapeDot& dot);
  const ShapePlot& Plot() const noexcept { return plot_; }
  const ShapeDot& Dot() const noexcept { return dot_; }
  // Called while a handle is dragged, with the plot's units.
  std::function<void(int32_t handle, PlotPoint to)> onDrag;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  int32_t dragged_ = -1;
  ShapePlot plot_;
  ShapeDot dot_;
};

class TfmShapes : public QWidget {
  Q_OBJECT

public:
  explicit TfmShapes(MainForm& form, QWidget* parent = nullptr);

  // The joystick lists' items, as the main window's lists have them.
  void SetJoystickItems(const QStringList& items);
  // One frame now: the dot, and the controls when the model's page changed.
  void ShowFrame();

  QWidget* Control(shape_page::Index index) const { return controls_[static_cast<size_t>(index)]; }
  QComboBox* List(shape_page::Index index) const;
  QCheckBox* Check(shape_page::Index index) const;
  QLineEdit* Edit(shape_page::Index index) const;
  QAbstractButton* Button(shape_page::Index index) const;
  QLabel* Label(shape_page::Index index) const;
  TShapePlot* PlotView() const { return plot_; }
  QTimer Frames; // runs while the page is seen

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  ShapeDraft DraftFromControls() const;
  void ShowState(const ShapePageState& state);
  void Edited();

  MainForm& form_;
  std::array<QWidget*, std::size(shape_page::kControls)> controls_{};
  TShapePlot* plot_ = nullptr;
  uint32_t shownRevision_ = 0;
  bool shown_ = false;
};

} // namespace zorvan
