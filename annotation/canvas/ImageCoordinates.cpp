#include "annotation/canvas/ImageCoordinates.h"

#include <QDebug>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>

namespace oxel_gui {

double currentViewScale = 1.0;

double sceneLength(double screenPixels)
{
    const double s = currentViewScale > 0.0 ? currentViewScale : 1.0;
    return screenPixels / s;
}

QPoint imageHalfSize(int width, int height)
{
    return QPoint(width / 2, height / 2);
}

namespace {

// The picture of the scene, or none after the debug line.
const QGraphicsPixmapItem* findPicture(const QGraphicsItem* item, const QGraphicsScene* scene)
{
    if (!scene && item)
        scene = item->scene();
    if (!scene) {
        qDebug() << "No scene!";
        return nullptr;
    }
    // The picture is normally the scene's one pixmap item. Should there be
    // several, the one stacked highest counts (higher z, or met later).
    // The walk is linear: the canvas scene keeps no index to sort by.
    const QGraphicsPixmapItem* picture = nullptr;
    const QList<QGraphicsItem*> items = scene->items();
    for (const QGraphicsItem* candidate : items) {
        if (candidate->type() != QGraphicsPixmapItem::Type)
            continue;
        if (!picture || candidate->zValue() >= picture->zValue())
            picture = static_cast<const QGraphicsPixmapItem*>(candidate);
    }
    if (!picture)
        qDebug() << "Warning: no image item found";
    return picture;
}

} // namespace

QPoint imageHalfSize(const QGraphicsItem* item, const QGraphicsScene* scene)
{
    const QGraphicsPixmapItem* picture = findPicture(item, scene);
    if (!picture)
        return QPoint(0, 0);
    return imageHalfSize(picture->pixmap().width(), picture->pixmap().height());
}

QRect pictureSceneRect(const QGraphicsItem* item, const QGraphicsScene* scene)
{
    const QGraphicsPixmapItem* picture = findPicture(item, scene);
    if (!picture)
        return QRect();
    return pictureSceneRect(picture->pixmap().width(), picture->pixmap().height());
}

QPoint picturePosition(int width, int height)
{
    return -imageHalfSize(width, height);
}

QRect pictureSceneRect(int width, int height)
{
    return QRect(picturePosition(width, height), QSize(width, height));
}

QPointF sceneToImagePixel(const QPointF& scenePoint, const QPoint& half)
{
    return scenePoint + QPointF(half);
}

QPointF imagePixelToScene(const QPointF& pixel, const QPoint& half)
{
    return pixel - QPointF(half);
}

} // namespace oxel_gui
