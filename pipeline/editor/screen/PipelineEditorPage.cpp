/*
 * Builds the pipeline editor's page and moves a pipeline between its database row and the graph on
 * screen. slotShowNodeEditor reads the row, loads its JSON into the graph model and centres the
 * view; from then on each reported graph change goes through saveOpenGraph back to the row. Two
 * flags guard that path: m_graphLoaded holds back storing while a graph is being loaded, and
 * m_storeBlocked keeps a row that could not be opened as stored from being overwritten. buildPage
 * has to run before connectStoring and the slots, and buildInfoDialog before anything that shows
 * the shared dialog. The rest checks a graph before it is run or moved, and renders it to an image
 * file.
 */
#include "pipeline/editor/screen/PipelineEditorPage.h"

#include "core/Fonts.h"
#include "pipeline/editor/BurgerMenu.h"
#include "pipeline/editor/BurgerMenuArrowIndicator.h"
#include "pipeline/editor/Custom_Graphics_View.h"
#include "pipeline/editor/GraphDocument.h"
#include "pipeline/editor/PipelineChecks.h"
#include "pipeline/editor/PipelineGraphModel.h"
#include "pipeline/editor/PipelineSave.h"
#include "pipeline/editor/nodes/NodeRegistry.h"
#include "pipeline/editor/screen/PipelineExchangeRules.h"
#include "pipeline/editor/screen/PipelineOpening.h"
#include "pipeline/editor/screen/PipelineParts.h"
#include "widgets/FileDialogs.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxImage.h"
#include "widgets/wxInformationDialog.h"

#include <nodes/FlowScene>

#include <QDebug>
#include <QDir>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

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
    // Acts on release and only inside the label, so a press can be called off by dragging away, as
    // with a button.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

QString askSavePath(QWidget* parent, const QString& proposed)
{
    return oxel_gui::chooseSaveFile(parent, QStringLiteral("Save Pipeline Image"), proposed,
                                    QStringLiteral("PNG Image (*.png);;JPEG Image (*.jpg)"));
}

// One chooser shared by all pages, created on first use. It is returned by reference so that
// setSavePathChooser can replace it in place.
PipelineEditorPage::SavePathChooser& savePathChooser()
{
    static PipelineEditorPage::SavePathChooser chooser = askSavePath;
    return chooser;
}

QFont titleFont()
{
    return loadInterFonts()->interFontFamily(57, 18);
}

// Builds a resource path, so "play.svg" becomes ":/Main/Assets/Icons/Pipeline/play.svg". Blanks in
// a file name are kept, as some of the palette's icons need.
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

void PipelineEditorPage::setSavePathChooser(SavePathChooser chooser)
{
    // An empty chooser brings the normal dialog back; stored as it is, it would make
    // exportGraphImage call an empty std::function, which throws.
    savePathChooser() = chooser ? std::move(chooser) : SavePathChooser(askSavePath);
}

PipelineEditorPage::PipelineEditorPage(PipelineParts& parts, QWidget* parent) : QWidget(parent), m_parts(parts)
{
    // The style sheet set in buildPage selects the page by this name, so the two must change
    // together.
    setObjectName(QStringLiteral("MainNodeEditor"));
}

// Members are destroyed before the QWidget base deletes its children. Left to that order, the view
// would still exist when m_graph and its scene are already gone.
PipelineEditorPage::~PipelineEditorPage()
{
    // The view goes before the model that owns its scene.
    delete m_view;
    m_view = nullptr;
}

void PipelineEditorPage::notify(const QString& text, int duration, bool progress, const QString& text2)
{
    m_parts.notices->notify(text, duration, progress, text2);
}

void PipelineEditorPage::lock(bool on)
{
    m_parts.notices->lock(on);
}

