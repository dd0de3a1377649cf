// The items page: the images of the open imageset as a paged table, with
// its filters, the paging bar and the selection handling.
#include "gallery/screen/GalleryScreen.h"

#include "core/Fonts.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "gallery/GalleryStore.h"
#include "gallery/ImageModel.h"
#include "gallery/wxGalleryFolder.h"
#include "gallery/wxGalleryTableView.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxClickableLabel.h"
#include "widgets/wxComboBox.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxMenu.h"
#include "widgets/wxPageSelection.h"
#include "widgets/wxSearchBox.h"
#include "widgets/wxToolTip.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QItemSelection>
#include <QLabel>
#include <QListView>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>
#include <memory>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

constexpr int kSearchDelayMs = 600;
constexpr int kBusyRows = 9;          // more rows than this: a search shows the lock
constexpr int kPagingBarMinimum = 20; // fewer matching images: no paging bar

wxIconButton* toolButton(QWidget* parent, const QIcon& icon, const QString& title, const QString& text,
                         QList<wxToolTip*>& tips, QWidget* tipParent)
{
    auto* button = new wxIconButton(parent, icon, 1, QSize(28, 28));
    auto* tip = text.isEmpty() ? new wxToolTip(title, tipParent, false) : new wxToolTip(title, text, tipParent, false);
    tip->hide();
    button->setToolTipWidget(tip);
    tips.append(tip);
    return button;
}

} // namespace

void GalleryScreen::setupItemsPage()
{
    auto* page = static_cast<QVBoxLayout*>(itemsPage->layout());
    buildItemToolbar(page);

    auto* tablePage = new QWidget();
    auto* tableLayout = new QVBoxLayout(tablePage);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    imageTable = new wxGalleryTableView(tablePage);
    imageModel = new ImageModel(imageTable);
    imageTable->setModel(imageModel);
    tableLayout->addWidget(imageTable);
    itemsContentStack->addWidget(tablePage);
    buildNoAssetsPage();
    page->addWidget(itemsContentStack);
    setupPagingBar(page);

    connect(imageTable, &wxGalleryTableView::imageCheckAllChanged, imageModel, &ImageModel::onImagesCheckAllChanged);
    connect(imageTable, &wxGalleryTableView::imageCheckAllOnCurrentPage, imageModel,
            &ImageModel::onImagesCheckAllOnCurrentPage);
    connect(imageTable, &wxGalleryTableView::imageCheckRangeID, imageModel, &ImageModel::onImagesCheckRangeID);
    connect(imageTable, &wxGalleryTableView::signalRequestLockScreen, this, &ShellScreen::signalRequestLockScreen);
    connect(imageModel, &ImageModel::signalHideNotification, this, &ShellScreen::signalHideNotification);
    connect(imageModel, &ImageModel::signalDisplayNotificationWithPercentage, this,
            &ShellScreen::signalDisplayNotificationWithPercentage);
    connect(imageModel, &ImageModel::onCheckAllImages, this, [this](bool checkAll) {
        ctrlHeld = false;
        if (checkAll)
            imageTable->selectAll();
        else
            imageTable->clearSelection();
    });
    connect(imageModel, &ImageModel::onRangeSelected, this, [this] {
        ctrlHeld = false;
        imageTable->clearSelection();
        QItemSelection marked;
        for (int row = 0; row < imageModel->rowCount(); ++row)
            if (imageModel->index(row, 0).data(Qt::UserRole).toBool())
                marked.select(imageModel->index(row, 0), imageModel->index(row, ImageModel::ColumnCount - 1));
        imageTable->selectionModel()->select(marked, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    });
    connect(imageTable, &QAbstractItemView::doubleClicked, imageModel, &ImageModel::annotateImageAt);
    connect(imageTable, &QAbstractItemView::entered, imageModel, &ImageModel::updateMouseEnteredOnItem);
    connect(imageTable, &wxGalleryTableView::onHoverLeaveEvent, imageModel, &ImageModel::clearMouseEnteredOnItem);
    connect(imageTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                onTableSelectionChanged(selected, deselected);
            });
    connect(applyOperationsButton, &QPushButton::clicked, imageTable, &wxGalleryTableView::showContextMenu);
    connect(imageModel, &ImageModel::imageDeleted, this, &GalleryScreen::updateItemView);
    connect(imageModel, &ImageModel::imageDuplicated, this, &GalleryScreen::updateItemView);

    connect(imageTable, &wxGalleryTableView::signalApplyMenuSelected, this, &GalleryScreen::slotApplyMenuOperation);
    connect(splitButton, &QPushButton::clicked, this, &GalleryScreen::showMenuSplit);
    connect(clearSetsButton, &QPushButton::clicked, this, &GalleryScreen::clearSplitting);
    connect(loadImagesButton, &QPushButton::clicked, this, &GalleryScreen::slotBrowseImage);
    connect(noAssetsLoadButton, &QPushButton::clicked, this, &GalleryScreen::slotBrowseImage);
    // Modal steps of the table go through the screen's, so tests answer them.
    imageTable->runners().menu = [this](wxMenu* menu, QPoint position) { return m_runners.menu(menu, position); };
}

