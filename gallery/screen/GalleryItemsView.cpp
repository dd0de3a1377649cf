// The items page at work: its filters, the paging, loading a page, the
// table's selection and the import's events.
#include "gallery/screen/GalleryItemsPage.h"

#include "core/Log.h"
#include "core/Settings.h"
#include "gallery/GalleryStore.h"
#include "gallery/ImageModel.h"
#include "gallery/screen/GalleryFolderPage.h"
#include "gallery/screen/GalleryParts.h"
#include "gallery/wxGalleryFolder.h"
#include "gallery/wxGalleryTableView.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxComboBox.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxPageSelection.h"
#include "widgets/wxSearchBox.h"

#include <QCoreApplication>
#include <QDebug>
#include <QItemSelection>
#include <QLabel>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <iostream>
#include <memory>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

constexpr int kPagingBarMinimum = 20; // fewer matching images: no paging bar

} // namespace

// ---------------------------------------------------------------------------
// Filters

void GalleryItemsPage::resetItemFilters()
{
    {
        // The widgets are changed with their signals blocked. Otherwise each clear or index change
        // would announce itself like a user's choice, and up to four filter changes could each
        // load the page again. The caller decides when to load.
        const QSignalBlocker a(itemSearchBox);
        const QSignalBlocker b(setCombo);
        const QSignalBlocker c(pageCapacityCombo);
        const QSignalBlocker d(statusCombo);
        itemSearchBox->clear();
        setCombo->setCurrentIndex(0);
        pageCapacityCombo->setCurrentIndex(0);
        // The neutral status is the third entry of this combo, while the other two combos start at
        // their first. Reordering the entries means changing this index too.
        statusCombo->setCurrentIndex(2);
    }
    // The blocked widgets told the model nothing, so its filters are reset here. It has to happen
    // before the next two calls, which read the search mode and the active filters back from the
    // model.
    imageModel->resetFilters();
    syncSearchModeControls();
    updateFilterLabel();
}

// The model holds the search mode and the controls follow it. The box is set with its signals
// blocked, so that showing the mode is not taken for a click that changes it.
void GalleryItemsPage::syncSearchModeControls()
{
    {
        const QSignalBlocker blocker(searchStatesToggle);
        searchStatesToggle->setChecked(imageModel->isSearchByState());
    }
    itemSearchBox->setPlaceholderText(imageModel->isSearchByState() ? QStringLiteral("Search by state name")
                                                                    : QStringLiteral("Search by image name"));
}

void GalleryItemsPage::enableItemFilters()
{
    for (QWidget* w :
         std::initializer_list<QWidget*>{setCombo, statusCombo, itemSearchBox, splitButton, clearSetsButton})
        w->setEnabled(true);
    // Page 0 of the inner stack goes with enabled filters, page 1 with disabled ones (see
    // disableItemFilters). The paging bar is not shown again here; updatePageInfo decides that
    // from the number of matches.
    itemsContentStack->setCurrentIndex(0);
    resetItemFilters();
}

void GalleryItemsPage::disableItemFilters()
{
    setCombo->setEnabled(false);
    statusCombo->setEnabled(false);
    {
        // Blocked because updatePageInfo calls this in the middle of its work: a text change
        // signalled from here could start another search.
        const QSignalBlocker blocker(itemSearchBox);
        itemSearchBox->clear();
    }
    itemSearchBox->setEnabled(false);
    splitButton->setEnabled(false);
    clearSetsButton->setEnabled(false);
    // Hidden here because updatePageInfo leaves the bar alone when the imageset has no images:
    // neither of its two branches applies then.
    pagingBar->hide();
    itemsContentStack->setCurrentIndex(1);
}

void GalleryItemsPage::filterImagesByName(QString text)
{
    // The model gets the text at once, but the table is not loaded here. Calling start() on a
    // running timer begins its interval again, so quick typing does not cost one database query
    // per letter.
    imageModel->setSearchText(text);
    itemSearchTimer->start();
}

void GalleryItemsPage::comboSetChanged(QString)
{
    imageModel->setAssignTypeFilter(setCombo->currentIndex());
    updateItemView();
}

void GalleryItemsPage::comboStatusChanged(QString text)
{
    // The model answers whether the filter calls for a reload; on false the table stays as it is.
    if (imageModel->setStatusFilter(text.trimmed()))
        updateItemView();
}

