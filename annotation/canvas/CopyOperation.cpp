/*
 * Carries translucent copies of the selected shapes under the mouse and stores real shapes where
 * the user presses. startCopy builds the copies with their offsets from a reference point,
 * moveButton shifts the group, pressButton tries to place a new shape for each copy and hides the
 * copies, and releaseButton shows them again for the next press. m_copies points to the floating
 * items, m_placed to shapes placed by a press and not yet released, and m_sourceLinks holds the
 * signal links that keep copies in step with their sources.
 */
#include "annotation/canvas/CopyOperation.h"

#include "annotation/canvas/CopiedPolygonItem.h"
#include "annotation/canvas/CopiedRectangleItem.h"
#include "annotation/canvas/GraphicsScene.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"

#include <QCursor>
#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>

#include <algorithm>

using rowaccess::owned;

namespace oxel_gui {

namespace {

// Centre of an item's bounding rectangle in scene coordinates.
QPointF sceneCentre(const QGraphicsItem* item)
{
    // Adds the position only, which gives the scene centre for an item without rotation or scale.
    return item->boundingRect().center() + item->scenePos();
}

} // namespace

CopyOperation::CopyOperation(GraphicsScene* scene) : m_scene(scene) {}

CopyOperation::~CopyOperation()
{
    clear();
}

QList<QGraphicsItem*> CopyOperation::copyItems() const
{
    QList<QGraphicsItem*> items;
    for (const auto& entry : m_copies)
        items.append(entry->copy);
    return items;
}

void CopyOperation::clear()
{
    // Only the entries go; the copy items themselves are not deleted here.
    m_copies.clear();
    m_placed.clear();
    // One kind of link calls dropCopy on this object but is bound to the copy's lifetime, so it
    // has to be cut by hand before the operation goes away.
    for (const QMetaObject::Connection& link : m_sourceLinks)
        QObject::disconnect(link);
    m_sourceLinks.clear();
}

void CopyOperation::showCopies()
{
    m_placed.clear();
    for (const auto& entry : m_copies) {
        entry->copy->setEnabled(true);
        entry->copy->show();
    }
}

void CopyOperation::moveGroupTo(QPointF p)
{
    for (const auto& entry : m_copies) {
        if (auto* rect = dynamic_cast<CopiedRectangleItem*>(entry->copy))
            rect->moveCenterTo(p + entry->offset);
        else if (auto* polygon = dynamic_cast<CopiedPolygonItem*>(entry->copy))
            polygon->moveCenterTo(p + entry->offset);
    }
}

void CopyOperation::dropCopy(IShape* copy)
{
    auto it = std::find_if(m_copies.begin(), m_copies.end(),
                           [copy](const std::unique_ptr<CopyEntry>& e) { return e->copy == copy; });
    if (it == m_copies.end())
        return;
    // The entry goes first, so no later loop over m_copies can meet the deleted item.
    m_copies.erase(it);
    if (m_scene && copy->scene() == m_scene)
        m_scene->removeItem(copy);
    delete copy;
}

void CopyOperation::startCopy(QList<QGraphicsItem*> selected)
{
    // Copies of an earlier start are dropped with their links.
    for (const auto& entry : m_copies) {
        if (m_scene && entry->copy->scene() == m_scene)
            m_scene->removeItem(entry->copy);
        // clear drops the entries that point to these items, so they have to be deleted before it
        // runs.
        delete entry->copy;
    }
    clear();
    if (!m_scene)
        return;

    QPointF reference;
    // Offsets count from the first selected item, even if that one is skipped below. With centres
    // (100, 100) and (130, 90) the offsets are (0, 0) and (30, -10), so a cursor at (200, 50) aims
    // the copies at (200, 50) and (230, 40).
    if (!selected.isEmpty())
        reference = sceneCentre(selected.first());
    for (QGraphicsItem* item : selected) {
        IShape* copy = nullptr;
        auto* source = dynamic_cast<IShape*>(item);
        // Without a key there is no stored ROI for placeCopy to look up.
        if (!source || source->roiKey().empty())
            continue;
        if (dynamic_cast<CopiedRectangleItem*>(item) || dynamic_cast<CopiedPolygonItem*>(item))
            continue;
        if (auto* rect = dynamic_cast<RectangleItem*>(item)) {
            if (rect->wholeImageRoi())
                continue;
            copy = new CopiedRectangleItem(m_scene, *rect);
        } else if (auto* polygon = dynamic_cast<PolygonItem*>(item)) {
            copy = new CopiedPolygonItem(m_scene, *polygon);
        } else {
            continue;
        }
        // The copy carries its source's key, which placeCopy uses to find the source's group and
        // state.
        copy->setRoiKey(source->roiKey());
        // Copies are made in the scene; they are hidden until the group is
        // placed under the cursor.
        copy->hide();
        auto entry = std::make_unique<CopyEntry>();
        entry->copy = copy;
        entry->offset = sceneCentre(item) - reference;
        m_copies.push_back(std::move(entry));

        // The copy's object is the context of both links, so Qt drops them when the copy is
        // destroyed.
        m_sourceLinks.append(QObject::connect(
            static_cast<ShapeObject*>(source->shapeObject()), &ShapeObject::colorChanged,
            static_cast<ShapeObject*>(copy->shapeObject()),
            [copy](QColor c) { copy->setColor(c); }));
        m_sourceLinks.append(QObject::connect(static_cast<ShapeObject*>(source->shapeObject()),
                                              &ShapeObject::aboutToBeDeleted,
                                              static_cast<ShapeObject*>(copy->shapeObject()),
                                              [this, copy] { dropCopy(copy); }));
    }
    if (m_copies.empty()) {
        m_scene->setOperation(SelectMode);
        return;
    }

    // The group's reference point goes under the mouse cursor.
    QPointF at = reference;
    const QList<QGraphicsView*> views = m_scene->views();
    // A scene without views has no cursor position to map, so the group is then aimed at the
    // reference point itself.
    if (!views.isEmpty()) {
        QGraphicsView* view = views.first();
        at = view->mapToScene(view->viewport()->mapFromGlobal(QCursor::pos()));
    }
    for (const auto& entry : m_copies) {
        // The mouse moves the group as a whole through moveGroupTo, so single copies must not be
        // dragged or selected.
        entry->copy->setFlag(QGraphicsItem::ItemIsMovable, false);
        entry->copy->setFlag(QGraphicsItem::ItemIsSelectable, false);
        entry->copy->show();
    }
    moveGroupTo(at);
    m_scene->clearSelection();
}

void CopyOperation::moveButton(QGraphicsSceneMouseEvent* event, bool leftOnly)
{
    if (!leftOnly)
        moveGroupTo(event->scenePos());
}

void CopyOperation::pressButton(QGraphicsSceneMouseEvent*)
{
    // The copies stay in m_copies afterwards, so a further press can place another set.
    for (const auto& entry : m_copies)
        placeCopy(entry->copy);
    for (const auto& entry : m_copies) {
        // Hidden until releaseButton, so that they do not cover the shapes just placed.
        entry->copy->setEnabled(false);
        entry->copy->hide();
    }
}

void CopyOperation::placeCopy(IShape* copy)
{
    const std::string key = copy->roiKey();
    if (key.empty() || !m_scene || m_scene->imageId() <= 0)
        return;
    // Group and state are looked up at each press rather than kept from startCopy, while the shape
    // itself is taken from the floating copy.
    const auto source = owned(findRoiByKey(key));
    if (!source) {
        qDebug() << "Copy source ROI is gone; skipped";
        return;
    }
    const auto group = owned(selectRoiGroupById(source->roi_group_id));
    if (!group) {
        qDebug() << "Copy source component is gone; skipped";
        return;
    }
    const auto link = owned(selectRoiStateOfRoi(source->id));

    // A rectangle copy takes the scene area of its source; a polygon copy
    // keeps the outline in item coordinates and needs the position too.
    IShape* shape = nullptr;
    if (auto* rect = dynamic_cast<CopiedRectangleItem*>(copy)) {
        // Builds an ordinary RectangleItem from the copy's present area, not another floating
        // copy.
        shape = new RectangleItem(m_scene, *static_cast<RectangleItem*>(rect));
    } else if (auto* polygon = dynamic_cast<CopiedPolygonItem*>(copy)) {
        shape = new PolygonItem(m_scene, *static_cast<PolygonItem*>(polygon));
        shape->setPos(copy->pos());
    }
    if (!shape)
        return;
    // setSelected further down has no effect on an item that is not selectable.
    shape->setFlag(QGraphicsItem::ItemIsSelectable, true);

    // The ROI, its geometry and its state link are written together, so a
    // copy never exists without its state.
    const std::string newKey =
        shape->createRoi(group->id, m_scene->imageId(), false, false, link ? link->state_id : 0);
    // An empty key means the ROI was not stored, so its shape must not stay on the scene.
    if (newKey.empty()) {
        m_scene->removeItem(shape);
        delete shape;
        return;
    }
    emit m_scene->newItemAdded(shape);
    emit m_scene->newRoiAddedToBackend(QString::fromStdString(newKey));
    shape->setSelected(true);
    shape->sendChangesToBackend();
    m_placed.push_back(shape);
}

void CopyOperation::releaseButton(QGraphicsSceneMouseEvent* event)
{
    for (QGraphicsItem* item : m_placed) {
        item->setFlag(QGraphicsItem::ItemIsMovable, false);
        // Qt also deselects an item that stops being selectable.
        item->setFlag(QGraphicsItem::ItemIsSelectable, false);
    }
    m_placed.clear();
    // moveButton ignores moves with leftOnly set, so the group may have to catch up before it is
    // shown.
    moveGroupTo(event->scenePos());
    for (const auto& entry : m_copies) {
        entry->copy->setEnabled(true);
        entry->copy->show();
    }
}

} // namespace oxel_gui
