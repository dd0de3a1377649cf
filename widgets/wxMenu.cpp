/*
 * Builds a frameless popup menu and translates between its actions and their positions in
 * actions(), so that the answer of execAt() can be given to actionAt().
 */
#include "widgets/wxMenu.h"

#include "core/Fonts.h"

namespace oxel_gui {

wxMenu::wxMenu(QWidget* parent) : QMenu(parent)
{
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(loadInterFonts()->interFontFamily(QFont::Normal, 12));
}

QAction* wxMenu::addTextAction(const QString& text)
{
    return addAction(text);
}

QAction* wxMenu::addIconAction(const QString& text, const QIcon& icon, bool enabled)
{
    QAction* action = addAction(icon, text);
    action->setEnabled(enabled);
    return action;
}

int wxMenu::execAt(const QPoint& globalPosition)
{
    QAction* chosen = exec(globalPosition);
    // With an entry, a separator and a second entry, choosing the last answers 2.
    return chosen ? actions().indexOf(chosen) : -1;
}

QAction* wxMenu::actionAt(int index) const
{
    return actions().value(index, nullptr);
}

} // namespace oxel_gui
