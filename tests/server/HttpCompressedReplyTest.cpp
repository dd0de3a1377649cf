#include "tests/server/HttpTestSupport.h"
#include "tests/support/ThreadCpuTime.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// Resident memory of this process in KiB: "VmRSS" now, "VmHWM" its peak.
qint64 memoryKiB(const QByteArray& field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Starts the peak anew at the present size.
bool resetPeakMemory()
{
    QFile clear("/proc/self/clear_refs");
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

// Replies that a hostile server packs small or labels oddly: each ends with
// its own message, soon, with no more in memory than a plain reply at the
// limit, and without holding the event loop. Honest replies still arrive.
TEST_F(HttpFixture, CompressedAndOddRepliesStayWithinTheLimit)
{
    trustTestCa();
    const ScopedHttpTimeout idle("1.5");
    const ScopedEnv limit(Http::kReplyLimitVariable, "16");
    const std::string tooLarge =
        "The server's reply is larger than 16 MiB, the most this program reads: the request was stopped.";
    const std::string silent = "The server did not answer within 1.5 seconds.";
    const std::string corrupt = "The server's compressed reply could not be inflated: the request was stopped.";
    const qint64 bomb = qint64(4) << 30;
    auto notGzip = [] {
        testserver::CannedReply r = testserver::CannedReply::json(R"({"result":"success"})");
        r.contentEncoding = "gzip";
        return r;
    };
    auto absurdLength = [] {
        testserver::CannedReply r = testserver::CannedReply::json(R"({"result":"success"})");
        r.lengthHeader = "99999999999999999999999";
        return r;
    };
    struct Case
    {
        const char* name;
        bool mainServer;
        int parallel;
        testserver::CannedReply reply;
        std::string error; // empty: the reply arrives
    } cases[] = {
        {"4 GiB of gzip", false, 1, testserver::CannedReply::gzipped(bomb), tooLarge},
        {"4 GiB of gzip, over TLS", true, 1, testserver::CannedReply::gzipped(bomb), tooLarge},
        {"six 4 GiB gzip replies at once", false, 6, testserver::CannedReply::gzipped(bomb), tooLarge},
        {"gzip one byte over", false, 1, testserver::CannedReply::gzipped(16 * kMiB + 1), tooLarge},
        {"gzip at the limit", true, 1, testserver::CannedReply::gzipped(16 * kMiB), ""},
        {"labelled gzip, but not", false, 1, notGzip(), corrupt},
        // Read as no length at all: the body ends with the connection, or here with the silence.
        {"absurd Content-Length", false, 1, absurdLength(), silent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testserver::TestServer& server = c.mainServer ? main : runtime;
        server.setReply(c.mainServer ? "/image/get_imagesets" : "/get_audits", c.reply);
        std::vector<std::unique_ptr<Http::HttpConnectionManager>> managers;
        std::vector<std::unique_ptr<QSignalSpy>> done, errors;
        for (int i = 0; i < c.parallel; ++i) {
            managers.push_back(std::make_unique<Http::HttpConnectionManager>());
            if (!c.mainServer)
                managers.back()->SetHostUrl(runtime.host(), runtime.port());
            done.push_back(std::make_unique<QSignalSpy>(
                managers.back().get(),
                managerSignal(c.mainServer ? "SignalGetImagesetsCompleted" : "SignalGetAuditConfigsCompleted")));
            errors.push_back(
                std::make_unique<QSignalSpy>(managers.back().get(), &Http::HttpConnectionManager::SignalErrorOccured));
        }
        spinEvents(50);
        const qint64 before = memoryKiB("VmRSS");
        ASSERT_TRUE(resetPeakMemory());
        // The longest the event loop went without turning, in CPU time of
        // this thread: the work done on it, however busy the machine is.
        double lastTickCpu = 0;
        qint64 longestGap = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const double now = threadCpuMs();
            longestGap = std::max(longestGap, qint64(now - lastTickCpu));
            lastTickCpu = now;
        });
        QElapsedTimer clock;
        clock.start();
        for (auto& manager : managers)
            manager->SendRequest(c.mainServer ? Http::RequestType::GetImagesets : Http::RequestType::GetAudits,
                                 QByteArray(), "tok");
        lastTickCpu = threadCpuMs();
        ticker.start();
        QDeadlineTimer deadline(10000 * kSanitizerTimeScale);
        auto ended = [&] {
            for (int i = 0; i < c.parallel; ++i)
                if (done[i]->isEmpty() && errors[i]->isEmpty())
                    return false;
            return true;
        };
        while (!ended() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ticker.stop();
        const qint64 elapsed = clock.elapsed();
        const qint64 peakGrowthMiB = (memoryKiB("VmHWM") - before) / 1024;
        for (int i = 0; i < c.parallel; ++i) {
            if (c.error.empty()) {
                EXPECT_EQ(errors[i]->count(), 0) << (errors[i]->isEmpty() ? std::string() : errorText(*errors[i]));
                EXPECT_EQ(done[i]->count(), 1);
            } else {
                EXPECT_EQ(done[i]->count(), 0);
                ASSERT_EQ(errors[i]->count(), 1);
                EXPECT_EQ(errorText(*errors[i]), c.error);
            }
        }
        EXPECT_LT(elapsed, 5000 * kSanitizerTimeScale);
        // A plain reply at the limit needs the limit once, and once more to
        // parse; the rest leaves room for the sanitizers' own (the thread
        // sanitizer keeps shadow memory for every byte touched).
#if defined(__SANITIZE_THREAD__)
        const int sanitizerMiB = 256;
#else
        const int sanitizerMiB = 128;
#endif
        EXPECT_LT(peakGrowthMiB, c.parallel * 2 * 16 + sanitizerMiB);
        EXPECT_LT(longestGap, 250 * kSanitizerTimeScale);
        std::printf("[ %s ] %lld ms, peak +%lld MiB, longest event-loop gap %lld ms of CPU\n", c.name, (long long)elapsed,
                    (long long)peakGrowthMiB, (long long)longestGap);
        managers.clear();
        spinEvents(100);
    }
}
