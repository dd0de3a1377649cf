// The folder page: one tile per imageset of the active session, the search
// and filters above them, and the imageset operations of the tile menu.
#include "gallery/screen/GalleryScreen.h"

#include "core/Fonts.h"
#include "datasets/formats/ActiveSession.h"
#include "datasets/formats/DatasetFormat.h"
#include "gallery/EventPump.h"
#include "gallery/ImageModel.h"
#include "gallery/wxGalleryFolder.h"
#include "storage/ImagesetRows.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxComboBox.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxMenu.h"
#include "widgets/wxSearchBox.h"
#include "widgets/wxToolTip.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <iostream>
#include <memory>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

constexpr int kTileCell = 250;      // a tile and its spacing across
constexpr int kTileRow = 182;       // ... and down
constexpr int kPageChrome = 230;    // header, filters and margins above the grid
constexpr int kBusyTiles = 10;      // above this many tiles a reload shows the lock
constexpr int kSearchDelayMs = 600;
constexpr int kResultMs = 2000;
constexpr int kRenameReloadMs = 500;

const char* const kHeaderIconButtonStyle =
    "QPushButton{color: #101317; border:2px solid #56585B;} QPushButton:hover{background-color: rgba(67, 189, "
    "67, 255);}";

wxToolTip* makeToolTip(const QString& title, const QString& text, QWidget* parent)
{
    auto* tip = new wxToolTip(title, text, parent, false);
    // A dark card: the light fill would leave the labels as dark bars on it.
    tip->setFilled(false);
    tip->setStyleSheet(QStringLiteral("background-color: #101317"));
    tip->topLabel()->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
    // #77787A read at 4.2 : 1 on the card.
    tip->bottomLabel()->setStyleSheet(QStringLiteral("color: #909193;"));
    tip->hide();
    return tip;
}

wxComboBox* makeFilterCombo(QWidget* parent, const QStringList& items)
{
    auto* combo = new wxComboBox(parent, QSize(16, 16), QSize(16, 16));
    combo->popupView()->setProperty("type", QStringLiteral("training_combo_box"));
    combo->setMinimumSize(180, 48);
    combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    combo->setProperty("type", QStringLiteral("filter_combo"));
    combo->setComboFont(loadInterFonts()->interFontFamily(57, 9));
    combo->addItems(items);
    combo->setCurrentIndex(0);
    return combo;
}

QLabel* makeFilterLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(loadInterFonts()->interFontFamily(57, 9));
    label->setProperty("type", QStringLiteral("filter_label"));
    label->setMinimumSize(70, 48);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

