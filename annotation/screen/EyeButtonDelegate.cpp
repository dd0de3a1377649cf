/*
 * Paints the eye in column 2 of the ROI list and flips a row's visibility when the eye is pressed.
 * Both halves meet in the model: the display role of the cell holds the visibility as a bool,
 * painting picks the icon from it, and a press writes the opposite value back. A signal then tells
 * which ROI or component is to be shown or hidden.
 */
#include "annotation/screen/EyeButtonDelegate.h"

#include "annotation/screen/RoiListModel.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "widgets/IconRegistry.h"

#include <QMouseEvent>
#include <QPainter>

#include <exception>
#include <iostream>
#include <memory>

namespace oxel_gui {

EyeButtonDelegate::EyeButtonDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void EyeButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    if (!index.isValid() || index.column() != 2)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(option.rect, QColor(QStringLiteral("#26282C")));
    else if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, QColor(QStringLiteral("#2D2F33")));

    const bool visible = index.data(Qt::DisplayRole).toBool();
    IconRegistry* icons = IconRegistry::instance();
    const QIcon* icon = visible ? icons->eyeIcon() : icons->eyeCrossedIcon();
    if (icon) {
        const QPixmap pixmap = icon->pixmap(24, QIcon::Normal, QIcon::On);
        const QPoint center = option.rect.center();
        // Half of the 24 pixel icon on each side centres it: around (100, 50) it starts at (88,
        // 38).
        painter->drawPixmap(center.x() - 12, center.y() - 12, pixmap);
    }
    painter->restore();
}

bool EyeButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                    const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!index.isValid())
        return false;
    if (event->type() == QEvent::MouseButtonPress && index.column() == 2 && model) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && option.rect.contains(mouse->pos())) {
            // This is the new state, the opposite of what the cell holds, so it must be read
            // before setData changes the cell.
            const bool visible = !index.data(Qt::DisplayRole).toBool();
            const std::string key =
                index.data(RoiListModel::KeyRole).toString().toStdString();
            // A row with a parent is a ROI, a top-level row a component. This picks the table to
            // look in and the signal to send.
            const bool roiRow = index.parent().isValid();
            model->setData(index, visible, Qt::DisplayRole);
            // The stored key is reported; a row gone from local.db reports nothing.
            try {
                if (roiRow) {
                    std::unique_ptr<RoiRecord> roi(selectRoiByKey(key));
                    if (roi)
                        emit roiVisibilityChanged(QString::fromStdString(roi->key), visible);
                } else {
                    std::unique_ptr<RoiGroupRecord> group(selectRoiGroupByKey(key));
                    if (group)
                        emit roiGroupVisibilityChanged(QString::fromStdString(group->key), visible);
                }
            } catch (const std::exception& e) {
                // An exception must not travel up through Qt's event handling, so it ends here;
                // the flip in the model stays.
                std::cout << e.what() << std::endl;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace oxel_gui
