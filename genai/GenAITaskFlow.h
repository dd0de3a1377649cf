#pragma once
#include "server/DtoModels.h"
#include "shell/TaskPoll.h"
#include "shell/TaskState.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class Mbroker;
class QLabel;
class QTimer;
class QWidget;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {
class GenAITaskFailedPopup;
class GenerateFinalDialog;
class wxProgressChart;
}

namespace oxel_train_gui {

struct GenAIParts;

// The GenAI task being followed: the add-task request of a finished wizard,
// the broker's progress and end messages, the pending-list poll, the abort,
// and the view of the running task (its panel, the failure pop-up and the
// "Dataset Generated" dialog).
class GenAITaskFlow : public QObject
{
    Q_OBJECT
public:
    GenAITaskFlow(const GenAIParts& parts, QObject* parent);

    // Connects the shared client's replies and the final dialog.
    void connectParts();

    // Operation of the running task: 0 none, 1 defect embedding, 2 generation.
    enum Operation { NoOperation = 0, Embedding = 1, Generation = 2 };
    int operation() const { return m_operation; }
    double percentage() const { return m_percentage; }
    bool brokerLost() const { return m_brokerLost; }
    Mbroker* broker() const { return m_broker.get(); }
    QTimer* pollTimer() const { return m_pollTimer; }
    // How long an Abort waits for the task to end before the view gives up on it.
    QTimer* abortTimer() const { return m_abortTimer; }
    QWidget* progressPanel() const { return m_progressPanel; }
    QLabel* statusLabel() const { return m_statusLabel; }
    QLabel* waitLabel() const { return m_waitLabel; }
    oxel_gui::GenAITaskFailedPopup* failedPopup() const { return m_failedPopup; }
    oxel_gui::GenerateFinalDialog* finalDialog() const { return m_finalDialog; }

    // Log-out: the task's one end; nothing is followed and the library is back.
    void stopFollowing();
    // Quit: the same end, and the broker's connection closes.
    void closeBroker();

public slots:
    void slotStartDefectEmbedding();
    void slotStartGenerateData();
    void slotIterationMessage(std::string msg);
    void slotTaskFinishedMessage(std::string msg);
    void slotSetQueueData();
    void slotBtnStopButtonClicked();
    void slotAbortTaskCompleted();
    void slotGetPendingTasksCompleted(const std::vector<Http::DtoPendingTask>& pending_tasks);

private:
    // How a task ended.
    enum class Ending { Completed, Aborted, Failed, Gone, OutcomeUnknown, AbortUnconfirmed, Refused, LoggedOut, Quit };

    void buildProgressPanel();
    void startTask(Operation operation);
    void onAddTaskReply(bool accepted, const QString& error);
    void connectBroker();
    void showRunningView();
    // The one end of the task, however it ends: nothing followed, polled or
    // consumed any more, the library view back, the task values, the lock
    // and the notice it took given back; then what the ending shows (the
    // result dialog, the failure pop-up, a notice).
    void endTask(Ending ending, const QString& text = QString(), int durationMs = 2000);
    void onAbortUnconfirmed();
    // The server refused the abort or never answered it: the task runs on,
    // in view, with its Stop.
    void onAbortFailed(const QString& message);
    void onPollFailed(const std::string& message, bool first);

    const GenAIParts& m_parts;
    // Add-task requests go through their own client, so a refusal is told
    // apart from the other requests' errors.
    Http::HttpConnectionManager* m_taskClient = nullptr;
    // The task's pending-task polls and its abort: what comes back on them
    // is that task's and that request's.
    TaskPoll m_poll{this,
                    [this](const std::vector<Http::DtoPendingTask>& list) { slotGetPendingTasksCompleted(list); },
                    [this](const std::string& message, bool first) { onPollFailed(message, first); }};
    Http::HttpConnectionManager* m_abortClient = nullptr;
    ListedTask m_listed;
    bool m_brokerNoticeShown = false;

    int m_operation = NoOperation;
    // The key of the followed task.
    std::string m_taskKey;
    TaskWindowShare m_window;
    QString m_statusWord;
    double m_percentage = 0;
    bool m_brokerLost = false;
    bool m_endView = false;
    bool m_aborting = false;
    std::shared_ptr<Mbroker> m_broker;
    QTimer* m_pollTimer = nullptr;
    QTimer* m_abortTimer = nullptr;

    QWidget* m_progressPanel = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_waitLabel = nullptr;
    oxel_gui::wxProgressChart* m_progressChart = nullptr;
    oxel_gui::GenAITaskFailedPopup* m_failedPopup = nullptr;
    oxel_gui::GenerateFinalDialog* m_finalDialog = nullptr;
};

} // namespace oxel_train_gui
