#pragma once
#include <QFont>
#include <QString>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace oxel_gui {

// What the gallery's selection pages (component choices, ROI edit steps)
// share in their look.

// "Inter" at that size, normal weight, antialiased.
QFont selectionPageFont(int points);
// A grey caption.
QLabel* selectionPageCaption(const QString& text, QWidget* parent);
// The white label that shows the imageset's name.
QLabel* selectionPageNameLabel(QWidget* parent);
// The list in a frameless scroll area of that height (less only where its
// page has no room for it), without horizontal scroll bar.
QScrollArea* selectionPageScroll(QWidget* list, QWidget* parent, int height);
// The page's dark background and its column layout (24 pixels left and
// right); loads the Inter fonts.
QVBoxLayout* selectionPageLayout(QWidget* page);

} // namespace oxel_gui
