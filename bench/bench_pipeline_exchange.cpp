// A 50 MB pipeline zip imported (uploaded) and exported (downloaded) through
// the pipeline screen's flows against the loopback sshd, next to the OpenSSH
// sftp client moving the same file. The flows' times include making the new
// SFTP connection, as the sftp command's include its own.
#include "bench/BenchSshServer.h"

#include "core/Keys.h"
#include "core/Settings.h"
#include "datasets/formats/ActiveSession.h"
#include "pipeline/editor/screen/PipelineExchangeFlows.h"
#include "pipeline/editor/screen/PipelineImportFlow.h"
#include "pipeline/editor/screen/PipelineScreen.h"
#include "pipeline/exchange/PipelineExchangeSteps.h"
#include "pipeline/exchange/PipelineProgressDialogs.h"
#include "server/HttpClient.h"
#include "storage/Database.h"
#include "storage/Schema.h"
#include "storage/PipelineRows.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"
#include "tests/testserver/TestServer.h"
#include "widgets/FileDialogs.h"
#include "widgets/wxSelectablePushButton.h"
#include "widgets/wxVirtualWizard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

using oxel_train_gui::PipelineExchangeFlows;
using oxel_train_gui::PipelineScreen;

namespace {

// An exact multiple of the 1 MiB block that setUp writes, so its loop ends at exactly this size:
// 50 rounds of 1,048,576 bytes make 52,428,800. Every benchmark compares the size of the file that
// arrived with it.
constexpr qint64 kZipSize = 50LL * 1024 * 1024;

BenchSshServer g_server;
QTemporaryDir* g_work = nullptr;
testserver::TestServer* g_main = nullptr;
PipelineScreen* g_screen = nullptr;
QString g_zip;
std::string g_pipelineKey;
// Lowest time in seconds for each label. main looks the labels up again by the same strings, so a
// label renamed in a benchmark must be renamed there too, or its ratio line is left out.
std::map<std::string, double> g_seconds;

// Hands the measured time to the library, which needs it in each iteration because the benchmarks
// are registered with UseManualTime, and keeps the lowest one for the summary: 0.9, 0.7 and 0.8 s
// leave 0.7.
void record(benchmark::State& state, const std::string& name, double seconds)
{
    state.SetIterationTime(seconds);
    auto it = g_seconds.find(name);
    if (it == g_seconds.end() || seconds < it->second)
        g_seconds[name] = seconds;
}

// Starts both servers before copying their ports and folder into the settings, and fills the
// database before the screen is built over it. Returns false if either server does not start, and
// main then ends with 1.
bool setUp()
{
    if (!g_server.start(g_work->path()))
        return false;
    g_zip = g_work->filePath("Gaugefor_OxelTrain.zip");
    QFile zip(g_zip);
    zip.open(QIODevice::WriteOnly);
    // Left uninitialized because fillRange overwrites the whole block, as 262,144 words of 4
    // bytes, before it is written.
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < kZipSize; written += block.size()) {
        // Random bytes do not compress, so the file stays a full 50 MB of traffic whatever
        // compression a connection uses.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        zip.write(block);
    }
    zip.close();
    // The exported zip the server would have packed.
    QFile::copy(g_zip, g_server.root + "/Gauge.zip");
    // The copy belongs to the account running the benchmark until this hands it to the server's
    // user; with nothing after the colon, chown also sets that user's login group. execute waits
    // for the command, so the owner is settled before a transfer starts.
    QProcess::execute("chown", {g_server.user + ":", g_server.root + "/Gauge.zip"});

    // The main server over plain HTTP on loopback: every request succeeds.
    g_main = new testserver::TestServer();
    if (!g_main->start(testserver::TestServer::Mode::Http))
        return false;
    Http::plainHttpMainServerConfirmed = true;
    g_settings.base_port = g_main->port();
    oxel_train_gui::pipelineExchangeTarget().folder = g_server.root + "/";
    oxel_train_gui::pipelineExchangeTarget().sftpPort = g_server.port;
    oxel_train_gui::pipelineExchangeTarget().uploadSilenceMs = 60000;

