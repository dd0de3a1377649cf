#include "widgets/RowKeys.h"

#include "widgets/wxButtonDelegates.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPointer>
#include <QTableView>

namespace oxel_gui {
namespace {

// A view makes its first cell current as it takes the focus, but marks no
// row: with nothing selected the row the keys act on is not in sight.
void selectCurrentRowIfNoneIs(QAbstractItemView* view)
{
    if (!view || !view->hasFocus() || !view->selectionModel())
        return;
    const QModelIndex current = view->currentIndex();
    if (current.isValid() && !view->selectionModel()->hasSelection())
        view->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

class CurrentRowMarker : public QObject
{
public:
    explicit CurrentRowMarker(QAbstractItemView* view) : QObject(view), m_view(view) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_view && event->type() == QEvent::FocusIn) {
            // After the view's own focus handling has set the current cell.
            QPointer<QAbstractItemView> view(m_view);
            QMetaObject::invokeMethod(
                m_view, [view] { selectCurrentRowIfNoneIs(view); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QAbstractItemView* m_view;
};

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
    view->installEventFilter(new CurrentRowMarker(view));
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
