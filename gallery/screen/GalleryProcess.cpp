// Process Images and Extract from the tile menu: their dialogs run their
// workers, and the results come back through the gallery worker's import.
// Merge Image Sets from the folder page: its dialog's worker merges.
#include "gallery/screen/GalleryScreen.h"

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

void GalleryScreen::buildProcessDialogs()
{
    cropDialog = new dialogCropDataset(this);
    connect(cropDialog, QOverload<QString, bool, int, QString>::of(&dialogCropDataset::signalDisplayNotification), this,
            QOverload<QString, bool, int, QString>::of(&ShellScreen::signalDisplayNotification));
    connect(cropDialog, &dialogCropDataset::signalCreateCroppedImages, this, &GalleryScreen::startImport);
    extractDialog = new dialogExtractDataset(this);
    connect(extractDialog, QOverload<QString, bool, int, QString>::of(&dialogExtractDataset::signalDisplayNotification),
            this, QOverload<QString, bool, int, QString>::of(&ShellScreen::signalDisplayNotification));
    connect(extractDialog, &dialogExtractDataset::signalCreateExtractedImages, this, &GalleryScreen::startImport);

    mergeDialog = new dialogMergeDataset(this);
    connect(mergeDialog, &dialogMergeDataset::signalMergeIsDone, this, &GalleryScreen::slotMergeDialogIsConfirmed);
    connect(mergeDialog, &dialogMergeDataset::signalRequestLockScreen, this, &ShellScreen::signalRequestLockScreen);
    connect(mergeDialog, QOverload<QString, bool, int, QString>::of(&dialogMergeDataset::signalDisplayNotification),
            this, QOverload<QString, bool, int, QString>::of(&ShellScreen::signalDisplayNotification));
    connect(mergeDialog, &dialogMergeDataset::signalDisplayNotificationWithPercentage, this,
            &ShellScreen::signalDisplayNotificationWithPercentage);
    connect(mergeButton, &QPushButton::clicked, this, &GalleryScreen::showMergeDialog);
}

void GalleryScreen::showMergeDialog()
{
    emit signalRequestLockScreen(true);
    mergeDialog->resetTables();
    QList<wxGalleryFolder*> offered;
    for (wxGalleryFolder* tile : folderTiles) {
        // GenAI base images and defect samples are not merged.
        if (tile->genAIType == 1 || tile->genAIType == 2)
            continue;
        mergeDialog->addImageset(tile->displayName, tile->imageCount, false, tile->imagesetId);
        offered << tile;
    }
    mergeDialog->setFolders(offered);
    m_runners.dialog(mergeDialog);
    emit signalRequestLockScreen(false);
}

void GalleryScreen::slotMergeDialogIsConfirmed(bool merged)
{
    imageModel->setCurrentFolder(nullptr);
    uncheckAllTiles();
    for (wxGalleryFolder* tile : folderTiles)
        tile->updateImageCount();
    emit signalRequestLockScreen(false);
    emit syncImagesets();
    emit signalDisplayNotification(merged ? QStringLiteral("Merge is successful") : QStringLiteral("Merge failed"),
                                   false, merged ? 2000 : 3000, QString());
}

void GalleryScreen::slotExtractFolder(wxGalleryFolder* folder)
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
            emit signalDisplayNotification(QStringLiteral("Cannot Extract Empty Dataset"), false, 3000, QString());
            return;
        }
        size_t rois = 0;
        for (RoiGroupRecord* g : selectRoiGroupsOfImageset(imageset->id)) {
            std::vector<RoiRecord*> of = selectRoisOfRoiGroup(g->id);
            rois += of.size();
            for (RoiRecord* r : of)
                delete r;
            delete g;
        }
        if (rois == 0) {
            emit signalDisplayNotification(QStringLiteral("No ROI is defined"), false, 3000, QString());
            return;
        }
        emit signalRequestLockScreen(true);
        extractDialog->setImagesetKey(imageset->key);
        m_runners.dialog(extractDialog);
        emit signalRequestLockScreen(false);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
}

void GalleryScreen::slotCropFolder(wxGalleryFolder* folder)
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
            emit signalDisplayNotification(QStringLiteral("Cannot Extract Empty Dataset"), false, 3000, QString());
            return;
        }
        emit signalRequestLockScreen(true);
        cropDialog->setImagesetKey(imageset->key);
        cropDialog->setImagesetName(imageset->name);
        cropDialog->setDatasetUsageType(imageset->usage_type);
        m_runners.dialog(cropDialog);
        emit signalRequestLockScreen(false);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
}

} // namespace oxel_train_gui
