#pragma once
#include "annotation/canvas/ScenePanels.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QRectF>
#include <QString>

class QFocusEvent;
class QGraphicsItem;
class QLabel;
class QPaintEvent;
class QStackedWidget;
class QVBoxLayout;

namespace GeometryHelper {
struct Polygon;
}

namespace oxel_gui {

class GraphicsScene;
class IShape;

// Measurements of one outline in image pixels.
struct ShapeMetrics
{
    QString type;  // "POINT", "LINESTRING", "POLYGON", "RECTANGLE" or ""
    double area = 0;
    double perimeter = 0;
    double width = 0;
    double height = 0;
    double diagonal = 0;
    double centerX = 0;
    double centerY = 0;
    int vertices = 0;
};

// The ROI information pop-up of the annotation screen: "ROI Details" for one
// shape, "ROI Selection" for several. It sits below the shape or selection
// (above when there is no room), inside the visible canvas, and closes as
// soon as it loses the focus.
class RoiInfoDialog : public QDialog, public IRoiInfoPopup
{
    Q_OBJECT
public:
    explicit RoiInfoDialog(GraphicsScene* scene, QWidget* parent = nullptr);
    ~RoiInfoDialog() override;

    // IRoiInfoPopup
    QWidget* popupWidget() override { return this; }
    void showItem(QGraphicsItem* item, int imageId) override;
    void showSelection(QList<QGraphicsItem*> items, int imageId) override;

    static ShapeMetrics shapeMetrics(const GeometryHelper::Polygon& polygon);
    // Share of the covered area that two or more shapes cover, in percent,
    // measured on a 512 x 512 raster over the shapes' joint extent.
    static double overlapPercent(const QList<IShape*>& shapes);

    int imageId() const { return m_imageId; }
    QStackedWidget* pages() const { return m_pages; }
    // The value label of a row, by page (0 details, 1 selection) and caption.
    QLabel* valueLabel(int page, const QString& caption) const;

signals:
    void enableRoiInfoDialog(bool enable);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildPage(int page, const QString& title, const QList<QStringList>& groups);
    void updateDetailsPage(QGraphicsItem* item);
    void updateSelectionPage(const QList<IShape*>& shapes);
    void placeNear(const QRectF& sceneRect);
    bool viewRoom(QRect* room) const;
    QPoint toParent(const QPoint& global) const;
    QPoint clampToViewport(QPoint position) const;
    void setValue(int page, const QString& caption, const QString& text);

    GraphicsScene* m_scene = nullptr;
    int m_imageId = -1;
    QStackedWidget* m_pages = nullptr;
    QMap<QString, QLabel*> m_values[2];
};

} // namespace oxel_gui
