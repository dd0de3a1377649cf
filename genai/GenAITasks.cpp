/*
 * Starts a GenAI task on the server and follows it until its end is known. startTask sends the
 * request, opens a broker client and starts polling; from then on iteration messages, the finished
 * message and the pending-task list feed the same state. m_operation is the central flag:
 * NoOperation makes the message and polling handlers ignore what arrives. currentTaskKey picks out
 * the task's own entries, and m_percentage runs from 0 to 1. Endings go through showEndOfTaskView
 * for the widgets and timers, and m_operation is cleared only after that, since callers still need
 * to know which operation ended.
 */
#include "genai/GenAIScreen.h"

#include "core/Keys.h"
#include "core/Log.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "core/SharedConstants.h"
#include "gallery/GalleryState.h"
#include "genai/DefectWizardSetName.h"
#include "genai/GenAIDialogs.h"
#include "genai/GenerateWizardDefectSize.h"
#include "genai/GenerateWizardPages.h"
#include "models/PredictionContext.h"
#include "server/HttpClient.h"
#include "server/Mbroker.h"
#include "server/ParseIteration.h"
#include "server/TaskRequest.h"
#include "storage/RoiGroupRows.h"
#include "widgets/wxButtons.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxProgress.h"
#include "widgets/wxSearchBox.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>

#include <memory>

