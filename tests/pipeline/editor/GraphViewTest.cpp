/*
 * Tests the editor view on top of the graph model: which drops and connections it accepts, how it
 * trims connections after node changes, and how it handles edits, zoom, shaking and the context
 * menu. Drops are handed to the view's handler, and refusals arrive through a static error sink
 * that collects them in messages. A connection is first made in the graph and judged by the view
 * afterwards, so tests call settle() before they look at the verdict. Direct calls of
 * onNodeUpdated show what is trimmed at once, while port counts follow only after settle().
 */
#include "tests/pipeline/editor/GraphTestSupport.h"

#include "pipeline/editor/Custom_Graphics_View.h"
#include "pipeline/editor/nodes/AiModels.h"
#include "pipeline/editor/nodes/BranchingModels.h"
#include "pipeline/editor/nodes/FilterModels.h"
#include "pipeline/editor/nodes/ImageProcessingModels.h"
#include "widgets/wxCheckBox.h"

#include <nodes/internal/NodeGraphicsObject.hpp>

#include <QComboBox>
#include <QDebug>
#include <QMimeData>
#include <QSequentialAnimationGroup>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>

namespace {

// The view with its drop handler in reach: a synthetic drop event sent
// through the application only arrives while a real drag runs.
class TestView : public Custom_Graphics_View
{
public:
    using Custom_Graphics_View::Custom_Graphics_View;
    using Custom_Graphics_View::dragEnterEvent;
    using Custom_Graphics_View::dropEvent;
};

// Adds a view over the graph's scene to the graph fixture. The table tests call SetUp and TearDown
// themselves for each case, so both must work when run repeatedly within a test.
class GraphView : public GraphTest
{
public:
    void SetUp() override
    {
        GraphTest::SetUp();
        view = std::make_unique<TestView>(&graph->scene());
        view->resize(800, 600);
        view->setGraphModel(graph.get());
        Custom_Graphics_View::setErrorSink([this](const QString& m) {
            // The refused connection is still there while the box is up
            // for the one-state rule, and already gone for the others.
            messages << m;
        });
    }
    void TearDown() override
    {
        messages.clear();
        // The sink is static and captures this, so it must not outlive the fixture.
        Custom_Graphics_View::setErrorSink(nullptr);
        // The view shows the scene that belongs to the graph, so it goes before the base class
        // destroys the graph.
        view.reset();
        GraphTest::TearDown();
    }

