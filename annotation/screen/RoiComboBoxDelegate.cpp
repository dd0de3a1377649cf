/*
 * Paints a ROI's state into its list row and lets the user change it through a popup list.
 * Painting looks up the ROI, its state link and the state in storage each time. A left-button
 * release in the arrow zone leads from editorEvent to openStateList, which fills a combo box with
 * the states of the components that are not hidden. A change of the box's index then runs
 * applyChosenState, which writes component and link in one transaction and emits roiColorChanged
 * after the commit.
 */
#include "annotation/screen/RoiComboBoxDelegate.h"

#include "annotation/screen/RoiListModel.h"
#include "core/Fonts.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/StateRows.h"
#include "storage/RowAccess.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxComboBox.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>

#include <exception>
#include <iostream>

namespace oxel_gui {

namespace {

// Item data of the state list beside the colour text (Qt::UserRole).
constexpr int kStateIdRole = Qt::UserRole + 1;

using rowaccess::owned;

QPixmap stateDot(const QColor& color)
{
    QPixmap pixmap(16, 16);
    // A new QPixmap has undefined content, so without this fill the corners around the circle
    // could show stray pixels.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::transparent);
    painter.setBrush(color);
    painter.drawEllipse(0, 0, 16, 16);
    return pixmap;
}

} // namespace

// The parent is also kept as m_view because openStateList tries it first as parent widget of the
// popup box. If it is null or no widget, the widget of the style option is used.
RoiComboBoxDelegate::RoiComboBoxDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_view(parent)
{
}

// The caller owns the returned record; the callers here wrap it at once. An invalid index, an
// empty key and a throwing query all give null, so one null test covers them.
RoiRecord* RoiComboBoxDelegate::roiOfIndex(const QModelIndex& index)
{
    if (!index.isValid())
        return nullptr;
    const std::string key = index.data(RoiListModel::KeyRole).toString().toStdString();
    if (key.empty())
        return nullptr;
    try {
        return selectRoiByKey(key);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        return nullptr;
    }
}

QRect RoiComboBoxDelegate::arrowZone(const QRect& cell)
{
    QRect zone = cell;
    // For a cell at x 100 with width 120 this puts the left edge at 190, and the width of 20 then
    // ends the zone at 209. setLeft also changes the width, so setWidth has to follow it.
    zone.setLeft(cell.x() + cell.width() - 30);
    zone.setWidth(20);
    return zone;
}

void RoiComboBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (!index.isValid() || !index.parent().isValid())
        return;
    const auto roi = owned(roiOfIndex(index));
    if (!roi)
        return;

    // Without a link or a state row the text stays empty and the colour invalid; the arrow is
    // still drawn.
    QString text;
    QColor dotColor;
    try {
        const auto link = owned(selectRoiStateOfRoi(roi->id));
        const auto state = link ? owned(selectStateById(link->state_id)) : nullptr;
        if (state) {
            dotColor = QColor(QString::fromStdString(state->state_color));
            text = QString::fromStdString(state->name);
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }

    const QRect& r = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::transparent);
    if (dotColor.isValid())
        painter->setBrush(dotColor);
    painter->drawEllipse(QRect(r.x(), r.y() + r.height() / 2 - 8, 16, 16));

    painter->setPen(Qt::white);
    QFont font;
    font.setWeight(50);
    painter->setFont(font);
    // The text starts at x + 25 and is cut to 50 pixels, so it ends by x + 75, just before the
    // chevron at x + 80. The font must be set first, since the metrics come from the painter.
    const QString elided =
        painter->fontMetrics().elidedText(text, Qt::ElideRight, 50, Qt::TextShowMnemonic);
    painter->drawText(QPoint(r.x() + 25, r.y() + r.height() / 2 + 5), elided);

    if (const QIcon* chevron = IconRegistry::instance()->chevronDownIcon())
        painter->drawPixmap(r.x() + 80, r.y() + r.height() / 2 - 16,
                            chevron->pixmap(QSize(32, 32), QIcon::Normal, QIcon::On));
    painter->restore();
}

