/*
 * Asks which image set receives the selected images and whether the source images go, and answers
 * with a row number. At each selection change updateChecks copies the selection into the model's
 * checks, then slotItemsUpdatedListTo takes back a choice that fell on a closed row and switches
 * the Move button. Rows must be added in the order in which the receiver reads the number back.
 * disableRow comes after the rows are added, as it ignores a row that does not exist yet.
 */
#include "datasets/operations/dialogMoveImages.h"

#include "core/Fonts.h"
#include "datasets/operations/FolderTableParts.h"
#include "gallery/wxFolderTableModel.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxImageButton.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace oxel_train_gui {

using namespace oxel_gui;

dialogMoveImages::dialogMoveImages(QWidget* parent) : QDialog(parent)
{
    loadInterFonts();
    setFixedSize(410, 520);
    setProperty("type", QStringLiteral("import_export_dialog"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 0, 30, 0);
    layout->setSpacing(8);

    m_close = addFolderDialogTitle(this, layout, QStringLiteral("Move Images"));
    m_countLabel = folderDialogCaption(this, QStringLiteral("X Images are selected"));
    layout->addWidget(m_countLabel);
    layout->addSpacing(30);
    layout->addWidget(folderDialogCaption(this, QStringLiteral("Choose a Folder:")));

    m_model = new wxFolderTableModel(this);
    m_table = makeFolderTable(this, m_model, QAbstractItemView::SingleSelection, {40, 250, 80});
    layout->addWidget(m_table);

    m_deleteSources = addFolderDialogOptionAndButtons(this, layout, QStringLiteral("Delete source images"),
                                                      QStringLiteral("Move"), &m_cancel, &m_move);
    m_move->setEnabled(false);
    connect(m_move, &QPushButton::clicked, this, &dialogMoveImages::slotClickedMergeButton);

    // The checks first, then the rules on them.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &dialogMoveImages::updateChecks);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &dialogMoveImages::slotItemsUpdatedListTo);
}

void dialogMoveImages::addImageset(QString name, int imageCount, int imagesetId)
{
    m_model->addImageset(name, imageCount, false, true, imagesetId);
}

void dialogMoveImages::resetTable()
{
    if (m_model->rowCount() > 0)
        m_model->clear();
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->clearSelection();
    m_table->selectionModel()->clear();
    m_move->setEnabled(false);
}

// Closes a row as a target; a number out of range, such as -1, does nothing.
void dialogMoveImages::disableRow(int row)
{
    if (row >= 0 && row < m_model->rowCount())
        m_model->setCheckable(row, false);
}

// A count of 0 rejects the dialog, as there is nothing to move; 1 gets the singular text.
void dialogMoveImages::setSelectedImageCount(int n)
{
    if (n == 0)
        reject();
    m_countLabel->setText(n == 1 ? QStringLiteral("1 image is selected for moving operation")
                                 : QString::number(n) + QStringLiteral(" images are selected for moving operation"));
}

// The table allows a single selected row, so clearing all checks first leaves one check at most.
void dialogMoveImages::updateChecks()
{
    m_model->setAllChecked(false);
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        m_model->setChecked(index.row(), true);
    m_table->viewport()->update();
}

void dialogMoveImages::slotItemsUpdatedListTo(QItemSelection, QItemSelection)
{
    bool anyChecked = false;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (!m_model->isCheckable(row)) {
            // Clearing the selection runs updateChecks and this slot again, nested. That run finds
            // nothing checked, and the outer loop ends with the same result: Move is off.
            if (m_model->isChecked(row))
                m_table->selectionModel()->clear();
            m_model->setChecked(row, false);
        }
        anyChecked = anyChecked || m_model->isChecked(row);
    }
    m_move->setEnabled(anyChecked);
}

// Sends the first checked row, which is the only one, and stops. Direct receivers of the signal
// have run by the time the dialog is accepted.
void dialogMoveImages::slotClickedMergeButton()
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->isChecked(row)) {
            emit signalMoveIsDone(row, m_deleteSources->isChecked());
            break;
        }
    }
    accept();
}

} // namespace oxel_train_gui
