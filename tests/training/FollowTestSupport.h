/*
 * Lets tests play the part of the trainer and of the task list for a training screen. Free
 * functions build iteration messages and pending-task replies as JSON, and the fixture puts the
 * screen into the state of following a task, feeds it messages and records its signals. Messages
 * are queued by the screen and applied by the event loop, so a test has to drain the queue before
 * it looks at the result. Defaults such as task "t1" and user "u1" match across the helpers.
 */
#pragma once
#include "tests/support/ThreadCpuTime.h"
#include "tests/training/TrainingTestSupport.h"

#include "shell/ShellState.h"
#include "training/TrainingState.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <vector>

// One iteration message as the trainer writes it; numbers go in as text so
// that NaN and Infinity can be sent.
inline std::string iterationText(int epoch, const std::string& trainLoss, const std::string& valLoss,
                                 const std::string& extra = std::string(), const std::string& task = "t1",
                                 const std::string& user = "u1")
{
    // Nothing is escaped, and extra has to be ready-made JSON members without a leading comma. For
    // example, epoch 3 with losses "NaN" and "0.5" ends in
    // "epoch":3,"train_loss":NaN,"val_loss":0.5 and a closing brace.
    std::string text = "{\"user_key\":\"" + user + "\",\"train_key\":\"" + task + "\",\"epoch\":" + std::to_string(epoch)
        + ",\"train_loss\":" + trainLoss + ",\"val_loss\":" + valLoss;
    if (!extra.empty())
        text += "," + extra;
    return text + "}";
}

inline Http::DtoPendingTask pendingTask(const std::string& key, const std::string& user = "u1",
                                        const std::string& type = "train", const std::string& status = "Running",
                                        const std::string& modelType = "detection", int epochs = 20)
{
    Http::DtoPendingTask t;
    t.key = key;
    t.user_key = user;
    t.type = type;
    t.status = status;
    t.model_type = modelType;
    t.epoch = epochs;
    // Derived from the task key, so tasks with different keys also get different imagesets: "t1"
    // belongs to "is-t1".
    t.imageset_key = "is-" + key;
    return t;
}

// The reply of the pending-task list for these tasks.
inline QByteArray pendingReply(const std::vector<Http::DtoPendingTask>& tasks)
{
    QJsonArray list;
    // Ids are given by position, starting at 1, because the task struct is not asked for one.
    int id = 1;
    for (const Http::DtoPendingTask& t : tasks)
        list.append(QJsonObject{{"id", id++},
                                {"key", QString::fromStdString(t.key)},
                                {"type", QString::fromStdString(t.type)},
                                {"user_key", QString::fromStdString(t.user_key)},
                                {"model_type", QString::fromStdString(t.model_type)},
                                {"imageset_key", QString::fromStdString(t.imageset_key)},
                                {"epoch", t.epoch},
                                {"status", QString::fromStdString(t.status)}});
    return QJsonDocument(QJsonObject{{"result", "succeed"}, {"content", list}}).toJson(QJsonDocument::Compact);
}

inline QStringList signalTexts(const QSignalSpy& spy, int argument)
{
    // One text per recorded emission, in the order they were sent. The argument index must exist
    // in the signal, since at() does not accept one out of range.
    QStringList texts;
    for (const QList<QVariant>& args : spy)
        texts << args.at(argument).toString();
    return texts;
}

// A training screen that follows the task "t1" of the user "u1".
class FollowFixture : public TrainingFixture
{
protected:
    void SetUp() override
    {
        TrainingFixture::SetUp();
        // These globals outlive a single test, so they are put back before each one.
        trainingModelName.clear();
        trainingTiling = false;
        trainingImagesetKey.clear();
        loading = std::make_unique<QSignalSpy>(screen.get(), &TrainingScreen::signalSetStatusbarLoadingMode);
        percent = std::make_unique<QSignalSpy>(screen.get(), &TrainingScreen::signalUpdateStatusbarPercentage);
        sessionName = std::make_unique<QSignalSpy>(screen.get(), &TrainingScreen::signalSetSessionName);
    }

    void follow(int type, int epochs, TrainingScreen::FollowedTask kind = TrainingScreen::FollowedTask::Training,
                const std::string& taskKey = "t1")
    {
        // The key, the epoch count and the running mark are in place before followTask(). The
        // spies are cleared last, which keeps whatever the start itself emits out of the test's
        // counts.
        currentTaskKey = taskKey;
        trainingEpochs = epochs;
        // As the start of the task marks it.
        setTrainingTaskRunning(true);
        following().setTrainingType(type);
        following().followTask(kind);
        notices->clear();
        locks->clear();
        loading->clear();
        percent->clear();
    }

    // Hands an iteration message to the screen and lets the event loop
    // apply it, as the broker's messages are.
    void iterate(const std::string& message)
    {
        following().slotIterationMessage(message);
        EXPECT_TRUE(drainIterations());
    }

    bool drainIterations()
    {
        // The time limit grows with the sanitizer factor, as instrumented builds run slower. When
        // it expires with messages still queued, the result is false and iterate() reports a
        // failure instead of hanging.
        QDeadlineTimer deadline(qint64(10000) * kSanitizerTimeScale);
        while (following().queuedIterationCount() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return following().queuedIterationCount() == 0;
    }

    int requestsTo(const QString& path) const
    {
        int n = 0;
        for (const testserver::RecordedRequest& r : main.requests())
            if (r.path == path)
                ++n;
        return n;
    }

    std::unique_ptr<QSignalSpy> loading;
    std::unique_ptr<QSignalSpy> percent;
    std::unique_ptr<QSignalSpy> sessionName;
};
