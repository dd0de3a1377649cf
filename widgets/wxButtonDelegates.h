#pragma once
#include <QModelIndex>
#include <QStyledItemDelegate>

namespace oxel_gui {

// Draws the "more" icon in one column and reports a left click in its cells.
class wxButtonDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    wxButtonDelegate(QObject* parent, int buttonColumn);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void signalClicked();

private:
    int m_buttonColumn;
};

// Draws a small outlined text button in one column and reports a click on it
// with the row's user data.
class wxButtonTextDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    wxButtonTextDelegate(QObject* parent, int buttonColumn);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The 70 x 24 button centred in a cell; painting and clicks both use it.
    static QRect buttonRect(const QRect& cell);

signals:
    void buttonPressed(QString user_role);
    void buttonPressedIndex(QModelIndex index);

private:
    int m_buttonColumn;

public:
    QString buttonText; // set by the owner after construction
};

} // namespace oxel_gui
