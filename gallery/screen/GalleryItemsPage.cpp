// The items page: the images of the open imageset as a paged table, with
// its filters, the paging bar and the selection handling.
#include "gallery/screen/GalleryItemsPage.h"

#include "widgets/RowKeys.h"
#include "gallery/screen/GalleryFolderPage.h"
#include "gallery/screen/GalleryImageOperations.h"
#include "gallery/screen/GalleryParts.h"
#include "gallery/screen/GalleryRunners.h"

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
#include "widgets/wxNotification.h"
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

// Set on itemsPage, so it cascades to the widgets inside it. It styles vertical scroll bars only;
// horizontal ones keep the style they would have had anyway.
const char* const kPageScrollBarStyle =
    "QScrollBar:vertical { width: 10px; background: transparent; margin: 0px; } QScrollBar::handle:vertical { "
    "background: #4a4d52; min-height: 30px; border-radius: 5px; } QScrollBar::handle:vertical:hover { background: "
    "#6a6d72; } ";
// Interval of the single-shot itemSearchTimer. Calling start() on a running timer begins the count
// again, so two toggles of "Search States" 300 ms apart lead to one search, 600 ms after the
// second.
constexpr int kSearchDelayMs = 600;
constexpr int kBusyRows = 9;          // more rows than this: a search shows the lock

// Makes a 28 by 28 icon button with a dark tooltip. An empty text picks the title-only form of the
// tooltip. The tooltip is created with tipParent rather than the button, and is also appended to
// tips, so the caller can reach it later without going through the button. The explicit hide()
// keeps it from appearing together with its parent.
wxIconButton* toolButton(QWidget* parent, const QIcon& icon, const QString& title, const QString& text,
                         QList<wxToolTip*>& tips, QWidget* tipParent)
{
    auto* button = new wxIconButton(parent, icon, 1, QSize(28, 28));
    auto* tip = text.isEmpty() ? new wxToolTip(title, tipParent, false) : new wxToolTip(title, text, tipParent, false);
    tip->setDark();
    tip->hide();
    button->setToolTipWidget(tip);
    tips.append(tip);
    return button;
}

} // namespace

// Only keeps the reference to the parts, which must outlive this object. The widgets come later,
// from createPage() and then build().
GalleryItemsPage::GalleryItemsPage(GalleryParts& parts, QObject* parent) : QObject(parent), p(parts) {}

// Makes the empty page and puts it in p.pages, which takes ownership of it. openFolder() shows the
// page by index 1, so exactly one other page has to be in p.pages before this call. The content
// stack and the "No Assets" page have no parent until build() places them, so build() must follow.
void GalleryItemsPage::createPage()
{
    itemsContentStack = new QStackedWidget();
    itemsPage = new QWidget();
    noAssetsPage = new QWidget();
    itemsPage->setStyleSheet(QString::fromLatin1(kPageScrollBarStyle));
    p.pages->addWidget(itemsPage);
    auto* layout = new QVBoxLayout(itemsPage);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    itemsContentStack->setCurrentIndex(0);
}

