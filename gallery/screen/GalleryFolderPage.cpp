// The folder page: one tile per imageset of the active session, the search
// and filters above them, and the imageset operations of the tile menu.
#include "gallery/screen/GalleryFolderPage.h"

#include "gallery/screen/GalleryParts.h"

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

// Agrees with the grid made in build(): 170 for a tile plus 12 vertical spacing. In the same way
// kTileCell is 230 plus 20 horizontal spacing. Changing a spacing there means changing these too,
// or fitGrid counts wrongly.
constexpr int kTileRow = 182;       // a tile and its spacing down
constexpr int kPageChrome = 230;    // header, filters and margins above the grid
// Quiet time after the last change of the search text before the tiles are reloaded.
constexpr int kSearchDelayMs = 600;

// Set on the page widget; style sheets pass down to child widgets, so it reaches the scroll bar of
// the tile area.
const char* const kPageScrollBarStyle =
    "QScrollBar:vertical { width: 10px; background: transparent; margin: 0px; } QScrollBar::handle:vertical { "
    "background: #4a4d52; min-height: 30px; border-radius: 5px; } QScrollBar::handle:vertical:hover { background: "
    "#6a6d72; } ";

const char* const kHeaderIconButtonStyle =
    "QPushButton{color: #101317; border:2px solid #56585B;} QPushButton:hover{background-color: rgba(67, 189, "
    "67, 255);}";

// Returns the card hidden and owned by parent. build() hands it to the button it belongs to.
wxToolTip* makeToolTip(const QString& title, const QString& text, QWidget* parent)
{
    auto* tip = new wxToolTip(title, text, parent, false);
    // A dark card: the light fill would leave the labels as dark bars on it.
    tip->setFilled(false);
    // A sheet without a selector applies to child widgets as well, so the labels get the dark
    // background from here and add only their text color.
    tip->setStyleSheet(QStringLiteral("background-color: #101317"));
    tip->topLabel()->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
    // #77787A read at 4.2 : 1 on the card.
    tip->bottomLabel()->setStyleSheet(QStringLiteral("color: #909193;"));
    tip->hide();
    return tip;
}

// The first entry is selected here, before build() connects the combo's signals, so setting up a
// filter starts no reload.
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
    // The height of 48 is also that of the combos and the search box, which keeps the filter row
    // in line.
    label->setMinimumSize(70, 48);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

// Only stores the parts, which must outlive this object. The widgets come from createPage() and
// then build(); until both have run, the widget getters return null and focusSearch() must not be
// called.
GalleryFolderPage::GalleryFolderPage(GalleryParts& parts, QObject* parent) : QObject(parent), p(parts) {}

void GalleryFolderPage::createPage()
{
    // Created without a parent because adding it to the stack hands over ownership. Its index
    // there follows from the order in which pages are added.
    folderPage = new QWidget();
    folderPage->setStyleSheet(QString::fromLatin1(kPageScrollBarStyle));
    p.pages->addWidget(folderPage);
    auto* layout = new QVBoxLayout(folderPage);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
}