void GalleryItemsPage::updateFilterLabel()
{
    // Adds up three yes/no answers, so the result is 0 to 3. The neutral values are status 0, set
    // -1 and an empty search text. With status 1, set -1 and the text "cat" the sum is 1 + 0 + 1,
    // shown as "2 filters active".
    const int active = (imageModel->statusFilter() != 0) + (imageModel->assignTypeFilter() != -1)
                       + (!imageModel->searchText().isEmpty());
    if (active > 0) {
        const QString count = QString::number(active)
                              + (active == 1 ? QStringLiteral(" filter active") : QStringLiteral(" filters active"));
        filterLabel->setText(QStringLiteral("<span style=\"color:#9aa0a6;\">") + count
                             + QStringLiteral("</span>&nbsp;&middot;&nbsp;<a href=\"clear\" style=\"color:#5b9bd5; "
                                              "text-decoration:none;\">Clear all</a>"));
        filterLabel->show();
    } else {
        filterLabel->hide();
        // Emitted each time the label finds no active filter, so also after an ordinary page load,
        // not just when a filter goes away. Receivers must cope with repeats.
        emit p.notices->signalClearImageFilter();
    }
}

// ---------------------------------------------------------------------------
// Paging

void GalleryItemsPage::afterPaging(bool changed)
{
    // The flag lasts for one load: updatePageInfo reads it and sets it back. If the page did not
    // change, no load follows to use it up, so it is set to false here and cannot leak into a
    // later load.
    keepSelectionOnRefresh = changed;
    if (changed)
        updateItemView();
}

void GalleryItemsPage::onNextPageClicked()
{
    afterPaging(imageModel->nextPage());
}

void GalleryItemsPage::onPrevPageClicked()
{
    afterPaging(imageModel->previousPage());
}

void GalleryItemsPage::onGotoFirstPageButtonClicked()
{
    afterPaging(imageModel->firstPage());
}

void GalleryItemsPage::onGotoLastPageButtonClicked()
{
    afterPaging(imageModel->lastPage());
}

void GalleryItemsPage::onPageChanged(int newPage)
{
    afterPaging(imageModel->goToPage(newPage));
}

void GalleryItemsPage::slotSetPageCapacity(QString text)
{
    emit p.notices->signalRequestLockScreen(true);
    emit p.notices->signalDisplayNotification(QStringLiteral("Changing page capacity"), true, -1, QString());
    // toInt() gives 0 for text that is not a plain number, so the combo's entries must be bare
    // numbers.
    imageModel->setPageSize(text.toInt());
    keepSelectionOnRefresh = true;
    updateItemView();
    // Has to come after the load, because updateItemView ends by hiding the notification and would
    // take this one with it.
    emit p.notices->signalDisplayNotification(QStringLiteral("Page capacity changed"), false, 2000, QString());
    emit p.notices->signalRequestLockScreen(false);
}

// ---------------------------------------------------------------------------
// Loading a page

