/*
 * Links the signals of the canvas, the ROI list and the toolbar so that a change in one shows in
 * the others. A selection made on the canvas is first marked as pending and then copied to the
 * list, on mouse release or at once while Ctrl is held; a selection made in the list goes straight
 * to the scene. The pending flags and blocked signals stop each direction from setting off the
 * other. The remaining handlers refresh the view after a new ROI, show the pointer's pixel
 * position and run the shape and zoom menus.
 */
#include "annotation/screen/CanvasReactions.h"
#include "annotation/screen/AnnotationParts.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/GraphicsView.h"
#include "annotation/canvas/PolygonItem.h"
#include "annotation/screen/AnnotationBreadcrumbs.h"
#include "annotation/screen/AnnotationCanvas.h"
#include "annotation/screen/AnnotationDialogs.h"
#include "annotation/screen/AnnotationNotices.h"
#include "annotation/screen/AnnotationPanels.h"
#include "annotation/screen/AnnotationToolbar.h"
#include "annotation/screen/ImageNavigator.h"
#include "annotation/screen/RoiInfoDialog.h"
#include "annotation/screen/RoiListModel.h"
#include "widgets/wxButtons.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxMenu.h"
#include "widgets/wxToggleButton.h"

#include <QGraphicsPixmapItem>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QTreeView>

