// 10,000 iteration messages of one training arrive in a burst: the time the
// training screen takes to drain them (through the loopback RabbitMQ, and
// queued straight to the screen; drain_ms is the last burst), the longest gap
// of a 1 ms timer in any burst (how long the window could not react), how
// often the progress text was set, and whether every epoch is drawn once.
#include "core/Keys.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "core/SharedConstants.h"
#include "models/PredictionContext.h"
#include "server/Mbroker.h"
#include "storage/Database.h"
#include "storage/Schema.h"
#include "training/TrainingFollow.h"
#include "training/TrainingScreen.h"
#include "training/TrainingStatusPage.h"
#include "training/TrainingState.h"
#include "tests/server/AmqpTestPublisher.h"

#include <qwt_plot_curve.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QTimer>


#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int kMessages = 10000;

// The loopback broker: the one the environment names, or one of our own.
struct Broker
{
    Broker()
    {
        port = qEnvironmentVariableIntValue("OXEL_TEST_AMQP_PORT");
        user = qEnvironmentVariable("OXEL_TEST_AMQP_USER");
        password = qEnvironmentVariable("OXEL_TEST_AMQP_PASSWORD");
        if (port > 0)
            return;
        own.emplace();
        if (!own->start())
            return;
        port = own->env("OXEL_TEST_AMQP_PORT").toInt();
        user = own->env("OXEL_TEST_AMQP_USER");
        password = own->env("OXEL_TEST_AMQP_PASSWORD");
    }
    std::optional<OwnRabbitMq> own;
    int port = 0;
    QString user, password;
};

Broker& broker()
{
    static Broker b;
    return b;
}

std::string iterationBody(const std::string& task, int epoch)
{
    const std::string json = "{\"user_key\":\"" + LoginState.user_key + "\",\"train_key\":\"" + task
        + "\",\"epoch\":" + std::to_string(epoch) + ",\"train_loss\":" + std::to_string(1.0 / (epoch + 1))
        + ",\"val_loss\":NaN,\"val_map50\":" + std::to_string(epoch % 100 / 100.0) + "}";
    const QByteArray doc = QJsonDocument(QJsonArray{QString::fromStdString(json)}).toJson(QJsonDocument::Compact);
    return doc.mid(1, doc.size() - 2).toStdString();
}

struct Screen
{
    Screen()
    {
        QDir::setCurrent(work.path());
        initializeLocalDatabase();
        g_settings = AppSettings{};
        g_settings.base_url = "127.0.0.1";
        g_settings.base_port = 9; // the poll runs into nothing
        g_settings.mbroker_port = broker().port;
        qputenv("OXEL_BROKER_USER", broker().user.toUtf8());
        qputenv("OXEL_BROKER_PASSWORD", broker().password.toUtf8());
        LoginState.token = "bench";
        LoginState.user_key = newKey();
        screen = std::make_unique<oxel_train_gui::TrainingScreen>(nullptr);
        screen->resize(1600, 900);
        screen->show();
    }
    ~Screen()
    {
        screen.reset();
        closeLocalDatabase();
    }
    void follow()
    {
        currentTaskKey = newKey();
        trainingEpochs = kMessages;
        // As the start of the task marks it.
        setTrainingTaskRunning(true);
        screen->parts().follow->setTrainingType(1);
        screen->parts().follow->followTask(oxel_train_gui::TrainingScreen::FollowedTask::Training);
    }
    bool everyEpochOnce() const
    {
        const QVector<QPointF>& points = screen->parts().status->trainLossPoints();
        if (points.size() != kMessages || screen->parts().follow->iterations().size() != size_t(kMessages)
            || screen->parts().status->trainLossCurve()->dataSize() != size_t(kMessages))
            return false;
        for (int i = 0; i < points.size(); ++i)
            if (points[i].x() != i)
                return false;
        return true;
    }
    void failed(benchmark::State& state) const
    {
        static std::string text;
        text = "not every epoch drawn once: " + std::to_string(screen->parts().follow->iterations().size()) + " applied, "
            + std::to_string(screen->parts().status->trainLossPoints().size()) + " points, "
            + std::to_string(screen->parts().status->trainLossCurve()->dataSize()) + " drawn";
        state.SkipWithError(text.c_str());
    }
    QTemporaryDir work;
    std::unique_ptr<oxel_train_gui::TrainingScreen> screen;
};

