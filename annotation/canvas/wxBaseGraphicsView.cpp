/*
 * Shows one picture with its shapes, zoomed by wheel or keys and panned through the scroll bars.
 * Each paint runs between the layer's beginPaint and endPaint, and goes either through Qt's walk
 * over the items or through a shortcut that paints the picture item, which then paints the layer.
 * Loading first decodes a file into a QImage and then shows it as a pixmap, with the image key
 * deciding whether there is anything to load. The zoom percentage is kept beside the view's
 * transform, and the zoom limits are checked against it.
 */
#include "annotation/canvas/wxBaseGraphicsView.h"

#include "annotation/canvas/ImageCoordinates.h"
#include "annotation/canvas/ShapeLayer.h"
#include "core/Log.h"

#include <QGraphicsPixmapItem>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QPixmapCache>
#include <QScrollBar>
#include <QWheelEvent>

namespace oxel_gui {

wxBaseGraphicsView::wxBaseGraphicsView(QGraphicsScene* scene, QWidget* parent)
    : QGraphicsView(parent), m_scene(scene)
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (m_scene) {
        // Without an index there is no tree to keep up to date as shapes move; in return, item
        // lookups are linear.
        m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
        m_scene->setBackgroundBrush(QBrush(QColor(34, 37, 41)));
    }
    setViewportUpdateMode(QGraphicsView::BoundingRectViewportUpdate);
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    setScene(m_scene);
    setRenderHint(QPainter::Antialiasing, true);
    setMinimumSize(400, 400);
    if (parent)
        resize(parent->size());

    m_shapeLayer = new ShapeLayer(this);
    auto* picture = new PictureItem(m_shapeLayer);
    m_shapeLayer->setPictureItem(picture);
    m_pixmapItem = picture;
    m_pixmapItem->setPos(0, 0);
    m_pixmapItem->setFlag(QGraphicsItem::ItemIsMovable, false);
    m_pixmapItem->setFlag(QGraphicsItem::ItemIsSelectable, false);
    // Below the default Z value of 0, so shapes left at that value are stacked over the picture.
    m_pixmapItem->setZValue(-1);
    if (m_scene)
        m_scene->addItem(m_pixmapItem);

    // Shapes that draw themselves keep device caches in the pixmap cache;
    // Qt's default of 10 MiB holds only a few hundred of them, so it is
    // raised once.
    constexpr int kShapeCacheKiB = 64 * 1024;
    // The pixmap cache is shared by the whole application, so a larger limit set elsewhere is left
    // alone.
    if (QPixmapCache::cacheLimit() < kShapeCacheKiB)
        QPixmapCache::setCacheLimit(kShapeCacheKiB);

    // With no brush of its own the view falls back to the scene's background brush.
    setBackgroundBrush(QBrush());
    setStyleSheet("border: none;");
    setAttribute(Qt::WA_MouseTracking);
    setMouseTracking(true);
}

wxBaseGraphicsView::~wxBaseGraphicsView()
{
    // The shapes outlive the view in their scene; they draw themselves again.
    m_shapeLayer->release();
}

void wxBaseGraphicsView::paintEvent(QPaintEvent* event)
{
    m_shapeLayer->beginPaint(event->region());
    // Evaluated after beginPaint because drawsEveryShape() answers for the paint in progress. The
    // shortcut applies neither item opacity nor a parent's clipping, so the picture must be
    // opaque, without a parent and in the scene being shown; otherwise Qt paints as usual.
    m_lastPaintLayerAlone = m_layerPaintsAlone && m_shapeLayer->drawsEveryShape() && m_scene &&
                            scene() == m_scene && m_pixmapItem && m_pixmapItem->scene() == m_scene &&
                            m_pixmapItem->opacity() == 1.0 && !m_pixmapItem->parentItem();
    if (m_lastPaintLayerAlone)
        paintPictureAndLayer(event->region());
    else
        QGraphicsView::paintEvent(event);
    m_shapeLayer->endPaint();
}

