#pragma once

namespace oxel_gui {

// Makes every annotation scene built from now on create the real state
// picker (RoiStateSelectionDialog) and information pop-up (RoiInfoDialog).
// Call on the GUI thread before the annotation screen builds its scene.
void registerAnnotationScenePopups();

} // namespace oxel_gui
