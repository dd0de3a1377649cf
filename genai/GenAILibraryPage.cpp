/*
 * Runs the page that shows the learned defects as cards, with a header, a search box, a scrolling
 * grid and a right-click menu. A list from the server arrives in slotGetDefectGenAI, which sorts
 * the records and builds a card for each; layoutCards then puts those matching the search in the
 * grid. Searching and resizing only call layoutCards again and build no new cards. Loading and
 * deleting lock the screen behind a notice, and the reply handlers unlock it. connectParts has to
 * run before replies reach the page or its header buttons do anything.
 */
#include "genai/GenAILibraryPage.h"

#include "core/Fonts.h"
#include "core/LoginState.h"
#include "genai/DefectFolder.h"
#include "genai/GenAIPackages.h"
#include "genai/GenAIParts.h"
#include "genai/GenAISourceData.h"
#include "genai/GenAITaskFlow.h"
#include "genai/GenAIWizards.h"
#include "server/HttpClient.h"
#include "widgets/wxButtons.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxMenu.h"
#include "widgets/wxSearchBox.h"
#include "widgets/wxToolTip.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace oxel_train_gui {

namespace {

const QString kIconButtonStyle = QStringLiteral(
    "QPushButton{color: #101317; border:2px solid #56585B;} QPushButton:hover{background-color: rgba(67, 189, 67, 255);}");

// The values are the positions at which the constructor adds the menu entries, and
// onDefectMenuRequested compares the menu's answer with them. Reordering the entries means
// renumbering here.
enum MenuEntry { MenuDelete = 0, MenuViewSource = 1, MenuExport = 2 };

} // namespace

GenAILibraryPage::GenAILibraryPage(const GenAIParts& parts, QVBoxLayout* column, QObject* parent)
    : QObject(parent), m_parts(parts)
{
    buildHeader(column);
    buildCardArea(column);

    QWidget* host = m_parts.host;
    // Belongs to the host but to no layout, so layoutCards centres it whenever it has to be shown.
    m_emptyState = new oxel_gui::wxFirstActionWidget(
        QStringLiteral("There are no defects"), QString(), QString(),
        QPixmap(QStringLiteral(":/Icons/Assets/Icons/GenAI/genAI_defect.svg")), false, host);
    m_emptyState->hide();

    auto* find = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), host);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] { m_searchBox->setFocus(Qt::OtherFocusReason); });

    m_cardMenu = new oxel_gui::wxMenu(host);
    m_cardMenu->setFixedWidth(230);
    m_cardMenu->addIconAction(QStringLiteral("Delete"),
                              QIcon(QStringLiteral(":/Icons/Assets/Icons/Gallery/EditMenu/ic_delete.svg")), true);
    m_cardMenu->addIconAction(QStringLiteral("View Source Data"),
                              QIcon(QStringLiteral(":/Icons/Assets/Icons/Gallery/EditMenu/ic_open.svg")), true);
    m_cardMenu->addIconAction(QStringLiteral("Export Defect"),
                              QIcon(QStringLiteral(":/Icons/Assets/Icons/Session/export.svg")), true);
}

void GenAILibraryPage::buildHeader(QVBoxLayout* column)
{
    InterFontProvider* fonts = loadInterFonts();
    QWidget* host = m_parts.host;
    auto* header = new QHBoxLayout();
    header->setSpacing(32);
    m_title = new oxel_gui::wxTextButton(host, QStringLiteral("GenAI Defect Library"), Qt::AlignLeft,
                                         QStringLiteral("rgb(255,255,255)"));
    QFont titleFont = fonts->interFontFamily(57, 18);
    titleFont.setStyleStrategy(QFont::PreferAntialias);
    m_title->setFont(titleFont);
    m_title->setFixedHeight(80);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A heading that does nothing when pressed is no Tab stop.
    m_title->setFocusPolicy(Qt::NoFocus);

    m_importButton = new oxel_gui::wxIconButton(host, QStringLiteral(":/Icons/Assets/Icons/Shared/Import.svg"), 1,
                                                QSize(20, 20));
    m_importButton->setFixedSize(44, 34);
    m_importButton->setStyleSheet(kIconButtonStyle);
    auto* tip = new oxel_gui::wxToolTip(QStringLiteral("Import Defect"), QStringLiteral("Import defects into OxelTrain"),
                                        host, true);
    tip->setDark();
    tip->hide();
    m_importButton->setToolTipWidget(tip);

    // Abort has the same size as Add New Defect, so the header keeps its shape when
    // setTaskViewShown swaps the two.
    m_abortButton = new oxel_gui::wxButtonRed(QStringLiteral("Abort"), host);
    m_abortButton->setFixedSize(180, 40);
    m_abortButton->hide();
    m_addButton = new oxel_gui::wxButtonGreen(QStringLiteral("Add New Defect"), host);
    m_addButton->setFixedSize(180, 40);

    header->addWidget(m_title);
    header->addStretch();
    header->addWidget(m_importButton);
    header->addWidget(m_abortButton);
    header->addWidget(m_addButton);
    column->addLayout(header);
    column->addSpacing(30);
}

