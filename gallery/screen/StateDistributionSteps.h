#pragma once
#include <functional>

class QWidget;

namespace oxel_gui {
class wxVirtualWizard;
} // namespace oxel_gui

namespace oxel_train_gui {

class GalleryScreen;

// The two pages of the gallery's "State Distribution" wizard are the
// training wizard's annotation-set picker and distribution chart. The
// training library sits above the gallery, so the program hands them in.
struct StateDistributionSteps
{
    QWidget* selection = nullptr;     // "Select Annotation Set"
    QWidget* distribution = nullptr;  // "State Distribution"
    // Before each run: the picker checks the set for no training at all.
    std::function<void()> beforeRun;
    // When the wizard has finished, before it restarts.
    std::function<void()> afterRun;
};

// Builds both pages with the screen as parent and connects their signals to
// the wizard and to the screen; the screen is constructed with it.
using StateDistributionStepsMaker =
    std::function<StateDistributionSteps(GalleryScreen* screen, oxel_gui::wxVirtualWizard* wizard)>;

} // namespace oxel_train_gui
