#pragma once
#include <QString>

class QDialog;
class QLabel;
class QVBoxLayout;

namespace oxel_gui {
class wxImageButton;
}

namespace oxel_train_gui {

// The frame the dataset dialogs share: a frameless dialog of fixed size (its
// height capped to the screen's), its column layout and the title row with
// the close button.
struct DatasetDialogFrame
{
    QVBoxLayout* layout = nullptr;
    QLabel* title = nullptr;
    oxel_gui::wxImageButton* close = nullptr;
};

DatasetDialogFrame buildDatasetDialogFrame(QDialog* dialog, int height, const QString& title);

} // namespace oxel_train_gui
