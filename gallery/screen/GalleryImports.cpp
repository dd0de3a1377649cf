// The gallery's import flows: the "Import Data" chooser and the imports it
// offers (image files, folders, annotated datasets, GenAI images, an empty
// imageset). The work runs on the gallery worker or the dataset page's worker.
#include "gallery/screen/GalleryScreen.h"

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

void GalleryScreen::buildImportDialogs()
{
    m_runners.openFolder = [](QWidget* parent, const QString& caption, const QString& folder) {
        return oxel_gui::chooseDirectory(parent, caption, folder);
    };

    newFolderDialog = new dialogNewFolder(this);
    connect(newFolderDialog, &dialogNewFolder::signalSelectionDone, this, &GalleryScreen::slotNewFolderDialogConfirmed);
    connect(newFolderDialog, &dialogNewFolder::signalDisplayNotification, this,
            QOverload<QString, bool, int, QString>::of(&ShellScreen::signalDisplayNotification));
    connect(newFolderDialog, &dialogNewFolder::signalHideNotification, this, &ShellScreen::signalHideNotification);
    connect(importDataButton, &QPushButton::clicked, this, &GalleryScreen::showImportDataDialog);
    connect(emptyGalleryAction, &wxFirstActionWidget::signalActionButtonClicked, this,
            &GalleryScreen::showImportDataDialog);

    importProgressStep = new GalleryImportProgressStep(this);
    connect(galleryWorker, &GalleryWorker::importProgress, importProgressStep,
            &GalleryImportProgressStep::onImportProgressChange);
    connect(galleryWorker, &GalleryWorker::signalImportIsDone, importProgressStep,
            &GalleryImportProgressStep::onImportDone);
    connect(galleryWorker, &GalleryWorker::signalImportFailed, importProgressStep,
            &GalleryImportProgressStep::onErrorOccured);
    connect(galleryWorker, &GalleryWorker::importedCount, this, [this](int imported, int requested) {
        m_lastImported = imported;
        m_lastRequested = requested;
    });
    // Queued to the worker's thread; a running import lets it in between files.
    connect(importProgressStep, &GalleryImportProgressStep::signalCancelImport, galleryWorker,
            &GalleryWorker::onCancelImport);
    connect(this, &GalleryScreen::startImport, galleryWorker, &GalleryWorker::onStartImport);
    connect(this, &GalleryScreen::startImportFolders, galleryWorker, &GalleryWorker::onStartImportFolders);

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
                                                QStringLiteral("These folders with images will be imported:"), this,
                                                true, false, true, content);
    importFoldersDialog->setMaximumHeight(750);
    connect(importFoldersDialog, &QDialog::accepted, this, &GalleryScreen::slotImportFoldersDialogConfirmed);

    buildDatasetImportWizard();
}

