#pragma once
#include <QColor>
#include <QModelIndex>
#include <QPoint>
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

// Draws a small 70 x 24 text button in one column and reports a click on it
// with the row's user data.
class wxButtonTextDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // How the button looks and where it sits in its cell. The default is an
    // outlined blue button centred in the cell.
    struct Look
    {
        QColor color{"#0576B9"}; // outline and text of the outlined button
        // A valid fill gives a filled button with white text and no outline,
        // hotFill while the cell is hovered or selected.
        QColor fill;
        QColor hotFill;
        // From 0 up: the button's right edge lies this far left of the
        // cell's; otherwise the button is centred.
        int rightMargin = -1;
        // From 0 up: the text's baseline starts this far right of the
        // button's left edge and below the cell's middle; otherwise the text
        // is centred in the button.
        QPoint textBaseline{-1, -1};
    };

    wxButtonTextDelegate(QObject* parent, int buttonColumn);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    void setLook(const Look& look) { m_look = look; }
    const Look& look() const { return m_look; }

    // What a click on the button of that row does (keys use it too).
    void press(const QModelIndex& index);
    int buttonColumn() const { return m_buttonColumn; }

    // The button in a cell; painting and clicks both use it.
    static QRect buttonRect(const QRect& cell, const Look& look);
    // The default button, centred in the cell.
    static QRect buttonRect(const QRect& cell) { return buttonRect(cell, Look()); }

signals:
    void buttonPressed(QString user_role);
    void buttonPressedIndex(QModelIndex index);

private:
    int m_buttonColumn;
    Look m_look;

public:
    QString buttonText; // set by the owner after construction
};

} // namespace oxel_gui
