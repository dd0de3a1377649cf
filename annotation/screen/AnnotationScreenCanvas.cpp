/*
 * Builds the drawing canvas of the annotation screen, wires it to the toolbar, lists and dialogs,
 * and fills it with the stored shapes of an image. buildCanvas creates the scene and view and must
 * run before the other screen methods here, because nearly all of them go straight to those two
 * pointers. From then on user actions travel as signals: the scene reports edits to the screen,
 * and the toolbar buttons drive the scene's modes. When an image is ready, onCompleteCheckImage
 * shows it, resets the per-image state, and lets buildShapes and createShape turn database records
 * into scene items before hidden components are hidden again.
 */
#include "annotation/screen/AnnotationScreen.h"
#include "annotation/screen/AnnotationScreenParts.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/GraphicsView.h"
#include "annotation/canvas/ImageCoordinates.h"
#include "annotation/canvas/PolygonEditOperation.h"
#include "annotation/canvas/PolygonItem.h"
#include "annotation/canvas/RectangleItem.h"
#include "annotation/canvas/ScenePanels.h"
#include "annotation/screen/RoiInfoDialog.h"
#include "annotation/screen/RoiListModel.h"
#include "annotation/screen/RoiStateSelectionDialog.h"
#include "annotation/screen/ScenePopupsRegistration.h"
#include "core/Log.h"
#include "storage/GeometryRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/StateRows.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxToggleButton.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QKeyEvent>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace oxel_train_gui {

using namespace oxel_gui;

void annotationLog(const std::string& line)
{
    verboseLog(line, 1);
}

// ---------------------------------------------------------------------------
// The canvas and its connections