// Runs the loop until the screen has every point and nothing queued, noting
// the longest gap between two ticks of a 1 ms timer and the progress texts set.
double drain(Screen& s, QElapsedTimer& clock, double& longestGapMs, int& statusUpdates)
{
    QElapsedTimer gap;
    gap.start();
    longestGapMs = 0;
    statusUpdates = 0;
    const QMetaObject::Connection counted = QObject::connect(
        s.screen.get(), &oxel_train_gui::TrainingScreen::signalUpdateStatusbarPercentage, [&] { ++statusUpdates; });
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGapMs = std::max(longestGapMs, gap.nsecsElapsed() / 1e6);
        gap.restart();
    });
    tick.start();
    QDeadlineTimer deadline(120000);
    while ((s.screen->parts().status->trainLossPoints().size() < kMessages || s.screen->parts().follow->queuedIterationCount() > 0)
           && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = clock.nsecsElapsed() / 1e6;
    longestGapMs = std::max(longestGapMs, gap.nsecsElapsed() / 1e6);
    QObject::disconnect(counted);
    QCoreApplication::processEvents(); // the deferred redraw
    return ms;
}

void BM_BurstThroughTheBroker(benchmark::State& state)
{
    if (broker().port <= 0) {
        state.SkipWithError("no RabbitMQ");
        return;
    }
    Screen s;
    double worstGapMs = 0;
    for (auto _ : state) {
        s.follow();
        TestPublisher publisher(QStringLiteral("127.0.0.1"), broker().port, broker().user, broker().password);
        // Published before the new queue is bound, a message would go nowhere. A re-followed
        // screen's IsConsuming() still counts the replaced connection, so the queue is asked.
        QDeadlineTimer ready(20000);
        while (publisher.queueConsumers(s.screen->parts().broker->iterationsQueueName()) <= 0 && !ready.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QElapsedTimer clock;
        clock.start();
        for (int e = 0; e < kMessages; ++e)
            publisher.publish(Mbroker::kIterationsExchange, LoginState.user_key, iterationBody(currentTaskKey, e));
        const double publishMs = clock.nsecsElapsed() / 1e6;
        double gapMs = 0;
        int statusUpdates = 0;
        const double ms = drain(s, clock, gapMs, statusUpdates);
        state.SetIterationTime(ms / 1000);
        state.counters["publish_ms"] = publishMs;
        state.counters["drain_ms"] = ms;
        worstGapMs = std::max(worstGapMs, gapMs);
        state.counters["longest_gap_ms"] = worstGapMs; // of all bursts so far
        state.counters["status_updates"] = statusUpdates;
        if (!s.everyEpochOnce())
            s.failed(state);
    }
}
BENCHMARK(BM_BurstThroughTheBroker)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_BurstQueuedToTheScreen(benchmark::State& state)
{
    Screen s;
    double worstGapMs = 0;
    for (auto _ : state) {
        s.follow();
        QElapsedTimer clock;
        clock.start();
        for (int e = 0; e < kMessages; ++e)
            QMetaObject::invokeMethod(s.screen->parts().follow, "slotIterationMessage", Qt::QueuedConnection,
                                      Q_ARG(std::string, Mbroker::cleanMessageBody(iterationBody(currentTaskKey, e))));
        double gapMs = 0;
        int statusUpdates = 0;
        const double ms = drain(s, clock, gapMs, statusUpdates);
        state.SetIterationTime(ms / 1000);
        state.counters["drain_ms"] = ms;
        worstGapMs = std::max(worstGapMs, gapMs);
        state.counters["longest_gap_ms"] = worstGapMs; // of all bursts so far
        state.counters["status_updates"] = statusUpdates;
        if (!s.everyEpochOnce())
            s.failed(state);
    }
}
BENCHMARK(BM_BurstQueuedToTheScreen)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qRegisterMetaType<std::string>("std::string");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
