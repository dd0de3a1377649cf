#include "widgets/wxWidgetList.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace oxel_gui {

wxWidgetListItem::wxWidgetListItem(QWidget* parent) : QWidget(parent)
{
    m_selectionPalette.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(5, 118, 185, 34)));
    setAutoFillBackground(false);
}

void wxWidgetListItem::setSelected(bool selected)
{
    if (selected) {
        setPalette(m_selectionPalette);
        setAutoFillBackground(true);
    } else {
        setAutoFillBackground(false);
    }
    m_selected = selected;
    update();
}

wxWidgetList::wxWidgetList(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addStretch();
}

void wxWidgetList::addItem(wxWidgetListItem* row)
{
    if (!row)
        return;
    m_layout->insertWidget(m_layout->count() - 1, row);
    m_rows.append(row);
    update();
}

void wxWidgetList::removeItem(wxWidgetListItem* row)
{
    m_layout->removeWidget(row);
    const int index = m_rows.indexOf(row);
    if (index >= 0) {
        m_rows.removeAt(index);
        if (index == m_selectedIndex) {
            row->setSelected(false);
            m_selectedIndex = -1;
        } else if (index < m_selectedIndex) {
            --m_selectedIndex;
        }
    }
    update();
}

void wxWidgetList::clearSelection()
{
    for (wxWidgetListItem* row : qAsConst(m_rows))
        row->setSelected(false);
    m_selectedIndex = -1;
    update();
}

void wxWidgetList::clear()
{
    for (wxWidgetListItem* row : qAsConst(m_rows))
        row->setSelected(false);
    m_selectedIndex = -1;
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QLayout* nested = item->layout()) {
            while (QLayoutItem* inner = nested->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
            delete nested;
            continue; // the nested layout was the item itself
        }
        delete item->widget();
        delete item;
    }
    m_rows.clear();
    m_layout->addStretch();
    update();
}

void wxWidgetList::selectItem(wxWidgetListItem* row)
{
    if (!m_rows.contains(row))
        return;
    selectRow(row);
}

void wxWidgetList::selectRow(wxWidgetListItem* row)
{
    // selected() goes out as soon as the row is marked, before the rows
    // after it are deselected.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i) == row) {
            row->setSelected(true);
            m_selectedIndex = i;
            emit selected();
        } else {
            m_rows.at(i)->setSelected(false);
        }
    }
    update();
}

wxWidgetListItem* wxWidgetList::selectedItem() const
{
    if (m_selectedIndex >= 0 && m_selectedIndex < m_rows.size())
        return m_rows.at(m_selectedIndex);
    return nullptr;
}

void wxWidgetList::setSeparatorsVisible(bool visible)
{
    m_separatorsVisible = visible;
    update();
}

void wxWidgetList::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_selectionEnabled) {
        wxWidgetListItem* row = nullptr;
        for (QWidget* w = childAt(event->pos()); w && w != this; w = w->parentWidget()) {
            auto* item = qobject_cast<wxWidgetListItem*>(w);
            if (item && m_rows.contains(item)) {
                row = item;
                break;
            }
        }
        if (row) {
            selectRow(row);
            if (event->button() == Qt::RightButton)
                emit signalItemRightClicked(row, event->pos());
        }
    }
    QWidget::mouseReleaseEvent(event);
}

bool wxWidgetList::isRowSelected(int index) const
{
    return index >= 0 && index < m_rows.size() && m_rows.at(index)->isSelected();
}

QList<QRect> wxWidgetList::separatorRects() const
{
    QList<QRect> bars;
    if (!m_separatorsVisible || m_rows.isEmpty())
        return bars;
    if (!(m_rows.size() == 1 && isRowSelected(0)))
        bars.append(QRect(0, 0, m_rows.first()->width() - 1, 2));
    for (int i = 0; i < m_rows.size(); ++i) {
        if (isRowSelected(i) || isRowSelected(i + 1))
            continue;
        const QRect g = m_rows.at(i)->geometry();
        bars.append(QRect(0, g.top() + g.height() - 2, g.width() - 1, 2));
    }
    return bars;
}

void wxWidgetList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::transparent);
    painter.setBrush(QColor(34, 37, 41));
    for (const QRect& bar : separatorRects())
        painter.drawRect(bar);
}

} // namespace oxel_gui
