/*
 * Shows the active session's pipelines as cards and runs the operations on them.
 * reloadPipelineCards rebuilds the cards from storage and keeps them in m_cards in load order;
 * layoutPipelineCards places them, applies the search text and picks the empty or no-results
 * notice. Duplicate and delete clear the cards, change storage and reload, while create appends
 * one card and lays out again. The build methods must run before the methods that use their
 * widgets: buildPage makes the grid, the other two the wizard, the menu and the input dialog.
 */
#include "pipeline/editor/screen/PipelineCardPage.h"

#include "core/Fonts.h"
#include "datasets/formats/ActiveSession.h"
#include "pipeline/editor/screen/PipelineEditorPage.h"
#include "pipeline/editor/screen/PipelineExchangeFlows.h"
#include "pipeline/editor/screen/PipelineParts.h"
#include "pipeline/exchange/AddNewPipelineName.h"
#include "pipeline/exchange/PipelineFolder.h"
#include "pipeline/exchange/PipelineNames.h"
#include "storage/SessionRows.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxDialogQuestionBox.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxMenu.h"
#include "widgets/wxSearchBox.h"
#include "widgets/wxVirtualWizard.h"

#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace oxel_train_gui {

namespace {

// Screen width counted per column when fitTo works out the column count; kScrollColumnWidth is the
// smaller width per column that the scroll area may take.
constexpr int kCardColumnWidth = 360;
constexpr int kCardRowHeight = 213;
constexpr int kRowsReserve = 330;
constexpr int kScrollColumnWidth = 353;
// Compared with all loaded cards, including those a search has hidden: 11 cards lock the screen,
// 10 do not.
constexpr int kSearchLockCards = 11;

} // namespace

// Keeps a reference to parts, which must therefore outlive the page. The child widgets come later,
// from the build methods.
PipelineCardPage::PipelineCardPage(PipelineParts& parts, QWidget* parent) : QWidget(parent), m_parts(parts)
{
    setObjectName(QStringLiteral("widgetPageFolders"));
    setStyleSheet(QStringLiteral("#widgetPageFolders { background-color: #222529; }"));
}

PipelineCardPage::~PipelineCardPage()
{
    // The name page was created without a parent. If the wizard was never built the pointer is
    // null and the delete does nothing.
    delete m_namePage;
}

void PipelineCardPage::notify(const QString& text, int duration, bool progress)
{
    m_parts.notices->notify(text, duration, progress);
}

void PipelineCardPage::lock(bool on)
{
    m_parts.notices->lock(on);
}

