#pragma once
class QWidget;

namespace oxel_gui {

// Re-applies the style sheet after a dynamic property changed, so a switch
// of `type` or `selection` shows at once, then schedules a repaint.
void repolish(QWidget* widget);

} // namespace oxel_gui
