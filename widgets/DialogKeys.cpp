/*
 * Routes Escape through the close button's own click, so its connected slots run as for a mouse
 * click.
 */
#include "widgets/DialogKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace oxel_gui {

bool closeOnEscape(QKeyEvent* event, QAbstractButton* closeButton)
{
    if (event->key() != Qt::Key_Escape)
        return false;
    event->accept();
    if (closeButton && closeButton->isVisible() && closeButton->isEnabled())
        closeButton->click();
    return true;
}

} // namespace oxel_gui
