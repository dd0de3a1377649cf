// The gallery's export flows: a whole imageset's annotations through the
// dataset export dialog, and the checked images of the items page through
// the export wizard and the gallery worker.
#include "gallery/screen/GalleryScreen.h"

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

#include <QDebug>
#include <QStackedWidget>

#include <iostream>
#include <memory>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

constexpr int kNoticeMs = 3000;
constexpr int kShortMs = 2000;

template <class T>
void freeAll(std::vector<T*>& records)
{
    for (T* r : records)
        delete r;
    records.clear();
}

} // namespace

void GalleryScreen::buildExportDialogs()
{
    qRegisterMetaType<exportWizardStep2::OutputFormat>("exportWizardStep2::OutputFormat");
    exportDialog = new dialogExportDataset(this);
    connect(exportDialog, QOverload<QString, bool, int, QString>::of(&dialogExportDataset::signalDisplayNotification),
            this, QOverload<QString, bool, int, QString>::of(&ShellScreen::signalDisplayNotification));

    imageExportWizard = new wxVirtualWizard(this);
    imageExportWizard->setFinishButtonText(QStringLiteral("Export"));
    imageExportStep = new exportWizardStep2(this);
    imageExportStep->setOutputOptionsVisible(true);
    imageExportWizard->addStep(imageExportStep, QStringLiteral("Export"));
    connect(imageExportStep, &exportWizardStep2::anyRoiGroupSelected, imageExportWizard,
            &wxVirtualWizard::setNextButtonEnabled);
    connect(imageExportWizard, &wxVirtualWizard::finished, this,
            [this](QStackedWidget*) { onImageExportWizardFinished(); });
    connect(this, &GalleryScreen::startExportImages, galleryWorker, &GalleryWorker::onStartExportImages);
}

void GalleryScreen::slotExportFolder(wxGalleryFolder* folder)
{
    if (!folder)
        return;
    try {
        std::unique_ptr<ImagesetRecord> imageset(selectImagesetById(folder->imagesetId));
        if (!imageset)
            return;
        std::vector<ImageRecord*> images = selectImagesOfImagesetByKey(folder->imagesetKey);
        const bool empty = images.empty();
        freeAll(images);
        if (empty) {
            emit signalDisplayNotification(QStringLiteral("Cannot Export Empty Dataset"), false, kNoticeMs, QString());
            return;
        }
        std::vector<RoiGroupRecord*> groups = selectRoiGroupsOfImageset(imageset->id);
        size_t rois = 0;
        for (RoiGroupRecord* g : groups) {
            std::vector<RoiRecord*> of = selectRoisOfRoiGroup(g->id);
            rois += of.size();
            freeAll(of);
        }
        freeAll(groups);
        if (rois == 0) {
            emit signalDisplayNotification(QStringLiteral("No ROI is defined"), false, kNoticeMs, QString());
            return;
        }
        emit signalRequestLockScreen(true);
        exportDialog->setImagesetKey(imageset->key);
        m_runners.dialog(exportDialog);
        emit signalRequestLockScreen(false);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
}

QVector<int> GalleryScreen::checkedImagesWithRois() const
{
    QVector<int> kept;
    for (int id : imageModel->checkedImageIds())
        if (countVisibleRoisOfImage(id) > 0)
            kept.append(id);
    return kept;
}

void GalleryScreen::slotExportImage()
{
    wxGalleryFolder* tile = imageModel->currentFolder();
    std::unique_ptr<ImagesetRecord> imageset(selectImagesetById(tile ? tile->imagesetId : -1));
    if (!imageset)
        return;
    std::vector<RoiGroupRecord*> groups = selectRoiGroupsOfImageset(imageset->id);
    const bool noGroups = groups.empty();
    freeAll(groups);
    if (noGroups) {
        emit signalDisplayNotification(QStringLiteral("No ROI is defined"), false, kShortMs, QString());
        return;
    }
    const int checked = imageModel->checkedImageIds().size();
    const int withoutRois = checked - checkedImagesWithRois().size();
    if (withoutRois == checked) {
        emit signalDisplayNotification(QStringLiteral("No ROI is defined"), false, kShortMs, QString());
        return;
    }
    emit signalRequestLockScreen(true);
    bool run = withoutRois == 0;
    if (!run) {
        const int answer = withoutRois == 1
            ? question(QStringLiteral("Export Images"), QStringLiteral("1 of the selected image have no ROI"),
                       QStringLiteral("Skip"), QStringLiteral("Cancel"), IconRegistry::instance()->signDeletePixmap())
            : question(QStringLiteral("Export Images"),
                       QString::number(withoutRois) + QStringLiteral(" of the selected images have no ROI"),
                       QStringLiteral("Skip All"), QStringLiteral("Cancel"),
                       IconRegistry::instance()->signDeletePixmap());
        run = answer == 1;
    }
    if (run) {
        imageExportStep->setImageset(imageset.get());
        imageExportStep->setSelectedFolder(tile);
        m_runners.wizard(imageExportWizard);
    }
    emit signalRequestLockScreen(false);
}

void GalleryScreen::onImageExportWizardFinished()
{
    wxGalleryFolder* tile = imageModel->currentFolder();
    slotExportImageDialogIsConfirmed(QString::fromStdString(imageExportStep->selectedRoiGroups()),
                                     imageExportStep->isCopyImages(), imageExportStep->outputFormat(),
                                     tile ? tile->imagesetKey : std::string());
}

void GalleryScreen::slotExportImageDialogIsConfirmed(QString roiGroupList, bool isCopyImages, int format,
                                                     std::string selectedImageSetKey)
{
    imageExportWizard->restart();
    imageExportWizard->hide();
    applyStartingFolder();
    const QString folder =
        m_runners.openFolder(this, tr("Export annotated images into a folder"), lastUsedFolder);
    if (folder.isEmpty()) {
        qDebug() << "Export Dialog cancelled";
        return;
    }
    lastUsedFolder = folder;
    const QVector<int> kept = checkedImagesWithRois();
    if (kept.isEmpty() || format < ImportExport::LabelMe || format > ImportExport::YoloV5) {
        emit signalDisplayNotification(QStringLiteral("No ROI is defined"), false, kShortMs, QString());
        return;
    }
    emit startExportImages(kept, static_cast<ImportExport::Format>(format), folder, roiGroupList,
                           selectedImageSetKey, isCopyImages);
}

} // namespace oxel_train_gui
