#pragma once
#include "tests/testserver/TestServer.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QTimer;

namespace testserver {

class DemoBroker;

struct DemoOptions
{
    QString user = QStringLiteral("demo");
    QString password = QStringLiteral("oxel-demo");
    QString userKey = QStringLiteral("u-demo");
    QString amqpHost = QStringLiteral("127.0.0.1");
    int amqpPort = 0;
    QString amqpUser;
    QString amqpPassword;
    // Where the file server keeps what the program uploads (its SFTP root).
    QString sftpRoot;
    int epochs = 5;         // at most this many epochs a training
    int epochGapMs = 2500;  // between two iteration messages
    // How long a task other than a training runs: -1 twice the epoch gap,
    // 0 until endTask() ends it.
    int taskRunMs = -1;
};

// A small platform behind the HTTPS main server: users, a few models of each
// kind with their evaluations, imagesets and pipelines, and a stand-in
// trainer that carries out the tasks it is sent (see docs/demo.md).
class DemoPlatform : public QObject
{
    Q_OBJECT
public:
    // With main, the platform answers every request to it; without, the
    // caller hands it the requests it is to answer (answer()).
    DemoPlatform(TestServer* main, DemoOptions options, QObject* parent = nullptr);
    ~DemoPlatform() override;

    CannedReply answer(const RecordedRequest& request);
    // Ends a running task as the trainer does ("Completed", "Failed",
    // "Aborted"): off the pending list, then its finished message. False
    // when no such task runs.
    bool endTask(const QString& key, const QString& status);
    // The tasks still running, as the pending list has them.
    QStringList runningTaskKeys() const;

private:
    struct Task
    {
        QString key;
        QString type;        // operation_type: "train", "predict", ...
        QString modelType;
        QString modelName;
        QString modelKey;
        QString modelArch;
        QString imagesetKey;
        QString roiGroupKey;
        QString userKey;
        QString outputName;  // a GenAI generation's new imageset
        int epochs = 0;      // iteration messages this task sends
        int done = 0;
        QString status = QStringLiteral("Pending");
        QString startDate;
        QJsonArray iterations;
        QTimer* timer = nullptr;
    };

    void seed();
    void step(const QString& key);
    void finish(Task& task, const QString& status);
    QJsonObject pendingRow(const Task& task, bool withPercentage) const;
    QJsonArray evaluationRows(const QString& taskKey) const;
    QJsonArray predictedRois(const QString& taskKey) const;
    QJsonArray imagesOf(const QString& imagesetKey) const;
    QStringList stateNamesOf(const QString& imagesetKey, const QString& roiGroupKey) const;
    QJsonArray runningTasks(const QString& userKey) const;

    TestServer* m_main;
    DemoOptions m_options;
    std::unique_ptr<DemoBroker> m_broker;
    QString m_token;
    QJsonArray m_users;
    QJsonArray m_models;
    QJsonArray m_defects;
    QHash<QString, QJsonObject> m_imagesets;      // key to the imageset record (with its images)
    QHash<QString, QJsonArray> m_roiGroups;       // imageset key to its annotation sets
    QHash<QString, QJsonObject> m_pipelines;      // name to its graph
    QHash<QString, Task> m_tasks;
    QHash<QString, QString> m_modelTask;          // model key to the task that made it
    int m_nextUser = 10;
};

} // namespace testserver