    initializeLocalDatabase();
    ensureSessionsFolder();
    SessionRecord s(0, newKey(), "Bench", "Local", "Editor");
    s.id = insertSession(&s);
    setActiveSession(s.key, s.name);
    // The record is owned here and freed when setUp returns, which is why its key is copied to
    // g_pipelineKey for the export benchmark.
    std::unique_ptr<PipelineRecord> p(insertPipeline("Gauge", "", s.key));
    p->pipeline_data = R"({"nodes":[],"connections":[]})";
    p->executed = true;
    updatePipeline(p.get());
    g_pipelineKey = p->key;
    g_screen = new PipelineScreen(nullptr);
    return true;
}

// Calls the import slot with the file dialog answered by g_zip and takes the screen's notification
// as the end of the upload. The text is the only signal of success, so it must match the screen's
// wording exactly.
void BM_FlowImportUpload(benchmark::State& state)
{
    oxel_train_gui::PipelineImportFlow* flow = g_screen->parts().importFlow;
    oxel_gui::setFileDialogAnswerForTests([](const oxel_gui::FileDialogRequest&) { return QStringList{g_zip}; });
    for (auto _ : state) {
        bool done = false;
        QString failure;
        // Connected before the slot is called, so that a notification sent during the call is not
        // missed.
        auto c = QObject::connect(g_screen, qOverload<QString, bool, int, QString>(&PipelineScreen::signalDisplayNotification),
                                  [&](QString text, bool, int, QString) {
                                      if (text == QLatin1String("Uploading is done"))
                                          done = true;
                                      else if (text.contains(QLatin1String("SFTP")))
                                          failure = text;
                                  });
        QElapsedTimer clock;
        clock.start();
        flow->slotImportPipelineRaroder();
        benchWaitUntil([&] { return done || !failure.isEmpty(); }, 600000);
        record(state, "import flow", clock.nsecsElapsed() / 1e9);
        // The handler refers to done and failure, which end with this iteration, so it must not
        // stay connected into the next one.
        QObject::disconnect(c);
        // The notification alone does not pass: the file must also have its full size in the
        // server's folder. If the wait ends without a notification, done is still false and the
        // benchmark fails here.
        if (!done || QFileInfo(g_server.root + "/Gaugefor_OxelTrain.zip").size() != kZipSize) {
            state.SkipWithError(("upload failed: " + failure).toStdString().c_str());
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kZipSize);
}

// Times the span from the download page's start signal to the arrival of the request that deletes
// the exported zip, so the clicks through the first wizard are not counted.
void BM_FlowExportDownload(benchmark::State& state)
{
    PipelineExchangeFlows* flows = g_screen->parts().exchange;
    const QString folder = g_work->filePath("out");
    QDir().mkpath(folder);
    // folder is captured by copy because the answer stays installed after this function has
    // returned.
    oxel_gui::setFileDialogAnswerForTests([folder](const oxel_gui::FileDialogRequest&) { return QStringList{folder}; });
    for (auto _ : state) {
        QElapsedTimer clock;
        // A negative value means the delete request has not come yet; the wait and the check below
        // both rely on it.
        double seconds = -1;
        auto started = QObject::connect(flows->downloadPage(), &oxel_train_gui::ExportPipelineDownloadProgress::startDownloadingZip,
                                        [&](QString) { clock.start(); });
        auto deleted = QObject::connect(g_main, &testserver::TestServer::requestReceived,
                                        [&](const testserver::RecordedRequest& r) {
                                            if (r.path.startsWith(QLatin1String("/raroder/delete_exported_zip")))
                                                seconds = clock.nsecsElapsed() / 1e9;
                                        });
        // Answers both wizards as a user would.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* kind = flows->exportKindWizard();
            // Picks the first choice and goes on, then returns, so the download wizard is looked
            // at on a later tick at the earliest.
            if (kind->isVisible()) {
                flows->exportKindPage()->firstChoice()->click();
                kind->findChild<QAbstractButton*>(QStringLiteral("nextButton"))->click();
                return;
            }
            auto* download = flows->exportDownloadWizard();
            auto* next = download->findChild<QAbstractButton*>(QStringLiteral("nextButton"));
            // An error text closes the wizard as well, so a failed download ends in the check
            // below and not in a dialog left open.
            if (download->isVisible() && (next->isEnabled() || !flows->downloadPage()->errorLabel()->text().isEmpty()))
                download->done(QDialog::Accepted);
        });
        // Must run before exportCard, so that the wizards are answered even if that call waits for
        // them in an event loop of its own.
        poll.start();
        flows->exportCard(g_pipelineKey);
        benchWaitUntil([&] { return seconds >= 0 || !flows->downloadPage()->errorLabel()->text().isEmpty(); }, 600000);
        // The poll timer is what closes the wizard, so it is stopped only after this wait.
        benchWaitUntil([&] { return !flows->exportDownloadWizard()->isVisible(); }, 10000);
        poll.stop();
        QObject::disconnect(started);
        QObject::disconnect(deleted);
        if (seconds < 0 || QFileInfo(folder + "/Gaugefor_OxelTrain.zip").size() != kZipSize) {
            state.SkipWithError("download failed");
            return;
        }
        record(state, "export flow", seconds);
    }
    state.SetBytesProcessed(state.iterations() * kZipSize);
}

