/*
 * Keeps canvas, ROI list and toolbar in step when the user selects, hovers or uses a menu.
 * Selection runs both ways: onSceneSelectionChanged and followSceneSelection carry it from canvas
 * to list, onRoiListSelectionChanged from list to canvas. selectionPending marks a change that
 * began on the canvas, and blocked scene signals cover the other direction, so neither side
 * answers its own echo. Buttons are mostly updated with their signals blocked for the same reason.
 */
#include "annotation/screen/AnnotationScreen.h"
#include "annotation/screen/AnnotationScreenParts.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/GraphicsView.h"
#include "annotation/canvas/PolygonItem.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxMenu.h"
#include "widgets/wxToggleButton.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QGraphicsPixmapItem>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTreeView>

namespace oxel_train_gui {

using namespace oxel_gui;

// Changes the button without its toggled handlers running. The earlier blocking state is put back,
// so a call made while the signals are already blocked does not unblock them.
void AnnotateScreen::setCheckedQuietly(QPushButton* button, bool checked)
{
    const bool old = button->blockSignals(true);
    button->setChecked(checked);
    button->blockSignals(old);
}

// Returns the number of the chosen entry. A runner set in m_menuRunner takes the place of the real
// popup and must follow the same numbering.
int AnnotateScreen::runMenu(wxMenu* menu, QPoint globalPosition)
{
    if (m_menuRunner)
        return m_menuRunner(menu, globalPosition);
    return menu->execAt(globalPosition);
}

// ---------------------------------------------------------------------------
// Selection between the canvas and the ROI LIST

void AnnotateScreen::onSceneSelectionChanged()
{
    const bool anySelected = !graphicsScene->selectedItems().isEmpty();
    // With Ctrl held, the list follows at once, so that several shapes can be gathered. Without it
    // the selection is only marked as pending, and the list changes when followSceneSelection is
    // called.
    if (ctrlPressed) {
        selectionPending = false;
        if (!anySelected) {
            ctrlSelectionPending = false;
            roiListTree->clearSelection();
        } else {
            ctrlSelectionPending = true;
            followSceneSelection();
        }
    } else {
        selectionPending = anySelected;
    }
    // ctrlPressed is tested as well because followSceneSelection has already reset both pending
    // flags on the Ctrl path.
    if (selectionPending || ctrlPressed) {
        roiInfoButton->setEnabled(true);
    } else {
        // selectionPending is false here, so clearing the list runs onRoiListSelectionChanged.
        // That handler blocks the scene's signals, which ends the chain.
        roiListTree->clearSelection();
        roiInfoButton->setEnabled(false);
    }
    const bool old = editPolygonButton->blockSignals(true);
    editPolygonButton->setChecked(false);
    editPolygonButton->setEnabled(false);
    editPolygonButton->blockSignals(old);
}

void AnnotateScreen::followSceneSelection()
{
    if (!selectionPending && !ctrlSelectionPending)
        return;
    QItemSelection selection;
    QModelIndex parent;
    const QList<QGraphicsItem*> selected = graphicsScene->selectedItems();
    for (QGraphicsItem* item : selected) {
        auto* shape = item->type() == IShape::Type ? dynamic_cast<IShape*>(item) : nullptr;
        if (!shape)
            break;
        const std::string roiKey = shape->roiKey();
        const std::string componentKey = shape->groupKey();
        if (roiKey.empty() || componentKey.empty())
            break;
        const QModelIndex index = listIndexOfRoi(componentKey, roiKey);
        if (index.isValid()) {
            // One index per ROI is enough: the Rows flag below widens it to the whole row.
            selection.select(index, index);
            parent = index.parent();
        }
    }
    if (!selection.isEmpty() && roiListTree->selectionModel()) {
        // The change comes from the canvas: the scene must not follow it back.
        const bool pending = selectionPending;
        selectionPending = true;
        roiListTree->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect
                                                             | QItemSelectionModel::Rows);
        selectionPending = pending;
        if (parent.isValid()) {
            if (!roiListTree->isExpanded(parent))
                roiListTree->expand(parent);
            roiListTree->scrollTo(parent, QAbstractItemView::PositionAtTop);
        }
    }
    selectionPending = false;
    ctrlSelectionPending = false;
}

void AnnotateScreen::onRoiListSelectionChanged()
{
    if (selectionPending)
        return;
    // Otherwise clearSelection and setSelected would run onSceneSelectionChanged, which clears the
    // list's selection while it is being read.
    const bool oldBlocked = graphicsScene->blockSignals(true);
    graphicsScene->clearSelection();
    const QModelIndexList indexes = roiListTree->selectionModel()->selectedIndexes();
    int previousRow = -1;
    QModelIndex previousParent;
    for (const QModelIndex& index : indexes) {
        // Top-level rows are components and have no shape of their own.
        if (!index.parent().isValid())
            continue;
        // A selected row appears once for each of its columns. Neighbouring indexes of the same
        // row are skipped, and the parent is compared too, because row 0 exists under more than
        // one component.
        if (index.row() == previousRow && index.parent() == previousParent)
            continue;
        previousRow = index.row();
        previousParent = index.parent();
        const std::string key = index.sibling(index.row(), 0).data(Qt::UserRole).toString().toStdString();
        IShape* shape = findShape(key);
        if (!shape)
            continue;
        // A ROI whose shape can't be selected stays marked in the list but not on the canvas.
        if (!(shape->flags() & QGraphicsItem::ItemIsSelectable))
            continue;
        shape->setSelected(true);
        const bool old = editPolygonButton->blockSignals(true);
        // The list has three columns, so a total of three indexes means one selected row. Editing
        // nodes is offered for a single polygon, not for several.
        editPolygonButton->setEnabled(dynamic_cast<PolygonItem*>(shape) && indexes.size() == 3);
        editPolygonButton->setChecked(false);
        editPolygonButton->blockSignals(old);
    }
    // With nothing selected the loop never runs, so the button has to be switched off here.
    if (indexes.isEmpty()) {
        const bool old = editPolygonButton->blockSignals(true);
        editPolygonButton->setEnabled(false);
        editPolygonButton->setChecked(false);
        editPolygonButton->blockSignals(old);
    }
    graphicsScene->blockSignals(oldBlocked);
}

