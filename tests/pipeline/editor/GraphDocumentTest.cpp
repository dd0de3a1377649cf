/*
 * Tests the graph model as a document: JSON saving and loading, refusal of bad input, recreation
 * of nodes whose port count changes, and storing the text in a pipeline row. A change made through
 * a node's delegate model reaches the ports only later, so tests call settle() or refreshPorts()
 * before they count outputs or connect to a new one. After that they fetch the delegate again by
 * node id instead of relying on the old pointer. Database access is confined to the last test,
 * which opens and closes the local database itself.
 */
#include "tests/support/ThreadCpuTime.h"
#include "tests/pipeline/editor/GraphTestSupport.h"

#include "pipeline/editor/GraphDocument.h"
#include "pipeline/editor/PipelineSave.h"
#include "pipeline/editor/nodes/AiModels.h"
#include "pipeline/editor/nodes/BranchingModels.h"
#include "pipeline/editor/nodes/FilterModels.h"
#include "storage/Database.h"
#include "storage/Schema.h"
#include "storage/SessionRows.h"
#include "tests/support/TestDir.h"
#include "core/Keys.h"
#include "widgets/wxCheckBox.h"

#include <nodes/Node>
#include <nodes/NodeState>

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <chrono>

using GraphDocument = GraphTest;
using QtNodes::PortType;

namespace {

// One node of every registered model, chained where ports allow.
void buildEveryModel(GraphTest& t, PipelineGraphModel& graph)
{
    // These twelve types are linked port 0 to port 0, which gives eleven connections. The source
    // comes first and the target last, as the ends of the chain.
    const char* types[] = {"SourceImagesetModel", "ResizeScaleModel", "ResizeResolutionModel", "CropVariableModel",
                           "FlipModel", "RotateModel", "ShiftModel", "GrayscaleModel", "InvertColorModel",
                           "MedianFilterModel", "ForkModel", "TargetImagesetModel"};
    PipelineGraphModel::NodeId previous = PipelineGraphModel::InvalidNodeId;
    double x = 0;
    for (const char* type : types) {
        const auto id = graph.addNode(type);
        // Fractional positions show whether saving keeps decimals: the second node lies at (150.5,
        // 75.25).
        graph.setNodePosition(id, QPointF(x, x / 2));
        x += 150.5;
        if (previous != PipelineGraphModel::InvalidNodeId) {
            EXPECT_TRUE(graph.addConnection(ConnectionId{previous, 0, id, 0})) << type;
        }
        previous = id;
    }
    // Thirteen more types are added without connections and with negative y values, which brings
    // the document to 25 nodes. A newly registered type has to be added to one of the lists and to
    // the expected count.
    for (const char* type : {"SizeFilterModel", "OcrReadoutModel", "StringFilterModel", "DetectionModel",
                             "ClassificationModel", "SemanticSegmentationModel", "AnomalyDetectionModel",
                             "StateConditionModel", "PredictionPositionFilterModel", "PredictionRotationFilterModel",
                             "EndBranchModel", "SerialBranchModel", "Prediction Crop"}) {
        x += 10;
        graph.setNodePosition(graph.addNode(type), QPointF(x, -x));
    }
    Q_UNUSED(t)
}

} // namespace

TEST_F(GraphDocument, SaveLoadSaveGivesTheSameDocument)
{
    buildEveryModel(*this, *graph);
    const QByteArray first = graph->saveText();
    const QJsonObject doc = QJsonDocument::fromJson(first).object();
    ASSERT_EQ(doc.value("nodes").toArray().size(), 25);
    const QJsonObject connection = doc.value("connections").toArray().first().toObject();
    // The input end is spelled "intNodeId" in the saved text, and the hand-written documents below
    // load with the same key, so the spelling is part of the format.
    for (const char* key : {"outNodeId", "outPortIndex", "intNodeId", "inPortIndex"})
        EXPECT_TRUE(connection.value(key).isDouble()) << key;
    EXPECT_TRUE(doc.value("nodes").toArray().first().toObject().value("id").isDouble());

    // Loading into a second model with its own registry ensures that nothing survives from the
    // first graph except what the text carries.
    PipelineGraphModel fresh(registerNodeModels());
    QString error;
    ASSERT_TRUE(fresh.load(first, &error)) << error.toStdString();
    // Comparing text rather than parsed JSON also requires a stable order of nodes, connections
    // and keys.
    EXPECT_EQ(fresh.saveText().toStdString(), first.toStdString());
    EXPECT_EQ(fresh.allConnectionIds().size(), 11u);
}