void GalleryScreen::buildFolderPage()
{
    InterFontProvider* fonts = loadInterFonts();
    IconRegistry* icons = IconRegistry::instance();
    auto* page = static_cast<QVBoxLayout*>(folderPage->layout());

    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(20);
    header->addSpacing(16);
    auto* title = new wxTextButton(folderPage, QStringLiteral("Gallery"), Qt::AlignLeft,
                                   QStringLiteral("rgb(255,255,255)"));
    title->setFont(fonts->interFontFamily(57, 18));
    title->setFixedHeight(80);
    title->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    header->addWidget(title);
    header->addStretch();

    // Transparent buttons: their own sheet draws the frame and the hover.
    mergeButton = new wxIconButton(folderPage, *icons->mergeIcon(), 1, QSize(28, 28));
    remoteSessionButton = new wxIconButton(folderPage, QIcon(*icons->cloudPixmap()), 1, QSize(28, 28));
    for (wxIconButton* button : {mergeButton, remoteSessionButton}) {
        button->setStyleSheet(QString::fromLatin1(kHeaderIconButtonStyle));
        button->setFixedSize(44, 34);
    }
    mergeToolTip = makeToolTip(QStringLiteral("Merge Image Sets"), QStringLiteral("Combine two or more image sets"),
                               this);
    remoteToolTip = makeToolTip(QStringLiteral("Remote Session"),
                                QStringLiteral("Get the remote session image sets"), this);
    mergeButton->setToolTipWidget(mergeToolTip);
    remoteSessionButton->setToolTipWidget(remoteToolTip);
    header->addWidget(mergeButton);
    header->addSpacing(8);
    header->addWidget(remoteSessionButton);
    header->addSpacing(16);
    importDataButton = new wxButtonGreen(QStringLiteral("Import Data"), folderPage);
    header->addWidget(importDataButton);
    header->addSpacing(20);
    page->addLayout(header);
    page->addSpacing(38);

    auto* filters = new QHBoxLayout();
    filters->setContentsMargins(0, 0, 0, 0);
    filters->setSpacing(0);
    folderSearchBox = new wxSearchBox(folderPage, QSize(20, 20));
    folderSearchBox->setFont(fonts->interFontFamily(50, 12));
    folderSearchBox->setMinimumSize(472, 48);
    folderSearchBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    filters->addWidget(folderSearchBox);
    filters->addStretch();
    filters->addWidget(makeFilterLabel(QStringLiteral("Type:"), folderPage));
    filters->addSpacing(-5);
    typeCombo = makeFilterCombo(folderPage, {QStringLiteral("All Datasets"), QStringLiteral("Training Sets"),
                                             QStringLiteral("GenAI Sets")});
    filters->addWidget(typeCombo);
    filters->addWidget(makeFilterLabel(QStringLiteral("Order by:"), folderPage));
    filters->addSpacing(-5);
    orderByCombo = makeFilterCombo(folderPage, {QStringLiteral("Creation Date"), QStringLiteral("Name")});
    filters->addWidget(orderByCombo);
    page->addLayout(filters);
    page->addSpacing(38);

    folderScrollArea = new QScrollArea(folderPage);
    folderScrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    folderScrollArea->setWidgetResizable(true);
    folderScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    folderScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The grid sits on the screen's own dark background.
    folderScrollArea->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; } "
                                                   "QScrollArea > QWidget > QWidget { background: transparent; }"));
    folderGridWidget = new QWidget();
    folderGridWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    folderGrid = new QGridLayout(folderGridWidget);
    folderGrid->setContentsMargins(0, 0, 20, 0);
    folderGrid->setHorizontalSpacing(20);
    folderGrid->setVerticalSpacing(12);
    folderGridSpacer = new QSpacerItem(230, 170, QSizePolicy::Expanding, QSizePolicy::Expanding);
    folderScrollArea->setWidget(folderGridWidget);
    page->addWidget(folderScrollArea);

    emptyGalleryAction = new wxFirstActionWidget(QStringLiteral("Import Data"),
                                                 QStringLiteral("The gallery is empty. Import data from local storage"),
                                                 QStringLiteral("Import Data"), *icons->galleryPixmap(), true, this);
    noSearchResults = new wxFirstActionWidget(QStringLiteral("No Results Found"),
                                              QStringLiteral("You may search again with different keywords."),
                                              QString(), *icons->searchPixmap(), false, this);
    noFilterResults = new wxFirstActionWidget(QStringLiteral("No Results Found"),
                                              QStringLiteral("You may change filter options to see results."),
                                              QString(), *icons->searchPixmap(), false, this);
    noSearchResults->hide();
    noFilterResults->hide();

    folderSearchTimer = new QTimer(this);
    folderSearchTimer->setSingleShot(true);
    folderSearchTimer->setInterval(kSearchDelayMs);
    connect(folderSearchBox, &QLineEdit::textChanged, this, [this](const QString& text) {
        folderSearchText = text;
        folderSearchTimer->start();
    });
    connect(folderSearchTimer, &QTimer::timeout, this, [this] {
        if (folderTiles.size() > kBusyTiles) {
            emit signalDisplayNotification(QStringLiteral("Searching..."), true, -1, QString());
            emit signalRequestLockScreen(true);
            QCoreApplication::processEvents();
        }
        emit syncImagesets();
    });
    connect(typeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &GalleryScreen::comboTypeChanged);
    connect(orderByCombo, &QComboBox::currentTextChanged, this, &GalleryScreen::comboOrderByChanged);
}

