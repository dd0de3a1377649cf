#include "widgets/StyleHelpers.h"

#include <QStyle>
#include <QWidget>

namespace oxel_gui {

void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace oxel_gui
