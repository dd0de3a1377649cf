#include "tests/pipeline/editor/screen/PipelineScreenTestSupport.h"

#include "core/StyleSheet.h"
#include "pipeline/editor/BurgerMenu.h"
#include "pipeline/editor/BurgerMenuArrowIndicator.h"
#include "pipeline/editor/Custom_Graphics_View.h"
#include "pipeline/editor/PipelineGraphModel.h"
#include "widgets/wxInformationDialog.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>

namespace {

// Records each modal that comes up, closes it and keeps watching.
class ModalWatch
{
public:
    ModalWatch()
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                texts << box->text();
                box->accept();
            } else if (auto* info = qobject_cast<oxel_gui::dialogInfo*>(modal)) {
                texts << QStringLiteral("info: ") + info->titleLabel->text();
                info->accept();
            }
        });
        m_poll.start();
    }
    QStringList texts;

private:
    QTimer m_poll;
};

QByteArray graphText(const QJsonArray& nodes, const QJsonArray& connections = QJsonArray())
{
    return QJsonDocument(QJsonObject{{"nodes", nodes}, {"connections", connections}}).toJson(QJsonDocument::Compact);
}

QJsonObject node(int id, const QJsonObject& data, double x = 0)
{
    return QJsonObject{{"id", id}, {"internal-data", data}, {"position", QJsonObject{{"x", x}, {"y", 0}}}};
}

QJsonObject link(int out, int outPort, int in)
{
    return QJsonObject{{"outNodeId", out}, {"outPortIndex", outPort}, {"intNodeId", in}, {"inPortIndex", 0}};
}

QJsonObject endBranch(const char* name)
{
    return QJsonObject{{"model-name", "EndBranchModel"}, {"type", 25}, {"branch-name", name}};
}

} // namespace

using EditorPage = PipelineScreenTest;

TEST_F(EditorPage, OldModelNamesRenamedOnlyAsNodeNames)
{
    const QByteArray graph = graphText({node(0, {{"model-name", "ResizeFactorModel"}, {"type", 2}}),
                                        node(1, endBranch("AnomalyModel ResizeFactorModel"), 300)});
    const PipelineRecord r = addRow("Old", graph.toStdString());
    shownScreen();
    ModalWatch watch;
    editorOf(screen)->slotShowNodeEditor(r.key);
    EXPECT_EQ(pagesOf(screen)->currentIndex(), 1);
    EXPECT_EQ(editorOf(screen)->graphModel()->nodeType(0), "ResizeScaleModel");
    EXPECT_EQ(editorOf(screen)->graphModel()->internalData(1).value("branch-name").toString(), "AnomalyModel ResizeFactorModel");
    EXPECT_FALSE(editorOf(screen)->storingBlocked());
    EXPECT_EQ(editorOf(screen)->pipelineNameText(), "Old");
}

