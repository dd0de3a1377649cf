#pragma once
class QAbstractItemView;

namespace oxel_gui {

// A table or list that a keyboard user can work: Tab reaches it and leaves
// it again (never walks its cells), the arrow keys move the current row, and
// Return or Enter on the current row does what a double click on it does.
void openRowsByKeys(QAbstractItemView* view);

} // namespace oxel_gui