// Creates the model, the view on its scene and the palette, in that order because each step uses
// what came before, and then lays them out.
void PipelineEditorPage::buildPage()
{
    m_graph = std::make_unique<PipelineGraphModel>(registerNodeModels());
    m_view = new Custom_Graphics_View(&m_graph->scene(), this);
    m_view->setGraphModel(m_graph.get());
    m_palette = new BurgerMenu(this);
    m_palette->setMenuWidth(225);
    fillPalette();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(30, 30, 30, 0);
    page->setSpacing(0);

    auto* top = new QHBoxLayout;
    auto* title = new oxel_gui::wxTextButton(this, QStringLiteral("Pipeline Editor"), Qt::AlignLeft,
                                             QStringLiteral("white"));
    title->setObjectName(QStringLiteral("editorTitle"));
    title->setFont(titleFont());
    title->setFixedHeight(40);
    // The title doubles as the way back: releasing it stores the graph and returns to the pipeline
    // list.
    connect(title, &QPushButton::released, this, &PipelineEditorPage::slotShowFolderView);
    top->addWidget(title);
    top->addStretch();
    auto* run = editorButton(this, QStringLiteral("Run Pipeline"), iconPath("play.svg"), QSize(202, 44),
                             QStringLiteral("QPushButton { color: #43BD43; border: 1px solid #43BD43; "
                                            "background-color: rgba(49, 52, 55, 1); border-radius: 4px; }"));
    run->setObjectName(QStringLiteral("runPipelineButton"));
    m_runButton = run;
    top->addWidget(run);
    top->addSpacing(20);
    auto* move = editorButton(this, QStringLiteral("Move to OxelAudit"), iconPath("ic_deploy_enabled.svg"),
                              QSize(202, 44),
                              QStringLiteral("QPushButton { color: rgba(189, 189, 189, 1); border: 1px solid "
                                             "rgba(189, 189, 189, 1); background-color: transparent; "
                                             "border-radius: 4px; }"));
    move->setObjectName(QStringLiteral("movePipelineButton"));
    m_moveButton = move;
    // Replaces the sheet given above with the "not ready" look. slotUpdateDeployButtonStyle sets
    // the real state on each topology change and at the end of each opening.
    move->setStyleSheet(deployButtonStyle(false));
    connect(m_view, &Custom_Graphics_View::sceneTopologyChanged, this, &PipelineEditorPage::slotUpdateDeployButtonStyle);
    top->addWidget(move);
    top->addStretch();
    page->addLayout(top);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new oxel_gui::wxImage(this, QPixmap(QStringLiteral(":/Main/Assets/Icons/Main/pipeline.svg")), 30, 30));
    nameRow->addSpacing(10);
    // The text is a placeholder until slotShowNodeEditor puts in the name of the opened pipeline.
    m_pipelineNameLabel = new oxel_gui::wxTextButton(this, QStringLiteral("Pipeline Name"), Qt::AlignLeft,
                                                     QStringLiteral("white"));
    m_pipelineNameLabel->setObjectName(QStringLiteral("pipelineNameLabel"));
    m_pipelineNameLabel->setFont(loadInterFonts()->interFontFamily(57, 10));
    m_pipelineNameLabel->setFixedHeight(20);
    nameRow->addWidget(m_pipelineNameLabel);
    nameRow->addStretch();
    auto* shot = editorButton(this, QStringLiteral("Screenshot"),
                              QStringLiteral(":/Icons/Assets/Icons/ic_camera_screenshot.svg"), QSize(120, 30),
                              QStringLiteral("QPushButton { color: white; background-color: transparent; border: none; }"));
    shot->setObjectName(QStringLiteral("screenshotButton"));
    connect(shot, &QPushButton::clicked, this, &PipelineEditorPage::exportGraphImage);
    nameRow->addWidget(shot);
    page->addLayout(nameRow);
    page->addSpacing(10);

    auto* work = new QHBoxLayout;
    work->addWidget(m_palette);
    work->addSpacing(10);
    // The stretch factor gives the view the width that the palette leaves free.
    work->addWidget(m_view, 1);
    page->addLayout(work, 1);

    setStyleSheet(QStringLiteral(
        "#MainNodeEditor { background-color: #222529; }"
        "BurgerMenu { background-color: #1a1d21; border-radius: 4px; }"
        "BurgerMenu QPushButton, BurgerButton { background-color: #1a1d21; color: #BDBDBD; }"
        "BurgerMenu QPushButton:hover, BurgerButton:hover { background-color: #36393C; }"
        "BurgerMenu QPushButton:checked { background-color: #106EBE; }"
        "BurgerMenu QPushButton:checked:hover { background-color: #3480D2; }"));
}

