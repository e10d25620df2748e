#pragma once
// A numeric field with up and down arrows. Typing is limited to digits, signs and the
// decimal separator; the value is the text read as a whole number, or the minimum when the
// text is not one. A value set by the program is held within the range, and a value outside
// it is replaced by the nearer bound when the field loses the focus.
#include <QAbstractSpinBox>

#include <cstdint>

namespace zorvan {

class TSpinEdit : public QAbstractSpinBox {
  Q_OBJECT
  Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue)
  Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)
  Q_PROPERTY(int Increment READ Increment WRITE SetIncrement)
  Q_PROPERTY(int Value READ Value WRITE SetValue)

public:
  explicit TSpinEdit(QWidget* parent = nullptr);

  int32_t MinValue() const noexcept { return min_; }
  int32_t MaxValue() const noexcept { return max_; }
  int32_t Increment() const noexcept { return increment_; }
  void SetMinValue(int32_t value) noexcept { min_ = value; }
  void SetMaxValue(int32_t value) noexcept { max_ = value; }
  void SetIncrement(int32_t value) noexcept { increment_ = value; }

  int32_t Value() const;
  void SetValue(int32_t value);
  // The raw text, as if typed; not checked.
  void SetText(const QString& text);

  void stepBy(int steps) override;
  QValidator::State validate(QString& input, int& pos) const override;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  StepEnabled stepEnabled() const override;

private:
  bool Allowed(QChar c) const;

  int32_t min_ = 0;
  int32_t max_ = 100;
  int32_t increment_ = 1;
};

} // namespace zorvan
