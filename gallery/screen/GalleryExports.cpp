// The gallery's export flows: a whole imageset's annotations through the
// dataset export dialog, its image files into a folder, and the checked
// images of the items page through the export wizard and the gallery worker.
#include "gallery/screen/GalleryExports.h"
#include "core/DiskWrites.h"

#include "gallery/screen/GalleryFolderPage.h"
#include "gallery/screen/GalleryImports.h"
#include "gallery/screen/GalleryItemsPage.h"
#include "gallery/screen/GalleryJobs.h"
#include "gallery/screen/GalleryParts.h"
#include "gallery/screen/GalleryRunners.h"

#include "datasets/formats/DatasetPaths.h"
#include "datasets/operations/dialogExportDataset.h"
#include "datasets/operations/exportWizardSteps.h"
#include "gallery/GalleryWorker.h"
#include "gallery/ImageModel.h"
#include "gallery/wxGalleryFolder.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxVirtualWizard.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QStackedWidget>

#include <iostream>
#include <memory>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

// Durations handed to signalDisplayNotification for notices that go away by themselves; the
// running "Exporting images" notice passes true and -1 instead.
constexpr int kNoticeMs = 3000;
constexpr int kShortMs = 2000;
constexpr int kDoneMs = 1000;

// The row queries used here hand back vectors of raw pointers that the caller owns. This deletes
// each record and empties the vector, so no dangling pointer stays in it; an empty vector is fine.
// Whatever is still needed from the records must be read before the call.
template <class T>
void freeAll(std::vector<T*>& records)
{
    for (T* r : records)
        delete r;
    records.clear();
}

} // namespace

// Keeps only a reference to the parts, which must therefore outlive this object. The dialog and
// wizard pointers stay null until build() has run, and the export slots use them without checking.
GalleryExports::GalleryExports(GalleryParts& parts, QObject* parent) : QObject(parent), p(parts) {}

void GalleryExports::build()
{
    // Queued connections can carry an argument of this type only once Qt's meta-type system knows
    // it.
    qRegisterMetaType<exportWizardStep2::OutputFormat>("exportWizardStep2::OutputFormat");
    exportDialog = new dialogExportDataset(p.host);
    // QOverload picks the four-argument form of the signal; signal is joined to signal, so the
    // dialog's notices come out as the gallery's own.
    connect(exportDialog, QOverload<QString, bool, int, QString>::of(&dialogExportDataset::signalDisplayNotification),
            p.notices, &GalleryNotices::signalDisplayNotification);

    imageExportWizard = new wxVirtualWizard(p.host);
    imageExportWizard->setFinishButtonText(QStringLiteral("Export"));
    imageExportStep = new exportWizardStep2(p.host);
    // This wizard has no format page that could switch the output options, so they are shown from
    // the start. In the folder wizard the first page's checkbox does that.
    imageExportStep->setOutputOptionsVisible(true);
    imageExportWizard->addStep(imageExportStep, QStringLiteral("Export"));
    connect(imageExportStep, &exportWizardStep2::anyRoiGroupSelected, imageExportWizard,
            &wxVirtualWizard::setNextButtonEnabled);
    // The page stack that the signal carries is dropped; the handler reads the choices from
    // imageExportStep itself.
    connect(imageExportWizard, &wxVirtualWizard::finished, this,
            [this](QStackedWidget*) { onImageExportWizardFinished(); });
    buildFolderExportWizard();
}