// Fills the palette from a table, section by section, and closes it with the "Add Custom Node" row
// and one stretch. PipelineCustomNodes later inserts its entries above that row and relies on this
// ending.
void PipelineEditorPage::fillPalette()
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
    // The labels become the action texts and are more than captions: confirmEndBranches finds its
    // entry by the text "End Branch", so a renamed label must be changed there as well.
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
    // PipelineCustomNodes looks the button up by this name to connect its click.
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
    // There must be exactly one closing stretch, because adding a custom node removes it, appends
    // the entry and puts it back.
    m_palette->addStretch();
    m_addCustomNodeRow = addRow;
}

QString PipelineEditorPage::pipelineNameText() const
{
    return m_pipelineNameLabel->text();
}

void PipelineEditorPage::buildInfoDialog()
{
    m_infoDialog = new oxel_gui::dialogInfo(m_parts.host);
}

// Needs the graph model from buildPage. Every structural change or node update then leads to a
// save, including the deletions made when a custom node is removed.
void PipelineEditorPage::connectStoring()
{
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
}

// Opening and storing --------------------------------------------------------

bool PipelineEditorPage::saveOpenGraph(bool modified, bool executed)
{
    // Without an open pipeline there is no row to write, and a blocked one must keep its stored
    // text. Callers get false in both cases, as they may when the write itself fails.
    if (!m_openPipeline || m_storeBlocked)
        return false;
    return savePipelineGraph(m_openPipeline.get(), m_graph->saveText(), modified, executed);
}

void PipelineEditorPage::setEditorReadOnly(bool readOnly)
{
    // A non-interactive view passes no mouse or key input to the scene but can still be scrolled,
    // so a blocked graph can be looked at. Drops and the palette are switched off separately, as
    // both could add nodes.
    m_view->setInteractive(!readOnly);
    m_view->setAcceptDrops(!readOnly);
    m_palette->setEnabled(!readOnly);
}

void PipelineEditorPage::slotUpdateDeployButtonStyle()
{
    QString error;
    // Checks the same JSON text that would be stored. The error text is not needed here, since
    // only the button's look depends on the result.
    const bool ready = checkBranchTermination(m_graph->saveText(), &error);
    m_moveButton->setStyleSheet(deployButtonStyle(ready));
}

void PipelineEditorPage::closeOpenPipeline()
{
    m_openPipeline.reset();
    m_storeBlocked = false;
    setEditorReadOnly(false);
}

// Leaving the editor. The graph is saved first, because closeOpenPipeline drops the row that
// saveOpenGraph writes to; modified is false here, unlike for a save after an edit.
void PipelineEditorPage::slotShowFolderView()
{
    saveOpenGraph(false, false);
    m_parts.pages->setCurrentIndex(0);
    closeOpenPipeline();
}

