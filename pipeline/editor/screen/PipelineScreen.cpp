#include "pipeline/editor/screen/PipelineScreen.h"

#include "core/Fonts.h"
#include "core/Log.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "datasets/formats/ActiveSession.h"
#include "pipeline/editor/BurgerMenu.h"
#include "pipeline/editor/BurgerMenuArrowIndicator.h"
#include "pipeline/editor/Custom_Graphics_View.h"
#include "pipeline/editor/GraphDocument.h"
#include "pipeline/editor/PipelineChecks.h"
#include "pipeline/editor/PipelineGraphModel.h"
#include "pipeline/editor/PipelineSave.h"
#include "pipeline/editor/nodes/NodeRegistry.h"
#include "pipeline/editor/screen/PipelineExchangeFlows.h"
#include "pipeline/editor/screen/PipelineOpening.h"
#include "pipeline/exchange/AddNewPipelineName.h"
#include "pipeline/exchange/PipelineFolder.h"
#include "pipeline/exchange/PipelineNames.h"
#include "pipeline/exchange/customnode/CustomNodeCreateWizard.h"
#include "storage/SessionRows.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxDialogQuestionBox.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxImage.h"
#include "widgets/wxInformationDialog.h"
#include "widgets/wxMenu.h"
#include "widgets/wxSearchBox.h"
#include "widgets/wxVirtualWizard.h"
#include "widgets/FileDialogs.h"

#include <nodes/ConnectionStyle>
#include <nodes/FlowScene>
#include <nodes/FlowViewStyle>
#include <nodes/NodeStyle>

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <QMouseEvent>

#include <exception>
#include <functional>
#include <stdexcept>

namespace oxel_train_gui {

namespace {

// A label that acts on a left click released over it.
class PressLabel : public QLabel
{
public:
    PressLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
        : QLabel(text, parent), m_onClick(std::move(onClick))
    {
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

constexpr int kCardColumnWidth = 360;
constexpr int kCardRowHeight = 213;
constexpr int kRowsReserve = 330;
constexpr int kScrollColumnWidth = 353;
constexpr int kSearchLockCards = 11;

QString askSavePath(QWidget* parent, const QString& proposed)
{
    return oxel_gui::chooseSaveFile(parent, QStringLiteral("Save Pipeline Image"), proposed,
                                    QStringLiteral("PNG Image (*.png);;JPEG Image (*.jpg)"));
}

PipelineScreen::SavePathChooser& savePathChooser()
{
    static PipelineScreen::SavePathChooser chooser = askSavePath;
    return chooser;
}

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

QFont titleFont()
{
    return loadInterFonts()->interFontFamily(57, 18);
}

QString iconPath(const char* file)
{
    return QStringLiteral(":/Main/Assets/Icons/Pipeline/") + QLatin1String(file);
}

QPushButton* editorButton(QWidget* parent, const QString& text, const QString& icon, const QSize& size,
                          const QString& sheet)
{
    auto* button = new QPushButton(QIcon(icon), text, parent);
    button->setFixedSize(size);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(sheet);
    return button;
}

} // namespace

void PipelineScreen::setSavePathChooser(SavePathChooser chooser)
{
    savePathChooser() = chooser ? std::move(chooser) : SavePathChooser(askSavePath);
}

PipelineScreen::PipelineScreen(QWidget* parent, ImagesetDownloader imagesetDownloader)
    : PipelineScreenBase(parent), m_imagesetDownloader(std::move(imagesetDownloader))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_pageStack = new QStackedWidget(this);
    m_pageStack->setObjectName(QStringLiteral("widgetMain"));
    m_pageStack->setStyleSheet(QStringLiteral("#widgetMain { background-color: #222529; }"));
    outer->addWidget(m_pageStack);
    m_cardPage = new QWidget(m_pageStack);
    m_cardPage->setObjectName(QStringLiteral("widgetPageFolders"));
    m_cardPage->setStyleSheet(QStringLiteral("#widgetPageFolders { background-color: #222529; }"));
    m_editorPage = new QWidget(m_pageStack);
    m_editorPage->setObjectName(QStringLiteral("MainNodeEditor"));
    m_pageStack->addWidget(m_cardPage);
    m_pageStack->addWidget(m_editorPage);

    qRegisterMetaType<std::string>("std::string");
    setEditorStyles();
    buildEditorPage();
    buildCardPage();

    m_namePage = new oxel_gui::AddNewPipelineName(nullptr);
    m_newPipelineWizard = new oxel_gui::wxVirtualWizard(this);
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
    connect(m_newPipelineWizard, &oxel_gui::wxVirtualWizard::finished, this,
            [this](QStackedWidget*) { createPipelineFromWizard(); });
    connect(m_newPipelineWizard, &oxel_gui::wxVirtualWizard::slotRequestLockScreen, this,
            &PipelineScreen::signalRequestLockScreen);

