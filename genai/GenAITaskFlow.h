#pragma once
#include "server/DtoModels.h"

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

    // Log-out: the timers stop, the broker lets go, nothing is followed.
    void stopFollowing();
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
    void buildProgressPanel();
    void startTask(Operation operation);
    void onAddTaskReply(bool accepted, const QString& error);
    void connectBroker();
    void showRunningView();
    void showEndOfTaskView();
    void endTask(bool showResult);
    void resetStatusBar();
    void onAbortUnconfirmed();
    // Ends the running view with a notice and releases the lock.
    void endViewUnlocked(const QString& notice, int durationMs);

    const GenAIParts& m_parts;
    // Add-task requests go through their own client, so a refusal is told
    // apart from the other requests' errors.
    Http::HttpConnectionManager* m_taskClient = nullptr;

    int m_operation = NoOperation;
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
