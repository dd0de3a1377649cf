// Process Images from the tile menu: the crop dialog runs its worker, and
// its results come back through the gallery worker's import.
#include "gallery/screen/GalleryScreen.h"

#include "datasets/operations/dialogCropDataset.h"
#include "datasets/operations/dialogExtractDataset.h"
#include "gallery/wxGalleryFolder.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"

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