void GenAILibraryPage::buildCardArea(QVBoxLayout* column)
{
    InterFontProvider* fonts = loadInterFonts();
    QWidget* host = m_parts.host;
    auto* search = new QHBoxLayout();
    search->setContentsMargins(0, 0, 0, 0);
    search->setSpacing(0);
    m_searchBox = new oxel_gui::wxSearchBox(host, QSize(20, 20));
    m_searchBox->setFont(fonts->interFontFamily(QFont::Normal, 12));
    m_searchBox->setMinimumSize(472, 48);
    m_searchBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    search->addWidget(m_searchBox);
    search->addStretch();
    column->addLayout(search);
    column->addSpacing(10);

    // One restartable timer: the layout runs once, 600 ms after the last keystroke.
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(600);
    // The text is stored at once, so a layout started by a reply or a resize in the meantime
    // already filters by it. Keystrokes at 0, 300 and 500 ms lead to a single timeout at 1100 ms.
    connect(m_searchBox, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_searchText = text;
        m_searchTimer->start();
    });
    connect(m_searchTimer, &QTimer::timeout, this, [this] {
        m_searchText = m_searchBox->text();
        layoutCards();
    });

    m_cardArea = new QScrollArea(host);
    m_cardArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_cardArea->setWidgetResizable(true);
    m_cardArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The cards are the stops, not the area round them.
    m_cardArea->setFocusPolicy(Qt::NoFocus);
    m_cardArea->setFrameShape(QFrame::NoFrame);
    m_cardContent = new QWidget(m_cardArea);
    m_cardContent->setObjectName(QStringLiteral("genai_cards"));
    // The cards stand on the screen's own dark background, not the palette's.
    m_cardArea->setStyleSheet(QStringLiteral("QScrollArea, QWidget#genai_cards { background: transparent; }"));
    m_cardArea->viewport()->setAutoFillBackground(false);
    m_cardContent->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_grid = new QGridLayout(m_cardContent);
    m_grid->setContentsMargins(0, 0, 20, 0);
    m_grid->setHorizontalSpacing(20);
    m_grid->setVerticalSpacing(12);
    // layoutCards moves this item to the cell after the last card on every run; the position given
    // here only serves the empty grid.
    m_spacer = new QSpacerItem(230, 170, QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_grid->addItem(m_spacer, 0, 1);
    m_cardArea->setWidget(m_cardContent);
    column->addWidget(m_cardArea);
}

// connect() needs live objects at both ends, so the parts must have been created by now. Call this
// once: a second call would double the connections, and one press would run its slot twice.
void GenAILibraryPage::connectParts()
{
    connect(m_parts.client, &Http::HttpConnectionManager::SignalGetDefectGenAICompleted, this,
            &GenAILibraryPage::slotGetDefectGenAI);
    connect(m_parts.client, &Http::HttpConnectionManager::SignalDeleteDefectGenAICompleted, this,
            &GenAILibraryPage::onDeleteReply);
    connect(m_addButton, &QPushButton::released, m_parts.wizards, &GenAIWizards::openDefectWizard);
    connect(m_abortButton, &QPushButton::released, m_parts.tasks, &GenAITaskFlow::slotBtnStopButtonClicked);
    connect(m_importButton, &QPushButton::clicked, m_parts.packages, &GenAIPackages::slotUploadDefectClicked);
    connect(this, &GenAILibraryPage::signalStartDataGeneration, m_parts.wizards, &GenAIWizards::openGenerateWizard);
    connect(this, &GenAILibraryPage::signalViewSourceData, m_parts.sources, &GenAISourceData::viewSourceData);
    connect(this, &GenAILibraryPage::signalExportDefect, m_parts.packages, &GenAIPackages::exportDefect);
}

void GenAILibraryPage::fitTo(const QSize& screenSize)
{
    // At least one column, however narrow the screen: with 0, the maximum width that layoutCards
    // sets, m_columns * 353, would be 0 and no card could be seen.
    m_columns = std::max(1, columnsFor(screenSize.width()));
    m_scrollThreshold = scrollThresholdFor(screenSize.height());
    layoutCards();
}

