#pragma once
#include <QColor>

class QWidget;

namespace oxel_gui {

// Re-applies the style sheet after a dynamic property changed, so a switch
// of `type` or `selection` shows at once, then schedules a repaint.
void repolish(QWidget* widget);

// Gives the widget's placeholder text the colour in every colour group and
// keeps it there: a style sheet's `color` also recolours the placeholder
// whenever it polishes the widget, so the colour is set again after each.
void keepPlaceholderColor(QWidget* widget, const QColor& color);

} // namespace oxel_gui