void AnnotateScreen::onNewRoiAddedToBackend(QString roi_key)
{
    const QModelIndex index = listAddNewRoi(roi_key.toStdString());
    if (!index.isValid())
        return;
    if (graphicsScene->wholeImageItem())
        reloadCurrentImage();
    if (index.parent().isValid())
        roiListTree->viewport()->update();
    // The switch goes on without its handlers running, because onShowAnnotationsClicked would show
    // every shape again and empty the hidden components.
    const bool old = showAnnotationsSwitch->blockSignals(true);
    showAnnotationsSwitch->setChecked(true);
    showAnnotationsSwitch->blockSignals(old);
    // Applies the current fillings setting again, so that it covers the shape just added.
    graphicsScene->slotShowRoiFillings(showFillingsSwitch->isChecked());
}

void AnnotateScreen::onStatesTreeExpanded(const QModelIndex& index)
{
    QAbstractItemModel* groups = groupModel();
    if (!groups)
        return;
    // The buttons in column 2 are persistent editors, which a view does not open by itself. They
    // are opened for the rows under the expanded component.
    for (int i = 0; i < groups->rowCount(index); ++i)
        statesTree->openPersistentEditor(groups->index(i, 2, index));
}

void AnnotateScreen::onShowAnnotationsClicked(bool checked)
{
    // Starts from an empty list in both cases. Showing leaves it empty, hiding refills it with the
    // key of each top-level row, so the record matches the canvas.
    hiddenComponentKeys.clear();
    QGraphicsPixmapItem* picture = graphicsScene->pictureItem();
    const QList<QGraphicsItem*> all = graphicsScene->items();
    if (checked) {
        for (QGraphicsItem* item : all)
            if (item != picture && item->type() != QGraphicsPixmapItem::Type)
                item->show();
        return;
    }
    if (QAbstractItemModel* list = listModel())
        for (int k = 0; k < list->rowCount(); ++k)
            hiddenComponentKeys.append(list->index(k, 0).data(Qt::UserRole).toString());
    for (QGraphicsItem* item : all)
        if (item != picture && item->type() != QGraphicsPixmapItem::Type)
            item->hide();
    leaveCopyMode();
}

void AnnotateScreen::onMouseCoordinateChanged(QPointF pos)
{
    QGraphicsPixmapItem* picture = graphicsView->pixmapItem();
    const int w = picture ? picture->pixmap().width() : 0;
    const int h = picture ? picture->pixmap().height() : 0;
    // Scene positions are measured from the picture's centre. In a 1000x800 picture (0, 0) becomes
    // pixel 500, 400 and (-500, -400) becomes 0, 0. Positions outside the picture leave the last
    // coordinates on the label.
    const int x = static_cast<int>(w / 2 + pos.x());
    const int y = static_cast<int>(h / 2 + pos.y());
    // The last pixel column and row are width - 1 and height - 1.
    if (x >= 0 && y >= 0 && x < imageWidth && y < imageHeight)
        coordinatesLabel->setText(QStringLiteral(" X:") + QString::number(x) + QStringLiteral(" Y:")
                                  + QString::number(y) + QStringLiteral(")"));
}

void AnnotateScreen::onEnableRoiInfoDialog(bool enable)
{
    // Only the closing is handled. The button is released without its handlers running, and stays
    // enabled as long as something is selected.
    if (enable)
        return;
    const bool old = roiInfoButton->blockSignals(true);
    roiInfoButton->setChecked(false);
    if (graphicsScene->selectedItems().isEmpty())
        roiInfoButton->setEnabled(false);
    roiInfoButton->blockSignals(old);
}

// ---------------------------------------------------------------------------
// Shape and zoom menus

void AnnotateScreen::onShapeMenuRequested()
{
    // The menu opens 42 pixels below the top left corner of the button, in global coordinates.
    const QPoint at = mapToGlobal(shapeButton->mapTo(this, QPoint(0, 0)) + QPoint(0, 42));
    drawShape = runMenu(shapeMenu, at);
    if (drawShape < 0)
        return;
    if (QAction* action = shapeMenu->actionAt(drawShape))
        drawButton->setIcon(action->icon());
    // setChecked signals only a change. Going through the select tool first lets the draw button
    // switch on anew for the chosen shape even if drawing was already active.
    selectButton->setChecked(true);
    drawButton->setChecked(true);
}

void AnnotateScreen::onZoomMenuRequested()
{
    // The hint is shown at the first opening of the menu, then the flag keeps it away.
    if (zoomHintPending) {
        emit signalDisplayNotification(
            QStringLiteral("Use keypad and pinch motion or mouse wheel while pressing CTRL key to zoom"), false, 3000,
            QString());
        zoomHintPending = false;
    }
    const QPoint at = mapToGlobal(zoomMenuButton->mapTo(this, QPoint(0, 0)) + QPoint(0, 42));
    // Entries 0, 1 and 3 act on the view. Any other result, including a closed menu, leaves the
    // zoom unchanged.
    switch (runMenu(zoomMenu, at)) {
    case 0:
        graphicsView->zoomIn();
        break;
    case 1:
        graphicsView->zoomOut();
        break;
    case 3:
        graphicsView->fitToWindow();
        break;
    default:
        break;
    }
}

} // namespace oxel_train_gui
