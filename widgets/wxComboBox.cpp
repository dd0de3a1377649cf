#include "widgets/wxComboBox.h"

#include "core/Fonts.h"

#include <QListView>

namespace oxel_gui {

namespace {

// An inherited font can differ from an equal one in how it was resolved;
// what is drawn is decided by its description.
bool sameFont(const QFont& a, const QFont& b)
{
    return a.toString() == b.toString() && a.styleStrategy() == b.styleStrategy();
}

} // namespace

wxComboBox::wxComboBox(QWidget* parent, const QSize& iconSize, const QSize& popupIconSize)
    : QComboBox(parent), m_iconSize(iconSize), m_popupIconSize(popupIconSize)
{
    setCursor(Qt::PointingHandCursor);
    // A font change builds the popup at once; a font inherited from the
    // parent that is already the same costs nothing.
    const QFont font = loadInterFonts()->interFontFamily(QFont::Normal, 11);
    if (!sameFont(this->font(), font))
        setFont(font);
    // Reached by Tab (or a click), never by the wheel: the arrows and Space
    // then choose, as in any combo box.
    setFocusPolicy(Qt::StrongFocus);
}

QListView* wxComboBox::ensureView()
{
    if (!m_view) {
        // QComboBox builds its popup for an icon size, so it waits till here;
        // the list then gets its own.
        setIconSize(m_iconSize);
        m_view = new QListView(this);
        m_view->setIconSize(m_popupIconSize);
        m_view->setFont(font());
        setView(m_view);
    }
    return m_view;
}

QListView* wxComboBox::popupView() const
{
    return const_cast<wxComboBox*>(this)->ensureView();
}

void wxComboBox::showPopup()
{
    ensureView();
    QComboBox::showPopup();
}

void wxComboBox::setComboFont(const QFont& font)
{
    if (!sameFont(this->font(), font))
        setFont(font);
    if (m_view)
        m_view->setFont(font);
}

} // namespace oxel_gui
