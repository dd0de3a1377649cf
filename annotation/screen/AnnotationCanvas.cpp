/*
 * Sets up the scene, its view and the scene's pop-ups, and translates between stored ROI rows and
 * the shapes drawn for them. A shape carries its ROI key, and that key is the way back to the
 * database when shapes are searched, listed or recoloured. Colours come from the chain ROI, state
 * link, state row, which is read again on each request instead of being cached here. Most other
 * methods pass a request on to the scene or view, so both must exist before anything else is
 * called; the constructor sees to that.
 */
#include "annotation/screen/AnnotationCanvas.h"
#include "annotation/screen/AnnotationNotices.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/GraphicsView.h"
#include "annotation/canvas/ImageCoordinates.h"
#include "annotation/canvas/PolygonItem.h"
#include "annotation/canvas/RectangleItem.h"
#include "annotation/canvas/ScenePanels.h"
#include "annotation/screen/RoiInfoDialog.h"
#include "annotation/screen/RoiListModel.h"
#include "annotation/screen/RoiStateSelectionDialog.h"
#include "annotation/screen/ScenePopupsRegistration.h"
#include "storage/GeometryRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/StateRows.h"

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <memory>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

// There are three outcomes. Without a link, found is false and the colour invalid; with a link
// whose state is gone or whose colour text cannot be parsed, found is true and the colour still
// invalid; otherwise both are usable. Callers therefore have to test the colour as well as the
// flag.
QColor storedStateColour(int roiId, bool* found)
{
    *found = false;
    std::unique_ptr<RoiStateRecord> link(selectRoiStateOfRoi(roiId));
    if (!link)
        return QColor();
    *found = true;
    std::unique_ptr<StateRecord> state(selectStateById(link->state_id));
    if (state && QColor::isValidColor(QString::fromStdString(state->state_color)))
        return QColor(QString::fromStdString(state->state_color));
    return QColor();
}

// Walks a copy of the item list, so the visitor may change how shapes look, but it must not delete
// shapes: the copy would still hold their pointers. Items of other types are passed over.
template <class Visit>
void forEachShape(GraphicsScene* scene, Visit&& visit)
{
    const QList<QGraphicsItem*> all = scene->items();
    for (QGraphicsItem* item : all) {
        if (item->type() != IShape::Type)
            continue;
        if (auto* shape = dynamic_cast<IShape*>(item))
            visit(shape);
    }
}

} // namespace

AnnotationCanvas::AnnotationCanvas(RoiListModel* roiList, QWidget* workspace, QWidget* screen,
                                   AnnotationNotices* notices)
    : QObject(screen), m_screen(screen)
{
    registerAnnotationScenePopups();
    m_scene = new GraphicsScene(roiList, workspace);
    // Without an index the scene needs no tree to be kept up to date when items move or change; in
    // return, each lookup by position goes through all items.
    m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    m_scene->setBackgroundBrush(QColor(34, 37, 41));
    m_view = new GraphicsView(m_scene, roiList, workspace);
    // Needs m_scene, because the pop-ups are obtained from it.
    setUpPopups(screen);

    m_container = new QWidget(workspace);
    auto* layout = new QVBoxLayout(m_container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);

    // An empty message is the scene's way of asking for the notice to go away. With notices as the
    // context object, the connection ends when notices is destroyed, so the captured pointer is
    // not used after that.
    connect(m_scene, &GraphicsScene::showNotification, notices, [notices](QString message, int duration) {
        if (message.isEmpty())
            notices->hide();
        else
            notices->notify(message, false, duration);
    });
    connect(m_scene, &GraphicsScene::requestLockScreen, notices, &AnnotationNotices::lock);
}

