#pragma once
#include "annotation/canvas/wxBaseGraphicsView.h"

namespace oxel_gui {

class GraphicsScene;

// The view of the annotation canvas: the picture view with its dark look,
// Ctrl+wheel zoom, plain wheel scrolling, and the clear-and-load steps the
// annotation screen uses when it changes images.
class GraphicsView : public wxBaseGraphicsView
{
    Q_OBJECT
public:
    // The middle argument is not used.
    GraphicsView(GraphicsScene* scene, QObject* unused, QWidget* parent);

    // Hide the state picker first, then load as the base view does. A
    // picture that cannot be read answers false.
    bool loadImage(const ImageRecord* record);
    bool setPixmap(const QPixmap& pixmap);
    GraphicsScene* annotationScene() const { return m_annotationScene; }

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    // Clears the canvas for another image; floating copies stay.
    void clearView();

private:
    GraphicsScene* m_annotationScene = nullptr;
};

} // namespace oxel_gui
