#pragma once
#include "annotation/canvas/IPolygonEditScene.h"
#include "annotation/canvas/IShape.h"
#include "annotation/canvas/wxBaseGraphicsScene.h"

#include <QList>
#include <QModelIndex>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <map>
#include <memory>
#include <string>

class QGraphicsItem;
class QGraphicsPixmapItem;
class QWidget;

namespace oxel_gui {

class CopyOperation;
class DrawOperation;
class GrabCutOperation;
class IMouseOperation;
class IRoiInfoPopup;
class IRoiListBackend;
class IRoiStatePicker;
class IShape;
class PolygonEditOperation;
class RectangleItem;
class SelectOperation;

// The number setOperation takes and currentOperation answers.
enum OperationMode {
    DrawMode = 0,
    SelectMode = 1,
    CopyMode = 2,
    PolygonEditMode = 3,
    GrabCutMode = 4,
};

// Codes of the draw button's menu.
enum DrawShape {
    DrawRectangle = 0,
    DrawPolygon = 1,
    DrawWholeImage = 2,
    DrawAutoPolygon = 3,
};

// The scene of the annotation canvas: the picture, the ROI shapes of one
// image, the five mouse operations and the two ROI pop-ups. It routes mouse
// and key events to the active operation and reports every change by its
// signals; the annotation screen turns them into undo commands.
class GraphicsScene : public wxBaseGraphicsScene, public IPolygonEditScene
{
    Q_OBJECT
public:
    // roiListModel: the ROI LIST model (it implements IRoiListBackend).
    explicit GraphicsScene(QObject* roiListModel, QObject* parent = nullptr);
    ~GraphicsScene() override;

    // Switches the active operation; shape is the draw code (-1 when not
    // drawing). The mode already active is left as it is.
    void setOperation(int mode, int shape = -1);
    OperationMode currentOperation() const;
    // The draw button or one of its menu entries.
    void drawChecked(bool checked, int shape);
    // Takes the shape out of the scene (the caller keeps the item); with
    // removeFromList its ROI leaves the ROI list and local.db.
    void removeShape(QGraphicsItem* item, bool removeFromList);
    // Union of the selected shapes' scene rectangles, whole-image rectangles
    // left out; (0, 0, 0, 0) when none.
    QRectF selectedItemsBoundingRect() const;

    void setImageId(int id) { m_imageId = id; }
    int imageId() const { return m_imageId; }
    void setWholeImageItem(RectangleItem* item);
    RectangleItem* wholeImageItem() const { return m_wholeImageItem; }

    // The pop-ups; none once a pop-up went with a parent widget it was given.
    IRoiStatePicker* roiStateSelectionDialog() const;
    IRoiInfoPopup* roiInfoDialog() const;
    QObject* roiListModel() const { return m_roiListModel; }

    // Clears the per-image state before another image is shown.
    void resetForNewImage();
    // Drops a shape that is being drawn.
    void cancelDrawing();
    // Stores the selected shapes' geometry and announces the old texts.
    void commitMovedShapes();
    // Whether a scene point lies on the picture (border included); a point
    // outside ends a band or a rectangle being drawn.
    bool isInsideImage(QPointF p);
    // Select mode with movable and selectable shapes.
    void enterSelect();
    // Moves every selected item by (dx, dy) scene units, then commits.
    void nudgeSelected(double dx, double dy);

    // The picture item, or none.
    QGraphicsPixmapItem* pictureItem() const;
    int drawShape() const { return m_drawShape; }
    IMouseOperation* activeOperation() const { return m_activeOperation; }
    DrawOperation* drawOperation() const { return m_drawOperation.get(); }
    SelectOperation* selectOperation() const { return m_selectOperation.get(); }
    PolygonEditOperation* polygonEditOperation() const { return m_polygonEditOperation.get(); }
    CopyOperation* copyOperation() const { return m_copyOperation.get(); }
    GrabCutOperation* grabCutOperation() const { return m_grabCutOperation.get(); }

    // Hides the state picker (and, with info, the info pop-up).
    void hidePopups(bool info);

    // IPolygonEditScene
    void emitEnableNodeDeleteButton(bool enable) override;
    void emitPolygonNodeCommand(IShape* item, std::string oldWkt) override;

signals:
    void newItemAdded(IShape* item);
    void newRoiAddedToBackend(QString roi_key);
    void leftPolygonEditingMode();
    void enablePolygonEditingMode(bool enable);
    void enableNodeDeleteButton(bool enable);
    void polygonEditKeyPressed();
    void mouseCoordinateChanged(QPointF pos);
    void clearUndoRedoStack();
    void roiDeleted(const QModelIndex& parent);
    void wholeImageRoiSet(bool state);
    void signalWholeImageDeleted();
    void deleteSelectedItems();
    void clearUndoStack();
    void resetView();
    void itemWktChange(QList<QGraphicsItem*> itemList, std::map<std::string, std::string> oldWkt);
    void polygonNodeCommand(IShape* item, std::string oldWkt);
    void showNotification(QString message, int duration);
    void requestLockScreen(bool lock);
    void grabCutCancelled();

public slots:
    void pointerChecked(bool checked);
    void polygonEditChecked(bool checked);
    void onDeleteWholeRoi();
    void onDeleteWholeRoiIfNoStateSelected();
    void slotShowRoiFillings(bool show);
    void slotShowRoiInfo(bool checked);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void leaveActiveOperation();
    void toDrawOperation(int shape);
    void enterCopy();
    void enterPolygonEdit();
    void enterGrabCut();
    void setItemFlags(int mode);
    void createWholeImageItem();
    void deleteWholeImageItem();
    bool onPicture(QPointF p) const;
    void releasePopups();

    QObject* m_roiListModel = nullptr;
    IRoiStatePicker* m_stateSelectionDialog = nullptr;
    IRoiInfoPopup* m_infoDialog = nullptr;
    // Pop-ups that are their own widget may be deleted with a parent the
    // screen gave them; these tell whether they still exist.
    QPointer<QWidget> m_pickerWidget;
    QPointer<QWidget> m_infoWidget;
    bool m_pickerIsWidget = false;
    bool m_infoIsWidget = false;

    int m_drawShape = 1;
    std::unique_ptr<DrawOperation> m_drawOperation;
    std::unique_ptr<SelectOperation> m_selectOperation;
    std::unique_ptr<PolygonEditOperation> m_polygonEditOperation;
    std::unique_ptr<CopyOperation> m_copyOperation;
    std::unique_ptr<GrabCutOperation> m_grabCutOperation;
    IMouseOperation* m_activeOperation = nullptr;
    RectangleItem* m_wholeImageItem = nullptr;
    int m_imageId = -1;
    bool m_shapesMoved = false;
    bool m_pressedWithSelection = false;
    bool m_grabCutLinked = false;
};

} // namespace oxel_gui
