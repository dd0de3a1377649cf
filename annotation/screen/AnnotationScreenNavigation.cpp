/*
 * Chooses the image to show, loads it and moves through the image list. setActiveImage resolves an
 * id to its image, imageset and list. activate then settles filter and list and calls
 * loadActiveImage, which fills the page, so the stepping methods call the two in that order.
 * currentIndex is a position in imageList, which holds either the filter or the whole imageset.
 * imageLoaded tells activate that the image is already chosen, and sceneReady holds back
 * navigation during a load.
 */
#include "annotation/screen/AnnotationScreen.h"
#include "annotation/screen/AnnotationScreenParts.h"

#include "core/SharedConstants.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxDialogQuestionBox.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxMenu.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QLabel>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>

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

} // namespace

void AnnotateScreen::setImageFilter(std::vector<ImageRecord*> images)
{
    // The filter is only parked here and takes effect in the next setActiveImage or activate. The
    // records passed in are deleted by takeImages, so the caller must not use them afterwards.
    pendingImageFilter = takeImages(std::move(images));
}

void AnnotateScreen::clearImageFilter()
{
    // imageList keeps its filtered rows for now. The next setActiveImage or activate reads the
    // full list again once imageFilter is empty.
    imageFilter.clear();
    pendingImageFilter.clear();
    filteredLabel->hide();
}

void AnnotateScreen::setActiveImage(int image_id, bool freshOpen)
{
    // Read later by the timer in activate: a fresh opening fits the picture to the view, a step to
    // another image does not.
    fitOnActivate = freshOpen;
    if (freshOpen)
        hiddenComponentKeys.clear();

    activeImage.reset();
    // Saved before the reset, because the comparison further down decides whether the current
    // filter still applies. -1 stands for no imageset.
    const int previousImagesetId = activeImageset ? activeImageset->id : -1;
    activeImageset.reset();

    if (image_id > 0) {
        activeImage.reset(selectImageById(image_id));
        if (activeImage)
            activeImageset.reset(selectImagesetById(activeImage->imageset_id));
        // A row that went away meanwhile: nothing to show (the empty page).
        if (!activeImage || !activeImageset) {
            activeImage.reset();
            activeImageset.reset();
            imageList.clear();
            imageFilter.clear();
            filteredLabel->hide();
            currentIndex = -1;
            setSceneImageId(-1);
            imageLoaded = true;
            selectButton->setChecked(true);
            return;
        }
        setSceneImageId(image_id);
        // A filter belongs to one imageset and is dropped on a change to another. The pending
        // filter is taken over after this check, so one set for the new imageset survives the
        // change.
        if (previousImagesetId != activeImageset->id)
            imageFilter.clear();
        if (!pendingImageFilter.empty()) {
            imageFilter = std::move(pendingImageFilter);
            // A moved-from vector has no guaranteed content, and the empty state is what marks
            // that no filter is waiting.
            pendingImageFilter.clear();
        }
        if (!imageFilter.empty())
            imageList = imageFilter;
        else
            imageList = takeImages(selectImagesOfImageset(activeImageset->id));
        filteredLabel->setVisible(!imageFilter.empty());
        // Finds the image's position in the list now in use: with ids 4, 7 and 9, image 7 gives
        // currentIndex 1. The same image can have another position once a filter is applied.
        for (size_t i = 0; i < imageList.size(); ++i) {
            if (imageList[i].id == image_id) {
                currentIndex = static_cast<int>(i);
                break;
            }
        }
        // Tells the following activate to keep this image instead of taking the first one of the
        // list.
        imageLoaded = true;
        selectButton->setChecked(true);
    } else {
        imageList.clear();
        imageFilter.clear();
        filteredLabel->hide();
        setSceneImageId(-1);
        imageLoaded = false;
    }
}

