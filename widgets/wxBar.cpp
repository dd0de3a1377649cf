/*
 * Fills the bar's whole rectangle with m_backgroundColor, opaque black unless a derived class
 * changes it.
 */
#include "widgets/wxBar.h"

#include <QPainter>

namespace oxel_gui {

wxBar::wxBar(QWidget* parent) : QWidget(parent)
{
}

void wxBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
}

} // namespace oxel_gui
