/*
 * Shows a vertical stack of row widgets of which at most one is the selected row, picked by mouse,
 * by keyboard or from code. Mouse release, navigation keys and selectItem all end in selectRow,
 * which marks the row, records its index and emits selected(). The row list, the layout and the
 * selected index must stay in step, so rows come and go only through addItem, removeItem and
 * clear. Painting adds separator bars between the rows, and a separate overlay marks the selected
 * row while the list has the focus.
 */
#include "widgets/wxWidgetList.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace oxel_gui {

namespace {

// Where the keys go: a frame drawn over the selected row (or round the list
// while no row is selected), only while the list has the focus.
class FocusFrame : public QWidget
{
public:
    explicit FocusFrame(QWidget* list) : QWidget(list)
    {
        // The frame covers the selected row, so clicks have to pass through it; childAt in
        // mouseReleaseEvent skips it for the same reason.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QPen(QColor(5, 118, 185), 2));
        painter.setBrush(Qt::NoBrush);
        // A pen 2 wide is centred on its line, so the inset of 1 keeps the whole stroke inside the
        // widget.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

} // namespace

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
        // The tinted palette stays set; without the background fill it no longer shows.
        setAutoFillBackground(false);
    }
    m_selected = selected;
    update();
}

wxWidgetList::wxWidgetList(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
    m_focusFrame = new FocusFrame(this);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The trailing stretch keeps the rows packed at the top, and addItem counts on it being the
    // last layout item.
    m_layout->addStretch();
}

void wxWidgetList::addItem(wxWidgetListItem* row)
{
    if (!row)
        return;
    // Inserts before the stretch: with two rows the layout holds three items, so the new row goes
    // in at index 2.
    m_layout->insertWidget(m_layout->count() - 1, row);
    m_rows.append(row);
    update();
}

// Takes the row out of the list without deleting it; it remains a child widget of the list until
// the caller reparents or deletes it.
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
            // Keeps the index on the same row: with row 3 selected, removing row 1 makes it 2. The
            // selection itself has not changed, so selected() is not emitted.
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
    placeFocusFrame();
    update();
}

// Deletes the row widgets at once, so pointers to them held elsewhere dangle afterwards. The focus
// frame survives because it is not in the layout.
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
    // The loop above took the stretch out too, and addItem needs it back.
    m_layout->addStretch();
    update();
}

void wxWidgetList::selectItem(wxWidgetListItem* row)
{
    // Also turns away null, since addItem never stores one.
    if (!m_rows.contains(row))
        return;
    selectRow(row);
}

// Emits even if the row was selected already. A slot can read the new row through selectedItem(),
// but a formerly selected row further down still reports isSelected() at that moment.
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
    placeFocusFrame();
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
        // childAt gives the deepest widget, such as a label in a row, so the walk climbs until it
        // meets a row of this list.
        for (QWidget* w = childAt(event->pos()); w && w != this; w = w->parentWidget()) {
            auto* item = qobject_cast<wxWidgetListItem*>(w);
            if (item && m_rows.contains(item)) {
                row = item;
                break;
            }
        }
        if (row) {
            // Selecting comes first, so a slot on the right-click signal finds the clicked row
            // selected.
            selectRow(row);
            if (event->button() == Qt::RightButton)
                emit signalItemRightClicked(row, event->pos());
        }
    }
    QWidget::mouseReleaseEvent(event);
}

bool wxWidgetList::isRowSelected(int index) const
{
    // Out-of-range indexes answer false, which lets separatorRects ask about the row after the
    // last one.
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
        // A selected row has no bar at its top or bottom: with row 1 of 0 to 2 selected, the bars
        // of rows 0 and 1 are dropped and that of row 2 stays.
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

// Tests isHidden rather than isVisible, so rows count even while a parent of the list is not
// shown.
QList<wxWidgetListItem*> wxWidgetList::shownRows() const
{
    QList<wxWidgetListItem*> shown;
    for (wxWidgetListItem* row : m_rows)
        if (!row->isHidden())
            shown.append(row);
    return shown;
}

void wxWidgetList::keyPressEvent(QKeyEvent* event)
{
    const QList<wxWidgetListItem*> rows = shownRows();
    const int key = event->key();
    const bool moves = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Home || key == Qt::Key_End
                       || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    if (!moves || !m_selectionEnabled || rows.isEmpty() || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // This is -1 with no selection or with a hidden selected row; Down then starts at the first
    // shown row and Up at the last.
    const int at = rows.indexOf(selectedItem());
    // A page of rows: as many as the visible part of the list holds.
    QScrollArea* area = nullptr;
    for (QWidget* p = parentWidget(); p && !area; p = p->parentWidget())
        area = qobject_cast<QScrollArea*>(p);
    const int rowHeight = std::max(1, rows.first()->height());
    // A viewport 300 high with rows of 60 gives a page of 5. Both lower bounds matter: one
    // prevents division by zero, the other keeps the page keys moving.
    const int page = std::max(1, (area ? area->viewport()->height() : height()) / rowHeight);
    int next = at;
    switch (key) {
    case Qt::Key_Up: next = at < 0 ? rows.size() - 1 : at - 1; break;
    case Qt::Key_Down: next = at + 1; break;
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_End: next = rows.size() - 1; break;
    case Qt::Key_PageUp: next = at < 0 ? 0 : at - page; break;
    case Qt::Key_PageDown: next = at + page; break;
    default: break;
    }
    // Page Up from row 2 with a page of 5 gives -3, which becomes 0.
    next = std::clamp(next, 0, int(rows.size()) - 1);
    // At either end the selection stays and selected() is not repeated, yet the key is still
    // accepted and does not reach the parent.
    if (next != at)
        selectRow(rows.at(next));
    if (area)
        area->ensureWidgetVisible(rows.at(next), 0, 0);
    event->accept();
}

void wxWidgetList::placeFocusFrame()
{
    wxWidgetListItem* row = selectedItem();
    const bool shown = hasFocus() && (!row || !row->isHidden());
    if (!shown) {
        m_focusFrame->hide();
        return;
    }
    m_focusFrame->setGeometry(row ? row->geometry() : rect());
    // Rows added after the frame was created lie above it until it is raised.
    m_focusFrame->raise();
    m_focusFrame->show();
}

void wxWidgetList::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    placeFocusFrame();
}

void wxWidgetList::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    placeFocusFrame();
}

void wxWidgetList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The rows have their new places once the layout has run.
    QMetaObject::invokeMethod(this, [this] { placeFocusFrame(); }, Qt::QueuedConnection);
}

} // namespace oxel_gui
