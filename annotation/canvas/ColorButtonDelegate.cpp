/*
 * Draws a colour dot on the child rows of a tree and lets the user change that colour with a left
 * press on it. The colour travels through the model: paint reads it from a custom role, and
 * editorEvent writes the picked one back to that role and then emits roiStateColorChanged with the
 * key, both colours and the id. Top-level rows get neither dot nor picker.
 */
#include "annotation/canvas/ColorButtonDelegate.h"

#include "widgets/ColorPicker.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace oxel_gui {

namespace {
constexpr int kKeyRole = Qt::UserRole;
constexpr int kColorRole = Qt::UserRole + 1;
constexpr int kStateIdRole = Qt::UserRole + 3;

bool isStateRow(const QModelIndex& index)
{
    // Depth alone tells the kinds apart: a top-level row has no valid parent and is not a state.
    return index.parent().isValid();
}
} // namespace

ColorButtonDelegate::ColorButtonDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_parent(parent)
{
}

void ColorButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (!index.isValid() || !isStateRow(index))
        return;
    const QString colorText = index.data(kColorRole).toString();
    if (colorText.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(QColor(colorText), Qt::SolidPattern));
    const QRect& r = option.rect;
    // In a row 40 high with its top at 100 the circle spans y 108 to 132, centred on 120.
    painter->drawEllipse(QRect(r.left() + 25, r.top() + r.height() / 2 - 12, 24, 24));
    painter->restore();
}

void ColorButtonDelegate::updateEditorGeometry(QWidget* editor,
                                               const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const
{
    if (!editor)
        return;
    QRect r = option.rect;
    r.setTop(r.top() + 4);
    if (index.isValid() && isStateRow(index))
        r.setLeft(r.left() + 20);
    editor->setGeometry(r);
}

bool ColorButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                      const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (!index.isValid())
        return false;
    const bool result = QStyledItemDelegate::editorEvent(event, model, option, index);
    if (!event || event->type() != QEvent::MouseButtonPress || !isStateRow(index) ||
        index.column() != 1)
        return result;
    const auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton)
        return result;
    // The hit area takes the full row height and is wider than the circle: offsets 15 to 49 from
    // the left edge against 25 to 48.
    const QRect hit(option.rect.left() + 15, option.rect.top(), 35, option.rect.height());
    if (!hit.contains(press->pos()))
        return result;

    // The model may change while the picker runs its own event loop.
    const QPersistentModelIndex target(index);
    QPointer<QAbstractItemModel> guardedModel(model);
    // These values are read before the dialog opens, since index itself may no longer be valid
    // afterwards.
    const QString oldColor = index.data(kColorRole).toString();
    const QString key = index.data(kKeyRole).toString();
    const int stateId = index.data(kStateIdRole).toInt();

    CustomColorDialog dialog(QColor(oldColor), qobject_cast<QWidget*>(m_parent));
    const bool accepted = dialog.exec() == QDialog::Accepted;
    const QColor picked = dialog.currentColor();
    // The persistent index turns invalid if its row was removed meanwhile, and the guarded pointer
    // turns null if the model was destroyed.
    if (!accepted || !picked.isValid() || !guardedModel || !target.isValid())
        return result;
    const QString newColor = picked.name();
    guardedModel->setData(target, newColor, kColorRole);
    emit roiStateColorChanged(key, newColor, oldColor, stateId);
    return result;
}

} // namespace oxel_gui
