/*
 * Turns presses in select mode into a hit on one shape or the start of a selection band.
 * pressButton sets the state that moveButton relies on: only kBand lets a move stretch the band
 * and reselect shapes, while kHit leaves the drag to others. releaseButton returns to kIdle and
 * removes the band. openStatePicker works apart from this state and looks for its own target under
 * the point.
 */
#include "annotation/canvas/SelectOperation.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/PolygonItem.h"
#include "annotation/canvas/RectangleItem.h"
#include "annotation/canvas/ScenePanels.h"

#include <QBrush>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QPen>
#include <QWidget>

namespace oxel_gui {

namespace {

bool isFixedShape(const QGraphicsItem* item)
{
    return isFixedRectangle(item) || isLockedPolygon(item);
}

// Under the point by the item's shape.
bool under(const QGraphicsItem* item, const QPointF& scenePoint)
{
    return item->contains(item->mapFromScene(scenePoint));
}

} // namespace

SelectOperation::SelectOperation(GraphicsScene* scene) : m_scene(scene) {}

SelectOperation::~SelectOperation()
{
    dropBand();
}

void SelectOperation::dropBand()
{
    if (!m_rubberBand)
        return;
    // removeItem hands ownership back to the caller, so the band is deleted here afterwards.
    if (m_scene && m_rubberBand->scene() == m_scene)
        m_scene->removeItem(m_rubberBand);
    delete m_rubberBand;
    m_rubberBand = nullptr;
}

void SelectOperation::pressButton(QGraphicsSceneMouseEvent* event)
{
    m_selectState = kIdle;
    m_pressConsumed = false;
    if (!m_scene)
        return;
    const QPointF p = event->scenePos();
    bool hit = false;
    bool onPolygonArea = false;
    const QList<QGraphicsItem*> all = m_scene->items();
    for (QGraphicsItem* item : all) {
        auto* shape = dynamic_cast<IShape*>(item);
        if (!shape || isWholeImageRectangle(item) || isLockedPolygon(item))
            continue;
        // Items come topmost first, so the first hit wins. The loop still runs on to put the
        // remaining shapes back to z 0, leaving the hit one in front.
        if (hit || !under(item, p)) {
            item->setZValue(0);
            continue;
        }
        if (auto* polygon = dynamic_cast<PolygonItem*>(item)) {
            const QPolygonF* outline = polygon->outline();
            const bool inside =
                outline && outline->containsPoint(polygon->mapFromScene(p), Qt::WindingFill);
            // A polygon's shape can contain the point although its outline does not. Such a press
            // either takes a handle of a selected polygon or lets the search go on to the shapes
            // below.
            if (!inside) {
                if (polygon->isSelected() && polygon->onBox(polygon->mapFromScene(p))) {
                    // The polygon's own press handling resizes it.
                    polygon->setZValue(1);
                    m_pressConsumed = true;
                    return;
                }
                item->setZValue(0);
                onPolygonArea = true;
                continue;
            }
        }
        hit = true;
        m_selectState = kHit;
        item->setZValue(1);
    }
    if (hit)
        return;
    // Ctrl on an empty spot keeps the current selection and starts no band.
    if (event->modifiers() & Qt::ControlModifier)
        return;
    for (QGraphicsItem* item : all) {
        if (dynamic_cast<IShape*>(item) && !isFixedShape(item))
            item->setSelected(false);
    }
    m_anchor = p;
    dropBand();
    m_rubberBand = new QGraphicsRectItem(QRectF(m_anchor, m_anchor));
    m_rubberBand->setPen(Qt::NoPen);
    m_rubberBand->setBrush(QBrush(QColor(0, 0, 128, 50)));
    m_scene->addItem(m_rubberBand);
    // Next to a polygon the selection has been cleared, but the state stays kIdle, so moves do not
    // stretch the band.
    if (!onPolygonArea)
        m_selectState = kBand;
}

void SelectOperation::moveButton(QGraphicsSceneMouseEvent* event, bool)
{
    if (!m_scene)
        return;
    if ((event->buttons() & Qt::LeftButton) && m_selectState == kBand && m_rubberBand) {
        m_rubberBand->setRect(QRectF(m_anchor, event->scenePos()));
        // Dragging up or left gives negative sizes: from (50,50) to (20,30) the band normalises to
        // x 20 to 50 and y 30 to 50.
        const QRectF band = m_rubberBand->rect().normalized();
        QPainterPath bandPath;
        bandPath.addRect(band);
        const QList<QGraphicsItem*> all = m_scene->items();
        for (QGraphicsItem* item : all) {
            if (item == m_rubberBand || !dynamic_cast<IShape*>(item) || isFixedShape(item))
                continue;
            // Touching is enough, and the test is repeated on each move, so a shape the band has
            // left is deselected again.
            const bool meets = item->mapToScene(item->shape()).intersects(bandPath);
            item->setSelected(meets);
        }
    }
    m_scene->update();
}

void SelectOperation::releaseButton(QGraphicsSceneMouseEvent*)
{
    m_selectState = kIdle;
    dropBand();
}

void SelectOperation::reset()
{
    // The state is left alone; moveButton also checks the band pointer, so kBand without a band
    // does nothing.
    dropBand();
}

void SelectOperation::openStatePicker(QPointF point)
{
    if (!m_scene)
        return;
    m_scene->hidePopups(false);
    IShape* target = nullptr;
    IShape* wholeImage = nullptr;
    const QList<QGraphicsItem*> all = m_scene->items();
    for (QGraphicsItem* item : all) {
        auto* shape = dynamic_cast<IShape*>(item);
        if (!shape || isLockedPolygon(item))
            continue;
        // Kept only as a fallback, so that a shape drawn on the picture wins wherever it stands in
        // the order.
        if (isWholeImageRectangle(item)) {
            if (!wholeImage)
                wholeImage = shape;
            continue;
        }
        if (item->isVisible() && under(item, point)) {
            target = shape;
            item->setSelected(true);
            break;
        }
    }
    if (!target)
        target = wholeImage;
    if (!target)
        return;
    if (IRoiStatePicker* picker = m_scene->roiStateSelectionDialog())
        picker->setItem(target, m_scene->imageId());
}

} // namespace oxel_gui
