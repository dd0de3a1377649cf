// Pipeline graphs of 200 nodes and 300 connections: the stored document, the
// scene, node re-creation and the graph view's per-event rules.
#include "pipeline/editor/Custom_Graphics_View.h"
#include "pipeline/editor/GraphDocument.h"
#include "pipeline/editor/PipelineGraphModel.h"
#include "pipeline/editor/nodes/BranchingModels.h"
#include "pipeline/editor/nodes/NodeRegistry.h"
#include "server/RemoteLists.h"

#include <nodes/Connection>
#include <nodes/FlowScene>
#include <nodes/Node>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

namespace {

// 199 forks with two outputs in a chain, each of the first 102 also feeding
// one output imageset node (whose input takes several connections).
QByteArray bigDocument()
{
    QJsonArray nodes;
    QJsonArray connections;
    // Places nodes 30 apart in x and in seven rows 40 apart in y: node 9 lies at (270, 80). Ids
    // are appended in ascending order, so a node's place in the array equals its id, which
    // BM_SceneDirect relies on.
    auto node = [&](int id, QJsonObject data) {
        nodes.append(QJsonObject{{"id", id}, {"internal-data", data},
                                 {"position", QJsonObject{{"x", id * 30.0}, {"y", (id % 7) * 40.0}}}});
    };
    node(0, QJsonObject{{"model-name", "TargetImagesetModel"}, {"type", 1}, {"imageset-name", "out"},
                        {"gallery-save", true}});
    for (int i = 1; i < 200; ++i)
        node(i, QJsonObject{{"model-name", "ForkModel"}, {"type", 22}, {"outputNumber", 2}});
    auto connect = [&](int out, int port, int in) {
        connections.append(QJsonObject{{"outNodeId", out}, {"outPortIndex", port}, {"intNodeId", in}, {"inPortIndex", 0}});
    };
    // The chain gives 198 connections, 1 to 2 up to 198 to 199, and the loop after it 102 more,
    // 300 in all. Output 1 of forks 103 to 199 stays free, which BM_ViewConnection needs.
    for (int i = 1; i < 199; ++i)
        connect(i, 0, i + 1);
    for (int i = 1; i <= 102; ++i)
        connect(i, 1, 0);
    return QJsonDocument(QJsonObject{{"nodes", nodes}, {"connections", connections}}).toJson(QJsonDocument::Compact);
}

// The floor for BM_GraphDocumentParseAndWrite: the same bytes go through Qt's JSON classes alone,
// without a StoredGraph in between.
void BM_PlainJsonParseAndWrite(benchmark::State& state)
{
    const QByteArray doc = bigDocument();
    for (auto _ : state) {
        QByteArray out = QJsonDocument::fromJson(doc).toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_PlainJsonParseAndWrite)->Unit(benchmark::kMillisecond);

// Same input as the plain JSON case, with a fresh StoredGraph in each iteration so that nothing
// carries over from the one before.
void BM_GraphDocumentParseAndWrite(benchmark::State& state)
{
    const QByteArray doc = bigDocument();
    for (auto _ : state) {
        StoredGraph graph;
        QString error;
        parseGraphDocument(doc, &graph, &error);
        QByteArray out = writeGraphDocument(graph);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_GraphDocumentParseAndWrite)->Unit(benchmark::kMillisecond);

// The same graph built straight on the library's scene.
void BM_SceneDirect(benchmark::State& state)
{
    // Made outside the loop, so registering the node models is not timed. Parsing the document is
    // left out as well, unlike in BM_GraphModelLoad, which gets the raw bytes.
    auto registry = registerNodeModels();
    const QJsonObject doc = QJsonDocument::fromJson(bigDocument()).object();
    for (auto _ : state) {
        QtNodes::FlowScene scene(registry);
        std::vector<QtNodes::Node*> nodes;
        for (const QJsonValue& v : doc.value("nodes").toArray()) {
            const QJsonObject data = v.toObject().value("internal-data").toObject();
            auto model = createNodeModel(*registry, data.value("model-name").toString());
            // Restored before the scene creates the node, because the library sets up a node's
            // ports from its model at creation and a fork's output count comes from the stored
            // data.
            model->restore(data);
            QtNodes::Node& n = scene.createNode(std::move(model));
            const QJsonObject p = v.toObject().value("position").toObject();
            scene.setNodePosition(n, QPointF(p.value("x").toDouble(), p.value("y").toDouble()));
            // The scene owns the nodes; these pointers are only a table from id to node for the
            // connections below and are dropped with the scene in each iteration.
            nodes.push_back(&n);
        }
        for (const QJsonValue& v : doc.value("connections").toArray()) {
            const QJsonObject c = v.toObject();
            // The library takes the receiving node and port first and the sending side second. The
            // key really is spelled intNodeId, as bigDocument writes it.
            scene.createConnection(*nodes[c.value("intNodeId").toInt()], c.value("inPortIndex").toInt(),
                                   *nodes[c.value("outNodeId").toInt()], c.value("outPortIndex").toInt());
        }
        benchmark::DoNotOptimize(scene.nodes().size());
    }
}
BENCHMARK(BM_SceneDirect)->Unit(benchmark::kMillisecond);

// The counterpart of BM_SceneDirect through the project's own model. Building and destroying the
// graph are part of each iteration.
void BM_GraphModelLoad(benchmark::State& state)
{
    auto registry = registerNodeModels();
    const QByteArray doc = bigDocument();
    for (auto _ : state) {
        PipelineGraphModel graph(registry);
        QString error;
        if (!graph.load(doc, &error))
            state.SkipWithError(error.toUtf8().constData());
        benchmark::DoNotOptimize(graph.allConnectionIds().size());
    }
}
BENCHMARK(BM_GraphModelLoad)->Unit(benchmark::kMillisecond);

// Wires nine outputs to end branches and the input to a source, then changes the port count again
// and again. Adding and removing in turn keeps the fork from growing with the number of
// iterations.
void BM_RecreateNodeWithTenConnections(benchmark::State& state)
{
    PipelineGraphModel graph(registerNodeModels());
    const auto fork = graph.addNode("ForkModel");
    auto* model = graph.delegateModel<ForkModel>(fork);
    for (int i = 0; i < 9; ++i)
        model->add();
    graph.refreshPorts(fork);
    for (unsigned i = 0; i < 9; ++i)
        graph.addConnection(ConnectionId{fork, i, graph.addNode("EndBranchModel"), 0});
    graph.addConnection(ConnectionId{graph.addNode("SourceImagesetModel"), 0, fork, 0});
    bool grow = true;
    for (auto _ : state) {
        // Fetched anew each time, since refreshing the ports can re-create the node and a pointer
        // kept from before might no longer be valid.
        auto* m = graph.delegateModel<ForkModel>(fork);
        grow ? m->add() : m->remove();
        grow = !grow;
        graph.refreshPorts(fork);
    }
    // All ten connections, nine out and one in, must have survived every port change.
    if (graph.connections(fork).size() != 10)
        state.SkipWithError("connections lost");
}
BENCHMARK(BM_RecreateNodeWithTenConnections)->Unit(benchmark::kMillisecond);

// Makes the protected dropEvent callable, so that BM_ViewDrop can hand it an event directly.
class BenchView : public Custom_Graphics_View
{
public:
    using Custom_Graphics_View::Custom_Graphics_View;
    using Custom_Graphics_View::dropEvent;
};

// Loads the 200 nodes into a view of fixed size. The error sink is static and outlives the
// fixture, so the constructor silences it and the destructor resets it.
struct ViewFixture
{
    ViewFixture() : graph(registerNodeModels()), view(&graph.scene())
    {
        QString error;
        graph.load(bigDocument(), &error);
        view.resize(800, 600);
        view.setGraphModel(&graph);
        Custom_Graphics_View::setErrorSink([](const QString&) {});
    }
    ~ViewFixture() { Custom_Graphics_View::setErrorSink(nullptr); }
    // Declared before the view, which is built on this graph's scene: members are destroyed in
    // reverse order, so the view goes first.
    PipelineGraphModel graph;
    BenchView view;
};

void BM_ViewPressAndRelease(benchmark::State& state)
{
    ViewFixture f;
    const QPoint empty(790, 590);
    for (auto _ : state) {
        QMouseEvent press(QEvent::MouseButtonPress, empty, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // Sent to the viewport because a graphics view receives its mouse input through that
        // widget. sendEvent returns after the event is handled, so the handling falls inside the
        // measured time.
        QCoreApplication::sendEvent(f.view.viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, empty, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f.view.viewport(), &release);
    }
}
BENCHMARK(BM_ViewPressAndRelease)->Unit(benchmark::kMillisecond);

void BM_ViewDrop(benchmark::State& state)
{
    ViewFixture f;
    QMimeData mime;
    mime.setData("Serial Number Branch", QByteArray(8, '\0'));
    for (auto _ : state) {
        QDropEvent event(QPoint(100, 100), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        f.view.dropEvent(&event);  // the serial branch check walks every node
        // Removing the dropped node is not timed. It brings the graph back to its 200 nodes, so
        // each drop checks the same amount.
        state.PauseTiming();
        for (auto id : f.graph.allNodeIds())
            if (f.graph.nodeType(id) == "SerialBranchModel")
                f.graph.deleteNode(id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ViewDrop)->Unit(benchmark::kMillisecond);

void BM_ViewConnection(benchmark::State& state)
{
    ViewFixture f;
    const auto end = f.graph.addNode("EndBranchModel");
    // Fork 199 ends the chain, and its output 1 has no connection in the document, so the new end
    // branch can be attached there.
    const ConnectionId id{199, 1, end, 0};
    for (auto _ : state) {
        f.graph.addConnection(id);  // runs the connection rules
        // The connection is taken out again untimed, so the next iteration finds the same port
        // free.
        state.PauseTiming();
        f.graph.deleteConnection(id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ViewConnection)->Unit(benchmark::kMillisecond);

} // namespace

// The application object must exist before a benchmark creates a view.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    return 0;
}