// Runs after setActiveImage, or alone when the screen is shown again. A waiting filter comes
// first, otherwise an unfiltered list is read again from storage. Then the image is settled and
// loaded.
void AnnotateScreen::activate(bool /*alreadyCurrent*/)
{
    if (!pendingImageFilter.empty()) {
        imageFilter = std::move(pendingImageFilter);
        pendingImageFilter.clear();
        filteredLabel->show();
        if (activeImageset) {
            // The filter becomes the list. The active image stays if the filter contains it,
            // otherwise the filter's first image takes its place. front() is valid because the
            // pending filter was checked for being non-empty.
            imageList = imageFilter;
            currentIndex = 0;
            bool found = false;
            if (activeImage) {
                for (size_t i = 0; i < imageList.size(); ++i) {
                    if (imageList[i].id == activeImage->id) {
                        currentIndex = static_cast<int>(i);
                        found = true;
                        break;
                    }
                }
            }
            if (!found) {
                activeImage.reset(selectImageById(imageList.front().id));
                currentIndex = 0;
            }
            imageLoaded = true;
        }
    } else if (activeImageset && imageFilter.empty() && !imageList.empty()) {
        imageList = takeImages(selectImagesOfImageset(activeImageset->id));
        filteredLabel->hide();
    }

    // The flag counts for one activation. Without it the screen is being shown again with no new
    // choice, so the imageset is looked up once more, since it may have been deleted, and the
    // list's first image is opened.
    if (imageLoaded) {
        imageLoaded = false;
    } else if (activeImageset && !imageList.empty()) {
        std::unique_ptr<ImagesetRecord> still(selectImagesetById(activeImageset->id));
        if (!still) {
            activeImageset.reset();
            activeImage.reset();
        } else {
            activeImage.reset(selectImageById(imageList.front().id));
            if (activeImage)
                currentIndex = 0;
        }
    }

    loadActiveImage();

    // A zero timer runs once control is back in the event loop, so the picture is fitted after the
    // current event has been handled. fitOnActivate is read at that time, not when the timer is
    // started.
    QTimer::singleShot(0, this, [this] {
        if (fitOnActivate)
            fitPicture();
    });
}

void AnnotateScreen::loadActiveImage()
{
    // Must be cleared before processEvents below, which can deliver key presses: gotoNextImage,
    // gotoPrevImage and reloadCurrentImage return while it is false, so no second load starts
    // inside this one.
    sceneReady = false;
    imageShown = true;
    clearCanvas();
    if (!activeImage || !activeImageset) {
        imageShown = false;
        pageStack->setCurrentIndex(1);
        emptyPage->centerIn(rect());
    }
    if (!imageShown) {
        showNoPicture();
        // Nothing is loading: keys and navigation stay usable.
        sceneReady = true;
        return;
    }

    emit signalRequestLockScreen(true);
    emit signalDisplayNotification(QStringLiteral("Loading the image"), true, -1, QString());
    pageStack->setCurrentIndex(0);
    // Reading the picture blocks this thread, so the lock and the loading message get their chance
    // to be painted first.
    QApplication::processEvents();

    imagesetButton->setText(QString::fromStdString(activeImageset->name));
    imageButton->setText(QString::fromStdString(activeImage->name));

    QImageReader reader(QString::fromStdString(activeImage->path));
    // Applies the orientation stored in the file. Width and height below are those after the
    // rotation: a 4000x3000 picture marked as turned by 90 degrees counts as 3000x4000.
    reader.setAutoTransform(true);
    const QPixmap pixmap = QPixmap::fromImage(reader.read());
    imageWidth = pixmap.width();
    imageHeight = pixmap.height();
    // Two labels form one text, such as "(1920x1080 -" followed by " X:0 Y:0)".
    // onMouseCoordinateChanged rewrites just the second, so the brackets are split between them.
    imageSizeLabel->setText(QStringLiteral("(") + QString::number(imageWidth) + QStringLiteral("x")
                            + QString::number(imageHeight) + QStringLiteral(" -"));
    coordinatesLabel->setText(QStringLiteral(" X:0 Y:0)"));

    applyUsageType();
    activeAnnotationImagesetId = activeImageset->id;

    if (pixmap.isNull()) {
        // An unreadable picture gets no shapes: say so and end the load.
        clearCanvas();
        showNoPicture();
        // The loading message is hidden before the error is sent, otherwise the hide request could
        // take away the error itself. The lock requested above is released here too, because this
        // path ends the load.
        emit signalHideNotification();
        emit signalRequestLockScreen(false);
        emit signalDisplayNotification(QStringLiteral("cannot read image"), false, 2000, QString());
        slotImageIndexChanged();
        QTimer::singleShot(250, this, &AnnotateScreen::slotSceneReady);
        return;
    }

    QPixmap picture = pixmap;
    onCompleteCheckImage(picture, activeImage->id);
}

