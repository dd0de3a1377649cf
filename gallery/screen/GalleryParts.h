#pragma once
#include "shell/ScreenNotices.h"
#include "storage/Records.h"

#include <QObject>
#include <QString>

#include <vector>

class QStackedWidget;
class QWidget;

namespace oxel_train_gui {

class GalleryExports;
class GalleryFolderMenu;
class GalleryFolderPage;
class GalleryImageOperations;
class GalleryImports;
class GalleryItemsPage;
class GalleryJobs;
class GalleryNotices;
class GalleryProcess;
class GalleryRoiEdit;
class GalleryScreen;
class GalleryServerWizards;
class GalleryStateDistribution;
struct GalleryRunners;

// The objects the gallery screen is made of. The screen owns them (as Qt
// children) and fills this table before it builds them; each part keeps a
// reference to the table and reaches the others through it.
struct GalleryParts
{
    GalleryScreen* screen = nullptr;
    QWidget* host = nullptr;                    // the screen as a widget: parent of every page and dialog
    QStackedWidget* pages = nullptr;            // 0 the folder page, 1 the items page
    GalleryNotices* notices = nullptr;
    GalleryRunners* runners = nullptr;          // the modal steps
    GalleryJobs* jobs = nullptr;                // the gallery worker on its thread
    GalleryFolderPage* folders = nullptr;       // the imagesets as tiles
    GalleryFolderMenu* folderMenu = nullptr;    // a tile's menu and the imageset operations
    GalleryItemsPage* items = nullptr;          // the images of the open imageset
    GalleryImageOperations* operations = nullptr;  // split, image menu, add, move, annotate
    GalleryImports* imports = nullptr;          // "Import Data" and what it offers
    GalleryExports* exports = nullptr;          // annotations and image files out
    GalleryProcess* process = nullptr;          // process, extract, merge
    GalleryRoiEdit* roiEdit = nullptr;          // the ROI state edit wizard
    GalleryServerWizards* servers = nullptr;    // remote session, audit import, synchronization
    GalleryStateDistribution* stateDistribution = nullptr;
};

// What the parts of the gallery tell the main window and the other screens.
// The screen passes every signal on as its own signal of the same name.
class GalleryNotices : public ScreenNotices
{
    Q_OBJECT
public:
    using ScreenNotices::ScreenNotices;

signals:
    void signalSwitchSessionClicked();
    void changedActiveImagesSet();
    void signalImageFilter(std::vector<ImageRecord> images);
    void signalClearImageFilter();
    void signalFolderSelected(int imagesetid);
};

} // namespace oxel_train_gui
