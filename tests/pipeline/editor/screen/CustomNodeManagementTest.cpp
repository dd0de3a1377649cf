// The screen's custom nodes against the HTTPS test server standing in for
// the server's node store: the palette section, the wizards' saves and the
// delete that waits for the server.
#include "tests/pipeline/exchange/customnode/CustomNodeServerFixture.h"
#include "tests/pipeline/editor/screen/PipelineScreenTestSupport.h"

#include "pipeline/editor/BurgerMenu.h"
#include "pipeline/editor/Custom_Graphics_View.h"
#include "pipeline/editor/PipelineGraphModel.h"
#include "pipeline/editor/nodes/FilterModels.h"
#include "pipeline/exchange/PythonCodeEditor.h"
#include "pipeline/exchange/customnode/CustomNodeCodePages.h"
#include "pipeline/exchange/customnode/CustomNodeCreateWizard.h"
#include "pipeline/exchange/customnode/CustomNodeDescriptionStep.h"
#include "pipeline/exchange/customnode/CustomNodeInfo.h"
#include "pipeline/exchange/customnode/CustomNodeWizardName.h"
#include "widgets/wxButtons.h"
#include "widgets/wxInformationDialog.h"
#include "widgets/wxTextBox.h"
#include "widgets/wxVirtualWizard.h"

#include <QAction>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

namespace {

const QString kList = QStringLiteral("/raroder/get_available_custom_nodes");
const QString kSave = QStringLiteral("/raroder/save_custom_node");
const QString kDelete = QStringLiteral("/raroder/delete_custom_node/");

QJsonObject nodeJson(const QString& name, const QString& prompt, const QString& code = QStringLiteral("x = 1"))
{
    return QJsonObject{{"name", name}, {"prompt", prompt}, {"code", code}, {"timestamp", "2026-01-01"}};
}

// Reaches the view's drop handling as a drag from the palette ends.
struct DropOpener : Custom_Graphics_View
{
    using Custom_Graphics_View::dropEvent;
};

Http::DtoCustomNode dto(const QString& name, const QString& prompt = QString())
{
    Http::DtoCustomNode n;
    n.name = name.toStdString();
    n.prompt = (prompt.isNull() ? "about " + name : prompt).toStdString();
    n.code = "x = 1";
    return n;
}

} // namespace

// The test server keeps a list of nodes: it answers the list, stores saves,
// deletes on request (or refuses while a refusal is set) and answers the
// assistant's requests with fixed code.
class CustomNodeManagement : public CustomNodeServerTest
{
protected:
    void SetUp() override
    {
        CustomNodeServerTest::SetUp();
        session = makeSession("Session A");
        setActiveSession(session.key, session.name);
        server.setHandler([this](const testserver::RecordedRequest& r) { return answer(r); });
    }
    void TearDown() override
    {
        screen.reset();
        clearActiveSession();
        CustomNodeServerTest::TearDown();
    }

    testserver::CannedReply answer(const testserver::RecordedRequest& r)
    {
        using testserver::CannedReply;
        if (r.path == kList) {
            QJsonArray list;
            for (const QJsonObject& n : nodes)
                list.append(n);
            return CannedReply::json(R"({"result":"succeed","content":)" + QJsonDocument(list).toJson(QJsonDocument::Compact) + "}");
        }
        if (r.path.startsWith(kDelete)) {
            if (!deleteRefusal.isEmpty())
                return CannedReply::json(R"({"result":"failed","error":")" + deleteRefusal.toUtf8() + R"("})");
            const QString name = r.path.mid(kDelete.size());
            for (int i = nodes.size() - 1; i >= 0; --i)
                if (nodes[i].value("name").toString() == name)
                    nodes.removeAt(i);
            return CannedReply::json(R"({"result":"success"})");
        }
        if (r.path == kSave) {
            const QJsonObject b = QJsonDocument::fromJson(r.body).object();
            const QString name = b.value("node_name").toString();
            bool known = false;
            for (QJsonObject& n : nodes)
                if (n.value("name").toString() == name) {
                    known = true;
                    if (!b.value("refine").toBool())
                        n.insert("prompt", b.value("prompt"));
                    n.insert("code", b.value("code"));
                }
            if (!known)
                nodes.append(nodeJson(name, b.value("prompt").toString(), b.value("code").toString()));
            return CannedReply::json(R"({"result":"success"})");
        }
        if (r.path == "/raroder/refine_custom_node")
            return CannedReply::json(R"({"result":"succeed","content":{"code":"y = 0.8"}})");
        if (r.path == "/raroder/generate_custom_node")
            return CannedReply::json(R"({"result":"succeed","content":{"code":"def run():\n    pass"}})");
        return CannedReply::json(R"({"result":"success"})");
    }

