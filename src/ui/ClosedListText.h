#pragma once
// A list too narrow for its items shows, while closed, a short form of the chosen one; its
// popup and its hint keep the whole item.
#include <QStringList>

class QComboBox;

namespace zorvan {

// From now on the closed list shows the short texts (set by SetShortItems) and its hint ends
// with the whole chosen item. Call once per list, after its hint is set.
void ShowShortItemsWhileClosed(QComboBox* list);
// The short form of each item, in item order; call after the items change.
void SetShortItems(QComboBox* list, const QStringList& shortTexts);
// What the closed list shows now: the short form of the chosen item, shortened further to fit.
QString ClosedText(const QComboBox* list);

} // namespace zorvan