void GalleryScreen::buildDatasetImportWizard()
{
    datasetImportWizard = new wxVirtualWizard(this);
    datasetImportWizard->setFinishButtonText(QStringLiteral("Import"));
    datasetImportDialog = new dialogImportDataset(this);
    datasetImportWizard->addStep(datasetImportDialog, QStringLiteral("Select Format"));
    connect(datasetImportDialog, &dialogImportDataset::setNextButtonEnabled, datasetImportWizard,
            &wxVirtualWizard::setNextButtonEnabled);
    connect(datasetImportDialog, QOverload<QString, bool, int, QString>::of(&dialogImportDataset::signalDisplayNotification),
            this, QOverload<QString, bool, int, QString>::of(&ShellScreen::signalDisplayNotification));
    connect(datasetImportDialog, &dialogImportDataset::signalFormatDoubleClicked, this,
            &GalleryScreen::startDatasetImport);
    connect(datasetImportWizard, &wxVirtualWizard::finished, this, [this](QStackedWidget*) { startDatasetImport(); });

    datasetImportProgressStep = new GalleryImportProgressStep(this);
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

void GalleryScreen::applyStartingFolder()
{
    if (lastUsedFolder.isEmpty() || !QFileInfo(lastUsedFolder).isDir())
        lastUsedFolder = QCoreApplication::applicationDirPath();
}

void GalleryScreen::runImportProgress(GalleryImportProgressStep* page)
{
    m_runners.dialog(page);
    slotSyncImagesets();
    if (page->importFailed()) {
        emit signalDisplayNotification(QStringLiteral("Import failed"), false, kResultMs, QString());
    } else if (page->importSucceeded()) {
        emit signalDisplayNotification(QStringLiteral("Import is successful!"), false, kResultMs, QString());
    } else {
        // What came in before the stop stays; say how much.
        const QString kept = page == importProgressStep && m_lastRequested > 0
            ? QString::number(m_lastImported) + QStringLiteral(" of ") + QString::number(m_lastRequested)
                + QStringLiteral(" images imported")
            : QString();
        emit signalDisplayNotification(QStringLiteral("Import is canceled!"), false, kResultMs, kept);
    }
}

void GalleryScreen::showImportDataDialog()
{
    emit signalRequestLockScreen(true);
    m_runners.dialog(newFolderDialog);
    emit signalRequestLockScreen(false);
}

void GalleryScreen::slotNewFolderDialogConfirmed(int option)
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
        emit signalRequestLockScreen(true);
        datasetImportDialog->setDatasetUsageType(option == 7);
        m_runners.wizard(datasetImportWizard);
        emit signalRequestLockScreen(false);
        break;
    case 3:
        slotImportOxelAudit();
        break;
    case 4:
        slotAddFolderNew();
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

void GalleryScreen::startDatasetImport()
{
    emit signalRequestLockScreen(true);
    if (datasetImportDialog->selectFilesAndStartImport()) {
        datasetImportWizard->hide();
        runImportProgress(datasetImportProgressStep);
    } else {
        emit signalDisplayNotification(QStringLiteral("Empty import path!"), false, kResultMs, QString());
    }
    emit signalRequestLockScreen(false);
}

void GalleryScreen::slotImportDialogIsConfirmed()
{
    slotSyncImagesets();
    emit signalDisplayNotification(QStringLiteral("Import is successful"), false, kResultMs, QString());
}

void GalleryScreen::slotImportDialogIsFailed()
{
    slotSyncImagesets();
    emit signalDisplayNotification(QStringLiteral("Import failed"), false, kResultMs, QString());
}

void GalleryScreen::slotImportImagesIntoNewFolder()
{
    slotImportImagesGenAI(0);
}

void GalleryScreen::slotImportImagesGenAI(int type)
{
    if (type < 0 || type > 2)
        return;
    applyStartingFolder();
    const QString caption = type == 0 ? tr("Add Image")
        : type == 1                   ? QStringLiteral("Add Base Images for GenAI")
                                      : QStringLiteral("Add Defect Images for GenAI");
    const QStringList files = m_runners.openFiles(this, caption, lastUsedFolder, tr(kImageFilter));
    if (files.isEmpty()) {
        emit signalDisplayNotification(QStringLiteral("No valid selection"), false, kResultMs, QString());
        return;
    }
    m_lastImported = m_lastRequested = 0;
    emit startImport(files, false, false, type);
    if (g_settings.is_verbose_mode_on)
        appendLogFile((type == 0 ? std::string("Adding images starts2 - RAW ") : std::string("Adding images starts - GenAI "))
                          + QFileInfo(files.first()).absolutePath().toStdString(),
                      1, kVerboseLogFile);
    runImportProgress(importProgressStep);
}

void GalleryScreen::showImportFoldersDialog()
{
    emit signalRequestLockScreen(true);
    applyStartingFolder();
    lastUsedFolder = m_runners.openFolder(this, tr("Import Folders with Images"), lastUsedFolder);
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
            m_runners.dialog(importFoldersDialog);
    }
    emit signalRequestLockScreen(false);
}

void GalleryScreen::slotUpdateImportFoldersDialog()
{
    importFoldersList->clear();
    importFoldersImageCount = 0;
    importFoldersFolderCount = 0;
    importFoldersHasSubFolders = false;
    const QString folder = lastUsedFolder;
    const int own = imagesDirectlyIn(folder);
    importFoldersImageCount = own;
    importFoldersList->addItem(QStringLiteral("(") + QString::number(own) + QStringLiteral(" images) ")
                               + QFileInfo(folder).baseName());
    importFoldersFolderCount = 1;
    if (includeSubFoldersBox->isChecked()) {
        includeEmptyFoldersBox->setEnabled(true);
        QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString sub = it.next();
            importFoldersHasSubFolders = true;
            const int n = imagesDirectlyIn(sub);
            importFoldersImageCount += n;
            importFoldersList->addItem(QStringLiteral("(") + QString::number(n) + QStringLiteral(" images) ")
                                       + QFileInfo(sub).fileName());
            if (n >= 1 || includeEmptyFoldersBox->isChecked())
                ++importFoldersFolderCount;
        }
        importFoldersDialog->setMessage(QString::number(importFoldersFolderCount) + QStringLiteral(" Folders with ")
                                        + QString::number(importFoldersImageCount)
                                        + QStringLiteral(" images\nwill be imported"));
    } else {
        const QSignalBlocker block(includeEmptyFoldersBox);
        includeEmptyFoldersBox->setEnabled(false);
        includeEmptyFoldersBox->setChecked(false);
        importFoldersDialog->setMessage(QStringLiteral("1 Folder with ") + QString::number(importFoldersImageCount)
                                        + QStringLiteral(" images\nwill be imported"));
    }
}

void GalleryScreen::slotImportFoldersDialogConfirmed()
{
    emit signalRequestLockScreen(true);
    m_lastImported = m_lastRequested = 0;
    emit startImportFolders(lastUsedFolder, importFoldersImageCount, includeSubFoldersBox->isChecked(),
                            includeEmptyFoldersBox->isChecked());
    runImportProgress(importProgressStep);
}

} // namespace oxel_train_gui
