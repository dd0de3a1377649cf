// Process Images and Extract from the tile menu: their dialogs run their
// workers, and the results come back through the gallery worker's import.
// Merge Image Sets from the folder page: its dialog's worker merges.
#include "gallery/screen/GalleryProcess.h"

#include "gallery/screen/GalleryFolderPage.h"
#include "gallery/screen/GalleryItemsPage.h"
#include "gallery/screen/GalleryJobs.h"
#include "gallery/screen/GalleryParts.h"
#include "gallery/screen/GalleryRunners.h"

#include "datasets/operations/dialogCropDataset.h"
#include "datasets/operations/dialogExtractDataset.h"
#include "datasets/operations/dialogMergeDataset.h"
#include "gallery/ImageModel.h"
#include "gallery/wxGalleryFolder.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "widgets/wxIconButton.h"

#include <iostream>
#include <memory>

namespace oxel_train_gui {

using namespace oxel_gui;

GalleryProcess::GalleryProcess(GalleryParts& parts, QObject* parent) : QObject(parent), p(parts) {}

void GalleryProcess::build()
{
    // The three dialogs are made once, as children of the host widget that owns them, and shown
    // again for each run. Whatever depends on the chosen imageset must therefore be set anew
    // before each showing.
    cropDialog = new dialogCropDataset(p.host);
    connect(cropDialog, QOverload<QString, bool, int, QString>::of(&dialogCropDataset::signalDisplayNotification),
            p.notices, &GalleryNotices::signalDisplayNotification);
    // The dialog's signal is passed on as the job signal startImport, so the finished files are
    // imported on the gallery worker's thread and not in the dialog. The extract dialog below does
    // the same.
    connect(cropDialog, &dialogCropDataset::signalCreateCroppedImages, p.jobs, &GalleryJobs::startImport);
    extractDialog = new dialogExtractDataset(p.host);
    connect(extractDialog, QOverload<QString, bool, int, QString>::of(&dialogExtractDataset::signalDisplayNotification),
            p.notices, &GalleryNotices::signalDisplayNotification);
    connect(extractDialog, &dialogExtractDataset::signalCreateExtractedImages, p.jobs, &GalleryJobs::startImport);

    mergeDialog = new dialogMergeDataset(p.host);
    connect(mergeDialog, &dialogMergeDataset::signalMergeIsDone, this, &GalleryProcess::slotMergeDialogIsConfirmed);
    connect(mergeDialog, &dialogMergeDataset::signalRequestLockScreen, p.notices,
            &GalleryNotices::signalRequestLockScreen);
    connect(mergeDialog, QOverload<QString, bool, int, QString>::of(&dialogMergeDataset::signalDisplayNotification),
            p.notices, &GalleryNotices::signalDisplayNotification);
    connect(mergeDialog, &dialogMergeDataset::signalDisplayNotificationWithPercentage, p.notices,
            &GalleryNotices::signalDisplayNotificationWithPercentage);
    connect(p.folders->mergeImagesetsButton(), &QPushButton::clicked, this, &GalleryProcess::showMergeDialog);
}

void GalleryProcess::showMergeDialog()
{
    // The screen stays locked from before the tables are filled until the modal dialog has closed.
    emit p.notices->signalRequestLockScreen(true);
    // The dialog is reused, so the rows of its last showing must go before the current tiles are
    // added; otherwise they would be listed twice.
    mergeDialog->resetTables();
    QList<wxGalleryFolder*> offered;
    for (wxGalleryFolder* tile : p.folders->tiles()) {
        // GenAI base images and defect samples are not merged.
        if (tile->genAIType == 1 || tile->genAIType == 2)
            continue;
        mergeDialog->addImageset(tile->displayName, tile->imageCount, false, tile->imagesetId);
        offered << tile;
    }
    // Holds the same tiles in the same order as the rows added above. A tile that is skipped must
    // be left out of both.
    mergeDialog->setFolders(offered);
    p.runners->dialog(mergeDialog);
    emit p.notices->signalRequestLockScreen(false);
}

void GalleryProcess::slotMergeDialogIsConfirmed(bool merged, const QString& failure)
{
    // The model lets go of its open folder first; updatePageInfo returns early without one, so no
    // counts are shown for an imageset the merge may have changed. Then the tiles are unchecked
    // and recounted before the folder page is told to sync.
    p.items->model()->setCurrentFolder(nullptr);
    p.folders->uncheckAllTiles();
    for (wxGalleryFolder* tile : p.folders->tiles())
        tile->updateImageCount();
    emit p.notices->signalRequestLockScreen(false);
    emit p.folders->syncImagesets();
    // Success shows its own text for 2 seconds and ignores the failure text. Otherwise a given
    // reason is shown as it is for 3 seconds, and an empty one becomes "Merge failed".
    emit p.notices->signalDisplayNotification(merged              ? QStringLiteral("Merge is successful")
                                              : failure.isEmpty() ? QStringLiteral("Merge failed")
                                                                  : failure,
                                              false, merged ? 2000 : 3000, QString());
}

// Checks that there is something to extract before it opens the dialog: the imageset must still
// exist, hold at least one image and have at least one ROI. A null folder or a vanished imageset
// ends it silently, the other two cases with a notification.
void GalleryProcess::slotExtractFolder(wxGalleryFolder* folder)
{
    if (!folder)
        return;
    try {
        std::unique_ptr<ImagesetRecord> imageset(selectImagesetById(folder->imagesetId));
        if (!imageset)
            return;
        // The records are loaded just to learn whether there are any. They are raw pointers that
        // belong to this method, so each is deleted before the first return that follows.
        std::vector<ImageRecord*> images = selectImagesOfImagesetByKey(folder->imagesetKey);
        const bool empty = images.empty();
        for (ImageRecord* i : images)
            delete i;
        if (empty) {
            emit p.notices->signalDisplayNotification(QStringLiteral("Cannot Extract Empty Dataset"), false, 3000,
                                                      QString());
            return;
        }
        // ROIs are counted over all groups, because a group can exist without any: groups with 0
        // and 3 ROIs give 3 and go on, while two empty groups give 0 and stop here. Groups and
        // ROIs are freed along the way.
        size_t rois = 0;
        for (RoiGroupRecord* g : selectRoiGroupsOfImageset(imageset->id)) {
            std::vector<RoiRecord*> of = selectRoisOfRoiGroup(g->id);
            rois += of.size();
            for (RoiRecord* r : of)
                delete r;
            delete g;
        }
        if (rois == 0) {
            emit p.notices->signalDisplayNotification(QStringLiteral("No ROI is defined"), false, 3000, QString());
            return;
        }
        emit p.notices->signalRequestLockScreen(true);
        // Set on each run, since the dialog still holds the key of the imageset it was last opened
        // for.
        extractDialog->setImagesetKey(imageset->key);
        p.runners->dialog(extractDialog);
        emit p.notices->signalRequestLockScreen(false);
    } catch (const std::exception& e) {
        // An error while reading the records goes to the console; the user gets no notification.
        std::cout << e.what() << std::endl;
    }
}

// Goes the same way as slotExtractFolder but does not ask for ROIs: an imageset with images is
// enough to open the dialog.
void GalleryProcess::slotCropFolder(wxGalleryFolder* folder)
{
    if (!folder)
        return;
    try {
        std::unique_ptr<ImagesetRecord> imageset(selectImagesetById(folder->imagesetId));
        if (!imageset)
            return;
        std::vector<ImageRecord*> images = selectImagesOfImagesetByKey(folder->imagesetKey);
        const bool empty = images.empty();
        for (ImageRecord* i : images)
            delete i;
        if (empty) {
            emit p.notices->signalDisplayNotification(QStringLiteral("Cannot Extract Empty Dataset"), false, 3000,
                                                      QString());
            return;
        }
        emit p.notices->signalRequestLockScreen(true);
        // The dialog gets key, name and usage type from the record just read, not from the tile,
        // so it works with the stored values. All three are replaced on each run, because the
        // dialog is reused.
        cropDialog->setImagesetKey(imageset->key);
        cropDialog->setImagesetName(imageset->name);
        cropDialog->setDatasetUsageType(imageset->usage_type);
        p.runners->dialog(cropDialog);
        emit p.notices->signalRequestLockScreen(false);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
}

} // namespace oxel_train_gui