TEST_F(GraphDocument, HandMadeDocumentKeepsPositionsIdsAndTakesNewIdsAfterThem)
{
    const char* doc = R"({"nodes":[
        {"id":7,"internal-data":{"model-name":"FlipModel","type":9,"flip-axis":2},"position":{"x":-12.5,"y":300}},
        {"id":3,"internal-data":{"model-name":"RotateModel","type":3,"angle":90},"position":{"x":40,"y":41}}],
        "connections":[{"outNodeId":7,"outPortIndex":0,"intNodeId":3,"inPortIndex":0}]})";
    QString error;
    ASSERT_TRUE(graph->load(QByteArray(doc), &error)) << error.toStdString();
    // Node 7 stands first in the document, yet the ids come back in ascending order; other tests
    // pick nodes by their place in this list.
    EXPECT_EQ(graph->allNodeIds(), std::vector<NodeId>({3, 7}));
    EXPECT_EQ(graph->nodePosition(7), QPointF(-12.5, 300));
    EXPECT_EQ(graph->nodePosition(3), QPointF(40, 41));
    EXPECT_TRUE(has(7, 0, 3));
    EXPECT_EQ(graph->internalData(7).value("flip-axis").toInt(), 2);
    // The next id follows the highest loaded one, 7, and not the number of nodes, so it cannot
    // collide with a loaded id.
    EXPECT_EQ(add("FlipModel"), 8u);
}

TEST_F(GraphDocument, BadDocumentsFailWithTextAndLeaveAnEmptyScene)
{
    // The says text is only a part of the expected error, so the message may hold more, such as a
    // parser position.
    struct Case
    {
        const char* doc;
        const char* says;
    } cases[] = {
        {R"({"nodes":[{"id":0,"internal-data":{"model-name":"NoSuchModel","type":1}}]})",
         "No registered model with name NoSuchModel"},
        {R"({"nodes":[{"id":0,"internal-data":{"model-name":"DetectionInMemoryModel","type":15}}]})",
         "No registered model with name DetectionInMemoryModel"},
        {R"({"nodes":[{"id":0,"internal-data":{"model-name":"FlipModel","type":9}},)", "not valid JSON"},
        {R"([1,2])", "not a JSON object"},
        {R"({"nodes":[{"id":"{a-uuid}","internal-data":{"model-name":"FlipModel"}}]})", "no valid id"},
        {R"({"nodes":[{"id":1,"internal-data":{"model-name":"FlipModel"}},{"id":1,"internal-data":{"model-name":"FlipModel"}}]})",
         "appears twice"},
        {R"({"nodes":[{"id":1,"internal-data":{"model-name":"FlipModel"}}],"connections":[{"outNodeId":1,"outPortIndex":0,"intNodeId":4,"inPortIndex":0}]})",
         "node 4"},
    };
    for (const Case& c : cases) {
        // A node is put in before each load, so the checks also prove that a failed load clears
        // the previous graph. In the last case node 1 is valid and only the connection is wrong,
        // and still nothing may be left behind.
        add("FlipModel");
        QString error;
        EXPECT_FALSE(graph->load(QByteArray(c.doc), &error)) << c.doc;
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
        EXPECT_TRUE(graph->allNodeIds().empty());
        EXPECT_TRUE(graph->scene().nodes().empty());
    }
    QString error;
    // An object without "nodes" or "connections" is a valid empty document, unlike the array
    // refused above.
    EXPECT_TRUE(graph->load(QByteArray("{}"), &error));
    EXPECT_TRUE(graph->allNodeIds().empty());
    // ObjectFromString reports no error: broken text and a non-object both come back as an empty
    // object.
    EXPECT_TRUE(ObjectFromString("{\"a\":").isEmpty());
    EXPECT_TRUE(ObjectFromString("[1]").isEmpty());
    EXPECT_EQ(ObjectFromString("{\"a\":1}").value("a").toInt(), 1);
}

