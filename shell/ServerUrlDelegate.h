#pragma once
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStyledItemDelegate>
#include <functional>

class QAbstractItemView;

namespace oxel_train_gui {

// Item delegate of the server-URL drop-down: paints an "X" at the right end
// of every row, red under the mouse, and reports a press on it as a request
// to forget that row's URL.
class ServerUrlDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    ServerUrlDelegate(QAbstractItemView* view, std::function<void(int row)> deleteRequested);

    // The delete mark: 30 pixels wide at the right edge of the row.
    static QRect deleteMarkRect(const QRect& rowRect);
    QPoint hoverPosition() const { return m_hover; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    std::function<void(int row)> deleteRequested;
    QAbstractItemView* m_view = nullptr;
    QPointer<QWidget> m_viewport;
    QPoint m_hover{-1, -1};
    bool m_swallowRelease = false;
};

} // namespace oxel_train_gui
