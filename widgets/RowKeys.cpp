#include "widgets/RowKeys.h"

#include "widgets/wxButtonDelegates.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTableView>

namespace oxel_gui {
namespace {

class RowKeyFilter : public QObject
{
public:
    RowKeyFilter(QAbstractItemView* view, std::function<void(const QModelIndex&)> act)
        : QObject(view), m_view(view), m_act(std::move(act))
    {
    }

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
        m_act(current);
        return true;
    }

private:
    QAbstractItemView* m_view;
    std::function<void(const QModelIndex&)> m_act;
};

void walkRowsByKeys(QAbstractItemView* view, std::function<void(const QModelIndex&)> act)
{
    view->setFocusPolicy(Qt::StrongFocus);
    if (auto* table = qobject_cast<QTableView*>(view))
        table->setTabKeyNavigation(false);
    view->installEventFilter(new RowKeyFilter(view, std::move(act)));
}

} // namespace

void openRowsByKeys(QAbstractItemView* view)
{
    // The same handlers as the mouse's double click, so both stay one.
    walkRowsByKeys(view, [view](const QModelIndex& current) { emit view->doubleClicked(current); });
}

void pressRowButtonByKeys(QAbstractItemView* view, wxButtonTextDelegate* delegate)
{
    QPointer<wxButtonTextDelegate> button(delegate);
    walkRowsByKeys(view, [button](const QModelIndex& current) {
        if (button)
            button->press(current);
    });
}

} // namespace oxel_gui
