#pragma once
#include "server/DtoModels.h"
#include "server/ParseIteration.h"
#include "shell/TaskPoll.h"
#include "training/TrainingParts.h"

#include <QObject>

#include <deque>
#include <set>
#include <string>
#include <vector>

class QTimer;

namespace oxel_train_gui {

// Following a task after its add-task request was sent: the broker's
// iteration messages and the curves they move, the 5000 ms pending-task poll
// with its queue texts, the watch over the broker connection, and adopting a
// running training of the user (reconnect).
class TrainingFollow : public QObject
{
    Q_OBJECT
public:
    explicit TrainingFollow(TrainingParts& parts);

    // Follows the task of currentTaskKey: job flags, empty curves (a
    // training), task buttons, broker consumer and the 5000 ms poll.
    void followTask(FollowedTask kind);
    // Follows the results of a task that another screen ran (its key); no
    // broker and no poll.
    void followResults(FollowedTask kind, const std::string& taskKey);
    FollowedTask followedTask() const { return m_followedTask; }
    // The key of the followed task: its replies and messages are matched
    // against it, whatever task other screens have started since.
    const std::string& taskKey() const { return m_taskKey; }
    // The server's part of the task is over (its results may still be
    // asked for): buttons back, the task's job released, broker and poll
    // stopped; the task's lock too, unless the end still keeps the user
    // waiting (keepWindow).
    void endFollowing(bool keepWindow = false);
    // The server's part of the followed task is over: nothing of it is
    // polled or consumed any more, and what its polls still had on their way
    // ends without a signal. What the end asks for next (the evaluation
    // polls, the results) comes on clients of its own.
    void stopServerPart();
    // From the start of the followed task until its finished message, its
    // leaving the list, or its end.
    bool serverPartRunning() const { return m_serverPart; }
    // Part of the task's end (TrainingTaskEnd::endTask): nothing followed,
    // polled, consumed or queued any more.
    void stopFollowing();
    // The log-out: nothing kept of what was received for the user.
    void forgetUser();
    // The metric texts of a training type on the STATUS and EVALUATION pages.
    void applyMetricTexts(int type);
    int trainingType() const { return m_trainingType; }
    void setTrainingType(int type) { m_trainingType = type; }
    // Applies queued iteration messages in arrival order: for about one
    // slice of the loop (budgetNs), or all of them (budgetNs < 0).
    void applyQueuedIterations(qint64 budgetNs = -1);
    void sendPendingTasksRequest();
    // Asks whether to connect to a training found running at login.
    void offerActiveTraining();

    const std::vector<Http::DtoIteration>& iterations() const { return m_iterations; }
    const std::vector<Http::DtoPendingTask>& pendingTasks() const { return m_pendingTasks; }
    bool pendingListReceived() const { return m_pendingListReceived; }
    // Distinct epochs of the followed training's iteration messages.
    size_t iterationEpochCount() const { return m_iterationEpochs.size(); }
    double progressFraction() const { return m_progressFraction; }
    void resetProgress() { m_progressFraction = 0.0; }
    bool brokerLost() const { return m_brokerLost; }
    bool reconnectRequested() const { return m_reconnectRequested; }
    // Iteration messages received and not yet applied.
    size_t queuedIterationCount() const { return m_queuedIterations.size(); }
    QTimer* queuePollTimer() const { return m_queuePollTimer; }

    // How the end of the followed task is read; the end sets them, the
    // pending list and the last iteration read them.
    bool taskAbortRequested() const { return m_taskAbortRequested; }
    void setTaskAbortRequested(bool on) { m_taskAbortRequested = on; }
    bool taskFinishedGetEvalData() const { return m_taskFinishedGetEvalData; }
    void setTaskFinishedGetEvalData(bool on) { m_taskFinishedGetEvalData = on; }
    bool finishOnLastIteration() const { return m_finishOnLastIteration; }
    void setFinishOnLastIteration(bool on) { m_finishOnLastIteration = on; }

public slots:
    void slotIterationMessage(std::string msg);
    void slotSetQueueData();
    void slotGetPendingTasksCompleted(std::vector<Http::DtoPendingTask> pending_tasks);
    void slotBtnReconnectClicked();
    // A failed request of the main server's client: said, and the lock goes.
    void onHttpError(const std::string& message);
    // A failed poll (no answer, an error, a reply that is no list): the task
    // stays followed; said once until a poll succeeds again.
    void onPollFailed(const std::string& message, bool first);

private:
    // What one followed task left: its pending list, abort and end flags, progress.
    void forgetTaskFlags();
    void subscribeBroker();
    void adoptPendingTraining(const std::vector<Http::DtoPendingTask>& pending_tasks);
    void applyIteration(const std::string& msg);
    // The progress texts of the last applied iteration, once per slice.
    void showIterationStatus();
    void clearCurves();
    // What the polls of the task followed until now still had on their way
    // ends without a signal.
    void dropPolls();

    TrainingParts& m_parts;
    // The pending-task polls of the followed task.
    TaskPoll m_poll{this,
                    [this](const std::vector<Http::DtoPendingTask>& list) { slotGetPendingTasksCompleted(list); },
                    [this](const std::string& message, bool first) { onPollFailed(message, first); }};
    // The broker's lost-connection text is shown.
    bool m_brokerNoticeShown = false;
    int m_trainingType = 0;
    bool m_reconnectRequested = false;
    bool m_taskAbortRequested = false;
    bool m_taskFinishedGetEvalData = false;
    bool m_finishOnLastIteration = false;
    bool m_brokerLost = false;
    double m_progressFraction = 0.0;
    std::vector<Http::DtoIteration> m_iterations;
    std::vector<Http::DtoPendingTask> m_pendingTasks;
    QTimer* m_queuePollTimer = nullptr;
    // Iteration messages wait here and are applied a slice per timer tick,
    // so that a burst never holds the event loop.
    std::deque<std::string> m_queuedIterations;
    QTimer* m_iterationDrain = nullptr;
    bool m_applyingIterations = false;
    // The pending-task list that came while iterations were queued.
    std::vector<Http::DtoPendingTask> m_deferredPendingTasks;
    bool m_pendingTasksDeferred = false;
    // An applied iteration whose progress texts are not shown yet.
    bool m_iterationStatusDue = false;
    int m_lastIterationEpoch = 0;
    // The followed task, from its start to its one end.
    FollowedTask m_followedTask = FollowedTask::None;
    std::string m_taskKey;
    // A pending-task list arrived since the following started.
    bool m_pendingListReceived = false;
    bool m_serverPart = false;
    ListedTask m_listed;
    std::set<int> m_iterationEpochs;
};

} // namespace oxel_train_gui
