#include "annotation/canvas/IShape.h"

#include "annotation/canvas/ImageCoordinates.h"
#include "annotation/canvas/ShapeLayer.h"
#include "annotation/canvas/UpdateGeometryRow.h"
#include "core/Keys.h"
#include "storage/Database.h"
#include "storage/GeometryRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"

#include <QDebug>

#include <iostream>

namespace oxel_gui {

std::string storedGeometryType(int code)
{
    if (code == GeometryHelper::kRectangle)
        return "rect";
    if (code == GeometryHelper::kPolygon)
        return "poly";
    return std::string();
}

namespace {

// Readers let database errors through; the shapes never throw.
template <class Read>
auto readQuietly(Read&& read) -> decltype(read())
{
    try {
        return read();
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        return nullptr;
    }
}

std::unique_ptr<RoiRecord> roiOfKey(const std::string& key)
{
    return std::unique_ptr<RoiRecord>(readQuietly([&] { return findRoiByKey(key); }));
}

std::unique_ptr<GeometryRecord> geometryOfRoi(int roiId)
{
    return std::unique_ptr<GeometryRecord>(
        readQuietly([&] { return selectGeometriesOfRoi(roiId); }));
}

} // namespace

IShape::IShape(QGraphicsItem* parent) : QGraphicsItem(parent)
{
    // Antialiased outlines are costly to draw. Most shapes are drawn by the
    // view's shape layer; one the layer does not hold (selected and moved,
    // edited, being drawn) is blitted from its cached device pixmap while it
    // does not change.
    setCacheMode(DeviceCoordinateCache);
}

IShape::IShape(WithoutCache) : QGraphicsItem(nullptr) {}

IShape::~IShape() = default;

QObject* IShape::shapeObject() const
{
    if (!m_carrier)
        m_carrier = std::make_unique<ShapeObject>();
    return m_carrier.get();
}

bool IShape::describeBody(ShapeBody*) const
{
    return false;
}

QVariant IShape::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemSceneHasChanged) {
        static quint64 stamps = 0;
        m_sceneStamp = ++stamps;
    }
    return QGraphicsItem::itemChange(change, value);
}

bool IShape::bodyDrawnByLayer(const QWidget* widget) const
{
    return widget && widget == m_layerViewport && ShapeLayer::isPainting(widget);
}

void IShape::setColor(QColor c)
{
    if (!c.isValid())
        return;
    m_color = c;
    if (m_carrier)
        emit m_carrier->colorChanged(c);
}

std::string IShape::createRoi(int groupId, int imageId, bool locked, bool wholeImage, int stateId)
{
    if (groupId <= 0 || imageId <= 0) {
        qDebug() << "Invalid group_key for shape!";
        return std::string();
    }
    return createRoiWithOutline(toGeometry(), groupId, imageId, locked, wholeImage, stateId);
}

std::string IShape::createRoiWithOutline(const GeometryHelper::Polygon& outline, int groupId, int imageId,
                                         bool locked, bool wholeImage, int stateId)
{
    if (groupId <= 0 || imageId <= 0) {
        qDebug() << "Invalid group_key for shape!";
        return std::string();
    }
    const std::string type = storedGeometryType(outline.type);
    const std::string wkt = outline.toWkt();

    // The name follows the last ROI made; holding the lock keeps another
    // thread from making one in between.
    LocalDbLock lock;
    std::string name;
    try {
        name = nextRoiName();
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        return std::string();
    }

    if (stateId > 0) {
        std::unique_ptr<RoiRecord> roi(addRoiWithGeometry(name, imageId, groupId, false, locked,
                                                          wholeImage, type, wkt, stateId));
        if (!roi)
            return std::string();
        m_roiKey = roi->key;
        return m_roiKey;
    }

    // No state yet: the caller links one within the same operation. The ROI
    // and its geometry still go in together.
    std::string key;
    try {
        rowaccess::AtomicScope scope;
        std::unique_ptr<RoiRecord> roi(addRoi(name, imageId, groupId, false, locked, wholeImage));
        if (!roi || roi->id <= 0)
            return std::string();
        if (!type.empty())
            rowaccess::runCheckedInsert(
                "INSERT INTO geometries (key, type, wkt, roi_id, date) "
                "VALUES (?, ?, ?, ?, datetime('now'))",
                {newKey(), type, wkt, roi->id});
        scope.release();
        key = roi->key;
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        return std::string();
    }
    m_roiKey = key;
    return m_roiKey;
}

void IShape::sendChangesToBackend()
{
    if (m_roiKey.empty()) {
        qDebug() << "Sending changes but no backend connection";
        return;
    }
    const std::unique_ptr<RoiRecord> roi = roiOfKey(m_roiKey);
    if (!roi)
        return;
    const GeometryHelper::Polygon outline = toGeometry();
    std::unique_ptr<GeometryRecord> row = geometryOfRoi(roi->id);
    if (row) {
        row->wkt = outline.toWkt();
        updateGeometryRow(row.get());
        return;
    }
    const std::string type = storedGeometryType(outline.type);
    if (type.empty())
        return;
    insertGeometry(roi->id, type, outline.toWkt());
}

std::string IShape::commitGeometry()
{
    if (m_roiKey.empty())
        return std::string();
    std::string old;
    if (const std::unique_ptr<RoiRecord> roi = roiOfKey(m_roiKey)) {
        if (const std::unique_ptr<GeometryRecord> row = geometryOfRoi(roi->id))
            old = row->wkt;
    }
    sendChangesToBackend();
    return old;
}

RoiStateRecord* IShape::roiState() const
{
    const std::unique_ptr<RoiRecord> roi = roiOfKey(m_roiKey);
    if (!roi)
        return nullptr;
    return readQuietly([&] { return selectRoiStateOfRoi(roi->id); });
}

std::string IShape::groupKey() const
{
    const std::unique_ptr<RoiRecord> roi = roiOfKey(m_roiKey);
    if (!roi)
        return std::string();
    const std::unique_ptr<RoiGroupRecord> group(
        readQuietly([&] { return selectRoiGroupById(roi->roi_group_id); }));
    return group ? group->key : std::string();
}

void IShape::keepInsideImage(QRectF r)
{
    // The picture spans scene x from -(w div 2) to w - (w div 2): for an odd
    // width the right edge is one past twice the half width, so the limit is
    // taken from the picture itself and the last column stays reachable.
    const QRect picture = pictureSceneRect(this);
    const QPointF p = scenePos();
    const double left = r.left() + p.x() - picture.x();
    if (left < 0) {
        translate(-left, 0);
    } else {
        const double over = r.right() + p.x() - (picture.x() + picture.width());
        if (over > 0)
            translate(-over, 0);
    }
    const double top = r.top() + p.y() - picture.y();
    if (top < 0) {
        translate(0, -top);
    } else {
        const double over = r.bottom() + p.y() - (picture.y() + picture.height());
        if (over > 0)
            translate(0, -over);
    }
}

} // namespace oxel_gui