// Fills the page that createPage() made. The steps depend on each other: the toolbar and the "No
// Assets" page create buttons that are connected further down, and the paging bar reads the page
// size from imageModel. The notices, folders and operations parts must already exist, because
// connect() with a null object makes no connection.
void GalleryItemsPage::build()
{
    // The cast relies on createPage() having given itemsPage a QVBoxLayout; with another layout
    // type it would be undefined behaviour.
    auto* page = static_cast<QVBoxLayout*>(itemsPage->layout());
    buildItemToolbar(page);

    auto* tablePage = new QWidget();
    auto* tableLayout = new QVBoxLayout(tablePage);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    imageTable = new wxGalleryTableView(tablePage);
    imageModel = new ImageModel(imageTable);
    // Must come before anything uses imageTable->selectionModel(), since setModel() gives the view
    // a new selection model. A later setModel() would leave the selection connection below
    // attached to the old one.
    imageTable->setModel(imageModel);
    tableLayout->addWidget(imageTable);
    // First into the stack, so the table is index 0 and the page added by buildNoAssetsPage() is
    // index 1.
    itemsContentStack->addWidget(tablePage);
    buildNoAssetsPage();
    page->addWidget(itemsContentStack);
    setupPagingBar(page);

    connect(imageTable, &wxGalleryTableView::imageCheckAllChanged, imageModel, &ImageModel::onImagesCheckAllChanged);
    connect(imageTable, &wxGalleryTableView::imageCheckAllOnCurrentPage, imageModel,
            &ImageModel::onImagesCheckAllOnCurrentPage);
    connect(imageTable, &wxGalleryTableView::imageCheckRangeID, imageModel, &ImageModel::onImagesCheckRangeID);
    // A signal connected to a signal is simply emitted again. Lock and notification requests of
    // the table and the model thus reach whoever listens to p.notices, and neither class needs to
    // know the screen.
    connect(imageTable, &wxGalleryTableView::signalRequestLockScreen, p.notices,
            &GalleryNotices::signalRequestLockScreen);
    connect(imageModel, &ImageModel::signalHideNotification, p.notices, &GalleryNotices::signalHideNotification);
    connect(imageModel, &ImageModel::signalDisplayNotificationWithPercentage, p.notices,
            &GalleryNotices::signalDisplayNotificationWithPercentage);
    // Carries a check-all in the model over to the table's selection. ctrlHeld is cleared first
    // because selectAll() and clearSelection() emit selectionChanged before they return, so
    // onTableSelectionChanged() runs inside them and would otherwise meet the old value.
    connect(imageModel, &ImageModel::onCheckAllImages, this, [this](bool checkAll) {
        ctrlHeld = false;
        if (checkAll)
            imageTable->selectAll();
        else
            imageTable->clearSelection();
    });
    // Rebuilds the table's selection from the model after a range was chosen. A row counts as
    // marked when column 0 returns true for Qt::UserRole. With rows 2 and 4 marked, the selection
    // gets two ranges, each spanning column 0 to ColumnCount - 1. Only rows the model currently
    // presents are visited.
    connect(imageModel, &ImageModel::onRangeSelected, this, [this] {
        ctrlHeld = false;
        imageTable->clearSelection();
        QItemSelection marked;
        for (int row = 0; row < imageModel->rowCount(); ++row)
            if (imageModel->index(row, 0).data(Qt::UserRole).toBool())
                marked.select(imageModel->index(row, 0), imageModel->index(row, ImageModel::ColumnCount - 1));
        // Applied in one call, so the marked rows arrive in a single selectionChanged instead of
        // one per row. Select does not clear what was there, which is why clearSelection() has to
        // come first.
        imageTable->selectionModel()->select(marked, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    });
    connect(imageTable, &QAbstractItemView::doubleClicked, imageModel, &ImageModel::annotateImageAt);
    oxel_gui::openRowsByKeys(imageTable);
    // Qt emits entered only while the view has mouse tracking on, and has no matching signal for
    // leaving an item. The table's own onHoverLeaveEvent therefore clears the hover state.
    connect(imageTable, &QAbstractItemView::entered, imageModel, &ImageModel::updateMouseEnteredOnItem);
    connect(imageTable, &wxGalleryTableView::onHoverLeaveEvent, imageModel, &ImageModel::clearMouseEnteredOnItem);
    connect(imageTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                onTableSelectionChanged(selected, deselected);
            });
    // The button opens the same menu as the table's context menu. The choice comes back through
    // signalApplyMenuSelected, connected below, so both ways end in slotApplyMenuOperation().
    connect(applyOperationsButton, &QPushButton::clicked, imageTable, &wxGalleryTableView::showContextMenu);
    connect(imageModel, &ImageModel::imageDeleted, this, &GalleryItemsPage::updateItemView);
    connect(imageModel, &ImageModel::imageDuplicated, this, &GalleryItemsPage::updateItemView);

    connect(imageTable, &wxGalleryTableView::signalApplyMenuSelected, p.operations,
            &GalleryImageOperations::slotApplyMenuOperation);
    connect(splitButton, &QPushButton::clicked, p.operations, &GalleryImageOperations::showMenuSplit);
    connect(clearSetsButton, &QPushButton::clicked, p.operations, &GalleryImageOperations::clearSplitting);
    connect(loadImagesButton, &QPushButton::clicked, p.operations, &GalleryImageOperations::slotBrowseImage);
    connect(noAssetsLoadButton, &QPushButton::clicked, p.operations, &GalleryImageOperations::slotBrowseImage);
    // Modal steps of the table go through the screen's, so tests answer them.
    imageTable->runners().menu = [this](wxMenu* menu, QPoint position) { return p.runners->menu(menu, position); };
    // Queued, so the handlers run from the event loop of this object's thread even when the signal
    // is emitted on another thread, and never inside the emitting call. The argument types must be
    // known to Qt's meta-type system, or they cannot be queued.
    connect(this, &GalleryItemsPage::imageAddedEvent, this, &GalleryItemsPage::handleImageAdded, Qt::QueuedConnection);
    connect(this, &GalleryItemsPage::thumbnailFileReadyEvent, this, &GalleryItemsPage::handleThumbnailFileReady,
            Qt::QueuedConnection);
}

