#include "widgets/wxComboBox.h"

#include "core/Fonts.h"

#include <QListView>

namespace oxel_gui {

wxComboBox::wxComboBox(QWidget* parent, const QSize& iconSize, const QSize& popupIconSize)
    : QComboBox(parent), m_view(new QListView(this))
{
    setCursor(Qt::PointingHandCursor);
    m_view->setIconSize(popupIconSize);
    setIconSize(iconSize);
    const QFont font = loadInterFonts()->interFontFamily(QFont::Normal, 11);
    setFont(font);
    m_view->setFont(font);
    setView(m_view);
    setFocusPolicy(Qt::NoFocus);
}

void wxComboBox::setComboFont(const QFont& font)
{
    setFont(font);
    m_view->setFont(font);
}

} // namespace oxel_gui