void GalleryExports::buildFolderExportWizard()
{
    folderExportFormatStep = new exportWizardStep1(p.host);
    folderExportGroupsStep = new exportWizardStep2(p.host);
    folderExportWizard = new wxVirtualWizard(p.host);
    folderExportWizard->setFinishButtonText(QStringLiteral("Export"));
    folderExportWizard->addStep(folderExportFormatStep, QStringLiteral("Export"));
    folderExportWizard->addStep(folderExportGroupsStep, QStringLiteral("Select ROI Group"));
    connect(folderExportFormatStep, &exportWizardStep1::checkboxSelected, folderExportWizard,
            &wxVirtualWizard::setNextButtonEnabled);
    connect(folderExportGroupsStep, &exportWizardStep2::anyRoiGroupSelected, folderExportWizard,
            &wxVirtualWizard::setNextButtonEnabled);
    // What is ticked on the format page decides whether the groups page, one step later, offers
    // its output options.
    connect(folderExportFormatStep, &exportWizardStep1::checkboxAnnotatedImagesSelected, folderExportGroupsStep,
            &exportWizardStep2::setOutputOptionsVisible);
    // The pages' values are gathered into one FolderExportChoice, which is stored before the slot
    // is called: the slot takes its tile from m_folderExportChoice and ignores both of its
    // arguments.
    connect(folderExportWizard, &wxVirtualWizard::finished, this, [this](QStackedWidget*) {
        FolderExportChoice choice;
        choice.finished = true;
        choice.format = folderExportFormatStep->selectedFormat();
        choice.roiGroups = QString::fromStdString(folderExportGroupsStep->selectedRoiGroups());
        choice.copyImages = folderExportGroupsStep->isCopyImages();
        choice.outputFormat = folderExportGroupsStep->outputFormat();
        choice.addFileNames = folderExportGroupsStep->isAddFileNames();
        choice.folder = folderExportGroupsStep->selectedFolder();
        m_folderExportChoice = choice;
        slotExportDialogIsConfirmed(choice.roiGroups, choice.copyImages);
    });
}

void GalleryExports::slotExportDialogIsConfirmed(QString /*roiGroupList*/, bool /*isCopyImages*/)
{
    // The whole imageset goes out through the dataset export dialog, which
    // asks for the format and the annotation sets itself. A tile that was
    // never set, or is gone since, exports nothing.
    wxGalleryFolder* tile = m_folderExportChoice.folder;
    // The pointer is only compared with the tiles now loaded, not dereferenced, because a reload
    // of the folder page replaces every tile and leaves the stored pointer stale.
    if (!tile || !p.folders->tiles().contains(tile)) {
        qDebug() << "Export: no imageset was chosen";
        return;
    }
    slotExportFolder(tile);
}