void PipelineCardPage::buildPage()
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(16, 16, 16, 16);
    page->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(20);
    header->addSpacing(16);
    auto* title = new oxel_gui::wxTextButton(this, QStringLiteral("Pipeline Editor"), Qt::AlignLeft,
                                             QStringLiteral("white"));
    title->setFont(loadInterFonts()->interFontFamily(57, 18));
    title->setFixedHeight(80);
    // A heading that does nothing when pressed is no Tab stop.
    title->setFocusPolicy(Qt::NoFocus);
    header->addWidget(title);
    header->addStretch();
    m_importButton = new oxel_gui::wxIconButton(this, QStringLiteral(":/Icons/Assets/Icons/Shared/Import.svg"), 2,
                                                QSize(20, 20));
    m_importButton->setObjectName(QStringLiteral("importPipelineButton"));
    m_importButton->setFixedSize(44, 34);
    m_importButton->setToolTip(QStringLiteral("Import Pipeline"));
    m_importButton->setStyleSheet(QStringLiteral("QPushButton:hover { background-color: rgba(67, 189, 67, 255); }"));
    header->addWidget(m_importButton);
    m_createButton = new oxel_gui::wxButtonGreen(QStringLiteral("Create New Pipeline"), this);
    m_createButton->setObjectName(QStringLiteral("createPipelineButton"));
    m_createButton->setFixedSize(180, 40);
    connect(m_createButton, &QPushButton::clicked, this, &PipelineCardPage::slotCreateNewPipeline);
    header->addWidget(m_createButton);
    header->addSpacing(16);
    page->addLayout(header);
    page->addSpacing(38);

    auto* searchRow = new QHBoxLayout;
    m_searchBox = new oxel_gui::wxSearchBox(this, QSize(24, 24));
    m_searchBox->setFont(loadInterFonts()->interFontFamily(50, 12));
    m_searchBox->setMinimumSize(472, 48);
    m_searchBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    searchRow->addWidget(m_searchBox);
    searchRow->addStretch();
    page->addLayout(searchRow);
    page->addSpacing(14);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_cardContainer = new QWidget;
    m_cardContainer->setObjectName(QStringLiteral("cardContainer"));
    // The id selector keeps the colour from spreading to the cards inside the container.
    m_cardContainer->setStyleSheet(QStringLiteral("#cardContainer { background-color: #222529; }"));
    m_grid = new QGridLayout(m_cardContainer);
    m_grid->setContentsMargins(0, 0, 20, 0);
    m_grid->setHorizontalSpacing(30);
    m_grid->setVerticalSpacing(12);
    // Kept as a member because every layout pass takes it out and puts it back behind the last
    // card.
    m_spacer = new QSpacerItem(230, 170, QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_grid->addItem(m_spacer, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    m_scrollArea->setWidget(m_cardContainer);
    page->addWidget(m_scrollArea, 1);

    // Neither notice is part of the page's layout; layoutPipelineCards centres them and decides
    // which one shows.
    m_emptyWidget = new oxel_gui::wxFirstActionWidget(
        QStringLiteral("Create New Pipeline"), QStringLiteral("There is no available pipeline yet. Please create a new pipeline."),
        QStringLiteral("Create New Pipeline"), QPixmap(QStringLiteral(":/Main/Assets/Icons/Pipeline/pipeline_editor.svg")),
        true, this);
    connect(m_emptyWidget, &oxel_gui::wxFirstActionWidget::signalActionButtonClicked, this,
            &PipelineCardPage::slotCreateNewPipeline);
    m_noResultsWidget = new oxel_gui::wxFirstActionWidget(
        QStringLiteral("No Results Found"), QStringLiteral("You may search again with different keywords."), QString(),
        QPixmap(QStringLiteral(":/Icons/Assets/Icons/Search.svg")), false, this);
    m_noResultsWidget->hide();

    m_searchTimer = new QTimer(m_parts.host);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(600);
    connect(m_searchBox, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The text is stored at once, so a layout caused by a resize already filters by it. Each
        // change restarts the timer: keystrokes at 0, 200 and 400 ms give one search at about 1000
        // ms.
        m_searchText = text;
        m_searchTimer->start();
    });
    connect(m_searchTimer, &QTimer::timeout, this, &PipelineCardPage::runSearch);
    // On the screen: Ctrl+F reaches the search wherever the focus is.
    auto* find = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), m_parts.host);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, m_searchBox, [this] { m_searchBox->setFocus(); });
}

void PipelineCardPage::buildNewPipelineWizard()
{
    m_namePage = new oxel_gui::AddNewPipelineName(nullptr);
    m_newPipelineWizard = new oxel_gui::wxVirtualWizard(m_parts.host);
    m_newPipelineWizard->addStep(m_namePage, QStringLiteral("New Pipeline"));
    m_newPipelineWizard->setFinishButtonText(QStringLiteral("Create"));
    connect(m_namePage, &oxel_gui::AddNewPipelineName::setNextButtonEnabled, m_newPipelineWizard,
            [this](bool enabled) {
                m_newPipelineWizard->setNextButtonEnabled(enabled);
                // The page emits on every keystroke: taking the focus from its fields would
                // keep only the first character typed.
                QWidget* focus = m_newPipelineWizard->focusWidget();
                if (focus && !m_namePage->isAncestorOf(focus))
                    focus->clearFocus();
            });
    // The pipeline is created in this handler, not in slotCreateNewPipeline, which only runs the
    // wizard.
    connect(m_newPipelineWizard, &oxel_gui::wxVirtualWizard::finished, this,
            [this](QStackedWidget*) { createPipelineFromWizard(); });
    connect(m_newPipelineWizard, &oxel_gui::wxVirtualWizard::slotRequestLockScreen, m_parts.notices,
            &PipelineNotices::signalRequestLockScreen);
}

