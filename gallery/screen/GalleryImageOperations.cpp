// The operations on the images of the items page: the train/test split, the
// image menu, adding files, moving, opening for annotation and the bulk ROI
// state edit.
#include "gallery/screen/GalleryScreen.h"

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

constexpr int kResultMs = 2000;
constexpr int kSplitProgressAbove = 100;  // images
constexpr int kClearProgressFrom = 20;
constexpr int kRoiEditNoticeAbove = 10;   // ROIs

void verbose(const std::string& line)
{
    if (g_settings.is_verbose_mode_on)
        appendLogFile(line, 1, kVerboseLogFile);
}

} // namespace

// ---------------------------------------------------------------------------
// Train and test sets

void GalleryScreen::showMenuSplit()
{
    static const float kTrain[] = {0.9f, 0.85f, 0.8f};
    const int choice = runMenu(splitMenu, QCursor::pos());
    if (choice >= 0 && choice < 3)
        slotSplitImages(kTrain[choice]);
}

void GalleryScreen::slotSplitImages(float x)
{
    if (x < 0.0f || x > 1.0f)
        return;
    verbose("Splitting Starts " + QString::number(x, 'g', 6).toStdString());
    std::unique_ptr<ImagesetRecord> imageset;
    try {
        imageset.reset(selectImagesetById(currentFolder ? currentFolder->imagesetId : -1));
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    if (!imageset)
        return;
    std::vector<std::unique_ptr<ImageRecord>> images;
    for (ImageRecord* image : selectImagesOfImageset(imageset->id))
        images.emplace_back(image);
    const int n = int(images.size());
    const int test = n - int(float(n) * x);
    const bool progress = n > kSplitProgressAbove;
    if (progress)
        emit signalRequestLockScreen(true);
    const float steps = float(n + test);

    std::vector<BoundStatement> updates;
    EventPump pump;
    for (int i = 0; i < n; ++i) {
        if (images[size_t(i)]->assign_type != 1) {
            images[size_t(i)]->assign_type = 1;
            updates.push_back(imageUpdateStatement(images[size_t(i)].get()));
        }
        if (progress)
            emit signalDisplayNotificationWithPercentage(QStringLiteral("Spliting the imageset"), QString(),
                                                         float(i + 1) / steps, 2);
        pump();
    }
    // A uniform random subset of exactly `test` images goes to the test set.
    int moved = 0;
    while (moved < test) {
        const int index = int(QRandomGenerator64::global()->bounded(quint32(n)));
        ImageRecord* image = images[size_t(index)].get();
        if (image->assign_type == 1) {
            image->assign_type = 2;
            updates.push_back(imageUpdateStatement(image));
            ++moved;
            if (progress)
                emit signalDisplayNotificationWithPercentage(QStringLiteral("Spliting the imageset"), QString(),
                                                             float(n + moved) / steps, 2);
        }
        pump();
    }
    runInOneTransaction(updates);
    verbose("Splitting Finished " + QString::number(x, 'g', 6).toStdString());
    updateItemView();
}

void GalleryScreen::clearSplitting()
{
    std::unique_ptr<ImagesetRecord> imageset;
    try {
        imageset.reset(selectImagesetById(currentFolder ? currentFolder->imagesetId : -1));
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
        emit signalRequestLockScreen(true);
    std::vector<BoundStatement> updates;
    EventPump pump;
    for (int i = 0; i < n; ++i) {
        if (progress)
            emit signalDisplayNotificationWithPercentage(QStringLiteral("Clear Imageset split"), QString(),
                                                         float(i + 1) / float(n), 2);
        if (images[size_t(i)]->assign_type != 0) {
            images[size_t(i)]->assign_type = 0;
            updates.push_back(imageUpdateStatement(images[size_t(i)].get()));
        }
        pump();
    }
    runInOneTransaction(updates);
    updateItemView();
}

// ---------------------------------------------------------------------------
// The image menu

void GalleryScreen::slotApplyMenuOperation(int index)
{
    if (index < 0)
        return;
    const QModelIndexList selected = imageTable->selectionModel()->selectedRows();
    switch (index) {
    case wxGalleryTableView::MenuAnnotate:
        if (!selected.isEmpty())
            imageModel->annotateImageAt(selected.first());
        break;
    case wxGalleryTableView::MenuAssignUnassigned:
        imageModel->assignSet(selected, imageModel->checkedImageIds(), "");
        break;
    case wxGalleryTableView::MenuAssignTrain:
        imageModel->assignSet(selected, imageModel->checkedImageIds(), "train");
        break;
    case wxGalleryTableView::MenuAssignTest:
        imageModel->assignSet(selected, imageModel->checkedImageIds(), "test");
        break;
    case wxGalleryTableView::MenuDelete:
        slotDeleteImages(imageModel->checkedImageIds());
        break;
    case wxGalleryTableView::MenuDuplicate:
        slotDuplicateImages(imageModel->checkedImageIds());
        break;
    case wxGalleryTableView::MenuMove:
        showMoveImagesDialog();
        break;
    case wxGalleryTableView::MenuExportAnnotations:
        slotExportImage();
        break;
    default:
        break;
    }
}

void GalleryScreen::slotDeleteImages(QVector<int> selected_images)
{
    if (selected_images.isEmpty())
        return;
    const int n = selected_images.size();
    const int answer =
        n == 1 ? question(QStringLiteral("Delete Image"), QStringLiteral("Do you really want to delete this image?"),
                          QStringLiteral("Delete"), QStringLiteral("Cancel"), IconRegistry::instance()->signDeletePixmap())
               : question(QStringLiteral("Delete Images"),
                          QStringLiteral("Do you really want to delete all of ") + QString::number(n)
                              + QStringLiteral(" images?"),
                          QStringLiteral("Delete All"), QStringLiteral("Cancel"),
                          IconRegistry::instance()->signDeletePixmap());
    if (answer != 1) {
        // However the box ended, the window is unlocked again.
        emit signalRequestLockScreen(false);
        return;
    }
    emit signalRequestLockScreen(true);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const bool ok = imageModel->deleteImages(selected_images);
    emit signalRequestLockScreen(false);
    if (ok) {
        emit signalDisplayNotification(QStringLiteral("Deleting finished!"), false, kResultMs, QString());
        if (currentFolder)
            currentFolder->refreshIcon();
    } else {
        emit signalDisplayNotification(QStringLiteral("Deleting failed!"), false, kResultMs, QString());
    }
}

void GalleryScreen::slotDuplicateImages(QVector<int> selected_images)
{
    emit signalRequestLockScreen(true);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const bool ok = imageModel->duplicateImages(selected_images);
    emit signalRequestLockScreen(false);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    emit signalDisplayNotification(ok ? QStringLiteral("Duplicate finished!") : QStringLiteral("Duplicate failed!"),
                                   false, kResultMs, QString());
}

// ---------------------------------------------------------------------------
// Adding image files

void GalleryScreen::slotBrowseImage()
{
    emit signalRequestLockScreen(true);
    QString folder = lastImageFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QCoreApplication::applicationDirPath();
    const QStringList files = m_runners.openFiles(this, tr("Add Image"), folder,
                                                  tr("Image Files (*.tif *.tiff *.png *.jpg *.jpeg *.bmp)"));
    if (files.isEmpty()) {
        emit signalRequestLockScreen(false);
        emit signalDisplayNotification(QStringLiteral("No valid selection"), false, kResultMs, QString());
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    const QString firstFolder = QFileInfo(files.first()).absolutePath();
    verbose("Adding Images starts - RAW " + firstFolder.toStdString());

    emit signalDisplayNotification(QStringLiteral("Checking images"), true, -1, QString());
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QVector<QString> existingFiles;
    QVector<int> existingIds;
    const int imagesetId = currentFolder ? currentFolder->imagesetId : -1;
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName();
        if (name.isEmpty())
            continue;
        std::unique_ptr<ImageRecord> image(selectImageByName(imagesetId, name.toStdString()));
        if (image) {
            existingFiles.append(file);
            existingIds.append(image->id);
        }
    }
    emit signalHideNotification();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    int answer = 0;
    const int e = existingFiles.size();
    if (e == 1)
        answer = question(QStringLiteral("Already Exist"),
                          QStringLiteral("The image exists in the imageset\nWhat do you want to do with it?"),
                          QStringLiteral("Replace"), QStringLiteral("Skip"),
                          IconRegistry::instance()->signWarningPixmap());
    else if (e >= 2)
        answer = question(QStringLiteral("Already Exist"),
                          QString::number(e)
                              + QStringLiteral(" of the images exist in the imageset\nWhat do you want to do with them?"),
                          QStringLiteral("Replace All"), QStringLiteral("Skip All"),
                          IconRegistry::instance()->signWarningPixmap());
    emit signalRequestLockScreen(true);
    lastImageFolder = firstFolder;
    if (answer == -1) {
        emit signalRequestLockScreen(false);
        return;
    }
    if (answer == 1) {
        emit signalDisplayNotification(QStringLiteral("Removing existing images"), false, -1, QString());
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        imageModel->deleteImages(existingIds);
        emit signalHideNotification();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    std::unique_ptr<ImagesetRecord> imageset;
    try {
        imageset.reset(selectImagesetById(imagesetId));
    } catch (const std::exception& ex) {
        std::cout << ex.what() << std::endl;
    }
    if (imageset) {
        emit startImportImages(files, existingFiles, imageset->id, answer);
        return;
    }
    keepSelectionOnRefresh = true;
    updateItemView();
    enableItemFilters();
    emit signalRequestLockScreen(false);
    emit signalDisplayNotification(QStringLiteral("Loading finished"), false, kResultMs, QString());
    verbose("Adding Images finished - RAW " + firstFolder.toStdString());
}

void GalleryScreen::onSignalImagesImportCompleted()
{
    enableItemFilters();
    keepSelectionOnRefresh = true;
    updateItemView();
    if (currentFolder) {
        currentFolder->updateImageCount();
        currentFolder->refreshIcon();
    }
    emit signalRequestLockScreen(false);
}

// ---------------------------------------------------------------------------
// Moving to another imageset

void GalleryScreen::showMoveImagesDialog()
{
    wxGalleryFolder* source = imageModel->currentFolder();
    if (!source)
        return;
    emit signalRequestLockScreen(true);
    moveImagesDialog->resetTable();
    for (wxGalleryFolder* tile : folderTiles)
        moveImagesDialog->addImageset(tile->displayName, tile->queryImageCount(), tile->imagesetId);
    const int type = source->genAIType;
    for (int row = 0; row < folderTiles.size(); ++row) {
        const int other = folderTiles.at(row)->genAIType;
        const bool fits = ((type == 0 || type == 3) && other != 1 && other != 2) || (type == 1 && other != 2)
                          || (type == 2 && other != 1) || (type != 0 && type != 1 && type != 2 && type != 3);
        if (!fits || folderTiles.at(row) == source)
            moveImagesDialog->disableRow(row);
    }
    const int checked = imageModel->checkedCount();
    moveImagesDialog->setSelectedImageCount(checked);
    if (checked > 0)
        m_runners.dialog(moveImagesDialog);
    emit signalRequestLockScreen(false);
}

void GalleryScreen::slotMoveImagesDialogConfirmed(int idFinalFolder, bool isDeleteInput)
{
    const QVector<int> ids = imageModel->checkedImageIds();
    moveImagesDialog->close();
    if (idFinalFolder < 0 || idFinalFolder >= folderTiles.size())
        return;
    const std::string targetKey = folderTiles.at(idFinalFolder)->imagesetKey;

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
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        const QString stem = dot >= 0 ? name.left(dot) : name;
        const QString extension = dot >= 0 ? name.mid(dot) : QString();
        QString candidate;
        for (int k = 1;; ++k) {
            candidate = stem + QStringLiteral("_Copy_") + QString::number(k) + extension;
            if (!names.contains(candidate))
                break;
        }
        newNames.insert(id, candidate);
        names.insert(candidate);
    }
    if (conflicts >= 1) {
        const int answer = question(QStringLiteral("Conflicts Found"),
                                    QString::number(conflicts) + QStringLiteral(" images already exist."),
                                    QStringLiteral("Keep Both (Rename)"), QStringLiteral("Cancel"),
                                    IconRegistry::instance()->signWarningPixmap());
        // Only the confirmation moves; Cancel and the close cross do not.
        if (answer != 1) {
            emit signalRequestLockScreen(false);
            return;
        }
    }
    emit moveImages(ids, targetKey, newNames, isDeleteInput);
}

// ---------------------------------------------------------------------------
// Opening an image for annotation

void GalleryScreen::slotAnnotateImage(int image_id)
{
    std::unique_ptr<ImageRecord> image;
    try {
        image.reset(selectImageById(image_id));
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    if (!image)
        return;
    if (!QFileInfo::exists(QString::fromStdString(image->path))) {
        emit signalDisplayNotification(QStringLiteral("Image is not ready"), false, kResultMs, QString());
        return;
    }
    if (!imageModel->currentFolder())
        return;
    if (imageModel->isAnyFilterActive()) {
        std::vector<ImageRecord> filtered;
        for (ImageRecord* record :
             loadImagesPage(image->imageset_id, imageModel->searchPattern(), imageModel->assignTypeFilter(),
                            imageModel->statusFilter(), 2147483647, 0, imageModel->isSearchByState())) {
            filtered.push_back(std::move(*record));
            delete record;
        }
        emit signalImageFilter(std::move(filtered));
    } else {
        emit signalClearImageFilter();
    }
    emit signalFolderSelected(image->imageset_id);
    emit signalGoToAnnotateTabImage(image_id, false);
}

// ---------------------------------------------------------------------------
// A new state for many ROIs

void GalleryScreen::applyRoiStateEdit(const QVector<int>& roiIds, int stateId)
{
    if (roiIds.isEmpty() || stateId == -1)
        return;
    const bool notice = roiIds.size() > kRoiEditNoticeAbove;
    if (notice) {
        if (roiEditWizard)
            roiEditWizard->setEnabled(false);
        emit signalDisplayNotification(QStringLiteral("Coping ROI state..."), true, -1, QString());
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    try {
        // The state first: a ROI loses its old link only for one that exists,
        // and all of them change together or not at all.
        int groupId = 0;
        rowaccess::forEachRow("SELECT group_id FROM states WHERE id = ?", {stateId},
                              [&](SQLite::Statement& st) { groupId = rowaccess::columnInt(st, 0); });
        if (groupId > 0) {
            LocalTransaction transaction;
            for (int roiId : roiIds) {
                if (rowaccess::runChecked("UPDATE rois SET roi_group_id = ? WHERE id = ?", {groupId, roiId}) == 0)
                    continue;  // no such ROI
                rowaccess::runChecked("DELETE FROM roi_states WHERE roi_id = ?", {roiId});
                rowaccess::runChecked("INSERT INTO roi_states (roi_id, state_id) VALUES (?, ?)", {roiId, stateId});
            }
            transaction.commit();
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    if (notice) {
        if (roiEditWizard)
            roiEditWizard->setEnabled(true);
        emit signalHideNotification();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

} // namespace oxel_train_gui
