/*
 * Lets the user pick source image sets and one output in two parallel tables, then has a worker
 * thread merge them. Row i stands for the same image set in both tables and in m_keys, so rows and
 * keys must be filled in the same order, after resetTables. A selection change is first mirrored
 * into the model's checks; the rules then run on those checks and switch the Merge button. The
 * click turns checked rows into keys and emits startMerge, and the worker's answers go out again
 * through the dialog's own signals.
 */
#include "datasets/operations/dialogMergeDataset.h"

#include "core/Fonts.h"
#include "core/JobConnect.h"
#include "core/Log.h"
#include "datasets/operations/FolderTableParts.h"
#include "gallery/GalleryStore.h"
#include "gallery/wxFolderTableModel.h"
#include "gallery/wxGalleryFolder.h"
#include "widgets/DialogPlacement.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxImageButton.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace oxel_train_gui {

using namespace oxel_gui;

MergeWorker::MergeWorker(QObject* parent) : QObject(parent) {}

// Runs in the worker's thread and blocks it until mergeImagesets returns. The lock request goes
// out before the work starts, and the done signal after it with the report's result.
void MergeWorker::onStartMerge(QStringList sourceKeys, QString outputKey, bool isDeleteSourceFolder)
{
    emit signalRequestLockScreen(true);
    // Handles the events of the calling thread, which here is the worker's and not the GUI's.
    QCoreApplication::processEvents();
    std::vector<std::string> keys;
    for (const QString& key : sourceKeys)
        keys.push_back(key.toStdString());
    const MergeReport report =
        mergeImagesets(keys, outputKey.toStdString(), isDeleteSourceFolder,
                       [this](const QString& status, int done, int total) {
                           // Progress goes out as a fraction: 3 of 12 gives 0.25. The casts come
                           // before the division, as whole numbers would give 0 there.
                           emit signalDisplayNotificationWithPercentage(status, QString(),
                                                                        float(done) / float(total), 2);
                           QCoreApplication::processEvents();
                       });
    verboseLog("Merging imagesets finished", 1);
    emit signalMergeIsDone(report.ok, report.failure);
}

dialogMergeDataset::dialogMergeDataset(QWidget* parent) : QDialog(parent)
{
    InterFontProvider* fonts = loadInterFonts();
    // Below the window's title bar on a low screen; its lists give way.
    oxel_gui::fitDialogToRoom(this, QSize(480, 690));
    setProperty("type", QStringLiteral("import_export_dialog"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 0, 30, 0);
    layout->setSpacing(8);
    QLabel* title = nullptr;
    m_close = addFolderDialogTitle(this, layout, QStringLiteral("Merge Image Sets"), &title);
    title->setFont(fonts->interFontFamily(QFont::Normal, 20));
    title->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);

    layout->addWidget(folderDialogCaption(this, QStringLiteral("Source Image Set")));
    m_sourceModel = new wxFolderTableModel(this);
    m_sourceTable = makeFolderTable(this, m_sourceModel, QAbstractItemView::MultiSelection, {40, 30, 300, 80});
    layout->addWidget(m_sourceTable);
    layout->addSpacing(30);
    layout->addWidget(folderDialogCaption(this, QStringLiteral("Choose Merge Output")));
    m_outputModel = new wxFolderTableModel(this);
    m_outputTable = makeFolderTable(this, m_outputModel, QAbstractItemView::SingleSelection, {40, 30, 300, 80});
    layout->addWidget(m_outputTable);
    m_deleteSources = addFolderDialogOptionAndButtons(this, layout, QStringLiteral("Delete input image sets"),
                                                      QStringLiteral("Merge"), &m_cancel, &m_merge);
    connect(m_merge, &QPushButton::clicked, this, &dialogMergeDataset::slotClickedMergeButton);

    // Each table: its checks mirror its selection first, then its rules run.
    auto mirror = [](QTableView* table, wxFolderTableModel* model) {
        // Starting from no checks at all means that a row checked without being selected loses its
        // check at the next selection change.
        model->setAllChecked(false);
        for (const QModelIndex& index : table->selectionModel()->selectedRows())
            model->setChecked(index.row(), true);
    };
    // Direct connections run in the order they were made, so this one must stay above the next;
    // swapped, slotItemsUpdatedListFrom would judge the checks of the previous selection.
    connect(m_sourceTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, mirror] { mirror(m_sourceTable, m_sourceModel); });
    connect(m_sourceTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &dialogMergeDataset::slotItemsUpdatedListFrom);
    connect(m_outputTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, mirror] { mirror(m_outputTable, m_outputModel); });
    connect(m_outputTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &dialogMergeDataset::slotItemsUpdatedListTo);

    // Made without a parent, because Qt does not move an object that has one to another thread.
    m_worker = new MergeWorker();
    m_worker->moveToThread(&m_thread);
    // The worker is freed as its thread finishes, so the destructor must not delete it as well.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // The merge takes the signed-in user with it (rows it writes carry it).
    connectJob(this, &dialogMergeDataset::startMerge, m_worker, &MergeWorker::onStartMerge);
    connect(m_worker, &MergeWorker::signalMergeIsDone, this, &dialogMergeDataset::signalMergeIsDone);
    connect(m_worker, QOverload<QString, bool, int, QString>::of(&MergeWorker::signalDisplayNotification), this,
            QOverload<QString, bool, int, QString>::of(&dialogMergeDataset::signalDisplayNotification));
    connect(m_worker, &MergeWorker::signalRequestLockScreen, this, &dialogMergeDataset::signalRequestLockScreen);
    connect(m_worker, &MergeWorker::signalDisplayNotificationWithPercentage, this,
            &dialogMergeDataset::signalDisplayNotificationWithPercentage);
    m_thread.start(QThread::InheritPriority);
}