TEST_F(GraphDocument, StateConditionKeepsItsOutgoingConnectionsInAnyOrder)
{
    const char* nodes = R"("nodes":[
        {"id":0,"internal-data":{"model-name":"ClassificationModel","type":12,"model-key":"cls-1","gallery-save":true}},
        {"id":1,"internal-data":{"model-name":"StateConditionModel","type":21,"states":["OK","NG","Scratch"],"single-output":true}},
        {"id":2,"internal-data":{"model-name":"EndBranchModel","type":25,"branch-name":"ok"}},
        {"id":3,"internal-data":{"model-name":"EndBranchModel","type":25,"branch-name":"scratch"}}])";
    const char* in = R"({"outNodeId":0,"outPortIndex":0,"intNodeId":1,"inPortIndex":0})";
    const char* out0 = R"({"outNodeId":1,"outPortIndex":0,"intNodeId":2,"inPortIndex":0})";
    const char* out2 = R"({"outNodeId":1,"outPortIndex":2,"intNodeId":3,"inPortIndex":0})";
    // The link from port 2 needs a third output, which exists only because three states were
    // saved. Loading must therefore restore the ports whether the input link comes first or last,
    // and the input link must not reset them.
    for (bool inputFirst : {true, false}) {
        const std::string doc = std::string("{") + nodes + ",\"connections\":["
                                + (inputFirst ? std::string(in) + "," + out0 + "," + out2
                                              : std::string(out2) + "," + out0 + "," + in)
                                + "]}";
        QString error;
        ASSERT_TRUE(graph->load(QByteArray::fromStdString(doc), &error)) << error.toStdString();
        settle();
        EXPECT_EQ(outputs(1), 3u);
        EXPECT_TRUE(has(1, 0, 2));
        EXPECT_TRUE(has(1, 2, 3));
        EXPECT_TRUE(has(0, 0, 1));
        auto* sc = graph->delegateModel<StateConditionModel>(1);
        // Output ports follow the order of the states, so port 2 carries the third one.
        EXPECT_EQ(sc->portCaption(PortType::Out, 2), "Scratch");
        // The key is that of the model chosen in node 0 and is known only through the input
        // connection.
        EXPECT_EQ(sc->connectedModelKey(), "cls-1");
        // The saved "single-output" flag comes back as the decisive check box.
        EXPECT_TRUE(sc->decisiveBox()->isChecked());
    }
}

TEST_F(GraphDocument, PortChangesRecreateTheNodeAndKeepValidConnections)
{
    const NodeId fork = add("ForkModel", QPointF(10, 20));
    NodeId ends[4];
    for (NodeId& e : ends)
        e = add("EndBranchModel");
    const NodeId source = add("SourceImagesetModel");
    ASSERT_TRUE(connect(source, 0, fork));
    ASSERT_TRUE(connect(fork, 0, ends[0]));
    // A new fork has port 0 only, so port 1 must be refused and not created on demand.
    EXPECT_FALSE(connect(fork, 1, ends[1]));  // no such port yet
    auto* model = graph->delegateModel<ForkModel>(fork);
    QSignalSpy deleted(graph.get(), &PipelineGraphModel::connectionDeleted);
    QSignalSpy created(graph.get(), &PipelineGraphModel::nodeCreated);
    // Two adds on top of the initial output make three; the ports follow at settle().
    model->add();
    model->add();
    settle();
    ASSERT_EQ(outputs(fork), 3u);
    EXPECT_EQ(graph->nodePosition(fork), QPointF(10, 20));
    // Connections on both sides of the node have to survive its recreation.
    EXPECT_TRUE(has(source, 0, fork));
    EXPECT_TRUE(has(fork, 0, ends[0]));
    ASSERT_TRUE(connect(fork, 1, ends[1]));
    ASSERT_TRUE(connect(fork, 2, ends[2]));
    // Recreation is not announced as a new node, so listeners of nodeCreated are not told of a
    // node they already know.
    EXPECT_EQ(created.count(), 0);

    // At the bounds: Remove to one output keeps port 0 only.
    model = graph->delegateModel<ForkModel>(fork);
    // Three removes on three outputs: the third has no effect, because a fork keeps at least one.
    model->remove();
    model->remove();
    model->remove();
    settle();
    EXPECT_EQ(outputs(fork), 1u);
    EXPECT_TRUE(has(fork, 0, ends[0]));
    EXPECT_FALSE(has(fork, 1, ends[1]));
    EXPECT_FALSE(has(fork, 2, ends[2]));
    // The spy has been counting since before the first recreation. Only the connections on ports 1
    // and 2 are reported as deleted; those that were kept raise no signal, even though their node
    // was rebuilt twice.
    EXPECT_EQ(deleted.count(), 2);
    EXPECT_TRUE(graph->allConnectionIds().size() == 2u);

    // "Generate Output" adds and removes the port; its connection goes with it.
    const NodeId det = add("DetectionModel");
    auto* detModel = graph->delegateModel<DetectionModel>(det);
    QTest::mouseClick(detModel->generateOutputBox(), Qt::LeftButton);
    settle();
    // A detection node has an output only while the box is checked, so the connection below must
    // wait for settle().
    ASSERT_EQ(outputs(det), 1u);
    ASSERT_TRUE(connect(det, 0, ends[3]));
    graph->delegateModel<DetectionModel>(det)->generateOutputBox()->setChecked(false);
    settle();
    EXPECT_EQ(outputs(det), 0u);
    EXPECT_FALSE(has(det, 0, ends[3]));
    // The check box is stored as "gallery-save", so the cleared box has to show in the node's data
    // too.
    EXPECT_EQ(graph->internalData(det).value("gallery-save").toBool(), false);
}

