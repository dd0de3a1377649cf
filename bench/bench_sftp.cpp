// Transfer speed of SftpClient against the OpenSSH command line client, both
// on the loopback sshd (started here through scripts/services/sshd unless
// OXEL_TEST_SSH_PORT points at a running one).
#include "server/SftpClient.h"
#include "server/SftpWorker.h"
#include "core/Settings.h"
#include "bench/BenchSshServer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>

namespace {

// Times four transfers of one 200 MiB file, upload and download by SftpClient and by the sftp
// command, and prints the best times side by side. main has to start the server and write the
// payload before Google Benchmark runs, since the benchmarks share both through globals. Each
// benchmark hands its passes to record, which gives the time to the library and keeps the shortest
// in g_seconds; main reads that map at the end for the comparison.
constexpr qint64 kFileSize = 200LL * 1024 * 1024;

BenchSshServer g_server;
// Points to the folder object in main, which owns it and removes the folder on return, so it is
// valid only while main runs.
QTemporaryDir* g_work = nullptr;
QString g_localFile;
// The keys are the names given to record; main looks them up by the same strings, so a name
// changed in one place loses its comparison.
std::map<std::string, double> g_seconds; // best time per benchmark

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return benchWaitUntil(condition, timeoutMs);
}

bool setUpServer()
{
    if (!g_server.start(g_work->path()))
        return false;
    g_localFile = g_work->filePath("payload.bin");
    QFile payload(g_localFile);
    payload.open(QIODevice::WriteOnly);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < kFileSize; written += block.size()) {
        // fillRange counts 32-bit words, so a block of 1048576 bytes takes 262144. Random bytes do
        // not compress, which keeps any compression on the way from shortening a transfer.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        payload.write(block);
    }
    return true;
}

void tearDownServer()
{
    g_server.stop();
}

std::unique_ptr<SftpClient> connectedClient()
{
    auto client = std::make_unique<SftpClient>();
    client->setPort(g_server.port);
    client->connectToHost();
    if (!waitUntil([&] { return client->hasChannel(); }, 30000))
        return nullptr;
    return client;
}

void record(benchmark::State& state, const std::string& name, double seconds)
{
    state.SetIterationTime(seconds);
    auto it = g_seconds.find(name);
    // Looks before storing, as g_seconds[name] alone would add a 0 that no later time could beat.
    if (it == g_seconds.end() || seconds < it->second)
        g_seconds[name] = seconds;
}

