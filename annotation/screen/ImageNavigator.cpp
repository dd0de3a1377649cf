/*
 * Decides which image the annotation screen shows, loads it and steps through the list.
 * setActiveImage looks up the image and its imageset and sets up the list, either the whole
 * imageset or a filter; activate refreshes that state and calls loadActiveImage, which reads the
 * picture and hands it to completeImage for panels and shapes. stepTo runs this chain for
 * navigation and after a deletion. Two flags steer it: imageLoaded tells activate that an image
 * was just chosen, and sceneReady holds back navigation and reloading until a load has settled.
 */
#include "annotation/screen/ImageNavigator.h"
#include "annotation/screen/AnnotationParts.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/GraphicsView.h"
#include "annotation/canvas/IShape.h"
#include "annotation/canvas/RectangleItem.h"
#include "annotation/screen/AnnotationBreadcrumbs.h"
#include "annotation/screen/AnnotationCanvas.h"
#include "annotation/screen/AnnotationDialogs.h"
#include "annotation/screen/AnnotationNotices.h"
#include "annotation/screen/AnnotationPanels.h"
#include "annotation/screen/AnnotationToolbar.h"
#include "annotation/screen/PanelReactions.h"
#include "annotation/screen/RoiGroupModel.h"
#include "annotation/screen/RoiListModel.h"
#include "annotation/screen/UndoDispatch.h"
#include "core/SharedConstants.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiRows.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxToggleButton.h"

#include <QFile>
#include <QImageReader>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

// Copies the records into values and releases them.
std::vector<ImageRecord> takeImages(std::vector<ImageRecord*> records)
{
    std::vector<ImageRecord> images;
    images.reserve(records.size());
    for (ImageRecord* record : records) {
        if (record)
            images.push_back(*record);
        delete record;
    }
    return images;
}

int positionOf(const std::vector<ImageRecord>& list, int imageId)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id == imageId)
            return static_cast<int>(i);
    return -1;
}

} // namespace

ImageNavigator::ImageNavigator(const AnnotationParts& parts, QObject* parent) : QObject(parent), m_parts(parts)
{
    connect(m_parts.canvas->scene(), &GraphicsScene::resetView, this, &ImageNavigator::reloadCurrentImage);
    connect(m_parts.crumbs->deleteImage(), &QPushButton::released, this, &ImageNavigator::deleteShownImage);
}

// The filter only waits here; the next setActiveImage with a valid image, or the next activate,
// puts it in force, so the current list does not change under the shown image.
void ImageNavigator::setImageFilter(std::vector<ImageRecord*> images)
{
    pendingImageFilter = takeImages(std::move(images));
}

void ImageNavigator::clearImageFilter()
{
    imageFilter.clear();
    pendingImageFilter.clear();
    m_parts.crumbs->setFiltered(false);
}

// Chooses the image but does not load its picture; activate must follow for that. An id of 0 or
// below clears the choice, and a row no longer in storage leads to the empty page. A fresh open
// also forgets the hidden components and asks for the picture to be fitted.
void ImageNavigator::setActiveImage(int imageId, bool freshOpen)
{
    fitOnActivate = freshOpen;
    if (freshOpen)
        m_parts.panels->clearHiddenComponents();

    image.reset();
    const int previousImagesetId = imageset ? imageset->id : -1;
    imageset.reset();

    if (imageId <= 0) {
        imageList.clear();
        imageFilter.clear();
        m_parts.crumbs->setFiltered(false);
        m_parts.canvas->setImageId(-1);
        imageLoaded = false;
        return;
    }
    image.reset(selectImageById(imageId));
    if (image)
        imageset.reset(selectImagesetById(image->imageset_id));
    // A row that went away meanwhile: nothing to show (the empty page).
    if (!image || !imageset) {
        image.reset();
        imageset.reset();
        imageList.clear();
        imageFilter.clear();
        m_parts.crumbs->setFiltered(false);
        currentIndex = -1;
        m_parts.canvas->setImageId(-1);
        imageLoaded = true;
        m_parts.toolbar->selectTool()->setChecked(true);
        return;
    }
    m_parts.canvas->setImageId(imageId);
    // A filter belongs to one imageset, so it goes when the imageset changes. The pending one is
    // applied after this check, or it would be thrown away at once.
    if (previousImagesetId != imageset->id)
        imageFilter.clear();
    if (!pendingImageFilter.empty()) {
        imageFilter = std::move(pendingImageFilter);
        pendingImageFilter.clear();
    }
    if (!imageFilter.empty())
        imageList = imageFilter;
    else
        imageList = takeImages(selectImagesOfImageset(imageset->id));
    m_parts.crumbs->setFiltered(!imageFilter.empty());
    const int position = positionOf(imageList, imageId);
    if (position >= 0)
        currentIndex = position;
    imageLoaded = true;
    m_parts.toolbar->selectTool()->setChecked(true);
}