// Either pop-up, or its widget, may be null and is then left alone. Giving them the screen as
// parent ties their lifetime and position to it, and both start hidden. Through the event filter
// the screen sees the picker's events before the picker does.
void AnnotationCanvas::setUpPopups(QWidget* screen)
{
    if (IRoiStatePicker* picker = m_scene->roiStateSelectionDialog()) {
        if (QWidget* widget = picker->pickerWidget()) {
            widget->setParent(screen);
            widget->setObjectName(QStringLiteral("RoiStateSelectionDialog"));
            widget->setFocusPolicy(Qt::StrongFocus);
            widget->setFocus();
            widget->installEventFilter(screen);
            widget->hide();
        }
    }
    if (IRoiInfoPopup* info = m_scene->roiInfoDialog()) {
        if (QWidget* widget = info->popupWidget()) {
            widget->setParent(screen);
            widget->hide();
        }
    }
}

// Gives null for a picker of another class. Showing and hiding go through the IRoiStatePicker
// interface instead, so they work with such a picker too.
RoiStateSelectionDialog* AnnotationCanvas::statePicker() const
{
    IRoiStatePicker* picker = m_scene->roiStateSelectionDialog();
    return picker ? dynamic_cast<RoiStateSelectionDialog*>(picker) : nullptr;
}

RoiInfoDialog* AnnotationCanvas::infoPopup() const
{
    IRoiInfoPopup* info = m_scene->roiInfoDialog();
    return info ? dynamic_cast<RoiInfoDialog*>(info) : nullptr;
}

// ---------------------------------------------------------------------------
// Picture

void AnnotationCanvas::clear()
{
    m_view->clearView();
}

void AnnotationCanvas::showNoPicture()
{
    m_view->loadImage(nullptr);
    m_view->setPixmap(QPixmap());
}

void AnnotationCanvas::showPicture(const QPixmap& pixmap)
{
    m_view->setPixmap(QPixmap(pixmap));
}

void AnnotationCanvas::fitPicture()
{
    m_view->fitToWindow();
    m_view->update();
}

void AnnotationCanvas::setImageId(int imageId)
{
    m_scene->setImageId(imageId);
}

void AnnotationCanvas::publishViewScale()
{
    // Stores the view's factor as it is at the moment of the call, in a variable that is not a
    // member of this class.
    currentViewScale = m_view->scaleFactor();
}

// ---------------------------------------------------------------------------
// Modes and keys

void AnnotationCanvas::selectAllShapes()
{
    m_scene->selectAllShapes();
}

void AnnotationCanvas::switchToSelect()
{
    m_scene->setOperation(SelectMode, -1);
}

// Other modes are left untouched, so calling this does not break off a drawing in progress.
void AnnotationCanvas::leaveCopyMode()
{
    if (m_scene->currentOperation() == CopyMode) {
        m_scene->setOperation(SelectMode, -1);
        m_screen->update();
    }
}

void AnnotationCanvas::sendKeyPress(QKeyEvent* event)
{
    // A new event is built for the scene, so whether the scene accepts it does not change the
    // original event. The auto-repeat flag is not carried over: a held key reaches the scene as a
    // series of ordinary presses. sendEvent returns after delivery, which is why a local object is
    // enough.
    QKeyEvent copy(QEvent::KeyPress, event->key(), event->modifiers(), event->text());
    QApplication::sendEvent(m_scene, &copy);
}

void AnnotationCanvas::sendKeyRelease(QKeyEvent* event)
{
    QKeyEvent copy(QEvent::KeyRelease, event->key(), event->modifiers(), event->text());
    QApplication::sendEvent(m_scene, &copy);
}

void AnnotationCanvas::hideStatePicker()
{
    if (IRoiStatePicker* picker = m_scene->roiStateSelectionDialog())
        if (QWidget* widget = picker->pickerWidget())
            widget->hide();
}

void AnnotationCanvas::raiseStatePicker()
{
    if (IRoiStatePicker* picker = m_scene->roiStateSelectionDialog())
        if (QWidget* widget = picker->pickerWidget())
            widget->raise();
}

void AnnotationCanvas::clearSelection()
{
    m_scene->clearSelection();
}

// ---------------------------------------------------------------------------
// Shapes

