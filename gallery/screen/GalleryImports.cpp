// The gallery's import flows: the "Import Data" chooser and the imports it
// offers (image files, folders, annotated datasets, GenAI images, an empty
// imageset). The work runs on the gallery worker or the dataset page's worker.
#include "gallery/screen/GalleryImports.h"

#include "gallery/screen/GalleryFolderPage.h"
#include "gallery/screen/GalleryJobs.h"
#include "gallery/screen/GalleryParts.h"
#include "gallery/screen/GalleryRunners.h"
#include "gallery/screen/GalleryServerWizards.h"

#include "core/Log.h"
#include "core/Settings.h"
#include "datasets/formats/DatasetPaths.h"
#include "datasets/operations/dialogImportDataset.h"
#include "datasets/operations/dialogNewFolder.h"
#include "gallery/GalleryImportProgressStep.h"
#include "gallery/GalleryWorker.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxListWidget.h"
#include "widgets/wxVirtualWizard.h"
#include "widgets/FileDialogs.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFileInfo>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

// Passed with the notices that report how an import ended or why it did not start. The running
// count in listChosenFolder passes -1 instead and is hidden by hand.
constexpr int kResultMs = 2000;
const char* const kImageFilter = "Image Files (*.tif *.tiff *.png *.jpg *.jpeg *.bmp)";

// Called from the listing thread in listChosenFolder, so it must not touch widgets or members of
// GalleryImports.
int imagesDirectlyIn(const QString& folder)
{
    return ImportExport::imageFilesOfFolder(folder).size();
}

} // namespace

// Only keeps the parts; build makes the dialogs and connections and must run before any flow
// starts. The gallery's own imports then share one course: note the run of the progress page, ask
// for the job by signal, and hand over to runImportProgress, which shows the page and reports the
// result.
GalleryImports::GalleryImports(GalleryParts& parts, QObject* parent) : QObject(parent), p(parts) {}

GalleryImports::~GalleryImports()
{
    // The listing thread shares this flag and uses nothing of this object. Setting it ends the
    // thread's loop before the next folder, even when this object is already gone.
    if (m_listingStop)
        m_listingStop->store(true);
}

// True means that m_listing holds the complete tree of lastUsedFolder. The caller waits for the
// result, but a local event loop runs meanwhile, so the window stays alive and other events are
// handled before this returns.
bool GalleryImports::listChosenFolder()
{
    // Its size is the user's folder tree's: not on this thread.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // The thread holds its own reference to the flag, the counter and the listing, so none of them
    // can go away under it. Flag and counter are atomic because both threads use them during the
    // walk; the listing is not, and must be left alone here until the thread has ended.
    auto found = std::make_shared<std::atomic<int>>(0);
    auto listing = std::make_shared<FolderListing>();
    m_listingStop = stop;
    const QString folder = lastUsedFolder;
    QThread* thread = QThread::create([folder, stop, found, listing] {
        listing->root = {QFileInfo(folder).baseName(), imagesDirectlyIn(folder)};
        // The walk goes through all levels but gives a flat list: for a folder with a/b inside,
        // both a and b become entries. The flag is looked at between folders, so a stop takes
        // effect once the current folder has been counted.
        QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext() && !stop->load()) {
            const QString sub = it.next();
            listing->subs.push_back({QFileInfo(sub).fileName(), imagesDirectlyIn(sub)});
            ++*found;
        }
    });
    QEventLoop wait;
    connect(thread, &QThread::finished, &wait, &QEventLoop::quit);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QTimer progress;
    // The first notice appears only after a quarter of a second, so a small tree is listed without
    // one flashing up. The flag below remembers whether there is a notice to hide.
    progress.setInterval(250);
    bool told = false;
    connect(&progress, &QTimer::timeout, this, [&] {
        told = true;
        emit p.notices->signalDisplayNotification(
            QStringLiteral("Listing the folders: %1 found").arg(found->load()), true, -1, QString());
    });
    thread->start();
    progress.start();
    wait.exec();
    progress.stop();
    if (!thread->isFinished()) {
        // The quit ended every loop, this one with it: the listing stops and
        // is joined here, before the program's end.
        stop->store(true);
        thread->wait();
    }
    if (told)
        emit p.notices->signalHideNotification();
    // A listing that was stopped may be cut short. It is dropped whole, and m_listing keeps what
    // it held before.
    if (stop->load())
        return false;
    m_listingStop.reset();
    m_listing = std::move(*listing);
    return true;
}