TEST_F(GraphDocument, RecreatingANodeWithTenConnectionsIsQuick)
{
    const NodeId target = add("TargetImagesetModel");
    const NodeId fork = add("ForkModel");
    auto* model = graph->delegateModel<ForkModel>(fork);
    for (int i = 0; i < 9; ++i)
        model->add();
    // refreshPorts applies the nine adds at once, giving ten outputs without a settle().
    graph->refreshPorts(fork);
    for (unsigned i = 0; i < 10; ++i) {
        const NodeId end = add("EndBranchModel");
        ASSERT_TRUE(connect(fork, i, end));
    }
    ASSERT_TRUE(connect(add("SourceImagesetModel"), 0, fork));
    Q_UNUSED(target)
    graph->delegateModel<ForkModel>(fork)->add();
    // The tenth add lies before the clock starts, so the figure covers the recreation alone.
    const auto start = std::chrono::steady_clock::now();
    graph->refreshPorts(fork);
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(outputs(fork), 11u);
    // Ten connections to the end nodes plus the one from the source; the new eleventh output has
    // none.
    EXPECT_EQ(graph->connections(fork).size(), 11u);
    // The limit is scaled by the sanitizer factor, since instrumented builds run slower.
    EXPECT_LT(ms, 200.0 * kSanitizerTimeScale);  // the benchmark holds the tight figure
}

TEST_F(GraphDocument, SavingFollowsTheExecutedRules)
{
    // The directory is declared first and the database is closed at the end of the body, so the
    // database is closed before the directory object is destroyed.
    ScopedWorkDir dir;
    initializeLocalDatabase();
    SessionRecord s(0, newKey(), "S", "Local", "Editor");
    s.id = insertSession(&s);
    // The returned record belongs to the caller, and the pipeline is tied to its session by key,
    // not by id.
    std::unique_ptr<PipelineRecord> row(insertPipeline("p", "", s.key));
    add("FlipModel");
    // An edit always clears the flag, even when a run is sent at the same moment. Without an edit
    // a run sets it, and otherwise the stored value stays: before true, modified false and
    // executed false gives true.
    struct Event
    {
        const char* what;
        bool modified;
        bool executed;
        bool before;
        bool after;
    } events[] = {
        {"a run is about to be sent", false, true, false, true},
        {"the user leaves the editor", false, false, true, true},
        {"the graph was edited", true, false, true, false},
        {"edited while a run is sent", true, true, true, false},
        {"the screen is shown again", false, false, false, false},
    };
    for (const Event& e : events) {
        // Writes the starting value to the database first, so that no event depends on the result
        // of the one before.
        row->executed = e.before;
        updatePipeline(row.get());
        EXPECT_TRUE(savePipelineGraph(row.get(), graph->saveText(), e.modified, e.executed)) << e.what;
        // Reads the row back by key, so the check sees what was stored and not the record in
        // memory.
        std::unique_ptr<PipelineRecord> stored(selectPipelineByKey(row->key));
        EXPECT_EQ(stored->executed, e.after) << e.what;
        EXPECT_EQ(stored->pipeline_data, graph->saveText().toStdString());
    }
    // Without a row the save must return false and not crash.
    EXPECT_FALSE(savePipelineGraph(nullptr, graph->saveText(), true, false));
    closeLocalDatabase();
}