void GalleryScreen::buildFolderMenu()
{
    IconRegistry* icons = IconRegistry::instance();
    const QString menuIcons = QStringLiteral(":/Icons/Assets/Icons/Gallery/EditMenu/");
    folderEditMenu = new wxMenu(this);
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

void GalleryScreen::resizeToParent()
{
    ShellScreen::resizeToParent();
    gridColumns = width() / kTileCell;
    gridRows = (height() - kPageChrome) / kTileRow;
    layoutFolderGrid();
}

// ---------------------------------------------------------------------------
// Loading and laying out the tiles

void GalleryScreen::deleteAllTiles()
{
    // Later: a tile's own handler may be on the stack below this reload.
    for (wxGalleryFolder* tile : folderTiles) {
        folderGrid->removeWidget(tile);
        tile->hide();
        tile->deleteLater();
    }
    folderTiles.clear();
    imageModel->setCurrentFolder(nullptr);
    currentFolder = nullptr;
}

void GalleryScreen::slotSyncImagesets()
{
    if (m_syncing) {
        m_syncAgain = true;
        return;
    }
    m_syncing = true;
    do {
        m_syncAgain = false;

        const std::string sessionKey = activeSessionKey();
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
            if (!QFileInfo(folder).isDir()) {
                emit signalDisplayNotification(QStringLiteral("The folder of this session is missing"), false, 3000,
                                               QDir(folder).absolutePath());
                emit signalSwitchSessionClicked();
                break;
            }
        }

        const int remembered = imageModel->currentFolder() ? imageModel->currentFolder()->folderIndex : -1;
        const bool locked = folderTiles.size() > kBusyTiles;
        if (locked) {
            emit signalRequestLockScreen(true);
            emit signalDisplayNotification(QStringLiteral("Loading Session..."), true, -1, QString());
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        deleteAllTiles();

        if (session) {
            const std::string column = orderByCombo->currentIndex() != 0 ? "name" : "date";
            std::vector<ImagesetRecord*> imagesets;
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
                    imageModel->setCurrentFolder(tile);
                    imageModel->clearChecks();
                    currentFolder = tile;
                }
                if (imageset->usage_type > 0)
                    tile->setGenAIType(imageset->usage_type);
                delete imageset;
                pump();
            }
        }

        if (locked) {
            emit signalRequestLockScreen(false);
            emit signalHideNotification();
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        layoutFolderGrid();
    } while (m_syncAgain);
    m_syncing = false;
}

void GalleryScreen::layoutFolderGrid()
{
    if (m_layingOut) {
        m_layoutAgain = true;
        return;
    }
    m_layingOut = true;
    do {
        m_layoutAgain = false;
        const bool locked = folderTiles.size() > 1;
        if (locked) {
            emit signalRequestLockScreen(true);
            emit signalDisplayNotification(QStringLiteral("Loading Session..."), true, -1, QString());
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }

        gridColumn = 0;
        gridRow = 0;
        // The grid is laid out once at the end, not after every tile the
        // event processing below would let it see.
        folderGrid->setEnabled(false);
        folderGridWidget->setUpdatesEnabled(false);
        folderGrid->removeItem(folderGridSpacer);
        int shown = 0;
        EventPump pump;
        // Filled from the last tile: the newest imageset, or the first name,
        // lands in the top-left cell.
        const QList<wxGalleryFolder*> tiles = folderTiles;
        for (int i = tiles.size() - 1; i >= 0; --i) {
            wxGalleryFolder* tile = tiles.at(i);
            folderGrid->removeWidget(tile);
            tile->hide();
            const bool matchesSearch =
                folderSearchText.isEmpty() || tile->displayName.contains(folderSearchText, Qt::CaseInsensitive);
            const int type = typeCombo->currentIndex();
            const bool matchesType = type == 0 || (type == 1 && (tile->genAIType == 0 || tile->genAIType == 3))
                                     || (type == 2 && (tile->genAIType == 1 || tile->genAIType == 2));
            if (matchesSearch && matchesType) {
                folderGrid->addWidget(tile, gridRow, gridColumn, Qt::AlignLeft | Qt::AlignTop);
                tile->show();
                ++shown;
                if (++gridColumn == gridColumns) {
                    gridColumn = 0;
                    ++gridRow;
                }
            }
            pump();
            if (m_layoutAgain || !folderTiles.contains(tile))
                break;  // the tiles changed meanwhile: start again
        }
        folderGrid->setEnabled(true);
        folderGridWidget->setUpdatesEnabled(true);
        if (m_layoutAgain) {
            if (locked) {
                emit signalRequestLockScreen(false);
                emit signalHideNotification();
            }
            continue;
        }

        folderGrid->addItem(folderGridSpacer, gridRow, gridColumn, 1, 1, Qt::AlignLeft | Qt::AlignTop);
        folderGrid->activate();
        folderPage->updateGeometry();

        const int lastRow = gridColumn == 0 ? gridRow - 1 : gridRow;
        QScrollBar* bar = folderScrollArea->verticalScrollBar();
        if (lastRow < gridRows) {
            bar->setValue(0);
            folderScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            bar->setEnabled(false);
        } else {
            folderScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            bar->setEnabled(true);
        }
        folderScrollArea->setMaximumWidth(gridColumns * kTileCell);
        mergeButton->setEnabled(shown > 1);
        showFolderEmptyStates(shown);
        folderScrollArea->show();

        if (locked) {
            emit signalRequestLockScreen(false);
            emit signalHideNotification();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    } while (m_layoutAgain);
    m_layingOut = false;
}

void GalleryScreen::showFolderEmptyStates(int shown)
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
        emptyGalleryAction->centerIn(rect());
        emptyGalleryAction->show();
        emptyGalleryAction->raise();
        folderSearchBox->hide();
    } else {
        emptyGalleryAction->hide();
        noSearchResults->centerIn(rect());
        noSearchResults->show();
        noSearchResults->raise();
        folderSearchBox->show();
    }
    mergeButton->hide();
    importDataButton->hide();
}