    PipelineScreen& makeScreen()
    {
        screen = std::make_unique<PipelineScreen>(nullptr);
        screen->resize(1600, 1000);
        notices = std::make_unique<QSignalSpy>(
            screen.get(), qOverload<QString, bool, int, QString>(&PipelineScreen::signalDisplayNotification));
        locks = std::make_unique<QSignalSpy>(screen.get(), &PipelineScreen::signalRequestLockScreen);
        return *screen;
    }
    // Shown as the main window does, which fetches the list; waits for it.
    PipelineScreen& shownScreen()
    {
        makeScreen();
        const int before = requestsTo(kList).size();
        screen->show();
        EXPECT_TRUE(waitFor([&] { return requestsTo(kList).size() > before; }));
        // The imageset fetch follows 100 ms later.
        spin(300);
        EXPECT_TRUE(waitFor([&] { return !locked(); }));
        return *screen;
    }
    bool locked() const { return !locks->isEmpty() && locks->last()[0].toBool(); }
    bool noticeShown(const QString& text) const { return noticeTexts(*notices).contains(text); }

    // The palette from the custom section on: section titles, entry labels,
    // "ADD" for the "Add Custom Node" row and "|" for a stretch.
    QStringList paletteTail() const
    {
        QStringList all;
        QVBoxLayout* column = editorOf(screen)->palette()->entryLayout();
        for (int i = 0; i < column->count(); ++i) {
            QLayoutItem* item = column->itemAt(i);
            if (QSpacerItem* spacer = item->spacerItem()) {
                if (spacer->sizePolicy().verticalPolicy() != QSizePolicy::Fixed)
                    all << "|";
            } else if (auto* entry = qobject_cast<BurgerButton*>(item->widget())) {
                all << entry->action()->text();
            } else if (item->widget() == editorOf(screen)->addCustomNodeRow()) {
                all << "ADD";
            } else if (auto* label = qobject_cast<QLabel*>(item->widget())) {
                all << label->text();
            }
        }
        const int from = all.indexOf("Median Filter");
        return all.mid(from + 1);
    }
    QString entryToolTip(const QString& name) const
    {
        for (BurgerButton* b : editorOf(screen)->palette()->findChildren<BurgerButton*>("BurgerButton"))
            if (b->action() && b->action()->text() == name)
                return b->toolTip();
        return QStringLiteral("<none>");
    }
    bool drop(const QString& label)
    {
        QMimeData mime;
        mime.setData(label, QByteArray(8, '\0'));
        QDropEvent event(QPoint(100, 100), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        const size_t before = editorOf(screen)->graphModel()->allNodeIds().size();
        Custom_Graphics_View* view = editorOf(screen)->graphView();
        (view->*(&DropOpener::dropEvent))(&event);
        return editorOf(screen)->graphModel()->allNodeIds().size() > before;
    }
    // Confirms the question box that comes up next.
    static void confirmNextQuestion()
    {
        answerModal([](QWidget* d) { clickChildButton(d, "confirmButton"); });
    }
    static void clickFooter(QWidget* wizard, const char* name)
    {
        if (QPushButton* b = footerButton(wizard, name))
            b->click();
    }
    static bool footerEnabled(QWidget* wizard)
    {
        QPushButton* b = footerButton(wizard, "nextButton");
        return b && b->isEnabled();
    }

    SessionRecord session;
    QList<QJsonObject> nodes;
    QString deleteRefusal;
    std::unique_ptr<PipelineScreen> screen;
    std::unique_ptr<QSignalSpy> notices;
    std::unique_ptr<QSignalSpy> locks;
};

TEST_F(CustomNodeManagement, ShowingTheScreenFillsTheSectionAboveAddCustomNode)
{
    nodes = {nodeJson("alpha", "keeps <b>big</b> parts"), nodeJson("beta", "rotates")};
    shownScreen();
    EXPECT_EQ(paletteTail(), (QStringList{"CUSTOM NODES", "alpha", "beta", "ADD", "|"}));
    EXPECT_EQ(customNodesOf(screen)->customNodeNames(), (QStringList{"alpha", "beta"}));
    EXPECT_EQ(editorOf(screen)->graphView()->customNodeNames, (QStringList{"alpha", "beta"}));
    EXPECT_TRUE(noticeShown("Fetching Custom Nodes..."));
    // Server text is shown as text, never as markup.
    EXPECT_TRUE(entryToolTip("alpha").contains("keeps &lt;b&gt;big&lt;/b&gt; parts"));
    EXPECT_EQ(editorOf(screen)->graphModel()->registry().registeredModelsCategoryAssociation().at("CustomNode_alpha"),
              "CUSTOM NODES");
    ASSERT_TRUE(drop("beta"));
    const auto id = editorOf(screen)->graphModel()->allNodeIds().back();
    EXPECT_EQ(editorOf(screen)->graphModel()->nodeType(id), "CustomNode_beta");
    EXPECT_EQ(editorOf(screen)->graphModel()->internalData(id).value("type").toInt(), 99);
}

TEST_F(CustomNodeManagement, ListsChangeOnlyWhatIsNew)
{
    makeScreen();
    customNodesOf(screen)->onAvailableCustomNodes({dto("a"), dto("b")});
    const QList<QAction*> first = customNodesOf(screen)->customNodeActions();
    const QStringList tail = paletteTail();

    struct Step
    {
        QVector<Http::DtoCustomNode> list;
        QStringList palette;
    } steps[] = {
        // The same list twice changes nothing.
        {{dto("a"), dto("b")}, {"CUSTOM NODES", "a", "b", "ADD", "|"}},
        // A node new in the middle goes last, above "Add Custom Node".
        {{dto("a"), dto("c"), dto("b")}, {"CUSTOM NODES", "a", "b", "c", "ADD", "|"}},
        // A vanished name keeps its entry; the same name twice gives one entry.
        {{dto("c"), dto("c"), dto("d")}, {"CUSTOM NODES", "a", "b", "c", "d", "ADD", "|"}},
    };
    for (const Step& s : steps) {
        customNodesOf(screen)->onAvailableCustomNodes(s.list);
        EXPECT_EQ(paletteTail(), s.palette);
    }
    EXPECT_EQ(customNodesOf(screen)->customNodeActions().mid(0, 2), first);
    EXPECT_EQ(tail, (QStringList{"CUSTOM NODES", "a", "b", "ADD", "|"}));
    EXPECT_EQ(customNodesOf(screen)->customNodeSectionLabels().size(), 1);
    EXPECT_EQ(customNodesOf(screen)->customNodeNames(), (QStringList{"c", "c", "d"}));
}

TEST_F(CustomNodeManagement, ChangedPromptRefreshesToolTipAndNewNodes)
{
    makeScreen();
    customNodesOf(screen)->onAvailableCustomNodes({dto("a", "old words")});
    EXPECT_TRUE(entryToolTip("a").contains("old words"));
    customNodesOf(screen)->onAvailableCustomNodes({dto("a", "new words")});
    EXPECT_TRUE(entryToolTip("a").contains("new words"));
    EXPECT_FALSE(entryToolTip("a").contains("old words"));
    ASSERT_TRUE(drop("a"));
    auto* model = editorOf(screen)->graphModel()->delegateModel<CustomNodeModel>(editorOf(screen)->graphModel()->allNodeIds().back());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->description(), "new words");
    EXPECT_EQ(paletteTail(), (QStringList{"CUSTOM NODES", "a", "ADD", "|"}));
}

