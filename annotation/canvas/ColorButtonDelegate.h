#pragma once
#include <QStyledItemDelegate>

namespace oxel_gui {

// Column 1 of the STATES tree: each state's colour as a filled circle; a
// left press on the circle opens the colour picker and stores the picked
// colour through the model (role UserRole + 1).
class ColorButtonDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ColorButtonDelegate(QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void roiGroupColorChanged(QString group_key, QString new_color, QString old_color,
                              int group_id);
    void roiStateColorChanged(QString state_key, QString new_color, QString old_color,
                              int state_id);

private:
    QObject* m_parent = nullptr;
};

} // namespace oxel_gui
