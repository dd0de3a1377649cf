/*
 * Emits clicked() on the press itself, before QLabel handles the event, without awaiting the
 * release.
 */
#include "widgets/wxClickableLabel.h"

namespace oxel_gui {

wxClickableLabel::wxClickableLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void wxClickableLabel::mousePressEvent(QMouseEvent* event)
{
    emit clicked();
    QLabel::mousePressEvent(event);
}

} // namespace oxel_gui