TEST_F(CustomNodeManagement, DeleteWaitsForTheServerThenStoresTheEditedGraph)
{
    nodes = {nodeJson("a", "first"), nodeJson("b", "second")};
    shownScreen();
    const QJsonObject custom{{"model-name", "CustomNode_a"}, {"type", 99}, {"module-name", "a"}, {"gallery-save", true}};
    const QJsonObject end{{"model-name", "EndBranchModel"}, {"type", 25}, {"branch-name", "line"}};
    const QJsonObject doc{
        {"nodes", QJsonArray{QJsonObject{{"id", 0}, {"internal-data", custom}, {"position", QJsonObject{{"x", 0}, {"y", 0}}}},
                             QJsonObject{{"id", 1}, {"internal-data", end}, {"position", QJsonObject{{"x", 300}, {"y", 0}}}}}},
        {"connections", QJsonArray{QJsonObject{{"outNodeId", 0}, {"outPortIndex", 0}, {"intNodeId", 1}, {"inPortIndex", 0}}}}};
    std::unique_ptr<PipelineRecord> row(insertPipeline("Uses a", "p", session.key));
    row->pipeline_data = QJsonDocument(doc).toJson(QJsonDocument::Compact).toStdString();
    row->executed = true;
    ASSERT_EQ(updatePipeline(row.get()), 1);
    answerModal([](QWidget* d) {
        if (auto* info = qobject_cast<oxel_gui::dialogInfo*>(d))
            info->accept();
    });
    editorOf(screen)->slotShowNodeEditor(row->key);
    ASSERT_EQ(editorOf(screen)->graphModel()->allNodeIds().size(), 2u);
    ASSERT_EQ(editorOf(screen)->graphModel()->allConnectionIds().size(), 1u);

    // Cancel: nothing is sent.
    answerModal([](QWidget* d) { clickChildButton(d, "cancelButton"); });
    customNodesOf(screen)->runCustomNodeMenuEntry(PipelineCustomNodes::CustomNodeMenuDelete, "a");
    spin(100);
    EXPECT_TRUE(customNodesOf(screen)->pendingCustomNodeDelete().isEmpty());
    for (const auto& r : server.requests())
        EXPECT_FALSE(r.path.startsWith(kDelete));

    // Refused: the entry, the node and the stored row stay.
    deleteRefusal = "node is used by a running task";
    confirmNextQuestion();
    customNodesOf(screen)->runCustomNodeMenuEntry(PipelineCustomNodes::CustomNodeMenuDelete, "a");
    EXPECT_EQ(customNodesOf(screen)->pendingCustomNodeDelete(), "a");
    EXPECT_TRUE(locked());
    EXPECT_EQ(editorOf(screen)->graphModel()->allNodeIds().size(), 2u) << "nothing goes before the server answered";
    ASSERT_TRUE(waitFor([&] { return customNodesOf(screen)->pendingCustomNodeDelete().isEmpty(); }));
    EXPECT_EQ(noticeTexts(*notices).last(), deleteRefusal);
    EXPECT_FALSE(locked());
    EXPECT_EQ(paletteTail(), (QStringList{"CUSTOM NODES", "a", "b", "ADD", "|"}));
    EXPECT_EQ(editorOf(screen)->graphModel()->allNodeIds().size(), 2u);
    EXPECT_TRUE(std::unique_ptr<PipelineRecord>(selectPipelineByKey(row->key))->executed);
    EXPECT_EQ(customNodesOf(screen)->customNodeNames(), (QStringList{"a", "b"}));

    // Confirmed: the entry and the node with its connection go, the graph is stored as edited.
    deleteRefusal.clear();
    confirmNextQuestion();
    customNodesOf(screen)->runCustomNodeMenuEntry(PipelineCustomNodes::CustomNodeMenuDelete, "a");
    ASSERT_TRUE(waitFor([&] { return customNodesOf(screen)->pendingCustomNodeDelete().isEmpty(); }));
    EXPECT_FALSE(locked());
    EXPECT_EQ(paletteTail(), (QStringList{"CUSTOM NODES", "b", "ADD", "|"}));
    EXPECT_EQ(customNodesOf(screen)->customNodeNames(), QStringList{"b"});
    EXPECT_EQ(editorOf(screen)->graphModel()->allNodeIds(), std::vector<PipelineGraphModel::NodeId>{1});
    EXPECT_TRUE(editorOf(screen)->graphModel()->allConnectionIds().empty());
    std::unique_ptr<PipelineRecord> after = std::unique_ptr<PipelineRecord>(selectPipelineByKey(row->key));
    EXPECT_FALSE(after->executed);
    EXPECT_FALSE(QString::fromStdString(after->pipeline_data).contains("CustomNode_a"));
    EXPECT_TRUE(QString::fromStdString(after->pipeline_data).contains("EndBranchModel"));
    EXPECT_FALSE(drop("a")) << "a deleted entry is no longer droppable";
    EXPECT_TRUE(drop("b"));

    // The last entry takes the section title with it.
    confirmNextQuestion();
    customNodesOf(screen)->runCustomNodeMenuEntry(PipelineCustomNodes::CustomNodeMenuDelete, "b");
    ASSERT_TRUE(waitFor([&] { return customNodesOf(screen)->pendingCustomNodeDelete().isEmpty(); }));
    EXPECT_EQ(paletteTail(), (QStringList{"ADD", "|"}));
    EXPECT_TRUE(customNodesOf(screen)->customNodeSectionLabels().isEmpty());
    // A list that brings it back opens the section again.
    customNodesOf(screen)->onAvailableCustomNodes({dto("b")});
    EXPECT_EQ(paletteTail(), (QStringList{"CUSTOM NODES", "b", "ADD", "|"}));
}