// Connects to the folder page's buttons, the notices, the jobs and their worker, so all of these
// must exist before the call. A second call would connect the shared signals twice and enter each
// job in the queue twice.
void GalleryImports::build()
{
    newFolderDialog = new dialogNewFolder(p.host);
    connect(newFolderDialog, &dialogNewFolder::signalSelectionDone, this,
            &GalleryImports::slotNewFolderDialogConfirmed);
    connect(newFolderDialog, &dialogNewFolder::signalDisplayNotification, p.notices,
            &GalleryNotices::signalDisplayNotification);
    connect(newFolderDialog, &dialogNewFolder::signalHideNotification, p.notices,
            &GalleryNotices::signalHideNotification);
    connect(p.folders->importButton(), &QPushButton::clicked, this, &GalleryImports::showImportDataDialog);
    connect(p.folders->emptyGallery(), &wxFirstActionWidget::signalActionButtonClicked, this,
            &GalleryImports::showImportDataDialog);

    importProgressStep = new GalleryImportProgressStep(p.host);
    // The worker's import jobs end in the order they were asked for, each
    // with one done or failure: a report reaches the dialog only while the
    // dialog follows the job it belongs to, so an import stopped earlier
    // that ends late changes nothing of the one shown now.
    const auto asked = [this] { m_galleryJobs.push_back(std::exchange(m_nextGalleryJob, ImportJob{})); };
    // Runs while the job is being asked for, so m_nextGalleryJob must be set before the signal is
    // sent. Taking it leaves a blank behind: a job asked for without a page still gets an entry,
    // which keeps the queue in step with the worker but reports to no page.
    connect(p.jobs, &GalleryJobs::startImport, this, asked);
    connect(p.jobs, &GalleryJobs::startImportFolders, this, asked);
    connect(p.jobs->worker(), &GalleryWorker::importProgress, this, [this](float percent) {
        if (GalleryImportProgressStep* page = followingPage(m_galleryJobs))
            page->onImportProgressChange(percent);
    });
    connect(p.jobs->worker(), &GalleryWorker::signalImportIsDone, this, [this](bool success) {
        // The page is looked up before the job is taken off the queue. The other way round, the
        // result would go to the page of the next job.
        if (GalleryImportProgressStep* page = followingPage(m_galleryJobs))
            page->onImportDone(success);
        takeEnded(m_galleryJobs);
    });
    connect(p.jobs->worker(), &GalleryWorker::signalImportFailed, this, [this](QString reason) {
        if (GalleryImportProgressStep* page = followingPage(m_galleryJobs))
            page->onErrorOccured(reason);
        takeEnded(m_galleryJobs);
    });
    connect(p.jobs->worker(), &GalleryWorker::importedCount, this, [this](int imported, int requested, const QString& leftOut) {
        // Counts of an import that is no longer shown are dropped, as followingPage then gives
        // null. The others are kept for runImportProgress, which reads them after the page has
        // closed.
        if (followingPage(m_galleryJobs) != importProgressStep)
            return;
        m_lastImported = imported;
        m_lastRequested = requested;
        m_lastLeftOut = leftOut;
    });
    // Queued to the worker's thread; a running import lets it in between files.
    connect(importProgressStep, &GalleryImportProgressStep::signalCancelImport, p.jobs->worker(),
            &GalleryWorker::onCancelImport);

    auto* content = new QVBoxLayout();
    // The dialog's own margins frame the content; none of its own, so list
    // and boxes keep their full heights on a 768 px screen.
    content->setContentsMargins(0, 0, 0, 0);
    importFoldersList = new wxListWidget();
    importFoldersList->setMinimumHeight(140);
    // The list only shows what will be imported. The choice is made with the two boxes below it,
    // so entries can be neither selected nor focused.
    importFoldersList->setSelectionMode(QAbstractItemView::NoSelection);
    importFoldersList->setFocusPolicy(Qt::NoFocus);
    importFoldersList->setStyleSheet(QStringLiteral("QListView::item{ color:white; }"));
    includeSubFoldersBox = new wxCheckBox(nullptr, QStringLiteral("Include Sub-Folders"));
    includeEmptyFoldersBox = new wxCheckBox(nullptr, QStringLiteral("Include Empty Folders"));
    for (wxCheckBox* box : {includeSubFoldersBox, includeEmptyFoldersBox}) {
        box->setMinimumHeight(30);
        // Whole within the 30 px the dialog may leave a box on a low screen.
        box->setIconSize(QSize(24, 24));
        box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
        box->setFont(QFont(QStringLiteral("Inter"), 11, 50));
        // Any change of a box rebuilds the list. Code that sets a box itself therefore blocks the
        // box's signals first.
        connect(box, &QAbstractButton::toggled, this, [this] { slotUpdateImportFoldersDialog(); });
    }
    content->addWidget(importFoldersList);
    content->addWidget(includeSubFoldersBox);
    content->addWidget(includeEmptyFoldersBox);
    content->addStretch();
    importFoldersDialog = new wxFramelessDialog(*IconRegistry::instance()->importCirclePixmap(),
                                                QStringLiteral("Importing Folders"),
                                                QStringLiteral("These folders with images will be imported:"), p.host,
                                                true, false, true, content);
    importFoldersDialog->setMaximumHeight(750);
    connect(importFoldersDialog, &QDialog::accepted, this, &GalleryImports::slotImportFoldersDialogConfirmed);

    buildDatasetImportWizard();
}