// Fits the drawing tools to the imageset's usage type. The four flags follow the shape menu's
// entries 0 to 3, and drawShape holds such an entry number, so the menu's order must not change
// alone.
void AnnotateScreen::applyUsageType()
{
    const int usage = activeImageset->usage_type;
    auto enableEntries = [this](bool rectangle, bool polygon, bool whole, bool autoPolygon) {
        const bool flags[4] = {rectangle, polygon, whole, autoPolygon};
        for (int i = 0; i < 4; ++i) {
            if (QAction* action = shapeMenu->actionAt(i))
                action->setEnabled(flags[i]);
        }
    };
    auto setTag = [this](const char* file) {
        statusIconLabel->setPixmap(QPixmap::fromImage(QImage(QString::fromLatin1(file))));
        statusIconLabel->update();
    };
    switch (usage) {
    case 0:
        enableEntries(true, true, true, true);
        statusIconLabel->clear();
        statusIconLabel->update();
        break;
    case 1:
        // Just entry 0 is left, so the current shape is forced to it together with the draw
        // button's icon.
        drawShape = 0;
        drawButton->setIcon(shapeMenu->actionAt(0)->icon());
        enableEntries(true, false, false, false);
        setTag(":/Icons/Assets/Icons/Gallery/tagGenAIBase.svg");
        break;
    case 2:
        // Entries 1 and 3 are both allowed here, so a current choice of either is kept. Any other,
        // such as 2, falls back to 1.
        if (drawShape != 1 && drawShape != 3) {
            drawShape = 1;
            drawButton->setIcon(shapeMenu->actionAt(1)->icon());
        }
        enableEntries(false, true, false, true);
        setTag(":/Icons/Assets/Icons/Gallery/tagGenAIDefect.svg");
        break;
    case 3:
        enableEntries(true, true, true, true);
        setTag(":/Icons/Assets/Icons/Gallery/tagGenAIGenerated.svg");
        break;
    // Other values leave the menu entries and the tag as the previous imageset set them.
    default:
        break;
    }
}

void AnnotateScreen::slotSceneReady()
{
    sceneReady = true;
}

void AnnotateScreen::slotImageIndexChanged()
{
    // The counter starts at one: index 0 of 12 images reads "1/12", and index -1 with an empty
    // list reads "0/0".
    counterLabel->setText(QString::number(currentIndex + 1) + QStringLiteral("/")
                          + QString::number(imageList.size()));
}

// Shows the image at newIndex, which must lie inside imageList. If its file does not exist, the
// index and the counter go back to oldIndex and the shown image stays.
void AnnotateScreen::stepTo(int newIndex, int oldIndex, bool checkSelectTool)
{
    currentIndex = newIndex;
    slotImageIndexChanged();
    const ImageRecord& entry = imageList[static_cast<size_t>(currentIndex)];
    if (QFile::exists(QString::fromStdString(entry.path))) {
        statesTree->clearSelection();
        if (checkSelectTool)
            selectButton->setChecked(true);
        // entry points into imageList, which setActiveImage replaces, so it must not be used after
        // this call.
        setActiveImage(entry.id, false);
        activate(false);
    } else {
        emit signalDisplayNotification(QStringLiteral("Image is not ready"), false, 2000, QString());
        currentIndex = oldIndex;
        slotImageIndexChanged();
    }
}

void AnnotateScreen::gotoNextImage()
{
    if (!sceneReady || imageList.size() <= 1)
        return;
    const int count = static_cast<int>(imageList.size());
    const int old = currentIndex;
    // An index that fell out of the list starts again at the first image.
    const int next = (old < 0 || old + 1 >= count) ? 0 : old + 1;
    stepTo(next, old, true);
}

