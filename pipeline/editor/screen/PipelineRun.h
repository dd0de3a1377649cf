#pragma once
#include "server/DtoImages.h"
#include "server/DtoModels.h"
#include "server/DtoPipelines.h"
#include "shell/TaskPoll.h"
#include "shell/TaskState.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Mbroker;
class QTimer;
class QWidget;
template <typename T>
class QFutureWatcher;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {
class ImportPipelineProgress;
}

namespace oxel_train_gui {

struct ImagesetSynchBody;
struct PipelineParts;

// Running the open pipeline on the training server: guards and checks, the
// source imageset compared with the server's copy, the task submitted and
// followed in the execute dialog, then its results; and the server's model
// and imageset lists that the nodes offer.
class PipelineRun : public QObject
{
    Q_OBJECT
public:
    // Brings the output imageset of a run into the gallery by its key;
    // without one the key is only logged.
    using ImagesetDownloader = std::function<void(QWidget* parent, const std::string& imagesetKey)>;

    PipelineRun(PipelineParts& parts, ImagesetDownloader imagesetDownloader);
    ~PipelineRun() override;

    void runPipeline();
    // The server's model lists and imageset list, with the guard timer.
    void loadServerData();
    // The server's imageset list again, with the guard timer.
    void fetchRemoteImagesets();
    // The log-out: no run followed, no list asked for any more.
    void stopForLogOut();
    // The quit: the run is no longer followed; its task goes on on the server.
    void stopForQuit();
    // Imageset list requests before the screen gives up on a silent server.
    static constexpr int kImagesetFetchAttempts = 3;
    static constexpr int kPredictedRoisPerImageLimit = 300;

    // What tests look at of a run.
    oxel_gui::ImportPipelineProgress* executionProgressDialog() const { return m_executionDialog; }
    QTimer* queuePollTimer() const { return m_queuePollTimer; }
    QTimer* imagesetFetchTimer() const { return m_imagesetFetchTimer; }
    Mbroker* broker() const { return m_broker.get(); }
    bool brokerConnectionLost() const { return brokerLost; }
    int syncResends() const { return syncRetryCount; }
    // True while the comparison body is being built on its worker.
    bool syncBodyBuilding() const { return m_syncBodyWatcher != nullptr; }
    double taskProgress() const { return runProgress; }

public slots:
    void slotSynchImagesetCompleted(Http::DtoSynchImageResult synch_image_result);
    void slotIterationMessage(std::string msg);
    void slotTaskFinishedMessage(std::string msg);
    void slotSetQueueData();
    void slotGetPendingTasksCompleted(std::vector<Http::DtoPendingTask> pending_tasks);
    void slotAbortPipelineExecution();
    void slotErrorOccured(std::string msg);
    void slotGetImagesetsCompleted(std::vector<Http::DtoImageset> imagesets);
    void slotGetPredictedRois(std::vector<Http::DtoPredictionRoi> rois);

private:
    // How a run ended.
    enum class RunEnding { Completed, Failed, Aborted, Gone, OutcomeUnknown, Refused, LoggedOut, Quit };

    void setUpBroker();
    void synchroniseRunImageset(const std::string& imagesetKey);
    void syncBodyBuilt(const QByteArray& body, const QString& error);
    void dropSyncBodyBuild();
    // The one end of a run, before or after its task was submitted, however
    // it ends: nothing built, sent, polled or consumed for it any more, the
    // execute dialog closed, the task values, the lock and the notice the
    // run took given back, the executed mark kept only for a completed run;
    // then the notice of the ending. The results of a completed run come
    // after it (showRunResults).
    void endRun(RunEnding ending, const QString& notice = QString(), int durationMs = 2000);
    // The user closed the execute dialog before the submission.
    void cancelRunBeforeTask();
    void resendOrFailSync(const std::string& msg);
    void submitTask();
    void taskRefused(const std::string& msg);
    void stopFollowingTask();
    // The run did not end in results: the pipeline is not marked executed.
    void clearExecutedMark();
    void showRunResults();
    // The completed run's regions could not be fetched.
    void resultsFailed(const std::string& msg);
    void imagesetFetchTick();
    void abortReplied();
    void abortFailed(const std::string& msg);
    void pollFailed(const std::string& msg, bool first);
    void notify(const QString& text, int duration, bool progress = false);
    void lock(bool on);

    PipelineParts& m_parts;
    // Each kind of request has a client of its own, so that a failure is
    // handled as a failure of that request.
    Http::HttpConnectionManager* m_syncHttp = nullptr;
    Http::HttpConnectionManager* m_taskHttp = nullptr;
    Http::HttpConnectionManager* m_http = nullptr;
    // The run's pending-task polls and its abort: what comes back on them
    // is that run's and that request's.
    TaskPoll m_poll{this, [this](const std::vector<Http::DtoPendingTask>& list) { slotGetPendingTasksCompleted(list); },
                    [this](const std::string& msg, bool first) { pollFailed(msg, first); }};
    Http::HttpConnectionManager* m_abortHttp = nullptr;
    // The completed run's regions, asked on a client of that run.
    Http::HttpConnectionManager* m_resultsHttp = nullptr;
    ListedTask m_listed;
    bool m_brokerNoticeShown = false;
    // Where a run's output imageset goes (the program's download wizard).
    ImagesetDownloader m_imagesetDownloader;
    std::shared_ptr<Mbroker> m_broker;
    // The run's share of the lock and of the notice.
    TaskWindowShare m_window;
    // The key of the submitted task, and of the completed task whose
    // regions are asked for: replies are matched against them.
    std::string m_runTaskKey;
    std::string m_resultsKey;
    oxel_gui::ImportPipelineProgress* m_executionDialog = nullptr;
    QTimer* m_queuePollTimer = nullptr;
    QTimer* m_imagesetFetchTimer = nullptr;
    QString runSourceKey;
    QString runTargetName;
    bool runHasTarget = false;
    double runProgress = 0;
    bool brokerLost = false;
    bool finishReceived = false;
    bool taskFailed = false;
    bool taskAccepted = false;
    bool abortRequested = false;
    bool syncInProgress = false;
    int syncRetryCount = 0;
    const int syncRetryLimit = 10;
    QByteArray m_syncBody;
    QFutureWatcher<ImagesetSynchBody>* m_syncBodyWatcher = nullptr;
    // From the start of the comparison until the task is submitted or the
    // run ends before it.
    bool runBeforeTask = false;
    std::vector<Http::DtoPendingTask> lastPendingTasks;
    int fetchRepeatCount = 1;
};

} // namespace oxel_train_gui