// Opens the pipeline with the given key. Any earlier one is released first, and an unknown key
// ends the call before the page is switched or the graph is touched.
void PipelineEditorPage::slotShowNodeEditor(std::string pipeline_key)
{
    m_openPipeline.reset(selectPipelineByKey(pipeline_key));
    m_storeBlocked = false;
    setEditorReadOnly(false);
    if (!m_openPipeline)
        return;
    branchNameCounter = 1;
    // Must be false before the graph is cleared below. Otherwise the signals of removed and
    // created nodes would store half-loaded states over the row.
    m_graphLoaded = false;
    m_parts.pages->setCurrentIndex(1);

    // A graph that cannot be opened as stored is shown read-only (as far as
    // it loads) and its row is never written from this opening.
    bool failed = false;
    QJsonParseError parseError;
    const QJsonDocument stored = QJsonDocument::fromJson(QByteArray::fromStdString(m_openPipeline->pipeline_data), &parseError);
    QJsonObject document;
    // Empty text is a parse error too, and valid JSON that is not an object, such as an array, is
    // refused as well. Nothing is loaded in these cases.
    if (parseError.error != QJsonParseError::NoError || !stored.isObject()) {
        failed = true;
    } else {
        document = stored.object();
        // Old names are replaced before the check for outdated nodes and before loading, so both
        // see the current names.
        renameOldModelNames(&document);
        if (hasOutdatedNodes(document)) {
            notify(QStringLiteral("Pipeline has outdated nodes. Create a new one."), 3000);
            // The editor shows an empty graph instead, while the block keeps the stored nodes in
            // the row. This does not count as failed, so no error box appears.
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
        // The load is skipped if the text was already refused. A load error becomes an exception
        // so that its message reaches the first handler below.
        if (!failed && !m_graph->load(document, &error))
            throw std::runtime_error(error.toStdString());
        // Runs after the load, because the connections must exist before they can be removed. As
        // m_graphLoaded is still false, the removal is not stored at this point; a later save
        // takes it along.
        const std::vector<unsigned> broken = findBrokenStateConditionNodes(document);
        for (unsigned id : broken)
            m_view->removeOutgoingConnections(id, 0);
        if (!broken.empty())
            notify(QStringLiteral("Pipeline has a model which is deleted from the server."), 3000);
        // The thrown int is no std::exception, so it lands in the last handler, which reports a
        // corrupted pipeline without a detailed message.
        if (failed)
            throw 0;
    } catch (const std::exception& e) {
        failed = true;
        qCritical() << "Error loading graph:" << e.what();
        QMessageBox::critical(m_parts.host, QStringLiteral("Error"),
                              QStringLiteral("Failed to load graph: %1. Delete the pipeline and create again.")
                                  .arg(QString::fromUtf8(e.what())),
                              QMessageBox::Ok);
    } catch (...) {
        failed = true;
        qCritical() << "An unknown error occurred while loading the graph.";
        QMessageBox::critical(m_parts.host, QStringLiteral("Error"),
                              QStringLiteral("Corrupted pipeline. Delete the pipeline and create again."), QMessageBox::Ok);
    }
    if (failed) {
        m_showSourceInfo = false;
        m_storeBlocked = true;
    }
    m_view->setUpdatesEnabled(true);
    // Covers both ways of being blocked, a failed load and outdated nodes; an ordinary pipeline
    // becomes editable here.
    setEditorReadOnly(m_storeBlocked);

    QtNodes::FlowScene& scene = m_graph->scene();
    scene.update();
    // A fixed area of 1000 by 800 around the origin: -500 + 1000 / 2 and -400 + 800 / 2 are both
    // 0, so an empty graph is centred on (0, 0).
    scene.setSceneRect(-500, -400, 1000, 800);
    const std::vector<PipelineGraphModel::NodeId> ids = m_graph->allNodeIds();
    if (!ids.empty()) {
        QRectF bounds;
        // Each node counts as a 1 by 1 box at its position, since uniting with a null rectangle
        // would ignore it. Nodes at (0, 0) and (400, 200) give a box of 401 by 201 with its centre
        // at (200.5, 100.5). The added 100 moves the aim to (300.5, 200.5), because the positions
        // say nothing about the nodes' own size.
        for (PipelineGraphModel::NodeId id : ids)
            bounds |= QRectF(m_graph->nodePosition(id), QSizeF(1, 1));
        m_view->centerOn(bounds.center() + QPointF(100, 100));
    } else {
        m_view->centerOn(scene.sceneRect().center());
    }

    // From here on, changes are stored at once. It has to come after the load and the removal of
    // broken connections.
    m_graphLoaded = true;
    m_view->clearNodeJustRemoved();
    m_pipelineNameLabel->setText(QString::fromStdString(m_openPipeline->name));
    slotUpdateDeployButtonStyle();

    // The hint appears for one opening and then clears its flag. A failed opening has cleared it
    // already, so the hint does not follow an error box.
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

// Checks ------------------------------------------------------------------------

bool PipelineEditorPage::checkPipelineForRun()
{
    RunCheckFailure failure;
    // The leading colons select the free function; without them the name would mean this method.
    // The callback lets the check shake the node it objects to, and the failure carries the text
    // and duration of the notice.
    if (::checkPipelineForRun(*m_graph, [this](unsigned id) { m_view->shakeNode(id, 1000); }, &failure))
        return true;
    notify(failure.text, failure.durationMs);
    return false;
}

// Returns true without any dialog if every branch is properly ended. Otherwise it explains the
// problem, points at the palette entry that solves it and returns false, so the caller can stop.
bool PipelineEditorPage::confirmEndBranches(const QByteArray& graphJson)
{
    QString error;
    if (checkBranchTermination(graphJson, &error))
        return true;
    qDebug() << error;
    lock(true);
    // The dialog is shared with the hint about source image sets, so its icon, title and text are
    // set anew each time.
    m_infoDialog->setIcon(QPixmap(iconPath("end-branch-illustration.svg")));
    m_infoDialog->titleLabel->setText(QStringLiteral("Missing End Node"));
    m_infoDialog->setText(
        QStringLiteral("Before moving the pipeline to OxelAudit, ensure every branch is connected to an End Branch node."));
    m_infoDialog->exec();
    lock(false);
    // Searches the palette's buttons for the one labelled "End Branch", skipping those without an
    // action, and stops at the first match.
    for (BurgerButton* entry : m_palette->findChildren<BurgerButton*>(QStringLiteral("BurgerButton"))) {
        if (!entry->action() || entry->action()->text() != QLatin1String("End Branch"))
            continue;
        // The middle of the entry's left edge in the host's coordinates: for a button 36 high, the
        // point (0, 18) is mapped. The indicator is placed on the host, so the point has to be
        // given in its system.
        const QPoint at = entry->mapTo(m_parts.host, QPoint(0, entry->height() / 2));
        new BurgerMenuArrowIndicator(m_parts.host, at);
        break;
    }
    return false;
}

// Graph picture ----------------------------------------------------------------

QImage PipelineEditorPage::renderGraphImage() const
{
    QtNodes::FlowScene& scene = m_graph->scene();
    // Takes the area the items really cover, not the scene rectangle, so nodes outside the visible
    // part are in the picture too. An empty graph has no area and would give no usable image,
    // hence the fixed size.
    QRectF area = scene.itemsBoundingRect();
    if (area.isEmpty())
        area = QRectF(0, 0, 800, 600);
    area.adjust(-50, -50, 50, 50);
    // Drawn at twice the scene's size for sharper text. An empty graph of 800 by 600 grows by 50
    // on each side to 900 by 700 and gives an image of 1800 by 1400 pixels.
    QImage image(qRound(area.width() * 2), qRound(area.height() * 2), QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so it must be filled before the scene is painted
    // over it.
    image.fill(QColor(QStringLiteral("#1A1D21")));
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    scene.render(&painter, QRectF(image.rect()), area, Qt::KeepAspectRatio);
    painter.end();
    return image;
}

void PipelineEditorPage::exportGraphImage()
{
    // Rendered before the path is asked for, so the file shows the graph as it was at the click.
    const QImage image = renderGraphImage();
    const QString base = m_openPipeline ? QString::fromStdString(m_openPipeline->name) : QStringLiteral("pipeline_export");
    const QString proposed = QDir::home().filePath(base + QStringLiteral(".png"));
    const QString path = savePathChooser()(m_parts.host, proposed);
    // An empty path means the dialog was cancelled, and the export ends without a notice.
    if (path.isEmpty())
        return;
    // The format follows from the file's suffix, so a path ending in .jpg is written as JPEG. If
    // writing fails, the writer's own error text is shown as the second line of the notice.
    QImageWriter writer(path);
    if (writer.write(image))
        notify(QStringLiteral("The image is saved."), 2000);
    else
        notify(QStringLiteral("Failed to save the image."), 2000, false, writer.errorString());
}

} // namespace oxel_train_gui
