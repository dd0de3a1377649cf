#include "annotation/canvas/GraphicsScene.h"

#include "annotation/canvas/CommandFeedback.h"
#include "annotation/canvas/CopiedPolygonItem.h"
#include "annotation/canvas/CopiedRectangleItem.h"
#include "annotation/canvas/CopyOperation.h"
#include "annotation/canvas/DrawOperation.h"
#include "annotation/canvas/GrabCutOperation.h"
#include "annotation/canvas/HeldItem.h"
#include "annotation/canvas/ImageCoordinates.h"
#include "annotation/canvas/PolygonEditOperation.h"
#include "annotation/canvas/PolygonItem.h"
#include "annotation/canvas/RectangleItem.h"
#include "annotation/canvas/ScenePanels.h"
#include "annotation/canvas/SelectOperation.h"
#include "storage/ImageRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RowAccess.h"

#include <QDebug>
#include <QGraphicsPixmapItem>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QThread>
#include <QWidget>

#include <iostream>

using rowaccess::owned;

namespace oxel_gui {

namespace {

// Stand-ins for the screen's pop-ups while none are installed: hidden
// widgets that show nothing.
class InertStatePicker : public QWidget, public IRoiStatePicker
{
public:
    InertStatePicker() { hide(); }
    QWidget* pickerWidget() override { return this; }
    void setItem(IShape*, int) override {}
};

class InertInfoPopup : public QWidget, public IRoiInfoPopup
{
public:
    InertInfoPopup() { hide(); }
    QWidget* popupWidget() override { return this; }
    void showItem(QGraphicsItem*, int) override {}
    void showSelection(QList<QGraphicsItem*>, int) override {}
};

bool isPicture(const QGraphicsItem* item)
{
    return item && item->type() == QGraphicsPixmapItem::Type;
}

// The one selected polygon, or none (also for several selected items).
PolygonItem* singleSelectedPolygon(const QGraphicsScene* scene)
{
    const QList<QGraphicsItem*> selected = scene->selectedItems();
    if (selected.size() != 1)
        return nullptr;
    auto* polygon = dynamic_cast<PolygonItem*>(selected.first());
    if (!polygon || dynamic_cast<CopiedPolygonItem*>(polygon))
        return nullptr;
    return polygon;
}

} // namespace

GraphicsScene::GraphicsScene(QObject* roiListModel, QObject* parent)
    : wxBaseGraphicsScene(parent), m_roiListModel(roiListModel)
{
    m_drawOperation.reset(new DrawOperation(this));
    m_selectOperation.reset(new SelectOperation(this));
    m_polygonEditOperation.reset(new PolygonEditOperation(this));
    m_copyOperation.reset(new CopyOperation(this));
    m_grabCutOperation.reset(new GrabCutOperation(this));
    m_activeOperation = m_drawOperation.get();
    m_drawOperation->setShape(DrawOperation::kRectangle);

    if (StatePickerFactory make = statePickerFactory())
        m_stateSelectionDialog = make(this);
    if (!m_stateSelectionDialog)
        m_stateSelectionDialog = new InertStatePicker;
    if (InfoPopupFactory make = infoPopupFactory())
        m_infoDialog = make(this);
    if (!m_infoDialog)
        m_infoDialog = new InertInfoPopup;

    m_pickerWidget = m_stateSelectionDialog->pickerWidget();
    m_pickerIsWidget = dynamic_cast<QWidget*>(m_stateSelectionDialog) == m_pickerWidget.data();
    m_infoWidget = m_infoDialog->popupWidget();
    m_infoIsWidget = dynamic_cast<QWidget*>(m_infoDialog) == m_infoWidget.data();

    // Undo and redo that could not be stored are told like the scene's own notices.
    connect(CommandFeedback::instance(), &CommandFeedback::storeFailed, this,
            [this](const QString& message) { emit showNotification(message, 2000); });
}

GraphicsScene::~GraphicsScene()
{
    // The operations drop their own items while the scene still exists.
    m_activeOperation = nullptr;
    m_grabCutOperation.reset();
    m_copyOperation.reset();
    m_polygonEditOperation.reset();
    m_selectOperation.reset();
    m_drawOperation.reset();
    releasePopups();
}

void GraphicsScene::releasePopups()
{
    // A pop-up that is its own widget may already be gone with the parent the
    // screen gave it; one that only holds a widget is deleted as it is.
    if (m_pickerIsWidget) {
        delete m_pickerWidget.data();
    } else {
        delete m_stateSelectionDialog;
    }
    if (m_infoIsWidget) {
        delete m_infoWidget.data();
    } else {
        delete m_infoDialog;
    }
    m_stateSelectionDialog = nullptr;
    m_infoDialog = nullptr;
}

IRoiStatePicker* GraphicsScene::roiStateSelectionDialog() const
{
    if (m_pickerIsWidget && !m_pickerWidget)
        return nullptr;
    return m_stateSelectionDialog;
}

IRoiInfoPopup* GraphicsScene::roiInfoDialog() const
{
    if (m_infoIsWidget && !m_infoWidget)
        return nullptr;
    return m_infoDialog;
}

void GraphicsScene::hidePopups(bool info)
{
    if (m_pickerWidget)
        m_pickerWidget->hide();
    if (info && m_infoWidget)
        m_infoWidget->hide();
}

QGraphicsPixmapItem* GraphicsScene::pictureItem() const
{
    QGraphicsPixmapItem* picture = nullptr;
    const QList<QGraphicsItem*> all = items();
    for (QGraphicsItem* item : all) {
        if (!isPicture(item))
            continue;
        if (!picture || item->zValue() >= picture->zValue())
            picture = static_cast<QGraphicsPixmapItem*>(item);
    }
    return picture;
}

OperationMode GraphicsScene::currentOperation() const
{
    if (m_activeOperation == m_drawOperation.get())
        return DrawMode;
    if (m_activeOperation == m_copyOperation.get())
        return CopyMode;
    if (m_activeOperation == m_polygonEditOperation.get())
        return PolygonEditMode;
    if (m_activeOperation == m_grabCutOperation.get())
        return GrabCutMode;
    return SelectMode;
}

void GraphicsScene::setOperation(int mode, int shape)
{
    hidePopups(false);
    IMouseOperation* target = nullptr;
    switch (mode) {
    case DrawMode:
        target = m_drawOperation.get();
        break;
    case SelectMode:
        target = m_selectOperation.get();
        break;
    case CopyMode:
        target = m_copyOperation.get();
        break;
    case PolygonEditMode:
        target = m_polygonEditOperation.get();
        break;
    case GrabCutMode:
        target = m_grabCutOperation.get();
        break;
    default:
        qDebug() << "setOperation: unknown mode" << mode;
        return;
    }
    if (target == m_activeOperation)
        return;

    leaveActiveOperation();

    switch (mode) {
    case DrawMode:
        toDrawOperation(shape);
        break;
    case SelectMode:
        enterSelect();
        break;
    case CopyMode:
        enterCopy();
        break;
    case PolygonEditMode:
        enterPolygonEdit();
        break;
    case GrabCutMode:
        enterGrabCut();
        break;
    }

    if (m_activeOperation == m_copyOperation.get()) {
        const QList<QGraphicsItem*> all = items();
        for (QGraphicsItem* item : all) {
            if (isPicture(item))
                continue;
            item->setFlag(QGraphicsItem::ItemIsMovable, false);
            item->setFlag(QGraphicsItem::ItemIsSelectable, false);
        }
    }
}

void GraphicsScene::leaveActiveOperation()
{
    const OperationMode current = currentOperation();
    if (!m_activeOperation)
        return;
    switch (current) {
    case PolygonEditMode:
        emit leftPolygonEditingMode();
        emit enablePolygonEditingMode(false);
        emit enableNodeDeleteButton(false);
        m_polygonEditOperation->leave();
        break;
    case DrawMode:
        cancelDrawing();
        break;
    case GrabCutMode:
        m_grabCutOperation->cancel();
        break;
    case CopyMode: {
        const QList<QGraphicsItem*> copies = m_copyOperation->copyItems();
        m_copyOperation->clear();
        for (QGraphicsItem* copy : copies) {
            if (copy->scene() == this)
                removeItem(copy);
            delete copy;
        }
        clearSelection();
        break;
    }
    case SelectMode:
        break;
    }
}

void GraphicsScene::setItemFlags(int mode)
{
    const QList<QGraphicsItem*> all = items();
    for (QGraphicsItem* item : all) {
        if (isPicture(item))
            continue;
        switch (mode) {
        case SelectMode:
            // Fixed shapes keep their flags, so they never move with a
            // selection.
            if (isFixedRectangle(item) || isLockedPolygon(item))
                break;
            if (dynamic_cast<CopiedPolygonItem*>(item) || dynamic_cast<CopiedRectangleItem*>(item))
                break;
            if (!dynamic_cast<IShape*>(item))
                break;
            item->setFlag(QGraphicsItem::ItemIsMovable, true);
            item->setFlag(QGraphicsItem::ItemIsSelectable, true);
            item->setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
            break;
        case PolygonEditMode:
            item->setFlag(QGraphicsItem::ItemIsMovable, false);
            break;
        default:
            item->setFlag(QGraphicsItem::ItemIsMovable, false);
            item->setFlag(QGraphicsItem::ItemIsSelectable, false);
            break;
        }
    }
}

void GraphicsScene::toDrawOperation(int shape)
{
    qDebug() << "------------ DRAW OPERATION SHAPE: " << shape;
    if (shape < 0) {
        qDebug() << "toDrawOperation called with shape -1, ignoring";
        return;
    }
    m_activeOperation = m_drawOperation.get();
    setItemFlags(DrawMode);
    if (shape == DrawRectangle) {
        m_drawShape = DrawOperation::kRectangle;
        m_drawOperation->setShape(m_drawShape);
    } else if (shape == DrawPolygon) {
        m_drawShape = DrawOperation::kPolygon;
        m_drawOperation->setShape(m_drawShape);
    } else if (shape == DrawAutoPolygon) {
        setOperation(GrabCutMode);
    }
}

void GraphicsScene::enterSelect()
{
    setItemFlags(SelectMode);
    m_activeOperation = m_selectOperation.get();
}

void GraphicsScene::enterCopy()
{
    m_activeOperation = m_copyOperation.get();
    const QList<QGraphicsItem*> selected = selectedItems();
    if (!selected.isEmpty())
        emit showNotification("Press Esc to stop ROI copying", 10000);
    m_copyOperation->startCopy(selected);
}

void GraphicsScene::enterPolygonEdit()
{
    PolygonItem* polygon = singleSelectedPolygon(this);
    if (!polygon)
        return;
    setItemFlags(PolygonEditMode);
    polygon->setEditMode(true);
    m_polygonEditOperation->setPolygon(polygon);
    m_activeOperation = m_polygonEditOperation.get();
    emit polygonEditKeyPressed();
    update();
}

void GraphicsScene::enterGrabCut()
{
    setItemFlags(GrabCutMode);
    if (!m_grabCutLinked) {
        m_grabCutLinked = true;
        connect(m_grabCutOperation.get(), &GrabCutOperation::requestLockScreen, this,
                &GraphicsScene::requestLockScreen);
        connect(m_grabCutOperation.get(), &GrabCutOperation::showNotification, this,
                [this](QString msg, bool, int duration) { emit showNotification(msg, duration); });
    }
    m_activeOperation = m_grabCutOperation.get();
    emit showNotification("Draw a rectangle around the object to detect", 3000);
}

void GraphicsScene::cancelDrawing()
{
    if (m_drawOperation && m_drawOperation->isDrawing()) {
        m_drawOperation->cancel();
        update();
    }
}

void GraphicsScene::drawChecked(bool checked, int shape)
{
    qDebug() << "drawChecked: checked=" << checked << "shape=" << shape;
    if (!checked)
        return;
    if (shape == DrawWholeImage) {
        createWholeImageItem();
        return;
    }
    setOperation(DrawMode, shape);
    emit enablePolygonEditingMode(false);
}

void GraphicsScene::createWholeImageItem()
{
    if (m_wholeImageItem)
        return;
    const QGraphicsPixmapItem* picture = pictureItem();
    if (!picture || picture->pixmap().isNull()) {
        qDebug() << "drawChecked: no picture for the whole image";
        return;
    }
    const int w = picture->pixmap().width();
    const int h = picture->pixmap().height();
    const GeometryHelper::Polygon corners = GeometryHelper::makeRectangle(0, 0, w, h);
    const GeometryRecord row(0, "", "RECTANGLE", corners.toWkt(), 0);
    auto* item = new RectangleItem(this, row, true);
    emit newItemAdded(item);
    setWholeImageItem(item);
}

void GraphicsScene::setWholeImageItem(RectangleItem* item)
{
    if (m_wholeImageItem && !item)
        emit wholeImageRoiSet(false);
    else if (!m_wholeImageItem && item)
        emit wholeImageRoiSet(true);
    m_wholeImageItem = item;
}

void GraphicsScene::removeShape(QGraphicsItem* item, bool removeFromList)
{
    if (!item)
        return;
    auto* shape = dynamic_cast<IShape*>(item);
    const std::string key = shape ? shape->roiKey() : std::string();
    if (shape) {
        if (ShapeObject* carrier = shape->carrierIfAny())
            emit carrier->aboutToBeDeleted();
    }
    if (item->scene() == this)
        removeItem(item);
    m_drawOperation->forget(item);
    m_polygonEditOperation->forget(dynamic_cast<PolygonItem*>(item));
    hidePopups(true);

    // The whole-image pointer never outlives the item's place in the scene,
    // whatever happens to its rows.
    auto dropWholeImage = [&] {
        if (item != m_wholeImageItem)
            return;
        setWholeImageItem(nullptr);
        emit resetView();
    };

    if (key.empty()) {
        qDebug() << "Item did not have roiBackend!";
        dropWholeImage();
        return;
    }
    if (removeFromList) {
        const auto image = owned(selectImageById(m_imageId));
        if (!image) {
            dropWholeImage();
            return;
        }
        const auto roi = owned(findRoiByKey(key));
        const auto group = roi ? owned(selectRoiGroupById(roi->roi_group_id)) : nullptr;
        if (roi && group) {
            if (auto* backend = dynamic_cast<IRoiListBackend*>(m_roiListModel)) {
                const QModelIndex parent = backend->removeRoi(key, group->key, group->id, roi->id);
                emit roiDeleted(parent);
            } else {
                // No ROI list to go through: the rows still go, or the ROI
                // would come back with the next load of the image.
                deleteRoiCascade(roi->id);
                emit roiDeleted(QModelIndex());
            }
        }
    }
    dropWholeImage();
}

void GraphicsScene::commitMovedShapes()
{
    std::map<std::string, std::string> oldWkt;
    const QList<QGraphicsItem*> selected = selectedItems();
    for (QGraphicsItem* item : selected) {
        auto* shape = dynamic_cast<IShape*>(item);
        if (!shape || isWholeImageRectangle(item))
            continue;
        const std::string old = shape->commitGeometry();
        if (!shape->roiKey().empty())
            oldWkt[shape->roiKey()] = old;
    }
    if (!selected.isEmpty())
        emit itemWktChange(selected, oldWkt);
    m_shapesMoved = false;
    m_pressedWithSelection = false;
}

bool GraphicsScene::onPicture(QPointF p) const
{
    const QGraphicsPixmapItem* picture = pictureItem();
    if (!picture)
        return true;
    const QRect r = pictureSceneRect(picture->pixmap().width(), picture->pixmap().height());
    return p.x() >= r.x() && p.x() <= r.x() + r.width() && p.y() >= r.y() &&
           p.y() <= r.y() + r.height();
}

bool GraphicsScene::isInsideImage(QPointF p)
{
    if (onPicture(p))
        return true;
    const OperationMode mode = currentOperation();
    if (mode == SelectMode)
        m_selectOperation->reset();
    else if (mode == DrawMode)
        m_drawOperation->finishOnLeave();
    return false;
}

QRectF GraphicsScene::selectedItemsBoundingRect() const
{
    QRectF bounds(0, 0, 0, 0);
    const QList<QGraphicsItem*> selected = selectedItems();
    for (QGraphicsItem* item : selected) {
        QRectF r;
        if (auto* rect = dynamic_cast<RectangleItem*>(item)) {
            if (rect->wholeImageRoi())
                continue;
            r = rect->mapRectToScene(rect->rect());
        } else if (auto* polygon = dynamic_cast<PolygonItem*>(item)) {
            if (!polygon->outline())
                continue;
            r = polygon->mapRectToScene(polygon->outline()->boundingRect());
        } else {
            continue;
        }
        if (bounds.width() == 0) {
            bounds = r;
        } else {
            bounds.setLeft(std::min(bounds.left(), r.left()));
            bounds.setTop(std::min(bounds.top(), r.top()));
            bounds.setRight(std::max(bounds.right(), r.right()));
            bounds.setBottom(std::max(bounds.bottom(), r.bottom()));
        }
    }
    return bounds;
}

void GraphicsScene::resetForNewImage()
{
    emit enablePolygonEditingMode(false);
    QThread::msleep(200);
    emit clearUndoRedoStack();
    const OperationMode mode = currentOperation();
    if (mode == CopyMode)
        m_copyOperation->showCopies();
    else if (mode == PolygonEditMode)
        setOperation(SelectMode);
    else if (mode == SelectMode)
        m_selectOperation->reset();
    m_wholeImageItem = nullptr;
}

void GraphicsScene::nudgeSelected(double dx, double dy)
{
    const QList<QGraphicsItem*> selected = selectedItems();
    for (QGraphicsItem* item : selected)
        item->moveBy(dx, dy);
    commitMovedShapes();
    update();
}

void GraphicsScene::emitEnableNodeDeleteButton(bool enable)
{
    emit enableNodeDeleteButton(enable);
}

void GraphicsScene::emitPolygonNodeCommand(IShape* item, std::string oldWkt)
{
    emit polygonNodeCommand(item, oldWkt);
}

// --- slots ---------------------------------------------------------------

void GraphicsScene::pointerChecked(bool checked)
{
    if (checked)
        setOperation(SelectMode);
}

void GraphicsScene::polygonEditChecked(bool checked)
{
    setOperation(checked ? PolygonEditMode : SelectMode);
    update();
}

void GraphicsScene::onDeleteWholeRoi()
{
    if (!m_wholeImageItem)
        return;
    deleteWholeImageItem();
}

void GraphicsScene::onDeleteWholeRoiIfNoStateSelected()
{
    if (!m_wholeImageItem)
        return;
    const auto state = owned(m_wholeImageItem->roiState());
    if (state)
        return;
    deleteWholeImageItem();
}

void GraphicsScene::deleteWholeImageItem()
{
    RectangleItem* item = m_wholeImageItem;
    removeShape(item, true);
    emit signalWholeImageDeleted();
    // The whole-image rectangle has no add entry to free it: once out of the
    // scene it is freed here, unless an undo entry still holds it (the hold
    // frees it then).
    if (!item->scene() && !HeldItem::isHeld(item))
        delete item;
}

void GraphicsScene::slotShowRoiFillings(bool show)
{
    const QList<QGraphicsItem*> all = items();
    for (QGraphicsItem* item : all) {
        if (auto* boxes = dynamic_cast<ResizeBoxes*>(item)) {
            boxes->showFilling = show;
            item->update();
        }
    }
    update();
}

void GraphicsScene::slotShowRoiInfo(bool)
{
    QList<QGraphicsItem*> shapes;
    const QList<QGraphicsItem*> selected = selectedItems();
    for (QGraphicsItem* item : selected) {
        if (dynamic_cast<IShape*>(item))
            shapes.append(item);
    }
    IRoiInfoPopup* info = roiInfoDialog();
    if (shapes.isEmpty() || !info || !m_infoWidget || !m_infoWidget->isHidden())
        return;
    if (shapes.size() == 1)
        info->showItem(shapes.first(), m_imageId);
    else
        info->showSelection(shapes, m_imageId);
}

// --- events --------------------------------------------------------------

void GraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF p = event->scenePos();
    if (isInsideImage(p)) {
        if (event->button() == Qt::LeftButton && m_activeOperation) {
            if (currentOperation() == PolygonEditMode && !singleSelectedPolygon(this))
                setOperation(SelectMode);
            m_activeOperation->pressButton(event);
        } else if (event->button() == Qt::RightButton) {
            const OperationMode mode = currentOperation();
            if (mode == DrawMode) {
                if (m_drawShape == DrawOperation::kPolygon)
                    m_drawOperation->removeLastPolygonNode();
                else
                    cancelDrawing();
            } else {
                int shapes = 0;
                for (QGraphicsItem* item : selectedItems())
                    shapes += dynamic_cast<IShape*>(item) ? 1 : 0;
                if (shapes == 1)
                    clearSelection();
            }
        }
        update();
        QGraphicsScene::mousePressEvent(event);
        hidePopups(false);
    } else {
        QGraphicsScene::mousePressEvent(event);
        hidePopups(true);
    }
    if (!selectedItems().isEmpty())
        m_pressedWithSelection = true;
}

void GraphicsScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF p = event->scenePos();
    emit mouseCoordinateChanged(p);
    if (isInsideImage(p) && m_activeOperation) {
        const bool leftOnly = event->buttons() == Qt::LeftButton;
        if (leftOnly && m_pressedWithSelection && !selectedItems().isEmpty())
            m_shapesMoved = true;
        m_activeOperation->moveButton(event, leftOnly);
        update();
    }
    QGraphicsScene::mouseMoveEvent(event);
}

void GraphicsScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF p = event->scenePos();
    const bool left = event->button() == Qt::LeftButton;
    // The mode of the press decides; a release may end polygon editing.
    const OperationMode mode = currentOperation();
    if (isInsideImage(p)) {
        if (event->button() == Qt::RightButton && mode == SelectMode) {
            m_selectOperation->openStatePicker(p);
        } else if (left && m_activeOperation) {
            m_activeOperation->releaseButton(event);
            if (mode == PolygonEditMode)
                m_polygonEditOperation->finishClick(p);
        }
        if (left && mode == SelectMode) {
            emit enablePolygonEditingMode(singleSelectedPolygon(this) != nullptr);
            if (m_shapesMoved)
                commitMovedShapes();
        }
        update();
        m_shapesMoved = false;
        m_pressedWithSelection = false;
    } else {
        if (left && (mode == CopyMode || mode == GrabCutMode))
            m_activeOperation->releaseButton(event);
        if (m_shapesMoved)
            commitMovedShapes();
    }
    QGraphicsScene::mouseReleaseEvent(event);
}

void GraphicsScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isInsideImage(event->scenePos())) {
        if (currentOperation() != PolygonEditMode && singleSelectedPolygon(this))
            setOperation(PolygonEditMode);
        if (currentOperation() == DrawMode)
            m_drawOperation->mouseDoubleClickEvent(event);
    }
    QGraphicsScene::mouseDoubleClickEvent(event);
}

void GraphicsScene::keyPressEvent(QKeyEvent* event)
{
    double dx = 0;
    double dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    default:
        QGraphicsScene::keyPressEvent(event);
        return;
    }
    if (selectedItems().isEmpty()) {
        QGraphicsScene::keyPressEvent(event);
        return;
    }
    nudgeSelected(dx, dy);
    event->accept();
}

void GraphicsScene::keyReleaseEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        setOperation(CopyMode);
        update();
        return;
    }
    const OperationMode mode = currentOperation();
    switch (event->key()) {
    case Qt::Key_Escape:
        if (mode == CopyMode) {
            emit showNotification("", 0);
            setOperation(SelectMode);
        } else if (mode == DrawMode) {
            cancelDrawing();
        } else if (mode == GrabCutMode) {
            setOperation(SelectMode);
            emit grabCutCancelled();
        }
        update();
        return;
    case Qt::Key_Delete:
        if (mode == DrawMode && m_drawShape == DrawOperation::kPolygon) {
            m_drawOperation->removeLastPolygonNode();
        } else if (mode == PolygonEditMode) {
            m_polygonEditOperation->deleteNodes();
            update();
        } else {
            if (!selectedItems().isEmpty())
                emit deleteSelectedItems();
            hidePopups(false);
            update();
        }
        return;
    case Qt::Key_E:
        setOperation(PolygonEditMode);
        return;
    case Qt::Key_R:
        if (mode == PolygonEditMode) {
            m_polygonEditOperation->deleteNodes();
            update();
        }
        return;
    default:
        QGraphicsScene::keyReleaseEvent(event);
    }
}

} // namespace oxel_gui
