#pragma once
#include <QIcon>
#include <QMenu>

namespace oxel_gui {

// The program's context menu: frameless and translucent; callers learn the
// chosen entry by its index in the action list, separators counted.
class wxMenu : public QMenu
{
    Q_OBJECT
public:
    explicit wxMenu(QWidget* parent = nullptr);

    QAction* addTextAction(const QString& text);
    QAction* addIconAction(const QString& text, const QIcon& icon, bool enabled);

    // Runs the menu modally at the global position; answers the chosen
    // entry's index, or -1 when the menu closed without a choice.
    int execAt(const QPoint& globalPosition);

    using QMenu::actionAt;
    // The entry at the index, or null outside the list.
    QAction* actionAt(int index) const;
};

} // namespace oxel_gui
