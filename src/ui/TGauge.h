#pragma once
// A horizontal bar gauge: fills the share of its width that Progress covers within
// MinValue..MaxValue and writes that share as a whole percentage.
#include <QStaticText>
#include <QWidget>

#include <cstdint>

namespace zorvan {

class TGauge : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue)
  Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)
  Q_PROPERTY(int Progress READ Progress WRITE SetProgress)

public:
  explicit TGauge(QWidget* parent = nullptr);

  int32_t MinValue() const noexcept { return min_; }
  int32_t MaxValue() const noexcept { return max_; }
  int32_t Progress() const noexcept { return progress_; }

  // Refuse a minimum above the maximum, or a maximum below the minimum, with
  // "Value must be between %d and %d".
  void SetMinValue(int32_t value);
  void SetMaxValue(int32_t value);
  // Applies a whole range in the order that never passes through an inverted one, so any
  // range with min <= max is taken whatever the gauge held before.
  void SetRange(int32_t min, int32_t max);
  // Held at the nearer end of the range.
  void SetProgress(int32_t value);
  // Shows nothing, neither bar nor percentage, until the next progress: no joystick is shown.
  void Clear();
  bool Blank() const noexcept { return blank_; }

  // (Progress - MinValue) * 100 / (MaxValue - MinValue), truncated; 0 for an empty range.
  int PercentDone() const noexcept;

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  int FilledWidth(int width) const noexcept;

  int32_t min_ = 0;
  int32_t max_ = 100;
  int32_t progress_ = 0;
  bool blank_ = false;
  // The percentage as last laid out: a repaint for a longer bar with the same percentage
  // draws the text without shaping it again.
  int shownPercent_ = -1;
  QStaticText percentText_;
};

} // namespace zorvan