void PipelineCardPage::buildCardMenu()
{
    // The entries must be added in the order of CardMenuEntry, because the number execAt answers
    // goes straight into the switch of runCardMenuEntry: Open is 0, Move is 5.
    m_cardMenu = new oxel_gui::wxMenu(m_parts.host);
    m_cardMenu->setFixedWidth(260);
    const QString menuIcons = QStringLiteral(":/Icons/Assets/Icons/Gallery/EditMenu/");
    m_cardMenu->addIconAction(QStringLiteral("Open"), QIcon(menuIcons + "ic_open.svg"), true);
    m_cardMenu->addIconAction(QStringLiteral("Rename"), QIcon(menuIcons + "ic_rename.svg"), true);
    m_cardMenu->addIconAction(QStringLiteral("Delete"), QIcon(menuIcons + "ic_delete.svg"), true);
    m_cardMenu->addIconAction(QStringLiteral("Duplicate"), QIcon(*IconRegistry::instance()->duplicatePixmap()), true);
    m_cardMenu->addIconAction(QStringLiteral("Export to local"),
                              QIcon(QStringLiteral(":/Icons/Assets/Icons/Session/export.svg")), true);
    m_cardMenu->addIconAction(QStringLiteral("Move to OxelAudit"),
                              QIcon(QStringLiteral(":/Main/Assets/Icons/Pipeline/ic_deploy_enabled.svg")), true);
    m_inputDialog = new oxel_gui::wxDialogInput(m_parts.host);
}

// The grid ------------------------------------------------------------------

void PipelineCardPage::fitTo(const QSize& screenSize)
{
    // Integer division drops partial cards: a 1920 x 1080 screen gives 1920 / 360 = 5 columns and
    // (1080 - 330) / 213 = 3 rows. A width below 360 gives 0 columns, which layoutPipelineCards
    // raises to 1. Needs buildPage first, since the layout uses its widgets.
    m_columnCount = screenSize.width() / kCardColumnWidth;
    m_rowsThatFit = (screenSize.height() - kRowsReserve) / kCardRowHeight;
    layoutPipelineCards();
}

void PipelineCardPage::resizeContainer(const QSize& size)
{
    m_cardContainer->resize(size);
}

void PipelineCardPage::clearCards()
{
    for (const auto& card : m_cards) {
        // Another holder of the shared pointer could keep a card alive after m_cards lets go of
        // it; without its connections it can no longer reach the page or the editor.
        card->disconnect(this);
        card->disconnect(m_parts.editor);
        m_grid->removeWidget(card.get());
    }
    m_cards.clear();
}

void PipelineCardPage::addPipelineCard(const PipelineRecord& record)
{
    // The last argument is the index the card is about to get in m_cards. It stays right because
    // cards are only appended or cleared together. The container is the card's parent, but m_cards
    // owns it too: members are destroyed before the QWidget base deletes its children, so the
    // shared pointers free the cards first.
    auto card = std::make_shared<oxel_gui::PipelineFolder>(m_cardContainer, record, static_cast<int>(m_cards.size()));
    // Stays hidden until layoutPipelineCards gives it a cell, so callers have to lay out after
    // adding.
    card->hide();
    connect(card.get(), &oxel_gui::PipelineFolder::signalFolderSelected, m_parts.editor,
            &PipelineEditorPage::slotShowNodeEditor);
    connect(card.get(), &oxel_gui::PipelineFolder::signalFolderChecked, this, &PipelineCardPage::slotFolderChecked);
    // Queued: a menu entry may destroy the card whose button asked for it.
    connect(card.get(), &oxel_gui::PipelineFolder::signalShowEditMenu, this, &PipelineCardPage::showMenuFolderEdit,
            Qt::QueuedConnection);
    m_cards.push_back(std::move(card));
}

void PipelineCardPage::reloadPipelineCards()
{
    clearCards();
    const std::string session = activeSessionKey();
    if (!session.empty()) {
        // The rows belong to this method and each is deleted once its card is built, so a card
        // must not hold on to the record it was given. Without an active session no card is made
        // and the layout shows a notice instead.
        std::vector<PipelineRecord*> rows = selectPipelinesBySessionKey(session);
        for (PipelineRecord* row : rows) {
            addPipelineCard(*row);
            delete row;
        }
    }
    layoutPipelineCards();
}