TEST_F(CustomNodeManagement, DeleteKeysAreEncodedInTheUrl)
{
    struct Case
    {
        QString name;
        bool sent;  // ".." and "." cannot be one path segment: refused before sending
    } cases[] = {{"a/b", true}, {"a\\b", true}, {"a#b", true}, {"a?b", true}, {"a b%", true},
                 {"../../identity/delete_user_by_key/x", true}, {"..", false}, {".", false}};
    QVector<Http::DtoCustomNode> list;
    for (const Case& c : cases)
        list << dto(c.name);
    makeScreen();
    customNodesOf(screen)->onAvailableCustomNodes(list);
    for (const Case& c : cases) {
        const std::string name = c.name.toStdString();
        server.clearRequests();
        notices->clear();
        confirmNextQuestion();
        customNodesOf(screen)->runCustomNodeMenuEntry(PipelineCustomNodes::CustomNodeMenuDelete, c.name);
        ASSERT_TRUE(waitFor([&] { return customNodesOf(screen)->pendingCustomNodeDelete().isEmpty(); })) << name;
        spin(50);
        EXPECT_EQ(customNodesOf(screen)->customNodeNames().contains(c.name), !c.sent) << name;
        if (!c.sent) {
            EXPECT_EQ(server.requestCount(), 0) << name;
            EXPECT_EQ(noticeTexts(*notices).last(), "Invalid name: \"" + c.name + "\"") << name;
            EXPECT_FALSE(locked());
            continue;
        }
        ASSERT_EQ(server.requestCount(), 1) << name;
        const testserver::RecordedRequest r = server.lastRequest();
        EXPECT_EQ(r.method, "DELETE");
        EXPECT_EQ(r.path, kDelete + c.name) << r.rawPath.toStdString();
        // The name stays one segment of the path, with nothing after it.
        const QByteArray key = r.rawPath.mid(kDelete.size());
        for (const char* raw : {"/", "\\", "#", "?", " "})
            EXPECT_FALSE(key.contains(raw)) << r.rawPath.toStdString();
        EXPECT_TRUE(r.query.isEmpty());
    }
}

