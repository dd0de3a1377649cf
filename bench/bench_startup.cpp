// The program's start: from launching build/oxel-inspect to the first drawn
// frame of the login page (the program says so under OXEL_TEST_REPORT_PAINT),
// and the resident memory of the process at that moment. Each start runs in
// the same working folder, so after the first one the settings and the store
// exist, as on a workstation.
// Its main is the shared one of bench/BenchCoreMain.cpp.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kTimeoutMs = 60000;

// VmRSS of the process, in MiB; -1 when it cannot be read.
double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

struct Start
{
    bool painted = false;
    double seconds = 0;
    double rssMiB = -1;
    QString output;
};

Start startOnce(const QString& work, const QString& tmp)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("OXEL_TEST_DISMISS_DIALOGS"), QStringLiteral("1"));
    env.insert(QStringLiteral("OXEL_TEST_REPORT_PAINT"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(work);
    process.setProcessChannelMode(QProcess::SeparateChannels);

    Start start;
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(OXEL_PROGRAM), QStringList());
    if (!process.waitForStarted(kTimeoutMs))
        return start;
    QByteArray out;
    while (!out.contains("Login page painted")) {
        if (process.state() == QProcess::NotRunning || clock.elapsed() > kTimeoutMs)
            break;
        process.waitForReadyRead(5);
        out += process.readAllStandardOutput();
    }
    start.seconds = clock.nsecsElapsed() / 1e9;
    start.painted = out.contains("Login page painted");
    if (start.painted)
        start.rssMiB = residentMiB(process.processId());
    start.output = QString::fromLocal8Bit(out + process.readAllStandardError());
    process.kill();
    process.waitForFinished(10000);
    return start;
}

void BM_LaunchToLoginPagePainted(benchmark::State& state)
{
    QTemporaryDir work;
    QTemporaryDir tmp;
    // The first start writes settings.json and creates the store.
    const Start first = startOnce(work.path(), tmp.path());
    if (!first.painted) {
        state.SkipWithError(("no login page: " + first.output.right(2000)).toStdString().c_str());
        return;
    }
    double rss = 0;
    int starts = 0;
    for (auto _ : state) {
        const Start s = startOnce(work.path(), tmp.path());
        if (!s.painted) {
            state.SkipWithError(("no login page: " + s.output.right(2000)).toStdString().c_str());
            return;
        }
        state.SetIterationTime(s.seconds);
        rss += s.rssMiB;
        ++starts;
    }
    state.counters["rss_MiB"] = starts ? rss / starts : 0;
}
BENCHMARK(BM_LaunchToLoginPagePainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
