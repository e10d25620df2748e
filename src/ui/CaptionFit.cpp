#include "CaptionFit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

#include <algorithm>

namespace zorvan {

namespace {
// Smaller than this, a caption is no longer read at a glance.
constexpr double kSmallestPoints = 6.0;
constexpr double kStepPoints = 0.25;
} // namespace

void FitCaptions(QWidget& window) {
  for (QLabel* label : window.findChildren<QLabel*>()) {
    const QString text = label->text();
    // Windows of their own (the button page) are laid out by their layouts, not by places.
    if (label->window() != &window) continue;
    if (text.isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText) continue;
    QFont font = label->font();
    if (font.pointSizeF() <= 0) continue; // sized in pixels: left as it is
    const int room = label->contentsRect().width() - 2 * label->margin() - std::max(label->indent(), 0);
    while (QFontMetrics(font).horizontalAdvance(text) > room && font.pointSizeF() > kSmallestPoints)
      font.setPointSizeF(font.pointSizeF() - kStepPoints);
    if (font != label->font()) label->setFont(font);
  }
}

} // namespace zorvan
