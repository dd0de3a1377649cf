#pragma once
#include "gallery/screen/GalleryExports.h"
#include "gallery/screen/GalleryParts.h"
#include "gallery/screen/GalleryRunners.h"
#include "gallery/screen/StateDistributionSteps.h"
#include "shell/ScreenInterface.h"

#include <memory>
#include <string>

namespace oxel_gui {
class wxDialogInput;
} // namespace oxel_gui

namespace oxel_train_gui {

struct ThumbnailRelay;

// The gallery: the imagesets of the active session as folder tiles (page 0)
// and the images of one imageset as a paged table (page 1). Every gallery
// operation starts here; long work runs on the gallery worker's thread. The
// screen lays its parts out and offers the main window its entry points;
// each part does its own work (see GalleryParts.h for the list).
class GalleryScreen : public GalleryScreenBase
{
    Q_OBJECT
public:
    // stateDistributionSteps: the pages of the "State Distribution" wizard
    // (without them the menu entry stays disabled).
    GalleryScreen(QWidget* parent, std::string screenName,
                  const StateDistributionStepsMaker& stateDistributionSteps = {});
    ~GalleryScreen() override;

    void resizeToParent() override;
    void activate(bool alreadyCurrent) override;

    // The parts.
    const GalleryParts& parts() const { return m_parts; }
    // Modal steps; tests replace them.
    GalleryRunners& runners() { return m_runners; }

    using FolderExportChoice = GalleryExports::FolderExportChoice;

    // Entries of the folder menu.
    enum FolderMenuEntry {
        MenuOpen = 0, MenuExportAnnotations = 1, MenuExportImages = 2, MenuExtract = 3, MenuProcess = 4,
        MenuSynchronize = 5, MenuStateDistribution = 7, MenuRename = 8, MenuDuplicate = 9, MenuDelete = 10,
        MenuConvert = 11
    };

signals:
    void signalFolderSelected(int imagesetid);

public slots:
    void cleanSession() override;
    void slotGoToPageFolderView() override;
    void slotGoToPageItemsView2(int imgset_id) override;
    void slotImageDeleted(int image_id) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void relayNotices();
    void installThumbnailRelay();

    std::string screenName;
    GalleryParts m_parts;
    GalleryRunners m_runners;
    oxel_gui::wxDialogInput* renameDialog = nullptr;
    std::shared_ptr<ThumbnailRelay> m_thumbnailRelay;
};

} // namespace oxel_train_gui
