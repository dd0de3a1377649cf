#pragma once
#include <QList>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QAbstractButton;
class QPushButton;
class QUndoStack;

namespace oxel_gui {
class GraphicsScene;
class GraphicsView;
class wxIconButton;
class wxMenu;
class wxTextButton;
class wxToolTip;
} // namespace oxel_gui

namespace oxel_train_gui {

// The toolbar row above the canvas: previous and next with the image
// counter, the select and draw tools with the shape menu, undo and redo, the
// polygon, node, whole-image and ROI-info tools, the status tag and the zoom
// read-out with its menu. It keeps the draw shape and the rules a GenAI
// imageset puts on the shapes; what the buttons start is connected by the
// parts that own those actions.
class AnnotationToolbar : public QWidget
{
    Q_OBJECT
public:
    // The tool tips and menus are children of tipHost (the screen), so they
    // show over the whole screen.
    AnnotationToolbar(QWidget* tipHost, QWidget* parent);

    // The tools drive the scene; the scene's mode changes come back to them.
    void connectCanvas(oxel_gui::GraphicsScene* scene, oxel_gui::GraphicsView* view);
    void connectUndoStack(QUndoStack* stack);

    // "n/m": the position of the shown image (1-based) and the list size.
    void showCounter(int position, int count);
    // The zoom percent truncated toward zero.
    void showZoom(double scale);
    // The draw shapes and the status tag allowed for an imageset's usage type.
    void applyUsageType(int usageType);
    // Takes the shape menu's choice: the draw icon changes and Draw is checked.
    void chooseDrawShape(int shape);

    int drawShape() const { return m_drawShape; }
    void setDrawShape(int shape) { m_drawShape = shape; }

    static void setCheckedQuietly(QAbstractButton* button, bool checked);

    oxel_gui::wxIconButton* previousTool() const { return previousButton; }
    oxel_gui::wxIconButton* nextTool() const { return nextButton; }
    oxel_gui::wxIconButton* selectTool() const { return selectButton; }
    oxel_gui::wxIconButton* drawTool() const { return drawButton; }
    oxel_gui::wxIconButton* shapeTool() const { return shapeButton; }
    oxel_gui::wxIconButton* undoTool() const { return undoButton; }
    oxel_gui::wxIconButton* redoTool() const { return redoButton; }
    oxel_gui::wxIconButton* editPolygonTool() const { return editPolygonButton; }
    oxel_gui::wxIconButton* deleteNodeTool() const { return deleteNodeButton; }
    oxel_gui::wxIconButton* deleteWholeImageRoiTool() const { return deleteWholeImageRoiButton; }
    oxel_gui::wxIconButton* roiInfoTool() const { return roiInfoButton; }
    oxel_gui::wxIconButton* zoomMenuTool() const { return zoomMenuButton; }
    oxel_gui::wxTextButton* zoomText() const { return zoomButton; }
    QLabel* counter() const { return counterLabel; }
    QLabel* statusIcon() const { return statusIconLabel; }
    oxel_gui::wxMenu* shapeMenu() const { return m_shapeMenu; }
    oxel_gui::wxMenu* zoomMenu() const { return m_zoomMenu; }

private:
    void buildButtons(QWidget* tipHost);
    void buildMenus(QWidget* host);

    int m_drawShape = 0;
    oxel_gui::GraphicsScene* m_scene = nullptr;
    oxel_gui::wxIconButton* previousButton = nullptr;
    oxel_gui::wxIconButton* nextButton = nullptr;
    oxel_gui::wxIconButton* selectButton = nullptr;
    oxel_gui::wxIconButton* drawButton = nullptr;
    oxel_gui::wxIconButton* shapeButton = nullptr;
    oxel_gui::wxIconButton* undoButton = nullptr;
    oxel_gui::wxIconButton* redoButton = nullptr;
    oxel_gui::wxIconButton* editPolygonButton = nullptr;
    oxel_gui::wxIconButton* deleteNodeButton = nullptr;
    oxel_gui::wxIconButton* deleteWholeImageRoiButton = nullptr;
    oxel_gui::wxIconButton* roiInfoButton = nullptr;
    oxel_gui::wxIconButton* zoomMenuButton = nullptr;
    oxel_gui::wxTextButton* zoomButton = nullptr;
    QButtonGroup* toolGroup = nullptr;
    QLabel* counterLabel = nullptr;
    QLabel* statusIconLabel = nullptr;
    oxel_gui::wxMenu* m_shapeMenu = nullptr;
    oxel_gui::wxMenu* m_zoomMenu = nullptr;
    QList<oxel_gui::wxToolTip*> toolTips;
};

} // namespace oxel_train_gui
