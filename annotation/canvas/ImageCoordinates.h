#pragma once
#include <QPoint>
#include <QPointF>
#include <QRect>

class QGraphicsItem;
class QGraphicsScene;

// The one mapping between scene coordinates and image pixels of the canvas.
// A picture of w x h pixels lies at (-(w div 2), -(h div 2)), one scene unit
// per pixel, so an image pixel is the scene point plus (w div 2, h div 2).
// The halves are whole numbers for odd sizes too: the view, the shapes and
// every image operation use these functions and never exact halves.
namespace oxel_gui {

// Horizontal scale of the annotation view's transform (1.0 at 100 %). Shapes
// divide their on-screen tolerances by it.
extern double currentViewScale;

// n screen pixels as scene units at the current zoom; a zero or negative
// scale counts as 1.
double sceneLength(double screenPixels);

// (w div 2, h div 2).
QPoint imageHalfSize(int width, int height);

// The halves of the topmost picture (QGraphicsPixmapItem) of the given scene,
// or of the item's own scene when none is given; (0, 0) when there is no
// scene or no picture (a half width of 0 means no picture is shown).
QPoint imageHalfSize(const QGraphicsItem* item, const QGraphicsScene* scene = nullptr);

// The picture's scene rectangle in the scene of the item (or the given
// scene); empty at (0, 0) when there is none.
QRect pictureSceneRect(const QGraphicsItem* item, const QGraphicsScene* scene = nullptr);

// Where the picture item sits and the scene rectangle it spans.
QPoint picturePosition(int width, int height);
QRect pictureSceneRect(int width, int height);

QPointF sceneToImagePixel(const QPointF& scenePoint, const QPoint& half);
QPointF imagePixelToScene(const QPointF& pixel, const QPoint& half);

} // namespace oxel_gui