// Shows what setActiveImage chose. The flag it leaves in imageLoaded counts for one call: without
// a new choice or filter, the next call goes to the first image of the list, or to the empty page
// if the imageset is gone meanwhile.
void ImageNavigator::activate()
{
    if (!pendingImageFilter.empty()) {
        imageFilter = std::move(pendingImageFilter);
        pendingImageFilter.clear();
        m_parts.crumbs->setFiltered(true);
        if (imageset) {
            imageList = imageFilter;
            const int position = image ? positionOf(imageList, image->id) : -1;
            // A shown image that is third in the filter gets index 2; if the filter leaves it out,
            // the filter's first image takes over.
            currentIndex = position >= 0 ? position : 0;
            if (position < 0)
                image.reset(selectImageById(imageList.front().id));
            imageLoaded = true;
        }
    } else if (imageset && imageFilter.empty() && !imageList.empty()) {
        imageList = takeImages(selectImagesOfImageset(imageset->id));
        m_parts.crumbs->setFiltered(false);
    }

    if (imageLoaded) {
        imageLoaded = false;
    } else if (imageset && !imageList.empty()) {
        std::unique_ptr<ImagesetRecord> still(selectImagesetById(imageset->id));
        if (!still) {
            imageset.reset();
            image.reset();
        } else {
            image.reset(selectImageById(imageList.front().id));
            if (image)
                currentIndex = 0;
        }
    }

    loadActiveImage();

    QTimer::singleShot(0, this, [this] {
        if (fitOnActivate)
            m_parts.canvas->fitPicture();
    });
}

void ImageNavigator::showEmptyPage()
{
    m_parts.pages->setCurrentIndex(1);
    m_parts.emptyPage->centerIn(m_parts.host->rect());
}

// sceneReady is false during the load, which blocks gotoNextImage, gotoPrevImage and
// reloadCurrentImage. It turns true at once when there is nothing to show, and otherwise through a
// timer that calls markSceneReady, also after a picture that cannot be read.
void ImageNavigator::loadActiveImage()
{
    sceneReady = false;
    imageShown = true;
    // Before the shapes go: a new one still without a state goes with a notice.
    if (m_parts.undo)
        m_parts.undo->settleNewShapes(true);
    m_parts.canvas->clear();
    if (!image || !imageset) {
        imageShown = false;
        showEmptyPage();
        m_parts.canvas->showNoPicture();
        // Nothing is loading: keys and navigation stay usable.
        sceneReady = true;
        return;
    }

    AnnotationNotices* notices = m_parts.notices;
    notices->lock(true);
    notices->notify(QStringLiteral("Loading the image"), true, -1);
    m_parts.pages->setCurrentIndex(0);
    m_parts.crumbs->showNames(QString::fromStdString(imageset->name), QString::fromStdString(image->name));

    QImageReader reader(QString::fromStdString(image->path));
    // Applies the orientation stored in the picture file, so the width and height taken below are
    // those of the turned image.
    reader.setAutoTransform(true);
    const QPixmap pixmap = QPixmap::fromImage(reader.read());
    pictureWidth = pixmap.width();
    pictureHeight = pixmap.height();
    m_parts.crumbs->showPictureSize(pictureWidth, pictureHeight);
    m_parts.crumbs->resetPosition();

    m_parts.toolbar->applyUsageType(imageset->usage_type);
    activeAnnotationImagesetId = imageset->id;

    if (pixmap.isNull()) {
        // An unreadable picture gets no shapes: say so and end the load.
        m_parts.canvas->clear();
        m_parts.canvas->showNoPicture();
        notices->hide();
        notices->lock(false);
        notices->notify(QStringLiteral("cannot read image"), false, 2000);
        updateCounter();
        QTimer::singleShot(250, this, &ImageNavigator::markSceneReady);
        return;
    }
    completeImage(pixmap, image->id);
}

