#include "TSpinEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <limits>

namespace zorvan {

TSpinEdit::TSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  lineEdit()->setText(QStringLiteral("0"));
}

int32_t TSpinEdit::Value() const {
  const QByteArray text = lineEdit()->text().toLatin1();
  const char* first = text.constData();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first; // a plus sign is allowed, from_chars does not take it
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last || first == last) return min_;
  return value;
}

void TSpinEdit::SetValue(int32_t value) {
  value = std::clamp(value, min_, std::max(min_, max_));
  lineEdit()->setText(QString::number(value));
}

void TSpinEdit::SetText(const QString& text) { lineEdit()->setText(text); }

void TSpinEdit::stepBy(int steps) {
  const int64_t next = static_cast<int64_t>(Value()) + static_cast<int64_t>(steps) * increment_;
  SetValue(static_cast<int32_t>(std::clamp<int64_t>(next, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max())));
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
  return StepUpEnabled | StepDownEnabled;
}

bool TSpinEdit::Allowed(QChar c) const {
  return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') ||
         QLocale().decimalPoint() == QString(c);
}

QValidator::State TSpinEdit::validate(QString& input, int&) const {
  for (const QChar c : input)
    if (!Allowed(c)) return QValidator::Invalid;
  // Anything made of allowed characters stands; it reads as the minimum when it is no number.
  return QValidator::Acceptable;
}

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const QString text = event->text();
  const bool refusedChar = !text.isEmpty() && text.at(0).isPrint() && !Allowed(text.at(0));
  if (enter || refusedChar) {
    QApplication::beep();
    event->accept();
    return;
  }
  QAbstractSpinBox::keyPressEvent(event);
}

void TSpinEdit::focusOutEvent(QFocusEvent* event) {
  QAbstractSpinBox::focusOutEvent(event);
  const int32_t value = Value();
  if (value < min_)
    SetValue(min_);
  else if (value > max_)
    SetValue(max_);
}

} // namespace zorvan
