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
#include <QFileInfo>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

constexpr int kResultMs = 2000;
const char* const kImageFilter = "Image Files (*.tif *.tiff *.png *.jpg *.jpeg *.bmp)";

int imagesDirectlyIn(const QString& folder)
{
    return ImportExport::imageFilesOfFolder(folder).size();
}

} // namespace

GalleryImports::GalleryImports(GalleryParts& parts, QObject* parent) : QObject(parent), p(parts) {}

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
    connect(p.jobs->worker(), &GalleryWorker::importProgress, importProgressStep,
            &GalleryImportProgressStep::onImportProgressChange);
    connect(p.jobs->worker(), &GalleryWorker::signalImportIsDone, importProgressStep,
            &GalleryImportProgressStep::onImportDone);
    connect(p.jobs->worker(), &GalleryWorker::signalImportFailed, importProgressStep,
            &GalleryImportProgressStep::onErrorOccured);
    connect(p.jobs->worker(), &GalleryWorker::importedCount, this, [this](int imported, int requested) {
        m_lastImported = imported;
        m_lastRequested = requested;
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
    connect(datasetImportDialog, &dialogImportDataset::importProgress, datasetImportProgressStep,
            &GalleryImportProgressStep::onImportProgressChange);
    connect(datasetImportDialog, &dialogImportDataset::signalImportIsDone, datasetImportProgressStep,
            &GalleryImportProgressStep::onImportDone);
    connect(datasetImportDialog, &dialogImportDataset::signalErrorOccured, datasetImportProgressStep,
            &GalleryImportProgressStep::onErrorOccured);
    // A failure that the importer did not explain still ends the page.
    connect(datasetImportDialog, &dialogImportDataset::signalImportIsFailed, datasetImportProgressStep, [this] {
        if (!datasetImportProgressStep->importFailed())
            datasetImportProgressStep->onErrorOccured(QStringLiteral("Import failed"));
    });
    connect(datasetImportProgressStep, &GalleryImportProgressStep::signalCancelImport, datasetImportDialog,
            &dialogImportDataset::signalCancelImport);
}

void GalleryImports::applyStartingFolder()
{
    // The first chooser opens in the working folder (where the program keeps
    // its data), not where the program lies.
    if (lastUsedFolder.isEmpty() || !QFileInfo(lastUsedFolder).isDir())
        lastUsedFolder = QDir::currentPath();
}

void GalleryImports::runImportProgress(GalleryImportProgressStep* page)
{
    p.runners->dialog(page);
    p.folders->slotSyncImagesets();
    if (page->importFailed()) {
        emit p.notices->signalDisplayNotification(QStringLiteral("Import failed"), false, kResultMs, QString());
    } else if (page->importSucceeded()) {
        emit p.notices->signalDisplayNotification(QStringLiteral("Import is successful!"), false, kResultMs, QString());
    } else {
        // What came in before the stop stays; say how much.
        const QString kept = page == importProgressStep && m_lastRequested > 0
            ? QString::number(m_lastImported) + QStringLiteral(" of ") + QString::number(m_lastRequested)
                + QStringLiteral(" images imported")
            : QString();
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
    newFolderDialog->accept();
    QCoreApplication::processEvents();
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
    if (datasetImportDialog->selectFilesAndStartImport()) {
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
    m_lastImported = m_lastRequested = 0;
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
            const QSignalBlocker a(includeSubFoldersBox);
            const QSignalBlocker b(includeEmptyFoldersBox);
            includeSubFoldersBox->setChecked(true);
            includeEmptyFoldersBox->setEnabled(true);
            includeEmptyFoldersBox->setChecked(false);
        }
        slotUpdateImportFoldersDialog();
        if (importFoldersImageCount > 0 && !importFoldersHasSubFolders)
            slotImportFoldersDialogConfirmed();
        else
            p.runners->dialog(importFoldersDialog);
    }
    emit p.notices->signalRequestLockScreen(false);
}

void GalleryImports::slotUpdateImportFoldersDialog()
{
    importFoldersList->clear();
    importFoldersImageCount = 0;
    importFoldersFolderCount = 0;
    importFoldersHasSubFolders = false;
    const QString folder = lastUsedFolder;
    // The list names what the import makes: a folder without images of its
    // own only when empty folders are included.
    const bool withEmpty = includeSubFoldersBox->isChecked() && includeEmptyFoldersBox->isChecked();
    auto list = [&](int images, const QString& name) {
        importFoldersImageCount += images;
        if (images == 0 && !withEmpty)
            return;
        importFoldersList->addItem(QStringLiteral("(") + QString::number(images) + QStringLiteral(" images) ") + name);
        ++importFoldersFolderCount;
    };
    list(imagesDirectlyIn(folder), QFileInfo(folder).baseName());
    if (includeSubFoldersBox->isChecked()) {
        includeEmptyFoldersBox->setEnabled(true);
        QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString sub = it.next();
            importFoldersHasSubFolders = true;
            list(imagesDirectlyIn(sub), QFileInfo(sub).fileName());
        }
        importFoldersDialog->setMessage(QString::number(importFoldersFolderCount) + QStringLiteral(" Folders with ")
                                        + QString::number(importFoldersImageCount)
                                        + QStringLiteral(" images\nwill be imported"));
    } else {
        const QSignalBlocker block(includeEmptyFoldersBox);
        includeEmptyFoldersBox->setEnabled(false);
        includeEmptyFoldersBox->setChecked(false);
        importFoldersDialog->setMessage(QString::number(importFoldersFolderCount)
                                        + QLatin1String(importFoldersFolderCount == 1 ? " Folder with " : " Folders with ")
                                        + QString::number(importFoldersImageCount)
                                        + QStringLiteral(" images\nwill be imported"));
    }
}

void GalleryImports::slotImportFoldersDialogConfirmed()
{
    emit p.notices->signalRequestLockScreen(true);
    m_lastImported = m_lastRequested = 0;
    emit p.jobs->startImportFolders(lastUsedFolder, importFoldersImageCount, includeSubFoldersBox->isChecked(),
                            includeEmptyFoldersBox->isChecked());
    runImportProgress(importProgressStep);
}

} // namespace oxel_train_gui