bool RoiComboBoxDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                      const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!index.isValid())
        return false;
    if (event->type() == QEvent::MouseButtonRelease && index.column() == 1 &&
        index.parent().isValid()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && arrowZone(option.rect).contains(mouse->pos()))
            openStateList(option, index);
    }
    // The release is passed on even after the list was opened, so the base class alone decides the
    // return value.
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void RoiComboBoxDelegate::openStateList(const QStyleOptionViewItem& option,
                                        const QModelIndex& index)
{
    // Shared because the lambda connected below keeps the record after this function has returned.
    std::shared_ptr<RoiRecord> roi(roiOfIndex(index));
    if (!roi)
        return;

    // One list at a time: the previous one (chosen from or dismissed) goes.
    if (m_stateList)
        m_stateList->deleteLater();

    QWidget* parentWidget = qobject_cast<QWidget*>(m_view);
    if (!parentWidget)
        parentWidget = const_cast<QWidget*>(option.widget);
    auto* box = new wxComboBox(parentWidget, QSize(16, 16), QSize(16, 16));
    // As a QPointer this turns null by itself when the box is destroyed along with its parent
    // widget.
    m_stateList = box;
    box->hide();
    box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    box->move(option.rect.topLeft());
    box->setMinimumSize(120, 24);
    QFont font = loadInterFonts()->interFontFamily(50, 9);
    font.setStyleStrategy(QFont::PreferAntialias);
    box->setComboFont(font);
    box->setProperty("type", "roi_combo_box");

    // Maps each list item to the component it came from. Component 7 with two states followed by
    // component 9 with one gives 0 to 7, 1 to 7 and 2 to 9.
    QHash<int, int> componentOfItem;
    int selected = -1;
    try {
        const auto image = owned(selectImageById(roi->image_id));
        const auto link = owned(selectRoiStateOfRoi(roi->id));
        const int currentState = link ? link->state_id : -1;
        box->setCurrentIndex(-1);
        if (image) {
            for (const auto& group : owned(selectRoiGroupsOfImageset(image->imageset_id))) {
                if (group->hide)
                    continue;
                for (const auto& state : owned(selectStatesOfRoiGroup(group->id))) {
                    const QString color = QString::fromStdString(state->state_color);
                    // The count before addItem is the index the new item will get.
                    const int item = box->count();
                    box->addItem(QIcon(stateDot(QColor(color))), QString::fromStdString(state->name));
                    box->setItemData(item, color, Qt::UserRole);
                    box->setItemData(item, state->id, kStateIdRole);
                    componentOfItem.insert(item, group->id);
                    if (currentState > 0 && currentState == state->id)
                        selected = item;
                }
            }
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }

    // Qt makes the first item added to an empty combo box current, so the index is set even when
    // it is -1. Connecting only afterwards keeps the filling and this preselection from running
    // applyChosenState.
    box->setCurrentIndex(selected);
    connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this, box, roi, componentOfItem](int item) {
                applyChosenState(box, roi, componentOfItem, item);
            });
    box->showPopup();
}

void RoiComboBoxDelegate::applyChosenState(wxComboBox* box, const std::shared_ptr<RoiRecord>& roi,
                                           const QHash<int, int>& componentOfItem, int item)
{
    if (!box || !roi || item < 0)
        return;
    if (!componentOfItem.contains(item)) {
        qWarning() << "State list item without a component:" << item;
        return;
    }
    const int componentId = componentOfItem.value(item);
    const int stateId = box->itemData(item, kStateIdRole).toInt();
    const QString chosenName = box->itemText(item);
    const QString color = box->itemData(item, Qt::UserRole).toString();

    int oldGroup = 0;
    int oldState = -1;
    std::string roiKey;
    try {
        // commit() is reached only when both the ROI row and its link were written. Every earlier
        // return or exception leaves the transaction uncommitted.
        LocalTransaction transaction;
        // The ROI as stored now: the record of the click may be stale.
        const auto current = owned(selectRoiById(roi->id));
        if (!current || current->is_locked)
            return;
        // A matching id wins over a matching name. If states 4 and 6 are both called "State" and 6
        // was chosen, the loop first holds 4 by name and then replaces it with 6.
        std::unique_ptr<StateRecord> chosen;
        for (auto& state : owned(selectStatesOfRoiGroup(componentId))) {
            if (state->id == stateId) {
                chosen = std::move(state);
                break;
            }
            if (!chosen && QString::fromStdString(state->name) == chosenName)
                chosen = std::move(state);
        }
        if (!chosen)
            return; // the state went away since the list was opened

        const auto link = owned(selectRoiStateOfRoi(current->id));
        // The old values are taken before they are overwritten, for the signal. oldState stays -1
        // if the ROI had no link.
        oldGroup = current->roi_group_id;
        current->roi_group_id = chosen->group_id;
        if (updateRoi(current.get()) <= 0)
            return;
        if (link) {
            oldState = link->state_id;
            link->state_id = chosen->id;
            if (!updateRoiState(link.get()))
                return;
        } else if (!insertRoiState(current->id, chosen->id)) {
            return;
        }
        transaction.commit();
        roiKey = current->key;
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        return;
    }

    // Emitted outside the transaction's scope, so connected slots run after the commit.
    emit roiColorChanged(QString::fromStdString(roiKey), color, oldGroup, oldState);
}

void RoiComboBoxDelegate::commitAndCloseEditor(int)
{
    // sender() is set only while a signal is calling this slot; a direct call finds no box and
    // does nothing.
    auto* box = qobject_cast<wxComboBox*>(sender());
    if (!box)
        return;
    emit commitData(box);
    emit closeEditor(box);
}

} // namespace oxel_gui
