/*
 * Draws a delete mark on each row of an item view and turns a press on it into a callback with the
 * row number. Painting and mouse handling share deleteMarkRect(), so the place that looks
 * pressable is the one that reacts. The event filter on the viewport records the mouse position in
 * m_hover and asks for a repaint, and paint() then picks the colour from it.
 */
#include "shell/ServerUrlDelegate.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace oxel_train_gui {

ServerUrlDelegate::ServerUrlDelegate(QAbstractItemView* view, std::function<void(int row)> callback)
    : QStyledItemDelegate(view), deleteRequested(std::move(callback)), m_view(view), m_viewport(view->viewport())
{
    view->viewport()->installEventFilter(this);
    // Without tracking, Qt sends mouse moves only while a button is held, and the mark would not
    // light up on plain hovering.
    view->viewport()->setMouseTracking(true);
}

QRect ServerUrlDelegate::deleteMarkRect(const QRect& rowRect)
{
    // QRect::right() is left + width - 1: a row from x 0 with width 200 has right() 199, so the
    // mark covers x 169 to 198.
    return QRect(rowRect.right() - 30, rowRect.top(), 30, rowRect.height());
}

void ServerUrlDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QRect mark = deleteMarkRect(option.rect);
    const bool hovered = mark.contains(m_hover);
    // The view paints its other rows with the same painter, so pen and font must be put back
    // afterwards.
    painter->save();
    painter->setPen(QColor(hovered ? "#EF4040" : "#666666"));
    QFont font = option.font;
    font.setPixelSize(11);
    font.setWeight(50);
    painter->setFont(font);
    painter->drawText(mark, Qt::AlignCenter, QStringLiteral("X"));
    painter->restore();
}

bool ServerUrlDelegate::eventFilter(QObject* object, QEvent* event)
{
    // The viewport still sends events (a leave, a hide) while the view is
    // being destroyed: only mouse presses, which cannot come then, use the view.
    if (!m_view || !m_viewport || object != m_viewport)
        return QStyledItemDelegate::eventFilter(object, event);
    switch (event->type()) {
    case QEvent::MouseMove:
        m_hover = static_cast<QMouseEvent*>(event)->pos();
        // The row the mouse has left needs repainting as much as the one it entered, so the whole
        // viewport is updated.
        m_viewport->update();
        break;
    case QEvent::Leave:
        // A point outside the rows, so that no mark stays lit.
        m_hover = QPoint(-1, -1);
        m_viewport->update();
        break;
    case QEvent::MouseButtonPress: {
        const QPoint pos = static_cast<QMouseEvent*>(event)->pos();
        const QModelIndex index = m_view->indexAt(pos);
        if (index.isValid() && deleteMarkRect(m_view->visualRect(index)).contains(pos)) {
            // The release that follows would pick whatever row now lies
            // under the mouse: swallow it too.
            m_swallowRelease = true;
            // The callback may remove the row, so the index is not used after this call.
            if (deleteRequested)
                deleteRequested(index.row());
            // Returning true keeps the press from the view, which therefore does not treat it as a
            // click on the row.
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (m_swallowRelease) {
            m_swallowRelease = false;
            return true;
        }
        break;
    default:
        break;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

} // namespace oxel_train_gui