void GalleryScreen::buildItemToolbar(QVBoxLayout* page)
{
    InterFontProvider* fonts = loadInterFonts();
    IconRegistry* icons = IconRegistry::instance();

    auto* toolbar = new QHBoxLayout();
    toolbar->setContentsMargins(0, 0, 0, 0);
    toolbar->setSpacing(0);
    toolbar->addSpacing(16);
    auto* galleryButton = new wxTextButton(itemsPage, QStringLiteral("Gallery"), Qt::AlignLeft,
                                           QStringLiteral("rgb(255,255,255)"));
    galleryButton->setFont(fonts->interFontFamily(57, 18));
    galleryButton->setFixedHeight(80);
    connect(galleryButton, &QPushButton::released, this, &GalleryScreen::slotGoToPageFolderView);
    toolbar->addWidget(galleryButton);
    auto* crumb = new QLabel(QStringLiteral(" > "), itemsPage);
    crumb->setStyleSheet(QStringLiteral("color: rgb(122,122,122);"));
    crumb->setFont(fonts->interFontFamily(50, 16));
    crumb->setFixedHeight(80);
    toolbar->addWidget(crumb);
    imageSetButton = new wxTextButton(itemsPage, QStringLiteral("Image Set"), Qt::AlignLeft,
                                      QStringLiteral("rgb(255,255,255)"));
    imageSetButton->setFont(fonts->interFontFamily(57, 18));
    imageSetButton->setFixedHeight(80);
    toolbar->addWidget(imageSetButton);
    toolbar->addStretch();

    editRoiStatesButton = toolButton(itemsPage, QIcon(*icons->importAnnotatedDatasetWhitePixmap()),
                                     QStringLiteral("Edit ROIs states"), QString(), itemToolTips, this);
    loadImagesButton = toolButton(itemsPage, *icons->emptyGalleryIcon(), QStringLiteral("Load new images"),
                                  QStringLiteral("Load images from local storage"), itemToolTips, this);
    applyOperationsButton = toolButton(itemsPage, *icons->editPolygonIcon(), QStringLiteral("Apply operations"),
                                       QStringLiteral("Apply selected operation to all selected images"),
                                       itemToolTips, this);
    applyOperationsButton->setEnabled(false);
    splitButton = toolButton(itemsPage, *icons->splitIcon(), QStringLiteral("Split images"),
                             QStringLiteral("Split images into test and train sets"), itemToolTips, this);
    clearSetsButton = toolButton(itemsPage, *icons->clearSplitIcon(), QStringLiteral("Clear sets"),
                                 QStringLiteral("Clear test and train sets"), itemToolTips, this);
    toolbar->addWidget(editRoiStatesButton);
    toolbar->addSpacing(48);
    toolbar->addWidget(loadImagesButton);
    toolbar->addSpacing(48);
    toolbar->addWidget(applyOperationsButton);
    toolbar->addSpacing(20);
    toolbar->addWidget(splitButton);
    toolbar->addSpacing(20);
    toolbar->addWidget(clearSetsButton);
    page->addLayout(toolbar);

    auto* filters = new QHBoxLayout();
    filters->setContentsMargins(0, 0, 0, 0);
    filters->setSpacing(0);
    itemSearchBox = new wxSearchBox(itemsPage, QSize(20, 20));
    itemSearchBox->setFont(fonts->interFontFamily(50, 12));
    itemSearchBox->setMinimumSize(470, 48);
    itemSearchBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    itemSearchBox->setPlaceholderText(QStringLiteral("Search by image name"));
    connect(itemSearchBox, &QLineEdit::textChanged, this, &GalleryScreen::filterImagesByName);
    filters->addWidget(itemSearchBox);
    filters->addSpacing(12);
    searchStatesToggle = new wxCheckBox(itemsPage, QStringLiteral("Search States"));
    searchStatesToggle->setMinimumHeight(30);
    searchStatesToggle->setFont(fonts->interFontFamily(50, 11));
    filters->addWidget(searchStatesToggle);
    filters->addStretch();
    filterLabel = new QLabel(itemsPage);
    filterLabel->setTextFormat(Qt::RichText);
    filterLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                         | Qt::LinksAccessibleByKeyboard);
    filterLabel->setOpenExternalLinks(false);
    filterLabel->setFont(fonts->interFontFamily(50, 11));
    filterLabel->hide();
    filters->addWidget(filterLabel);
    filters->addSpacing(12);
    buildItemFilters(filters);
    page->addLayout(filters);

    itemSearchTimer = new QTimer(this);
    itemSearchTimer->setSingleShot(true);
    itemSearchTimer->setInterval(kSearchDelayMs);
    connect(searchStatesToggle, &QPushButton::toggled, this, [this](bool byState) {
        imageModel->setSearchByState(byState);
        itemSearchBox->setPlaceholderText(byState ? QStringLiteral("Search by state name")
                                                  : QStringLiteral("Search by image name"));
        itemSearchTimer->start();
    });
    connect(itemSearchTimer, &QTimer::timeout, this, [this] {
        if (imageModel->rowCount() > kBusyRows) {
            emit signalRequestLockScreen(true);
            emit signalDisplayNotification(QStringLiteral("Searching"), true, -1, QString());
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        updateItemView();
        emit signalHideNotification();
        emit signalRequestLockScreen(false);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    connect(filterLabel, &QLabel::linkActivated, this, [this](const QString&) {
        resetItemFilters();
        updateItemView();
    });
}

void GalleryScreen::buildItemFilters(QHBoxLayout* row)
{
    IconRegistry* icons = IconRegistry::instance();
    auto makeCombo = [&](int width, const std::vector<std::pair<QString, QIcon>>& items) {
        auto* combo = new wxComboBox(itemsPage, QSize(16, 16), QSize(16, 16));
        combo->setProperty("type", QStringLiteral("gallery_toolbar"));
        combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        combo->setFixedSize(width, 48);
        for (const auto& item : items)
            combo->addItem(item.second, item.first);
        row->addSpacing(8);
        row->addWidget(combo);
        return combo;
    };
    statusCombo = makeCombo(219, {{QStringLiteral("Annotated"), QIcon(QStringLiteral(":/Icons/Assets/Icons/circleGreen.svg"))},
                                  {QStringLiteral("Not Annotated"), QIcon(QStringLiteral(":/Icons/Assets/Icons/circleRed.svg"))},
                                  {QStringLiteral("All Statuses"), QIcon(QStringLiteral(":/Icons/Assets/Icons/circleGrey.svg"))}});
    setCombo = makeCombo(256, {{QStringLiteral("      All images"), QIcon(QStringLiteral(":/Icons/Assets/Icons/all-images.svg"))},
                               {QStringLiteral("  Train"), *icons->trainIcon()},
                               {QStringLiteral("   Test"), *icons->testIcon()},
                               {QStringLiteral("    Unassigned"), *icons->unassignedIcon()}});
    // The view starts unfiltered: "All Statuses".
    {
        const QSignalBlocker blocker(statusCombo);
        statusCombo->setCurrentIndex(2);
    }
    connect(statusCombo, &QComboBox::currentTextChanged, this, &GalleryScreen::comboStatusChanged);
    connect(setCombo, &QComboBox::currentTextChanged, this, &GalleryScreen::comboSetChanged);
}

void GalleryScreen::buildNoAssetsPage()
{
    InterFontProvider* fonts = loadInterFonts();
    IconRegistry* icons = IconRegistry::instance();
    auto* layout = new QVBoxLayout(noAssetsPage);
    layout->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    auto* picture = new QPushButton(noAssetsPage);
    picture->setFlat(true);
    picture->setFixedSize(60, 60);
    picture->setIcon(*icons->galleryIcon());
    picture->setIconSize(QSize(60, 60));
    picture->setAttribute(Qt::WA_StyledBackground);
    picture->setStyleSheet(QStringLiteral("QPushButton{color: gray;}"));
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* title = new wxClickableLabel(QStringLiteral("No Assets"), noAssetsPage);
    title->setFont(fonts->interFontFamily(QFont::Normal, 25));
    title->setAlignment(Qt::AlignCenter);
    title->setAttribute(Qt::WA_StyledBackground);
    title->setStyleSheet(QStringLiteral("QLabel{color: white;}"));
    layout->addWidget(title);
    auto* subtitleRow = new QHBoxLayout();
    auto* subtitle = new wxClickableLabel(QStringLiteral("Import from local storage"), noAssetsPage);
    subtitle->setFont(fonts->interFontFamily(QFont::Normal, 14));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setStyleSheet(QStringLiteral("QLabel{color: gray;}"));
    subtitleRow->addWidget(subtitle);
    subtitleRow->addSpacing(8);
    layout->addLayout(subtitleRow);
    layout->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* buttonRow = new QHBoxLayout();
    auto* load = new wxButtonGreen(QStringLiteral("Load Images"), noAssetsPage);
    load->setMaximumWidth(150);
    buttonRow->addWidget(load, 0, Qt::AlignHCenter);
    noAssetsLoadButton = load;
    layout->addLayout(buttonRow);
    layout->addStretch();
    itemsContentStack->addWidget(noAssetsPage);
}

void GalleryScreen::setupPagingBar(QVBoxLayout* page)
{
    InterFontProvider* fonts = loadInterFonts();
    pagingBar = new QWidget(itemsPage);
    QSizePolicy policy = pagingBar->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    pagingBar->setSizePolicy(policy);
    auto* layout = new QHBoxLayout(pagingBar);
    layout->addStretch();
    auto* rows = new QLabel(QStringLiteral("Rows per page: "), pagingBar);
    rows->setMinimumSize(80, 24);
    rows->setFont(fonts->interFontFamily(57, 10));
    rows->setStyleSheet(QStringLiteral("color: rgba(255,255,255,64);"));
    layout->addWidget(rows);
    pageCapacityCombo = new wxComboBox(pagingBar, QSize(0, 0), QSize(0, 0));
    pageCapacityCombo->setProperty("type", QStringLiteral("page_capacity"));
    pageCapacityCombo->setFixedSize(52, 24);
    pageCapacityCombo->addItems({QStringLiteral("20"), QStringLiteral("30"), QStringLiteral("40")});
    {
        const QSignalBlocker blocker(pageCapacityCombo);
        pageCapacityCombo->setCurrentText(QString::number(imageModel->pageSize()));
    }
    connect(pageCapacityCombo, &QComboBox::currentTextChanged, this, &GalleryScreen::slotSetPageCapacity);
    layout->addWidget(pageCapacityCombo);
    pageCountLabel = new QLabel(QStringLiteral("1-20 of 50"), pagingBar);
    pageCountLabel->setMinimumSize(140, 24);
    pageCountLabel->setFont(fonts->interFontFamily(57, 10));
    pageCountLabel->setStyleSheet(QStringLiteral("color: white;"));
    layout->addWidget(pageCountLabel);
    layout->addSpacing(5);
    pageSelection = new wxPageSelection();
    layout->addWidget(pageSelection);
    layout->addStretch();
    connect(pageSelection, &wxPageSelection::gotoFirstPageButtonClicked, this,
            &GalleryScreen::onGotoFirstPageButtonClicked);
    connect(pageSelection, &wxPageSelection::previousPageButtonClicked, this, &GalleryScreen::onPrevPageClicked);
    connect(pageSelection, &wxPageSelection::nextPageButtonClicked, this, &GalleryScreen::onNextPageClicked);
    connect(pageSelection, &wxPageSelection::gotoLastPageButtonClicked, this,
            &GalleryScreen::onGotoLastPageButtonClicked);
    connect(pageSelection, &wxPageSelection::pageChanged, this, &GalleryScreen::onPageChanged);
    page->addWidget(pagingBar);
}

void GalleryScreen::focusItemSearch()
{
    itemSearchBox->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------
// Filters

void GalleryScreen::resetItemFilters()
{
    {
        const QSignalBlocker a(itemSearchBox);
        const QSignalBlocker b(setCombo);
        const QSignalBlocker c(pageCapacityCombo);
        const QSignalBlocker d(statusCombo);
        itemSearchBox->clear();
        setCombo->setCurrentIndex(0);
        pageCapacityCombo->setCurrentIndex(0);
        statusCombo->setCurrentIndex(2);
    }
    imageModel->resetFilters();
    syncSearchModeControls();
    updateFilterLabel();
}

void GalleryScreen::syncSearchModeControls()
{
    {
        const QSignalBlocker blocker(searchStatesToggle);
        searchStatesToggle->setChecked(imageModel->isSearchByState());
    }
    itemSearchBox->setPlaceholderText(imageModel->isSearchByState() ? QStringLiteral("Search by state name")
                                                                    : QStringLiteral("Search by image name"));
}

void GalleryScreen::enableItemFilters()
{
    for (QWidget* w : std::initializer_list<QWidget*>{setCombo, statusCombo, itemSearchBox, splitButton, clearSetsButton})
        w->setEnabled(true);
    itemsContentStack->setCurrentIndex(0);
    resetItemFilters();
}

void GalleryScreen::disableItemFilters()
{
    setCombo->setEnabled(false);
    statusCombo->setEnabled(false);
    {
        const QSignalBlocker blocker(itemSearchBox);
        itemSearchBox->clear();
    }
    itemSearchBox->setEnabled(false);
    splitButton->setEnabled(false);
    clearSetsButton->setEnabled(false);
    pagingBar->hide();
    itemsContentStack->setCurrentIndex(1);
}

void GalleryScreen::filterImagesByName(QString text)
{
    imageModel->setSearchText(text);
    itemSearchTimer->start();
}

void GalleryScreen::comboSetChanged(QString)
{
    imageModel->setAssignTypeFilter(setCombo->currentIndex());
    updateItemView();
}

void GalleryScreen::comboStatusChanged(QString text)
{
    if (imageModel->setStatusFilter(text.trimmed()))
        updateItemView();
}

void GalleryScreen::updateFilterLabel()
{
    const int active = (imageModel->statusFilter() != 0) + (imageModel->assignTypeFilter() != -1)
                       + (!imageModel->searchText().isEmpty());
    if (active > 0) {
        const QString count =
            QString::number(active) + (active == 1 ? QStringLiteral(" filter active") : QStringLiteral(" filters active"));
        filterLabel->setText(QStringLiteral("<span style=\"color:#9aa0a6;\">") + count
                             + QStringLiteral("</span>&nbsp;&middot;&nbsp;<a href=\"clear\" style=\"color:#5b9bd5; "
                                              "text-decoration:none;\">Clear all</a>"));
        filterLabel->show();
    } else {
        filterLabel->hide();
        emit signalClearImageFilter();
    }
}

// ---------------------------------------------------------------------------
// Paging

void GalleryScreen::afterPaging(bool changed)
{
    keepSelectionOnRefresh = changed;
    if (changed)
        updateItemView();
}

void GalleryScreen::onNextPageClicked()
{
    afterPaging(imageModel->nextPage());
}

void GalleryScreen::onPrevPageClicked()
{
    afterPaging(imageModel->previousPage());
}

void GalleryScreen::onGotoFirstPageButtonClicked()
{
    afterPaging(imageModel->firstPage());
}

void GalleryScreen::onGotoLastPageButtonClicked()
{
    afterPaging(imageModel->lastPage());
}

void GalleryScreen::onPageChanged(int newPage)
{
    afterPaging(imageModel->goToPage(newPage));
}

void GalleryScreen::slotSetPageCapacity(QString text)
{
    emit signalRequestLockScreen(true);
    emit signalDisplayNotification(QStringLiteral("Changing page capacity"), true, -1, QString());
    imageModel->setPageSize(text.toInt());
    keepSelectionOnRefresh = true;
    updateItemView();
    emit signalDisplayNotification(QStringLiteral("Page capacity changed"), false, 2000, QString());
    emit signalRequestLockScreen(false);
}

// ---------------------------------------------------------------------------
// Loading a page

void GalleryScreen::updateItemView()
{
    imageModel->clear();
    emit signalRequestLockScreen(true);

    std::unique_ptr<ImagesetRecord> imageset;
    try {
        imageset.reset(selectImagesetById(currentFolder ? currentFolder->imagesetId : -1));
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    if (imageset) {
        const int limit = imageModel->pageSize();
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

    if (imageModel->selectedCount() > 0) {
        QItemSelection marked;
        for (int row = 0; row < imageModel->rowCount(); ++row) {
            const QModelIndex cell = imageModel->index(row, 0);
            if (cell.data(Qt::UserRole).toBool()) {
                marked.select(cell, imageModel->index(row, ImageModel::ColumnCount - 1));
                imageModel->setData(cell, true, Qt::EditRole);
            }
        }
        imageTable->selectionModel()->select(marked, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    const bool anySelected = imageTable->selectionModel()->hasSelection();
    applyOperationsButton->setEnabled(anySelected);
    if (!anySelected)
        imageModel->clearMouseEnteredOnItem();

    emit signalHideNotification();
    emit signalRequestLockScreen(false);
    updatePageInfo();
}

void GalleryScreen::updatePageInfo()
{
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
        wxFirstActionWidget* notice = itemSearchBox->text().isEmpty() ? noFilterResults : noSearchResults;
        (notice == noSearchResults ? noFilterResults : noSearchResults)->hide();
        notice->centerIn(rect());
        notice->show();
        notice->raise();
    }

    imageModel->setTotalImages(matching);
    // The header's state is recounted against the new total: rows appended
    // during the load counted against none.
    imageModel->updateHeaderCheckState();

    const int capacity = imageModel->pageSize();
    const int pages = filtered && capacity >= matching ? 1 : imageModel->pageCount();
    if (imageModel->currentPage() > pages) {
        // The page fell away (images deleted): straight to the last one.
        keepSelectionOnRefresh = imageModel->goToPage(pages);
        if (keepSelectionOnRefresh) {
            updateItemView();
            return;
        }
    }
    const int page = imageModel->currentPage();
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

void GalleryScreen::onTableSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (m_applyingSelection)
        return;  // our own corrections below
    QItemSelection toSelect;
    QItemSelection toDeselect;
    auto rowOf = [](const QItemSelectionRange& range) { return range.bottomRight().row(); };
    auto wholeRow = [this](QItemSelection& selection, int row) {
        selection.select(imageModel->index(row, 0), imageModel->index(row, ImageModel::ColumnCount - 1));
    };
    auto cell = [this](int row) { return imageModel->index(row, 0); };
    auto isChecked = [&](int row) { return cell(row).data(Qt::EditRole).toBool(); };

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
            for (int row = 0; row < imageModel->rowCount(); ++row) {
                if (isChecked(row)) {
                    wholeRow(toSelect, row);
                    imageModel->setData(cell(row), true, Qt::UserRole);
                }
            }
        }
    } else {
        if (!imageModel->hasHoveredRow() && imageModel->checkedCount() == 0) {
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

void GalleryScreen::handleImageAdded(QString imgset, QString img)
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
    for (wxGalleryFolder* tile : folderTiles) {
        if (QString::fromStdString(tile->imagesetKey) == imgset) {
            tile->updateImageCount();
            tile->isBusy = true;
            return;
        }
    }
}

void GalleryScreen::handleImageFileReady(QString, QString img, QString img_path)
{
    imageModel->refreshThumbnail(img.toStdString(), img_path.toStdString());
    imageTable->viewport()->update();
}

void GalleryScreen::handleThumbnailFileReady(QString, QString img, QString img_path)
{
    imageModel->refreshThumbnail(img.toStdString(), img_path.toStdString());
    imageTable->viewport()->update();
}

void GalleryScreen::slotImageDeleted(int image_id)
{
    if (!currentFolder)
        return;
    currentFolder->updateImageCount();
    currentFolder->refreshIcon();
    imageModel->forgetImage(image_id);
    updateItemView();
}

} // namespace oxel_train_gui
