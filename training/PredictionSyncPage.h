#pragma once

class QWidget;

namespace oxel_gui {
class wxVirtualWizard;
}

namespace oxel_train_gui {

class PredictionPage;

// The prediction wizard's "Synchronization" step: sends the chosen imageset
// and its image files (no annotation sets) to the server. Next ("Start
// Prediction") follows the page's runs, its close cross is held while one
// runs, and its notices and SFTP failures reach the screen through the
// prediction page.
// The program hands it to the training screen.
QWidget* makePredictionSyncPage(oxel_gui::wxVirtualWizard* wizard, PredictionPage* page);

} // namespace oxel_train_gui