// The wizard has a single step. A double click on a format and the finish button both lead to
// startDatasetImport, and the reports of the import come back through the format dialog, which has
// its own queue of jobs.
void GalleryImports::buildDatasetImportWizard()
{
    datasetImportWizard = new wxVirtualWizard(p.host);
    datasetImportWizard->setFinishButtonText(QStringLiteral("Import"));
    datasetImportDialog = new dialogImportDataset(p.host);
    datasetImportWizard->addStep(datasetImportDialog, QStringLiteral("Select Format"));
    connect(datasetImportDialog, &dialogImportDataset::setNextButtonEnabled, datasetImportWizard,
            &wxVirtualWizard::setNextButtonEnabled);
    connect(datasetImportDialog,
            QOverload<QString, bool, int, QString>::of(&dialogImportDataset::signalDisplayNotification), p.notices,
            &GalleryNotices::signalDisplayNotification);
    connect(datasetImportDialog, &dialogImportDataset::signalFormatDoubleClicked, this,
            &GalleryImports::startDatasetImport);
    connect(datasetImportWizard, &wxVirtualWizard::finished, this, [this](QStackedWidget*) { startDatasetImport(); });

    datasetImportProgressStep = new GalleryImportProgressStep(p.host);
    // As for the gallery's imports: each import ends with one done or failure.
    connect(datasetImportDialog, &dialogImportDataset::importProgress, this, [this](float percent) {
        if (GalleryImportProgressStep* page = followingPage(m_datasetJobs))
            page->onImportProgressChange(percent);
    });
    connect(datasetImportDialog, &dialogImportDataset::signalImportIsDone, this, [this](bool success) {
        if (GalleryImportProgressStep* page = followingPage(m_datasetJobs))
            page->onImportDone(success);
        takeEnded(m_datasetJobs);
    });
    // Shows the reason but leaves the job in the queue, because the done or failed signal takes it
    // off. Removing it here too would cost the next import its entry.
    connect(datasetImportDialog, &dialogImportDataset::signalErrorOccured, this, [this](QString error) {
        if (GalleryImportProgressStep* page = followingPage(m_datasetJobs))
            page->onErrorOccured(error);
    });
    // A failure that the importer did not explain still ends the page.
    connect(datasetImportDialog, &dialogImportDataset::signalImportIsFailed, this, [this] {
        // When a reason has already been shown the page counts as failed, and the general text
        // must not replace it. The job is taken off the queue in either case.
        GalleryImportProgressStep* page = followingPage(m_datasetJobs);
        if (page && !page->importFailed())
            page->onErrorOccured(QStringLiteral("Import failed"));
        takeEnded(m_datasetJobs);
    });
    connect(datasetImportProgressStep, &GalleryImportProgressStep::signalCancelImport, datasetImportDialog,
            &dialogImportDataset::signalCancelImport);
}

