#pragma once
#include "storage/Records.h"

#include <QObject>
#include <QPixmap>
#include <QString>

#include <string>

class QGraphicsItem;
class QKeyEvent;
class QWidget;

namespace oxel_gui {
class GraphicsScene;
class GraphicsView;
class IShape;
class RoiInfoDialog;
class RoiListModel;
class RoiStateSelectionDialog;
} // namespace oxel_gui

namespace oxel_train_gui {

class AnnotationNotices;

// The canvas of the annotation screen: the annotation scene and its view in
// their container, the two scene pop-ups made children of the screen, and
// what the screen does with shapes: building them from ROI rows, finding
// them by key, colouring and showing them.
class AnnotationCanvas : public QObject
{
    Q_OBJECT
public:
    // The scene and view are built on the ROI LIST model with the workspace
    // page as parent; the pop-ups become children of the screen, which also
    // filters the state picker's events.
    AnnotationCanvas(oxel_gui::RoiListModel* roiList, QWidget* workspace, QWidget* screen,
                     AnnotationNotices* notices);

    oxel_gui::GraphicsScene* scene() const { return m_scene; }
    oxel_gui::GraphicsView* view() const { return m_view; }
    QWidget* container() const { return m_container; }
    // The pop-ups as the concrete classes; null when stand-ins were made.
    oxel_gui::RoiStateSelectionDialog* statePicker() const;
    oxel_gui::RoiInfoDialog* infoPopup() const;

    // Picture.
    void clear();
    void showNoPicture();
    void showPicture(const QPixmap& pixmap);
    void fitPicture();
    void setImageId(int imageId);
    void publishViewScale();

    // Modes and keys.
    void selectAllShapes();
    void switchToSelect();
    // Leaves copy mode for select mode; the screen is repainted.
    void leaveCopyMode();
    void sendKeyPress(QKeyEvent* event);
    void sendKeyRelease(QKeyEvent* event);
    void hideStatePicker();
    void raiseStatePicker();
    void clearSelection();

    // Shapes.
    // A shape for the ROI row from its last geometry row ("rect" or "poly"),
    // in its state's colour at alpha 128 (grey without a state); none for
    // any other geometry. A whole-image rectangle becomes the scene's
    // whole-image item.
    oxel_gui::IShape* createShape(const RoiRecord& roi);
    // The first shape whose ROI key is key; none for "".
    oxel_gui::IShape* findShape(const std::string& key) const;
    bool anyShapeVisible() const;
    // Every shape of a state id takes the colour.
    void recolourState(int stateId, const QColor& color);
    // Every shape takes its stored state's colour; without a link it turns
    // grey when greyWithoutState is set.
    void recolourFromStore(bool greyWithoutState);
    // The ROI keys of the selected shapes, in the scene's selection order.
    std::vector<std::string> selectedRoiKeys() const;
    // Shows or hides everything on the canvas except the picture.
    void setAnnotationsVisible(bool visible);

private:
    void setUpPopups(QWidget* screen);

    oxel_gui::GraphicsScene* m_scene = nullptr;
    oxel_gui::GraphicsView* m_view = nullptr;
    QWidget* m_container = nullptr;
    QWidget* m_screen = nullptr;
};

} // namespace oxel_train_gui
