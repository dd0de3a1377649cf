// The folder page's tiles: loading them from the store, laying them into
// the grid, and moving between the pages.
#include "gallery/screen/GalleryFolderPage.h"

#include "datasets/formats/ActiveSession.h"
#include "datasets/formats/DatasetFormat.h"
#include "gallery/EventPump.h"
#include "gallery/ImageModel.h"
#include "gallery/screen/GalleryFolderMenu.h"
#include "gallery/screen/GalleryItemsPage.h"
#include "gallery/screen/GalleryParts.h"
#include "gallery/wxGalleryFolder.h"
#include "storage/ImagesetRows.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"
#include "widgets/wxButtons.h"
#include "widgets/wxComboBox.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxSearchBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

#include <iostream>
#include <memory>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

// How long the notice about a new imageset is asked to stay.
constexpr int kResultMs = 2000;

} // namespace
// ---------------------------------------------------------------------------
// Loading and laying out the tiles

void GalleryFolderPage::deleteAllTiles()
{
    // Later: a tile's own handler may be on the stack below this reload.
    for (wxGalleryFolder* tile : folderTiles) {
        // Deletion waits for the event loop, so the tile is taken out of the grid and hidden at
        // once; otherwise old tiles could still show among the new ones.
        folderGrid->removeWidget(tile);
        tile->hide();
        tile->deleteLater();
    }
    // From here on, code that checks a pointer against folderTiles no longer finds the tiles that
    // await deletion.
    folderTiles.clear();
    // The model and the items page each hold a pointer to the open tile; both are reset so that
    // neither outlives it.
    p.items->model()->setCurrentFolder(nullptr);
    p.items->setOpenFolder(nullptr);
}