wxGalleryFolder* GalleryScreen::addFolder(QString disply_name, bool /*addCloud*/, std::string imgset_key,
                                          int imgset_id)
{
    // Made inside the grid's widget, where the layout puts it anyway: moving
    // a thousand styled tiles there costs more than making them.
    auto* tile = new wxGalleryFolder(folderGridWidget, disply_name, folderTiles.size(), std::move(imgset_key),
                                     imgset_id);
    tile->hide();
    connect(tile, &wxGalleryFolder::signalFolderSelected, this, &GalleryScreen::slotGoToPageItemsView);
    connect(tile, &wxGalleryFolder::signalFolderSelected, tile,
            [this, tile] { emit signalFolderSelected(tile->imagesetId); });
    connect(tile, &wxGalleryFolder::signalFolderChecked, this, &GalleryScreen::slotFolderChecked);
    // Queued: the menu and its operations run after the tile's own mouse
    // handling, never inside it (they may rebuild every tile).
    connect(tile, &wxGalleryFolder::signalShowEditMenu, this, &GalleryScreen::showMenuFolderEdit,
            Qt::QueuedConnection);
    folderTiles.append(tile);
    return tile;
}

bool GalleryScreen::folderNameExists(const QString& name) const
{
    for (const wxGalleryFolder* tile : folderTiles)
        if (tile->displayName == name)
            return true;
    return false;
}

std::string GalleryScreen::addFolderNew(QString name)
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

void GalleryScreen::slotAddFolderNew()
{
    emit signalDisplayNotification(QStringLiteral("New imageset is created"), false, kResultMs, QString());
    QCoreApplication::processEvents();
    addFolderNew(QStringLiteral("New ImageSet"));
    emit syncImagesets();
}

void GalleryScreen::comboOrderByChanged(QString)
{
    slotSyncImagesets();
}

void GalleryScreen::comboTypeChanged(int)
{
    slotSyncImagesets();
}

void GalleryScreen::slotOnApplicationLoad()
{
    layoutFolderGrid();
}

// ---------------------------------------------------------------------------
// Moving between the pages

void GalleryScreen::uncheckAllTiles()
{
    for (wxGalleryFolder* tile : folderTiles)
        tile->setChecked(false);
}

void GalleryScreen::openItemsPage(wxGalleryFolder* folder, bool clearChecks)
{
    folder->setChecked(true);
    currentFolder = folder;
    emit signalRequestLockScreen(true);
    imageSetButton->setText(folder->displayName);
    if (folder->queryImageCount() <= 0)
        disableItemFilters();
    else
        enableItemFilters();
    if (imageModel->setCurrentFolder(folder)) {
        if (clearChecks)
            imageModel->clearChecks();
        updateItemView();
    }
    pageStack->setCurrentIndex(1);
    emit changedActiveImagesSet();
    emit signalRequestLockScreen(false);
}

