// A tile's menu and the imageset operations it runs itself.
#include "gallery/screen/GalleryFolderMenu.h"

#include "datasets/formats/ActiveSession.h"
#include "datasets/formats/DatasetFormat.h"
#include "gallery/GalleryStore.h"
#include "gallery/screen/GalleryExports.h"
#include "gallery/screen/GalleryFolderPage.h"
#include "gallery/screen/GalleryJobs.h"
#include "gallery/screen/GalleryParts.h"
#include "gallery/screen/GalleryProcess.h"
#include "gallery/screen/GalleryRunners.h"
#include "gallery/screen/GalleryScreen.h"
#include "gallery/screen/GalleryServerWizards.h"
#include "gallery/screen/GalleryStateDistribution.h"
#include "gallery/wxGalleryFolder.h"
#include "storage/ImagesetRows.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxMenu.h"

#include <QCoreApplication>
#include <QCursor>
#include <QPointer>
#include <QTimer>

#include <iostream>
#include <memory>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

// Passed as the duration of the failure notice in slotDuplicateFolder. The progress notices pass
// -1 instead.
constexpr int kResultMs = 2000;
// Wait between a rename or a conversion and the reload of the tiles that shows its result.
constexpr int kRenameReloadMs = 500;

} // namespace

GalleryFolderMenu::GalleryFolderMenu(GalleryParts& parts, QObject* parent) : QObject(parent), p(parts) {}

// Has to run before showMenuFolderEdit, which uses folderEditMenu without a null check. The
// entries are addressed later by the GalleryScreen::Menu... numbers, both in actionAt and in the
// choice that comes back, so adding, moving or removing one here means those numbers must follow.
void GalleryFolderMenu::build()
{
    IconRegistry* icons = IconRegistry::instance();
    const QString menuIcons = QStringLiteral(":/Icons/Assets/Icons/Gallery/EditMenu/");
    folderEditMenu = new wxMenu(p.host);
    folderEditMenu->setFixedWidth(290);
    folderEditMenu->addIconAction(QStringLiteral("Open"), QIcon(menuIcons + "ic_open.svg"), true);
    folderEditMenu->addIconAction(QStringLiteral("Export Annotations"), QIcon(menuIcons + "ic_export_annotations.svg"),
                                  true);
    folderEditMenu->addIconAction(QStringLiteral("Export Images"), QIcon(menuIcons + "ic_export_images.svg"), true);
    folderEditMenu->addIconAction(QStringLiteral("Extract"), QIcon(menuIcons + "ic_extract.svg"), true);
    folderEditMenu->addIconAction(QStringLiteral("Process"), QIcon(*icons->cropRotatePixmap()), true);
    folderEditMenu->addIconAction(QStringLiteral("Synchronize"), QIcon(*icons->synchronizeMenuPixmap()), true);
    folderEditMenu->addSeparator();
    folderEditMenu->addIconAction(QStringLiteral("State Distribution"), QIcon(menuIcons + "ic_state distribution.svg"),
                                  true);
    folderEditMenu->addIconAction(QStringLiteral("Rename"), QIcon(menuIcons + "ic_rename.svg"), true);
    folderEditMenu->addIconAction(QStringLiteral("Duplicate"), QIcon(*icons->duplicatePixmap()), true);
    folderEditMenu->addIconAction(QStringLiteral("Delete"), QIcon(menuIcons + "ic_delete.svg"), true);
    folderEditMenu->addIconAction(QStringLiteral("Convert to Training Data"),
                                  QIcon(menuIcons + "ic_convert_dataset.svg"), true);
}

