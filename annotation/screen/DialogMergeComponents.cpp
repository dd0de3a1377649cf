/*
 * Builds the merge dialog and turns its row selections into one job for a worker thread. Two
 * tables list the same entries row for row, sources above and outputs below. A selection change
 * rewrites the check marks of its model, bars a picked source from being the output, and enables
 * Merge only when both sides have a mark. In states mode a combo box decides which remembered
 * annotation set fills the tables. A click on Merge sends ids to the worker, whose signals the
 * dialog passes on as its own.
 */
#include "annotation/screen/DialogMergeComponents.h"

#include "annotation/canvas/ComponentsTableModel.h"
#include "annotation/screen/MergeComponentWorker.h"
#include "core/Fonts.h"
#include "core/JobConnect.h"
#include "storage/RoiStateRows.h"
#include "widgets/DialogPlacement.h"
#include "widgets/wxButtons.h"
#include "widgets/wxComboBox.h"
#include "widgets/wxImageButton.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>


namespace oxel_train_gui {

using oxel_gui::ComponentsTableModel;

namespace {

const char* const kTableStyle =
    "QTableView::item:selected { background-color: rgb(34, 37, 41); } "
    "QTableView {background-color: rgb(34, 37, 41);}";

QFont interFont(int pointSize, int weight)
{
    return loadInterFonts()->interFontFamily(weight, pointSize);
}

QLabel* whiteLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: white;"));
    label->setFont(interFont(10, QFont::Normal));
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

} // namespace

// The order matters: the tables get their models before the selection signals are connected, and
// the worker is wired up before its thread starts. setBox exists in states mode only and stays
// null in mode 0, so code that uses it checks the box or the mode first.
DialogMergeComponents::DialogMergeComponents(QWidget* parent, int mode)
    : QDialog(parent), dialogMode(mode)
{
    // Below the window's title bar on a low screen; its lists give way.
    oxel_gui::fitDialogToRoom(this, QSize(410, 690));
    setProperty("type", QStringLiteral("import_export_dialog"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 0, 30, 0);
    layout->setSpacing(8);
    loadInterFonts();

    const bool states = dialogMode != 0;
    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(10);
    title = new QLabel(states ? QStringLiteral("Merge States") : QStringLiteral("Merge Annotation Sets"), this);
    title->setMinimumHeight(85);
    title->setStyleSheet(QStringLiteral("color: white; font: 12pt 'Inter'; font-weight: 600;"));
    title->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    closeIcon = new oxel_gui::wxImageButton(QSize(24, 24), QStringLiteral(":/Main/Assets/Icons/Main/close.svg"),
                                            QStringLiteral(":/Main/Assets/Icons/Main/close_hover.svg"), QString(),
                                            QSize(36, 36));
    closeIcon->setParent(this);
    header->addWidget(title);
    header->addWidget(closeIcon);
    layout->addLayout(header);

    if (states) {
        auto* row = new QHBoxLayout();
        auto* label = new QLabel(QStringLiteral("Select Annotation Set"), this);
        label->setStyleSheet(QStringLiteral("color: white; font-family: Inter; font-size: 15px; font-weight: 400;"));
        setBox = new oxel_gui::wxComboBox(this, QSize(24, 24), QSize(24, 24));
        setBox->setFixedSize(180, 34);
        setBox->setFont(interFont(11, QFont::Normal));
        setBox->setStyleSheet(QStringLiteral("background-color:grey;"));
        row->addWidget(label);
        row->addSpacing(18);
        row->addWidget(setBox);
        layout->addLayout(row);
        layout->addSpacing(10);
    }

    sourceModel = new ComponentsTableModel(this);
    outputModel = new ComponentsTableModel(this);
    layout->addWidget(whiteLabel(states ? QStringLiteral("Source State") : QStringLiteral("Source Annotation Sets"), this));
    sourceView = makeTable(sourceModel, true);
    layout->addWidget(sourceView);
    layout->addSpacing(30);
    layout->addWidget(whiteLabel(QStringLiteral("Choose Merge Output"), this));
    outputView = makeTable(outputModel, false);
    layout->addWidget(outputView);
    layout->addSpacing(20);

    auto* buttons = new QHBoxLayout();
    cancel = new oxel_gui::wxButton(this, QStringLiteral("Cancel"));
    cancel->setFixedSize(156, 40);
    cancel->setProperty("type", QStringLiteral("transparent_button"));
    merge = new oxel_gui::wxButtonGreen(QStringLiteral("Merge"), this);
    merge->setFixedSize(156, 40);
    merge->setEnabled(true);
    buttons->addWidget(cancel);
    buttons->addWidget(merge);
    layout->addLayout(buttons);
    layout->addSpacing(30);

    connect(closeIcon, &QToolButton::clicked, this, [this] { leave(true); });
    connect(cancel, &QPushButton::clicked, this, [this] { leave(false); });
    connect(merge, &QPushButton::clicked, this, &DialogMergeComponents::slotClickedMergeButton);
    // This selection model was created by setModel in makeTable. Giving the view another model
    // later would replace it and drop this connection.
    connect(sourceView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& s, const QItemSelection& d) {
                syncChecks(sourceView, sourceModel);
                slotItemsUpdatedListFrom(s, d);
            });
    connect(outputView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& s, const QItemSelection& d) {
                syncChecks(outputView, outputModel);
                slotItemsUpdatedListTo(s, d);
            });
    if (setBox)
        connect(setBox, &QComboBox::currentTextChanged, this, &DialogMergeComponents::showStatesOfAnnotationSet);

