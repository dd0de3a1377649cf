#include "widgets/RowKeys.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>
#include <QTableView>

namespace oxel_gui {
namespace {

class RowKeyFilter : public QObject
{
public:
    explicit RowKeyFilter(QAbstractItemView* view) : QObject(view), m_view(view) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_view || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        const QModelIndex current = m_view->currentIndex();
        // An open editor takes its own keys; these reach the view itself.
        if (!current.isValid())
            return false;
        // The same handlers as the mouse's double click, so both stay one.
        emit m_view->doubleClicked(current);
        return true;
    }

private:
    QAbstractItemView* m_view;
};

} // namespace

void openRowsByKeys(QAbstractItemView* view)
{
    view->setFocusPolicy(Qt::StrongFocus);
    if (auto* table = qobject_cast<QTableView*>(view))
        table->setTabKeyNavigation(false);
    view->installEventFilter(new RowKeyFilter(view));
}

} // namespace oxel_gui
