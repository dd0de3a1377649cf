#pragma once
#include "storage/Records.h"

#include <QObject>
#include <QPixmap>

#include <memory>
#include <string>
#include <vector>

namespace oxel_train_gui {

struct AnnotationParts;

// Which image the annotation screen shows and how it walks from image to
// image: the navigation list (the imageset, or the gallery's filtered
// images), the entry points of the main window and the gallery, activation,
// loading the picture and completing it with its panels and shapes,
// previous and next, the counter, and deleting the shown image.
class ImageNavigator : public QObject
{
    Q_OBJECT
public:
    ImageNavigator(const AnnotationParts& parts, QObject* parent);

    // Takes the gallery's filtered images and releases the records; the
    // caller's vector is left empty.
    void setImageFilter(std::vector<ImageRecord*> images);
    void clearImageFilter();
    // The image to show (true when opened from the gallery), 0 to leave.
    void setActiveImage(int imageId, bool freshOpen);
    // Applies a pending filter, checks the image is still there, loads it.
    void activate();
    // Shows activeImage with its panels and shapes, or the empty page.
    void loadActiveImage();
    // The last steps of a load: picture, panels, shapes, unlock.
    void completeImage(const QPixmap& picture, int imageId);
    // Shows the current image again (the scene's reset; also after changes).
    void reloadCurrentImage();
    void gotoNextImage();
    void gotoPrevImage();
    void deleteShownImage();
    void updateCounter();
    void markSceneReady();

    bool isImageShown() const { return imageShown; }
    bool isSceneReady() const { return sceneReady; }
    int currentImageIndex() const { return currentIndex; }
    int imageWidth() const { return pictureWidth; }
    int imageHeight() const { return pictureHeight; }
    const ImageRecord* activeImage() const { return image.get(); }
    const ImagesetRecord* activeImageset() const { return imageset.get(); }
    const std::vector<ImageRecord>& navigationList() const { return imageList; }

signals:
    void imageDeleted(int image_id);

private:
    void stepTo(int newIndex, int oldIndex);
    void showEmptyPage();
    void buildShapes(const std::string& componentKey);

    const AnnotationParts& m_parts;
    bool imageShown = false;
    bool imageLoaded = false;
    bool sceneReady = false;
    bool fitOnActivate = true;
    int currentIndex = -1;
    int pictureWidth = 0;
    int pictureHeight = 0;
    std::unique_ptr<ImageRecord> image;
    std::unique_ptr<ImagesetRecord> imageset;
    std::vector<ImageRecord> imageList;
    std::vector<ImageRecord> pendingImageFilter;
    std::vector<ImageRecord> imageFilter;
};

} // namespace oxel_train_gui