void AnnotateScreen::gotoPrevImage()
{
    if (!sceneReady)
        return;
    if (imageList.empty()) {
        pageStack->setCurrentIndex(1);
        emptyPage->centerIn(rect());
        return;
    }
    // With one image there is nowhere to go: it stays shown.
    if (imageList.size() == 1)
        return;
    const int count = static_cast<int>(imageList.size());
    const int old = currentIndex;
    // Wraps backwards: with 5 images, index 3 gives 2 and index 0 gives 4. An index past the end
    // also gives 4.
    const int previous = (old <= 0 || old >= count) ? count - 1 : old - 1;
    stepTo(previous, old, true);
}

void AnnotateScreen::reloadCurrentImage()
{
    if (!sceneReady || imageList.empty() || currentIndex < 0
        || currentIndex >= static_cast<int>(imageList.size()))
        return;
    leaveCopyMode();
    slotImageIndexChanged();
    const ImageRecord& entry = imageList[static_cast<size_t>(currentIndex)];
    if (QFile::exists(QString::fromStdString(entry.path))) {
        statesTree->clearSelection();
        setActiveImage(entry.id, false);
        activate(false);
    } else {
        emit signalDisplayNotification(QStringLiteral("Image is not ready"), false, 2000, QString());
        slotImageIndexChanged();
    }
}

void AnnotateScreen::deleteShownImage()
{
    if (!activeImage)
        return;
    int answer = 0;
    // A callback, when set, answers in place of the dialog. Either way 1 means delete, and any
    // other answer leaves everything as it is.
    if (m_deleteQuestion) {
        answer = m_deleteQuestion();
    } else {
        answer = wxDialogQuestionBox::instance()->run(
            QStringLiteral("Are you sure?"),
            QStringLiteral("This image and all the ROIs assigned to\nthis image will be deleted"),
            QStringLiteral("Delete"), QStringLiteral("Cancel"), IconRegistry::instance()->signDeletePixmap());
    }
    if (answer != 1 || !activeImage)
        return;

    const int id = activeImage->id;
    // The stored rows go first. If that fails, the lists are untouched and still match the
    // storage.
    if (!deleteImageCascade(activeImage.get())) {
        emit signalDisplayNotification(QStringLiteral("Image could not be deleted"), false, 2000, QString());
        return;
    }
    // The id is removed from all three lists, since a filter that kept it would bring the deleted
    // image back into imageList.
    auto drop = [id](std::vector<ImageRecord>& list) {
        list.erase(std::remove_if(list.begin(), list.end(), [id](const ImageRecord& r) { return r.id == id; }),
                   list.end());
    };
    drop(imageList);
    drop(imageFilter);
    drop(pendingImageFilter);
    emit signalImageDeleted(id);

    if (imageList.empty()) {
        activeImage.reset();
        activeImageset.reset();
        currentIndex = -1;
        slotImageIndexChanged();
        loadActiveImage();
        return;
    }
    // The image before the deleted one, the last one when the first went; a
    // single image left stays shown.
    const int count = static_cast<int>(imageList.size());
    // count is the size after the removal. Deleting index 2 of 5 leaves 4 and goes to 1; deleting
    // index 0 goes to 3, the new last image.
    const int target = (currentIndex <= 0 || currentIndex > count) ? count - 1 : currentIndex - 1;
    // The target is also passed as the old index, because the deleted image's position is no
    // longer one to return to.
    stepTo(target, target, true);
}

void AnnotateScreen::resizeEvent(QResizeEvent* event)
{
    scrScreenQt::resizeEvent(event);
    publishViewScale();
}

void AnnotateScreen::showEvent(QShowEvent* event)
{
    deleteAnnotationSetButton->setEnabled(false);
    if (pageStack->currentIndex() == 1)
        emptyPage->centerIn(rect());
    scrScreenQt::showEvent(event);
    if (showGenAIInfoOnShow) {
        emit signalRequestLockScreen(true);
        runGenAIInfoWizard();
        emit signalRequestLockScreen(false);
        // Cleared once the wizard has returned, so later show events don't start it again.
        showGenAIInfoOnShow = false;
    }
}

} // namespace oxel_train_gui