// What QGraphicsView paints for a scene of the picture alone: background,
// picture (which paints the layer), foreground.
void wxBaseGraphicsView::paintPictureAndLayer(const QRegion& exposed)
{
    QPainter painter(viewport());
    painter.setClipRegion(exposed);
    // A painter made by hand starts without the view's hints, so antialiasing has to be passed on.
    painter.setRenderHints(renderHints(), true);
    const QTransform view = viewportTransform();
    painter.setWorldTransform(view);
    // The exposed region is in viewport pixels, while the background and foreground hooks expect
    // scene coordinates; at scale 2, 100 pixels become 50 scene units.
    const QRectF exposedScene = view.inverted().mapRect(QRectF(exposed.boundingRect()));
    drawBackground(&painter, exposedScene);
    if (m_pixmapItem->isVisible()) {
        painter.save();
        // Qt applies the left factor first: item to scene, then scene to viewport.
        painter.setWorldTransform(m_pixmapItem->sceneTransform() * view);
        QStyleOptionGraphicsItem option;
        // The whole item counts as exposed; the clip region set above limits what is really drawn.
        option.exposedRect = m_pixmapItem->boundingRect();
        m_pixmapItem->paint(&painter, &option, viewport());
        painter.restore();
    }
    painter.setWorldTransform(view);
    drawForeground(&painter, exposedScene);
}

void wxBaseGraphicsView::publishScale()
{
    // The variable lives outside this class, so it holds the scale of whichever view published
    // last.
    currentViewScale = scaleFactor();
}

double wxBaseGraphicsView::scaleFactor() const
{
    return transform().m11();
}

void wxBaseGraphicsView::scaleView(double factor)
{
    const double p = m_zoomPercent;
    if (p * factor > kMaxZoomPercent)
        factor = kMaxZoomPercent / p;
    else if (p * factor < kMinZoomPercent)
        factor = kMinZoomPercent / p;
    scale(factor, factor);
    m_zoomPercent = static_cast<float>(p * factor);
    emit zoomChanged(m_zoomPercent);
    publishScale();
}

void wxBaseGraphicsView::zoomIn()
{
    if (m_zoomPercent < kMaxZoomPercent)
        scaleView(kZoomStep);
}

void wxBaseGraphicsView::zoomOut()
{
    if (m_zoomPercent > kMinZoomPercent)
        scaleView(1.0 / kZoomStep);
}

// The percentage comes from the ratio of widget to scene rect, not from the resulting transform.
// An 800 by 600 view of a 1600 by 1000 scene gives 0.5 and 0.6, hence 50 percent. An empty scene
// rect counts as ratio 1, which avoids dividing by zero; if both ratios exceed 1, the percentage
// stays 100.
void wxBaseGraphicsView::fitToWindow()
{
    m_zoomPercent = 100.0f;
    const QRectF area = sceneRect();
    const float a = area.width() > 0 ? static_cast<float>(width() / area.width()) : 1.0f;
    const float b = area.height() > 0 ? static_cast<float>(height() / area.height()) : 1.0f;
    if (a <= 1.0f || b <= 1.0f) {
        fitInView(m_pixmapItem, Qt::KeepAspectRatio);
        m_zoomPercent = std::min(a, b) * 100.0f;
    } else {
        // Shows the picture at about 1:1, centred.
        fitInView(QRectF(rect()), Qt::KeepAspectRatio);
    }
    emit zoomChanged(m_zoomPercent);
    publishScale();
}

void wxBaseGraphicsView::showPicture(const QPixmap& pixmap)
{
    m_pixmapItem->setPixmap(pixmap);
    m_pixmapItem->setPos(picturePosition(pixmap.width(), pixmap.height()));
    m_pixmapItem->setFlag(QGraphicsItem::ItemIsMovable, false);
    m_pixmapItem->setFlag(QGraphicsItem::ItemIsSelectable, false);
    // A fixed scene rect makes the scroll range and the fit follow the picture's size, not the
    // extent of the shapes.
    if (m_scene)
        m_scene->setSceneRect(pictureSceneRect(pixmap.width(), pixmap.height()));
    publishScale();
}

bool wxBaseGraphicsView::loadImage(const ImageRecord* record)
{
    // In these cases loadDecodedImage returns before it looks at the picture, so the file is not
    // decoded for nothing.
    if (!m_pixmapItem || !record || record->key == m_imageKey)
        return loadDecodedImage(record, DecodedPicture());
    return loadDecodedImage(record, decodePicture(record->path));
}

wxBaseGraphicsView::DecodedPicture wxBaseGraphicsView::decodePicture(const std::string& path)
{
    DecodedPicture out;
    QImageReader reader(QString::fromStdString(path));
    // Applies the orientation stored in the file's metadata, which the reader ignores by default.
    reader.setAutoTransform(true);
    out.image = reader.read();
    if (out.image.isNull()) {
        out.error = reader.errorString();
        return out;
    }
    // In the format a pixmap keeps, so that making the pixmap copies nothing
    // more on the thread that shows it.
    const QImage::Format format =
        out.image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (out.image.format() != format)
        out.image = out.image.convertToFormat(format);
    return out;
}