void GalleryItemsPage::updateItemView()
{
    // Emptied before anything is looked up, so that with no folder open or a failed lookup the
    // table ends up empty instead of showing the previous imageset's rows.
    imageModel->clear();
    emit p.notices->signalRequestLockScreen(true);

    std::unique_ptr<ImagesetRecord> imageset;
    try {
        imageset.reset(selectImagesetById(currentFolder ? currentFolder->imagesetId : -1));
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    if (imageset) {
        const int limit = imageModel->pageSize();
        // Pages count from 1, offsets from 0: page 3 with 25 rows per page skips 25 * 2 = 50
        // images.
        const int offset = limit * (imageModel->currentPage() - 1);
        std::vector<ImageRecord*> page =
            loadImagesPage(imageset->id, imageModel->searchPattern(), imageModel->assignTypeFilter(),
                           imageModel->statusFilter(), limit, offset, imageModel->isSearchByState());
        if (g_settings.is_verbose_mode_on)
            appendLogFile("Loading Imageset Starts - " + imageset->name, 1, kVerboseLogFile);
        for (ImageRecord* image : page)
            imageModel->appendImage(image);
        if (g_settings.is_verbose_mode_on)
            appendLogFile("Loading Imageset Finished - " + imageset->name, 1, kVerboseLogFile);
    }

    // The model remembers selected images across loads, while the table's own selection covers
    // just the rows it holds now. Rows whose UserRole is true were selected before and are
    // selected in the table again.
    if (imageModel->selectedCount() > 0) {
        QItemSelection marked;
        for (int row = 0; row < imageModel->rowCount(); ++row) {
            const QModelIndex cell = imageModel->index(row, 0);
            if (cell.data(Qt::UserRole).toBool()) {
                marked.select(cell, imageModel->index(row, ImageModel::ColumnCount - 1));
                // The check is set before the rows are selected. onTableSelectionChanged drops the
                // other rows when a newly selected one is unchecked, so the restored rows must
                // already be checked when it looks at them.
                imageModel->setData(cell, true, Qt::EditRole);
            }
        }
        // One call for all rows, so the selection model reports one change instead of one per row.
        imageTable->selectionModel()->select(marked, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    const bool anySelected = imageTable->selectionModel()->hasSelection();
    applyOperationsButton->setEnabled(anySelected);
    if (!anySelected)
        imageModel->clearMouseEnteredOnItem();

    // The screen is released before updatePageInfo, which may call this method again for another
    // page; that nested load locks and releases for itself.
    emit p.notices->signalHideNotification();
    emit p.notices->signalRequestLockScreen(false);
    updatePageInfo();
}

void GalleryItemsPage::updatePageInfo()
{
    wxFirstActionWidget* noSearchResults = p.folders->noSearchResultsWidget();
    wxFirstActionWidget* noFilterResults = p.folders->noFilterResultsWidget();
    // The counts come from the model's folder, the rows in updateItemView from currentFolder. Both
    // must name the same imageset, or the page range will not fit the table.
    wxGalleryFolder* folder = imageModel->currentFolder();
    if (!folder)
        return;
    const int all = countImagesOfImageset(folder->imagesetId);
    if (all == 0)
        disableItemFilters();
    if (!keepSelectionOnRefresh)
        imageTable->clearSelection();
    keepSelectionOnRefresh = false;

    const bool filtered = imageModel->isAnyFilterActive();
    // The second count must use the same filters as loadImagesPage in updateItemView, or the range
    // and page buttons would disagree with the rows. Without a filter the total already known
    // saves the query.
    const int matching = filtered ? countImagesPage(folder->imagesetId, imageModel->assignTypeFilter(),
                                                        imageModel->statusFilter(), imageModel->searchPattern(),
                                                        imageModel->isSearchByState())
                                  : all;
    if (matching > 0) {
        noSearchResults->hide();
        noFilterResults->hide();
        pagingBar->setVisible(matching >= kPagingBarMinimum);
    } else if (all > 0) {
        pagingBar->hide();
        // Text in the search box decides the notice, even when a combo filters as well. The other
        // notice is hidden first, since an earlier load may have left it showing.
        wxFirstActionWidget* notice = itemSearchBox->text().isEmpty() ? noFilterResults : noSearchResults;
        (notice == noSearchResults ? noFilterResults : noSearchResults)->hide();
        notice->centerIn(p.host->rect());
        notice->show();
        notice->raise();
    }

    imageModel->setTotalImages(matching);
    // The header's state is recounted against the new total: rows appended
    // during the load counted against none.
    imageModel->updateHeaderCheckState();

    const int capacity = imageModel->pageSize();
    // A filtered result that fits on one page counts as one page, even with no matches: 12 matches
    // at 25 per page give 1. In other cases the model counts the pages.
    const int pages = filtered && capacity >= matching ? 1 : imageModel->pageCount();
    if (imageModel->currentPage() > pages) {
        // The page fell away (images deleted): straight to the last one.
        keepSelectionOnRefresh = imageModel->goToPage(pages);
        // The nested load ends in its own call of updatePageInfo, which has already shown the
        // range and the buttons for the new page, so this call stops here with its outdated
        // numbers.
        if (keepSelectionOnRefresh) {
            updateItemView();
            return;
        }
    }
    const int page = imageModel->currentPage();
    // With 60 matches at 25 per page, page 3 starts at 2 * 25 + 1 = 51 and ends at min(75, 60) =
    // 60, shown as "51-60 of 60". No matches give "0-0 of 0".
    const QString first = matching < 1 ? QStringLiteral("0") : QString::number((page - 1) * capacity + 1);
    const int last = std::min(page * capacity, matching);
    pageCountLabel->setText(first + QLatin1Char('-') + QString::number(last) + QStringLiteral(" of ")
                            + QString::number(matching));
    pageSelection->setPages(page, pages);
    imageTable->setupColumns();
    pagingBar->repaint();
    updateFilterLabel();
}

// ---------------------------------------------------------------------------
// Selection and checks

void GalleryItemsPage::onTableSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (m_applyingSelection)
        return;  // our own corrections below
    // Each row carries two marks in the model: UserRole for selected and EditRole for checked. The
    // branches below bring both in line with the table's change and collect the rows whose table
    // selection must still be corrected.
    QItemSelection toSelect;
    QItemSelection toDeselect;
    auto rowOf = [](const QItemSelectionRange& range) { return range.bottomRight().row(); };
    auto wholeRow = [this](QItemSelection& selection, int row) {
        selection.select(imageModel->index(row, 0), imageModel->index(row, ImageModel::ColumnCount - 1));
    };
    auto cell = [this](int row) { return imageModel->index(row, 0); };
    auto isChecked = [&](int row) { return cell(row).data(Qt::EditRole).toBool(); };

    // size() counts ranges, not rows. Several ranges going at once while nothing is checked is
    // taken as the whole selection being cleared.
    if (deselected.size() >= 2 && imageModel->checkedCount() == 0) {
        imageModel->onImagesCheckAllChanged(false);
    } else if (deselected.isEmpty() || !selected.isEmpty()) {
        if (!selected.isEmpty()) {
            QList<int> newRows;
            bool someUnchecked = false;
            for (const QItemSelectionRange& range : selected) {
                const int row = rowOf(range);
                newRows << row;
                if (!isChecked(row))
                    someUnchecked = true;
                imageModel->setData(cell(row), true, Qt::UserRole);
            }
            // A new unchecked row replaces the selection: with row 2 selected and checked, adding
            // unchecked row 5 checks row 5 and clears both marks of row 2. Had row 5 been checked
            // already, row 2 would stay, because then just unchecked rows are dropped.
            for (const QModelIndex& index : imageTable->selectionModel()->selectedRows()) {
                const int row = index.row();
                if (newRows.contains(row)) {
                    imageModel->setData(cell(row), true, Qt::EditRole);
                } else if (someUnchecked) {
                    wholeRow(toDeselect, row);
                    imageModel->setData(cell(row), false, Qt::UserRole);
                    imageModel->setData(cell(row), false, Qt::EditRole);
                } else if (!isChecked(row)) {
                    wholeRow(toDeselect, row);
                    imageModel->setData(cell(row), false, Qt::UserRole);
                }
            }
        } else {
            // Reached when both arguments are empty, so the table reports no change of its own:
            // the rows still checked are selected again.
            for (int row = 0; row < imageModel->rowCount(); ++row) {
                if (isChecked(row)) {
                    wholeRow(toSelect, row);
                    imageModel->setData(cell(row), true, Qt::UserRole);
                }
            }
        }
    } else {
        if (!imageModel->hasHoveredRow() && imageModel->checkedCount() == 0) {
            // Rows were deselected and none selected. While a load is to keep the selection, the
            // marks must stay, because updateItemView restores the table's selection from them.
            imageModel->onImagesCheckAllChanged(false);
        } else if (!keepSelectionOnRefresh) {
            if (deselected.size() > 1) {
                imageModel->onImagesCheckAllChanged(false);
            } else {
                for (const QItemSelectionRange& range : deselected) {
                    imageModel->setData(cell(rowOf(range)), false, Qt::EditRole);
                    imageModel->setData(cell(rowOf(range)), false, Qt::UserRole);
                }
            }
        }
    }

    // select() reports its change before it returns, so this handler would run again inside itself
    // and take the corrections for the user's own deselection. The flag must be set back before
    // returning, or later changes would be ignored.
    m_applyingSelection = true;
    if (!toDeselect.isEmpty())
        imageTable->selectionModel()->select(toDeselect, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    if (!toSelect.isEmpty())
        imageTable->selectionModel()->select(toSelect, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_applyingSelection = false;
    const bool anySelected = imageTable->selectionModel()->hasSelection();
    applyOperationsButton->setEnabled(anySelected);
    if (!anySelected)
        imageModel->clearMouseEnteredOnItem();
}

// ---------------------------------------------------------------------------
// Import events

void GalleryItemsPage::handleImageAdded(QString imgset, QString img)
{
    if (imgset.isEmpty() || img.isEmpty()) {
        qDebug() << "Bad imgset or img";
        return;
    }
    wxGalleryFolder* open = imageModel->currentFolder();
    if (open && QString::fromStdString(open->imagesetKey) == imgset) {
        qDebug() << "Need to add image to list";
        return;
    }
    // The imageset is not the open one, so its tile takes the news: it recounts its images and is
    // marked busy. A key that matches no tile changes nothing.
    for (wxGalleryFolder* tile : p.folders->tiles()) {
        if (QString::fromStdString(tile->imagesetKey) == imgset) {
            tile->updateImageCount();
            tile->isBusy = true;
            return;
        }
    }
}

void GalleryItemsPage::handleThumbnailFileReady(QString, QString img, QString img_path)
{
    // The event starts on a worker thread, but this touches the model and the table, so it has to
    // be delivered on the GUI thread. The viewport is updated because a scroll area draws its
    // content there, not on the outer widget.
    imageModel->refreshThumbnail(img.toStdString(), img_path.toStdString());
    imageTable->viewport()->update();
}

void GalleryItemsPage::slotImageDeleted(int image_id)
{
    if (!currentFolder)
        return;
    currentFolder->updateImageCount();
    currentFolder->refreshIcon();
    // The id is dropped before the reload, which starts from the model's selection. If the image
    // was the last one on the last page, updatePageInfo moves back to a page that still exists.
    imageModel->forgetImage(image_id);
    updateItemView();
}

} // namespace oxel_train_gui