    // The palette's "Add Custom Node" opens the creation wizard.
    m_customNodeWizard = new oxel_gui::CustomNodeCreateWizard(this);
    connect(m_customNodeWizard, &oxel_gui::CustomNodeCreateWizard::signalDisplayNotification, this,
            [this](QString text, bool progress, int duration, QString text2) {
                emit signalDisplayNotification(text, progress, duration, text2);
            });
    connect(m_customNodeWizard, &oxel_gui::CustomNodeCreateWizard::signalHideNotification, this,
            &PipelineScreen::signalHideNotification);
    connect(m_customNodeWizard, &oxel_gui::CustomNodeCreateWizard::signalRequestLockScreen, this,
            &PipelineScreen::signalRequestLockScreen);
    if (auto* add = m_palette->findChild<QPushButton*>(QStringLiteral("addCustomNodeButton")))
        connect(add, &QPushButton::clicked, this, &PipelineScreen::startAddCustomNode);
    buildCustomNodeParts();

    m_cardMenu = new oxel_gui::wxMenu(this);
    m_cardMenu->setFixedWidth(260);
    const QString menuIcons = QStringLiteral(":/Icons/Assets/Icons/Gallery/EditMenu/");
    m_cardMenu->addIconAction(QStringLiteral("Open"), QIcon(menuIcons + "ic_open.svg"), true);
    m_cardMenu->addIconAction(QStringLiteral("Rename"), QIcon(menuIcons + "ic_rename.svg"), true);
    m_cardMenu->addIconAction(QStringLiteral("Delete"), QIcon(menuIcons + "ic_delete.svg"), true);
    m_cardMenu->addIconAction(QStringLiteral("Duplicate"), QIcon(*IconRegistry::instance()->duplicatePixmap()), true);
    m_cardMenu->addIconAction(QStringLiteral("Export to local"),
                              QIcon(QStringLiteral(":/Icons/Assets/Icons/Session/export.svg")), true);
    m_cardMenu->addIconAction(QStringLiteral("Move to OxelAudit"), QIcon(iconPath("ic_deploy_enabled.svg")), true);

    m_inputDialog = new oxel_gui::wxDialogInput(this);
    m_infoDialog = new oxel_gui::dialogInfo(this);
    buildRunParts();

    m_exchange = new PipelineExchangeFlows(this);
    connect(m_exchange, &PipelineExchangeFlows::signalDisplayNotification, this,
            qOverload<QString, bool, int, QString>(&PipelineScreen::signalDisplayNotification));
    connect(m_exchange, &PipelineExchangeFlows::signalDisplayNotificationWithPercentage, this,
            &PipelineScreen::signalDisplayNotificationWithPercentage);
    connect(m_exchange, &PipelineExchangeFlows::signalHideNotification, this, &PipelineScreen::signalHideNotification);
    connect(m_exchange, &PipelineExchangeFlows::signalRequestLockScreen, this, &PipelineScreen::signalRequestLockScreen);
    if (auto* move = m_editorPage->findChild<QPushButton*>(QStringLiteral("movePipelineButton")))
        connect(move, &QPushButton::clicked, this, [this] {
            m_exchange->movePipelineToAudit(m_openPipeline ? m_openPipeline->key : std::string());
        });
    connect(m_importButton, &QPushButton::clicked, m_exchange, &PipelineExchangeFlows::runImportWizard);

    // Graph changes are stored at once, but only once the graph is in.
    auto store = [this] {
        if (m_graphLoaded)
            saveOpenGraph(true, false);
    };
    connect(m_graph.get(), &PipelineGraphModel::connectionCreated, this, store);
    connect(m_graph.get(), &PipelineGraphModel::connectionDeleted, this, store);
    connect(m_graph.get(), &PipelineGraphModel::nodeCreated, this, store);
    connect(m_graph.get(), &PipelineGraphModel::nodeDeleted, this, store);
    connect(m_graph.get(), &PipelineGraphModel::nodeUpdated, this, store);