    // A queued signal can only carry types known to the meta-type system, and the id lists have to
    // reach a worker on another thread.
    qRegisterMetaType<QList<int>>("QList<int>");
    // Created without a parent, since Qt does not move an object with a parent to another thread.
    // The finished connection below deletes it instead.
    worker = new MergeComponentWorker();
    worker->moveToThread(&workerThread);
    connect(&workerThread, &QThread::finished, worker, &QObject::deleteLater);
    // The jobs take the signed-in user with them (rows they write carry it).
    connectJob(this, &DialogMergeComponents::startMerge, worker, &MergeComponentWorker::onStartMerge);
    connectJob(this, &DialogMergeComponents::startMergeStates, worker, &MergeComponentWorker::onStartMergeStates);
    // The worker emits from its own thread; queued delivery makes the dialog's signal fire in the
    // dialog's thread, where receivers may touch widgets.
    connect(worker, &MergeComponentWorker::signalMergeIsDone, this, &DialogMergeComponents::signalMergeIsDone,
            Qt::QueuedConnection);
    connect(worker, &MergeComponentWorker::signalMergeFailed, this, &DialogMergeComponents::signalMergeFailed,
            Qt::QueuedConnection);
    connect(worker, qOverload<QString, bool, int, QString>(&MergeComponentWorker::signalDisplayNotification), this,
            qOverload<QString, bool, int, QString>(&DialogMergeComponents::signalDisplayNotification));
    connect(worker, &MergeComponentWorker::signalRequestLockScreen, this,
            &DialogMergeComponents::signalRequestLockScreen);
    connect(worker, &MergeComponentWorker::signalDisplayNotificationWithPercentage, this,
            &DialogMergeComponents::signalDisplayNotificationWithPercentage);
    workerThread.start(QThread::InheritPriority);
}

DialogMergeComponents::~DialogMergeComponents()
{
    // A merge in progress finishes first; the worker goes with its thread.
    workerThread.quit();
    // quit takes effect only once the running job returns, so this wait can block the calling
    // thread for the rest of a merge. It cannot be left out: destroying a QThread that still runs
    // aborts the program.
    workerThread.wait();
    rememberedSets.clear();
}

QPushButton* DialogMergeComponents::mergeButton() const
{
    return merge;
}

// Both tables come from here and differ in selection mode alone: in the source table each click
// toggles a row, in the output table a click replaces the earlier choice.
QTableView* DialogMergeComponents::makeTable(ComponentsTableModel* model, bool multiSelection)
{
    auto* view = new QTableView(this);
    view->setIconSize(QSize(32, 32));
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    view->setFixedHeight(180);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(multiSelection ? QAbstractItemView::MultiSelection
                                          : QAbstractItemView::SingleSelection);
    view->setFocusPolicy(Qt::NoFocus);
    view->setAlternatingRowColors(false);
    view->setShowGrid(false);
    view->setStyleSheet(QString::fromLatin1(kTableStyle));
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->verticalScrollBar()->setSingleStep(6);
    auto* header = new QHeaderView(Qt::Horizontal, view);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setStyleSheet(QStringLiteral("color: grey;"));
    header->setFont(interFont(8, QFont::Normal));
    header->setFixedHeight(34);
    view->setHorizontalHeader(header);
    view->verticalHeader()->hide();
    view->setModel(model);
    // Modes and sizes of single columns need existing sections, and the header has none until
    // setModel attaches the model. They replace ResizeToContents for these four columns.
    const int widths[] = {40, 30, 300, 80};
    for (int i = 0; i < 4; ++i) {
        header->setSectionResizeMode(i, QHeaderView::Interactive);
        header->resizeSection(i, widths[i]);
    }
    return view;
}

void DialogMergeComponents::clearTables()
{
    if (outputModel->rowCount() > 0)
        outputModel->clear();
    if (sourceModel->rowCount() > 0)
        sourceModel->clear();
}

void DialogMergeComponents::reset()
{
    clearTables();
    if (dialogMode != 0) {
        rememberedSets.clear();
        // Emptying the box changes its current text, which would call showStatesOfAnnotationSet in
        // the middle of the reset.
        const QSignalBlocker block(setBox);
        setBox->clear();
    }
    sourceView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    outputView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    sourceView->clearSelection();
    outputView->clearSelection();
    // Comes last, because clearing the selections can run the selection slots, and those set the
    // button themselves.
    merge->setEnabled(false);
}

