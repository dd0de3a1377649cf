#pragma once
#include "annotation/canvas/ShapeBody.h"
#include "annotation/canvas/ShapeObject.h"
#include "storage/Records.h"
#include "storage/geometry/Geometry.h"

#include <QColor>
#include <QGraphicsItem>
#include <QRectF>

#include <memory>
#include <string>

class QWidget;

namespace oxel_gui {

// The stored type of a geometry code; "" for codes that are not stored.
std::string storedGeometryType(int code);

// An ROI shape of the annotation canvas: the key of its rois row, its colour,
// its signal carrier, and its outline as WKT in image pixel coordinates.
class IShape : public QGraphicsItem
{
public:
    // Every shape class, the floating copies included.
    enum { Type = QGraphicsItem::UserType + 1 };

    explicit IShape(QGraphicsItem* parent = nullptr);
    // Without the device cache, for shapes made by the thousand for a view
    // whose layer draws them (the layer gives a shape its cache when it
    // lets go of it).
    enum WithoutCache { withoutCache };
    IShape(WithoutCache);
    ~IShape() override;

    int type() const override { return Type; }

    // Replaces the outline with WKT text in image pixels; the item goes back
    // to position (0, 0).
    virtual void setWkt(std::string wkt) = 0;
    // The outline in image pixels: type code 2 for a polygon, 4 for a rectangle.
    virtual GeometryHelper::Polygon toGeometry() = 0;
    // Shifts the outline itself (not the item position), item coordinates.
    virtual void translate(double dx, double dy) = 0;

    std::string roiKey() const { return m_roiKey; }
    void setRoiKey(std::string key) { m_roiKey = std::move(key); }
    // Made on first use: tens of thousands of shapes shown at once need none.
    QObject* shapeObject() const;
    // The carrier if one was made: nobody listens to a shape without one.
    ShapeObject* carrierIfAny() const { return m_carrier.get(); }
    QColor color() const { return m_color; }
    // Ignores an invalid colour; emits colorChanged otherwise. No repaint.
    void setColor(QColor c);

    // Creates the rois row of a new shape, named "Roi n", together with its
    // geometries row (the current outline) in one transaction; with a state
    // id above 0 the roi_states link is written in the same transaction.
    // The new key, or "" (nothing stored) for a group or image id below 1 or
    // when the rows cannot be written.
    std::string createRoi(int groupId, int imageId, bool locked, bool wholeImage,
                          int stateId = 0);
    // The same with the outline (image pixels) given, for callers that make
    // many shapes on one picture and already know it.
    std::string createRoiWithOutline(const GeometryHelper::Polygon& outline, int groupId, int imageId,
                                     bool locked, bool wholeImage, int stateId = 0);
    // Writes the current outline to the shape's geometries row, inserting the
    // row when the ROI has none.
    void sendChangesToBackend();
    // The WKT stored before, then sendChangesToBackend; "" without a key.
    std::string commitGeometry();
    // The link of the shape's ROI to its state; the caller deletes it.
    RoiStateRecord* roiState() const;
    // Key of the component of the shape's ROI; "" when either is missing.
    std::string groupKey() const;
    // Shifts the outline so that r (item coordinates) lies inside the picture,
    // at most once per axis.
    void keepInsideImage(QRectF r);

    // What the shape draws while it is not being edited (its handles too
    // when selected), for the view's shape layer; false while only the item
    // itself can draw it (drawing, resizing, editing nodes, floating copies).
    virtual bool describeBody(ShapeBody* body) const;
    // Changes whenever the shape enters or leaves a scene: a shape put back
    // comes last in the stacking order.
    quint64 sceneStamp() const { return m_sceneStamp; }
    // The viewport whose shape layer holds this shape's body; never
    // dereferenced, only compared.
    const QWidget* layerViewport() const { return m_layerViewport; }
    void setLayerViewport(const QWidget* viewport) { m_layerViewport = viewport; }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    // Whether the shape layer of the widget now painted draws this shape;
    // the item then draws nothing and only keeps its handle boxes.
    bool bodyDrawnByLayer(const QWidget* widget) const;

private:
    std::string m_roiKey;
    mutable std::unique_ptr<ShapeObject> m_carrier;
    QColor m_color{128, 128, 128, 128};
    quint64 m_sceneStamp = 0;
    const QWidget* m_layerViewport = nullptr;
};

} // namespace oxel_gui