// Fills the page from top to bottom with header, filter row and tile grid, then makes the panels
// for empty results and the search timer. The signals are connected last, so the initial values
// set along the way trigger nothing.
void GalleryFolderPage::build()
{
    InterFontProvider* fonts = loadInterFonts();
    IconRegistry* icons = IconRegistry::instance();
    // The cast is unchecked and holds only because createPage() installs a QVBoxLayout. A missing
    // createPage() call would fail here.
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
    // A heading that does nothing when pressed is no Tab stop.
    title->setFocusPolicy(Qt::NoFocus);
    header->addWidget(title);
    header->addStretch();

    // Transparent buttons: their own sheet draws the frame and the hover.
    mergeButton = new wxIconButton(folderPage, *icons->mergeIcon(), 1, QSize(28, 28));
    remoteSessionButton = new wxIconButton(folderPage, QIcon(*icons->cloudPixmap()), 1, QSize(28, 28));
    for (wxIconButton* button : {mergeButton, remoteSessionButton}) {
        button->setStyleSheet(QString::fromLatin1(kHeaderIconButtonStyle));
        button->setFixedSize(44, 34);
    }
    // Children of the host rather than of the buttons, since a child widget is clipped to its
    // parent and a button measures only 44 by 34.
    mergeToolTip = makeToolTip(QStringLiteral("Merge Image Sets"), QStringLiteral("Combine two or more image sets"),
                               p.host);
    remoteToolTip = makeToolTip(QStringLiteral("Remote Session"),
                                QStringLiteral("Get the remote session image sets"), p.host);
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
    // This filter reports its index and the order filter its text. Moving an entry here, or
    // rewording one there, therefore changes what comboTypeChanged and comboOrderByChanged
    // receive.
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
    // Lets the grid widget follow the size of the visible area. With the horizontal bar switched
    // off, columns that do not fit the width could not be scrolled to.
    folderScrollArea->setWidgetResizable(true);
    folderScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    folderScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The tiles are the stops, not the area round them.
    folderScrollArea->setFocusPolicy(Qt::NoFocus);
    // The grid sits on the screen's own dark background.
    folderScrollArea->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; } "
                                                   "QScrollArea > QWidget > QWidget { background: transparent; }"));
    folderGridWidget = new QWidget();
    folderGridWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    folderGrid = new QGridLayout(folderGridWidget);
    folderGrid->setContentsMargins(0, 0, 20, 0);
    folderGrid->setHorizontalSpacing(20);
    folderGrid->setVerticalSpacing(12);
    // Owned by the grid from the start: a screen closed before its first
    // layout frees it with the grid.
    folderGridSpacer = new QSpacerItem(230, 170, QSizePolicy::Expanding, QSizePolicy::Expanding);
    folderGrid->addItem(folderGridSpacer, 0, 0, 1, 1, Qt::AlignLeft | Qt::AlignTop);
    // The scroll area takes ownership of the grid widget, which was created without a parent.
    folderScrollArea->setWidget(folderGridWidget);
    page->addWidget(folderScrollArea);

    emptyGalleryAction = new wxFirstActionWidget(QStringLiteral("Import Data"),
                                                 QStringLiteral("The gallery is empty. Import data from local storage"),
                                                 QStringLiteral("Import Data"), *icons->galleryPixmap(), true, p.host);
    noSearchResults = new wxFirstActionWidget(QStringLiteral("No Results Found"),
                                              QStringLiteral("You may search again with different keywords."),
                                              QString(), *icons->searchPixmap(), false, p.host);
    noFilterResults = new wxFirstActionWidget(QStringLiteral("No Results Found"),
                                              QStringLiteral("You may change filter options to see results."),
                                              QString(), *icons->searchPixmap(), false, p.host);
    // Child widgets show together with their parent unless hidden explicitly, so both panels would
    // otherwise appear before any search or filter was used.
    noSearchResults->hide();
    noFilterResults->hide();

    folderSearchTimer = new QTimer(p.host);
    folderSearchTimer->setSingleShot(true);
    folderSearchTimer->setInterval(kSearchDelayMs);
    // The text is stored at once but takes effect only when the timer fires. Starting a running
    // timer restarts it, so typing "cat" with 200 ms between the letters causes one reload, 600 ms
    // after the "t".
    connect(folderSearchBox, &QLineEdit::textChanged, this, [this](const QString& text) {
        folderSearchText = text;
        folderSearchTimer->start();
    });
    connect(folderSearchTimer, &QTimer::timeout, this, [this] {
        // Ten tiles reload without a notice, eleven bring up the notice and the lock.
        if (folderTiles.size() > kBusyTiles) {
            emit p.notices->signalDisplayNotification(QStringLiteral("Searching..."), true, -1, QString());
            emit p.notices->signalRequestLockScreen(true);
            // Gives the notice and the lock a chance to be drawn before the reload keeps this
            // thread busy.
            QCoreApplication::processEvents();
        }
        emit syncImagesets();
    });
    // QComboBox can have this signal with an int and with a QString; QOverload picks the one that
    // carries the index.
    connect(typeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &GalleryFolderPage::comboTypeChanged);
    connect(orderByCombo, &QComboBox::currentTextChanged, this, &GalleryFolderPage::comboOrderByChanged);
    // Queued, so the reload starts from the event loop after the emitting code has returned. A
    // direct call could replace the tiles while the emitter is still working with one of them.
    connect(this, &GalleryFolderPage::syncImagesets, this, &GalleryFolderPage::slotSyncImagesets, Qt::QueuedConnection);
}

// Integer division drops tiles that would fit only in part. A size of 1920 by 1080 gives 1920 /
// 250 = 7 columns and (1080 - 230) / 182 = 4 rows. The tiles are laid out again at once, so
// build() must have made the grid before.
void GalleryFolderPage::fitGrid(int width, int height)
{
    gridColumns = width / kTileCell;
    gridRows = (height - kPageChrome) / kTileRow;
    layoutFolderGrid();
}

// Goes through the same list that the tile menu reads its checked tiles from, so a Delete chosen
// there afterwards covers all of these.
void GalleryFolderPage::checkAllTiles()
{
    for (wxGalleryFolder* tile : folderTiles)
        tile->setChecked(true);
}

void GalleryFolderPage::focusSearch()
{
    // QLineEdit selects its whole text when focus comes by Tab or shortcut. This reason does not,
    // so a search already entered is kept and typing adds to it.
    folderSearchBox->setFocus(Qt::OtherFocusReason);
}

} // namespace oxel_train_gui
