/*
 * Styles a line edit and turns its focus events into signals, emitted before QLineEdit handles the
 * event.
 */
#include "widgets/wxLineEdit.h"

namespace oxel_gui {

wxLineEdit::wxLineEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent)
{
    setContextMenuPolicy(Qt::PreventContextMenu);
    setStyleSheet(QStringLiteral("background: rgb(34,37,41); border: none; color: white; "
                                 "selection-background-color: rgb(14, 34, 47);"));
}

void wxLineEdit::onGiveFocus()
{
    setFocus(Qt::OtherFocusReason);
}

void wxLineEdit::focusInEvent(QFocusEvent* event)
{
    emit focusGained();
    QLineEdit::focusInEvent(event);
}

void wxLineEdit::focusOutEvent(QFocusEvent* event)
{
    // For an empty field editingFinished() goes out before focusLost(), so directly connected
    // owners have handled the cleared value by then.
    if (text().isEmpty())
        emit editingFinished();
    emit focusLost();
    QLineEdit::focusOutEvent(event);
}

} // namespace oxel_gui