GalleryImportProgressStep* GalleryImports::followingPage(const std::deque<ImportJob>& jobs)
{
    if (jobs.empty())
        return nullptr;
    const ImportJob& now = jobs.front();
    // A page follows a job only while their run numbers agree. Say run 3 was stopped and run 4 has
    // begun on the same page: 3 stays at the front until its end is reported, and until then its
    // reports find no page.
    return now.page && now.run == now.page->currentRun() ? now.page : nullptr;
}

// To be called once for each job that ends, after its page has been told. An empty queue gives a
// blank job, since reading the front of an empty deque is undefined.
GalleryImports::ImportJob GalleryImports::takeEnded(std::deque<ImportJob>& jobs)
{
    if (jobs.empty())
        return ImportJob{};
    // Copied, because pop_front destroys the element that front refers to.
    const ImportJob ended = jobs.front();
    jobs.pop_front();
    return ended;
}

// Called before a chooser opens. A folder remembered from an earlier import is kept as long as it
// still exists.
void GalleryImports::applyStartingFolder()
{
    // The first chooser opens in the working folder (where the program keeps
    // its data), not where the program lies.
    if (lastUsedFolder.isEmpty() || !QFileInfo(lastUsedFolder).isDir())
        lastUsedFolder = QDir::currentPath();
}

// The import must have been asked for before this call, which returns only after the page has
// closed. The folders are synced whatever the outcome, since a stopped import can leave images
// behind too.
void GalleryImports::runImportProgress(GalleryImportProgressStep* page)
{
    p.runners->dialog(page);
    p.folders->slotSyncImagesets();
    // There are three outcomes: failed, succeeded, and neither of them, which means the page
    // closed before the import ended and is told as canceled.
    if (page->importFailed()) {
        emit p.notices->signalDisplayNotification(QStringLiteral("Import failed"), false, kResultMs, QString());
    } else if (page->importSucceeded()) {
        // What was left out (files that are no pictures, ...) is told with it.
        emit p.notices->signalDisplayNotification(QStringLiteral("Import is successful!"), false, kResultMs,
                                                  page == importProgressStep ? m_lastLeftOut : QString());
    } else {
        // What came in before the stop stays; say how much.
        const QString kept = page == importProgressStep && m_lastRequested > 0
            ? QString::number(m_lastImported) + QStringLiteral(" of ") + QString::number(m_lastRequested)
                + QStringLiteral(" images imported")
            : QString();
        // After a stop the detail reads, for example, "12 of 40 images imported". It stays empty
        // for a dataset import, and also when no count came in, because the requested number is
        // set to 0 before each gallery import.
        emit p.notices->signalDisplayNotification(QStringLiteral("Import is canceled!"), false, kResultMs, kept);
    }
}

void GalleryImports::showImportDataDialog()
{
    emit p.notices->signalRequestLockScreen(true);
    p.runners->dialog(newFolderDialog);
    emit p.notices->signalRequestLockScreen(false);
}