// Sends the request and returns. slotGetDefectGenAI finishes the job by hiding the notice and
// releasing the lock taken here.
void GenAILibraryPage::loadDefects()
{
    m_parts.notices->notify(QStringLiteral("Getting the defects..."), true, -1);
    m_parts.notices->lock(true);
    // Gives the notice a chance to be painted before the request goes out.
    QCoreApplication::processEvents();
    m_parts.client->SetMainServerUrl();
    m_parts.client->SendRequest(Http::RequestType::GetDefectsGenAI, QByteArray(),
                                QByteArray::fromStdString(LoginState.token));
    // The server URL is set again because other code can run during the 100 ms. With this as the
    // context object, the call is dropped if the page is destroyed first.
    QTimer::singleShot(100, this, [this] {
        m_parts.client->SetMainServerUrl();
        m_parts.client->SendRequest(Http::RequestType::GetImagesets, QByteArray(),
                                    QByteArray::fromStdString(LoginState.token));
    });
}

void GenAILibraryPage::slotGetDefectGenAI(std::vector<Http::DtoDefectGenAI> defects)
{
    // Newest first by comparing the date strings, which follows time for ISO dates written alike;
    // equal dates keep the server's order. layoutCards walks the cards from the end, so defects of
    // January, February and March are stored March first but shown January first.
    std::stable_sort(defects.begin(), defects.end(),
                     [](const Http::DtoDefectGenAI& a, const Http::DtoDefectGenAI& b) { return a.date > b.date; });
    m_defects = std::move(defects);
    // m_cards holds plain pointers, so it is cleared right after the deletes, before the new cards
    // are added and laid out.
    for (oxel_gui::DefectFolder* card : m_cards) {
        m_grid->removeWidget(card);
        delete card;
    }
    m_cards.clear();
    // Every defect gets its card; the search only decides which are laid out.
    for (const Http::DtoDefectGenAI& defect : m_defects)
        addDefectCard(defect);
    layoutCards();
    emit m_parts.notices->signalHideNotification();
    m_parts.notices->lock(false);
    QCoreApplication::processEvents();
}

// A card starts hidden and outside the grid; layoutCards places and shows it if it matches the
// search. The generate signal is passed straight on as the page's own, while the menu request is
// handled here.
void GenAILibraryPage::addDefectCard(const Http::DtoDefectGenAI& defect)
{
    auto* card = new oxel_gui::DefectFolder(m_cardContent, defect);
    card->hide();
    connect(card, &oxel_gui::DefectFolder::signalShowEditMenu, this, &GenAILibraryPage::onDefectMenuRequested);
    connect(card, &oxel_gui::DefectFolder::signalStartDataGeneration, this,
            &GenAILibraryPage::signalStartDataGeneration);
    m_cards.append(card);
}

// Looks in the record's full name, so a word cut from a long name on the card is still found. An
// empty search matches every card, and the description plays no part.
bool GenAILibraryPage::matchesSearch(const oxel_gui::DefectFolder* card) const
{
    return m_searchText.isEmpty() ||
           QString::fromStdString(card->record().defect_name).contains(m_searchText, Qt::CaseInsensitive);
}

// Reads the grid and not m_cards, so cards left out by the search are missing here too. The spacer
// item has no widget, so the cast gives null and skips it.
QList<oxel_gui::DefectFolder*> GenAILibraryPage::shownCards() const
{
    QList<oxel_gui::DefectFolder*> shown;
    for (int i = 0; i < m_grid->count(); ++i)
        if (auto* card = qobject_cast<oxel_gui::DefectFolder*>(m_grid->itemAt(i)->widget()))
            shown.append(card);
    // Sorting by row and then column gives reading order without relying on the order in which the
    // grid keeps its items. The variable s only receives the row and column spans, which are not
    // needed.
    std::sort(shown.begin(), shown.end(), [this](oxel_gui::DefectFolder* a, oxel_gui::DefectFolder* b) {
        int ra, ca, rb, cb, s;
        m_grid->getItemPosition(m_grid->indexOf(a), &ra, &ca, &s, &s);
        m_grid->getItemPosition(m_grid->indexOf(b), &rb, &cb, &s, &s);
        return ra != rb ? ra < rb : ca < cb;
    });
    return shown;
}