void AnnotateScreen::buildCanvas()
{
    registerAnnotationScenePopups();
    graphicsScene = new GraphicsScene(roiListModel, workspacePage);
    // Without an index the scene finds items by a linear search, so adding or moving shapes has no
    // index upkeep, while lookups cost time in proportion to the number of items.
    graphicsScene->setItemIndexMethod(QGraphicsScene::NoIndex);
    graphicsScene->setBackgroundBrush(QColor(34, 37, 41));
    graphicsView = new GraphicsView(graphicsScene, roiListModel, workspacePage);

    // Both the picker and its widget may be null, so each is tested. The widget is reparented to
    // the screen, which then owns it and sees its events first through the event filter. Only a
    // picker that really is a RoiStateSelectionDialog has the undo signal, hence the cast; another
    // implementation is still embedded but reports no colour changes here.
    if (IRoiStatePicker* picker = graphicsScene->roiStateSelectionDialog()) {
        if (QWidget* widget = picker->pickerWidget()) {
            widget->setParent(this);
            widget->setObjectName(QStringLiteral("RoiStateSelectionDialog"));
            widget->setFocusPolicy(Qt::StrongFocus);
            widget->setFocus();
            widget->installEventFilter(this);
            widget->hide();
        }
        if (auto* dialog = dynamic_cast<RoiStateSelectionDialog*>(picker))
            connect(dialog, &RoiStateSelectionDialog::addUndoCommand, this,
                    [this](IShape* item, std::string oldGroup, int oldState) {
                        pushShapeColorChange(item, oldGroup, oldState);
                    });
    }
    if (IRoiInfoPopup* info = graphicsScene->roiInfoDialog()) {
        if (QWidget* widget = info->popupWidget()) {
            widget->setParent(this);
            widget->hide();
        }
        if (auto* dialog = dynamic_cast<RoiInfoDialog*>(info))
            connect(dialog, &RoiInfoDialog::enableRoiInfoDialog, this, &AnnotateScreen::onEnableRoiInfoDialog);
    }

    imageContainer = new QWidget(workspacePage);
    auto* layout = new QVBoxLayout(imageContainer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(graphicsView);

    connect(graphicsScene, &GraphicsScene::itemWktChange, this,
            [this](QList<QGraphicsItem*> items, std::map<std::string, std::string> oldWkt) {
                pushShapeChange(items, oldWkt);
            });
    connect(graphicsScene, &GraphicsScene::polygonNodeCommand, this,
            [this](IShape* item, std::string oldWkt) { pushPolygonNode(item, oldWkt); });
    connect(graphicsScene, &GraphicsScene::newItemAdded, this, &AnnotateScreen::onNewItemAdded);
    // Unique: the worker set-up makes the same two connections.
    connect(graphicsScene, &GraphicsScene::deleteSelectedItems, this, &AnnotateScreen::deleteSelectedShapes,
            Qt::UniqueConnection);
    // An empty message is the scene's way of asking for the current notification to be hidden.
    connect(graphicsScene, &GraphicsScene::showNotification, this, [this](QString message, int duration) {
        if (message.isEmpty())
            emit signalHideNotification();
        else
            emit signalDisplayNotification(message, false, duration, QString());
    });
    connect(graphicsScene, &GraphicsScene::requestLockScreen, this, &AnnotateScreen::signalRequestLockScreen);
    connect(graphicsScene, &GraphicsScene::mouseCoordinateChanged, this, &AnnotateScreen::onMouseCoordinateChanged);
    connect(graphicsScene, &GraphicsScene::clearUndoRedoStack, this, &AnnotateScreen::onClearUndoRedoStack);
    // Both clear signals end in the same slot. Qt can detect duplicates only for member function
    // slots, so this flag would not work with a lambda.
    connect(graphicsScene, &GraphicsScene::clearUndoStack, this, &AnnotateScreen::onClearUndoRedoStack,
            Qt::UniqueConnection);
    connect(graphicsView, &wxBaseGraphicsView::mouseReleased, this, &AnnotateScreen::followSceneSelection);
    connect(graphicsScene, &QGraphicsScene::selectionChanged, this, &AnnotateScreen::onSceneSelectionChanged);
    connect(graphicsScene, &GraphicsScene::resetView, this, &AnnotateScreen::reloadCurrentImage);
    connect(graphicsScene, &GraphicsScene::newRoiAddedToBackend, this, &AnnotateScreen::onNewRoiAddedToBackend);
    connect(showFillingsSwitch, &QAbstractButton::toggled, graphicsScene, &GraphicsScene::slotShowRoiFillings);
    // The key goes through the button instead of calling the scene directly: checking it emits
    // toggled, which connectToolbarToScene routes to polygonEditChecked. A disabled button makes
    // the key do nothing, and an already checked one emits nothing.
    connect(graphicsScene, &GraphicsScene::polygonEditKeyPressed, this, [this] {
        if (editPolygonButton->isEnabled())
            editPolygonButton->setChecked(true);
    });
    connect(graphicsScene, &GraphicsScene::enablePolygonEditingMode, this, [this](bool enable) {
        // Signals are blocked so that unchecking the button does not travel back to the scene
        // through toggled. Enabling only makes the button available and leaves its checked state
        // alone. The earlier blocking state is restored, not simply switched off, in case a caller
        // had already blocked it.
        const bool old = editPolygonButton->blockSignals(true);
        if (!enable) {
            editPolygonButton->setChecked(false);
            deleteNodeButton->setEnabled(false);
        }
        editPolygonButton->setEnabled(enable);
        editPolygonButton->blockSignals(old);
    });
    connect(graphicsScene, &GraphicsScene::enableNodeDeleteButton, this,
            [this](bool enable) { deleteNodeButton->setEnabled(enable); });
    // Here the button is unchecked but stays enabled, so the user can enter polygon editing again;
    // enablePolygonEditingMode(false) also disables it.
    connect(graphicsScene, &GraphicsScene::leftPolygonEditingMode, this, [this] {
        setCheckedQuietly(editPolygonButton, false);
        deleteNodeButton->setEnabled(false);
    });
    connect(graphicsScene, &GraphicsScene::grabCutCancelled, this, [this] { selectButton->setChecked(true); });
    connect(graphicsView, &wxBaseGraphicsView::zoomChanged, this, &AnnotateScreen::onGraphicsViewZoomChanged);
    // Connected to clicked, not toggled, so setChecked(true) in onCompleteCheckImage changes the
    // switch without running this slot.
    connect(showAnnotationsSwitch, &QAbstractButton::clicked, this, &AnnotateScreen::onShowAnnotationsClicked);
    // Pending events are processed straight after the selection, so other handlers can run before
    // this one returns.
    connect(roiListTree, &CustomTreeView::selectAll_TreeView, this, [this] {
        graphicsScene->selectAllShapes();
        QApplication::processEvents();
    });
    connect(statesTree, &QTreeView::expanded, this, &AnnotateScreen::onStatesTreeExpanded);
}

void AnnotateScreen::connectToolbarToScene()
{
    connect(selectButton, &QAbstractButton::toggled, graphicsScene, &GraphicsScene::pointerChecked);
    // drawShape is read each time the button toggles, not when the connection is made, so the
    // scene gets the shape chosen at that moment. Unchecking is passed on as well.
    connect(drawButton, &QAbstractButton::toggled, this,
            [this](bool checked) { graphicsScene->drawChecked(checked, drawShape); });
    connect(editPolygonButton, &QAbstractButton::toggled, graphicsScene, &GraphicsScene::polygonEditChecked);
    connect(deleteNodeButton, &QPushButton::clicked, this, [this] {
        // The polygon operation is used only while the scene is in PolygonEditMode; in other modes
        // a click does nothing.
        if (graphicsScene->currentOperation() == PolygonEditMode) {
            graphicsScene->polygonEditOperation()->deleteNodes();
            graphicsScene->update();
        }
    });
    connect(deleteWholeImageRoiButton, &QPushButton::clicked, graphicsScene, &GraphicsScene::onDeleteWholeRoi);
    connect(roiInfoButton, &QAbstractButton::toggled, graphicsScene, &GraphicsScene::slotShowRoiInfo);
}

// ---------------------------------------------------------------------------
// What the screen asks of the canvas

void AnnotateScreen::selectAllSceneShapes()
{
    graphicsScene->selectAllShapes();
}

void AnnotateScreen::sceneKeyPress(QKeyEvent* event)
{
    // sendEvent delivers synchronously and does not take ownership, so a copy on the stack is
    // enough. Whether the scene accepts the copy does not alter the accepted flag of the original
    // event.
    QKeyEvent copy(QEvent::KeyPress, event->key(), event->modifiers(), event->text());
    QApplication::sendEvent(graphicsScene, &copy);
}

void AnnotateScreen::sceneKeyRelease(QKeyEvent* event)
{
    QKeyEvent copy(QEvent::KeyRelease, event->key(), event->modifiers(), event->text());
    QApplication::sendEvent(graphicsScene, &copy);
}

void AnnotateScreen::hideStatePicker()
{
    if (IRoiStatePicker* picker = graphicsScene->roiStateSelectionDialog())
        if (QWidget* widget = picker->pickerWidget())
            widget->hide();
}

void AnnotateScreen::raiseStatePicker()
{
    if (IRoiStatePicker* picker = graphicsScene->roiStateSelectionDialog())
        if (QWidget* widget = picker->pickerWidget())
            widget->raise();
}

void AnnotateScreen::clearCanvas()
{
    graphicsView->clearView();
}

void AnnotateScreen::showNoPicture()
{
    graphicsView->loadImage(nullptr);
    graphicsView->setPixmap(QPixmap());
}

void AnnotateScreen::showPicture(const QPixmap& pixmap)
{
    // Copying a QPixmap shares its pixel data, so this is cheap even for a large picture.
    graphicsView->setPixmap(QPixmap(pixmap));
}

void AnnotateScreen::fitPicture()
{
    graphicsView->fitToWindow();
    graphicsView->update();
}

void AnnotateScreen::setSceneImageId(int imageId)
{
    graphicsScene->setImageId(imageId);
}

void AnnotateScreen::leaveCopyMode()
{
    // Only copy mode is ended; drawing or polygon editing carries on. Use switchSceneToSelect to
    // leave whatever mode is active.
    if (graphicsScene->currentOperation() == CopyMode) {
        graphicsScene->setOperation(SelectMode, -1);
        update();
    }
}

void AnnotateScreen::switchSceneToSelect()
{
    graphicsScene->setOperation(SelectMode, -1);
}

double AnnotateScreen::viewScale() const
{
    return graphicsView->scaleFactor();
}

void AnnotateScreen::publishViewScale()
{
    currentViewScale = graphicsView->scaleFactor();
}

void AnnotateScreen::slotOnApplicationQuit()
{
    // If something was selected, this emits selectionChanged, so onSceneSelectionChanged still
    // runs during quit.
    graphicsScene->clearSelection();
}

void AnnotateScreen::goToSelectionMode()
{
    switchSceneToSelect();
}

bool AnnotateScreen::anyShapeVisible() const
{
    // items() also returns hidden items and ones that are not shapes, so both type and visibility
    // are tested. An empty scene gives false.
    const QList<QGraphicsItem*> all = graphicsScene->items();
    for (QGraphicsItem* item : all)
        if (item->type() == IShape::Type && item->isVisible())
            return true;
    return false;
}

IShape* AnnotateScreen::findShape(const std::string& key) const
{
    // An empty key matches nothing, so a shape whose key is empty is never returned. The result is
    // borrowed from the scene and must not be deleted by the caller. If several shapes share a
    // key, the topmost wins, since items() lists in descending stacking order.
    if (key.empty() || !graphicsScene)
        return nullptr;
    const QList<QGraphicsItem*> all = graphicsScene->items();
    for (QGraphicsItem* item : all) {
        if (item->type() != IShape::Type)
            continue;
        auto* shape = dynamic_cast<IShape*>(item);
        if (shape && shape->roiKey() == key)
            return shape;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Image completion and shapes

void AnnotateScreen::onCompleteCheckImage(QPixmap& active_image, int image_id)
{
    if (!activeImageset)
        return;
    annotationLog("onCompleteCheckImage Started - ImageId: " + std::to_string(image_id));
    showPicture(active_image);
    showAnnotationsSwitch->setChecked(true);

    groupsSetImageset();
    // The loop below takes its component keys from the list model, so the list is given the new
    // image first.
    listSetImage(image_id);
    graphicsView->update();
    openComponentEditors();
    statesTree->expandAll();

    // buildShapes and createShape only ever set the whole-image item and enable its button.
    // Without this reset, an image lacking such a ROI would keep the state of the previous one.
    graphicsScene->setWholeImageItem(nullptr);
    deleteWholeImageRoiButton->setEnabled(false);

    QAbstractItemModel* groups = groupModel();
    QAbstractItemModel* list = listModel();
    if (groups && list) {
        // The count comes from the groups model but the keys from the list model. With 4 groups
        // and no valid list index for row 3, j = 3 is skipped.
        const int components = groups->rowCount();
        for (int j = 0; j < components; ++j) {
            const QModelIndex row = list->index(j, 0);
            if (!row.isValid())
                continue;
            // An empty key must not reach buildShapes, which reads it as a request for every ROI
            // of the image and would draw shapes a second time.
            const std::string key = row.data(Qt::UserRole).toString().toStdString();
            if (!key.empty())
                buildShapes(key);
        }
    } else {
        // Without the panels' models every ROI of the image is built at once.
        buildShapes(std::string());
    }

    listSetImage(image_id);
    graphicsView->update();

    emit signalHideNotification();
    emit signalRequestLockScreen(false);
    slotImageIndexChanged();

    if (list) {
        // hiddenComponentKeys is not cleared here, so a component hidden earlier is hidden again
        // on the new image. The column test ensures that column 2, which holds the visibility
        // value, exists before it is written.
        for (int k = 0; k < list->rowCount(); ++k) {
            const QString key = list->index(k, 0).data(Qt::UserRole).toString();
            if (hiddenComponentKeys.contains(key) && list->columnCount() == 3) {
                list->setData(list->index(k, 2), false);
                onRoiGroupVisibilityChanged(key, false);
            }
        }
        if (list->rowCount() > 0)
            roiListTree->expandAll();
    } else {
        // Hidden components stay hidden without the list too.
        for (const QString& key : QStringList(hiddenComponentKeys))
            onRoiGroupVisibilityChanged(key, false);
    }

    raiseStatePicker();
    // Both timers fire only after control returns to the event loop, the 100 ms one first although
    // it is started second. It clears any notification raised since the hide above. Having this as
    // context cancels them if the screen is destroyed.
    QTimer::singleShot(250, this, &AnnotateScreen::slotSceneReady);
    QTimer::singleShot(100, this, [this] {
        emit signalHideNotification();
        QApplication::processEvents();
    });
    annotationLog("onCompleteCheckImage Done");
}

void AnnotateScreen::openComponentEditors()
{
    QAbstractItemModel* groups = groupModel();
    if (!groups)
        return;
    // Persistent editors stay open without the user starting an edit. They belong to individual
    // indexes, so they are opened after groupsSetImageset has run.
    for (int i = 0; i < groups->rowCount(); ++i)
        statesTree->openPersistentEditor(groups->index(i, 2));
}

void AnnotateScreen::buildShapes(const std::string& componentKey)
{
    // An empty componentKey means all ROIs of the active image; otherwise only those of that
    // component.
    if (!activeImage || !activeImageset)
        return;
    std::vector<RoiRecord> records;
    if (!componentKey.empty()) {
        records = listRoisOfComponent(componentKey);
    } else {
        // These records arrive as heap objects that must be deleted here. Copying them into the
        // vector lets both branches share the loop below.
        for (RoiRecord* roi : selectRoisOfImage(activeImage->id)) {
            records.push_back(*roi);
            delete roi;
        }
    }
    bool wholeImage = false;
    for (const RoiRecord& roi : records) {
        createShape(&roi);
        wholeImage = wholeImage || roi.is_whole_image_roi;
    }
    // The button is enabled but never disabled here, because this method runs once per component
    // and a later one without a whole-image ROI must not undo an earlier result.
    if (wholeImage)
        deleteWholeImageRoiButton->setEnabled(true);
    // The switch signals only changes, so newly built shapes need its current state applied
    // explicitly.
    graphicsScene->slotShowRoiFillings(showFillingsSwitch->isChecked());
}

void AnnotateScreen::createShape(const RoiRecord* roi)
{
    if (!roi)
        return;
    // The returned record is owned here and freed on every return path. A ROI without geometry is
    // skipped.
    std::unique_ptr<GeometryRecord> geometry(selectGeometriesOfRoi(roi->id));
    if (!geometry)
        return;
    IShape* shape = nullptr;
    if (geometry->type == "poly") {
        shape = new PolygonItem(graphicsScene, *geometry, roi->is_locked);
    } else if (geometry->type == "rect") {
        auto* rectangle = new RectangleItem(graphicsScene, *geometry, roi->is_locked);
        if (roi->is_whole_image_roi) {
            graphicsScene->setWholeImageItem(rectangle);
            deleteNodeButton->setEnabled(false);
        }
        shape = rectangle;
    } else {
        // A geometry of an unknown type draws nothing.
        return;
    }
    // This is the key findShape compares against.
    shape->setRoiKey(roi->key);

    // Grey remains when the ROI has no state link, the state is not found, or its colour string is
    // invalid.
    QColor colour(128, 128, 128);
    std::unique_ptr<RoiStateRecord> link(selectRoiStateOfRoi(roi->id));
    if (link) {
        std::unique_ptr<StateRecord> state(selectStateById(link->state_id));
        if (state && QColor::isValidColor(QString::fromStdString(state->state_color)))
            colour = QColor(QString::fromStdString(state->state_color));
    }
    // Alpha is set last because assigning a parsed colour replaces the alpha too. For example,
    // "#ff0000" parses as opaque red and becomes (255, 0, 0, 128), about half transparent, so the
    // picture shows through.
    colour.setAlpha(128);
    shape->setColor(colour);
}

} // namespace oxel_train_gui