namespace oxel_train_gui {

using namespace oxel_gui;

// The parts are kept by reference and must outlive this object. Canvas, panels and toolbar are
// used right here, so they have to exist already; the others are needed only when an event
// arrives.
CanvasReactions::CanvasReactions(const AnnotationParts& parts, QObject* parent) : QObject(parent), m_parts(parts)
{
    GraphicsScene* scene = m_parts.canvas->scene();
    AnnotationPanels* panels = m_parts.panels;
    AnnotationToolbar* toolbar = m_parts.toolbar;
    connect(scene, &GraphicsScene::mouseCoordinateChanged, this, &CanvasReactions::onMouseCoordinateChanged);
    connect(m_parts.canvas->view(), &wxBaseGraphicsView::mouseReleased, this, &CanvasReactions::followSceneSelection);
    connect(scene, &QGraphicsScene::selectionChanged, this, &CanvasReactions::onSceneSelectionChanged);
    connect(scene, &GraphicsScene::newRoiAddedToBackend, this, &CanvasReactions::onNewRoiAddedToBackend);
    // The connection is to the selection model the tree has now. Giving the tree another model
    // later would replace that selection model and silently end this link.
    connect(panels->roiListTreeView()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CanvasReactions::onRoiListSelectionChanged);
    connect(panels->showFillingsToggle(), &QAbstractButton::toggled, scene, &GraphicsScene::slotShowRoiFillings);
    // Uses clicked and not toggled, so only the user's action hides or shows annotations. Checking
    // the toggle from code, as onNewRoiAddedToBackend() does, does not come through here.
    connect(panels->showAnnotationsToggle(), &QAbstractButton::clicked, this,
            &CanvasReactions::onShowAnnotationsClicked);
    connect(panels->roiListTreeView(), &CustomTreeView::selectAll_TreeView, scene, &GraphicsScene::selectAllShapes);
    if (RoiInfoDialog* info = m_parts.canvas->infoPopup())
        connect(info, &RoiInfoDialog::enableRoiInfoDialog, this, &CanvasReactions::onEnableRoiInfoDialog);
    connect(toolbar->shapeTool(), &QPushButton::released, this, &CanvasReactions::onShapeMenuRequested);
    connect(toolbar->zoomText(), &QPushButton::clicked, this, &CanvasReactions::onZoomMenuRequested);
    connect(toolbar->zoomMenuTool(), &QPushButton::clicked, this, &CanvasReactions::onZoomMenuRequested);
}

// Enables or disables Edit Mode and always unchecks it. Signals are blocked because the toolbar
// connects toggled to the scene, which would otherwise take the uncheck as a request to leave
// polygon editing.
void CanvasReactions::setPolygonEditOffered(bool offered)
{
    wxIconButton* edit = m_parts.toolbar->editPolygonTool();
    const bool old = edit->blockSignals(true);
    edit->setEnabled(offered);
    edit->setChecked(false);
    edit->blockSignals(old);
}

// ---------------------------------------------------------------------------
// Selection between the canvas and the ROI LIST

void CanvasReactions::onSceneSelectionChanged()
{
    QTreeView* tree = m_parts.panels->roiListTreeView();
    wxIconButton* info = m_parts.toolbar->roiInfoTool();
    const bool anySelected = !m_parts.canvas->scene()->selectedItems().isEmpty();
    // With Ctrl held, each change is copied to the list at once. Without it the change is only
    // marked, and the copy waits for the mouse release, so a drag that alters the selection many
    // times updates the list once.
    if (ctrlPressed) {
        selectionPending = false;
        if (!anySelected) {
            ctrlSelectionPending = false;
            tree->clearSelection();
        } else {
            ctrlSelectionPending = true;
            followSceneSelection();
        }
    } else {
        selectionPending = anySelected;
    }
    if (selectionPending || ctrlPressed) {
        info->setEnabled(true);
    } else {
        tree->clearSelection();
        info->setEnabled(false);
    }
    // Any change of the canvas selection withdraws polygon editing; a list selection of a single
    // polygon offers it again.
    setPolygonEditOffered(false);
}

void CanvasReactions::followSceneSelection()
{
    // Mouse releases arrive for every click, so those without a waiting selection change are
    // dropped here.
    if (!selectionPending && !ctrlSelectionPending)
        return;
    QTreeView* tree = m_parts.panels->roiListTreeView();
    QItemSelection selection;
    QModelIndex parent;
    const QList<QGraphicsItem*> selected = m_parts.canvas->scene()->selectedItems();
    for (QGraphicsItem* item : selected) {
        auto* shape = item->type() == IShape::Type ? dynamic_cast<IShape*>(item) : nullptr;
        if (!shape)
            break;
        const std::string roiKey = shape->roiKey();
        const std::string componentKey = shape->groupKey();
        // The list finds a row by group key and ROI key together, so a shape lacking either ends
        // the gathering.
        if (roiKey.empty() || componentKey.empty())
            break;
        const QModelIndex index = m_parts.panels->roiList()->indexOfRoi(componentKey, roiKey);
        if (index.isValid()) {
            selection.select(index, index);
            parent = index.parent();
        }
    }
    if (!selection.isEmpty() && tree->selectionModel()) {
        // The change comes from the canvas: the scene must not follow it back.
        const bool pending = selectionPending;
        selectionPending = true;
        // Only one cell per ROI was collected; the Rows flag widens it to the full row, and
        // ClearAndSelect drops what the list had selected before.
        tree->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        selectionPending = pending;
        if (parent.isValid()) {
            // The group of the last ROI found is opened and scrolled to the top, so with ROIs from
            // several groups only that one is brought into view.
            if (!tree->isExpanded(parent))
                tree->expand(parent);
            tree->scrollTo(parent, QAbstractItemView::PositionAtTop);
        }
    }
    selectionPending = false;
    ctrlSelectionPending = false;
}

// Rebuilds the scene's selection from the list. Polygon editing is offered only for one polygon:
// its row gives 3 indexes, while two rows give 6, and a shape of another kind fails the cast.
void CanvasReactions::onRoiListSelectionChanged()
{
    if (selectionPending)
        return;
    GraphicsScene* scene = m_parts.canvas->scene();
    // Clearing and selecting would make the scene emit selectionChanged and send this selection
    // back to the list, so its signals stay blocked until the end.
    const bool oldBlocked = scene->blockSignals(true);
    scene->clearSelection();
    const QModelIndexList indexes = m_parts.panels->roiListTreeView()->selectionModel()->selectedIndexes();
    int previousRow = -1;
    QModelIndex previousParent;
    for (const QModelIndex& index : indexes) {
        if (!index.parent().isValid())
            continue;
        // The model reports every cell, so one row comes up several times in a row. The parent is
        // compared too, because row 0 of one group and row 0 of the next are different ROIs.
        if (index.row() == previousRow && index.parent() == previousParent)
            continue;
        previousRow = index.row();
        previousParent = index.parent();
        // The ROI key is stored in column 0, whichever cell of the row came first.
        const std::string key = index.sibling(index.row(), 0).data(Qt::UserRole).toString().toStdString();
        IShape* shape = m_parts.canvas->findShape(key);
        if (!shape || !(shape->flags() & QGraphicsItem::ItemIsSelectable))
            continue;
        shape->setSelected(true);
        // One polygon row (three cells) offers polygon editing.
        setPolygonEditOffered(dynamic_cast<PolygonItem*>(shape) && indexes.size() == 3);
    }
    if (indexes.isEmpty())
        setPolygonEditOffered(false);
    scene->blockSignals(oldBlocked);
}

// Without a valid row for the key nothing is refreshed. Otherwise Show Annotations is checked
// again and the fillings setting is reapplied, so the new shape is drawn like the others.
void CanvasReactions::onNewRoiAddedToBackend(QString roi_key)
{
    const QModelIndex index = m_parts.panels->roiList()->onNewRoiAddedToBackend(roi_key.toStdString());
    if (!index.isValid())
        return;
    GraphicsScene* scene = m_parts.canvas->scene();
    if (scene->wholeImageItem())
        m_parts.navigator->reloadCurrentImage();
    if (index.parent().isValid())
        m_parts.panels->roiListTreeView()->viewport()->update();
    AnnotationToolbar::setCheckedQuietly(m_parts.panels->showAnnotationsToggle(), true);
    scene->slotShowRoiFillings(m_parts.panels->showFillingsToggle()->isChecked());
}

void CanvasReactions::onShowAnnotationsClicked(bool checked)
{
    if (checked) {
        m_parts.panels->clearHiddenComponents();
        m_parts.canvas->setAnnotationsVisible(true);
        return;
    }
    m_parts.panels->hideAllComponents();
    m_parts.canvas->setAnnotationsVisible(false);
    m_parts.canvas->leaveCopyMode();
}

// Scene coordinates have their origin at the centre of the picture, so half its size is added to
// get pixels. With a width of 640, a scene x of -320 gives pixel 0 and 319.5 gives 639. Positions
// outside the image leave the last read-out in place.
void CanvasReactions::onMouseCoordinateChanged(QPointF pos)
{
    QGraphicsPixmapItem* picture = m_parts.canvas->view()->pixmapItem();
    const int w = picture ? picture->pixmap().width() : 0;
    const int h = picture ? picture->pixmap().height() : 0;
    const int x = static_cast<int>(w / 2 + pos.x());
    const int y = static_cast<int>(h / 2 + pos.y());
    // The last pixel column and row are width - 1 and height - 1.
    if (x >= 0 && y >= 0 && x < m_parts.navigator->imageWidth() && y < m_parts.navigator->imageHeight())
        m_parts.crumbs->showPosition(x, y);
}

// Acts only when the popup reports that it is off. The tool is unchecked with signals blocked, so
// the scene is not told again, and it stays enabled as long as something is selected.
void CanvasReactions::onEnableRoiInfoDialog(bool enable)
{
    if (enable)
        return;
    wxIconButton* info = m_parts.toolbar->roiInfoTool();
    const bool old = info->blockSignals(true);
    info->setChecked(false);
    if (m_parts.canvas->scene()->selectedItems().isEmpty())
        info->setEnabled(false);
    info->blockSignals(old);
}

// ---------------------------------------------------------------------------
// Shape and zoom menus

void CanvasReactions::onShapeMenuRequested()
{
    AnnotationToolbar* toolbar = m_parts.toolbar;
    QWidget* host = m_parts.host;
    // The menu opens 42 pixels below the top left corner of the button, worked out in the host and
    // then turned into screen coordinates.
    const QPoint at = host->mapToGlobal(toolbar->shapeTool()->mapTo(host, QPoint(0, 0)) + QPoint(0, 42));
    toolbar->chooseDrawShape(m_parts.dialogs->runMenu(toolbar->shapeMenu(), at));
}

void CanvasReactions::onZoomMenuRequested()
{
    // The hint appears at the first opening only; the flag is never set again for this object.
    if (zoomHintPending) {
        m_parts.notices->notify(
            QStringLiteral("Use keypad and pinch motion or mouse wheel while pressing CTRL key to zoom"), false, 3000);
        zoomHintPending = false;
    }
    AnnotationToolbar* toolbar = m_parts.toolbar;
    QWidget* host = m_parts.host;
    const QPoint at = host->mapToGlobal(toolbar->zoomMenuTool()->mapTo(host, QPoint(0, 0)) + QPoint(0, 42));
    GraphicsView* view = m_parts.canvas->view();
    // Index 2 is the separator, which is why Scale to Fit is case 3. Any other result leaves the
    // zoom unchanged.
    switch (m_parts.dialogs->runMenu(toolbar->zoomMenu(), at)) {
    case 0:
        view->zoomIn();
        break;
    case 1:
        view->zoomOut();
        break;
    case 3:
        view->fitToWindow();
        break;
    default:
        break;
    }
}

} // namespace oxel_train_gui