void GalleryScreen::slotGoToPageItemsView(wxGalleryFolder* folder)
{
    if (!folder || folder->isBusy)
        return;
    uncheckAllTiles();
    openItemsPage(folder, true);
}

void GalleryScreen::slotGoToPageItemsView2(int imgset_id)
{
    if (folderTiles.isEmpty())
        return;
    uncheckAllTiles();
    wxGalleryFolder* found = nullptr;
    for (wxGalleryFolder* tile : folderTiles)
        if (tile->imagesetId == imgset_id)
            found = tile;
    if (found)
        openItemsPage(found, false);
}

void GalleryScreen::slotGoToPageFolderView()
{
    pageStack->setCurrentIndex(0);
    noFilterResults->hide();
    noSearchResults->hide();
    currentFolder = nullptr;
    imageModel->setCurrentFolder(nullptr);
}

void GalleryScreen::cleanSession()
{
    slotGoToPageFolderView();
}

void GalleryScreen::onSessionChanged()
{
    emit signalGoToGalleryScreen();
    slotGoToPageFolderView();
    slotSyncImagesets();
}

void GalleryScreen::onDispalyGalleryScreen()
{
    enableItemFilters();
    imageModel->setCurrentFolder(nullptr);
    emit signalRequestLockScreen(false);
    QCoreApplication::processEvents();
}

void GalleryScreen::onImportFinished()
{
    for (wxGalleryFolder* tile : folderTiles)
        tile->isBusy = false;
    emit signalHideNotification();
    emit signalRequestLockScreen(false);
}

// ---------------------------------------------------------------------------
// Selection and the tile menu

void GalleryScreen::slotFolderChecked(wxGalleryFolder* folder)
{
    if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
        return;
    uncheckAllTiles();
    folder->setChecked(true);
}