TEST_F(EditorPage, GraphsThatDoNotOpenAreNeverStoredOver)
{
    struct Case
    {
        const char* what;
        std::string graph;
        QString notice;  // empty: none
        QString box;     // empty: none
    } cases[] = {
        {"outdated",
         graphText({node(0, {{"model-name", "ResizeToSideModel"}, {"type", 3}}),
                    node(1, endBranch("ResizeToSideModel"), 200)})
             .toStdString(),
         "Pipeline has outdated nodes. Create a new one.", ""},
        {"unknown model", graphText({node(0, {{"model-name", "CropBorderModel"}})}).toStdString(), "",
         "Failed to load graph: No registered model with name CropAllSidesModel. Delete the pipeline and create again."},
        {"not json", "{\"nodes\": [", "", "Corrupted pipeline. Delete the pipeline and create again."},
        {"not an object", "[1, 2]", "", "Corrupted pipeline. Delete the pipeline and create again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PipelineRecord r = addRow(std::string("p ") + c.what, c.graph, nullptr, true);
        shownScreen();
        ModalWatch watch;
        editorOf(screen)->slotShowNodeEditor(r.key);
        EXPECT_EQ(pagesOf(screen)->currentIndex(), 1);
        EXPECT_TRUE(editorOf(screen)->graphModel()->allNodeIds().empty());
        EXPECT_TRUE(editorOf(screen)->storingBlocked());
        EXPECT_FALSE(editorOf(screen)->graphView()->isInteractive());
        EXPECT_EQ(noticeShown(c.notice), !c.notice.isEmpty());
        if (!c.box.isEmpty()) {
            EXPECT_TRUE(watch.texts.contains(c.box)) << watch.texts.join("|").toStdString();
        }
        // An edit and leaving the editor leave the row as it was.
        editorOf(screen)->graphModel()->addNode("FlipModel");
        editorOf(screen)->slotShowFolderView();
        EXPECT_EQ(stored(r.key)->pipeline_data, c.graph);
        EXPECT_TRUE(stored(r.key)->executed);
        EXPECT_EQ(pagesOf(screen)->currentIndex(), 0);
        EXPECT_TRUE(editorOf(screen)->graphView()->isInteractive());
        deletePipeline(r.key);
    }
}

TEST_F(EditorPage, StateConditionWithVanishedOutputsLosesItsOutgoingConnections)
{
    const QJsonObject condition{{"model-name", "StateConditionModel"}, {"type", 21}, {"states", QJsonArray{"ok", "ng"}}};
    const QJsonArray nodes{node(0, condition), node(1, endBranch("a"), 300), node(2, endBranch("b"), 300),
                           node(3, endBranch("c"), 300)};
    struct Case
    {
        const char* what;
        QJsonArray connections;
        size_t left;
    } cases[] = {
        {"port 2 beyond two states", {link(0, 0, 1), link(0, 1, 2), link(0, 2, 3)}, 0},
        {"ports 0 and 1 only", {link(0, 0, 1), link(0, 1, 2)}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PipelineRecord r = addRow(c.what, graphText(nodes, c.connections).toStdString());
        shownScreen();
        ModalWatch watch;
        editorOf(screen)->slotShowNodeEditor(r.key);
        EXPECT_EQ(editorOf(screen)->graphModel()->allConnectionIds().size(), c.left);
        EXPECT_EQ(noticeShown("Pipeline has a model which is deleted from the server."), c.left == 0);
        EXPECT_EQ(stored(r.key)->pipeline_data, r.pipeline_data) << "the repair itself is no edit";
        editorOf(screen)->slotShowFolderView();
    }
}

TEST_F(EditorPage, SourceNoticeAtTheFirstGoodOpeningOnly)
{
    const PipelineRecord good = addRow("good", graphText({node(0, {{"model-name", "FlipModel"}})}).toStdString());
    const PipelineRecord bad = addRow("bad", "nonsense");
    {
        shownScreen();
        ModalWatch watch;
        editorOf(screen)->slotShowNodeEditor(good.key);
        editorOf(screen)->slotShowFolderView();
        editorOf(screen)->slotShowNodeEditor(good.key);
        EXPECT_EQ(watch.texts, QStringList{"info: Source Image Sets"});
        EXPECT_FALSE(locked());
    }
    {
        shownScreen();  // a new run of the program
        ModalWatch watch;
        editorOf(screen)->slotShowNodeEditor(bad.key);
        editorOf(screen)->slotShowFolderView();
        editorOf(screen)->slotShowNodeEditor(good.key);
        EXPECT_EQ(watch.texts, QStringList{"Corrupted pipeline. Delete the pipeline and create again."});
    }
}

TEST_F(EditorPage, EditsStoreAtOnceLeavingKeepsExecuted)
{
    const PipelineRecord r =
        addRow("run", graphText({node(0, {{"model-name", "FlipModel"}}), node(1, endBranch("x"), 300)}).toStdString(),
               nullptr, true);
    shownScreen();
    ModalWatch watch;
    editorOf(screen)->slotShowNodeEditor(r.key);
    EXPECT_TRUE(stored(r.key)->executed) << "opening stores nothing";

    editorOf(screen)->graphModel()->setNodePosition(1, QPointF(777, 55));
    editorOf(screen)->slotShowFolderView();
    std::unique_ptr<PipelineRecord> left = stored(r.key);
    EXPECT_TRUE(left->executed);
    EXPECT_NE(left->pipeline_data.find("777"), std::string::npos);
    EXPECT_FALSE(editorOf(screen)->openPipeline());

    editorOf(screen)->slotShowNodeEditor(r.key);
    editorOf(screen)->graphModel()->notifyNodeUpdated(0);
    EXPECT_FALSE(stored(r.key)->executed);
    const std::string before = stored(r.key)->pipeline_data;
    ASSERT_TRUE(editorOf(screen)->graphModel()->addConnection(ConnectionId{0, 0, 1, 0}));
    EXPECT_NE(stored(r.key)->pipeline_data, before);
    EXPECT_NE(stored(r.key)->pipeline_data.find("outNodeId"), std::string::npos);
}

TEST_F(EditorPage, AnotherSessionShowsTheCardsAgain)
{
    const PipelineRecord r = addRow("mine", graphText({node(0, {{"model-name", "FlipModel"}})}).toStdString());
    shownScreen();
    ModalWatch watch;
    editorOf(screen)->slotShowNodeEditor(r.key);
    screen->hide();
    const SessionRecord other = makeSession("Session B");
    setActiveSession(other.key, other.name);
    screen->show();
    EXPECT_EQ(pagesOf(screen)->currentIndex(), 0);
    EXPECT_FALSE(editorOf(screen)->openPipeline());
}

TEST_F(EditorPage, PaletteHoldsTheSectionsAndTheCustomNodeRow)
{
    shownScreen();
    QStringList labels;
    for (auto* l : editorOf(screen)->palette()->findChildren<QLabel*>())
        labels << l->text();
    for (const char* text : {"I/O", "AI MODELS", "BRANCHING", "PREDICTIONS", "OCR", "IMAGE PROCESSING", "Add Custom Node"})
        EXPECT_TRUE(labels.contains(text)) << text;
    EXPECT_EQ(editorOf(screen)->palette()->actionGroup()->actions().size(), 2 + 4 + 4 + 4 + 2 + 9);
    // Every entry is drawn with its picture.
    for (QAction* action : editorOf(screen)->palette()->actionGroup()->actions())
        EXPECT_FALSE(action->icon().pixmap(24, 24).isNull()) << action->text().toStdString();
}

// Every palette entry shows its label whole, a long one on two lines, with
// the program's style sheet, in the screen sizes of 1366 x 768 and 1920 x 1080.
TEST_F(EditorPage, PaletteLabelsAreShownWhole)
{
    const PipelineRecord r = addRow("Palette");
    for (const QSize size : {QSize(1366 - 76, 768 - 148), QSize(1920 - 76, 1080 - 148)}) {
        SCOPED_TRACE(size.width());
        makeScreen(size);
        screen->setStyleSheet(loadStyleSheet());
        screen->show();
        screen->activate(false);
        ModalWatch watch;
        editorOf(screen)->slotShowNodeEditor(r.key);
        QTest::qWait(20);
        int entries = 0;
        for (auto* entry : editorOf(screen)->palette()->findChildren<BurgerButton*>()) {
            const QString label = entry->action()->iconText();
            const QString shown = entry->shownLabel();
            EXPECT_EQ(QString(shown).replace('\n', ' '), label) << "cut: " << shown.toStdString();
            // Each line fits the entry's width beside the icon, and the entry is tall enough for them.
            const QStringList lines = shown.split('\n');
            for (const QString& line : lines)
                EXPECT_LE(entry->fontMetrics().horizontalAdvance(line), entry->width() - entry->iconSize().width() - 10)
                    << line.toStdString();
            EXPECT_GE(entry->height(), int(lines.size()) * entry->fontMetrics().height()) << label.toStdString();
            ++entries;
        }
        EXPECT_EQ(entries, 2 + 4 + 4 + 4 + 2 + 9);
    }
}

TEST_F(EditorPage, ScreenshotOfAnEmptyGraph)
{
    const PipelineRecord r = addRow("Shot");
    shownScreen();
    ModalWatch watch;
    editorOf(screen)->slotShowNodeEditor(r.key);
    const QImage image = editorOf(screen)->renderGraphImage();
    EXPECT_EQ(image.size(), QSize(1800, 1400));
    EXPECT_EQ(image.pixelColor(3, 3), QColor("#1A1D21"));

    ScopedWorkDir dir;
    QString proposed;
    PipelineEditorPage::setSavePathChooser([&](QWidget*, const QString& p) {
        proposed = p;
        return dir.file("graph.png");
    });
    editorOf(screen)->exportGraphImage();
    EXPECT_TRUE(proposed.endsWith("/Shot.png")) << proposed.toStdString();
    EXPECT_EQ(lastNotice(), "The image is saved.");
    EXPECT_EQ(QImage(dir.file("graph.png")).size(), QSize(1800, 1400));

    PipelineEditorPage::setSavePathChooser([&](QWidget*, const QString&) { return dir.file("missing/folder/graph.png"); });
    editorOf(screen)->exportGraphImage();
    EXPECT_EQ(lastNotice(), "Failed to save the image.");
    EXPECT_FALSE(notices->last()[3].toString().isEmpty()) << "the reason goes with it";
    PipelineEditorPage::setSavePathChooser(nullptr);
}

TEST_F(EditorPage, ScreenshotOfAGraphCoversItsNodes)
{
    const PipelineRecord r =
        addRow("Nodes", graphText({node(0, {{"model-name", "FlipModel"}}), node(1, endBranch("x"), 900)}).toStdString());
    shownScreen();
    ModalWatch watch;
    editorOf(screen)->slotShowNodeEditor(r.key);
    const QRectF items = editorOf(screen)->graphModel()->scene().itemsBoundingRect();
    const QImage image = editorOf(screen)->renderGraphImage();
    EXPECT_EQ(image.width(), qRound((items.width() + 100) * 2));
    EXPECT_EQ(image.height(), qRound((items.height() + 100) * 2));
}

// Both pages paint with cards and with a loaded graph. Set OXEL_SCREEN_SHOT
// to a folder to keep the pictures (cards.png, editor.png).
TEST_F(EditorPage, BothPagesPaint)
{
    const QJsonObject condition{{"model-name", "StateConditionModel"}, {"type", 21}, {"states", QJsonArray{"ok", "ng"}}};
    const QByteArray graph = graphText(
        {node(0, {{"model-name", "FlipModel"}, {"type", 9}}, -300), node(1, condition, 0), node(2, endBranch("good"), 300),
         QJsonObject{{"id", 3}, {"internal-data", endBranch("bad")}, {"position", QJsonObject{{"x", 300}, {"y", 250}}}}},
        {link(1, 0, 2), link(1, 1, 3)});
    const PipelineRecord r = addRow("LatchInspection", graph.toStdString(), nullptr, true);
    for (const char* name : {"FanBlade", "GaugeReading", "ScrewPresence", "LabelCheck"})
        addRow(name);
    QWidget window;
    window.setStyleSheet(loadStyleSheet());
    window.resize(1920 - 76, 1080 - 72);
    screen.reset(new PipelineScreen(&window));
    notices = std::make_unique<QSignalSpy>(
        screen.get(), qOverload<QString, bool, int, QString>(&PipelineScreen::signalDisplayNotification));
    locks = std::make_unique<QSignalSpy>(screen.get(), &PipelineScreen::signalRequestLockScreen);
    window.show();
    screen->resizeToParent();
    screen->activate(false);
    QApplication::processEvents();
    const QImage cards = screen->grab().toImage();
    ModalWatch watch;
    editorOf(screen)->slotShowNodeEditor(r.key);
    QApplication::processEvents();
    const QImage editor = screen->grab().toImage();
    const QString keep = qEnvironmentVariable("OXEL_SCREEN_SHOT");
    if (!keep.isEmpty()) {
        cards.save(QDir(keep).filePath("cards.png"));
        editor.save(QDir(keep).filePath("editor.png"));
    }
    EXPECT_EQ(editorOf(screen)->graphModel()->allNodeIds().size(), 4u);
    EXPECT_NE(cards, editor);
    screen.release();  // the window owns it
}

TEST_F(EditorPage, RunCheckNotifiesTheFirstFailingRule)
{
    const PipelineRecord r = addRow("Checked", graphText({node(0, {{"model-name", "FlipModel"}})}).toStdString());
    shownScreen();
    ModalWatch watch;
    editorOf(screen)->slotShowNodeEditor(r.key);
    notices->clear();
    EXPECT_FALSE(editorOf(screen)->checkPipelineForRun());
    ASSERT_EQ(notices->size(), 1);
    EXPECT_EQ(notices->last()[0].toString(), "There is no connection");
    EXPECT_EQ(notices->last()[2].toInt(), 500);
    EXPECT_FALSE(notices->last()[1].toBool());
}

TEST_F(EditorPage, MissingEndNodeThenTheArrow)
{
    shownScreen();
    ModalWatch watch;
    const QByteArray good = graphText({node(0, {{"model-name", "SourceImagesetModel"}}), node(1, endBranch("a"))},
                                      {link(0, 0, 1)});
    EXPECT_TRUE(editorOf(screen)->confirmEndBranches(good));
    EXPECT_TRUE(watch.texts.isEmpty());
    EXPECT_TRUE(screen->findChildren<oxel_train_gui::BurgerMenuArrowIndicator*>().isEmpty());

    const QByteArray open = graphText({node(0, {{"model-name", "SourceImagesetModel"}}), node(1, {{"model-name", "FlipModel"}})},
                                      {link(0, 0, 1)});
    EXPECT_FALSE(editorOf(screen)->confirmEndBranches(open));
    EXPECT_EQ(watch.texts, QStringList{"info: Missing End Node"});
    EXPECT_FALSE(locked());
    const auto arrows = screen->findChildren<oxel_train_gui::BurgerMenuArrowIndicator*>();
    ASSERT_EQ(arrows.size(), 1);
    auto* arrow = arrows.front();
    EXPECT_EQ(arrow->size(), QSize(30, 20));
    EXPECT_EQ(arrow->pos(), arrow->anchor() - QPoint(34, 10));
    // It swings by at most 3 px.
    for (int i = 0; i < 10; ++i) {
        QTest::qWait(30);
        EXPECT_LE(std::abs(arrow->x() - (arrow->anchor().x() - 34)), 3);
    }
    EXPECT_NE(arrow->phase(), 0);
}
