#pragma once
#include <QStyledItemDelegate>

namespace oxel_gui {

// Column 2 of the ROI LIST: the eye that shows or hides a ROI or a whole
// component. A left press on the eye flips the row's visibility in the model
// and reports the key whose shapes the screen shows or hides.
class EyeButtonDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit EyeButtonDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void roiVisibilityChanged(QString roi_key, bool isVisible);
    void roiGroupVisibilityChanged(QString roi_group_key, bool isVisible = true);
};

} // namespace oxel_gui
