// Branch termination over 200 nodes of stacked diamonds: a source, 66 forks
// whose two outputs meet again in the next fork (the last in a plain node),
// and an end branch. Walked
// once per path this is 2^66 walks.
// Its main is the shared one of bench/BenchCoreMain.cpp.
#include "pipeline/editor/PipelineChecks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

QByteArray stackedDiamonds(int diamonds)
{
    QJsonArray nodes, connections;
    int next = 0;
    auto node = [&](const char* model) {
        nodes.append(QJsonObject{{"id", next}, {"internal-data", QJsonObject{{"model-name", model}}}});
        return next++;
    };
    auto link = [&](int out, int port, int in) {
        connections.append(QJsonObject{{"outNodeId", out}, {"outPortIndex", port}, {"intNodeId", in}, {"inPortIndex", 0}});
    };
    const int source = node("SourceImagesetModel");
    int fork = node("ForkModel");
    link(source, 0, fork);
    for (int i = 0; i < diamonds; ++i) {
        const int a = node("FlipModel");
        const int b = node("RotateModel");
        const int join = i + 1 < diamonds ? node("ForkModel") : node("ShiftModel");
        link(fork, 0, a);
        link(fork, 1, b);
        link(a, 0, join);
        link(b, 0, join);
        fork = join;
    }
    link(fork, 0, node("EndBranchModel"));
    return QJsonDocument(QJsonObject{{"nodes", nodes}, {"connections", connections}}).toJson(QJsonDocument::Compact);
}

void BM_BranchTerminationStackedDiamonds(benchmark::State& state)
{
    const QByteArray graph = stackedDiamonds(66);
    QString error;
    for (auto _ : state) {
        const bool ok = checkBranchTermination(graph, &error);
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError("the diamonds should terminate");
    }
    state.counters["nodes"] = 1 + 66 * 3 + 1;
}
BENCHMARK(BM_BranchTerminationStackedDiamonds)->Unit(benchmark::kMillisecond);

} // namespace