void GalleryImports::slotNewFolderDialogConfirmed(int option)
{
    // The chooser is closed and pending events are handled first, so that it is gone before the
    // chosen flow opens a window of its own.
    newFolderDialog->accept();
    QCoreApplication::processEvents();
    // The numbers are those sent by the new folder dialog. Options 0, 5 and 6 all end in
    // slotImportImagesGenAI, with the types 0, 1 and 2.
    switch (option) {
    case 0:
        slotImportImagesIntoNewFolder();
        break;
    case 1:
        showImportFoldersDialog();
        break;
    case 2:
    case 7:
        emit p.notices->signalRequestLockScreen(true);
        // Set on every opening and not only for option 7: the dialog is used again and would
        // otherwise keep the value of the previous time.
        datasetImportDialog->setDatasetUsageType(option == 7);
        p.runners->wizard(datasetImportWizard);
        emit p.notices->signalRequestLockScreen(false);
        break;
    case 3:
        p.servers->slotImportOxelAudit();
        break;
    case 4:
        p.folders->slotAddFolderNew();
        break;
    case 5:
        slotImportImagesGenAI(1);
        break;
    case 6:
        slotImportImagesGenAI(2);
        break;
    default:
        break;
    }
}

void GalleryImports::startDatasetImport()
{
    emit p.notices->signalRequestLockScreen(true);
    // Noted first: the import is asked for inside.
    m_datasetJobs.push_back(ImportJob{datasetImportProgressStep, datasetImportProgressStep->beginRun()});
    if (datasetImportDialog->selectFilesAndStartImport()) {
        // Hidden first, because the next call stays in the progress page until it closes and the
        // wizard would remain on screen all that time.
        datasetImportWizard->hide();
        runImportProgress(datasetImportProgressStep);
    } else {
        emit p.notices->signalDisplayNotification(QStringLiteral("Empty import path!"), false, kResultMs, QString());
    }
    emit p.notices->signalRequestLockScreen(false);
}

void GalleryImports::slotImportImagesIntoNewFolder()
{
    slotImportImagesGenAI(0);
}

void GalleryImports::slotImportImagesGenAI(int type)
{
    // Each of the three types has its own caption below and goes on to the import job. Any other
    // value ends here, before a chooser opens.
    if (type < 0 || type > 2)
        return;
    applyStartingFolder();
    const QString caption = type == 0 ? tr("Add Image")
        : type == 1                   ? QStringLiteral("Add Base Images for GenAI")
                                      : QStringLiteral("Add Defect Images for GenAI");
    const QStringList files = p.runners->openFiles(p.host, caption, lastUsedFolder, tr(kImageFilter));
    if (files.isEmpty()) {
        emit p.notices->signalDisplayNotification(QStringLiteral("No valid selection"), false, kResultMs, QString());
        return;
    }
    // Cleared for each import, or a run stopped before its first count would be reported with the
    // numbers of the one before.
    m_lastImported = m_lastRequested = 0;
    m_lastLeftOut.clear();
    // The order matters: beginRun gives the page its new run number, the signal then puts this job
    // into the queue, and the page is shown last because that call blocks. Asked for earlier, the
    // job would be queued without a page and its reports lost.
    m_nextGalleryJob = ImportJob{importProgressStep, importProgressStep->beginRun()};
    emit p.jobs->startImport(files, false, false, type);
    if (g_settings.is_verbose_mode_on)
        appendLogFile(
            (type == 0 ? std::string("Adding images starts2 - RAW ") : std::string("Adding images starts - GenAI "))
                + QFileInfo(files.first()).absolutePath().toStdString(),
            1, kVerboseLogFile);
    runImportProgress(importProgressStep);
}

void GalleryImports::showImportFoldersDialog()
{
    emit p.notices->signalRequestLockScreen(true);
    applyStartingFolder();
    lastUsedFolder = p.runners->openFolder(p.host, tr("Import Folders with Images"), lastUsedFolder);
    if (!lastUsedFolder.isEmpty() && QFileInfo(lastUsedFolder).isDir()) {
        {
            // The boxes are used again for each folder, so they go back to their starting state.
            // Their signals are blocked because m_listing still holds the previous folder, and a
            // toggle would rebuild the list from it.
            const QSignalBlocker a(includeSubFoldersBox);
            const QSignalBlocker b(includeEmptyFoldersBox);
            includeSubFoldersBox->setChecked(true);
            includeEmptyFoldersBox->setEnabled(true);
            includeEmptyFoldersBox->setChecked(false);
        }
        if (listChosenFolder()) {
            // Must come before the test below, as it sets both the image count and the sub-folder
            // flag from the new listing.
            slotUpdateImportFoldersDialog();
            // A single folder with images leaves nothing to choose. With 12 images and no
            // sub-folders the import starts at once; with any sub-folder, or with no images at
            // all, the dialog is shown.
            if (importFoldersImageCount > 0 && !importFoldersHasSubFolders)
                slotImportFoldersDialogConfirmed();
            else
                p.runners->dialog(importFoldersDialog);
        }
    }
    emit p.notices->signalRequestLockScreen(false);
}