// quit cannot take effect while a merge occupies the thread, so wait blocks until the merge is
// through. Without it m_thread would be destroyed while running, which Qt treats as a fatal error.
dialogMergeDataset::~dialogMergeDataset()
{
    m_thread.quit();
    m_thread.wait();
}

// Adding to both models in one call is what keeps their row numbers equal. No selection is made
// here, only the check of a preselected source.
void dialogMergeDataset::addImageset(QString name, int imageCount, bool preselected, int imagesetId)
{
    m_sourceModel->addImageset(name, imageCount, preselected, true, imagesetId);
    m_outputModel->addImageset(name, imageCount, false, !preselected, imagesetId);
}

// Drops rows, selections and keys for a new round. It has to run before setFolders, whose keys it
// would otherwise throw away.
void dialogMergeDataset::resetTables()
{
    for (QTableView* table : {m_sourceTable, m_outputTable}) {
        auto* model = static_cast<wxFolderTableModel*>(table->model());
        if (model->rowCount() > 0)
            model->clear();
        table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        table->selectionModel()->clear();
    }
    m_keys.clear();
    // Set directly, because clearing a selection that is already empty sends no signal to update
    // the button.
    m_merge->setEnabled(false);
}

void dialogMergeDataset::setFolders(const QList<wxGalleryFolder*>& folders)
{
    m_keys.clear();
    // A null tile adds an empty key and not a gap, so later rows still match: for tiles a, null,
    // c, row 2 finds the key of c.
    for (const wxGalleryFolder* folder : folders)
        m_keys << (folder ? QString::fromStdString(folder->imagesetKey) : QString());
}

bool dialogMergeDataset::anyChecked(const wxFolderTableModel* model) const
{
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->isChecked(row))
            return true;
    return false;
}

// One check in each table is enough here, since the two selection slots keep a source from being
// the output too.
void dialogMergeDataset::updateMergeButton()
{
    m_merge->setEnabled(anyChecked(m_sourceModel) && anyChecked(m_outputModel));
}

// Closes the output row of each checked source and opens the others again. If row 2 is the output
// and is then selected as a source, its output check goes and Merge is off until another output is
// chosen.
void dialogMergeDataset::slotItemsUpdatedListFrom(QItemSelection, QItemSelection)
{
    for (int row = 0; row < m_sourceModel->rowCount(); ++row) {
        if (m_sourceModel->isChecked(row)) {
            m_outputModel->setChecked(row, false);
            m_outputModel->setCheckable(row, false);
        } else {
            m_outputModel->setCheckable(row, true);
        }
    }
    m_outputTable->viewport()->update();
    updateMergeButton();
}

void dialogMergeDataset::slotItemsUpdatedListTo(QItemSelection, QItemSelection)
{
    for (int row = 0; row < m_outputModel->rowCount(); ++row) {
        if (m_outputModel->isCheckable(row))
            continue;
        // Clearing sends selectionChanged again, so the mirror and this slot run nested inside the
        // loop. The inner run finds no closed row checked and ends there.
        if (m_outputModel->isChecked(row))
            m_outputTable->selectionModel()->clear();
        m_outputModel->setChecked(row, false);
    }
    m_outputTable->viewport()->update();
    updateMergeButton();
}

void dialogMergeDataset::slotClickedMergeButton()
{
    QStringList sources;
    // A source counts only when its row is both selected and checked, and rows past the end of
    // m_keys are passed over.
    for (const QModelIndex& index : m_sourceTable->selectionModel()->selectedRows())
        if (index.row() < m_keys.size() && m_sourceModel->isChecked(index.row()))
            sources << m_keys.at(index.row());
    QString output;
    // Stops at the first checked row with a key that is not empty.
    for (int row = 0; row < m_outputModel->rowCount() && output.isEmpty(); ++row)
        if (m_outputModel->isChecked(row) && row < m_keys.size())
            output = m_keys.at(row);
    if (sources.isEmpty() || output.isEmpty())
        return;
    verboseLog("Merging imagesets starts", 1);
    // The merge runs on in the worker's thread after the dialog has closed; its end is reported by
    // signalMergeIsDone.
    emit startMerge(sources, output, m_deleteSources->isChecked());
    accept();
}

} // namespace oxel_train_gui
