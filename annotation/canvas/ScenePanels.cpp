#include "annotation/canvas/ScenePanels.h"

namespace oxel_gui {

namespace {
// Set on the GUI thread before any scene is built.
StatePickerFactory g_pickerFactory;
InfoPopupFactory g_infoFactory;
} // namespace

void setScenePopupFactories(StatePickerFactory picker, InfoPopupFactory info)
{
    g_pickerFactory = std::move(picker);
    g_infoFactory = std::move(info);
}

StatePickerFactory statePickerFactory() { return g_pickerFactory; }
InfoPopupFactory infoPopupFactory() { return g_infoFactory; }

} // namespace oxel_gui
