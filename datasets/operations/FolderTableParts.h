#pragma once
#include <QAbstractItemView>
#include <QString>

#include <initializer_list>

class QDialog;
class QLabel;
class QTableView;
class QVBoxLayout;
class QWidget;

namespace oxel_gui {
class wxButton;
class wxButtonGreen;
class wxCheckBox;
class wxImageButton;
} // namespace oxel_gui

namespace oxel_train_gui {

// The parts that the imageset table dialogs (move, merge) share.

// The title row: the title label and the close cross, which closes the
// dialog. The title label in *title when asked for.
oxel_gui::wxImageButton* addFolderDialogTitle(QDialog* dialog, QVBoxLayout* layout, const QString& text,
                                              QLabel** title = nullptr);

// A white caption above a table.
QLabel* folderDialogCaption(QWidget* parent, const QString& text);

// A table of imagesets over the model: 180 pixels high, whole rows, no grid,
// per-pixel scrolling, its own header with the section widths given.
QTableView* makeFolderTable(QWidget* parent, QAbstractItemModel* model, QAbstractItemView::SelectionMode mode,
                            std::initializer_list<int> sectionWidths);

// Below the tables: the option's check box, 20 pixels, the row of "Cancel"
// (rejects the dialog) and the green action button, each 156 x 40, and 30
// pixels. Answers the check box.
oxel_gui::wxCheckBox* addFolderDialogOptionAndButtons(QDialog* dialog, QVBoxLayout* layout, const QString& option,
                                                      const QString& action, oxel_gui::wxButton** cancel,
                                                      oxel_gui::wxButtonGreen** actionButton);

} // namespace oxel_train_gui