bool wxBaseGraphicsView::loadDecodedImage(const ImageRecord* record, DecodedPicture picture)
{
    if (!m_pixmapItem)
        return false;
    if (!record) {
        m_pixmapItem->setPixmap(QPixmap());
        return false;
    }
    // Must stay ahead of the null image test: loadImage passes an empty picture for the key
    // already shown, which would otherwise be reported as unreadable and cleared.
    if (record->key == m_imageKey)
        return false;

    if (picture.image.isNull()) {
        // Nothing is shown for a picture that cannot be read, and the same
        // row may be tried again.
        m_imageKey.clear();
        m_pixmapItem->setPixmap(QPixmap());
        m_pixmapItem->setPos(0, 0);
        if (m_scene)
            m_scene->setSceneRect(QRectF());
        const QString message = QStringLiteral("cannot read image");
        consoleLog(QStringLiteral("%1 %2: %3")
                       .arg(message, QString::fromStdString(record->path), picture.error)
                       .toStdString(),
                   3);
        emit imageLoadFailed(message);
        return false;
    }
    m_imageKey = record->key;
    showPicture(QPixmap::fromImage(std::move(picture.image)));
    return true;
}

bool wxBaseGraphicsView::setPixmap(const QPixmap& pixmap)
{
    if (!m_scene)
        return false;
    QGraphicsPixmapItem* picture = nullptr;
    for (QGraphicsItem* item : m_scene->items()) {
        // The exact type match is what permits the static_cast; PictureItem does not override
        // type(), so it matches too.
        if (item->type() == QGraphicsPixmapItem::Type) {
            picture = static_cast<QGraphicsPixmapItem*>(item);
            break;
        }
    }
    if (!picture)
        return false;
    if (pixmap.isNull()) {
        picture->setPixmap(QPixmap());
        return false;
    }
    // From here on the item found is the one that loading, fitting and painting work on.
    m_pixmapItem = picture;
    showPicture(pixmap);
    return true;
}

void wxBaseGraphicsView::clearView()
{
    // Without this, loading the same row again would count as already shown.
    m_imageKey.clear();
    if (!m_scene)
        return;
    m_scene->clearSelection();
    if (m_shapeLayer)
        m_shapeLayer->forgetShapes();
    // Removing items one by one searches the scene's item list each time;
    // clearing the scene with the picture taken out is linear.
    const bool holdsPicture = m_pixmapItem && m_pixmapItem->scene() == m_scene;
    // clear() deletes every item still in the scene; taking the picture out first keeps the item
    // and its pixmap alive until it is added back.
    if (holdsPicture)
        m_scene->removeItem(m_pixmapItem);
    m_scene->clear();
    if (holdsPicture)
        m_scene->addItem(m_pixmapItem);
}

void wxBaseGraphicsView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton) {
        m_panning = true;
        m_panOrigin = event->pos();
        setCursor(Qt::ClosedHandCursor);
    }
    QGraphicsView::mousePressEvent(event);
}

void wxBaseGraphicsView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_panning) {
        // Subtracting the movement makes the picture follow the cursor: dragging 12 pixels right
        // lowers the value by 12. The origin then moves to the current position, so each event
        // adds just its own distance.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() -
                                        (event->x() - m_panOrigin.x()));
        verticalScrollBar()->setValue(verticalScrollBar()->value() -
                                      (event->y() - m_panOrigin.y()));
        m_panOrigin = event->pos();
    }
    QGraphicsView::mouseMoveEvent(event);
}

void wxBaseGraphicsView::mouseReleaseEvent(QMouseEvent* event)
{
    // The end of a pan returns early, so mouseReleased is emitted for the other buttons only.
    if (event->button() == Qt::MiddleButton) {
        m_panning = false;
        setCursor(Qt::ArrowCursor);
        return;
    }
    emit mouseReleased();
    QGraphicsView::mouseReleaseEvent(event);
}

void wxBaseGraphicsView::wheelEvent(QWheelEvent* event)
{
    // Only the sign counts, so one wheel event is one zoom step however large its delta.
    const int dy = event->angleDelta().y();
    if (dy < 0 && m_zoomPercent > kMinZoomPercent)
        scaleView(1.0 / kZoomStep);
    else if (dy > 0 && m_zoomPercent < kMaxZoomPercent)
        scaleView(kZoomStep);
    // Accepted even at a limit, so the wheel neither scrolls this view nor reaches a parent
    // widget.
    event->accept();
}

void wxBaseGraphicsView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Plus) {
        zoomIn();
        return;
    }
    if (event->key() == Qt::Key_Minus) {
        zoomOut();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

} // namespace oxel_gui
