/*
 * Runs the page that lists the local sessions and starts the work on them: creating, opening,
 * renaming, deleting, exporting and importing. The constructor builds the widgets, fills the model
 * and then wires up the exporter, the importer and a delete worker that lives on its own thread. A
 * double click or a menu choice brings only a row number, which the handlers turn into a session
 * by querying the store again in the table's order. Longer work locks the window with
 * requestLockScreen(true). A delete or export is unlocked in its done slot, an import when its
 * progress dialog closes.
 */
#include "session_exchange/SessionScreen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariant>

#include <memory>
#include <vector>

#include "core/Fonts.h"
#include "core/Log.h"
#include "datasets/formats/ActiveSession.h"
#include "session_exchange/OxelSessionExporter.h"
#include "session_exchange/OxelSessionImporter.h"
#include "session_exchange/SessionBottomBar.h"
#include "session_exchange/SessionImportPages.h"
#include "session_exchange/SessionTable.h"
#include "shell/ShellState.h"
#include "storage/RowAccess.h"
#include "storage/SessionRows.h"
#include "widgets/FileDialogs.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxComboBox.h"
#include "widgets/wxDialogQuestionBox.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxToolTip.h"
#include "widgets/wxVirtualWizard.h"

namespace oxel_train_gui {

namespace {

// interFontFamily() takes the weight before the size, the reverse of this helper: interFont(18,
// 57) asks for weight 57 at 18 points.
QFont interFont(int pointSize, int weight)
{
    QFont font = loadInterFonts()->interFontFamily(weight, pointSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// The sessions as the table shows them, in its order.
std::vector<std::unique_ptr<SessionRecord>> sessionsInOrder(const QString& orderColumn)
{
    // The returned pointers are wrapped in unique_ptr, so the records die with the caller's
    // vector. Work that goes on after the caller returns may keep only copies, such as the id.
    return rowaccess::owned(selectSessionsOrderedBy(orderColumn.toStdString()));
}

} // namespace

SessionScreen::SessionScreen(QWidget* parent) : SessionPageBase(parent)
{
    setObjectName(QStringLiteral("sessionScreen"));
    sessionExporter = new ImportExport::OxelSessionExporter(this);
    sessionImporter = new ImportExport::OxelSessionImporter(this);
    loadInterFonts();
    IconRegistry::instance();

    // Creates sessionModel, sessionTable and emptyStateWidget, so it has to run before refresh()
    // and updateEmptyState(), which use them without a null check.
    buildLayout();

    fitToParent();
    sessionModel->refresh();
    updateEmptyState();

    connect(sessionExporter, &ImportExport::OxelSessionExporter::exportProgress, this,
            &SessionScreen::onExportProgress);
    // The reason is only stored here. onExportDone() puts it into its message and clears it, so
    // exportFailed has to arrive before exportDone.
    connect(sessionExporter, &ImportExport::OxelSessionExporter::exportFailed, this,
            [this](const QString& reason) { exportFailure = reason; });
    connect(sessionExporter, &ImportExport::OxelSessionExporter::exportDone, this, &SessionScreen::onExportDone);
    connect(sessionImporter, &ImportExport::OxelSessionImporter::importDone, this, &SessionScreen::onImportDone);

    // The worker gets no parent because Qt refuses to move an object with a parent to another
    // thread. It is freed through deleteLater when the thread finishes.
    worker = new oxel_gui::SessionWorker();
    worker->moveToThread(&workerThread);
    connect(&workerThread, &QThread::finished, worker, &QObject::deleteLater);
    // Queued, so the slot runs in the worker thread's event loop and the page does not block
    // during the delete. The answer comes back queued too, which keeps all widget work on this
    // thread. The int, bool and QString arguments can cross threads without registering a type.
    connect(this, &SessionScreen::signalStartSessionDelete, worker, &oxel_gui::SessionWorker::onStartSessionDelete,
            Qt::QueuedConnection);
    connect(worker, &oxel_gui::SessionWorker::signalSessionDeleteCompleted, this,
            &SessionScreen::slotSessionDeleteCompleted, Qt::QueuedConnection);
    workerThread.start(QThread::InheritPriority);

    buildImportWizard();

    // The main window asks the page for the name of the open session.
    setActiveSessionReader([](std::string* name) {
        const ActiveSession session = activeSession();
        // An empty key means that no session is open: the reader returns false and leaves *name as
        // it was. The lambda captures nothing, so it does not depend on this screen staying alive.
        if (session.key.empty())
            return false;
        // A null name is allowed and asks only whether a session is open.
        if (name)
            *name = session.name;
        return true;
    });
}

SessionScreen::~SessionScreen()
{
    // Stop and join the thread first: workerThread is a member, and destroying a QThread that
    // still runs ends the program. quit() takes effect once the current slot has returned, so
    // wait() also waits for a delete in progress.
    workerThread.quit();
    workerThread.wait();
    // These objects were created with this screen as parent. Deleting them here is no double
    // delete, because a QObject leaves its parent's child list when it is destroyed. The pages go
    // before the wizard, so it cannot take them down first and leave typePage and localPage
    // dangling.
    delete sessionExporter;
    delete sessionImporter;
    delete typePage;
    delete localPage;
    delete progressDialog;
    delete wizard;
}

void SessionScreen::buildLayout()
{
    IconRegistry* icons = IconRegistry::instance();

    titleButton = new oxel_gui::wxTextButton(this, QStringLiteral("Sessions"), Qt::AlignLeft,
                                             QStringLiteral("rgb(255,255,255)"));
    titleButton->setObjectName(QStringLiteral("sessionsTitle"));
    titleButton->setFont(interFont(18, 57));
    titleButton->setFixedHeight(80);
    titleButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A heading that does nothing when pressed is no Tab stop.
    titleButton->setFocusPolicy(Qt::NoFocus);

    importIconButton = new oxel_gui::wxIconButton(this, QIcon(*icons->importIconPixmap()), 1, QSize(28, 28));
    importIconButton->setObjectName(QStringLiteral("importSessionButton"));
    importIconButton->setFixedSize(44, 34);
    importIconButton->setStyleSheet(QStringLiteral(
        "QPushButton{color: #101317; border:2px solid #56585B;} QPushButton:hover{background-color: #101317;}"));
    auto* tip = new oxel_gui::wxToolTip(QStringLiteral("Import Session"), QStringLiteral("Import an existing session"),
                                        this, false);
    tip->setDark();
    importIconButton->setToolTipWidget(tip);
    connect(importIconButton, &QAbstractButton::clicked, this, &SessionScreen::slotImportSession);

    createNewButton = new oxel_gui::wxButtonGreen(QStringLiteral("Create New"), this);
    createNewButton->setObjectName(QStringLiteral("createNewSession"));
    createNewButton->setFixedSize(180, 40);

    auto* header = new QHBoxLayout();
    header->setSpacing(32);
    header->addWidget(titleButton);
    header->addStretch();
    header->addWidget(importIconButton);
    header->addSpacing(10);
    header->addWidget(createNewButton);

    orderLabel = new QLabel(QStringLiteral("Order by:"), this);
    orderLabel->setProperty("type", QStringLiteral("filter_label"));
    orderLabel->setFont(interFont(9, 57));
    orderLabel->setMinimumSize(70, 48);
    orderLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    orderLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    orderCombo = new oxel_gui::wxComboBox(this, QSize(39, 20), QSize(40, 40));
    orderCombo->setObjectName(QStringLiteral("orderCombo"));
    orderCombo->setProperty("type", QStringLiteral("filter_combo"));
    orderCombo->popupView()->setProperty("type", QStringLiteral("training_combo_box"));
    orderCombo->setComboFont(interFont(9, 57));
    orderCombo->setMinimumSize(180, 48);
    orderCombo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    orderCombo->addItem(QStringLiteral("Creation Date"));
    orderCombo->addItem(QStringLiteral("Name"));
    // Chosen before the signal is connected: onOrderChanged() uses sessionModel, which is still
    // null at this point.
    orderCombo->setCurrentIndex(0);
    connect(orderCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &SessionScreen::onOrderChanged);

    auto* filter = new QHBoxLayout();
    filter->setSpacing(0);
    filter->addStretch();
    filter->addWidget(orderLabel);
    filter->addSpacing(-5);
    filter->addWidget(orderCombo);

    sessionTable = new oxel_gui::SessionsTableView(this);
    // The table is the model's parent and frees it; setModel() alone would not take ownership.
    sessionModel = new oxel_gui::SessionModel(sessionTable);
    sessionTable->setModel(sessionModel);
    connect(sessionTable, &QAbstractItemView::doubleClicked, this, &SessionScreen::activateSession);
    connect(sessionTable, &oxel_gui::SessionsTableView::signalApplyMenuSelected, this,
            &SessionScreen::slotApplyMenuOperation);

    auto* inner = new QVBoxLayout();
    inner->setContentsMargins(96, 16, 96, 16);
    inner->setSpacing(0);
    inner->addLayout(header);
    inner->addSpacing(30);
    inner->addLayout(filter);
    inner->addSpacing(30);
    inner->addWidget(sessionTable);

    sessionBottomBar = new SessionBottomBar(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(inner);
    outer->addWidget(sessionBottomBar);

    // Built after the table because it needs sessionTable. Its two buttons lead to the same slots
    // as the header's create and import buttons, which updateEmptyState() hides while this widget
    // shows.
    emptyStateWidget = new oxel_gui::wxFirstActionWidget(
        QStringLiteral("Create New Session"),
        QStringLiteral("There is no available session yet. Please create a new session or import session."),
        QStringLiteral("Create New Session"), QPixmap(QStringLiteral(":/Icons/Assets/Icons/Shared/emptySession.svg")),
        true, sessionTable, QStringLiteral("Import Session"), true);
    emptyStateWidget->setObjectName(QStringLiteral("sessionEmptyState"));

    connect(createNewButton, &QAbstractButton::clicked, this, &SessionScreen::slotCreateNewSession);
    connect(emptyStateWidget, &oxel_gui::wxFirstActionWidget::signalActionButtonClicked, this,
            &SessionScreen::slotCreateNewSession);
    connect(emptyStateWidget, &oxel_gui::wxFirstActionWidget::signalSecondaryButtonClicked, this,
            &SessionScreen::slotImportSession);
}

void SessionScreen::buildImportWizard()
{
    wizard = new oxel_gui::wxVirtualWizard(this);
    wizard->setObjectName(QStringLiteral("sessionImportWizard"));
    typePage = new oxel_gui::SessionImportTypeSelection(this);
    localPage = new oxel_gui::SessionImportLocalStep(this);
    progressDialog = new oxel_gui::SessionImportProgressStep(this);
    wizard->setFinishButtonText(QStringLiteral("Import"));
    wizard->addStep(typePage, QStringLiteral("Import Session"));
    wizard->addStep(localPage, QStringLiteral("Import From Local"));

    // Both pages drive the same Next button of the wizard, so the latest signal from either one
    // decides its state.
    connect(typePage, &oxel_gui::SessionImportTypeSelection::setNextButtonEnabled, wizard,
            &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    connect(localPage, &oxel_gui::SessionImportLocalStep::setNextButtonEnabled, wizard,
            &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    // The path text goes from the first page to the second, where slotImportWizardFinished() reads
    // it back with path().
    connect(typePage, &oxel_gui::SessionImportTypeSelection::pathText, localPage,
            &oxel_gui::SessionImportLocalStep::setPathTest);
    connect(typePage, &oxel_gui::SessionImportTypeSelection::importRemoteButtonPressed, this, [this] {
        emit signalDisplayNotification(QStringLiteral("This feature is not available in this version!"), false, 300,
                                       QString());
    });
    connect(wizard, &oxel_gui::wxVirtualWizard::finished, this, &SessionScreen::slotImportWizardFinished);
    connect(wizard, &oxel_gui::wxVirtualWizard::slotRequestLockScreen, this, &SessionScreen::requestLockScreen);

    // The progress dialog listens to the importer directly. The screen itself handles only
    // importDone, to read the rows again.
    connect(sessionImporter, &ImportExport::OxelSessionImporter::importProgress, progressDialog,
            &oxel_gui::SessionImportProgressStep::onImportProgressChange);
    connect(sessionImporter, &ImportExport::OxelSessionImporter::importDone, progressDialog,
            &oxel_gui::SessionImportProgressStep::onImportDone);
    connect(sessionImporter, &ImportExport::OxelSessionImporter::importFailed, progressDialog,
            &oxel_gui::SessionImportProgressStep::onImportFailed);
    connect(sessionImporter, &ImportExport::OxelSessionImporter::importNotice, progressDialog,
            &oxel_gui::SessionImportProgressStep::onImportNotice);
    // The one connection in the other direction: the dialog's stop request goes to the importer.
    connect(progressDialog, &oxel_gui::SessionImportProgressStep::stopImport, sessionImporter,
            &ImportExport::OxelSessionImporter::onImportStop);
    // The window stays locked while the progress dialog is open.
    connect(progressDialog, &QDialog::finished, this, [this] {
        emit requestLockScreen(false);
        QCoreApplication::processEvents();
    });
}

void SessionScreen::fitToParent()
{
    // Without a parent the size and position stay as they are. In a parent 1000 pixels high the
    // page starts at y = 76 and is 924 high, so it ends at the parent's lower edge.
    if (QWidget* parent = parentWidget()) {
        resize(parent->width(), parent->height() - 76);
        move(0, 76);
    }
}

void SessionScreen::updateEmptyState()
{
    const bool empty = sessionModel->rowCount() == 0;
    // The keyboard on the empty page's button goes on to the table, not to
    // whatever follows the hidden button.
    QWidget* focus = QApplication::focusWidget();
    // Worked out before setVisible(), because hiding a widget makes Qt move the keyboard focus
    // away, and the check would then come too late.
    const bool focusLeaves = !empty && focus && emptyStateWidget->isAncestorOf(focus);
    emptyStateWidget->setVisible(empty);
    if (focusLeaves)
        sessionTable->setFocus(Qt::OtherFocusReason);
    // The header buttons show exactly when the empty state does not, so the user sees one way to
    // create and one way to import at a time.
    createNewButton->setVisible(!empty);
    importIconButton->setVisible(!empty);
    if (empty)
        emptyStateWidget->centerIn(sessionTable->rect());
}

// ---------------------------------------------------------------------------
// Opening and the context menu

void SessionScreen::activateSession(QModelIndex index)
{
    if (index.isValid())
        openSessionAt(index.row());
}

void SessionScreen::openSessionAt(int row)
{
    // The row number is looked up in a new query with the same order column as the model. With the
    // ids 3, 7 and 9 ordered by id, row 1 gives session 7. If the two orders differed, another
    // session would open.
    const auto sessions = sessionsInOrder(orderColumn);
    // The store may hold fewer rows than when the table was filled, so a row past the end is
    // dropped quietly.
    if (row < 0 || row >= int(sessions.size()))
        return;
    setActiveSession(sessions[size_t(row)]->key, sessions[size_t(row)]->name);
    emit signalSessionIsSelected();
}

void SessionScreen::slotApplyMenuOperation(int row, int action)
{
    if (action < 0)
        return;
    switch (action) {
    case oxel_gui::SessionsTableView::Load:
        openSessionAt(row);
        break;
    case oxel_gui::SessionsTableView::Delete:
        deleteSessionAt(row);
        break;
    case oxel_gui::SessionsTableView::Rename:
        renameSessionAt(row);
        break;
    case oxel_gui::SessionsTableView::Export:
        exportSessionAt(row);
        break;
    default:
        break;
    }
}

void SessionScreen::deleteSessionAt(int row)
{
    const auto sessions = sessionsInOrder(orderColumn);
    if (row < 0 || row >= int(sessions.size()))
        return;
    // Only the id is carried on, because the records are freed when this function returns while
    // the worker may still be busy.
    const int sessionId = sessions[size_t(row)]->id;
    const int answer = wxDialogQuestionBox::instance()->run(
        QStringLiteral("Delete Session"), QStringLiteral("Do you really want to delete this session?"),
        QStringLiteral("Delete"), QStringLiteral("Cancel"), IconRegistry::instance()->signDeletePixmap());
    // Only 1 counts as a yes. Any other answer leaves before the window is locked, so there is
    // nothing to undo.
    if (answer != 1)
        return;
    // This lock is released in slotSessionDeleteCompleted(), whether the delete succeeded or not.
    emit requestLockScreen(true);
    emit signalDisplayNotification(QStringLiteral("Deleting Session"), true, -1, QString());
    emit signalStartSessionDelete(sessionId);
    // Handles pending events now, so the lock and the notification can appear before control
    // returns to the main event loop.
    QCoreApplication::processEvents();
}

void SessionScreen::renameSessionAt(int row)
{
    auto sessions = sessionsInOrder(orderColumn);
    if (row < 0 || row >= int(sessions.size()))
        return;
    SessionRecord* session = sessions[size_t(row)].get();
    // Locked before the dialog opens, so both ways out have to unlock again: the cancel branch and
    // the end of the function.
    emit requestLockScreen(true);
    oxel_gui::wxDialogInput dialog(this);
    const QString current = QString::fromStdString(session->name);
    const int result = dialog.run(QStringLiteral("Rename Session"), QStringLiteral("Enter a new name for the session"),
                                  current, false);
    if (result == -1 || result == 0) {
        emit requestLockScreen(false);
        return;
    }
    const QString entered = dialog.text();
    // The comparison ignores case, so changing "Run A" to "run a" counts as no change and is not
    // stored. An empty entry is dropped as well.
    if (!entered.isEmpty() && entered.compare(current, Qt::CaseInsensitive) != 0) {
        // The stored name can differ from the typed one, so the result is kept and used both for
        // the row and for the active session.
        const std::string unique = makeUniqueSessionName(entered.toStdString());
        updateSession(session, unique);
        // The active session holds its own copy of the name. Renaming the open session has to set
        // it again under the same key, or the name reader would go on giving the old one.
        if (activeSessionKey() == session->key)
            setActiveSession(session->key, unique);
    }
    sessionModel->refresh();
    emit requestLockScreen(false);
}

void SessionScreen::exportSessionAt(int row)
{
    const auto sessions = sessionsInOrder(orderColumn);
    if (row < 0 || row >= int(sessions.size()))
        return;
    const QString path = oxel_gui::chooseSaveFile(this, tr("Export session"), QString(),
                                                  tr("Archive Files (*.zip)"));
    // An empty path means that no file was chosen. The lock has not been requested yet, so
    // returning is enough.
    if (path.isEmpty()) {
        qDebug() << "Can't export session to selected location!";
        return;
    }
    emit requestLockScreen(true);
    // The export gets the id and the path, not the record, which is freed on return.
    // onExportDone() releases the lock.
    sessionExporter->exportSession(sessions[size_t(row)]->id, path);
}

// ---------------------------------------------------------------------------
// Creating, deleting, importing

void SessionScreen::slotCreateNewSession()
{
    sessionModel->createSession(makeUniqueSessionName("New Session"));
    sessionTable->refreshView();
    // isVisible() is also false while the whole page is hidden. showEvent() covers that case by
    // running updateEmptyState() again.
    if (emptyStateWidget->isVisible())
        updateEmptyState();
}

void SessionScreen::slotSessionDeleteCompleted(bool deleted, const QString& cause)
{
    // A deleted session cannot stay the one new imagesets go into.
    const std::string activeKey = activeSessionKey();
    if (deleted && !activeKey.empty()) {
        try {
            // A null result means that the open session's row is gone, and only then is the active
            // session cleared. If another session was deleted, the lookup finds the open one and
            // it stays active. The unique_ptr frees the record that was found.
            if (!std::unique_ptr<SessionRecord>(selectSessionByKey(activeKey)))
                clearActiveSession();
        } catch (const std::exception& e) {
            // A failed lookup is logged and leaves the active session unchanged. Letting the
            // exception out would skip the refresh and leave the window locked.
            qDebug() << e.what();
        }
    }
    sessionModel->refresh();
    updateEmptyState();
    emit requestLockScreen(false);
    emit signalDisplayNotification(deleted ? QStringLiteral("Session deleted successfully")
                                           : QStringLiteral("Session could not be deleted"),
                                   false, 3000, deleted ? QString() : cause);
    verboseLog("Deleting Session finished", 1);
    QCoreApplication::processEvents();
}

void SessionScreen::slotImportSession()
{
    emit requestLockScreen(true);
    wizard->run();
    // A running import keeps the lock until its progress dialog closes.
    emit requestLockScreen(progressDialog->isVisible());
}

void SessionScreen::slotImportWizardFinished()
{
    // Copied before the page's path is cleared. The clearing keeps the next run of the wizard from
    // starting with the old archive.
    const QString path = localPage->path();
    if (!path.isEmpty()) {
        localPage->setPathTest(QString());
        emit requestLockScreen(true);
        sessionImporter->importArchive(path);
        wizard->close();
        // open() shows the dialog and returns at once, unlike exec(). slotImportSession() then
        // finds it visible when run() ends, and keeps the lock.
        progressDialog->open();
    } else {
        emit requestLockScreen(false);
    }
    QCoreApplication::processEvents();
}

void SessionScreen::onImportDone(bool)
{
    // The result flag is ignored, so the rows are read again after an unsuccessful import too. The
    // lock is left alone here, because closing the progress dialog releases it.
    sessionModel->refresh();
    if (sessionModel->rowCount() > 0)
        updateEmptyState();
}

// ---------------------------------------------------------------------------
// Export feedback, order, painting

void SessionScreen::onExportProgress(float percent)
{
    // The value is a fraction: 0.35 shows the notification with a percentage, while 1.0 or more
    // switches to the compressing message, which carries none.
    if (percent < 1.0f)
        emit signalDisplayNotificationWithPercentage(QStringLiteral("Exporting the session"), QString(), percent, 2);
    else
        emit signalDisplayNotification(QStringLiteral("Compressing the file"), true, -1, QString());
    QCoreApplication::processEvents();
}

void SessionScreen::onExportDone(bool success)
{
    emit requestLockScreen(false);
    const QString failed = exportFailure.isEmpty() ? QStringLiteral("Export failed")
                                                   : QStringLiteral("Export failed: ") + exportFailure;
    // Already copied into the message above. Without clearing, the reason would turn up again in a
    // later export's failure message.
    exportFailure.clear();
    emit signalDisplayNotification(success ? QStringLiteral("Export successfull") : failed, false, 2000, QString());
    QCoreApplication::processEvents();
}

void SessionScreen::onOrderChanged(int index)
{
    // The indexes follow the addItem() calls in buildLayout(): 0 is "Creation Date" and sorts by
    // the id column, any other index sorts by name. The model gets the same column before its
    // refresh, so its rows keep matching sessionsInOrder().
    orderColumn = index == 0 ? QStringLiteral("id") : QStringLiteral("name");
    sessionModel->orderColumn = orderColumn;
    sessionModel->refresh();
}

void SessionScreen::showEvent(QShowEvent* event)
{
    SessionPageBase::showEvent(event);
    // The rows may have changed while the page was hidden, so they are read again on each show.
    sessionModel->refresh();
    updateEmptyState();
}

void SessionScreen::paintEvent(QPaintEvent* event)
{
    // The page has no resize handler of its own. Centring again on each paint keeps the empty
    // state in the middle of the table after a size change.
    if (sessionModel->rowCount() == 0)
        emptyStateWidget->centerIn(sessionTable->rect());
    QPainter painter(this);
    // The background is filled before the base class paints, so that whatever the base draws stays
    // on top.
    painter.fillRect(rect(), QColor(34, 37, 42));
    SessionPageBase::paintEvent(event);
}

} // namespace oxel_train_gui