void PipelineCardPage::layoutPipelineCards()
{
    m_row = 0;
    m_column = 0;
    // removeItem does not delete the spacer, so the same object can be added again after the loop.
    m_grid->removeItem(m_spacer);
    const int columns = std::max(1, m_columnCount);
    int shown = 0;
    // Walks from the back, so the card added last takes the first cell.
    for (auto it = m_cards.rbegin(); it != m_cards.rend(); ++it) {
        oxel_gui::PipelineFolder* card = it->get();
        // Cards that do not match leave the grid as well, so the matching ones close up without
        // gaps. An empty search text matches every card; otherwise part of the name is enough, in
        // either case.
        m_grid->removeWidget(card);
        const bool match = m_searchText.isEmpty() || card->getPipelineName().contains(m_searchText, Qt::CaseInsensitive);
        if (!match) {
            card->setVisible(false);
            continue;
        }
        m_grid->addWidget(card, m_row, m_column, Qt::AlignTop | Qt::AlignLeft);
        card->setVisible(true);
        ++shown;
        if (++m_column == columns) {
            ++m_row;
            m_column = 0;
        }
    }
    m_grid->addItem(m_spacer, m_row, m_column, Qt::AlignTop | Qt::AlignLeft);
    m_cardContainer->update();

    // A row that is just full has already moved m_row on, so only a started row adds one. With 5
    // columns, 7 cards end at row 1, column 2 and use 2 rows; 10 cards end at row 2, column 0 and
    // also use 2.
    const int rowsUsed = m_row + (m_column != 0 ? 1 : 0);
    QScrollBar* bar = m_scrollArea->verticalScrollBar();
    // When everything fits, the view goes back to the top before the bar is switched off; a
    // leftover offset would hide the first row with no bar to return by.
    if (rowsUsed <= m_rowsThatFit) {
        bar->setValue(0);
        m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        bar->setEnabled(false);
    } else {
        m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        bar->setEnabled(true);
    }
    // Limits the area to its columns, for example 5 * 353 = 1765 pixels.
    m_scrollArea->setMaximumWidth(columns * kScrollColumnWidth);

    // The notices are centred on the whole screen.
    const QRect screenRect = m_parts.host->rect();
    if (shown > 0) {
        m_emptyWidget->hide();
        m_noResultsWidget->hide();
        m_searchBox->show();
        m_scrollArea->show();
        m_createButton->show();
    } else if (m_searchText.isEmpty()) {
        // No card and no search text means there is nothing to search, so the search box goes too,
        // and the notice's own button replaces the create button.
        m_noResultsWidget->hide();
        m_emptyWidget->centerIn(screenRect);
        m_emptyWidget->show();
        m_emptyWidget->raise();
        m_searchBox->hide();
        m_createButton->hide();
    } else {
        m_emptyWidget->hide();
        m_noResultsWidget->centerIn(screenRect);
        m_noResultsWidget->show();
        m_noResultsWidget->raise();
        // The search box has to stay within reach here, as changing its text is the way out of an
        // empty result.
        m_searchBox->show();
    }
    // Only the search's own lock is ended here.
    if (m_searchLocked) {
        m_searchLocked = false;
        lock(false);
        m_parts.notices->hide();
        QApplication::processEvents();
    }
}

void PipelineCardPage::runSearch()
{
    // The count is that of the cards still loaded from the last build. The flag must be set before
    // the reload, because the layout at the end of the reload reads it to release the lock and
    // hide the notice.
    if (m_cards.size() >= kSearchLockCards) {
        notify(QStringLiteral("Searching..."), -1, true);
        lock(true);
        m_searchLocked = true;
        // The reload below does not return to the event loop, so pending events are handled now to
        // let the notice and lock appear first.
        QApplication::processEvents();
    }
    reloadPipelineCards();
}

// The card menu ---------------------------------------------------------------