TEST_F(CustomNodeManagement, RightClickMenuOnlyForListedNames)
{
    makeScreen();
    customNodesOf(screen)->onAvailableCustomNodes({dto("a")});
    QStringList shown;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions())
                shown << a->text();
            shown << QString::number(menu->width());
            menu->close();
        }
    });
    poll.start();
    customNodesOf(screen)->slotCustomNodeRightClicked("Crop");
    EXPECT_TRUE(shown.isEmpty());
    // A right click on the palette entry opens it.
    BurgerButton* entry = nullptr;
    for (BurgerButton* b : editorOf(screen)->palette()->findChildren<BurgerButton*>("BurgerButton"))
        if (b->action() && b->action()->text() == "a")
            entry = b;
    ASSERT_NE(entry, nullptr);
    QTest::mousePress(entry, Qt::RightButton);
    EXPECT_EQ(shown, (QStringList{"Info", "Refine", "Edit Code", "Delete", "230"}));
}

TEST_F(CustomNodeManagement, InfoWizardIsTitledByTheNode)
{
    makeScreen();
    Http::DtoCustomNode node = dto("a", "finds scratches");
    customNodesOf(screen)->onAvailableCustomNodes({dto("a", "older"), node});
    QString title;
    QString description;
    answerModal([&](QWidget* w) {
        title = w->findChild<QLabel*>("stepTitle")->text();
        description = customNodesOf(screen)->customNodeInfoPage()->descriptionView()->toPlainText();
        clickFooter(w, "nextButton");
    });
    customNodesOf(screen)->runCustomNodeMenuEntry(PipelineCustomNodes::CustomNodeMenuInfo, "a");
    EXPECT_EQ(title, "a Info");
    EXPECT_EQ(description, "finds scratches") << "the last entry of that name wins";
    EXPECT_TRUE(customNodesOf(screen)->customNodeInfoPage()->descriptionView()->toPlainText().isEmpty());
    EXPECT_FALSE(locked());
}