// The yardstick for the import: the same zip goes to the same folder under another name, so the
// file that the import flow is checked by stays untouched.
void BM_SftpCommandPut(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const bool ok = g_server.runSftpBatch({"put " + g_zip + " " + g_server.root + "/cli_up.zip"});
        record(state, "import sftp command", clock.nsecsElapsed() / 1e9);
        if (!ok || QFileInfo(g_server.root + "/cli_up.zip").size() != kZipSize) {
            state.SkipWithError("sftp put failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kZipSize);
}

// Fetches the same Gauge.zip that the export flow downloads. The clock covers the whole command,
// from its start to its exit.
void BM_SftpCommandGet(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const bool ok = g_server.runSftpBatch({"get " + g_server.root + "/Gauge.zip " + g_work->filePath("cli_down.zip")});
        record(state, "export sftp command", clock.nsecsElapsed() / 1e9);
        if (!ok || QFileInfo(g_work->filePath("cli_down.zip")).size() != kZipSize) {
            state.SkipWithError("sftp get failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kZipSize);
}

BENCHMARK(BM_FlowImportUpload)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SftpCommandPut)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlowExportDownload)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SftpCommandGet)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, which is when Qt chooses its platform plugin; a
    // value given by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir work;
    g_work = &work;
    // Known host keys, local.db and sessions/ live in the working folder.
    QDir::setCurrent(work.path());
    if (!setUp())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The screen goes while the application, the database and the servers still exist.
    delete g_screen;
    delete g_main;
    closeLocalDatabase();
    g_server.stop();

    for (const auto& [name, seconds] : g_seconds)
        std::printf("best %-22s %.2f s (%.0f MB/s)\n", name.c_str(), seconds, 50 / seconds);
    // Divides the best times: 0.60 s against 0.50 s gives 1.20. The count check covers runs where
    // a filter left a benchmark out; without it operator[] would add a time of 0 and the division
    // would use it.
    auto ratio = [](const char* what, const char* ours, const char* theirs) {
        if (!g_seconds.count(ours) || !g_seconds.count(theirs))
            return;
        const double a = g_seconds[ours], b = g_seconds[theirs];
        std::printf("%-6s 50 MB zip: flow %.2f s, sftp %.2f s, ratio %.2f (limit 1.50)\n", what, a, b, a / b);
    };
    ratio("import", "import flow", "import sftp command");
    ratio("export", "export flow", "export sftp command");
    return 0;
}