void PipelineCardPage::slotFolderChecked(std::string pipeline_key)
{
    // With Ctrl held the other cards keep their state, which allows several checked cards;
    // otherwise only the card with this key stays checked.
    if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
        return;
    for (const auto& card : m_cards)
        card->setChecked(card->getPipelineKey() == pipeline_key);
}

void PipelineCardPage::showMenuFolderEdit(std::string pipeline_key, int order_id)
{
    // The key is taken by value, so it remains usable after a menu entry has destroyed the card it
    // came from. A negative answer from the menu runs nothing.
    slotFolderChecked(pipeline_key);
    const int chosen = m_cardMenu->execAt(QCursor::pos());
    if (chosen >= 0)
        runCardMenuEntry(chosen, pipeline_key, order_id);
}

void PipelineCardPage::runCardMenuEntry(int entry, const std::string& pipeline_key, int order_id)
{
    switch (entry) {
    case MenuOpen:
        m_parts.editor->slotShowNodeEditor(pipeline_key);
        break;
    case MenuRename:
        // Rename needs the card itself and finds it by index, while the other entries work by key.
        // An index outside m_cards is ignored.
        if (order_id >= 0 && order_id < static_cast<int>(m_cards.size()))
            renamePipeline(m_cards[order_id]);
        break;
    case MenuDelete:
        removePipeline(pipeline_key);
        break;
    case MenuDuplicate:
        duplicatePipeline(pipeline_key);
        break;
    case MenuExport:
        m_parts.exchange->exportCard(pipeline_key);
        break;
    case MenuMove:
        m_parts.exchange->moveCard(pipeline_key);
        break;
    default:
        break;
    }
}

// Card operations ------------------------------------------------------------

QString PipelineCardPage::nameRefusal(const QString& name, const std::string& exceptKey) const
{
    // An empty answer means the name is accepted. The form of the name is checked before its use
    // in the active session; exceptKey leaves one pipeline out of that check, so a rename does not
    // collide with itself.
    if (!isValidPipelineName(name))
        return QStringLiteral("Invalid Name");
    return pipelineNameUseText(pipelineNameUse(name.toStdString(), activeSessionKey(), exceptKey));
}

void PipelineCardPage::slotCreateNewPipeline()
{
    if (!m_newPipelineWizard)
        return;
    // The lock covers the whole run of the wizard, including the creation started by its finished
    // signal.
    lock(true);
    m_newPipelineWizard->run();
    lock(false);
}

void PipelineCardPage::createPipelineFromWizard()
{
    const QString name = m_namePage->getPipelineName();
    const QString refusal = nameRefusal(name, std::string());
    if (!refusal.isEmpty()) {
        notify(refusal, 3000);
        return;
    }
    // The returned row is owned here; null means that the insert failed, and the grid is left as
    // it was.
    std::unique_ptr<PipelineRecord> row(
        insertPipeline(name.toStdString(), m_namePage->getPurpose().toStdString(), activeSessionKey()));
    if (!row) {
        notify(QStringLiteral("Pipeline could not be created."), 3000);
        return;
    }
    // Appending is enough, without a reload: the layout starts from the back, so the new card
    // comes first. If a search text is set that the name does not contain, the card stays hidden.
    addPipelineCard(*row);
    layoutPipelineCards();
}

void PipelineCardPage::renamePipeline(const std::shared_ptr<oxel_gui::PipelineFolder>& card)
{
    if (!card)
        return;
    // Locked only while the dialog is open, so the notices further down appear on an unlocked
    // screen.
    lock(true);
    QApplication::processEvents();
    const int answer = m_inputDialog->run(QStringLiteral("Rename"), QStringLiteral("Enter a new Pipeline name"),
                                          card->getPipelineName(), false);
    QString text = m_inputDialog->text();
    lock(false);
    if (answer != 1)
        return;
    // Blanks are removed rather than refused: "my pipe" becomes "mypipe", and the user is told
    // after the rename. Other white space is left to nameRefusal.
    const bool hadBlanks = text.contains(QLatin1Char(' '));
    text.remove(QLatin1Char(' '));
    // Compared after the blanks are gone, so entering "a b" for a card named "ab" changes nothing
    // and shows no message.
    if (text.isEmpty() || text == card->getPipelineName())
        return;
    const QString refusal = nameRefusal(text, card->getPipelineKey());
    if (!refusal.isEmpty()) {
        notify(refusal, 3000);
        return;
    }
    card->setPipelineName(text, true);
    if (hadBlanks)
        notify(blanksDroppedText(text), 3000);
}

