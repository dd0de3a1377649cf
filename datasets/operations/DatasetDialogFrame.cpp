/*
 * Sets up the shared outer part of a dataset dialog and returns pointers to its pieces. The caller
 * adds its own rows to the returned layout and connects the close button, which does nothing until
 * then.
 */
#include "datasets/operations/DatasetDialogFrame.h"
#include "core/Fonts.h"
#include "widgets/DialogPlacement.h"
#include "widgets/wxImageButton.h"

#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>

namespace oxel_train_gui {

namespace {

constexpr int kDialogWidth = 590;

} // namespace

DatasetDialogFrame buildDatasetDialogFrame(QDialog* dialog, int height, const QString& title)
{
    // Comes before the title's font is built, which asks for "Inter" by name.
    loadInterFonts();
    // On a low screen (1366 x 768) the dialog takes the room below the
    // window's title bar, so that its buttons stay in view; its pages scroll.
    oxel_gui::fitDialogToRoom(dialog, QSize(kDialogWidth, height));
    dialog->setProperty("type", QStringLiteral("import_export_dialog"));
    // This replaces all window flags. Without a system frame there is no native title bar, so the
    // title row below takes its place.
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    DatasetDialogFrame frame;
    // Installs itself as the dialog's layout, so the dialog must not have one yet.
    frame.layout = new QVBoxLayout(dialog);
    frame.layout->setContentsMargins(30, 10, 30, 10);
    frame.layout->setSpacing(3);

    auto* titleRow = new QHBoxLayout();
    titleRow->setContentsMargins(0, 0, 0, 0);
    frame.title = new QLabel(title, dialog);
    frame.title->setFont(QFont(QStringLiteral("Inter"), 20));
    frame.title->setMinimumHeight(85);
    frame.title->setProperty("type", QStringLiteral("select_format"));
    // Made without a parent; adding its row to the dialog's layout gives it one, and the dialog
    // then deletes it.
    frame.close = new oxel_gui::wxImageButton(QSize(36, 36), QStringLiteral(":/Main/Assets/Icons/Main/close.svg"),
                                              QStringLiteral(":/Main/Assets/Icons/Main/close_hover.svg"), QString(),
                                              QSize(24, 24));
    titleRow->addWidget(frame.title);
    titleRow->addStretch();
    titleRow->addWidget(frame.close);
    frame.layout->addLayout(titleRow);
    frame.layout->addSpacing(10);
    return frame;
}

} // namespace oxel_train_gui