// Works out the list, both counts and the message anew from m_listing and the two boxes, so it can
// be called after any change without regard to what was shown before.
void GalleryImports::slotUpdateImportFoldersDialog()
{
    importFoldersList->clear();
    importFoldersImageCount = 0;
    importFoldersFolderCount = 0;
    importFoldersHasSubFolders = false;
    // The list names what the import makes: a folder without images of its
    // own only when empty folders are included.
    const bool withEmpty = includeSubFoldersBox->isChecked() && includeEmptyFoldersBox->isChecked();
    // Take a chosen folder with no images and two sub-folders with 5 and 0. Without empty folders
    // the list has one entry and the message counts 1 folder and 5 images; with them it has three
    // entries and still 5 images.
    auto list = [&](int images, const QString& name) {
        importFoldersImageCount += images;
        if (images == 0 && !withEmpty)
            return;
        importFoldersList->addItem(QStringLiteral("(") + QString::number(images) + QStringLiteral(" images) ") + name);
        ++importFoldersFolderCount;
    };
    // From the listing read when the folder was chosen: no disk access here.
    list(m_listing.root.images, m_listing.root.name);
    if (includeSubFoldersBox->isChecked()) {
        includeEmptyFoldersBox->setEnabled(true);
        for (const ListedFolder& sub : m_listing.subs) {
            // Set for sub-folders without images as well. showImportFoldersDialog reads it to
            // decide whether there is a choice to offer.
            importFoldersHasSubFolders = true;
            list(sub.images, sub.name);
        }
        importFoldersDialog->setMessage(QString::number(importFoldersFolderCount) + QStringLiteral(" Folders with ")
                                        + QString::number(importFoldersImageCount)
                                        + QStringLiteral(" images\nwill be imported"));
    } else {
        // Empty folders can only be included along with sub-folders, so the box is cleared and
        // disabled here. Without the blocker, clearing it would call this method again while it is
        // still running.
        const QSignalBlocker block(includeEmptyFoldersBox);
        includeEmptyFoldersBox->setEnabled(false);
        includeEmptyFoldersBox->setChecked(false);
        importFoldersDialog->setMessage(QString::number(importFoldersFolderCount)
                                        + QLatin1String(importFoldersFolderCount == 1 ? " Folder with " : " Folders with ")
                                        + QString::number(importFoldersImageCount)
                                        + QStringLiteral(" images\nwill be imported"));
    }
}

// Reached by accepting the dialog, or directly from showImportFoldersDialog when there is nothing
// to choose. Either way slotUpdateImportFoldersDialog has run before, so the count passed on
// belongs to the chosen folder.
void GalleryImports::slotImportFoldersDialogConfirmed()
{
    emit p.notices->signalRequestLockScreen(true);
    m_lastImported = m_lastRequested = 0;
    m_lastLeftOut.clear();
    // Noted before the signal, as in slotImportImagesGenAI, because the queue entry is made while
    // the signal is sent.
    m_nextGalleryJob = ImportJob{importProgressStep, importProgressStep->beginRun()};
    // Only the folder, the image total and the state of the two boxes go to the job. The names in
    // the list are for display.
    emit p.jobs->startImportFolders(lastUsedFolder, importFoldersImageCount, includeSubFoldersBox->isChecked(),
                            includeEmptyFoldersBox->isChecked());
    runImportProgress(importProgressStep);
}

} // namespace oxel_train_gui