namespace oxel_train_gui {

namespace {

const QString kBrokerLost = QStringLiteral("Connection to the server is lost - Trying to reconnect");

} // namespace

void GenAIScreen::slotStartDefectEmbedding()
{
    qDebug() << "GenAIScreen::slotStartDefectEmbedding()";
    startTask(Embedding);
}

void GenAIScreen::slotStartGenerateData()
{
    qDebug() << "GenAIScreen::slotStartGenerateData()";
    startTask(Generation);
}

// Checks that the imageset and its annotation group exist before any state changes, so an early
// return leaves no key, timer or broker client behind. The wizard pages are read here, at start
// time, so they must still hold the values the user entered.
void GenAIScreen::startTask(Operation operation)
{
    m_waitLabel->setText(QStringLiteral("Please Wait..."));
    // Finishing a wizard without a usable imageset must not pass in silence.
    if (!activeImageset) {
        notify(QStringLiteral("No imageset was chosen for the GenAI operation."), false, 2000);
        return;
    }
    // The records returned here belong to the caller: the first one goes into a unique_ptr and the
    // others are deleted at once, as only the first group's key is sent. An empty list gives a
    // null firstGroup and ends in the notice below.
    std::vector<RoiGroupRecord*> groups = selectRoiGroupsOfImageset(activeImageset->id);
    std::unique_ptr<RoiGroupRecord> firstGroup(groups.empty() ? nullptr : groups.front());
    for (size_t i = 1; i < groups.size(); ++i)
        delete groups[i];
    if (!firstGroup) {
        notify(QStringLiteral("The chosen imageset has no annotation set."), false, 2000);
        return;
    }

    // Progress must be back at 0 before polling begins, because slotGetPendingTasksCompleted reads
    // 0 as "nothing has arrived yet", and a leftover 1.0 would let a finished message without a
    // known word count as success.
    m_percentage = 0;
    // A fresh key for each task lets slotIterationMessage and the pending list tell this task from
    // earlier ones.
    currentTaskKey = newKey();

    DtoTaskRequest request;
    request.key = currentTaskKey;
    request.model_type = "genai";
    request.model_arch = "stable-diffusion";
    request.imageset_key = activeImageset->key;
    request.roi_group_key = firstGroup->key;
    // slotIterationMessage divides the reported epoch by 100, so this number and that divisor have
    // to change together.
    request.epoch = 100;
    if (operation == Embedding) {
        request.operation_type = "train";
        request.model_name = m_defectDetails->defectName().toStdString();
        request.state_colors = "Defect;#ff0000";
        const QString description = m_defectDetails->defectDescription();
        // An empty description is sent as a dash, so the field is never blank.
        request.defect_description = description.isEmpty() ? "-" : description.toStdString();
        request.genai_token_count = m_defectDetails->tokenCount();
        request.genai_preprocessing = m_defectDetails->isPreprocessingEnabled();
    } else {
        request.operation_type = "pred";
        request.defect_name_list = {m_chosenDefectName.toStdString()};
        request.output_dataset_name = m_datasetName->datasetName().toStdString();
        request.output_image_count = m_parameters->outputImageCount();
        request.num_defects_per_img = m_parameters->defectsPerImage();
        request.genai_preserve_color = m_parameters->preserveColor();
        request.genai_use_scale = true;
        request.genai_defect_scale = m_defectSize->defectSize();
        request.genai_cdf_matching_alpha = m_parameters->blendingStrength();
    }
    const QByteArray json = taskRequestToJson(request);
    qDebug().noquote() << json;
    verboseLog("Task: " + json.toStdString(), 1);

    m_taskClient->SetMainServerUrl();
    m_taskClient->SendRequest(Http::RequestType::AddTask, json, QByteArray::fromStdString(LoginState.token));

    m_brokerLost = false;
    m_aborting = false;
    connectBroker();
    m_pollTimer->start(5000);

    // From here on the handlers react to messages. The refusal branch of onAddTaskReply also looks
    // at this value to decide whether there is a running view to take down.
    m_operation = operation;
    if (operation == Embedding) {
        m_statusWord = QStringLiteral("Embedding");
        m_statusLabel->setText(QStringLiteral("Embedding in Progress"));
        m_emptyState->hide();
    } else {
        m_statusWord = QStringLiteral("Data Generation");
        m_statusLabel->setText(QStringLiteral("Data Generation in Progress"));
    }
    showRunningView();
}

// Only an accepted task sets activeTaskRunning, which GenAIWizards::guardTaskStart reads to refuse
// a second start. A refusal undoes what startTask had already set up: broker client, poll timer
// and running view, then the screen lock and the status bar.
void GenAIScreen::onAddTaskReply(bool accepted, const QString& error)
{
    if (accepted) {
        activeTaskRunning = true;
        return;
    }
    // A refused task leaves nothing to follow: back to the library at once.
    if (m_operation != NoOperation)
        showEndOfTaskView();
    notify(error.isEmpty() ? QStringLiteral("The server refused the task.") : error, false, 2000);
    emit signalRequestLockScreen(false);
    resetStatusBar();
}

// Serves both the first connection and a reconnect. The old client gives up its queues before it
// is replaced, and the signals are connected before Connect and StartConsuming so that an early
// message already finds its slots.
void GenAIScreen::connectBroker()
{
    if (m_broker) {
        m_broker->StopConsuming();
        m_broker->RemoveQueues();
    }
    m_broker = std::make_shared<Mbroker>(g_settings.base_url, g_settings.mbroker_port, true, std::string(), true);
    connect(m_broker.get(), &Mbroker::SignalIterationMessage, this, &GenAIScreen::slotIterationMessage);
    connect(m_broker.get(), &Mbroker::SignalTaskFinishedMessage, this, &GenAIScreen::slotTaskFinishedMessage);
    m_broker->Connect();
    m_broker->StartConsuming();
}

// The counterpart of showEndOfTaskView: a widget shown or hidden here has to be switched back
// there.
void GenAIScreen::showRunningView()
{
    m_taskOperation = true;
    m_progressChart->startBusy();
    m_abortButton->show();
    m_addButton->hide();
    m_cardArea->hide();
    m_searchBox->hide();
    m_progressPanel->show();
}

// Stops whatever could report on the task again, both timers and the broker client, before it
// brings the library back. It leaves m_operation alone on purpose: endTask and
// slotGetPendingTasksCompleted choose their next step by it, and resetStatusBar or the failure
// branch clears it.
void GenAIScreen::showEndOfTaskView()
{
    if (m_broker) {
        m_broker->StopConsuming();
        m_broker->RemoveQueues();
    }
    m_pollTimer->stop();
    m_abortTimer->stop();
    m_endView = true;
    m_taskOperation = false;
    m_aborting = false;
    m_abortButton->hide();
    m_addButton->show();
    m_cardArea->show();
    m_searchBox->show();
    m_progressPanel->hide();
    layoutCards();
}

// Last step of an ending. Clearing activeTaskRunning lets the wizards open again, and NoOperation
// makes later messages and list replies fall through.
void GenAIScreen::resetStatusBar()
{
    emit signalSetStatusbarLoadingMode(false, QString());
    emit signalUpdateStatusbarPercentage(0, QString());
    activeTaskRunning = false;
    m_operation = NoOperation;
}

void GenAIScreen::slotIterationMessage(std::string msg)
{
    const Http::DtoIteration iteration = Http::ParseIteration(Http::IterationTextWithoutNonFinite(msg));
    // Messages for another task, or ones that come in after the end, must not move this task's
    // progress.
    if (iteration.train_key != currentTaskKey || m_operation == NoOperation)
        return;
    // A message without a user key is accepted; only a key that is present and different rejects
    // it.
    if (!iteration.user_key.empty() && iteration.user_key != LoginState.user_key)
        return;
    // Epoch 37 gives 0.37 and epoch 100 gives exactly 1.0, the value slotTaskFinishedMessage
    // compares with.
    m_percentage = iteration.epoch / 100.0;
    qDebug() << "Task _percentage:  " << m_percentage;
    // Ends the loading mode that the pending list sets while progress is still 0, so the
    // percentage can take its place.
    emit signalSetStatusbarLoadingMode(false, QString());
    if (!iteration.remaining_time.empty())
        emit signalUpdateStatusbarPercentage(float(m_percentage),
                                             m_statusWord + QStringLiteral(" in Progress - Estimated Remaining Time: ") +
                                                 QString::fromStdString(iteration.remaining_time));
    else
        emit signalUpdateStatusbarPercentage(float(m_percentage), m_statusWord + QStringLiteral(" in Progress"));
    m_progressChart->setValue(m_percentage);
}

// showResult is false for an aborted task. A finished generation shows its final dialog under the
// screen lock, while an embedding reloads the defect list either way.
void GenAIScreen::endTask(bool showResult)
{
    // Copied first, so the branches below judge the task that ended even if m_operation changes
    // during the calls in between.
    const int operation = m_operation;
    showEndOfTaskView();
    if (operation == Generation) {
        if (showResult) {
            emit signalRequestLockScreen(true);
            runModal(m_finalDialog);
            emit signalRequestLockScreen(false);
        } else {
            emit signalHideNotification();
            emit signalRequestLockScreen(false);
        }
    } else if (operation == Embedding) {
        if (!showResult) {
            emit signalHideNotification();
            emit signalRequestLockScreen(false);
        }
        loadDefects();
    }
    resetStatusBar();
}

void GenAIScreen::slotTaskFinishedMessage(std::string msg)
{
    qDebug() << "slotTaskFinishedMessage" << QString::fromStdString(msg);
    // The broker client passes on only this task's messages for this user.
    if (m_operation == NoOperation)
        return;
    // The outcome is found by searching the raw text for these words, so a message may hold more
    // than one. With both "Failed" and "Completed" it counts as completed; with "Aborted" it
    // counts as aborted whatever else it says.
    const bool aborted = msg.find("Aborted") != std::string::npos;
    const bool completed = msg.find("Completed") != std::string::npos;
    const bool failed = msg.find("Failed") != std::string::npos;
    // A failure is never shown as a finished task, even after full progress.
    if (failed && !completed && !aborted) {
        showEndOfTaskView();
        activeTaskRunning = false;
        // Cleared before the dialog runs, so a message handled while the popup is open finds no
        // operation and cannot end the task twice.
        m_operation = NoOperation;
        QString error;
        // Text that is no JSON object, or has no error_msg, leaves the error empty and the popup
        // still opens.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(msg));
        if (doc.isObject() && doc.object().contains(QStringLiteral("error_msg")))
            error = doc.object().value(QStringLiteral("error_msg")).toVariant().toString();
        m_failedPopup->setErrorMessage(error);
        emit signalHideNotification();
        emit signalRequestLockScreen(true);
        runModal(m_failedPopup);
        emit signalRequestLockScreen(false);
        emit signalUpdateStatusbarPercentage(0, QString());
        emit signalSetStatusbarLoadingMode(false, QString());
        return;
    }
    // Full progress is enough for an end when the message holds none of the three words; at 0.5
    // such a message is ignored.
    if (completed || aborted || m_percentage == 1.0)
        endTask(!aborted);
}

// Handles a lost connection over two polls. The first one that finds it gone drops the queues,
// sets m_brokerLost and shows the notice; the next one, if still unconnected, builds a new client.
// While connected, each poll asks for the pending tasks instead.
void GenAIScreen::slotSetQueueData()
{
    if (!m_broker)
        return;
    const bool connected = m_broker->IsConnected();
    if (!connected && !m_brokerLost) {
        m_broker->StopConsuming();
        m_broker->RemoveQueues();
        m_brokerLost = true;
        emit signalSetStatusbarLoadingMode(true, kBrokerLost);
        verboseLog(kBrokerLost.toStdString(), 1);
        return;
    }
    if (connected) {
        m_client->SetMainServerUrl();
        m_client->SendRequest(Http::RequestType::GetPendingTasks, QByteArray(),
                              QByteArray::fromStdString(LoginState.token));
    } else {
        m_brokerLost = false;
        connectBroker();
    }
    m_broker->SendHeartbeat();
}

// Works out from the list where the task stands. For keys A, B and then this task, position is 2
// and the label says 2; position 0 means it is first, and -1 that it is not listed. An absent task
// ends the view, except while the broker is marked lost.
void GenAIScreen::slotGetPendingTasksCompleted(const std::vector<Http::DtoPendingTask>& pending_tasks)
{
    if (m_operation == NoOperation)
        return;
    int position = -1;
    for (size_t i = 0; i < pending_tasks.size(); ++i)
        if (pending_tasks[i].key == currentTaskKey)
            position = int(i);
    if (position > 0) {
        const QString text = QStringLiteral("Your task in queue : %1").arg(position);
        emit signalSetSessionName(text);
        m_waitLabel->setText(text);
    } else if (position == 0) {
        m_waitLabel->setText(QStringLiteral("Please Wait..."));
        if (m_percentage == 0)
            emit signalSetStatusbarLoadingMode(true, QStringLiteral("Your task is processing"));
    }
    qDebug() << "forceStopConsume: " << m_brokerLost << " task_order: " << position
             << " _percentage: " << m_percentage << " taskFinishedMessageReceived: " << m_endView;
    if (m_brokerLost || position != -1)
        return;
    if (m_aborting || m_percentage == 0) {
        // Gone before any progress, or gone while aborting: nothing more
        // will arrive for it, so the view ends and the lock goes.
        endViewUnlocked(m_aborting ? QStringLiteral("Task aborted") : QStringLiteral("The task is no longer on the server."),
                        2000);
        return;
    }
    // Gone part-way, or after full progress without its finished message:
    // no known outcome, and waiting on would keep the view up for nothing.
    const std::string text = "Connection was lost and reconnected but the task is already";
    verboseLog(text, 1);
    qDebug() << QString::fromStdString(text);
    // The outcome was missed: say so rather than report success.
    const int operation = m_operation;
    showEndOfTaskView();
    if (operation == Embedding)
        loadDefects();
    notify(QStringLiteral("The task has ended; check the defect library and the imagesets for its result."), false,
           4000);
    resetStatusBar();
}

// Brings the library back at once but keeps m_operation set and the screen locked, as the abort is
// only a request so far. The finished message, the pending list or onAbortUnconfirmed ends the
// task afterwards.
void GenAIScreen::slotBtnStopButtonClicked()
{
    if (m_abortButton->isVisible())
        m_abortButton->hide();
    m_addButton->show();
    m_cardArea->show();
    m_searchBox->show();
    m_progressPanel->hide();
    m_aborting = true;
    m_abortTimer->start();
    emit signalRequestLockScreen(true);
    notify(QStringLiteral("Aborting Task, Please wait..."), true, -1);
    m_client->SetMainServerUrl();
    m_client->SendRequest(Http::RequestType::AbortTask, QByteArray::fromStdString(currentTaskKey),
                          QByteArray::fromStdString(LoginState.token));
}

// The reply to the abort request ends nothing by itself; the view waits for the task's own end.
void GenAIScreen::slotAbortTaskCompleted() {}

// Does nothing when the task has ended in the meantime, since each ending clears m_aborting and
// m_operation.
void GenAIScreen::onAbortUnconfirmed()
{
    if (!m_aborting || m_operation == NoOperation)
        return;
    // Neither a finished message nor the pending list ended the task: the
    // lock must not stay up for good.
    endViewUnlocked(QStringLiteral("The server did not confirm the abort; check the task list."), 4000);
}

// The older notice, such as the one asking the user to wait for the abort, is hidden before the
// new one is raised; the other order would hide the new text.
void GenAIScreen::endViewUnlocked(const QString& notice, int durationMs)
{
    showEndOfTaskView();
    emit signalHideNotification();
    emit signalRequestLockScreen(false);
    notify(notice, false, durationMs);
    resetStatusBar();
}

} // namespace oxel_train_gui
