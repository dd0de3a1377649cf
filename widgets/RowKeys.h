#pragma once
#include <functional>

class QAbstractItemView;
class QModelIndex;

namespace oxel_gui {

class wxButtonTextDelegate;

// A table or list that a keyboard user can work: Tab reaches it and leaves
// it again (never walks its cells), the arrow keys move the current row, and
// Return or Enter on the current row does what a double click on it does.
// Taking the focus with no row selected selects the current row, so the row
// the keys act on is in sight.
void openRowsByKeys(QAbstractItemView* view);

// The same walk, with Return or Enter on the current row pressing the
// button the delegate paints in that row, as a click on it does.
void pressRowButtonByKeys(QAbstractItemView* view, wxButtonTextDelegate* delegate);

} // namespace oxel_gui
