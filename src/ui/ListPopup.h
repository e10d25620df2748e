#pragma once
// A closed list keeps the size the window gives it; its open list shows each item whole.
class QComboBox;

namespace zorvan {

// Widens the list's popup to its longest item; call after the items change.
void FitPopupToItems(QComboBox* list);

} // namespace zorvan