// Adds the set at the same position in both tables, which slotItemsUpdatedListFrom relies on. A
// preselected set is handed to the source table as such, while its output row gets the opposite
// flag, so that one set does not start as both source and target.
void DialogMergeComponents::addAnnotationSet(QString name, int roiCount, bool preselected, int id)
{
    sourceModel->addComponent(name, roiCount, preselected, true, id);
    outputModel->addComponent(name, roiCount, false, !preselected, id);
}

// Does nothing in mode 0, where there is no box. The states must be stored before the name goes
// into the box, because the insertion can call showStatesOfAnnotationSet at once, and that looks
// the name up.
void DialogMergeComponents::addAnnotationSetStates(QString name, std::vector<StateRecord> states)
{
    if (!setBox)
        return;
    if (!rememberedSets.contains(name))
        rememberedSets.insert(name, std::move(states));
    // The first entry of an empty box becomes current and fills the tables.
    setBox->insertItem(setBox->count(), name);
}

// Fills both tables with the states remembered for the name; an unknown name leaves them as they
// are. ROI counts are read anew from storage on every switch, while state names and ids come from
// the remembered list.
void DialogMergeComponents::showStatesOfAnnotationSet(const QString& name)
{
    auto it = rememberedSets.constFind(name);
    if (it == rememberedSets.constEnd())
        return;
    clearTables();
    sourceView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    outputView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    sourceView->clearSelection();
    outputView->clearSelection();
    merge->setEnabled(false);
    for (const StateRecord& state : it.value()) {
        const QString stateName = QString::fromStdString(state.name);
        const int count = countRoiStatesOfState(state.id);
        sourceModel->addComponent(stateName, count, false, true, state.id);
        outputModel->addComponent(stateName, count, false, true, state.id);
    }
}

// The selection decides and the marks follow. All marks are dropped first, so a deselected row
// loses its mark without the list of deselected rows being looked at.
void DialogMergeComponents::syncChecks(QTableView* view, ComponentsTableModel* model)
{
    model->setAllChecked(false);
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
        model->setChecked(index.row(), true);
}

// Keeps a row from being source and output at once. With rows 0 to 2 and row 1 picked as source,
// output row 1 loses its mark and cannot be checked, while rows 0 and 2 can. A row number must
// therefore mean the same entry in both models.
void DialogMergeComponents::slotItemsUpdatedListFrom(QItemSelection, QItemSelection)
{
    syncChecks(sourceView, sourceModel);
    for (int row = 0; row < sourceModel->rowCount(); ++row) {
        if (sourceModel->isChecked(row)) {
            outputModel->setChecked(row, false);
            outputModel->setCheckable(row, false);
        } else {
            outputModel->setCheckable(row, true);
        }
    }
    outputView->viewport()->update();
    sourceView->viewport()->update();
    updateMergeButton();
}

void DialogMergeComponents::slotItemsUpdatedListTo(QItemSelection, QItemSelection)
{
    outputView->viewport()->update();
    updateMergeButton();
}

// Picking the current output as a source clears its output mark, so the button goes off again
// until another output is chosen.
void DialogMergeComponents::updateMergeButton()
{
    bool anySource = false;
    bool anyOutput = false;
    for (int row = 0; row < sourceModel->rowCount(); ++row)
        anySource = anySource || sourceModel->isChecked(row);
    for (int row = 0; row < outputModel->rowCount(); ++row)
        anyOutput = anyOutput || outputModel->isChecked(row);
    merge->setEnabled(anySource && anyOutput);
}

// With source rows of ids 11 and 14 selected and the output row of id 12 marked, mode 0 sends 11
// and 14, the imageset id and 12; states mode sends 11 and 14 and 12.
void DialogMergeComponents::slotClickedMergeButton()
{
    // Ids, not row numbers: the worker must not depend on these tables.
    QList<int> sources;
    for (const QModelIndex& index : sourceView->selectionModel()->selectedRows())
        sources.append(sourceModel->id(index.row()));
    int target = 0;
    for (int row = 0; row < outputModel->rowCount(); ++row) {
        if (outputModel->isChecked(row)) {
            target = outputModel->id(row);
            break;
        }
    }
    if (dialogMode == 0) {
        emit startMerge(sources, imagesetId, target);
    } else if (setBox && rememberedSets.contains(setBox->currentText())) {
        emit startMergeStates(sources, target);
    } else {
        // Nothing goes to the worker, so nobody else would release the lock.
        emit signalRequestLockScreen(false);
    }
    // The dialog closes right after sending; the outcome arrives later through signalMergeIsDone
    // or signalMergeFailed.
    accept();
}

// Both ways out without a merge release the screen lock before the dialog goes.
void DialogMergeComponents::leave(bool viaClose)
{
    emit signalRequestLockScreen(false);
    if (viaClose)
        close();
    else
        reject();
}

} // namespace oxel_train_gui