TEST_F(CustomNodeManagement, SaveBodiesOfAddRefineAndUpdate)
{
    nodes = {nodeJson("a", "first words", "x = 1")};
    shownScreen();

    // Update: the stored prompt, the validated edit, refine false.
    const int lists = requestsTo(kList).size();
    answerModal([&](QWidget* w) {
        EXPECT_EQ(w->findChild<QLabel*>("stepTitle")->text(), "Custom Node Info");
        EXPECT_FALSE(footerEnabled(w));
        customNodesOf(screen)->customNodeUpdatePage()->codeEditor()->setPlainText("x = 2\n");
        customNodesOf(screen)->customNodeUpdatePage()->validateCode();
        EXPECT_TRUE(waitFor([&] { return footerEnabled(w); }));
        clickFooter(w, "nextButton");
    });
    customNodesOf(screen)->runCustomNodeMenuEntry(PipelineCustomNodes::CustomNodeMenuEditCode, "a");
    ASSERT_TRUE(waitFor([&] { return requestsTo(kSave).size() == 1; }));
    EXPECT_EQ(bodyOf(requestsTo(kSave).last()),
              (QJsonObject{{"node_name", "a"}, {"prompt", "first words"}, {"code", "x = 2"}, {"refine", false}}));
    EXPECT_TRUE(noticeShown("Updating the custom node code..."));
    // The save is followed by a new list.
    ASSERT_TRUE(waitFor([&] { return requestsTo(kList).size() > lists && !locked(); }));

    // Refine: the refine prompt, the refined and validated code, refine true.
    answerModal([&](QWidget* w) {
        auto* page = customNodesOf(screen)->customNodeRefinePage();
        EXPECT_FALSE(footerEnabled(w)) << "Next waits for a refinement of this node";
        page->promptEdit()->setPlainText("also rotate");
        page->refineCode();
        EXPECT_TRUE(waitFor([&] { return footerEnabled(w); }));
        clickFooter(w, "nextButton");
        EXPECT_FALSE(footerEnabled(w)) << "refined code is saved only once validated";
        customNodesOf(screen)->customNodeRefineCodePage()->validateCode();
        EXPECT_TRUE(waitFor([&] { return footerEnabled(w); }));
        clickFooter(w, "nextButton");
    });
    customNodesOf(screen)->runCustomNodeMenuEntry(PipelineCustomNodes::CustomNodeMenuRefine, "a");
    ASSERT_TRUE(waitFor([&] { return requestsTo(kSave).size() == 2; }));
    EXPECT_EQ(bodyOf(requestsTo(kSave).last()),
              (QJsonObject{{"node_name", "a"}, {"prompt", "also rotate"}, {"code", "y = 0.8"}, {"refine", true}}));
    EXPECT_TRUE(noticeShown("Refining the custom node..."));
    ASSERT_TRUE(waitFor([&] { return !locked(); }));

    // Add: the typed name (the list's names are refused), the description, refine false.
    answerModal([&](QWidget* w) {
        auto* wizard = customNodesOf(screen)->customNodeWizard();
        EXPECT_EQ(wizard->namePage()->existingNodeNames, QStringList{"a"});
        wizard->namePage()->nameField()->setText("a");
        EXPECT_FALSE(footerEnabled(w));
        wizard->namePage()->nameField()->setText("sorter");
        clickFooter(w, "nextButton");
        wizard->descriptionPage()->promptEdit()->setPlainText("sorts parts");
        wizard->descriptionPage()->generateCode();
        EXPECT_TRUE(waitFor([&] { return footerEnabled(w); }));
        clickFooter(w, "nextButton");
        wizard->codePage()->validateCode();
        EXPECT_TRUE(waitFor([&] { return footerEnabled(w); }));
        clickFooter(w, "nextButton");
    });
    editorOf(screen)->addCustomNodeRow()->findChild<QPushButton*>("addCustomNodeButton")->click();
    ASSERT_TRUE(waitFor([&] { return requestsTo(kSave).size() == 3; }));
    EXPECT_EQ(bodyOf(requestsTo(kSave).last()), (QJsonObject{{"node_name", "sorter"},
                                                             {"prompt", "sorts parts"},
                                                             {"code", "def run():\n    pass"},
                                                             {"refine", false}}));
    // The new list brings the new entry.
    ASSERT_TRUE(waitFor([&] { return customNodesOf(screen)->customNodeNames().contains("sorter"); }));
    EXPECT_EQ(paletteTail(), (QStringList{"CUSTOM NODES", "a", "sorter", "ADD", "|"}));
}