// Acts on all checked tiles if the given tile is one of them, otherwise on that tile alone. With A
// and B checked, a call for B selects both, while a call for C unchecks A and B and leaves C as
// the only checked tile.
void GalleryFolderMenu::showMenuFolderEdit(wxGalleryFolder* folder)
{
    // The list lookup compares pointers only, so it has to come before the first call on the tile.
    if (!folder || !p.folders->tiles().contains(folder))
        return;  // the tiles were rebuilt before the menu came up
    // Tiles can be deleted while the menu is up. A QPointer then reads as null instead of
    // dangling.
    QList<QPointer<wxGalleryFolder>> selection;
    if (folder->isChecked()) {
        for (wxGalleryFolder* tile : p.folders->tiles())
            if (tile->isChecked())
                selection.append(tile);
    } else {
        // The check marks must agree with the selection, because Delete reads them again from the
        // page. Without this, tiles checked earlier would be deleted along with the one clicked.
        p.folders->uncheckAllTiles();
        folder->setChecked(true);
        selection.append(folder);
    }

    const bool single = selection.size() == 1;
    // These entries pass one tile on, so they need a selection of exactly one. Delete is left out
    // because it takes several, and Convert because it is hidden rather than disabled.
    const int singleOnly[] = {GalleryScreen::MenuOpen,          GalleryScreen::MenuExportAnnotations,
                              GalleryScreen::MenuExportImages,  GalleryScreen::MenuExtract,
                              GalleryScreen::MenuProcess,       GalleryScreen::MenuSynchronize,
                              GalleryScreen::MenuStateDistribution, GalleryScreen::MenuRename,
                              GalleryScreen::MenuDuplicate};
    // Sets the state both ways because the same menu object is used each time: entries disabled
    // for three tiles must come back for one. The state distribution check has to stay after this
    // loop, which would enable that entry again.
    for (int entry : singleOnly)
        folderEditMenu->actionAt(entry)->setEnabled(single);
    // Its pages come from the training wizard; a program that handed none
    // in offers no empty wizard.
    if (!p.stateDistribution->stateDistributionPage())
        folderEditMenu->actionAt(GalleryScreen::MenuStateDistribution)->setEnabled(false);
    const int usage = folder->genAIType;
    // Type 0 is what the conversion itself writes, so a set that already has it is not offered the
    // entry. One tile of type 1 shows it; type 3, or two checked tiles, hides it.
    folderEditMenu->actionAt(GalleryScreen::MenuConvert)->setVisible(single && usage != 0 && usage != 3);

    const int choice = p.runners->menu(folderEditMenu, QCursor::pos());
    // This is the first checked tile in page order, not always the one clicked. The two differ
    // only with several tiles selected, where the entries that use it are disabled or hidden.
    wxGalleryFolder* first = selection.isEmpty() ? nullptr : selection.first().data();
    // The null test covers a tile deleted while the menu was up, the lookup one that still exists
    // but has left the page.
    if (choice < 0 || !first || !p.folders->tiles().contains(first))
        return;
    switch (choice) {
    case GalleryScreen::MenuOpen:
        p.folders->slotGoToPageItemsView(first);
        break;
    case GalleryScreen::MenuExportAnnotations:
        p.exports->slotExportFolder(first);
        break;
    case GalleryScreen::MenuExportImages:
        p.exports->exportFolderImages(first);
        break;
    case GalleryScreen::MenuStateDistribution:
        p.stateDistribution->slotShowStateDistribution(first);
        break;
    case GalleryScreen::MenuProcess:
        p.process->slotCropFolder(first);
        break;
    case GalleryScreen::MenuExtract:
        p.process->slotExtractFolder(first);
        break;
    case GalleryScreen::MenuRename:
        slotRenameFolder(first);
        break;
    case GalleryScreen::MenuDuplicate:
        slotDuplicateFolder(first);
        break;
    case GalleryScreen::MenuSynchronize:
        p.servers->slotSynchronizeFolder(first);
        break;
    case GalleryScreen::MenuDelete:
        // Takes no tile: it collects the checked ones itself, which the code above has matched to
        // the selection.
        slotDeleteSelectedFolders();
        break;
    case GalleryScreen::MenuConvert:
        slotConvertToTrainingSelectedGenAIFolder(first);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Imageset operations

void GalleryFolderMenu::slotRenameFolder(wxGalleryFolder* folder)
{
    // Both processEvents and the input dialog can let a reload delete the tile, so it is tested
    // again before each later use.
    QPointer<wxGalleryFolder> tile(folder);
    // Processing events here lets the lock appear before the dialog opens. It is released right
    // after the dialog, ahead of the early returns, so a cancelled rename does not leave the
    // screen locked.
    emit p.notices->signalRequestLockScreen(true);
    QCoreApplication::processEvents();
    QString text;
    const int result = p.runners->input(QStringLiteral("Rename"), QStringLiteral("Enter a new name"),
                                       tile ? tile->displayName : QString(), &text);
    emit p.notices->signalRequestLockScreen(false);
    if (result <= 0 || !tile)
        return;
    // An unchanged name has to stop here. The loop below would find it taken by this very tile and
    // turn "Cats" into "Cats (1)".
    if (text.isEmpty() || text == tile->displayName)
        return;
    QString name = text;
    // Each try starts from the typed text, so suffixes do not pile up. With "Cats" and "Cats (1)"
    // taken, typing "Cats" gives "Cats (1)", then "Cats (2)", which is free.
    for (int n = 1; p.folders->folderNameExists(name); ++n)
        name = text + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    tile->renameFolder(name);
    // With the page as context object, the pending call is dropped if the page is destroyed first.
    QTimer::singleShot(kRenameReloadMs, p.folders, &GalleryFolderPage::slotSyncImagesets);
}

QString GalleryFolderMenu::duplicateFolderName(const QString& name) const
{
    const std::string sessionKey = activeSessionKey();
    if (sessionKey.empty())
        return QString();
    const QString copyMark = QStringLiteral(" Copy (");
    QString base = name;
    // Cuts the last copy suffix so that a copy of a copy keeps the same base: "Cats Copy (2)"
    // becomes "Cats " and, trimmed, "Cats". From "Cats Copy (1) Copy (2)" only the last suffix
    // goes.
    if (name.contains(copyMark) && name.endsWith(QLatin1Char(')')))
        base = name.left(name.lastIndexOf(QStringLiteral("Copy ("))).trimmed();

    int n = 1;
    // A failed query is only logged. The name is still checked against the tiles below, so the
    // method goes on with the n it has.
    try {
        std::vector<ImagesetRecord*> imagesets = selectImagesetsOfSessionByKey(sessionKey, "id");
        for (ImagesetRecord* imageset : imagesets) {
            const QString other = QString::fromStdString(imageset->name);
            if (other.contains(base + copyMark) && other.endsWith(QLatin1Char(')')))
                ++n;
            // The records belong to this method, which frees each one once its name is read.
            delete imageset;
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    auto candidate = [&] { return base + copyMark + QString::number(n) + QLatin1Char(')'); };
    // The count is only a starting point. If "Cats Copy (1)" was deleted and "Cats Copy (2)"
    // remains, one match gives n = 2, which is taken, so the result is "Cats Copy (3)".
    while (p.folders->folderNameExists(candidate()))
        ++n;
    return candidate();
}

// Creates the target imageset here and leaves the copying to the job started by the last signal.
void GalleryFolderMenu::slotDuplicateFolder(wxGalleryFolder* folder)
{
    std::unique_ptr<ImagesetRecord> source;
    try {
        source.reset(selectImagesetByKey(folder->imagesetKey));
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    // Reached with null both when the query threw and when no record was found; either way nothing
    // has been created or locked yet.
    if (!source)
        return;
    // Made under a note that the duplicate job takes over: a crash before
    // the copy is committed leaves no empty copy behind.
    QString why;
    const std::string newKey =
        makeDuplicateTarget(duplicateFolderName(QString::fromStdString(source->name)).toStdString(),
                            folder->genAIType, &why);
    // An empty key means that no target was made; the reason in why goes into the notice.
    if (newKey.empty()) {
        emit p.notices->signalDisplayNotification(QStringLiteral("Duplicate Folder failed!"), false, kResultMs, why);
        return;
    }
    emit p.notices->signalDisplayNotification(QStringLiteral("Duplicate in progress..."), true, -1, QString());
    // The lock is not released in this method, as the copy is still to be made when it returns.
    emit p.notices->signalRequestLockScreen(true);
    emit p.jobs->signalStartDuplicateDataset(newKey, source->id);
}

void GalleryFolderMenu::slotDeleteSelectedFolders()
{
    // The ids are copied before the question is asked, so the later steps do not depend on the
    // tiles still existing.
    std::vector<int> ids;
    for (wxGalleryFolder* tile : p.folders->tiles())
        if (tile->isChecked())
            ids.push_back(tile->imagesetId);
    if (ids.empty())
        return;
    const bool one = ids.size() == 1;
    const int answer = one ? p.runners->question(QStringLiteral("Delete Imageset"),
                                                 QStringLiteral("Do you really want to delete this imageset?"),
                                                 QStringLiteral("Delete"), QStringLiteral("Cancel"),
                                                 IconRegistry::instance()->signDeletePixmap())
                           : p.runners->question(QStringLiteral("Delete Imagesets"),
                                                 QStringLiteral("Do you really want to delete all of ")
                                                     + QString::number(ids.size()) + QStringLiteral(" imagesets?"),
                                                 QStringLiteral("Delete All"), QStringLiteral("Cancel"),
                                                 IconRegistry::instance()->signDeletePixmap());
    // Only 1 confirms; every other answer leaves the imagesets alone.
    if (answer != 1)
        return;
    emit p.notices->signalDisplayNotification(
        one ? QStringLiteral("Deleting Imageset") : QStringLiteral("Deleting Imagesets"), true, -1, QString());
    emit p.notices->signalRequestLockScreen(true);
    emit p.jobs->startDeleteImageset(ids);
}

// Changes only the usage type stored for the imageset. The record is read first to get its id, and
// the reload then brings the change to the page.
void GalleryFolderMenu::slotConvertToTrainingSelectedGenAIFolder(wxGalleryFolder* folder)
{
    try {
        std::unique_ptr<ImagesetRecord> imageset(selectImagesetByKey(folder->imagesetKey));
        if (!imageset)
            return;
        setImagesetUsageType(0, imageset->id);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        // Nothing was changed, so the reload is skipped.
        return;
    }
    QTimer::singleShot(kRenameReloadMs, p.folders, &GalleryFolderPage::slotSyncImagesets);
}

} // namespace oxel_train_gui
