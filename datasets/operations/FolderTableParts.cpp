/*
 * Builds the widgets that the imageset table dialogs have in common, from the title row down to
 * the buttons. Each function makes its widgets, sets their look and leaves ownership to the Qt
 * parent. The functions with a layout argument append to it, so the order of the calls is the
 * order on screen. The caller still has to connect the action button.
 */
#include "datasets/operations/FolderTableParts.h"

#include "core/Fonts.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxImageButton.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace oxel_train_gui {

oxel_gui::wxImageButton* addFolderDialogTitle(QDialog* dialog, QVBoxLayout* layout, const QString& text,
                                              QLabel** title)
{
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* label = new QLabel(text, dialog);
    label->setMinimumHeight(85);
    label->setStyleSheet(QStringLiteral("color: white; font: 12pt 'Inter'; font-weight: 600;"));
    row->addWidget(label);
    auto* close = new oxel_gui::wxImageButton(QSize(24, 24), QStringLiteral(":/Main/Assets/Icons/Main/close.svg"),
                                              QStringLiteral(":/Main/Assets/Icons/Main/close_hover.svg"), QString(),
                                              QSize(36, 36));
    // Closing goes through QWidget::close, so the dialog's closeEvent can still refuse it.
    QObject::connect(close, &QToolButton::clicked, dialog, &QWidget::close);
    row->addWidget(close);
    layout->addLayout(row);
    // Only a caller that wants to change the text later passes a pointer; null is allowed here.
    if (title)
        *title = label;
    return close;
}

QLabel* folderDialogCaption(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: white;"));
    label->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 10));
    // Takes the full width but keeps its own height, so spare room does not spread the caption
    // away from its table.
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return label;
}

QTableView* makeFolderTable(QWidget* parent, QAbstractItemModel* model, QAbstractItemView::SelectionMode mode,
                            std::initializer_list<int> sectionWidths)
{
    auto* table = new QTableView(parent);
    // The view does not take ownership, so the model has to be kept alive by the caller. It is set
    // before the header is replaced, because the new header takes its sections from the view's
    // model.
    table->setModel(model);
    table->setIconSize(QSize(32, 32));
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    table->setFixedHeight(180);
    table->setSelectionMode(mode);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Without focus the arrow keys do not move the selection; rows are chosen with the mouse.
    table->setFocusPolicy(Qt::NoFocus);
    table->setAlternatingRowColors(false);
    table->setShowGrid(false);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->verticalScrollBar()->setSingleStep(6);
    // A selected row gets the same colour as the background, so the selection is not visible
    // through the row colour.
    table->setStyleSheet(QStringLiteral("QTableView::item:selected { background-color: rgb(34, 37, 41); } "
                                        "QTableView {background-color: rgb(34, 37, 41);}"));
    auto* header = new QHeaderView(Qt::Horizontal, table);
    // The table deletes its former header and takes over this one, which is not clickable by
    // default, so a click on it selects no column.
    table->setHorizontalHeader(header);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setFixedHeight(34);
    header->setStyleSheet(QStringLiteral(" QHeaderView::section{ color: rgb(130,130,130); font: 8pt 'Inter'; "
                                         "font-weight: 500; }"));
    int section = 0;
    // The first width goes to column 0, the second to column 1, and so on; columns beyond the list
    // are not given one.
    for (int width : sectionWidths)
        header->resizeSection(section++, width);
    table->verticalHeader()->hide();
    return table;
}

// cancel and actionButton are written without a check and must not be null, unlike the title
// pointer of addFolderDialogTitle.
oxel_gui::wxCheckBox* addFolderDialogOptionAndButtons(QDialog* dialog, QVBoxLayout* layout, const QString& option,
                                                      const QString& action, oxel_gui::wxButton** cancel,
                                                      oxel_gui::wxButtonGreen** actionButton)
{
    auto* box = new oxel_gui::wxCheckBox(dialog, option);
    box->setMinimumHeight(30);
    box->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 10));
    box->setSizePolicy(QSizePolicy::Expanding, box->sizePolicy().verticalPolicy());
    layout->addWidget(box);
    layout->addSpacing(20);

    auto* buttons = new QHBoxLayout();
    *cancel = new oxel_gui::wxButton(dialog, QStringLiteral("Cancel"));
    (*cancel)->setProperty("type", QStringLiteral("transparent_button"));
    (*cancel)->setFixedSize(156, 40);
    *actionButton = new oxel_gui::wxButtonGreen(action, dialog);
    (*actionButton)->setFixedSize(156, 40);
    // Cancel is complete with this connection; the action button is left unconnected for the
    // caller.
    QObject::connect(*cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(*cancel);
    buttons->addWidget(*actionButton);
    layout->addLayout(buttons);
    layout->addSpacing(30);
    return box;
}

} // namespace oxel_train_gui
