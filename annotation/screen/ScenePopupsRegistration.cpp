#include "annotation/screen/ScenePopupsRegistration.h"

#include "annotation/canvas/ScenePanels.h"
#include "annotation/screen/RoiInfoDialog.h"
#include "annotation/screen/RoiStateSelectionDialog.h"

namespace oxel_gui {

void registerAnnotationScenePopups()
{
    // Built without a parent, as frameless tool-tip windows; the screen
    // later makes them its children.
    setScenePopupFactories(
        [](GraphicsScene* scene) -> IRoiStatePicker* {
            return new RoiStateSelectionDialog(scene, nullptr);
        },
        [](GraphicsScene* scene) -> IRoiInfoPopup* { return new RoiInfoDialog(scene, nullptr); });
}

} // namespace oxel_gui
