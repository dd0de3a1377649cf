/*
 * Lays out the pipeline screen and drives its lifecycle. The constructor fills m_parts, the struct
 * that the parts are built from: notices first, then the stacked card page and editor page, then
 * custom nodes, run, export and import. Afterwards the screen mostly passes events on: sizes and
 * reloads go to the card page, logging out and quitting go to the run. Showing the screen under
 * another session, like logging out, saves and closes the open pipeline and returns to the cards.
 * The order of building and tearing down matters, since parts reach each other through m_parts.
 */
#include "pipeline/editor/screen/PipelineScreen.h"

#include "core/Log.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "datasets/formats/ActiveSession.h"
#include "pipeline/editor/PipelineGraphModel.h"
#include "pipeline/editor/screen/PipelineCardPage.h"
#include "pipeline/editor/screen/PipelineCustomNodes.h"
#include "pipeline/editor/screen/PipelineEditorPage.h"
#include "pipeline/editor/screen/PipelineExchangeFlows.h"
#include "pipeline/editor/screen/PipelineImportFlow.h"
#include "widgets/wxIconButton.h"

#include <nodes/ConnectionStyle>
#include <nodes/FlowViewStyle>
#include <nodes/NodeStyle>

#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace oxel_train_gui {

namespace {

// The library's styles are process-wide; set them once.
void setEditorStyles()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QtNodes::FlowViewStyle::setStyle(QStringLiteral(
        R"({"FlowViewStyle": {"BackgroundColor": "black", "FineGridColor": "#1A1D21", "CoarseGridColor": "#1A1D21"}})"));
    QtNodes::ConnectionStyle::setConnectionStyle(QStringLiteral(
        R"({"ConnectionStyle": {"ConstructionColor": "white", "NormalColor": "white",)"
        R"( "SelectedColor": [5, 118, 185], "SelectedHaloColor": [5, 118, 185], "HoveredColor": "blue",)"
        R"( "LineWidth": 2.0, "ConstructionLineWidth": 2.0, "PointDiameter": 5.0, "UseDataDefinedColors": false}})"));
    QtNodes::NodeStyle::setNodeStyle(QStringLiteral(
        R"({"NodeStyle": {"NormalBoundaryColor": "#36393C", "SelectedBoundaryColor": "#0576B9",)"
        R"( "GradientColor0": "#36393C", "GradientColor1": "#36393C", "GradientColor2": "#36393C",)"
        R"( "GradientColor3": "#36393C", "ShadowColor": "#b4141414", "FontColor": [220, 220, 220],)"
        R"( "FontColorFaded": [150, 150, 150], "ConnectionPointColor": "#E0E0E0",)"
        R"( "FilledConnectionPointColor": [5, 118, 185], "WarningColor": [255, 255, 0],)"
        R"( "ErrorColor": [255, 0, 0], "PenWidth": 1.0, "HoveredPenWidth": 2.5,)"
        R"( "ConnectionPointDiameter": 8.0, "Opacity": 0.95}})"));
}

} // namespace

// Pages are created before the parts that follow, and m_parts is only complete once the import
// flow is set. A part built early must therefore not expect the later pointers in its own
// constructor.
PipelineScreen::PipelineScreen(QWidget* parent, ImagesetDownloader imagesetDownloader) : PipelineScreenBase(parent)
{
    m_parts.host = this;
    // Created and relayed ahead of the other parts, so a notice given while they are being built
    // already has its way out through this screen.
    m_parts.notices = new PipelineNotices(this);
    relayNotices();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_parts.pages = new QStackedWidget(this);
    m_parts.pages->setObjectName(QStringLiteral("widgetMain"));
    m_parts.pages->setStyleSheet(QStringLiteral("#widgetMain { background-color: #222529; }"));
    outer->addWidget(m_parts.pages);
    m_parts.cards = new PipelineCardPage(m_parts, m_parts.pages);
    m_parts.editor = new PipelineEditorPage(m_parts, m_parts.pages);
    // The order fixes the page numbers: cards are 0 and the editor is 1. The setCurrentIndex(0)
    // calls in this class rely on it.
    m_parts.pages->addWidget(m_parts.cards);
    m_parts.pages->addWidget(m_parts.editor);

    // Lets std::string arguments travel through queued signal connections, which need a registered
    // type to copy them.
    qRegisterMetaType<std::string>("std::string");
    // Runs before buildPage(), so what the editor creates starts out with these styles.
    setEditorStyles();
    // Built in this order, so the screen's dialogs stack up as they always did.
    m_parts.editor->buildPage();
    m_parts.cards->buildPage();
    m_parts.cards->buildNewPipelineWizard();
    m_parts.customNodes = new PipelineCustomNodes(m_parts);
    m_parts.cards->buildCardMenu();
    m_parts.editor->buildInfoDialog();
    m_parts.run = new PipelineRun(m_parts, std::move(imagesetDownloader));
    m_parts.exchange = new PipelineExchangeFlows(m_parts);
    m_parts.importFlow = new PipelineImportFlow(m_parts);

    PipelineEditorPage* editor = m_parts.editor;
    // The key is looked up at the click, not when connecting, because the open pipeline changes
    // over time. With none open, an empty key is passed on.
    connect(editor->moveButton(), &QPushButton::clicked, m_parts.exchange, [this, editor] {
        m_parts.exchange->movePipelineToAudit(editor->openPipeline() ? editor->openPipeline()->key : std::string());
    });
    connect(m_parts.cards->importButton(), &QPushButton::clicked, m_parts.importFlow,
            &PipelineImportFlow::runImportWizard);
    editor->connectStoring();
    // The last child, so the last to go: every part may tell through it up to its end.
    m_parts.notices->setParent(nullptr);
    // Setting the same parent again would change nothing, hence the detour through null.
    // Re-parenting appends to the child list, and QObject deletes its children from the front of
    // that list.
    m_parts.notices->setParent(this);

    consoleLog("PipelineScreen initialized", 0);
}

PipelineScreen::~PipelineScreen()
{
    // Needs the card page alive, so it comes before the pages are deleted.
    m_parts.cards->clearCards();
    // The pages go first: the editor's view before the model that owns its
    // scene, the new-pipeline page before its wizard.
    delete m_parts.pages;
    // Both pages are children of the stack and went with it, so the pointers to them are cleared
    // as well.
    m_parts.pages = nullptr;
    m_parts.cards = nullptr;
    m_parts.editor = nullptr;
}

void PipelineScreen::relayNotices()
{
    PipelineNotices* n = m_parts.notices;
    n->relayTo(this);
    connect(n, &PipelineNotices::signalGoToPredictionScreen, this, &PipelineScreen::signalGoToPredictionScreen);
}

// Leaves 76 pixels free to the left and above, and 72 below. A parent of 1000 x 800 gives a screen
// of 924 x 652. Without a parent the size stays as it is.
void PipelineScreen::resizeToParent()
{
    move(76, 76);
    if (QWidget* parent = parentWidget())
        resize(parent->width() - 76, parent->height() - 148);
    // size() is read after the resize, so the cards are fitted to the new measures.
    m_parts.cards->fitTo(size());
}

// The flag is ignored: the cards are reloaded even if the screen was already the current one.
void PipelineScreen::activate(bool)
{
    m_parts.cards->reloadPipelineCards();
}

void PipelineScreen::slotOnLogOut()
{
    m_parts.run->stopForLogOut();
    // The open pipeline is the session's: kept as it stands, then closed.
    m_parts.editor->saveOpenGraph(false, false);
    m_parts.editor->closeOpenPipeline();
    // Must follow the save above, which would otherwise find an emptied graph to store.
    m_parts.editor->graphModel()->clear();
    m_parts.pages->setCurrentIndex(0);
    m_parts.customNodes->forgetCustomNodes();
}

void PipelineScreen::slotOnApplicationQuit()
{
    m_parts.run->stopForQuit();
}

void PipelineScreen::resizeEvent(QResizeEvent* event)
{
    m_parts.cards->resizeContainer(event->size());
    PipelineScreenBase::resizeEvent(event);
}

// With session "A" shown last, a show under "B" saves and closes A's pipeline and returns to the
// cards, while another show under "A" leaves the editor open. The remembered name starts empty, so
// the first named session counts as a change. Without a session key nothing is closed and the name
// is kept.
void PipelineScreen::showEvent(QShowEvent* event)
{
    const ActiveSession session = activeSession();
    const QString name = QString::fromStdString(session.name);
    if (!session.key.empty() && name != m_shownSessionName) {
        m_parts.editor->saveOpenGraph(false, false);
        m_parts.editor->closeOpenPipeline();
        m_parts.pages->setCurrentIndex(0);
        m_shownSessionName = name;
    }
    // The server's lists for the nodes, once signed in to a server.
    if (!LoginState.token.empty() && !g_settings.base_url.empty())
        m_parts.customNodes->fetchCustomNodes();
    PipelineScreenBase::showEvent(event);
}

} // namespace oxel_train_gui