    consoleLog("PipelineScreen initialized", 0);
}

PipelineScreen::~PipelineScreen()
{
    clearCards();
    // The view goes with the page before the model that owns its scene.
    delete m_pageStack;
    m_pageStack = nullptr;
    delete m_namePage;
}

void PipelineScreen::buildEditorPage()
{
    m_graph = std::make_unique<PipelineGraphModel>(registerNodeModels());
    m_view = new Custom_Graphics_View(&m_graph->scene(), m_editorPage);
    m_view->setGraphModel(m_graph.get());
    m_palette = new BurgerMenu(m_editorPage);
    m_palette->setMenuWidth(225);
    fillPalette();

    auto* page = new QVBoxLayout(m_editorPage);
    page->setContentsMargins(30, 30, 30, 0);
    page->setSpacing(0);

    auto* top = new QHBoxLayout;
    auto* title = new oxel_gui::wxTextButton(m_editorPage, QStringLiteral("Pipeline Editor"), Qt::AlignLeft,
                                             QStringLiteral("white"));
    title->setObjectName(QStringLiteral("editorTitle"));
    title->setFont(titleFont());
    title->setFixedHeight(40);
    connect(title, &QPushButton::released, this, &PipelineScreen::slotShowFolderView);
    top->addWidget(title);
    top->addStretch();
    auto* run = editorButton(m_editorPage, QStringLiteral("Run Pipeline"), iconPath("play.svg"), QSize(202, 44),
                             QStringLiteral("QPushButton { color: #43BD43; border: 1px solid #43BD43; "
                                            "background-color: rgba(49, 52, 55, 1); border-radius: 4px; }"));
    run->setObjectName(QStringLiteral("runPipelineButton"));
    connect(run, &QPushButton::clicked, this, &PipelineScreen::runPipeline);
    top->addWidget(run);
    top->addSpacing(20);
    auto* move = editorButton(m_editorPage, QStringLiteral("Move to OxelAudit"), iconPath("ic_deploy_enabled.svg"),
                              QSize(202, 44),
                              QStringLiteral("QPushButton { color: rgba(189, 189, 189, 1); border: 1px solid "
                                             "rgba(189, 189, 189, 1); background-color: transparent; "
                                             "border-radius: 4px; }"));
    move->setObjectName(QStringLiteral("movePipelineButton"));
    move->setStyleSheet(deployButtonStyle(false));
    connect(m_view, &Custom_Graphics_View::sceneTopologyChanged, this, &PipelineScreen::slotUpdateDeployButtonStyle);
    top->addWidget(move);
    top->addStretch();
    page->addLayout(top);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new oxel_gui::wxImage(m_editorPage, QPixmap(QStringLiteral(":/Main/Assets/Icons/Main/pipeline.svg")), 30, 30));
    nameRow->addSpacing(10);
    m_pipelineNameLabel = new oxel_gui::wxTextButton(m_editorPage, QStringLiteral("Pipeline Name"), Qt::AlignLeft,
                                                     QStringLiteral("white"));
    m_pipelineNameLabel->setObjectName(QStringLiteral("pipelineNameLabel"));
    m_pipelineNameLabel->setFont(loadInterFonts()->interFontFamily(57, 10));
    m_pipelineNameLabel->setFixedHeight(20);
    nameRow->addWidget(m_pipelineNameLabel);
    nameRow->addStretch();
    auto* shot = editorButton(m_editorPage, QStringLiteral("Screenshot"),
                              QStringLiteral(":/Icons/Assets/Icons/ic_camera_screenshot.svg"), QSize(120, 30),
                              QStringLiteral("QPushButton { color: white; background-color: transparent; border: none; }"));
    shot->setObjectName(QStringLiteral("screenshotButton"));
    connect(shot, &QPushButton::clicked, this, &PipelineScreen::exportGraphImage);
    nameRow->addWidget(shot);
    page->addLayout(nameRow);
    page->addSpacing(10);

    auto* work = new QHBoxLayout;
    work->addWidget(m_palette);
    work->addSpacing(10);
    work->addWidget(m_view, 1);
    page->addLayout(work, 1);