void GalleryScreen::showMenuFolderEdit(wxGalleryFolder* folder)
{
    if (!folder || !folderTiles.contains(folder))
        return;  // the tiles were rebuilt before the menu came up
    QList<QPointer<wxGalleryFolder>> selection;
    if (folder->isChecked()) {
        for (wxGalleryFolder* tile : folderTiles)
            if (tile->isChecked())
                selection.append(tile);
    } else {
        uncheckAllTiles();
        folder->setChecked(true);
        selection.append(folder);
    }

    const bool single = selection.size() == 1;
    const int singleOnly[] = {MenuOpen,     MenuExportAnnotations, MenuExportImages, MenuExtract, MenuProcess,
                              MenuSynchronize, MenuStateDistribution, MenuRename,   MenuDuplicate};
    for (int entry : singleOnly)
        folderEditMenu->actionAt(entry)->setEnabled(single);
    // Its pages come from the training wizard; a program that handed none
    // in offers no empty wizard.
    if (!stateDistributionStep)
        folderEditMenu->actionAt(MenuStateDistribution)->setEnabled(false);
    const int usage = folder->genAIType;
    folderEditMenu->actionAt(MenuConvert)->setVisible(single && usage != 0 && usage != 3);

    const int choice = runMenu(folderEditMenu, QCursor::pos());
    wxGalleryFolder* first = selection.isEmpty() ? nullptr : selection.first().data();
    if (choice < 0 || !first || !folderTiles.contains(first))
        return;
    switch (choice) {
    case MenuOpen:
        slotGoToPageItemsView(first);
        break;
    case MenuExportAnnotations:
        slotExportFolder(first);
        break;
    case MenuExportImages:
        exportFolderImages(first);
        break;
    case MenuStateDistribution:
        slotShowStateDistribution(first);
        break;
    case MenuProcess:
        slotCropFolder(first);
        break;
    case MenuExtract:
        slotExtractFolder(first);
        break;
    case MenuRename:
        slotRenameFolder(first);
        break;
    case MenuDuplicate:
        slotDuplicateFolder(first);
        break;
    case MenuSynchronize:
        slotSynchronizeFolder(first);
        break;
    case MenuDelete:
        slotDeleteSelectedFolders();
        break;
    case MenuConvert:
        slotConvertToTrainingSelectedGenAIFolder(first);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Imageset operations

void GalleryScreen::slotRenameFolder(wxGalleryFolder* folder)
{
    QPointer<wxGalleryFolder> tile(folder);
    emit signalRequestLockScreen(true);
    QCoreApplication::processEvents();
    QString text;
    const int result = m_runners.input(QStringLiteral("Rename"), QStringLiteral("Enter a new name"),
                                       tile ? tile->displayName : QString(), &text);
    emit signalRequestLockScreen(false);
    if (result <= 0 || !tile)
        return;
    if (text.isEmpty() || text == tile->displayName)
        return;
    QString name = text;
    for (int n = 1; folderNameExists(name); ++n)
        name = text + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    tile->renameFolder(name);
    QTimer::singleShot(kRenameReloadMs, this, &GalleryScreen::slotSyncImagesets);
}

QString GalleryScreen::duplicateFolderName(const QString& name) const
{
    const std::string sessionKey = activeSessionKey();
    if (sessionKey.empty())
        return QString();
    const QString copyMark = QStringLiteral(" Copy (");
    QString base = name;
    if (name.contains(copyMark) && name.endsWith(QLatin1Char(')')))
        base = name.left(name.lastIndexOf(QStringLiteral("Copy ("))).trimmed();

    int n = 1;
    try {
        std::vector<ImagesetRecord*> imagesets = selectImagesetsOfSessionByKey(sessionKey, "id");
        for (ImagesetRecord* imageset : imagesets) {
            const QString other = QString::fromStdString(imageset->name);
            if (other.contains(base + copyMark) && other.endsWith(QLatin1Char(')')))
                ++n;
            delete imageset;
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    auto candidate = [&] { return base + copyMark + QString::number(n) + QLatin1Char(')'); };
    while (folderNameExists(candidate()))
        ++n;
    return candidate();
}

void GalleryScreen::slotDuplicateFolder(wxGalleryFolder* folder)
{
    std::unique_ptr<ImagesetRecord> source;
    try {
        source.reset(selectImagesetByKey(folder->imagesetKey));
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    if (!source)
        return;
    const std::string newKey = addFolderNew(duplicateFolderName(QString::fromStdString(source->name)));
    if (newKey.empty()) {
        emit signalDisplayNotification(QStringLiteral("Duplicate Folder failed!"), false, kResultMs, QString());
        return;
    }
    if (folder->genAIType > 0) {
        try {
            std::unique_ptr<ImagesetRecord> copy(selectImagesetByKey(newKey));
            if (copy)
                setImagesetUsageType(folder->genAIType, copy->id);
        } catch (const std::exception& e) {
            std::cout << e.what() << std::endl;
        }
    }
    emit signalDisplayNotification(QStringLiteral("Duplicate in progress..."), true, -1, QString());
    emit signalRequestLockScreen(true);
    emit signalStartDuplicateDataset(newKey, source->id);
}

void GalleryScreen::slotDeleteSelectedFolders()
{
    std::vector<int> ids;
    for (wxGalleryFolder* tile : folderTiles)
        if (tile->isChecked())
            ids.push_back(tile->imagesetId);
    if (ids.empty())
        return;
    const bool one = ids.size() == 1;
    const int answer =
        one ? question(QStringLiteral("Delete Imageset"), QStringLiteral("Do you really want to delete this imageset?"),
                       QStringLiteral("Delete"), QStringLiteral("Cancel"), IconRegistry::instance()->signDeletePixmap())
            : question(QStringLiteral("Delete Imagesets"),
                       QStringLiteral("Do you really want to delete all of ") + QString::number(ids.size())
                           + QStringLiteral(" imagesets?"),
                       QStringLiteral("Delete All"), QStringLiteral("Cancel"),
                       IconRegistry::instance()->signDeletePixmap());
    if (answer != 1)
        return;
    emit signalDisplayNotification(one ? QStringLiteral("Deleting Imageset") : QStringLiteral("Deleting Imagesets"),
                                   true, -1, QString());
    emit signalRequestLockScreen(true);
    emit startDeleteImageset(ids);
}

void GalleryScreen::slotConvertToTrainingSelectedGenAIFolder(wxGalleryFolder* folder)
{
    try {
        std::unique_ptr<ImagesetRecord> imageset(selectImagesetByKey(folder->imagesetKey));
        if (!imageset)
            return;
        setImagesetUsageType(0, imageset->id);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        return;
    }
    QTimer::singleShot(kRenameReloadMs, this, &GalleryScreen::slotSyncImagesets);
}

} // namespace oxel_train_gui
