// The operations on the images of the items page: the train/test split, the
// image menu, adding files, moving and opening for annotation.
#include "gallery/screen/GalleryImageOperations.h"

#include "gallery/screen/GalleryExports.h"
#include "gallery/screen/GalleryFolderPage.h"
#include "gallery/screen/GalleryItemsPage.h"
#include "gallery/screen/GalleryJobs.h"
#include "gallery/screen/GalleryParts.h"
#include "gallery/screen/GalleryRunners.h"

#include "core/Log.h"
#include "core/Settings.h"
#include "datasets/operations/dialogMoveImages.h"
#include "gallery/EventPump.h"
#include "gallery/GalleryStore.h"
#include "gallery/ImageModel.h"
#include "gallery/wxGalleryFolder.h"
#include "gallery/wxGalleryTableView.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RowAccess.h"
#include "storage/StoreFaults.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxMenu.h"
#include "widgets/wxVirtualWizard.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator64>
#include <QSet>

#include <iostream>
#include <memory>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

// Passed with the notices that report an outcome. Notices about a step still running pass -1
// instead and are taken down with signalHideNotification.
constexpr int kResultMs = 2000;
// The two limits are compared differently. A split shows progress only above its number, so 101
// images do and 100 do not; clearing a split shows it from its number on, so 20 images do and 19
// do not.
constexpr int kSplitProgressAbove = 100;  // images
constexpr int kClearProgressFrom = 20;

void verbose(const std::string& line)
{
    if (g_settings.is_verbose_mode_on)
        appendLogFile(line, 1, kVerboseLogFile);
}

// A change of image rows that the store refused is told with its reason,
// never passed over as if it had been made.
bool toldFailure(GalleryNotices* notices, const QString& title, bool ok, const StoreFaultWatch& faults)
{
    // A store fault counts as a failure even when the call itself reported success, so both must
    // be fine before the caller gets false.
    if (ok && !faults.failed())
        return false;
    emit notices->signalDisplayNotification(title, false, kResultMs, QString::fromStdString(faults.reason()));
    // True means that the user has been told. slotApplyMenuOperation uses it to reload the rows
    // only after a failure.
    return true;
}

} // namespace

// The parts are kept by reference, so they must outlive this object. The menu and the move dialog
// are null until built: buildSplitMenu must run before showMenuSplit, and buildMoveDialog before
// showMoveImagesDialog.
GalleryImageOperations::GalleryImageOperations(GalleryParts& parts, QObject* parent) : QObject(parent), p(parts) {}

// Also connects the model's request to annotate an image, so the items page and its model must
// exist by now. Without this call neither that request nor a confirmed move would reach the slots
// here.
void GalleryImageOperations::buildMoveDialog()
{
    connect(p.items->model(), &ImageModel::signalAnnotateImage, this, &GalleryImageOperations::slotAnnotateImage);
    moveImagesDialog = new dialogMoveImages(p.host);
    connect(moveImagesDialog, &dialogMoveImages::signalMoveIsDone, this,
            &GalleryImageOperations::slotMoveImagesDialogConfirmed);
}

// The order of the entries is shared with showMenuSplit, which uses the chosen position as an
// index into its table of train shares. A new or moved entry needs the same change in that table
// and in the range check beside it.
void GalleryImageOperations::buildSplitMenu()
{
    splitMenu = new wxMenu(p.host);
    splitMenu->setFixedWidth(320);
    splitMenu->addTextAction(QStringLiteral("90% Train - 10% Test Set (Default)"));
    splitMenu->addTextAction(QStringLiteral("85% Train - 15% Test Set"));
    splitMenu->addTextAction(QStringLiteral("80% Train - 20% Test Set"));
}

// ---------------------------------------------------------------------------
// Train and test sets

void GalleryImageOperations::showMenuSplit()
{
    // Train shares in menu order: choice 0 gives 0.9, choice 1 gives 0.85 and choice 2 gives 0.8.
    // A choice outside the table starts nothing.
    static const float kTrain[] = {0.9f, 0.85f, 0.8f};
    const int choice = p.runners->menu(splitMenu, QCursor::pos());
    if (choice >= 0 && choice < 3)
        slotSplitImages(kTrain[choice]);
}