IShape* AnnotationCanvas::createShape(const RoiRecord& roi)
{
    std::unique_ptr<GeometryRecord> geometry(selectGeometriesOfRoi(roi.id));
    if (!geometry)
        return nullptr;
    IShape* shape = nullptr;
    if (geometry->type == "poly") {
        shape = new PolygonItem(m_scene, *geometry, roi.is_locked);
    } else if (geometry->type == "rect") {
        auto* rectangle = new RectangleItem(m_scene, *geometry, roi.is_locked);
        if (roi.is_whole_image_roi)
            m_scene->setWholeImageItem(rectangle);
        shape = rectangle;
    } else {
        // A geometry of an unknown type draws nothing.
        return nullptr;
    }
    // findShape, selectedRoiKeys and recolourFromStore rely on this key, so it is set before the
    // shape is handed out.
    shape->setRoiKey(roi.key);

    bool linked = false;
    QColor colour = storedStateColour(roi.id, &linked);
    // Grey covers both a ROI without a state and a state without a usable colour, so the linked
    // flag is not needed here. A stored #ff0000 ends up as red 255 with alpha 128, about half
    // transparent.
    if (!colour.isValid())
        colour = QColor(128, 128, 128);
    colour.setAlpha(128);
    shape->setColor(colour);
    return shape;
}

// The walk does not stop at a match but keeps the first one. The scene lists its items from the
// top of the stack down, so of two shapes with the same key the upper one is returned.
IShape* AnnotationCanvas::findShape(const std::string& key) const
{
    if (key.empty() || !m_scene)
        return nullptr;
    IShape* found = nullptr;
    forEachShape(m_scene, [&](IShape* shape) {
        if (!found && shape->roiKey() == key)
            found = shape;
    });
    return found;
}

bool AnnotationCanvas::anyShapeVisible() const
{
    const QList<QGraphicsItem*> all = m_scene->items();
    for (QGraphicsItem* item : all)
        if (item->type() == IShape::Type && item->isVisible())
            return true;
    return false;
}

// Membership is taken from each shape's state link, not from its present colour, so two states
// that share a colour are kept apart. Shapes without a link are skipped.
void AnnotationCanvas::recolourState(int stateId, const QColor& color)
{
    forEachShape(m_scene, [&](IShape* shape) {
        std::unique_ptr<RoiStateRecord> link(shape->roiState());
        if (link && link->state_id == stateId)
            shape->setColor(color);
    });
}

// A shape whose ROI row is gone keeps its colour, and so does one that has a link but no valid
// stored colour. Unlike in createShape, grey is used here only for a missing link, and only on
// request.
void AnnotationCanvas::recolourFromStore(bool greyWithoutState)
{
    forEachShape(m_scene, [&](IShape* shape) {
        std::unique_ptr<RoiRecord> roi(findRoiByKey(shape->roiKey()));
        if (!roi)
            return;
        bool linked = false;
        const QColor colour = storedStateColour(roi->id, &linked);
        if (!linked) {
            if (greyWithoutState)
                shape->setColor(QColor(128, 128, 128));
            return;
        }
        if (colour.isValid())
            shape->setColor(colour);
    });
    m_scene->update();
}

// The keys are returned as copies, so the list stays valid if the shapes are deleted while it is
// being worked through.
std::vector<std::string> AnnotationCanvas::selectedRoiKeys() const
{
    std::vector<std::string> keys;
    const QList<QGraphicsItem*> selected = m_scene->selectedItems();
    for (QGraphicsItem* item : selected)
        if (item->type() == IShape::Type)
            if (auto* shape = dynamic_cast<IShape*>(item))
                keys.push_back(shape->roiKey());
    return keys;
}

// The type test spares every plain pixmap item, not just the picture. Hiding an item also
// deselects it, and showing it again does not bring the selection back. Passing true shows all
// other items, including any that were hidden one by one before.
void AnnotationCanvas::setAnnotationsVisible(bool visible)
{
    QGraphicsPixmapItem* picture = m_scene->pictureItem();
    const QList<QGraphicsItem*> all = m_scene->items();
    for (QGraphicsItem* item : all)
        if (item != picture && item->type() != QGraphicsPixmapItem::Type)
            item->setVisible(visible);
}

} // namespace oxel_train_gui
