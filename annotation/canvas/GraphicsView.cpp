/*
 * Displays the annotation scene, sends wheel events to the scroll bars or, with Ctrl held, to the
 * base view, and can strip the scene of its shapes. Loading a picture hides the scene's state
 * picker first and leaves the rest to the base class. The image key ties loading and clearing
 * together: clearing empties it, so the same record no longer counts as already shown.
 */
#include "annotation/canvas/GraphicsView.h"

#include "annotation/canvas/CopiedPolygonItem.h"
#include "annotation/canvas/CopiedRectangleItem.h"
#include "annotation/canvas/DrawOperation.h"
#include "annotation/canvas/GrabCutOperation.h"
#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/PolygonEditOperation.h"
#include "annotation/canvas/PolygonItem.h"
#include "annotation/canvas/ScenePanels.h"
#include "annotation/canvas/SelectOperation.h"

#include <QCoreApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QScrollBar>
#include <QWheelEvent>

namespace oxel_gui {

namespace {

// In a Qt style sheet the "::" of a namespaced class is written "--", so the first selector must
// follow the class if its namespace or name changes.
const char* const kViewStyle =
    "oxel_gui--GraphicsView { border: none; }"
    "QScrollBar:vertical { width: 10px; background: #1a1d21; margin: 0px; }"
    "QScrollBar::handle:vertical { background: #4a4d52; min-height: 30px; border-radius: 5px; }"
    "QScrollBar::handle:vertical:hover { background: #6a6d72; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { border: none; background: none; }"
    "QScrollBar:horizontal { height: 10px; background: #1a1d21; margin: 0px; }"
    "QScrollBar::handle:horizontal { background: #4a4d52; min-width: 30px; border-radius: 5px; }"
    "QScrollBar::handle:horizontal:hover { background: #6a6d72; }"
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { border: none; background: none; }"
    "QAbstractScrollArea::corner { background: #1a1d21; border: none; }";

} // namespace

GraphicsView::GraphicsView(GraphicsScene* scene, QObject*, QWidget* parent)
    : wxBaseGraphicsView(scene, parent), m_annotationScene(scene)
{
    if (m_annotationScene && parent) {
        if (IRoiStatePicker* picker = m_annotationScene->roiStateSelectionDialog()) {
            if (QWidget* w = picker->pickerWidget()) {
                const bool hidden = w->isHidden();
                // setParent hides a widget, hence the state read before and restored after. The
                // new parent also deletes the picker with itself.
                w->setParent(parent);
                w->setVisible(!hidden);
            }
        }
    }
    setViewportUpdateMode(QGraphicsView::BoundingRectViewportUpdate);
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    setScene(m_annotationScene);
    setRenderHint(QPainter::Antialiasing, true);
    setMinimumSize(400, 400);
    if (parent)
        resize(parent->size());
    setBackgroundBrush(QBrush(QColor(26, 29, 33)));
    setStyleSheet(kViewStyle);
    installEventFilter(this);
    viewport()->installEventFilter(this);
    setMouseTracking(true);
}

bool GraphicsView::loadImage(const ImageRecord* record)
{
    if (m_annotationScene)
        m_annotationScene->hidePopups(false);
    if (wxBaseGraphicsView::loadImage(record))
        return true;
    // The picture already shown counts as loaded; only a missing record or
    // an unreadable file leaves nothing to annotate.
    return record && !m_imageKey.empty() && record->key == m_imageKey;
}

bool GraphicsView::setPixmap(const QPixmap& pixmap)
{
    if (m_annotationScene)
        m_annotationScene->hidePopups(false);
    return wxBaseGraphicsView::setPixmap(pixmap);
}

bool GraphicsView::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on both the view and its viewport and takes the wheel event before either
    // handles it.
    if (event->type() == QEvent::Wheel && (watched == this || watched == viewport())) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // Nothing here sets the anchor back, so the constructor's centre anchor holds only
            // until the first Ctrl+wheel.
            setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
            wxBaseGraphicsView::wheelEvent(wheel);
        } else if (wheel->pixelDelta().x() != 0 || wheel->angleDelta().x() != 0) {
            // Any horizontal part decides: an angle delta of (15, 120) goes to the horizontal bar,
            // (0, 120) to the vertical one.
            QCoreApplication::sendEvent(horizontalScrollBar(), wheel);
        } else {
            QCoreApplication::sendEvent(verticalScrollBar(), wheel);
        }
        return true;
    }
    return wxBaseGraphicsView::eventFilter(watched, event);
}

void GraphicsView::clearView()
{
    // Cleared ahead of the scene check, so the key is dropped even without a scene.
    m_imageKey.clear();
    if (!m_annotationScene)
        return;
    GraphicsScene* scene = m_annotationScene;
    scene->resetForNewImage();
    scene->cancelDrawing();
    scene->clearSelection();
    // Items the operations hold themselves (the band, the hint) stay theirs.
    const QGraphicsItem* band = scene->selectOperation()->rubberBand();
    const QGraphicsItem* hint = scene->grabCutOperation()->hintItem();
    // items() returns a separate list, so removing items from the scene does not disturb the loop.
    const QList<QGraphicsItem*> all = scene->items();
    for (QGraphicsItem* item : all) {
        if (item == m_pixmapItem || item->type() == QGraphicsPixmapItem::Type)
            continue;
        // A child item is deleted by its parent's destructor, so only top-level items are deleted
        // here.
        if (item == band || item == hint || item->parentItem())
            continue;
        if (dynamic_cast<CopiedPolygonItem*>(item) || dynamic_cast<CopiedRectangleItem*>(item))
            continue;
        // Both operations must drop their pointers while the item still exists; for anything but a
        // polygon the cast passes null.
        scene->drawOperation()->forget(item);
        scene->polygonEditOperation()->forget(dynamic_cast<PolygonItem*>(item));
        // removeItem hands ownership to the caller, which is why the delete follows.
        scene->removeItem(item);
        delete item;
    }
}

} // namespace oxel_gui