// Rebuilds all tiles from the store. Event processing on the way can bring in another request, so
// a call during a running sync only sets m_syncAgain and returns, and the running one makes a
// further pass. Several requests during one pass lead to a single extra pass.
void GalleryFolderPage::slotSyncImagesets()
{
    if (m_syncing) {
        m_syncAgain = true;
        return;
    }
    m_syncing = true;
    do {
        m_syncAgain = false;

        const std::string sessionKey = activeSessionKey();
        // Stays null without an active session or when the lookup fails; the pass then still
        // clears the tiles and lays out an empty grid.
        std::unique_ptr<SessionRecord> session;
        if (!sessionKey.empty()) {
            try {
                session.reset(findSessionByKey(sessionKey));
            } catch (const std::exception& e) {
                std::cout << e.what() << std::endl;
            }
        }
        if (session) {
            // The folder where the session's imagesets are made; a missing
            // one is reported, never answered by deleting the session.
            const QString folder = QString::fromStdString(sessionFolderPath(session->id));
            // Leaves the loop before deleteAllTiles, so the tiles already shown stay in place
            // while the user is sent to the session switch.
            if (!QFileInfo(folder).isDir()) {
                emit p.notices->signalDisplayNotification(QStringLiteral("The folder of this session is missing"),
                                                          false, 3000, QDir(folder).absolutePath());
                emit p.notices->signalSwitchSessionClicked();
                break;
            }
        }

        // Read before deleteAllTiles, which sets the model's current folder to null; -1 stands for
        // no open folder.
        const int remembered = p.items->model()->currentFolder() ? p.items->model()->currentFolder()->folderIndex : -1;
        // Judged by the tiles present before the reload and kept in a constant: the list is
        // replaced below, yet the unlock has to match the lock.
        const bool locked = folderTiles.size() > kBusyTiles;
        if (locked) {
            emit p.notices->signalRequestLockScreen(true);
            emit p.notices->signalDisplayNotification(QStringLiteral("Loading Session..."), true, -1, QString());
            // Lets the notice be painted while clicks and keys stay queued, so none reaches a tile
            // that is about to be deleted.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        deleteAllTiles();

        if (session) {
            // The first entry of the combo sorts by date, any other by name.
            const std::string column = orderByCombo->currentIndex() != 0 ? "name" : "date";
            std::vector<ImagesetRecord*> imagesets;
            // A failed query is logged and leaves the list empty, so the grid comes up without
            // tiles.
            try {
                imagesets = selectImagesetsOfSessionByKey(sessionKey, column);
            } catch (const std::exception& e) {
                std::cout << e.what() << std::endl;
            }
            EventPump pump;
            for (ImagesetRecord* imageset : imagesets) {
                wxGalleryFolder* tile = addFolder(QString::fromStdString(imageset->name), true, imageset->key,
                                                  imageset->id);
                if (tile->folderIndex == remembered) {
                    p.items->model()->setCurrentFolder(tile);
                    p.items->model()->clearChecks();
                    p.items->setOpenFolder(tile);
                }
                // A value of zero or less leaves the tile with the type it was made with.
                if (imageset->usage_type > 0)
                    tile->setGenAIType(imageset->usage_type);
                // The tile has been given the name, key and id by now, so each record can go as
                // soon as its turn ends.
                delete imageset;
                pump();
            }
        }

        if (locked) {
            emit p.notices->signalRequestLockScreen(false);
            emit p.notices->signalHideNotification();
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        layoutFolderGrid();
    } while (m_syncAgain);
    // Also reached through the break above. If the flag stayed set, later calls would only note a
    // request and no sync would run again.
    m_syncing = false;
}

// Puts the tiles that match the search text and the type into the grid. It guards against re-entry
// like slotSyncImagesets, but a request that arrives midway also cuts the running pass short,
// since its result would be out of date.
void GalleryFolderPage::layoutFolderGrid()
{
    if (m_layingOut) {
        m_layoutAgain = true;
        return;
    }
    m_layingOut = true;
    do {
        m_layoutAgain = false;
        // Fixed for the whole pass, so that lock and unlock stay paired even if the number of
        // tiles changes during the event processing.
        const bool locked = folderTiles.size() > 1;
        if (locked) {
            emit p.notices->signalRequestLockScreen(true);
            emit p.notices->signalDisplayNotification(QStringLiteral("Loading Session..."), true, -1, QString());
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }

        // These two name the next free cell, not the last one filled; the spacer and the row count
        // below rely on that.
        gridColumn = 0;
        gridRow = 0;
        // The grid is laid out once at the end, not after every tile the
        // event processing below would let it see.
        folderGrid->setEnabled(false);
        folderGridWidget->setUpdatesEnabled(false);
        // Taken out so that it can go back in behind the last tile. Removing an item from a layout
        // does not delete it, so the same spacer serves each pass.
        folderGrid->removeItem(folderGridSpacer);
        int shown = 0;
        EventPump pump;
        // Filled from the last tile: the newest imageset, or the first name,
        // lands in the top-left cell.
        const QList<wxGalleryFolder*> tiles = folderTiles;
        // Runs over a copy, so changes to folderTiles during the pump cannot shift the indexes. Of
        // three tiles, number 2 is placed first and number 0 last.
        for (int i = tiles.size() - 1; i >= 0; --i) {
            wxGalleryFolder* tile = tiles.at(i);
            // Every tile leaves the grid first, so one that no longer matches ends up neither
            // placed nor visible, and a matching one can take a new cell.
            folderGrid->removeWidget(tile);
            tile->hide();
            // The search text may stand anywhere in the name, in either case; an empty text
            // matches every tile.
            const bool matchesSearch =
                folderSearchText.isEmpty() || tile->displayName.contains(folderSearchText, Qt::CaseInsensitive);
            // Entry 0 lets every tile through, entry 1 those with genAIType 0 or 3, and entry 2
            // those with 1 or 2. A tile with another value shows only under entry 0.
            const int type = typeCombo->currentIndex();
            const bool matchesType = type == 0 || (type == 1 && (tile->genAIType == 0 || tile->genAIType == 3))
                                     || (type == 2 && (tile->genAIType == 1 || tile->genAIType == 2));
            if (matchesSearch && matchesType) {
                folderGrid->addWidget(tile, gridRow, gridColumn, Qt::AlignLeft | Qt::AlignTop);
                tile->show();
                ++shown;
                // With four columns, the fourth tile sets gridColumn back to 0 and raises gridRow,
                // so the fifth starts the next row.
                if (++gridColumn == gridColumns) {
                    gridColumn = 0;
                    ++gridRow;
                }
            }
            pump();
            // A reload that runs inside the pump ends by calling this method, which sets
            // m_layoutAgain. The copied list may then hold deleted tiles, so the loop must stop
            // before touching another one; the test on folderTiles compares pointers only.
            if (m_layoutAgain || !folderTiles.contains(tile))
                break;  // the tiles changed meanwhile: start again
        }
        // Undone before the restart check, so a pass that was cut short does not leave the grid
        // disabled or its updates off.
        folderGrid->setEnabled(true);
        folderGridWidget->setUpdatesEnabled(true);
        if (m_layoutAgain) {
            // The next pass counts the tiles again and decides on its own lock, so this pass has
            // to give its lock back.
            if (locked) {
                emit p.notices->signalRequestLockScreen(false);
                emit p.notices->signalHideNotification();
            }
            // In a do-while loop this jumps to the condition, which is true here, so a new pass
            // starts from the first cell.
            continue;
        }

        // Goes into the next free cell, right behind the last tile shown.
        folderGrid->addItem(folderGridSpacer, gridRow, gridColumn, 1, 1, Qt::AlignLeft | Qt::AlignTop);
        folderGrid->activate();
        folderPage->updateGeometry();

        // When the last row is exactly full, gridRow already points one past it. With three
        // columns, 6 tiles leave column 0 and row 2, so the last row is 1; 7 tiles leave column 1
        // and row 2, so it is 2. With no tile shown it is -1.
        const int lastRow = gridColumn == 0 ? gridRow - 1 : gridRow;
        QScrollBar* bar = folderScrollArea->verticalScrollBar();
        // Rows count from 0, so with gridRows at 2 a last row of 1 still fits and 2 needs the bar.
        // The position is reset first, because without a bar the user could not scroll back up.
        if (lastRow < gridRows) {
            bar->setValue(0);
            folderScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            bar->setEnabled(false);
        } else {
            folderScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            bar->setEnabled(true);
        }
        // Limits the area to the width of its columns, however wide the window is.
        folderScrollArea->setMaximumWidth(gridColumns * kTileCell);
        // Merging needs two tiles, and only those that passed the search and the type count.
        mergeButton->setEnabled(shown > 1);
        showFolderEmptyStates(shown);
        folderScrollArea->show();

        if (locked) {
            emit p.notices->signalRequestLockScreen(false);
            emit p.notices->signalHideNotification();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    } while (m_layoutAgain);
    m_layingOut = false;
}

// Chooses what stands in for the grid. With nothing shown, the search text decides: without one
// the empty-gallery action appears and the search box goes; with one the "no results" widget
// appears and the box stays, so that the text can be changed. Merge and import buttons are hidden
// in both cases.
void GalleryFolderPage::showFolderEmptyStates(int shown)
{
    if (shown > 0) {
        emptyGalleryAction->hide();
        noSearchResults->hide();
        noFilterResults->hide();
        mergeButton->show();
        folderSearchBox->show();
        importDataButton->show();
        return;
    }
    if (folderSearchText.isEmpty()) {
        noSearchResults->hide();
        noFilterResults->hide();
        emptyGalleryAction->centerIn(p.host->rect());
        emptyGalleryAction->show();
        emptyGalleryAction->raise();
        folderSearchBox->hide();
    } else {
        emptyGalleryAction->hide();
        noSearchResults->centerIn(p.host->rect());
        noSearchResults->show();
        noSearchResults->raise();
        folderSearchBox->show();
    }
    mergeButton->hide();
    importDataButton->hide();
}

// Makes one tile, hidden and not yet in the grid; layoutFolderGrid places and shows it later. Its
// number is the length of the list before the append, so the first tile gets 0. The grid's widget
// is its parent and owns it, while folderTiles only refers to it.
wxGalleryFolder* GalleryFolderPage::addFolder(QString disply_name, bool /*addCloud*/, std::string imgset_key,
                                          int imgset_id)
{
    // Made inside the grid's widget, where the layout puts it anyway: moving
    // a thousand styled tiles there costs more than making them.
    auto* tile = new wxGalleryFolder(folderGridWidget, disply_name, folderTiles.size(), std::move(imgset_key),
                                     imgset_id);
    tile->hide();
    // Slots run in the order they were connected, so the items page is opened before the notices
    // signal gives out the imageset's id.
    connect(tile, &wxGalleryFolder::signalFolderSelected, this, &GalleryFolderPage::slotGoToPageItemsView);
    connect(tile, &wxGalleryFolder::signalFolderSelected, tile,
            [this, tile] { emit p.notices->signalFolderSelected(tile->imagesetId); });
    connect(tile, &wxGalleryFolder::signalFolderChecked, this, &GalleryFolderPage::slotFolderChecked);
    // Queued: the menu and its operations run after the tile's own mouse
    // handling, never inside it (they may rebuild every tile).
    connect(tile, &wxGalleryFolder::signalShowEditMenu, p.folderMenu, &GalleryFolderMenu::showMenuFolderEdit,
            Qt::QueuedConnection);
    folderTiles.append(tile);
    return tile;
}

// Compares exact names, case included, with the loaded tiles rather than the store; tiles hidden
// by the search or the type count too.
bool GalleryFolderPage::folderNameExists(const QString& name) const
{
    for (const wxGalleryFolder* tile : folderTiles)
        if (tile->displayName == name)
            return true;
    return false;
}

// Adds a row to the store but no tile, so the caller has to ask for a reload. The name is made
// unique first. An empty key comes back without an active session, when the insert gives no record
// and when it throws.
std::string GalleryFolderPage::addFolderNew(QString name)
{
    const std::string sessionKey = activeSessionKey();
    if (sessionKey.empty())
        return std::string();
    try {
        std::unique_ptr<ImagesetRecord> imageset(
            insertImageset(ImportExport::uniqueImagesetName(name.toStdString()), sessionKey));
        return imageset ? imageset->key : std::string();
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        return std::string();
    }
}

void GalleryFolderPage::slotAddFolderNew()
{
    emit p.notices->signalDisplayNotification(QStringLiteral("New imageset is created"), false, kResultMs, QString());
    QCoreApplication::processEvents();
    addFolderNew(QStringLiteral("New ImageSet"));
    // The new imageset gets its tile only through the reload requested here.
    emit syncImagesets();
}

void GalleryFolderPage::comboOrderByChanged(QString)
{
    // The text passed in is not needed: the reload reads the order from orderByCombo.
    slotSyncImagesets();
}

void GalleryFolderPage::comboTypeChanged(int)
{
    // The type is applied by layoutFolderGrid, with which the reload ends.
    slotSyncImagesets();
}

// ---------------------------------------------------------------------------
// Moving between the pages

void GalleryFolderPage::uncheckAllTiles()
{
    for (wxGalleryFolder* tile : folderTiles)
        tile->setChecked(false);
}

void GalleryFolderPage::slotGoToPageItemsView(wxGalleryFolder* folder)
{
    // A busy tile does not open; onImportFinished clears that flag on all tiles.
    if (!folder || folder->isBusy)
        return;
    uncheckAllTiles();
    p.items->openFolder(folder, true);
}

// For callers that know only the imageset's id. An id without a tile still clears the checks but
// opens nothing.
void GalleryFolderPage::slotGoToPageItemsView2(int imgset_id)
{
    if (folderTiles.isEmpty())
        return;
    uncheckAllTiles();
    wxGalleryFolder* found = nullptr;
    for (wxGalleryFolder* tile : folderTiles)
        if (tile->imagesetId == imgset_id)
            found = tile;
    if (found)
        p.items->openFolder(found, false);
}

void GalleryFolderPage::slotGoToPageFolderView()
{
    p.pages->setCurrentIndex(0);
    noFilterResults->hide();
    noSearchResults->hide();
    // Both places that hold the open tile are reset, as in deleteAllTiles, so a later reload finds
    // no folder to reopen.
    p.items->setOpenFolder(nullptr);
    p.items->model()->setCurrentFolder(nullptr);
}

void GalleryFolderPage::onDispalyGalleryScreen()
{
    p.items->enableItemFilters();
    p.items->model()->setCurrentFolder(nullptr);
    emit p.notices->signalRequestLockScreen(false);
    QCoreApplication::processEvents();
}

void GalleryFolderPage::onImportFinished()
{
    // Clears the flag on every tile, not only on the one imported into, so all of them can be
    // opened again.
    for (wxGalleryFolder* tile : folderTiles)
        tile->isBusy = false;
    emit p.notices->signalHideNotification();
    emit p.notices->signalRequestLockScreen(false);
}
// ---------------------------------------------------------------------------
// Selection and the tile menu

void GalleryFolderPage::slotFolderChecked(wxGalleryFolder* folder)
{
    // With Ctrl held the other checks stay, which is how several tiles get checked together.
    if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
        return;
    // Unchecks the clicked tile as well, so its own check has to be set afterwards.
    uncheckAllTiles();
    folder->setChecked(true);
}


} // namespace oxel_train_gui
