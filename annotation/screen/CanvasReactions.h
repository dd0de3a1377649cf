#pragma once
#include <QObject>
#include <QPointF>
#include <QString>

namespace oxel_train_gui {

struct AnnotationParts;

// How the canvas and the panels follow each other: the scene's selection
// and the ROI LIST's selection in step, new ROIs in the list, Show
// Annotations and Show Fillings, the mouse position read-out, the ROI-info
// tool, and the shape and zoom menus.
class CanvasReactions : public QObject
{
    Q_OBJECT
public:
    CanvasReactions(const AnnotationParts& parts, QObject* parent);

    void setCtrlPressed(bool pressed) { ctrlPressed = pressed; }
    bool isCtrlPressed() const { return ctrlPressed; }

    void onShapeMenuRequested();
    void onZoomMenuRequested();

private:
    void onSceneSelectionChanged();
    void followSceneSelection();
    void onRoiListSelectionChanged();
    void onNewRoiAddedToBackend(QString roi_key);
    void onShowAnnotationsClicked(bool checked);
    void onMouseCoordinateChanged(QPointF pos);
    void onEnableRoiInfoDialog(bool enable);
    void setPolygonEditOffered(bool offered);

    const AnnotationParts& m_parts;
    bool selectionPending = false;
    bool ctrlSelectionPending = false;
    bool ctrlPressed = false;
    bool zoomHintPending = true;
};

} // namespace oxel_train_gui