void GalleryExports::exportFolderImages(wxGalleryFolder* folder)
{
    QPointer<wxGalleryFolder> tile(folder);
    if (!tile)
        return;
    // Copied now because the folder picker and the event processing below may let the tiles be
    // rebuilt; from here on only the key is used, not the tile.
    const std::string imagesetKey = tile->imagesetKey;
    // The early return below and the end of the method each give this lock back; a new way out has
    // to do the same.
    emit p.notices->signalRequestLockScreen(true);
    p.imports->applyStartingFolder();
    p.imports->setLastUsedFolder(p.runners->openFolder(p.host, tr("Select a folder"), p.imports->lastFolder()));
    const QString target = p.imports->lastFolder();
    if (target.isEmpty() || !QFileInfo(target).isDir()) {
        emit p.notices->signalRequestLockScreen(false);
        return;
    }
    emit p.notices->signalDisplayNotification(QStringLiteral("Exporting images"), true, -1, QString());
    // Gives the notice a chance to be painted, since the copy loop below runs on this thread
    // without returning to the event loop.
    QCoreApplication::processEvents();

    std::vector<ImageRecord*> images;
    // A failed query is only logged and leaves the list empty, so it ends in the "Exporting
    // Failed" notice below, just as an imageset without images does.
    try {
        images = selectImagesOfImagesetByKey(imagesetKey);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    const int total = static_cast<int>(images.size());
    int copied = 0;
    // The output names given out during this run, shared by all turns of the loop.
    QSet<QString> taken;
    for (ImageRecord* image : images) {
        // The stored path is taken relative to the working directory and then normalised: with
        // "/data/app" as that directory, "sets/../a.png" becomes "/data/app/a.png".
        const QString source =
            QDir::cleanPath(QDir::currentPath() + QLatin1Char('/') + QString::fromStdString(image->path));
        // Image names come from imports and servers: only their last
        // component is used, and two images of one name never share a file.
        const QString name = ImportExport::safeFileName(QString::fromStdString(image->name));
        const QString path = name.isEmpty()
                                 ? QString()
                                 : ImportExport::outputPathInside(target, ImportExport::claimOutputName(taken, name));
        // Reached when the name has no usable part or no path inside the target could be formed.
        // The image still counts in total, so the closing notice shows that something was left
        // out.
        if (path.isEmpty()) {
            qDebug() << "Error: Failed to copy file from" << source << "(no usable file name)";
            continue;
        }
        // Under a temporary name until whole: a failed or killed copy never
        // leaves a cut picture under the image's name.
        const int error = copyReplacingFile(source, path);
        // Zero means the copy succeeded; other values are error codes, which writeErrorReason
        // turns into text.
        if (error == 0) {
            ++copied;
        } else {
            qDebug() << "Error: Failed to copy file from" << source << ":" << writeErrorReason(error);
            // Other errors concern one image and the loop goes on; a full disk would fail the
            // following ones too.
            if (isDiskFullError(error))
                break; // nothing more fits
        }
    }
    freeAll(images);

    // Compares against the number of records read, not of copies tried. With 10 images and a disk
    // that fills up on the fifth, copied is 4 and total 10, which gives "Some images could not be
    // exported".
    if (copied == 0)
        emit p.notices->signalDisplayNotification(QStringLiteral("Exporting Failed"), false, kShortMs, QString());
    else if (copied < total)
        emit p.notices->signalDisplayNotification(QStringLiteral("Some images could not be exported"), false, kShortMs,
                                       QString());
    else
        emit p.notices->signalDisplayNotification(QStringLiteral("Exporting Done"), false, kDoneMs, QString());
    emit p.notices->signalRequestLockScreen(false);
}

// Checks before it locks: the imageset must still exist, hold an image and have at least one ROI
// in its groups. Only then is the screen locked and the dialog run, so the refusals have no lock
// to release.
void GalleryExports::slotExportFolder(wxGalleryFolder* folder)
{
    if (!folder)
        return;
    try {
        std::unique_ptr<ImagesetRecord> imageset(selectImagesetById(folder->imagesetId));
        if (!imageset)
            return;
        std::vector<ImageRecord*> images = selectImagesOfImagesetByKey(folder->imagesetKey);
        // Only the emptiness matters, and it has to be noted before freeAll clears the vector.
        const bool empty = images.empty();
        freeAll(images);
        if (empty) {
            emit p.notices->signalDisplayNotification(QStringLiteral("Cannot Export Empty Dataset"), false, kNoticeMs,
                                                      QString());
            return;
        }
        std::vector<RoiGroupRecord*> groups = selectRoiGroupsOfImageset(imageset->id);
        size_t rois = 0;
        // Adds up the ROIs of all groups, so one filled group is enough: counts of 0 and 3 go on
        // to the dialog, while 0 and 0, or no group at all, end in the notice.
        for (RoiGroupRecord* g : groups) {
            std::vector<RoiRecord*> of = selectRoisOfRoiGroup(g->id);
            rois += of.size();
            freeAll(of);
        }
        freeAll(groups);
        if (rois == 0) {
            emit p.notices->signalDisplayNotification(QStringLiteral("No ROI is defined"), false, kNoticeMs, QString());
            return;
        }
        emit p.notices->signalRequestLockScreen(true);
        // The same dialog object serves each export, so it must be given the imageset before it is
        // run.
        exportDialog->setImagesetKey(imageset->key);
        p.runners->dialog(exportDialog);
        emit p.notices->signalRequestLockScreen(false);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
}

// Asks the store again on each call and keeps the order of the checked ids. slotExportImage uses
// it for the count in its question, and slotExportImageDialogIsConfirmed for the list that is
// really exported.
QVector<int> GalleryExports::checkedImagesWithRois() const
{
    QVector<int> kept;
    for (int id : p.items->model()->checkedImageIds())
        if (countVisibleRoisOfImage(id) > 0)
            kept.append(id);
    return kept;
}

void GalleryExports::slotExportImage()
{
    wxGalleryFolder* tile = p.items->model()->currentFolder();
    // Without an open folder the lookup runs with -1, and a null record ends the export silently.
    std::unique_ptr<ImagesetRecord> imageset(selectImagesetById(tile ? tile->imagesetId : -1));
    if (!imageset)
        return;
    std::vector<RoiGroupRecord*> groups = selectRoiGroupsOfImageset(imageset->id);
    const bool noGroups = groups.empty();
    freeAll(groups);
    if (noGroups) {
        emit p.notices->signalDisplayNotification(QStringLiteral("No ROI is defined"), false, kShortMs, QString());
        return;
    }
    const int checked = p.items->model()->checkedImageIds().size();
    const int withoutRois = checked - checkedImagesWithRois().size();
    // With 5 images checked and 3 of them having visible ROIs, withoutRois is 2 and the user is
    // asked below. When none has any, or nothing is checked (0 == 0), there is nothing to export.
    if (withoutRois == checked) {
        emit p.notices->signalDisplayNotification(QStringLiteral("No ROI is defined"), false, kShortMs, QString());
        return;
    }
    emit p.notices->signalRequestLockScreen(true);
    bool run = withoutRois == 0;
    if (!run) {
        const int answer =
            withoutRois == 1
                ? p.runners->question(QStringLiteral("Export Images"),
                                      QStringLiteral("1 of the selected image have no ROI"), QStringLiteral("Skip"),
                                      QStringLiteral("Cancel"), IconRegistry::instance()->signDeletePixmap())
                : p.runners->question(
                    QStringLiteral("Export Images"),
                    QString::number(withoutRois) + QStringLiteral(" of the selected images have no ROI"),
                    QStringLiteral("Skip All"), QStringLiteral("Cancel"), IconRegistry::instance()->signDeletePixmap());
        // Only answer 1 goes on. No image is dropped here: the ones without ROIs fall out later,
        // when slotExportImageDialogIsConfirmed builds its list.
        run = answer == 1;
    }
    if (run) {
        // The record stays owned by this method and lives until it returns, after the wizard call
        // below. The export itself goes on from the wizard's finished signal, in
        // onImageExportWizardFinished.
        imageExportStep->setImageset(imageset.get());
        imageExportStep->setSelectedFolder(tile);
        p.runners->wizard(imageExportWizard);
    }
    emit p.notices->signalRequestLockScreen(false);
}

void GalleryExports::onImageExportWizardFinished()
{
    // The open tile is looked up afresh; if there is none, the key is passed on empty. The page's
    // values are copied into the arguments before the slot restarts the wizard.
    wxGalleryFolder* tile = p.items->model()->currentFolder();
    slotExportImageDialogIsConfirmed(QString::fromStdString(imageExportStep->selectedRoiGroups()),
                                     imageExportStep->isCopyImages(), imageExportStep->outputFormat(),
                                     tile ? tile->imagesetKey : std::string());
}

void GalleryExports::slotExportImageDialogIsConfirmed(QString roiGroupList, bool isCopyImages, int format,
                                                     std::string selectedImageSetKey)
{
    imageExportWizard->restart();
    imageExportWizard->hide();
    p.imports->applyStartingFolder();
    const QString folder =
        p.runners->openFolder(p.host, tr("Export annotated images into a folder"), p.imports->lastFolder());
    // A cancelled picker leaves before setLastUsedFolder, so the remembered folder stays as it
    // was.
    if (folder.isEmpty()) {
        qDebug() << "Export Dialog cancelled";
        return;
    }
    p.imports->setLastUsedFolder(folder);
    // Worked out anew, so images unchecked or emptied of ROIs since the question are left out.
    const QVector<int> kept = checkedImagesWithRois();
    // The format arrives as a plain int, so its range is checked here, ahead of the cast to the
    // enum below.
    if (kept.isEmpty() || format < ImportExport::LabelMe || format > ImportExport::YoloV5) {
        emit p.notices->signalDisplayNotification(QStringLiteral("No ROI is defined"), false, kShortMs, QString());
        return;
    }
    // Nothing is written in this class; the signal passes the image ids and the choices on to the
    // jobs.
    emit p.jobs->startExportImages(kept, static_cast<ImportExport::Format>(format), folder, roiGroupList,
                           selectedImageSetKey, isCopyImages);
}

} // namespace oxel_train_gui
