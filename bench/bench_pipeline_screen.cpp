// The pipeline screen over 300 pipelines of 200 nodes each: building the
// card view, a search, and a keystroke in a node field of an open pipeline
// (stored at once).
#include "core/Keys.h"
#include "datasets/formats/ActiveSession.h"
#include "pipeline/editor/PipelineGraphModel.h"
#include "pipeline/editor/nodes/BranchingModels.h"
#include "pipeline/editor/screen/PipelineCardPage.h"
#include "pipeline/editor/screen/PipelineEditorPage.h"
#include "pipeline/editor/screen/PipelineScreen.h"
#include "pipeline/exchange/PipelineFolder.h"
#include "storage/Database.h"
#include "storage/PipelineRows.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"
#include "widgets/wxSearchBox.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kPipelines = 300;

// An end branch fed by a chain of 199 forks.
std::string graphOf200()
{
    QJsonArray nodes, connections;
    auto node = [&](int id, QJsonObject data) {
        nodes.append(QJsonObject{{"id", id}, {"internal-data", data},
                                 {"position", QJsonObject{{"x", id * 30.0}, {"y", (id % 7) * 40.0}}}});
    };
    // The end branch has id 0, and BM_KeystrokeInANodeStored asks for its model by that id.
    node(0, QJsonObject{{"model-name", "EndBranchModel"}, {"type", 25}, {"branch-name", "end"}});
    for (int i = 1; i < 200; ++i)
        node(i, QJsonObject{{"model-name", "ForkModel"}, {"type", 22}, {"outputNumber", 2}});
    auto link = [&](int out, int port, int in) {
        connections.append(QJsonObject{{"outNodeId", out}, {"outPortIndex", port}, {"intNodeId", in}, {"inPortIndex", 0}});
    };
    for (int i = 1; i < 199; ++i)
        link(i, 0, i + 1);
    // Closes the chain from the last fork to the end branch. With the 198 links between forks this
    // makes 199 connections for 200 nodes.
    link(199, 0, 0);
    return QJsonDocument(QJsonObject{{"nodes", nodes}, {"connections", connections}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// The data and the screen shared by all benchmarks here. The working folder is switched to the
// temporary one first, so the database and session files are made there, and the pipelines are
// stored before the screen is built.
struct Store
{
    Store()
    {
        QDir::setCurrent(dir.path());
        initializeLocalDatabase();
        ensureSessionsFolder();
        SessionRecord s(0, newKey(), "Bench", "Local", "Editor");
        s.id = insertSession(&s);
        setActiveSession(s.key, s.name);
        // Built once and stored in all 300 rows, so the pipelines differ in name and key but not
        // in their graph.
        const std::string graph = graphOf200();
        for (int i = 0; i < kPipelines; ++i) {
            std::unique_ptr<PipelineRecord> p(insertPipeline("pipeline_" + std::to_string(i), "bench", s.key));
            p->pipeline_data = graph;
            updatePipeline(p.get());
            if (i == 0)
                firstKey = p->key;
        }
        screen = std::make_unique<oxel_train_gui::PipelineScreen>();
        screen->resize(1800, 1000);
        screen->show();
        // Handles the events of the first showing now, so they are not counted in the first
        // benchmark.
        QApplication::processEvents();
    }
    QTemporaryDir dir;
    std::string firstKey;
    std::unique_ptr<oxel_train_gui::PipelineScreen> screen;
};

// Builds the store on the first call and returns the same one afterwards, so the costly filling
// happens once, outside the timed loops.
Store& store()
{
    static Store s;
    return s;
}

void BM_CardViewOpens(benchmark::State& state)
{
    Store& s = store();
    for (auto _ : state) {
        // Hidden first, so that the show below is a real opening with its show event in every
        // iteration.
        s.screen->hide();
        s.screen->activate(false);
        s.screen->show();  // every card reads its row for the node count
        QApplication::processEvents();
    }
    state.counters["cards"] = static_cast<double>(s.screen->parts().cards->cards().size());
}
BENCHMARK(BM_CardViewOpens)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Search(benchmark::State& state)
{
    Store& s = store();
    int n = 0;
    for (auto _ : state) {
        // The number changes each time, so no search repeats the text before it. The capitals
        // differ from the stored names, which are in lower case.
        s.screen->parts().cards->searchBox()->setText(QStringLiteral("PIPELINE_%1").arg(++n % 10));
        // The search is run directly in the next line. Stopping the timer keeps its delay out of
        // the measurement and prevents a second, delayed search from joining in.
        s.screen->parts().cards->searchTimer()->stop();
        s.screen->parts().cards->runSearch();
        QApplication::processEvents();
    }
    // Puts the empty search back, so a benchmark that runs later does not start from a filtered
    // card view.
    s.screen->parts().cards->searchBox()->clear();
    s.screen->parts().cards->searchTimer()->stop();
    s.screen->parts().cards->runSearch();
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_KeystrokeInANodeStored(benchmark::State& state)
{
    Store& s = store();
    // The one-time notice of the first opening.
    QTimer::singleShot(50, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    s.screen->parts().editor->slotShowNodeEditor(s.firstKey);
    auto* end = s.screen->parts().editor->graphModel()->delegateModel<EndBranchModel>(0);
    // Finds the node's text field inside its embedded widget; a missing model and a missing field
    // both give null and skip the benchmark.
    QLineEdit* field = end ? end->embeddedWidget()->findChild<QLineEdit*>() : nullptr;
    if (!field) {
        state.SkipWithError("no branch name field");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        // Odd rounds type a letter and even rounds delete it, so the text never grows by more than
        // one character and is back at its start after the 50 iterations.
        QTest::keyClick(field, (++n % 2) ? Qt::Key_A : Qt::Key_Backspace);
        s.screen->parts().editor->graphModel()->notifyNodeUpdated(0);  // what the view does on the key's release
    }
    s.screen->parts().editor->slotShowFolderView();
}
BENCHMARK(BM_KeystrokeInANodeStored)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    // The store is a static object and would be destroyed only after main has returned, when the
    // application is gone. The screen is a widget, so it is released here, and before the database
    // closes.
    store().screen.reset();
    closeLocalDatabase();
    return 0;
}
