/*
 * Times single core operations: writing a log line, ciphering a text, picking a palette colour,
 * inserting a row and sending an event. The macros only register these functions during static
 * initialisation, and none runs until main has built the application object, which the widget
 * benchmark needs. The insert benchmark moves the process into a temporary folder and back,
 * closing the store on both sides of the move.
 */
#include "core/ColorPalette.h"
#include "core/CredentialCipher.h"
#include "core/Log.h"
#include "storage/Database.h"
#include "storage/Schema.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>

#include "app/OxelApp.h"

#include <cstdio>

// One log-file line: format, size check, open, append, close.
static void BM_AppendLogFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath("bench_log.txt").toStdString();
    for (auto _ : state)
        appendLogFile("GET https://server.example:5004/identity/api/v1/users", 1, path);
}
BENCHMARK(BM_AppendLogFile);

// Encipher and decipher one SFTP field in Base64.
static void BM_CipherRoundTrip(benchmark::State& state)
{
    CredentialCipher cipher(0x1234567890ABCDEFULL);
    for (auto _ : state) {
        const QString b64 = cipher.encryptToBase64("/home/data/");
        benchmark::DoNotOptimize(cipher.decryptFromBase64(b64));
    }
}
BENCHMARK(BM_CipherRoundTrip);

static void BM_PaletteNextColor(benchmark::State& state)
{
    ColorPalette palette;
    for (auto _ : state)
        benchmark::DoNotOptimize(palette.nextColor());
}
BENCHMARK(BM_PaletteNextColor);

// One bound INSERT through the locked runner.
static void BM_ExecInsertSql(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    closeLocalDatabase();
    initializeLocalDatabase();
    long long n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(execInsertSql("INSERT INTO server_urls (url) VALUES (?)", {std::to_string(++n)}));
    // The store closes while its folder still exists, because dir removes the folder when the
    // function returns.
    closeLocalDatabase();
    QDir::setCurrent(old);
}
BENCHMARK(BM_ExecInsertSql);

// Event delivery through the application object's catching notify.
static void BM_NotifyForward(benchmark::State& state)
{
    QWidget w;
    // sendEvent delivers at once and takes no ownership, so one event on the stack serves every
    // iteration.
    QEvent e(QEvent::User);
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoreApplication::sendEvent(&w, &e));
}
BENCHMARK(BM_NotifyForward);

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is built, so this has to come
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    OxelApp app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