// The panels are filled before the shapes are built, because the loop below takes the component
// keys from the rows of the ROI list.
void ImageNavigator::completeImage(const QPixmap& picture, int imageId)
{
    if (!imageset)
        return;
    annotationLog("onCompleteCheckImage Started - ImageId: " + std::to_string(imageId));
    AnnotationCanvas* canvas = m_parts.canvas;
    AnnotationPanels* panels = m_parts.panels;
    canvas->showPicture(picture);
    panels->showAnnotationsToggle()->setChecked(true);

    panels->showImageset(*imageset);
    panels->showImage(*imageset, imageId);
    canvas->view()->update();
    panels->openComponentEditors();
    panels->statesTreeView()->expandAll();

    // The whole-image item of the previous picture must not linger. buildShapes enables the delete
    // tool again if this image has a whole-image ROI.
    canvas->scene()->setWholeImageItem(nullptr);
    m_parts.toolbar->deleteWholeImageRoiTool()->setEnabled(false);

    // Both panels list the imageset's components in the same order.
    RoiListModel* list = panels->roiList();
    const int components = panels->roiGroups()->rowCount();
    for (int j = 0; j < components; ++j) {
        const QModelIndex row = list->index(j, 0);
        if (!row.isValid())
            continue;
        const std::string key = row.data(Qt::UserRole).toString().toStdString();
        // An empty key would make buildShapes create the shapes of the whole image instead of one
        // component.
        if (!key.empty())
            buildShapes(key);
    }

    panels->showImage(*imageset, imageId);
    canvas->view()->update();

    m_parts.notices->hide();
    m_parts.notices->lock(false);
    updateCounter();

    // Components hidden on an earlier image stay hidden on this one.
    m_parts.reactions->reapplyHiddenComponents();
    if (list->rowCount() > 0)
        panels->roiListTreeView()->expandAll();

    canvas->raiseStatePicker();
    QTimer::singleShot(250, this, &ImageNavigator::markSceneReady);
    // Fires at 100 ms, before markSceneReady at 250 ms; a later hide could take away the notice
    // about left shapes that is shown there.
    QTimer::singleShot(100, m_parts.notices, &AnnotationNotices::hide);
    annotationLog("onCompleteCheckImage Done");
}

// Creates the shapes of one component; an empty key stands for all ROIs of the image. In that case
// the records are copied and the pointers from selectRoisOfImage deleted here.
void ImageNavigator::buildShapes(const std::string& componentKey)
{
    if (!image || !imageset)
        return;
    std::vector<RoiRecord> records;
    if (!componentKey.empty()) {
        records = m_parts.panels->roisOfComponent(componentKey);
    } else {
        for (RoiRecord* roi : selectRoisOfImage(image->id)) {
            records.push_back(*roi);
            delete roi;
        }
    }
    bool wholeImage = false;
    for (const RoiRecord& roi : records) {
        IShape* shape = m_parts.canvas->createShape(roi);
        if (shape && roi.is_whole_image_roi
            && static_cast<QGraphicsItem*>(m_parts.canvas->scene()->wholeImageItem()) == shape)
            m_parts.toolbar->deleteNodeTool()->setEnabled(false);
        wholeImage = wholeImage || roi.is_whole_image_roi;
    }
    if (wholeImage)
        m_parts.toolbar->deleteWholeImageRoiTool()->setEnabled(true);
    m_parts.canvas->scene()->slotShowRoiFillings(m_parts.panels->showFillingsToggle()->isChecked());
}

// The index counts from 0 and the display from 1: index 2 in a list of 5 gives 3 and 5, and -1
// with an empty list gives 0 and 0.
void ImageNavigator::updateCounter()
{
    m_parts.toolbar->showCounter(currentIndex + 1, static_cast<int>(imageList.size()));
}

