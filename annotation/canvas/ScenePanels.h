#pragma once
#include <QList>
#include <QModelIndex>

#include <functional>
#include <string>

class QGraphicsItem;
class QWidget;

namespace oxel_gui {

class GraphicsScene;
class IShape;

// What the annotation scene needs of the ROI LIST model. The model itself
// lives with the annotation screen, above the canvas; it implements this
// next to its item-model base, and the scene finds it with dynamic_cast on
// the QObject it was given.
class IRoiListBackend
{
public:
    virtual ~IRoiListBackend() = default;
    // Takes the ROI's row out from under its component, deletes its
    // geometries, roi_states and rois rows, and answers the component's
    // index; invalid (nothing removed) when the ROI or component is not listed.
    virtual QModelIndex removeRoi(std::string roiKey, std::string componentKey,
                                  int componentId, int roiId) = 0;
};

// The state picker pop-up as the scene drives it. The real one is a widget
// of the annotation screen; pickerWidget answers that widget (the screen
// reparents it and connects its signals on the concrete class).
class IRoiStatePicker
{
public:
    virtual ~IRoiStatePicker() = default;
    virtual QWidget* pickerWidget() = 0;
    // Fills the picker with the states of the image's imageset and shows it
    // next to the shape.
    virtual void setItem(IShape* item, int imageId) = 0;
};

// The ROI information pop-up as the scene drives it.
class IRoiInfoPopup
{
public:
    virtual ~IRoiInfoPopup() = default;
    virtual QWidget* popupWidget() = 0;
    virtual void showItem(QGraphicsItem* item, int imageId) = 0;
    virtual void showSelection(QList<QGraphicsItem*> items, int imageId) = 0;
};

// The scene creates its two pop-ups through these factories, with itself
// and no parent, and owns what they answer. The annotation screen installs
// the real ones before it builds its scene; tests install doubles. With no
// factory installed the scene makes inert, hidden stand-ins.
using StatePickerFactory = std::function<IRoiStatePicker*(GraphicsScene*)>;
using InfoPopupFactory = std::function<IRoiInfoPopup*(GraphicsScene*)>;
void setScenePopupFactories(StatePickerFactory picker, InfoPopupFactory info);
StatePickerFactory statePickerFactory();
InfoPopupFactory infoPopupFactory();

} // namespace oxel_gui