TEST_F(CustomNodeManagement, EmptyCodeIsNeverSavedSilently)
{
    makeScreen();
    customNodesOf(screen)->onAvailableCustomNodes({dto("a")});
    answerModal([&](QWidget* w) {
        customNodesOf(screen)->customNodeUpdatePage()->codeEditor()->setPlainText("   \n");
        customNodesOf(screen)->customNodeUpdatePage()->validateCode();
        spin(200);
        EXPECT_FALSE(footerEnabled(w)) << "Update stays off for empty code";
        clickChildButton(w, "closeButton");
    });
    customNodesOf(screen)->runCustomNodeMenuEntry(PipelineCustomNodes::CustomNodeMenuEditCode, "a");
    EXPECT_TRUE(noticeShown("Code cannot be empty!"));
    notices->clear();
    // Even when asked to save directly, empty code is refused with a notice.
    customNodesOf(screen)->saveUpdatedCustomNode();
    customNodesOf(screen)->saveRefinedCustomNode();
    customNodesOf(screen)->customNodeWizard()->saveNewCustomNode();
    EXPECT_EQ(noticeTexts(*notices), (QStringList{"Code cannot be empty!", "Code cannot be empty!", "Code cannot be empty!"}));
    spin(100);
    EXPECT_TRUE(requestsTo(kSave).isEmpty());
    EXPECT_FALSE(locked());
}