// newIndex must lie inside imageList, as it is used without a check. If the file is missing,
// oldIndex is put back with a notice and the shown image stays.
void ImageNavigator::stepTo(int newIndex, int oldIndex)
{
    currentIndex = newIndex;
    updateCounter();
    const ImageRecord& entry = imageList[static_cast<size_t>(currentIndex)];
    if (QFile::exists(QString::fromStdString(entry.path))) {
        m_parts.panels->statesTreeView()->clearSelection();
        m_parts.toolbar->selectTool()->setChecked(true);
        // setActiveImage can replace imageList, which entry refers into, so entry must not be used
        // after this call.
        setActiveImage(entry.id, false);
        activate();
    } else {
        m_parts.notices->notify(QStringLiteral("Image is not ready"), false, 2000);
        currentIndex = oldIndex;
        updateCounter();
    }
}

// Wraps at the end: with 3 images, index 0 goes to 1 and index 2 to 0. Nothing happens during a
// load or with fewer than two images.
void ImageNavigator::gotoNextImage()
{
    if (!sceneReady || imageList.size() <= 1)
        return;
    const int count = static_cast<int>(imageList.size());
    const int old = currentIndex;
    // An index that fell out of the list starts again at the first image.
    const int next = (old < 0 || old + 1 >= count) ? 0 : old + 1;
    stepTo(next, old);
}

void ImageNavigator::gotoPrevImage()
{
    if (!sceneReady)
        return;
    if (imageList.empty()) {
        showEmptyPage();
        return;
    }
    // With one image there is nowhere to go: it stays shown.
    if (imageList.size() == 1)
        return;
    const int count = static_cast<int>(imageList.size());
    const int old = currentIndex;
    // Wraps at the start: with 3 images, index 2 goes to 1 and index 0 to 2. An index past the end
    // also leads to the last image.
    const int previous = (old <= 0 || old >= count) ? count - 1 : old - 1;
    stepTo(previous, old);
}

// Builds the current image again from storage. It passes false for freshOpen, so hidden components
// stay hidden and the picture is not fitted anew.
void ImageNavigator::reloadCurrentImage()
{
    if (!sceneReady || imageList.empty() || currentIndex < 0 || currentIndex >= static_cast<int>(imageList.size()))
        return;
    m_parts.canvas->leaveCopyMode();
    updateCounter();
    const ImageRecord& entry = imageList[static_cast<size_t>(currentIndex)];
    if (QFile::exists(QString::fromStdString(entry.path))) {
        m_parts.panels->statesTreeView()->clearSelection();
        setActiveImage(entry.id, false);
        activate();
    } else {
        m_parts.notices->notify(QStringLiteral("Image is not ready"), false, 2000);
        updateCounter();
    }
}

void ImageNavigator::deleteShownImage()
{
    // image is tested a second time because it may have been reset while the question was open.
    if (!image || m_parts.dialogs->askDeleteImage() != 1 || !image)
        return;

    const int id = image->id;
    if (!deleteImageCascade(image.get())) {
        m_parts.notices->notify(QStringLiteral("Image could not be deleted"), false, 2000);
        return;
    }
    auto drop = [id](std::vector<ImageRecord>& list) {
        list.erase(std::remove_if(list.begin(), list.end(), [id](const ImageRecord& r) { return r.id == id; }),
                   list.end());
    };
    // The image has to leave all three lists, or a filter would bring it back in a later step.
    drop(imageList);
    drop(imageFilter);
    drop(pendingImageFilter);
    emit imageDeleted(id);

    if (imageList.empty()) {
        image.reset();
        imageset.reset();
        currentIndex = -1;
        updateCounter();
        loadActiveImage();
        return;
    }
    // The image before the deleted one, the last one when the first went; a
    // single image left stays shown.
    const int count = static_cast<int>(imageList.size());
    // count is the length after the deletion. Of 4 images, deleting index 2 leads to 1, deleting
    // index 0 leads to 2, the new last one, and deleting index 3 also leads to 2.
    const int target = (currentIndex <= 0 || currentIndex > count) ? count - 1 : currentIndex - 1;
    stepTo(target, target);
}

void ImageNavigator::markSceneReady()
{
    sceneReady = true;
    // The load has hidden its own notices by now.
    if (m_parts.undo)
        m_parts.undo->showLeftShapesNotice();
}

} // namespace oxel_train_gui
