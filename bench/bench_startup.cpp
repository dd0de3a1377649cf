// The program's start: from launching build/oxel-inspect to the first drawn
// frame of the login page (the program says so under OXEL_TEST_REPORT_PAINT),
// and the resident memory of the process at that moment. Each start runs in
// the same working folder, so after the first one the settings and the store
// exist, as on a workstation.
// The offscreen platform (the tests' own) and the xcb platform on an Xvfb
// display as a workstation runs it: by default, and with the xcb GL
// integration asked for (what every start loaded before the program turned
// it off).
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

Start startOnce(const QString& work, const QString& tmp, const QStringList& extraEnv)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("OXEL_TEST_DISMISS_DIALOGS"), QStringLiteral("1"));
    env.insert(QStringLiteral("OXEL_TEST_REPORT_PAINT"), QStringLiteral("1"));
    env.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
    for (const QString& kv : extraEnv)
        env.insert(kv.section('=', 0, 0), kv.section('=', 1));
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

// An Xvfb display for the xcb starts, alive for the whole run.
class XDisplay
{
public:
    XDisplay()
    {
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1920x1080x24")});
        if (!m_server.waitForStarted(kTimeoutMs))
            return;
        QByteArray number;
        QElapsedTimer clock;
        clock.start();
        while (!number.contains('\n') && clock.elapsed() < kTimeoutMs && m_server.state() == QProcess::Running) {
            m_server.waitForReadyRead(100);
            number += m_server.readAllStandardOutput();
        }
        if (number.contains('\n'))
            m_name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    ~XDisplay()
    {
        m_server.kill();
        m_server.waitForFinished(10000);
    }
    QString name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

XDisplay& xDisplay()
{
    static XDisplay display;
    return display;
}

void runStarts(benchmark::State& state, const QStringList& env)
{
    QTemporaryDir work;
    QTemporaryDir tmp;
    // The first start writes settings.json and creates the store.
    const Start first = startOnce(work.path(), tmp.path(), env);
    if (!first.painted) {
        state.SkipWithError(("no login page: " + first.output.right(2000)).toStdString().c_str());
        return;
    }
    double rss = 0;
    int starts = 0;
    for (auto _ : state) {
        const Start s = startOnce(work.path(), tmp.path(), env);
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

QStringList xcbEnv(benchmark::State& state)
{
    if (xDisplay().name().isEmpty()) {
        state.SkipWithError("Xvfb gave no display");
        return {};
    }
    return {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY=") + xDisplay().name()};
}

void BM_LaunchToLoginPagePainted(benchmark::State& state)
{
    runStarts(state, {});
}
BENCHMARK(BM_LaunchToLoginPagePainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LaunchToLoginPagePainted_Xcb(benchmark::State& state)
{
    const QStringList env = xcbEnv(state);
    if (!env.isEmpty())
        runStarts(state, env);
}
BENCHMARK(BM_LaunchToLoginPagePainted_Xcb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LaunchToLoginPagePainted_XcbWithGlx(benchmark::State& state)
{
    QStringList env = xcbEnv(state);
    if (env.isEmpty())
        return;
    env << QStringLiteral("QT_XCB_GL_INTEGRATION=xcb_glx");
    runStarts(state, env);
}
BENCHMARK(BM_LaunchToLoginPagePainted_XcbWithGlx)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