void BM_SftpClientUpload(benchmark::State& state)
{
    auto client = connectedClient();
    if (!client) {
        state.SkipWithError("no SFTP channel");
        return;
    }
    for (auto _ : state) {
        bool done = false, failed = false;
        QObject::connect(client.get(), &SftpClient::fileUploadCompleted, [&](std::string) { done = true; });
        QObject::connect(client.get(), &SftpClient::fileUploadFailed, [&](QString) { failed = true; });
        QElapsedTimer clock;
        clock.start();
        client->uploadFileByKey(g_server.root + "/", g_localFile, "payload.bin", std::string("up_client"));
        waitUntil([&] { return done || failed; }, 600000);
        record(state, "upload SftpClient", clock.nsecsElapsed() / 1e9);
        // The lambdas refer to this pass's done and failed, which end with the pass, so the
        // connections have to be dropped before the next one.
        client->disconnect();
        // The server runs on this machine, so the uploaded file can be measured directly on disk;
        // a wrong size counts as a failure even when the client reports success.
        if (failed || QFileInfo(g_server.root + "/up_client.bin").size() != kFileSize) {
            state.SkipWithError("upload failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_SftpClientDownload(benchmark::State& state)
{
    const QString remote = g_server.root + "/down_source.bin";
    // QFile::copy does not overwrite, so an older copy has to go first.
    QFile::remove(remote);
    QFile::copy(g_localFile, remote);
    auto client = connectedClient();
    if (!client) {
        state.SkipWithError("no SFTP channel");
        return;
    }
    for (auto _ : state) {
        bool done = false, failed = false;
        QObject::connect(client.get(), &SftpClient::fileDownloadCompleted, [&](std::string) { done = true; });
        QObject::connect(client.get(), &SftpClient::fileDownloadFailed, [&](QString) { failed = true; });
        QElapsedTimer clock;
        clock.start();
        client->downloadFileByKey(remote, g_work->path(), "down_client.bin", std::string("k"));
        waitUntil([&] { return done || failed; }, 600000);
        record(state, "download SftpClient", clock.nsecsElapsed() / 1e9);
        client->disconnect();
        if (failed || QFileInfo(g_work->filePath("down_client.bin")).size() != kFileSize) {
            state.SkipWithError("download failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

// One sftp command line session running one command; the time includes
// its connection set-up, as the client's does not, which the short
// connect time (a few ms on loopback) hardly affects.
bool runSftpCommand(const QString& command)
{
    return g_server.runSftpBatch({command});
}

void BM_SftpCommandLineUpload(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const bool ok = runSftpCommand("put " + g_localFile + " " + g_server.root + "/up_cli.bin");
        record(state, "upload sftp command", clock.nsecsElapsed() / 1e9);
        if (!ok || QFileInfo(g_server.root + "/up_cli.bin").size() != kFileSize) {
            state.SkipWithError("sftp put failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_SftpCommandLineDownload(benchmark::State& state)
{
    const QString remote = g_server.root + "/down_source.bin";
    // The client's download benchmark may have left this file already; in a filtered run it may
    // not have run, so the file is made when missing.
    if (!QFileInfo::exists(remote))
        QFile::copy(g_localFile, remote);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const bool ok = runSftpCommand("get " + remote + " " + g_work->filePath("down_cli.bin"));
        record(state, "download sftp command", clock.nsecsElapsed() / 1e9);
        if (!ok || QFileInfo(g_work->filePath("down_cli.bin")).size() != kFileSize) {
            state.SkipWithError("sftp get failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

// Three passes each, timed by what record passes to SetIterationTime and not by the library's own
// clock, so the checks after a transfer do not count. The upload pair comes before the download
// pair.
BENCHMARK(BM_SftpClientUpload)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SftpCommandLineUpload)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SftpClientDownload)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SftpCommandLineDownload)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform when QApplication is built, so the default must be set before that; a
    // value given from outside wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (const QByteArray v = qgetenv("OXEL_BENCH_UPLOAD_CHUNK"); !v.isEmpty())
        SftpWorker::uploadChunkSize = v.toInt();
    if (const QByteArray v = qgetenv("OXEL_BENCH_DOWNLOAD_CHUNK"); !v.isEmpty())
        SftpWorker::downloadChunkSize = v.toInt();
    if (const QByteArray v = qgetenv("OXEL_BENCH_DOWNLOAD_REQUESTS"); !v.isEmpty())
        SftpWorker::downloadRequestsInFlight = v.toInt();
    QTemporaryDir work;
    g_work = &work;
    // The client keeps its known host keys in the working folder.
    QDir::setCurrent(work.path());
    if (!setUpServer())
        return 1;
    // Takes the library's own options out of argv, such as a filter; benchmarks left out this way
    // have no entry in g_seconds.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    tearDownServer();

    for (const auto& [name, seconds] : g_seconds)
        std::printf("best %-22s %.2f s (%.0f MB/s)\n", name.c_str(), seconds, 200 / seconds);
    // Prints nothing unless both sides have a time. A ratio above 1 means SftpClient was slower:
    // 2.5 s against 2 s gives 80 and 100 MB/s and a ratio of 1.25. The 200 is kFileSize in MiB and
    // has to follow it.
    auto ratio = [](const char* ours, const char* theirs) {
        if (!g_seconds.count(ours) || !g_seconds.count(theirs))
            return;
        const double a = g_seconds[ours], b = g_seconds[theirs];
        std::printf("%-9s 200 MB: SftpClient %.2f s (%.0f MB/s), sftp %.2f s (%.0f MB/s), ratio %.2f\n",
                    std::string(ours).substr(0, std::string(ours).find(' ')).c_str(), a, 200 / a, b, 200 / b,
                    a / b);
    };
    ratio("upload SftpClient", "upload sftp command");
    ratio("download SftpClient", "download sftp command");
    return 0;
}
