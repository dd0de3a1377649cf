/*
 * Draws buttons inside one column of an item view, with no widget per row. Both delegates let the
 * base class paint the cell first and add their button on top; for input they look for left-button
 * releases in that column and still hand the event to the base class. The icon delegate takes the
 * cell as its target, the text delegate only the drawn rectangle, and its clicks go through
 * press(), which emits both signals.
 */
#include "widgets/wxButtonDelegates.h"

#include "widgets/IconRegistry.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>

namespace oxel_gui {

namespace {
// The type is tested first because editorEvent can also get key events, for which the cast would
// be invalid.
bool isLeftRelease(QEvent* event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
}
} // namespace

wxButtonDelegate::wxButtonDelegate(QObject* parent, int buttonColumn)
    : QStyledItemDelegate(parent), m_buttonColumn(buttonColumn)
{
}

void wxButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (!index.isValid() || index.column() != m_buttonColumn)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    const QPixmap pixmap = IconRegistry::instance()->moreIcon()->pixmap(36, QIcon::Normal, QIcon::Off);
    // Flush left and centred vertically, 18 being half of the 36 pixels asked for: a cell at y 0
    // with height 50 has its centre at 24, so the icon starts at 6.
    painter->drawPixmap(QPoint(option.rect.left(), option.rect.center().y() - 18), pixmap);
    painter->restore();
}

bool wxButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (!index.isValid())
        return false;
    if (index.column() == m_buttonColumn && isLeftRelease(event)) {
        // The whole cell is the button, its border excluded.
        if (option.rect.contains(static_cast<QMouseEvent*>(event)->pos(), true))
            emit signalClicked();
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

wxButtonTextDelegate::wxButtonTextDelegate(QObject* parent, int buttonColumn)
    : QStyledItemDelegate(parent), m_buttonColumn(buttonColumn)
{
}

QRect wxButtonTextDelegate::buttonRect(const QRect& cell, const Look& look)
{
    // QRect::right() is x + width - 1, hence the + 1 below. For a cell at (100, 40) of 200 x 50,
    // top is 40 + 25 - 12 = 53; rightMargin 10 gives left = 300 - 10 - 70 = 220, and centring
    // gives 100 + 100 - 35 = 165.
    const int top = cell.y() + cell.height() / 2 - 12;
    if (look.rightMargin >= 0)
        return QRect(cell.right() + 1 - look.rightMargin - 70, top, 70, 24);
    return QRect(cell.x() + cell.width() / 2 - 35, top, 70, 24);
}

void wxButtonTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (!index.isValid() || index.column() != m_buttonColumn)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool filled = m_look.fill.isValid();
    // The outline colour is the selection's: on the selected row the
    // outlined button is drawn in white, so it stays in sight.
    const QColor outline = (option.state & QStyle::State_Selected) ? QColor(Qt::white) : m_look.color;
    if (filled) {
        const bool hot = (option.state & QStyle::State_MouseOver) || (option.state & QStyle::State_Selected);
        painter->setPen(Qt::NoPen);
        // A look without a hotFill keeps its normal fill while hovered or selected.
        painter->setBrush(hot && m_look.hotFill.isValid() ? m_look.hotFill : m_look.fill);
    } else {
        if (option.state & QStyle::State_MouseOver) {
            QColor fill = m_look.color;
            fill.setAlphaF(0.15);
            painter->setBrush(fill);
        } else {
            painter->setBrush(Qt::NoBrush);
        }
        painter->setPen(outline);
    }
    const QRect button = buttonRect(option.rect, m_look);
    painter->drawRoundedRect(button, 4, 4);
    QFont font = option.font;
    font.setWeight(QFont::Bold);
    painter->setFont(font);
    painter->setPen(filled ? QColor(Qt::white) : outline);
    // x alone chooses the mode; y is then used as it is. With y = 4 in a cell at y 40 of height
    // 50, the baseline lies at 40 + 25 + 4 = 69.
    if (m_look.textBaseline.x() >= 0)
        painter->drawText(QPoint(button.left() + m_look.textBaseline.x(),
                                 option.rect.y() + option.rect.height() / 2 + m_look.textBaseline.y()),
                          buttonText);
    else
        painter->drawText(button, Qt::AlignCenter, buttonText);
    painter->restore();
}

bool wxButtonTextDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                       const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!index.isValid())
        return false;
    if (index.column() == m_buttonColumn && isLeftRelease(event)) {
        if (buttonRect(option.rect, m_look).contains(static_cast<QMouseEvent*>(event)->pos()))
            press(index);
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void wxButtonTextDelegate::press(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // The index may be in any column of the row; the sibling is the button's cell, whose UserRole
    // data the first signal carries.
    const QModelIndex button = index.sibling(index.row(), m_buttonColumn);
    emit buttonPressed(button.data(Qt::UserRole).toString());
    emit buttonPressedIndex(button);
}

} // namespace oxel_gui