// Fills the grid row by row with the matching cards, then fits spacer, scroll bar and empty state
// to the result. With 3 columns, 5 matches end at row 1, column 2, and the spacer takes that cell;
// 3 matches end at row 1, column 0, so the spacer gets a row of its own.
void GenAILibraryPage::layoutCards()
{
    int row = 0;
    int col = 0;
    int placed = 0;
    // removeItem() does not delete the spacer, so it can be resized while it is out of the grid
    // and added again below.
    m_grid->removeItem(m_spacer);
    for (int i = m_cards.size() - 1; i >= 0; --i) {
        oxel_gui::DefectFolder* card = m_cards.at(i);
        // A card that stays visible is taken out too, because its cell may change. For a card that
        // is not in the grid the call does nothing.
        m_grid->removeWidget(card);
        card->hide();
        if (!matchesSearch(card))
            continue;
        m_grid->addWidget(card, row, col, Qt::AlignLeft | Qt::AlignTop);
        if (++col >= m_columns) {
            col = 0;
            ++row;
        }
        card->show();
        ++placed;
    }
    // The spacer fills the room below the cards; in a row of its own it asks
    // for no height, or one row of cards that fits would scroll by 170 px.
    m_spacer->changeSize(230, col > 0 ? 170 : 0, QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_grid->addItem(m_spacer, row, col);
    m_cardContent->update();
    m_parts.host->update();

    // When col is back at 0, row has already moved past the last row of cards: 3 matches in 3
    // columns leave row at 1 but lastRow at 0, and no match at all gives -1.
    const int lastRow = col > 0 ? row : row - 1;
    QScrollBar* bar = m_cardArea->verticalScrollBar();
    if (lastRow < m_scrollThreshold) {
        // Back to the top before the bar goes, or an area scrolled earlier would stay shifted with
        // no bar to move it.
        bar->setValue(0);
        m_cardArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        bar->setEnabled(false);
    } else {
        // Only where the cards overflow: the row threshold leaves a bar
        // beside one row of cards that fits on a 768 px screen.
        m_cardArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        bar->setEnabled(true);
    }
    m_cardArea->setMaximumWidth(m_columns * 353);

    // While a task runs, a reply or a resize still updates the grid but shows neither the card
    // area nor the empty state. placed counts matches, so a search without a hit brings up the
    // empty state as well.
    if (!m_taskRunning) {
        if (placed == 0) {
            m_emptyState->centerIn(m_parts.host->rect());
            m_emptyState->show();
            m_emptyState->raise();
        } else {
            m_emptyState->hide();
        }
        m_cardArea->show();
    }
}

// Only visibility changes here, so the cards and the search text are still there when the task
// view is left.
void GenAILibraryPage::setTaskViewShown(bool shown)
{
    m_abortButton->setVisible(shown);
    m_addButton->setVisible(!shown);
    m_cardArea->setVisible(!shown);
    m_searchBox->setVisible(!shown);
}

// Drops a layout that is still waiting. The typed text is already in m_searchText, so the next
// layout filters by it all the same.
void GenAILibraryPage::stopSearch()
{
    m_searchTimer->stop();
}

// Empties both lists together and leaves only the spacer in the grid. No layout runs, so the empty
// state is not updated until the next layoutCards.
void GenAILibraryPage::clearCards()
{
    for (oxel_gui::DefectFolder* card : m_cards) {
        m_grid->removeWidget(card);
        delete card;
    }
    m_cards.clear();
    m_defects.clear();
}

// The strings arrive by value, so they stay valid even if the cards are rebuilt while the menu is
// open.
void GenAILibraryPage::onDefectMenuRequested(std::string defect_key, std::string source_imageset_key,
                                             std::string defect_name)
{
    m_cardMenu->adjustSize();
    // menuRunner, when set, takes the place of the real menu and has to answer with the same entry
    // numbers. An answer that is none of the three does nothing.
    const int choice = menuRunner ? menuRunner(m_cardMenu, QCursor::pos()) : m_cardMenu->execAt(QCursor::pos());
    if (choice == MenuDelete)
        deleteDefect(defect_key);
    else if (choice == MenuViewSource)
        emit signalViewSourceData(source_imageset_key);
    else if (choice == MenuExport)
        emit signalExportDefect(defect_key, defect_name);
}

// The card stays in place for now; it goes when onDeleteReply has the list loaded again. The lock
// set here holds until that reply has been handled.
void GenAILibraryPage::deleteDefect(const std::string& defectKey)
{
    m_parts.notices->notify(QStringLiteral("Deleting the defect..."), true, -1);
    m_parts.notices->lock(true);
    QCoreApplication::processEvents();
    m_parts.client->SendRequest(Http::RequestType::DeleteDefectGenAI, QByteArray::fromStdString(defectKey),
                                QByteArray::fromStdString(LoginState.token));
}

// Half a second after the reply, lifts the lock from deleteDefect and fetches the whole list
// again, for which loadDefects takes a lock of its own.
void GenAILibraryPage::onDeleteReply()
{
    QTimer::singleShot(500, this, [this] {
        m_parts.notices->notify(QStringLiteral("Defect Deleted"), false, 2000);
        m_parts.notices->lock(false);
        loadDefects();
    });
}

} // namespace oxel_train_gui