    m_editorPage->setStyleSheet(QStringLiteral(
        "#MainNodeEditor { background-color: #222529; }"
        "BurgerMenu { background-color: #1a1d21; border-radius: 4px; }"
        "BurgerMenu QPushButton, BurgerButton { background-color: #1a1d21; color: #BDBDBD; }"
        "BurgerMenu QPushButton:hover, BurgerButton:hover { background-color: #36393C; }"
        "BurgerMenu QPushButton:checked { background-color: #106EBE; }"
        "BurgerMenu QPushButton:checked:hover { background-color: #3480D2; }"));
}

void PipelineScreen::fillPalette()
{
    struct Entry
    {
        const char* label;
        const char* icon;
    };
    struct Section
    {
        const char* title;
        std::vector<Entry> entries;
    };
    const Section sections[] = {
        {"I/O", {{"Source Imageset", "image.svg"}, {"Output Imageset", "output_imageset.svg"}}},
        {"AI MODELS",
         {{"Detection Model", "ic_model_detection.svg"},
          {"Classification Model", "ic_model_classification.svg"},
          {"Semseg Model", "ic_model_semseg.svg"},
          {"Anomaly Model", "ic_model_anomaly.svg"}}},
        {"BRANCHING",
         {{"State Condition", "ic_pipeline_state condition.svg"},
          {"Fork", "ic_pipeline_fork.svg"},
          {"End Branch", "ic_pipeline_end_branch.svg"},
          {"Serial Number Branch", "ic_serial number.svg"}}},
        {"PREDICTIONS",
         {{"Size Filter", "ic_size_filter.svg"},
          {"Position Filter", "ic_position_filter.svg"},
          {"Rotation Filter", "ic_rotation_filter.svg"},
          {"Prediction Crop", "crop2.svg"}}},
        {"OCR", {{"OCR Readout (BETA)", "ocr_read out.svg"}, {"String Filter", "ic_string_filter.svg"}}},
        {"IMAGE PROCESSING",
         {{"Resize (Scale)", "resize.svg"},
          {"Resize (Set Resolution)", "resize_resolution.svg"},
          {"Crop", "crop_edge.svg"},
          {"Flip", "flip.svg"},
          {"Rotate", "rotate.svg"},
          {"Shift", "shift.svg"},
          {"Convert to Grayscale", "greyscale.svg"},
          {"Invert Color", "invert_color.svg"},
          {"Median Filter", "median_filter.svg"}}},
    };
    for (const Section& section : sections) {
        m_palette->addSection(QLatin1String(section.title));
        for (const Entry& e : section.entries)
            m_palette->addMenuAction(QIcon(iconPath(e.icon)), QLatin1String(e.label), QString());
    }
    auto* addRow = new QWidget;
    auto* row = new QHBoxLayout(addRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* plus = new oxel_gui::wxIconButton(addRow, *IconRegistry::instance()->circlePlusGreenIcon(), 2, QSize(24, 24));
    plus->setObjectName(QStringLiteral("addCustomNodeButton"));
    plus->setFixedSize(36, 36);
    row->addWidget(plus);
    // The words belong to the button: a click on them adds a node too.
    auto* label = new PressLabel(QStringLiteral("Add Custom Node"), addRow, [plus] { plus->click(); });
    label->setProperty("type", QStringLiteral("add_state_label"));
    label->setCursor(Qt::PointingHandCursor);
    row->addWidget(label);
    row->addStretch();
    m_palette->addCustomWidget(addRow);
    m_palette->addStretch();
    m_addCustomNodeRow = addRow;
}

void PipelineScreen::buildCardPage()
{
    auto* page = new QVBoxLayout(m_cardPage);
    page->setContentsMargins(16, 16, 16, 16);
    page->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(20);
    header->addSpacing(16);
    auto* title = new oxel_gui::wxTextButton(m_cardPage, QStringLiteral("Pipeline Editor"), Qt::AlignLeft,
                                             QStringLiteral("white"));
    title->setFont(titleFont());
    title->setFixedHeight(80);
    header->addWidget(title);
    header->addStretch();
    m_importButton = new oxel_gui::wxIconButton(m_cardPage, QStringLiteral(":/Icons/Assets/Icons/Shared/Import.svg"), 2,
                                                QSize(20, 20));
    m_importButton->setObjectName(QStringLiteral("importPipelineButton"));
    m_importButton->setFixedSize(44, 34);
    m_importButton->setToolTip(QStringLiteral("Import Pipeline"));
    m_importButton->setStyleSheet(QStringLiteral("QPushButton:hover { background-color: rgba(67, 189, 67, 255); }"));
    header->addWidget(m_importButton);
    m_createButton = new oxel_gui::wxButtonGreen(QStringLiteral("Create New Pipeline"), m_cardPage);
    m_createButton->setObjectName(QStringLiteral("createPipelineButton"));
    m_createButton->setFixedSize(180, 40);
    connect(m_createButton, &QPushButton::clicked, this, &PipelineScreen::slotCreateNewPipeline);
    header->addWidget(m_createButton);
    header->addSpacing(16);
    page->addLayout(header);
    page->addSpacing(38);

    auto* searchRow = new QHBoxLayout;
    m_searchBox = new oxel_gui::wxSearchBox(m_cardPage, QSize(24, 24));
    m_searchBox->setFont(loadInterFonts()->interFontFamily(50, 12));
    m_searchBox->setMinimumSize(472, 48);
    m_searchBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    searchRow->addWidget(m_searchBox);
    searchRow->addStretch();
    page->addLayout(searchRow);
    page->addSpacing(14);

    m_scrollArea = new QScrollArea(m_cardPage);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_cardContainer = new QWidget;
    m_cardContainer->setObjectName(QStringLiteral("cardContainer"));
    m_cardContainer->setStyleSheet(QStringLiteral("#cardContainer { background-color: #222529; }"));
    m_grid = new QGridLayout(m_cardContainer);
    m_grid->setContentsMargins(0, 0, 20, 0);
    m_grid->setHorizontalSpacing(30);
    m_grid->setVerticalSpacing(12);
    m_spacer = new QSpacerItem(230, 170, QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_grid->addItem(m_spacer, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    m_scrollArea->setWidget(m_cardContainer);
    page->addWidget(m_scrollArea, 1);

    m_emptyWidget = new oxel_gui::wxFirstActionWidget(
        QStringLiteral("Create New Pipeline"), QStringLiteral("There is no available pipeline yet. Please create a new pipeline."),
        QStringLiteral("Create New Pipeline"), QPixmap(iconPath("pipeline_editor.svg")), true, m_cardPage);
    connect(m_emptyWidget, &oxel_gui::wxFirstActionWidget::signalActionButtonClicked, this,
            &PipelineScreen::slotCreateNewPipeline);
    m_noResultsWidget = new oxel_gui::wxFirstActionWidget(
        QStringLiteral("No Results Found"), QStringLiteral("You may search again with different keywords."), QString(),
        QPixmap(QStringLiteral(":/Icons/Assets/Icons/Search.svg")), false, m_cardPage);
    m_noResultsWidget->hide();

    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(600);
    connect(m_searchBox, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_searchText = text;
        m_searchTimer->start();
    });
    connect(m_searchTimer, &QTimer::timeout, this, &PipelineScreen::runSearch);
    auto* find = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, m_searchBox, [this] { m_searchBox->setFocus(); });
}

void PipelineScreen::notify(const QString& text, int duration, bool progress, const QString& text2)
{
    emit signalDisplayNotification(text, progress, duration, text2);
}

QString PipelineScreen::pipelineNameText() const
{
    return m_pipelineNameLabel->text();
}

// Card page --------------------------------------------------------------

void PipelineScreen::clearCards()
{
    for (const auto& card : m_cards) {
        card->disconnect(this);
        m_grid->removeWidget(card.get());
    }
    m_cards.clear();
}

void PipelineScreen::addPipelineCard(const PipelineRecord& record)
{
    auto card = std::make_shared<oxel_gui::PipelineFolder>(m_cardContainer, record, static_cast<int>(m_cards.size()));
    card->hide();
    connect(card.get(), &oxel_gui::PipelineFolder::signalFolderSelected, this, &PipelineScreen::slotShowNodeEditor);
    connect(card.get(), &oxel_gui::PipelineFolder::signalFolderChecked, this, &PipelineScreen::slotFolderChecked);
    // Queued: a menu entry may destroy the card whose button asked for it.
    connect(card.get(), &oxel_gui::PipelineFolder::signalShowEditMenu, this, &PipelineScreen::showMenuFolderEdit,
            Qt::QueuedConnection);
    m_cards.push_back(std::move(card));
}

void PipelineScreen::reloadPipelineCards()
{
    clearCards();
    const std::string session = activeSessionKey();
    if (!session.empty()) {
        std::vector<PipelineRecord*> rows = selectPipelinesBySessionKey(session);
        for (PipelineRecord* row : rows) {
            addPipelineCard(*row);
            delete row;
        }
    }
    layoutPipelineCards();
}

void PipelineScreen::layoutPipelineCards()
{
    m_row = 0;
    m_column = 0;
    m_grid->removeItem(m_spacer);
    const int columns = std::max(1, m_columnCount);
    int shown = 0;
    for (auto it = m_cards.rbegin(); it != m_cards.rend(); ++it) {
        oxel_gui::PipelineFolder* card = it->get();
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

    const int rowsUsed = m_row + (m_column != 0 ? 1 : 0);
    QScrollBar* bar = m_scrollArea->verticalScrollBar();
    if (rowsUsed <= m_rowsThatFit) {
        bar->setValue(0);
        m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        bar->setEnabled(false);
    } else {
        m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        bar->setEnabled(true);
    }
    m_scrollArea->setMaximumWidth(columns * kScrollColumnWidth);

    if (shown > 0) {
        m_emptyWidget->hide();
        m_noResultsWidget->hide();
        m_searchBox->show();
        m_scrollArea->show();
        m_createButton->show();
    } else if (m_searchText.isEmpty()) {
        m_noResultsWidget->hide();
        m_emptyWidget->centerIn(rect());
        m_emptyWidget->show();
        m_emptyWidget->raise();
        m_searchBox->hide();
        m_createButton->hide();
    } else {
        m_emptyWidget->hide();
        m_noResultsWidget->centerIn(rect());
        m_noResultsWidget->show();
        m_noResultsWidget->raise();
        m_searchBox->show();
    }
    // Only the search's own lock is ended here.
    if (m_searchLocked) {
        m_searchLocked = false;
        lock(false);
        emit signalHideNotification();
        QApplication::processEvents();
    }
}

void PipelineScreen::runSearch()
{
    if (m_cards.size() >= kSearchLockCards) {
        notify(QStringLiteral("Searching..."), -1, true);
        lock(true);
        m_searchLocked = true;
        QApplication::processEvents();
    }
    reloadPipelineCards();
}

void PipelineScreen::slotFolderChecked(std::string pipeline_key)
{
    if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
        return;
    for (const auto& card : m_cards)
        card->setChecked(card->getPipelineKey() == pipeline_key);
}

void PipelineScreen::showMenuFolderEdit(std::string pipeline_key, int order_id)
{
    slotFolderChecked(pipeline_key);
    const int chosen = m_cardMenu->execAt(QCursor::pos());
    if (chosen >= 0)
        runCardMenuEntry(chosen, pipeline_key, order_id);
}

void PipelineScreen::runCardMenuEntry(int entry, const std::string& pipeline_key, int order_id)
{
    switch (entry) {
    case MenuOpen:
        slotShowNodeEditor(pipeline_key);
        break;
    case MenuRename:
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
        m_exchange->exportCard(pipeline_key);
        break;
    case MenuMove:
        m_exchange->moveCard(pipeline_key);
        break;
    default:
        break;
    }
}

// Screen base --------------------------------------------------------------

void PipelineScreen::resizeToParent()
{
    move(76, 76);
    if (QWidget* parent = parentWidget())
        resize(parent->width() - 76, parent->height() - 148);
    m_columnCount = width() / kCardColumnWidth;
    m_rowsThatFit = (height() - kRowsReserve) / kCardRowHeight;
    layoutPipelineCards();
}

void PipelineScreen::activate(bool)
{
    reloadPipelineCards();
}

void PipelineScreen::resizeEvent(QResizeEvent* event)
{
    m_cardContainer->resize(event->size());
    PipelineScreenBase::resizeEvent(event);
}

void PipelineScreen::showEvent(QShowEvent* event)
{
    const ActiveSession session = activeSession();
    const QString name = QString::fromStdString(session.name);
    if (!session.key.empty() && name != m_shownSessionName) {
        saveOpenGraph(false, false);
        closeOpenPipeline();
        m_pageStack->setCurrentIndex(0);
        m_shownSessionName = name;
    }
    // The server's lists for the nodes, once signed in to a server.
    if (!LoginState.token.empty() && !g_settings.base_url.empty())
        fetchCustomNodes();
    PipelineScreenBase::showEvent(event);
}

// Opening and storing --------------------------------------------------------

bool PipelineScreen::saveOpenGraph(bool modified, bool executed)
{
    if (!m_openPipeline || m_storeBlocked)
        return false;
    return savePipelineGraph(m_openPipeline.get(), m_graph->saveText(), modified, executed);
}

void PipelineScreen::setEditorReadOnly(bool readOnly)
{
    m_view->setInteractive(!readOnly);
    m_view->setAcceptDrops(!readOnly);
    m_palette->setEnabled(!readOnly);
}

void PipelineScreen::slotUpdateDeployButtonStyle()
{
    QString error;
    const bool ready = checkBranchTermination(m_graph->saveText(), &error);
    if (auto* move = m_editorPage->findChild<QPushButton*>(QStringLiteral("movePipelineButton")))
        move->setStyleSheet(deployButtonStyle(ready));
}

void PipelineScreen::closeOpenPipeline()
{
    m_openPipeline.reset();
    m_storeBlocked = false;
    setEditorReadOnly(false);
}

void PipelineScreen::slotShowFolderView()
{
    saveOpenGraph(false, false);
    m_pageStack->setCurrentIndex(0);
    closeOpenPipeline();
}

void PipelineScreen::slotShowNodeEditor(std::string pipeline_key)
{
    m_openPipeline.reset(selectPipelineByKey(pipeline_key));
    m_storeBlocked = false;
    setEditorReadOnly(false);
    if (!m_openPipeline)
        return;
    branchNameCounter = 1;
    m_graphLoaded = false;
    m_pageStack->setCurrentIndex(1);

    // A graph that cannot be opened as stored is shown read-only (as far as
    // it loads) and its row is never written from this opening.
    bool failed = false;
    QJsonParseError parseError;
    const QJsonDocument stored = QJsonDocument::fromJson(QByteArray::fromStdString(m_openPipeline->pipeline_data), &parseError);
    QJsonObject document;
    if (parseError.error != QJsonParseError::NoError || !stored.isObject()) {
        failed = true;
    } else {
        document = stored.object();
        renameOldModelNames(&document);
        if (hasOutdatedNodes(document)) {
            notify(QStringLiteral("Pipeline has outdated nodes. Create a new one."), 3000);
            document = QJsonObject();
            m_storeBlocked = true;
        }
    }
    m_graph->clear();
    m_view->setGraphLoading(true);
    // Embedding a node's widget may paint the view at once, before the
    // node has its graphics object; nothing is painted until all are in.
    m_view->setUpdatesEnabled(false);

    QString error;
    try {
        if (!failed && !m_graph->load(document, &error))
            throw std::runtime_error(error.toStdString());
        const std::vector<unsigned> broken = findBrokenStateConditionNodes(document);
        for (unsigned id : broken)
            m_view->removeOutgoingConnections(id, 0);
        if (!broken.empty())
            notify(QStringLiteral("Pipeline has a model which is deleted from the server."), 3000);
        if (failed)
            throw 0;
    } catch (const std::exception& e) {
        failed = true;
        qCritical() << "Error loading graph:" << e.what();
        QMessageBox::critical(this, QStringLiteral("Error"),
                              QStringLiteral("Failed to load graph: %1. Delete the pipeline and create again.")
                                  .arg(QString::fromUtf8(e.what())),
                              QMessageBox::Ok);
    } catch (...) {
        failed = true;
        qCritical() << "An unknown error occurred while loading the graph.";
        QMessageBox::critical(this, QStringLiteral("Error"),
                              QStringLiteral("Corrupted pipeline. Delete the pipeline and create again."), QMessageBox::Ok);
    }
    if (failed) {
        m_showSourceInfo = false;
        m_storeBlocked = true;
    }
    m_view->setUpdatesEnabled(true);
    setEditorReadOnly(m_storeBlocked);

    QtNodes::FlowScene& scene = m_graph->scene();
    scene.update();
    scene.setSceneRect(-500, -400, 1000, 800);
    const std::vector<PipelineGraphModel::NodeId> ids = m_graph->allNodeIds();
    if (!ids.empty()) {
        QRectF bounds;
        for (PipelineGraphModel::NodeId id : ids)
            bounds |= QRectF(m_graph->nodePosition(id), QSizeF(1, 1));
        m_view->centerOn(bounds.center() + QPointF(100, 100));
    } else {
        m_view->centerOn(scene.sceneRect().center());
    }

    m_graphLoaded = true;
    m_view->clearNodeJustRemoved();
    m_pipelineNameLabel->setText(QString::fromStdString(m_openPipeline->name));
    slotUpdateDeployButtonStyle();

    if (m_showSourceInfo) {
        lock(true);
        m_infoDialog->setWarningIcon();
        m_infoDialog->titleLabel->setText(QStringLiteral("Source Image Sets"));
        m_infoDialog->setText(QStringLiteral("Pipeline editor uses image sets from the Raroder Server backend. ") +
                              QStringLiteral("<br> <br>") +
                              QStringLiteral(" If you want to use your local image sets, synchronize them first in the gallery screen."));
        m_infoDialog->exec();
        lock(false);
        m_showSourceInfo = false;
    }
}

// Card operations ------------------------------------------------------------

QString PipelineScreen::nameRefusal(const QString& name, const std::string& exceptKey) const
{
    if (!isValidPipelineName(name))
        return QStringLiteral("Invalid Name");
    return pipelineNameUseText(pipelineNameUse(name.toStdString(), activeSessionKey(), exceptKey));
}

void PipelineScreen::slotCreateNewPipeline()
{
    if (!m_newPipelineWizard)
        return;
    lock(true);
    m_newPipelineWizard->run();
    lock(false);
}

void PipelineScreen::createPipelineFromWizard()
{
    const QString name = m_namePage->getPipelineName();
    const QString refusal = nameRefusal(name, std::string());
    if (!refusal.isEmpty()) {
        notify(refusal, 3000);
        return;
    }
    std::unique_ptr<PipelineRecord> row(
        insertPipeline(name.toStdString(), m_namePage->getPurpose().toStdString(), activeSessionKey()));
    if (!row) {
        notify(QStringLiteral("Pipeline could not be created."), 3000);
        return;
    }
    addPipelineCard(*row);
    layoutPipelineCards();
}

void PipelineScreen::renamePipeline(const std::shared_ptr<oxel_gui::PipelineFolder>& card)
{
    if (!card)
        return;
    lock(true);
    QApplication::processEvents();
    const int answer = m_inputDialog->run(QStringLiteral("Rename"), QStringLiteral("Enter a new Pipeline name"),
                                          card->getPipelineName(), false);
    QString text = m_inputDialog->text();
    lock(false);
    if (answer != 1)
        return;
    text.remove(QLatin1Char(' '));
    if (text.isEmpty() || text == card->getPipelineName())
        return;
    const QString refusal = nameRefusal(text, card->getPipelineKey());
    if (!refusal.isEmpty()) {
        notify(refusal, 3000);
        return;
    }
    card->setPipelineName(text, true);
}

void PipelineScreen::duplicatePipeline(const std::string& pipeline_key)
{
    lock(true);
    QApplication::processEvents();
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
    name.remove(QLatin1Char(' '));
    if (name.isEmpty() || name.toStdString() == source->name) {
        notify(QStringLiteral("Invalid Name"), 2000);
        lock(false);
        return;
    }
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
    std::unique_ptr<SessionRecord> session(selectSessionById(source->session_id));
    if (session) {
        std::unique_ptr<PipelineRecord> copy(insertPipeline(name.toStdString(), source->purpose, session->key));
        if (copy) {
            copy->pipeline_data = source->pipeline_data;
            ok = updatePipeline(copy.get()) > 0;
            // No copy without its graph.
            if (!ok)
                deletePipeline(copy->key);
        }
        closeOpenPipeline();
    }
    reloadPipelineCards();
    lock(false);
    notify(ok ? QStringLiteral("Pipeline is duplicated") : QStringLiteral("Duplication failed"), 2000);
}

void PipelineScreen::removePipeline(const std::string& pipeline_key)
{
    auto* box = wxDialogQuestionBox::instance();
    const int answer = box->run(QStringLiteral("Delete Pipeline"), QStringLiteral("Do you really want to delete this pipeline?"),
                                QStringLiteral("Delete"), QStringLiteral("Cancel"),
                                IconRegistry::instance()->signDeletePixmap());
    if (answer != 1)
        return;
    notify(QStringLiteral("Deleting Pipeline"), -1, true);
    lock(true);
    clearCards();
    const bool ok = deletePipeline(pipeline_key);
    closeOpenPipeline();
    reloadPipelineCards();
    lock(false);
    notify(ok ? QStringLiteral("Pipeline is deleted") : QStringLiteral("Pipeline could not be deleted"), 2000);
}

// Checks ------------------------------------------------------------------------

bool PipelineScreen::checkPipelineForRun()
{
    RunCheckFailure failure;
    if (::checkPipelineForRun(*m_graph, [this](unsigned id) { m_view->shakeNode(id, 1000); }, &failure))
        return true;
    notify(failure.text, failure.durationMs);
    return false;
}

bool PipelineScreen::confirmEndBranches(const QByteArray& graphJson)
{
    QString error;
    if (checkBranchTermination(graphJson, &error))
        return true;
    qDebug() << error;
    lock(true);
    m_infoDialog->setIcon(QPixmap(iconPath("end-branch-illustration.svg")));
    m_infoDialog->titleLabel->setText(QStringLiteral("Missing End Node"));
    m_infoDialog->setText(
        QStringLiteral("Before moving the pipeline to OxelAudit, ensure every branch is connected to an End Branch node."));
    m_infoDialog->exec();
    lock(false);
    for (BurgerButton* entry : m_palette->findChildren<BurgerButton*>(QStringLiteral("BurgerButton"))) {
        if (!entry->action() || entry->action()->text() != QLatin1String("End Branch"))
            continue;
        const QPoint at = entry->mapTo(this, QPoint(0, entry->height() / 2));
        new BurgerMenuArrowIndicator(this, at);
        break;
    }
    return false;
}

// Graph picture ----------------------------------------------------------------

QImage PipelineScreen::renderGraphImage() const
{
    QtNodes::FlowScene& scene = m_graph->scene();
    QRectF area = scene.itemsBoundingRect();
    if (area.isEmpty())
        area = QRectF(0, 0, 800, 600);
    area.adjust(-50, -50, 50, 50);
    QImage image(qRound(area.width() * 2), qRound(area.height() * 2), QImage::Format_ARGB32);
    image.fill(QColor(QStringLiteral("#1A1D21")));
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    scene.render(&painter, QRectF(image.rect()), area, Qt::KeepAspectRatio);
    painter.end();
    return image;
}

void PipelineScreen::exportGraphImage()
{
    const QImage image = renderGraphImage();
    const QString base = m_openPipeline ? QString::fromStdString(m_openPipeline->name) : QStringLiteral("pipeline_export");
    const QString proposed = QDir::home().filePath(base + QStringLiteral(".png"));
    const QString path = savePathChooser()(this, proposed);
    if (path.isEmpty())
        return;
    QImageWriter writer(path);
    if (writer.write(image))
        notify(QStringLiteral("The image is saved."), 2000);
    else
        notify(QStringLiteral("Failed to save the image."), 2000, false, writer.errorString());
}

} // namespace oxel_train_gui
