#include "ListPopup.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace zorvan {

void FitPopupToItems(QComboBox* list) {
  QAbstractItemView* view = list->view();
  // Measured from the texts: a view never shown lays out only the rows it would show.
  const QFontMetrics metrics(view->font());
  int widest = 0;
  for (int i = 0; i < list->count(); ++i)
    widest = std::max(widest, metrics.horizontalAdvance(list->itemText(i)));
  const QStyle* style = view->style();
  const int margins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) +
                      2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, view);
  const int needed = widest + margins + view->verticalScrollBar()->sizeHint().width();
  view->setMinimumWidth(std::max(list->width(), needed));
}

} // namespace zorvan