    // Drops a palette entry (a MIME format named label) at a viewport point.
    bool drop(const QString& format, QPoint at = QPoint(100, 100))
    {
        QMimeData mime;
        // Only the format name tells which entry is dropped; the payload is filler.
        mime.setData(format, QByteArray(8, '\0'));
        QDropEvent event(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Success is read from the growth of the node list, so a refused drop and an ignored one
        // both give false; messages tells them apart.
        const size_t before = graph->allNodeIds().size();
        view->dropEvent(&event);
        return graph->allNodeIds().size() > before;
    }
    // Ids are listed in ascending order and new ones follow the highest, so the last is the
    // newest. The graph must not be empty.
    NodeId lastNode() const { return graph->allNodeIds().back(); }
    // A detection node whose "Generate Output" is on and whose first n states are checked.
    NodeId detection(int checked)
    {
        // Checks the first of the model's states and clears the rest: detection(2) leaves "ok" and
        // "scratch" on and "dent" off. The settle() is needed so that the output port exists when
        // the caller connects it.
        const NodeId id = add("DetectionModel");
        auto* m = graph->delegateModel<DetectionModel>(id);
        for (int i = 0; i < m->states()->rowCount(); ++i)
            m->states()->item(i)->setCheckState(i < checked ? Qt::Checked : Qt::Unchecked);
        m->setGenerateOutput(true);
        settle();
        return id;
    }
    QStringList conditionStates(NodeId sc) { return graph->delegateModel<StateConditionModel>(sc)->states(); }

    std::unique_ptr<TestView> view;
    QStringList messages;
};

} // namespace

TEST_F(GraphView, DropsFollowTheRulesInOrder)
{
    // The second case breaks two rules at once: a source node exists and no remote imageset is
    // left. The message about the existing node has to win, which fixes the order of the checks.
    struct Case
    {
        std::function<void(GraphView&)> prepare;
        const char* format;
        const char* created;  // node type, or null when refused or ignored
        const char* message;  // refusal, or null
    } cases[] = {
        {[](GraphView&) {}, "Source Imageset", "SourceImagesetModel", nullptr},
        {[](GraphView& t) { t.add("SourceImagesetModel"); remoteImagesets.clear(); }, "Source Imageset", nullptr,
         "There is already a source imageset node"},
        {[](GraphView&) { remoteImagesets.clear(); }, "Source Imageset", nullptr, "There is no remote imageset"},
        {[](GraphView& t) { t.add("TargetImagesetModel"); }, "Output Imageset", nullptr,
         "There is already a output imageset node"},
        {[](GraphView&) { remoteModels.semseg.clear(); }, "Semseg Model", nullptr, "There is no semseg model"},
        {[](GraphView&) {}, "Semseg Model", "SemanticSegmentationModel", nullptr},
        {[](GraphView&) { remoteModels.detection.clear(); }, "Detection Model", nullptr, "There is no detection model"},
        {[](GraphView&) { remoteModels.classification.clear(); }, "Classification Model", nullptr,
         "There is no classification model"},
        {[](GraphView&) { remoteModels.anomaly_detection.clear(); }, "Anomaly Model", nullptr,
         "There is no anomaly model"},
        {[](GraphView&) {}, "Position Filter", "PredictionPositionFilterModel", nullptr},
        {[](GraphView&) {}, "Prediction Crop", "Prediction Crop", nullptr},
        {[](GraphView&) {}, "Crop", "CropVariableModel", nullptr},
        {[](GraphView& t) { t.view->customNodeNames = QStringList{QStringLiteral("Crop")}; }, "Crop", "CropVariableModel", nullptr},
        {[](GraphView& t) {
             // The type is registered after the graph was built, directly in the graph's own
             // registry. The drop uses the bare name, while the created type has the prefix
             // "CustomNode_". In the case before, a custom name equal to a built-in label still
             // gives the built-in node.
             registerCustomNodeModel(t.graph->registry(), "scratches", "");
             t.view->customNodeNames = QStringList{QStringLiteral("scratches")};
         },
         "scratches", "CustomNode_scratches", nullptr},
        {[](GraphView&) {}, "scratches", nullptr, nullptr},  // not among the custom names
        {[](GraphView&) {}, "text/plain", nullptr, nullptr},
        {[](GraphView&) {}, "Resize (To Side)", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // The prepare step changes the shared lists and the view, so each case starts from a new
        // fixture.
        SetUp();
        c.prepare(*this);
        const bool made = drop(QString::fromUtf8(c.format), QPoint(120, 80));
        EXPECT_EQ(made, c.created != nullptr) << c.format;
        if (c.created && made) {
            EXPECT_EQ(graph->nodeType(lastNode()).toStdString(), c.created);
            // The drop point is in viewport pixels and the node position in scene coordinates,
            // hence the mapping.
            EXPECT_EQ(graph->nodePosition(lastNode()), view->mapToScene(QPoint(120, 80)));
        }
        // Ignored formats must stay silent: no node and no message.
        EXPECT_EQ(messages, c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList()) << c.format;
        TearDown();
    }
    // The loop has torn the last fixture down, and gtest calls TearDown once more after the body,
    // so one has to exist again.
    SetUp();
}

TEST_F(GraphView, SerialNumberBranchLimitFollowsDecisiveStateConditions)
{
    struct Case
    {
        int decisive;
        int allowed;
    } cases[] = {{0, 1}, {1, 2}, {2, 4}};
    // In the tested range the limit doubles with each decisive condition: none allows one serial
    // branch, one allows two, two allow four.
    for (const Case& c : cases) {
        SetUp();
        // This condition must not raise the limit, so counting all StateCondition nodes would give
        // a wrong result.
        add("StateConditionModel");  // never decisive
        for (int i = 0; i < c.decisive; ++i)
            graph->delegateModel<StateConditionModel>(add("StateConditionModel"))->decisiveBox()->setChecked(true);
        for (int i = 0; i < c.allowed; ++i)
            EXPECT_TRUE(drop("Serial Number Branch")) << c.decisive << " " << i;
        EXPECT_FALSE(drop("Serial Number Branch"));
        // An exact match: the allowed drops left no message, and the refused one left a single
        // one.
        EXPECT_EQ(messages, QStringList{"There is already a serial branch node"});
        TearDown();
    }
    SetUp();
}

TEST_F(GraphView, RefusedConnectionsGoAfterTheirMessage)
{
    // A name after the colon is the model key to load into the node. Both cls-gone and cls-2 sit
    // in classification nodes but get different messages, so the verdict depends on the chosen
    // model and not on the node type alone. A null message marks an allowed pair.
    struct Case
    {
        const char* from;
        const char* to;
        const char* message;
    } cases[] = {
        {"ForkModel", "SerialBranchModel", "Only OCR Readout node can connect to Serial Branch node."},
        {"ForkModel", "StringFilterModel", "Only OCR Readout node can connect to String Filter node."},
        {"StringFilterModel", "ForkModel", "String Filter node can only connect to End Branch node."},
        {"SizeFilterModel", "StateConditionModel",
         "Unsupported Connection. \nYou can only connect an AI model to the StateCondition node"},
        {"AnomalyDetectionModel", "StateConditionModel",
         "Unsupported Connection. \nYou can only connect an AI model to the StateCondition node"},
        {"ClassificationModel:cls-gone", "StateConditionModel",
         "Unsupported Connection. \nYou can only connect an AI model to the StateCondition node"},
        {"ClassificationModel:cls-2", "StateConditionModel",
         "You cannot use the StateCondition node with an AI node with only one state"},
        {"OcrReadoutModel", "SerialBranchModel", nullptr},
        {"OcrReadoutModel", "StringFilterModel", nullptr},
        {"StringFilterModel", "EndBranchModel", nullptr},
        {"ClassificationModel:cls-1", "StateConditionModel", nullptr},
    };
    for (const Case& c : cases) {
        SetUp();
        const QStringList from = QString::fromUtf8(c.from).split(':');
        const NodeId a = add(from[0].toUtf8().constData());
        // Nodes with a switchable output have no port to connect until it is turned on; for other
        // types the cast gives null and nothing is done.
        if (auto* switched = dynamic_cast<SwitchedOutputModel*>(graph->delegateModel(a)))
            switched->setGenerateOutput(true);
        // The loaded data sets "gallery-save" again, so loading the key does not turn the output
        // off.
        if (from.size() > 1)
            graph->delegateModel(a)->load(json(
                QStringLiteral(R"({"model-key":"%1","gallery-save":true})").arg(from[1]).toUtf8().constData()));
        settle();
        const NodeId b = add(c.to);
        QSignalSpy topology(view.get(), &Custom_Graphics_View::sceneTopologyChanged);
        // Even a forbidden pair connects at first; the view takes it out later, outside the
        // library's own connection handling.
        ASSERT_TRUE(connect(a, 0, b)) << c.from;
        // Nothing is taken out under the library's own handling.
        EXPECT_TRUE(has(a, 0, b));
        settle();
        EXPECT_EQ(has(a, 0, b), c.message == nullptr) << c.from << " -> " << c.to;
        EXPECT_EQ(messages, c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
        // An accepted connection is reported once. One that is refused raises no topology signal,
        // neither for its arrival nor for its removal.
        EXPECT_EQ(topology.count(), c.message ? 0 : 1);
        TearDown();
    }
    SetUp();
}

TEST_F(GraphView, AiStatesFillTheStateCondition)
{
    const NodeId det = detection(2);  // ok, scratch checked; dent not
    const NodeId sc = add("StateConditionModel");
    ASSERT_TRUE(connect(det, 0, sc));
    settle();
    EXPECT_EQ(conditionStates(sc), QStringList({"ok", "scratch"}));
    // After filling, the last state is the selected one.
    EXPECT_EQ(graph->delegateModel<StateConditionModel>(sc)->stateList()->currentIndex(), 1);
    EXPECT_EQ(outputs(sc), 2u);
    const NodeId e0 = add("EndBranchModel");
    const NodeId e1 = add("EndBranchModel");
    ASSERT_TRUE(connect(sc, 0, e0));
    ASSERT_TRUE(connect(sc, 1, e1));

    // Unchecking a state cuts the AI node off; the condition keeps its states.
    graph->delegateModel<DetectionModel>(det)->states()->item(1)->setCheckState(Qt::Unchecked);
    // Called directly, the update takes effect at once, so no settle() stands before the check.
    // With one state left the node breaks the rule that a condition needs more than one.
    view->onNodeUpdated(det);
    EXPECT_FALSE(has(det, 0, sc));
    EXPECT_EQ(conditionStates(sc), QStringList({"ok", "scratch"}));

    // Three states, then two: only the lost output's connection goes.
    const NodeId three = detection(3);
    // Index 1 is the state condition: it was the second node added and the ids are in ascending
    // order. Its input is free because the first detection node was cut off above.
    ASSERT_TRUE(connect(three, 0, graph->allNodeIds()[1]));
    settle();
    EXPECT_EQ(outputs(sc), 3u);
    const NodeId e2 = add("EndBranchModel");
    ASSERT_TRUE(connect(sc, 2, e2));
    // Frees the input for the next detection node; the condition keeps its three states until new
    // ones arrive.
    graph->deleteConnection(ConnectionId{three, 0, sc, 0});
    const NodeId two = detection(2);
    ASSERT_TRUE(connect(two, 0, sc));
    settle();
    EXPECT_EQ(outputs(sc), 2u);
    // Outputs 0 and 1 exist before and after the change, so their connections must survive it.
    EXPECT_TRUE(has(sc, 0, e0));
    EXPECT_TRUE(has(sc, 1, e1));
    EXPECT_FALSE(has(sc, 2, e2));
}

TEST_F(GraphView, TrimmingAfterNodeUpdates)
{
    const NodeId fork = add("ForkModel");
    auto* forkModel = graph->delegateModel<ForkModel>(fork);
    forkModel->add();
    forkModel->add();
    settle();
    NodeId ends[3];
    for (unsigned i = 0; i < 3; ++i) {
        ends[i] = add("EndBranchModel");
        ASSERT_TRUE(connect(fork, i, ends[i]));
    }
    // While a graph loads the view leaves the fork alone.
    view->setGraphLoading(true);
    graph->delegateModel<ForkModel>(fork)->outputList()->removeItem(2);
    // The list already has two entries while the graph still has three ports, a mismatch that can
    // also occur during loading. Trimming now would lose a valid connection.
    view->onNodeUpdated(fork);
    EXPECT_TRUE(has(fork, 2, ends[2]));
    view->setGraphLoading(false);
    view->onNodeUpdated(fork);
    // The surplus connection goes at once, while the port itself stays until settle().
    EXPECT_FALSE(has(fork, 2, ends[2]));
    EXPECT_TRUE(has(fork, 1, ends[1]));
    settle();
    EXPECT_EQ(outputs(fork), 2u);

    // A new fork keeps its one connection.
    const NodeId single = add("ForkModel");
    const NodeId end = add("EndBranchModel");
    ASSERT_TRUE(connect(single, 0, end));
    // One output means that port 0 is valid; a limit that is off by one would cut this connection.
    view->onNodeUpdated(single);
    EXPECT_TRUE(has(single, 0, end));

    // Clearing "Generate Output" removes the outgoing connection at once.
    const NodeId size = add("SizeFilterModel");
    graph->delegateModel<SizeFilterModel>(size)->setGenerateOutput(true);
    settle();
    const NodeId end2 = add("EndBranchModel");
    ASSERT_TRUE(connect(size, 0, end2));
    graph->delegateModel<SizeFilterModel>(size)->generateOutputBox()->setChecked(false);
    view->onNodeUpdated(size);
    EXPECT_FALSE(has(size, 0, end2));
    settle();
    EXPECT_EQ(outputs(size), 0u);

    // After a deletion only the deleted node's update is skipped.
    const NodeId ocr = add("OcrReadoutModel");
    graph->delegateModel<OcrReadoutModel>(ocr)->setGenerateOutput(true);
    settle();
    const NodeId end3 = add("EndBranchModel");
    ASSERT_TRUE(connect(ocr, 0, end3));
    QSignalSpy topology(view.get(), &Custom_Graphics_View::sceneTopologyChanged);
    const NodeId doomed = add("FlipModel");
    graph->deleteNode(doomed);
    // The flag is still set at this point, so the next update arrives in the state in which a
    // careless check would skip it for the wrong node.
    EXPECT_TRUE(view->nodeJustRemoved());
    graph->delegateModel<OcrReadoutModel>(ocr)->generateOutputBox()->setChecked(false);
    view->onNodeUpdated(ocr);
    EXPECT_FALSE(has(ocr, 0, end3));
    settle();
    // The deleted node and the trimmed connection together give one report, not one each.
    EXPECT_EQ(topology.count(), 1);
    EXPECT_EQ(outputs(ocr), 0u);
    // The rule behind all the trimming: each connection left in the graph starts at an output that
    // exists.
    for (const ConnectionId& c : graph->allConnectionIds())
        EXPECT_LT(c.outPortIndex, outputs(c.outNodeId));
}

TEST_F(GraphView, EditsAreReportedAtReleaseAndKeys)
{
    const NodeId flip = add("ShiftModel");
    add("RotateModel");
    QSignalSpy updates(graph.get(), &PipelineGraphModel::nodeUpdated);
    const QPoint empty(700, 550);
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, empty);
    // The value changes between press and release, as when a user edits a field. The release has
    // to find the changed node and report it alone, not the RotateModel next to it.
    graph->delegateModel<ShiftModel>(flip)->x->setValue(12);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, empty);
    ASSERT_EQ(updates.count(), 1);
    EXPECT_EQ(updates.first().first().toUInt(), flip);
    // A click without a change in between must stay silent.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, empty);
    EXPECT_EQ(updates.count(), 1);
    QTest::keyClick(view->viewport(), Qt::Key_A);
    // A key press is reported even though no value changed, and once, not once for each of the two
    // nodes.
    EXPECT_EQ(updates.count(), 2);

    // Neither clearing the graph nor a key press on an empty one may report a node, since there is
    // none to name.
    graph->clear();
    QTest::keyClick(view->viewport(), Qt::Key_A);
    EXPECT_EQ(updates.count(), 2);
}

TEST_F(GraphView, WheelZoomReturnsAndStaysBounded)
{
    // Sends one wheel event at the middle of the 800 by 600 view; a delta of 120 is one notch of a
    // common mouse wheel.
    auto wheel = [this](int delta) {
        QWheelEvent e(QPointF(400, 300), view->viewport()->mapToGlobal(QPoint(400, 300)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &e);
    };
    const double start = view->transform().m11();
    wheel(120);
    EXPECT_NEAR(view->transform().m11(), start * 1.15, 1e-9);
    // Zooming out divides by the same factor, so a notch in and a notch out cancel up to rounding.
    wheel(-120);
    EXPECT_NEAR(view->transform().m11(), start, 1e-9);
    // Without a bound 2000 notches of 1.15 would scale by about 10 to the power of 121. The way
    // back uses more notches than the way up, so that the lower bound is reached as well.
    for (int i = 0; i < 2000; ++i)
        wheel(120);
    EXPECT_LE(view->transform().m11(), Custom_Graphics_View::kMaxScale + 1e-9);
    for (int i = 0; i < 5000; ++i)
        wheel(-120);
    EXPECT_GE(view->transform().m11(), Custom_Graphics_View::kMinScale - 1e-12);
    // Mapping from the viewport to the scene needs the inverse of this transform, so the scale
    // must never collapse to zero.
    EXPECT_TRUE(view->transform().isInvertible());
}

TEST_F(GraphView, ShakeAndContextMenu)
{
    view->shakeNode(99, 1000);  // no such node: nothing
    const NodeId id = add("FlipModel", QPointF(10, 10));
    view->shakeNode(id, 250);
    auto* item = &graph->node(id)->nodeGraphicsObject();
    // The animation is a child of the node's graphics object, so it cannot outlive the node it
    // moves.
    auto groups = item->findChildren<QSequentialAnimationGroup*>();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.first()->animationCount(), 4);
    // The 250 ms asked for come out as four steps of 200 ms in total, so the duration is not
    // passed through unchanged.
    EXPECT_EQ(groups.first()->duration(), 200);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10));
    QCoreApplication::sendEvent(view->viewport(), &menu);
    // The context menu event must neither add nor remove a node.
    EXPECT_EQ(graph->allNodeIds().size(), 1u);
}