// Builds the two rows above the table, the title row with its tool buttons and the filter row, and
// the delayed search. Most tool buttons are connected in build() once the table exists; the search
// and the reset link are connected here, in lambdas that touch imageModel only when they run.
void GalleryItemsPage::buildItemToolbar(QVBoxLayout* page)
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
    connect(galleryButton, &QPushButton::released, p.folders, &GalleryFolderPage::slotGoToPageFolderView);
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
                                     QStringLiteral("Edit ROIs states"), QString(), itemToolTips, p.host);
    loadImagesButton = toolButton(itemsPage, *icons->emptyGalleryIcon(), QStringLiteral("Load new images"),
                                  QStringLiteral("Load images from local storage"), itemToolTips, p.host);
    applyOperationsButton = toolButton(itemsPage, *icons->editPolygonIcon(), QStringLiteral("Apply operations"),
                                       QStringLiteral("Apply selected operation to all selected images"),
                                       itemToolTips, p.host);
    // Its operations act on selected images, and nothing is selected while the page is being
    // built.
    applyOperationsButton->setEnabled(false);
    splitButton = toolButton(itemsPage, *icons->splitIcon(), QStringLiteral("Split images"),
                             QStringLiteral("Split images into test and train sets"), itemToolTips, p.host);
    clearSetsButton = toolButton(itemsPage, *icons->clearSplitIcon(), QStringLiteral("Clear sets"),
                                 QStringLiteral("Clear test and train sets"), itemToolTips, p.host);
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
    // textChanged also fires when code calls setText(), not just on typing. Code that restores the
    // text has to block the box's signals, as reopen() does.
    connect(itemSearchBox, &QLineEdit::textChanged, this, &GalleryItemsPage::filterImagesByName);
    filters->addWidget(itemSearchBox);
    filters->addSpacing(12);
    searchStatesToggle = new wxCheckBox(itemsPage, QStringLiteral("Search States"));
    searchStatesToggle->setMinimumHeight(30);
    searchStatesToggle->setFont(fonts->interFontFamily(50, 11));
    filters->addWidget(searchStatesToggle);
    filters->addStretch();
    filterLabel = new QLabel(itemsPage);
    filterLabel->setTextFormat(Qt::RichText);
    // The link flags together with setOpenExternalLinks(false) make a click on a link emit
    // linkActivated instead of opening it. The handler at the end of this method depends on that.
    filterLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                         | Qt::LinksAccessibleByKeyboard);
    filterLabel->setOpenExternalLinks(false);
    filterLabel->setFont(fonts->interFontFamily(50, 11));
    filterLabel->hide();
    filters->addWidget(filterLabel);
    filters->addSpacing(12);
    buildItemFilters(filters);
    page->addLayout(filters);

    itemSearchTimer = new QTimer(p.host);
    itemSearchTimer->setSingleShot(true);
    itemSearchTimer->setInterval(kSearchDelayMs);
    // The model learns the new search mode at once, but the rows are refreshed only when the timer
    // fires. The placeholder text follows the mode right away.
    connect(searchStatesToggle, &QPushButton::toggled, this, [this](bool byState) {
        imageModel->setSearchByState(byState);
        itemSearchBox->setPlaceholderText(byState ? QStringLiteral("Search by state name")
                                                  : QStringLiteral("Search by image name"));
        itemSearchTimer->start();
    });
    connect(itemSearchTimer, &QTimer::timeout, this, [this] {
        // Counts the rows shown before the refresh, not the matches to come: with 9 rows the
        // search runs without the lock, with 10 it is requested first.
        if (imageModel->rowCount() > kBusyRows) {
            emit p.notices->signalRequestLockScreen(true);
            emit p.notices->signalDisplayNotification(QStringLiteral("Searching"), true, -1, QString());
            // updateItemView() runs on this thread and holds up painting, so the lock and the
            // "Searching" notice need a pass through the event loop to show up before it. User
            // input is left out of that pass and stays queued, so no click or key can change the
            // filters halfway.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        updateItemView();
        emit p.notices->signalHideNotification();
        emit p.notices->signalRequestLockScreen(false);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    // The link's target is ignored: activating any link in the label resets the filters. The rows
    // are refreshed afterwards, with the reset filters in place.
    connect(filterLabel, &QLabel::linkActivated, this, [this](const QString&) {
        resetItemFilters();
        updateItemView();
    });
}

// Adds the status and set filters to the row. The order of the entries matters, because other code
// here addresses them by index.
void GalleryItemsPage::buildItemFilters(QHBoxLayout* row)
{
    IconRegistry* icons = IconRegistry::instance();
    // Each combo brings 8 pixels of space before it. With the 12 the caller added after the filter
    // label, the first one stands 20 pixels from the label.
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
    // "All Statuses" must stay at index 2, which is selected below. The status filter is passed to
    // the model as text, so renaming an entry changes what setStatusFilter() receives from
    // reopen().
    statusCombo = makeCombo(
        219, {{QStringLiteral("Annotated"), QIcon(QStringLiteral(":/Icons/Assets/Icons/circleGreen.svg"))},
              {QStringLiteral("Not Annotated"), QIcon(QStringLiteral(":/Icons/Assets/Icons/circleRed.svg"))},
              {QStringLiteral("All Statuses"), QIcon(QStringLiteral(":/Icons/Assets/Icons/circleGrey.svg"))}});
    // reopen() hands this combo's index straight to setAssignTypeFilter(): 0 all images, 1 train,
    // 2 test, 3 unassigned. Reordering the entries would change which images a restored filter
    // means. The leading spaces are part of the item text, so they also reach comboSetChanged().
    setCombo = makeCombo(
        256, {{QStringLiteral("      All images"), QIcon(QStringLiteral(":/Icons/Assets/Icons/all-images.svg"))},
              {QStringLiteral("  Train"), *icons->trainIcon()},
              {QStringLiteral("   Test"), *icons->testIcon()},
              {QStringLiteral("    Unassigned"), *icons->unassignedIcon()}});
    // The view starts unfiltered: "All Statuses".
    {
        const QSignalBlocker blocker(statusCombo);
        // A combo box makes its first entry current when it is filled, which would be "Annotated",
        // so the neutral entry has to be chosen explicitly. The change handlers are connected only
        // after this.
        statusCombo->setCurrentIndex(2);
    }
    connect(statusCombo, &QComboBox::currentTextChanged, this, &GalleryItemsPage::comboStatusChanged);
    connect(setCombo, &QComboBox::currentTextChanged, this, &GalleryItemsPage::comboSetChanged);
}

// Builds the page with the "No Assets" text and a load button. The button is kept in
// noAssetsLoadButton, which build() connects to the same slot as the toolbar's load button, so
// this must run before those connections.
void GalleryItemsPage::buildNoAssetsPage()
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

// Builds the bar with the rows per page, the range label and the pager. imageModel must exist,
// since its page size decides the entry shown at first.
void GalleryItemsPage::setupPagingBar(QVBoxLayout* page)
{
    InterFontProvider* fonts = loadInterFonts();
    pagingBar = new QWidget(itemsPage);
    QSizePolicy policy = pagingBar->sizePolicy();
    // A hidden widget normally gives up its place in the layout. Keeping the size means the table
    // does not grow or jump when the bar is hidden or shown.
    policy.setRetainSizeWhenHidden(true);
    pagingBar->setSizePolicy(policy);
    // Rows per page and the page count are controls as much as the pager.
    pagingBar->setProperty(wxNotification::kKeepClearProperty, true);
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
        // Shows the model's present page size: 30 becomes "30" and selects the second entry. In a
        // combo that is not editable, a size other than 20, 30 or 40 matches nothing and leaves
        // the first entry, "20", selected.
        pageCapacityCombo->setCurrentText(QString::number(imageModel->pageSize()));
    }
    connect(pageCapacityCombo, &QComboBox::currentTextChanged, this, &GalleryItemsPage::slotSetPageCapacity);
    layout->addWidget(pageCapacityCombo);
    pageCountLabel = new QLabel(QStringLiteral("1-20 of 50"), pagingBar);
    pageCountLabel->setMinimumSize(140, 24);
    pageCountLabel->setFont(fonts->interFontFamily(57, 10));
    pageCountLabel->setStyleSheet(QStringLiteral("color: white;"));
    layout->addWidget(pageCountLabel);
    layout->addSpacing(5);
    // Created without a parent; adding it to the layout makes pagingBar its parent and owner.
    pageSelection = new wxPageSelection();
    layout->addWidget(pageSelection);
    layout->addStretch();
    connect(pageSelection, &wxPageSelection::gotoFirstPageButtonClicked, this,
            &GalleryItemsPage::onGotoFirstPageButtonClicked);
    connect(pageSelection, &wxPageSelection::previousPageButtonClicked, this, &GalleryItemsPage::onPrevPageClicked);
    connect(pageSelection, &wxPageSelection::nextPageButtonClicked, this, &GalleryItemsPage::onNextPageClicked);
    connect(pageSelection, &wxPageSelection::gotoLastPageButtonClicked, this,
            &GalleryItemsPage::onGotoLastPageButtonClicked);
    connect(pageSelection, &wxPageSelection::pageChanged, this, &GalleryItemsPage::onPageChanged);
    page->addWidget(pagingBar);
}

void GalleryItemsPage::focusItemSearch()
{
    itemSearchBox->setFocus(Qt::OtherFocusReason);
}


// ---------------------------------------------------------------------------
// Opening an imageset

void GalleryItemsPage::openFolder(wxGalleryFolder* folder, bool clearChecks)
{
    // folder is used at once, so it must not be null. The screen lock asked for below is released
    // at the end, and there is no early return in between; one added later would have to release
    // it too.
    folder->setChecked(true);
    currentFolder = folder;
    emit p.notices->signalRequestLockScreen(true);
    imageSetButton->setText(folder->displayName);
    // The count decides whether the filters can be used. Zero and negative results are both
    // treated as an empty imageset.
    if (folder->queryImageCount() <= 0)
        disableItemFilters();
    else
        enableItemFilters();
    // True means the model switched to another imageset, which needs a full refresh of the view.
    // clearChecks counts only in this case: opening the same imageset again keeps its checks
    // whatever the caller passed.
    if (imageModel->setCurrentFolder(folder)) {
        if (clearChecks)
            imageModel->clearChecks();
        updateItemView();
    } else {
        // The same imageset again: its shapes may have changed meanwhile.
        imageModel->refreshRowFacts();
    }
    p.pages->setCurrentIndex(1);
    // Sent after the model and the visible page have changed, so directly connected listeners find
    // the new imageset in place.
    emit p.notices->changedActiveImagesSet();
    emit p.notices->signalRequestLockScreen(false);
}

void GalleryItemsPage::reopen()
{
    // With no imageset open there is nothing to restore, and the folder view is shown instead.
    wxGalleryFolder* open = imageModel->currentFolder();
    if (!open) {
        p.folders->slotGoToPageFolderView();
        return;
    }

    // Search, filters and page are read before the imageset is opened again, so they can be put
    // back whatever that call leaves in the model and the controls. Reading any of them after it
    // could pick up a reset value.
    const QString searchText = imageModel->searchText();
    const bool byState = imageModel->isSearchByState();
    const int setIndex = setCombo->currentIndex();
    const int statusIndex = statusCombo->currentIndex();
    const bool filtered = imageModel->isAnyFilterActive();
    const int page = imageModel->currentPage();

    p.folders->slotGoToPageItemsView(open);

    // The model gets its filters directly, and the controls are set to match afterwards with their
    // signals blocked. Going through the controls alone would run a handler for each one that
    // changes.
    imageModel->setSearchText(searchText);
    imageModel->setSearchByState(byState);
    imageModel->setAssignTypeFilter(setIndex);
    imageModel->setStatusFilter(statusCombo->itemText(statusIndex).trimmed());
    {
        // Without the blockers, setText() would call filterImagesByName() and the combos would
        // call comboStatusChanged() and comboSetChanged(), each acting on a state only partly
        // restored. The inner scope ends the blocking before the remaining steps.
        const QSignalBlocker a(itemSearchBox);
        const QSignalBlocker b(setCombo);
        const QSignalBlocker c(statusCombo);
        itemSearchBox->setText(searchText);
        setCombo->setCurrentIndex(setIndex);
        statusCombo->setCurrentIndex(statusIndex);
    }
    syncSearchModeControls();
    bool pageChanged = false;
    // Comes after the filters, since they determine how many pages there are. Pages below 2 need
    // no move, as an imageset opens on its first page.
    if (page >= 2)
        pageChanged = imageModel->goToPage(page);
    imageTable->clearSelection();
    // One refresh covers the filters and the page together. An unfiltered imageset on page 1 skips
    // it; one that was on page 3 is refreshed if goToPage(3) reports a change.
    if (filtered || pageChanged)
        updateItemView();
}

} // namespace oxel_train_gui