// The split is worked out in memory first: every image is put into set 1, then random ones go to
// set 2 until the test set is full. The collected row updates then run in one transaction, so that
// the store does not end up with half a split.
void GalleryImageOperations::slotSplitImages(float x)
{
    // Both ends are allowed: 1.0 leaves the test set empty, and 0.0 puts every image into it.
    if (x < 0.0f || x > 1.0f)
        return;
    verbose("Splitting Starts " + QString::number(x, 'g', 6).toStdString());
    std::unique_ptr<ImagesetRecord> imageset;
    try {
        // With no folder open the lookup gets the id -1. A lookup that throws or finds nothing
        // ends the method before any row is changed.
        imageset.reset(selectImagesetById(p.items->openFolder() ? p.items->openFolder()->imagesetId : -1));
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    if (!imageset)
        return;
    // The query hands out raw pointers. Holding them here frees the records at the end, and they
    // must live through both passes, because the second one changes the same records again.
    std::vector<std::unique_ptr<ImageRecord>> images;
    for (ImageRecord* image : selectImagesOfImageset(imageset->id))
        images.emplace_back(image);
    const int n = int(images.size());
    // The train share is cut to a whole number and the test set gets the rest, so rounding favours
    // the test set: 25 images at 0.9 give 22 for training and 3 for testing.
    const int test = n - int(float(n) * x);
    const bool progress = n > kSplitProgressAbove;
    if (progress)
        emit p.notices->signalRequestLockScreen(true);
    // Both passes share one progress bar. With 200 images and 20 of them for testing there are 220
    // steps: the first pass ends at 200/220, about 0.91, and the second fills the rest up to 1.
    const float steps = float(n + test);

    std::vector<BoundStatement> updates;
    EventPump pump;
    for (int i = 0; i < n; ++i) {
        // Images already in set 1 need no update. One that comes from another set and is later
        // drawn for testing gets two updates, first with 1 and then with 2, so the order of the
        // list must be kept.
        if (images[size_t(i)]->assign_type != 1) {
            images[size_t(i)]->assign_type = 1;
            updates.push_back(imageUpdateStatement(images[size_t(i)].get()));
        }
        if (progress)
            emit p.notices->signalDisplayNotificationWithPercentage(QStringLiteral("Spliting the imageset"), QString(),
                                                         float(i + 1) / steps, 2);
        pump();
    }
    // A uniform random subset of exactly `test` images goes to the test set.
    int moved = 0;
    // Draws can hit the same image again, so only a real change counts as moved. The first pass
    // must come before this: with all images in set 1, and the test number at most n, there are
    // always enough left to draw. For an empty imageset the test number is 0 and bounded is not
    // called with 0.
    while (moved < test) {
        const int index = int(QRandomGenerator64::global()->bounded(quint32(n)));
        ImageRecord* image = images[size_t(index)].get();
        if (image->assign_type == 1) {
            image->assign_type = 2;
            updates.push_back(imageUpdateStatement(image));
            ++moved;
            if (progress)
                emit p.notices->signalDisplayNotificationWithPercentage(QStringLiteral("Spliting the imageset"),
                                                                        QString(), float(n + moved) / steps, 2);
        }
        pump();
    }
    // Created before the transaction, so that it is in place when a fault occurs there.
    const StoreFaultWatch faults;
    const bool stored = runInOneTransaction(updates);
    toldFailure(p.notices, QStringLiteral("Splitting failed!"), stored, faults);
    verbose("Splitting Finished " + QString::number(x, 'g', 6).toStdString());
    // Done after a failure as well: the records changed above are only copies, and the view has to
    // show what the store holds.
    p.items->updateItemView();
}

// The same course as slotSplitImages with a single pass: images whose assign_type is not 0 are set
// to 0 in memory, and their updates then go to the store in one transaction.
void GalleryImageOperations::clearSplitting()
{
    std::unique_ptr<ImagesetRecord> imageset;
    try {
        imageset.reset(selectImagesetById(p.items->openFolder() ? p.items->openFolder()->imagesetId : -1));
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    if (!imageset)
        return;
    std::vector<std::unique_ptr<ImageRecord>> images;
    for (ImageRecord* image : selectImagesOfImageset(imageset->id))
        images.emplace_back(image);
    const int n = int(images.size());
    const bool progress = n >= kClearProgressFrom;
    if (progress)
        emit p.notices->signalRequestLockScreen(true);
    std::vector<BoundStatement> updates;
    EventPump pump;
    for (int i = 0; i < n; ++i) {
        if (progress)
            emit p.notices->signalDisplayNotificationWithPercentage(QStringLiteral("Clear Imageset split"), QString(),
                                                         float(i + 1) / float(n), 2);
        // Only rows that change get an update. The progress above counts every image all the same,
        // so the bar reaches 1 even when nothing has to be cleared.
        if (images[size_t(i)]->assign_type != 0) {
            images[size_t(i)]->assign_type = 0;
            updates.push_back(imageUpdateStatement(images[size_t(i)].get()));
        }
        pump();
    }
    const StoreFaultWatch faults;
    const bool stored = runInOneTransaction(updates);
    toldFailure(p.notices, QStringLiteral("Clearing the split failed!"), stored, faults);
    p.items->updateItemView();
}

// ---------------------------------------------------------------------------
// The image menu

void GalleryImageOperations::slotApplyMenuOperation(int index)
{
    if (index < 0)
        return;
    // Annotating takes the first selected row of the table, while deleting, duplicating and moving
    // take the checked images. Assigning a set hands the model both the selection and the checked
    // ids.
    const QModelIndexList selected = p.items->table()->selectionModel()->selectedRows();
    switch (index) {
    case wxGalleryTableView::MenuAnnotate:
        if (!selected.isEmpty())
            p.items->model()->annotateImageAt(selected.first());
        break;
    case wxGalleryTableView::MenuAssignUnassigned:
    case wxGalleryTableView::MenuAssignTrain:
    case wxGalleryTableView::MenuAssignTest: {
        const StoreFaultWatch faults;
        const bool assigned = p.items->model()->assignSet(selected, p.items->model()->checkedImageIds(),
                                                          index == wxGalleryTableView::MenuAssignTrain  ? "train"
                                                          : index == wxGalleryTableView::MenuAssignTest ? "test"
                                                                                                        : "");
        // The rows shown go back to what the store holds.
        if (toldFailure(p.notices, QStringLiteral("Assigning failed!"), assigned, faults))
            p.items->updateItemView();
        break;
    }
    case wxGalleryTableView::MenuDelete:
        slotDeleteImages(p.items->model()->checkedImageIds());
        break;
    case wxGalleryTableView::MenuDuplicate:
        slotDuplicateImages(p.items->model()->checkedImageIds());
        break;
    case wxGalleryTableView::MenuMove:
        // No ids are passed: the dialog's flow reads the checked images from the model itself,
        // once to count them and again when the move is confirmed.
        showMoveImagesDialog();
        break;
    case wxGalleryTableView::MenuExportAnnotations:
        p.exports->slotExportImage();
        break;
    default:
        break;
    }
}

void GalleryImageOperations::slotDeleteImages(QVector<int> selected_images)
{
    if (selected_images.isEmpty())
        return;
    const int n = selected_images.size();
    const int answer = n == 1 ? p.runners->question(QStringLiteral("Delete Image"),
                                                    QStringLiteral("Do you really want to delete this image?"),
                                                    QStringLiteral("Delete"), QStringLiteral("Cancel"),
                                                    IconRegistry::instance()->signDeletePixmap())
                              : p.runners->question(QStringLiteral("Delete Images"),
                                                    QStringLiteral("Do you really want to delete all of ")
                                                        + QString::number(n) + QStringLiteral(" images?"),
                                                    QStringLiteral("Delete All"), QStringLiteral("Cancel"),
                                                    IconRegistry::instance()->signDeletePixmap());
    // 1 is the answer of the first button, the one that deletes. Every other value leaves the
    // images alone.
    if (answer != 1) {
        // However the box ended, the window is unlocked again.
        emit p.notices->signalRequestLockScreen(false);
        return;
    }
    emit p.notices->signalRequestLockScreen(true);
    // Lets the lock be handled before the delete, which is called directly and holds up this
    // thread until it returns. User input is left out, so no second command can start in between.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QString failure;
    const bool ok = p.items->model()->deleteImages(selected_images, &failure);
    emit p.notices->signalRequestLockScreen(false);
    if (ok) {
        emit p.notices->signalDisplayNotification(QStringLiteral("Deleting finished!"), false, kResultMs, QString());
        if (p.items->openFolder())
            p.items->openFolder()->refreshIcon();
    } else {
        emit p.notices->signalDisplayNotification(QStringLiteral("Deleting failed!"), false, kResultMs, failure);
    }
}

void GalleryImageOperations::slotDuplicateImages(QVector<int> selected_images)
{
    // Nothing is asked first, since no image is lost. Events are handled after the lock and again
    // after the unlock, so that the window can follow both although the model is called directly
    // in between.
    emit p.notices->signalRequestLockScreen(true);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Less than asked is a failure, told with how many were made and why.
    QString failure;
    const bool ok = p.items->model()->duplicateImages(selected_images, &failure);
    emit p.notices->signalRequestLockScreen(false);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    emit p.notices->signalDisplayNotification(ok ? QStringLiteral("Duplicate finished!")
                                                 : QStringLiteral("Duplicate failed!"),
                                              false, kResultMs, ok ? QString() : failure);
}

// ---------------------------------------------------------------------------
// Adding image files

void GalleryImageOperations::slotBrowseImage()
{
    emit p.notices->signalRequestLockScreen(true);
    // The folder of the last selection may have been removed since, so it is used only while it is
    // still a directory.
    QString folder = lastImageFolder;
    // As the imports: the working folder, not the program's.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::currentPath();
    const QStringList files = p.runners->openFiles(p.host, tr("Add Image"), folder,
                                                  tr("Image Files (*.tif *.tiff *.png *.jpg *.jpeg *.bmp)"));
    if (files.isEmpty()) {
        emit p.notices->signalRequestLockScreen(false);
        emit p.notices->signalDisplayNotification(QStringLiteral("No valid selection"), false, kResultMs, QString());
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    // The first file's folder stands for the whole selection, both in the log and as the place
    // where the next chooser opens.
    const QString firstFolder = QFileInfo(files.first()).absolutePath();
    verbose("Adding Images starts - RAW " + firstFolder.toStdString());

    emit p.notices->signalDisplayNotification(QStringLiteral("Checking images"), true, -1, QString());
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QVector<QString> existingFiles;
    QVector<int> existingIds;
    // -1 stands for no open folder. The import further down starts only if an imageset is found
    // under this id.
    const int imagesetId = p.items->openFolder() ? p.items->openFolder()->imagesetId : -1;
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName();
        if (name.isEmpty())
            continue;
        // The match goes by file name alone, without folder or content: choosing x.png from any
        // folder counts as existing once the imageset holds an x.png. The two lists grow together,
        // ids for the delete and paths for the import.
        std::unique_ptr<ImageRecord> image(selectImageByName(imagesetId, name.toStdString()));
        if (image) {
            existingFiles.append(file);
            existingIds.append(image->id);
        }
    }
    emit p.notices->signalHideNotification();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    // 0 remains when no name is taken, and the import goes on without a question. After a
    // question, 1 replaces the existing images and -1 gives up the whole import; any other answer
    // goes on without deleting anything.
    int answer = 0;
    const int e = existingFiles.size();
    if (e == 1)
        answer = p.runners->question(QStringLiteral("Already Exist"),
                          QStringLiteral("The image exists in the imageset\nWhat do you want to do with it?"),
                          QStringLiteral("Replace"), QStringLiteral("Skip"),
                          IconRegistry::instance()->signWarningPixmap());
    else if (e >= 2)
        answer = p.runners->question(
            QStringLiteral("Already Exist"),
            QString::number(e)
                + QStringLiteral(" of the images exist in the imageset\nWhat do you want to do with them?"),
            QStringLiteral("Replace All"), QStringLiteral("Skip All"), IconRegistry::instance()->signWarningPixmap());
    emit p.notices->signalRequestLockScreen(true);
    // Stored before the check for -1, so the next chooser opens in this folder even when the
    // import is given up now.
    lastImageFolder = firstFolder;
    if (answer == -1) {
        emit p.notices->signalRequestLockScreen(false);
        return;
    }
    // To replace is to delete first and import afterwards. The existing files and the answer are
    // passed on to the import as well, so the job knows which of the two was chosen.
    if (answer == 1) {
        emit p.notices->signalDisplayNotification(QStringLiteral("Removing existing images"), false, -1, QString());
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        p.items->model()->deleteImages(existingIds);
        emit p.notices->signalHideNotification();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    std::unique_ptr<ImagesetRecord> imageset;
    try {
        imageset.reset(selectImagesetById(imagesetId));
    } catch (const std::exception& ex) {
        std::cout << ex.what() << std::endl;
    }
    if (imageset) {
        // The screen stays locked on this path, because the import goes on as a job after this
        // method returns. onSignalImagesImportCompleted does the unlocking.
        emit p.jobs->startImportImages(files, existingFiles, imageset->id, answer);
        return;
    }
    p.items->keepSelection();
    p.items->updateItemView();
    p.items->enableItemFilters();
    emit p.notices->signalRequestLockScreen(false);
    emit p.notices->signalDisplayNotification(QStringLiteral("Loading finished"), false, kResultMs, QString());
    verbose("Adding Images finished - RAW " + firstFolder.toStdString());
}

void GalleryImageOperations::onSignalImagesImportCompleted()
{
    // Filters, selection, view and the folder's count and icon are brought up to date first and
    // the screen is unlocked last, so the user cannot act on a list that is still being refreshed.
    p.items->enableItemFilters();
    p.items->keepSelection();
    p.items->updateItemView();
    if (p.items->openFolder()) {
        p.items->openFolder()->updateImageCount();
        p.items->openFolder()->refreshIcon();
    }
    emit p.notices->signalRequestLockScreen(false);
}

// ---------------------------------------------------------------------------
// Moving to another imageset

void GalleryImageOperations::showMoveImagesDialog()
{
    wxGalleryFolder* source = p.items->model()->currentFolder();
    if (!source)
        return;
    emit p.notices->signalRequestLockScreen(true);
    // Rows are added in the order of the tiles, so a row number in the dialog is also an index
    // into tiles(). The disabling below and slotMoveImagesDialogConfirmed both rely on this:
    // leaving out or sorting a tile here would move images to the wrong imageset.
    moveImagesDialog->resetTable();
    for (wxGalleryFolder* tile : p.folders->tiles())
        moveImagesDialog->addImageset(tile->displayName, tile->queryImageCount(), tile->imagesetId);
    const int type = source->genAIType;
    for (int row = 0; row < p.folders->tiles().size(); ++row) {
        const int other = p.folders->tiles().at(row)->genAIType;
        // Types 1 and 2 never mix. A source of type 0 or 3 may not go to a target of type 1 or 2,
        // while type 1 is kept only from 2, and type 2 only from 1. So 1 may go to 0, but 0 may
        // not go to 1. A source of any other type may go everywhere.
        const bool fits = ((type == 0 || type == 3) && other != 1 && other != 2) || (type == 1 && other != 2)
                          || (type == 2 && other != 1) || (type != 0 && type != 1 && type != 2 && type != 3);
        if (!fits || p.folders->tiles().at(row) == source)
            moveImagesDialog->disableRow(row);
    }
    // With nothing checked the dialog is filled but not shown, and the method goes straight on to
    // unlock the screen.
    const int checked = p.items->model()->checkedCount();
    moveImagesDialog->setSelectedImageCount(checked);
    if (checked > 0)
        p.runners->dialog(moveImagesDialog);
    emit p.notices->signalRequestLockScreen(false);
}

void GalleryImageOperations::slotMoveImagesDialogConfirmed(int idFinalFolder, bool isDeleteInput)
{
    // idFinalFolder is the row chosen in the dialog, and so an index into tiles(), not an imageset
    // id. It is checked against the number of tiles before use.
    const QVector<int> ids = p.items->model()->checkedImageIds();
    moveImagesDialog->close();
    if (idFinalFolder < 0 || idFinalFolder >= p.folders->tiles().size())
        return;
    const std::string targetKey = p.folders->tiles().at(idFinalFolder)->imagesetKey;

    // The names taken in the target. Each name given out below is added too, so two checked images
    // with the same name cannot both keep it.
    QSet<QString> names;
    for (ImageRecord* image : selectImagesOfImagesetByKey(targetKey)) {
        names.insert(QString::fromStdString(image->name));
        delete image;
    }
    QMap<int, QString> newNames;
    int conflicts = 0;
    for (int id : ids) {
        std::unique_ptr<ImageRecord> image(selectImageById(id));
        if (!image)
            continue;
        const QString name = QString::fromStdString(image->name);
        if (!names.contains(name)) {
            newNames.insert(id, name);
            names.insert(name);
            continue;
        }
        ++conflicts;
        // The name is cut at its last dot to keep the extension: scan.v2.png becomes
        // scan.v2_Copy_1.png. A name without a dot gets the suffix at its end.
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        const QString stem = dot >= 0 ? name.left(dot) : name;
        const QString extension = dot >= 0 ? name.mid(dot) : QString();
        QString candidate;
        // Counts up to the first free name. If the target holds a.png and a_Copy_1.png, another
        // a.png becomes a_Copy_2.png.
        for (int k = 1;; ++k) {
            candidate = stem + QStringLiteral("_Copy_") + QString::number(k) + extension;
            if (!names.contains(candidate))
                break;
        }
        newNames.insert(id, candidate);
        names.insert(candidate);
    }
    // One question covers all conflicts. Up to here the new names exist only in the map, so
    // cancelling leaves both imagesets as they were.
    if (conflicts >= 1) {
        const int answer = p.runners->question(QStringLiteral("Conflicts Found"),
                                    QString::number(conflicts) + QStringLiteral(" images already exist."),
                                    QStringLiteral("Keep Both (Rename)"), QStringLiteral("Cancel"),
                                    IconRegistry::instance()->signWarningPixmap());
        // Only the confirmation moves; Cancel and the close cross do not.
        if (answer != 1) {
            emit p.notices->signalRequestLockScreen(false);
            return;
        }
    }
    // The map holds a name for each image that was found, whether it had to be renamed or not.
    emit p.jobs->moveImages(ids, targetKey, newNames, isDeleteInput);
}

// ---------------------------------------------------------------------------
// Opening an image for annotation

void GalleryImageOperations::slotAnnotateImage(int image_id)
{
    std::unique_ptr<ImageRecord> image;
    try {
        image.reset(selectImageById(image_id));
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    if (!image)
        return;
    // A record can outlive or precede its file, so the path is checked before anything is sent to
    // the annotation side.
    if (!QFileInfo::exists(QString::fromStdString(image->path))) {
        emit p.notices->signalDisplayNotification(QStringLiteral("Image is not ready"), false, kResultMs, QString());
        return;
    }
    if (!p.items->model()->currentFolder())
        return;
    // With a filter active, the images that pass the model's own search, set and status filters
    // are sent along. Without one the filter is cleared explicitly, as one sent for an earlier
    // image would otherwise stay in force.
    if (p.items->model()->isAnyFilterActive()) {
        std::vector<ImageRecord> filtered;
        for (ImageRecord* record :
             loadImagesPage(image->imageset_id, p.items->model()->searchPattern(), p.items->model()->assignTypeFilter(),
                            p.items->model()->statusFilter(), 2147483647, 0, p.items->model()->isSearchByState())) {
            // The content is moved out before the record is deleted; the vector then owns it and
            // the emptied record can go.
            filtered.push_back(std::move(*record));
            delete record;
        }
        emit p.notices->signalImageFilter(std::move(filtered));
    } else {
        emit p.notices->signalClearImageFilter();
    }
    // The filter is sent first, then the folder, then the image, so a receiver called directly
    // already has the filter when the folder is chosen, and the folder when the image is opened.
    emit p.notices->signalFolderSelected(image->imageset_id);
    emit p.notices->signalGoToAnnotateTabImage(image_id, false);
}

} // namespace oxel_train_gui
