#pragma once

class QWidget;

namespace oxel_gui::wizard_fit {

// How the wizard frame fits a page between its header and footer.

// The height a page asks for.
int preferredHeight(const QWidget* page);
// A list asks for room for three rows from the start.
void reserveListRows(QWidget* page);
// With the page laid out at the given height: the strip of a row that its
// list shows below its last whole row, the most over the page's lists.
int listRowStrip(QWidget* page, int height);
// A page squeezed earlier gets its own height back.
void restoreOwnHeight(QWidget* page);
// Fixes the page at the height, keeping its own for restoreOwnHeight.
void squeeze(QWidget* page, int height);
// The least height the page's content needs.
int leastHeight(const QWidget* page);

} // namespace oxel_gui::wizard_fit