void PipelineCardPage::duplicatePipeline(const std::string& pipeline_key)
{
    lock(true);
    QApplication::processEvents();
    // The source is read before the dialog opens; its name is the suggestion, and its purpose and
    // graph go into the copy. Each early return from here on has to release the lock.
    std::unique_ptr<PipelineRecord> source(selectPipelineByKey(pipeline_key));
    if (!source) {
        notify(QStringLiteral("Duplication failed"), 2000);
        lock(false);
        return;
    }
    const int answer = m_inputDialog->run(QStringLiteral("Pipeline Name"), QStringLiteral("Enter a new Pipeline name"),
                                          QString::fromStdString(source->name), false);
    if (answer != 1) {
        lock(false);
        return;
    }
    QString name = m_inputDialog->text();
    const bool hadBlanks = name.contains(QLatin1Char(' '));
    name.remove(QLatin1Char(' '));
    // Unlike in a rename, keeping the suggested name is refused here, since the copy needs a name
    // of its own.
    if (name.isEmpty() || name.toStdString() == source->name) {
        notify(QStringLiteral("Invalid Name"), 2000);
        lock(false);
        return;
    }
    // No key is excepted, so the source's own name counts as taken too.
    const QString refusal = nameRefusal(name, std::string());
    if (!refusal.isEmpty()) {
        notify(refusal, 3000);
        lock(false);
        return;
    }
    notify(QStringLiteral("Duplicating Pipeline"), -1, true);
    lock(true);
    clearCards();
    bool ok = false;
    // The source row holds the session's id, but insertPipeline wants its key. The copy goes into
    // the source's session; if that session is not found, nothing is inserted and ok stays false.
    std::unique_ptr<SessionRecord> session(selectSessionById(source->session_id));
    if (session) {
        std::unique_ptr<PipelineRecord> copy(insertPipeline(name.toStdString(), source->purpose, session->key));
        if (copy) {
            // insertPipeline takes no graph, so the data is filled in by a second write, which
            // counts as done when at least one row changed.
            copy->pipeline_data = source->pipeline_data;
            ok = updatePipeline(copy.get()) > 0;
            // No copy without its graph.
            if (!ok)
                deletePipeline(copy->key);
        }
        m_parts.editor->closeOpenPipeline();
    }
    // Runs on failure too, since the cards were cleared above and have to come back.
    reloadPipelineCards();
    lock(false);
    if (ok && hadBlanks)
        notify(QStringLiteral("Pipeline is duplicated\n") + blanksDroppedText(name), 3000);
    else
        notify(ok ? QStringLiteral("Pipeline is duplicated") : QStringLiteral("Duplication failed"), 2000);
}

void PipelineCardPage::removePipeline(const std::string& pipeline_key)
{
    auto* box = wxDialogQuestionBox::instance();
    const int answer = box->run(QStringLiteral("Delete Pipeline"), QStringLiteral("Do you really want to delete this pipeline?"),
                                QStringLiteral("Delete"), QStringLiteral("Cancel"),
                                IconRegistry::instance()->signDeletePixmap());
    // Any answer but 1 leaves the pipeline and the cards alone.
    if (answer != 1)
        return;
    notify(QStringLiteral("Deleting Pipeline"), -1, true);
    lock(true);
    // The cards go before the row does, so none is left standing for a deleted pipeline.
    clearCards();
    const bool ok = deletePipeline(pipeline_key);
    // Called whether or not the delete worked, and without comparing keys, before the grid is
    // rebuilt.
    m_parts.editor->closeOpenPipeline();
    // Reads storage again, so after a failed delete the pipeline's card is back in the grid.
    reloadPipelineCards();
    lock(false);
    notify(ok ? QStringLiteral("Pipeline is deleted") : QStringLiteral("Pipeline could not be deleted"), 2000);
}

} // namespace oxel_train_gui
