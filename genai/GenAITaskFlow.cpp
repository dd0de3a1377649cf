/*
 * Follows one GenAI task on the server from its request to its end. startTask sends the request,
 * opens the broker connection and starts the poll timer; from then on broker messages, pending
 * lists, request replies and the abort timer all report into this object. Whichever of them first
 * settles the outcome calls endTask, which resets the shared state and shows the result. A handler
 * that finds m_operation at NoOperation returns, so signals arriving after the end do nothing.
 * m_taskKey ties iteration messages and list entries to the followed task.
 */
#include "genai/GenAITaskFlow.h"

#include "core/Fonts.h"
#include "core/Keys.h"
#include "core/Log.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "core/SharedConstants.h"
#include "gallery/GalleryState.h"
#include "genai/DefectWizardSetName.h"
#include "genai/GenAIDialogs.h"
#include "genai/GenAILibraryPage.h"
#include "genai/GenAIParts.h"
#include "genai/GenAISourceData.h"
#include "genai/GenAIWizards.h"
#include "genai/GenerateWizardDefectSize.h"
#include "genai/GenerateWizardPages.h"
#include "models/PredictionContext.h"
#include "server/HttpClient.h"
#include "server/Mbroker.h"
#include "server/ParseIteration.h"
#include "server/TaskRequest.h"
#include "shell/ShellState.h"
#include "storage/RoiGroupRows.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxProgress.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace oxel_train_gui {

namespace {

const QString kBrokerLost = QStringLiteral("Connection to the server is lost - Trying to reconnect");

} // namespace

// The parts are kept by reference and must outlive this object; host and notices are already
// needed here. The panel and both dialogs start hidden and are shown by showRunningView and
// endTask.
GenAITaskFlow::GenAITaskFlow(const GenAIParts& parts, QObject* parent)
    : QObject(parent), m_parts(parts), m_window(parts.notices)
{
    QWidget* host = m_parts.host;
    m_progressPanel = new QWidget(host);
    m_progressPanel->setStyleSheet(QStringLiteral("background-color: #1a1d21"));
    buildProgressPanel();
    m_progressPanel->hide();

    m_failedPopup = new oxel_gui::GenAITaskFailedPopup(host);
    m_failedPopup->hide();
    m_finalDialog = new oxel_gui::GenerateFinalDialog(host);
    m_finalDialog->hide();

    m_pollTimer = new QTimer(this);
    // Every tick checks the broker and polls the server, so a lost connection is noticed within
    // about 5 seconds.
    m_pollTimer->setInterval(5000);
    connect(m_pollTimer, &QTimer::timeout, this, &GenAITaskFlow::slotSetQueueData);
    m_abortTimer = new QTimer(this);
    // One shot of 60 seconds, started by the Stop button. It is the last resort when neither a
    // message nor a list ends an aborted task.
    m_abortTimer->setSingleShot(true);
    m_abortTimer->setInterval(60000);
    connect(m_abortTimer, &QTimer::timeout, this, &GenAITaskFlow::onAbortUnconfirmed);
}

void GenAITaskFlow::connectParts()
{
    // The wizards, the sources and the final dialog must exist by now, as each is an end of a
    // connection made here.
    connect(m_parts.wizards, &GenAIWizards::signalStartDefectEmbedding, this, &GenAITaskFlow::slotStartDefectEmbedding);
    connect(m_parts.wizards, &GenAIWizards::signalStartGenerateData, this, &GenAITaskFlow::slotStartGenerateData);
    connect(m_finalDialog, &oxel_gui::GenerateFinalDialog::signalGoToGalleryScreen, m_parts.sources,
            &GenAISourceData::checkGeneratedDataset);
}

void GenAITaskFlow::buildProgressPanel()
{
    InterFontProvider* fonts = loadInterFonts();
    QWidget* panel = m_progressPanel;
    auto* column = new QVBoxLayout(panel);
    // This stretch and the one at the bottom share the spare height, which keeps the content
    // vertically centred.
    column->addStretch();
    auto* picture = new QPushButton(panel);
    picture->setFlat(true);
    picture->setFixedSize(80, 80);
    picture->setIcon(QIcon(QStringLiteral(":/Icons/Assets/Icons/trending_up_big_hover.png")));
    picture->setIconSize(QSize(80, 80));
    column->addWidget(picture, 0, Qt::AlignHCenter);
    m_statusLabel = new QLabel(QStringLiteral("Embedding in Progress"), panel);
    m_statusLabel->setFont(fonts->interFontFamily(57, 10));
    m_statusLabel->setStyleSheet(QStringLiteral("color:white; text-align: center;"));
    column->addWidget(m_statusLabel, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout();
    row->setSpacing(13);
    m_progressChart = new oxel_gui::wxProgressChart(46, panel);
    // The chart runs without a value until the first iteration message sets one.
    m_progressChart->startBusy();
    m_waitLabel = new QLabel(QStringLiteral("Please Wait..."), panel);
    m_waitLabel->setFont(fonts->interFontFamily(57, 10));
    m_waitLabel->setProperty("color", QStringLiteral("gray"));
    row->addWidget(m_progressChart);
    row->addWidget(m_waitLabel);
    column->addLayout(row);
    column->setAlignment(row, Qt::AlignHCenter);
    column->addSpacing(15);
    column->addStretch();
}

void GenAITaskFlow::stopFollowing()
{
    // This ending puts the library view back but returns before any dialog or notice.
    endTask(Ending::LoggedOut);
}

void GenAITaskFlow::closeBroker()
{
    // The task is ended first, while the broker is still there to have its queues removed. This
    // ending also skips all work on the widgets.
    endTask(Ending::Quit);
    // There is no broker until a first task has been started.
    if (m_broker) {
        m_broker->StopConsuming();
        m_broker->Close();
    }
}

void GenAITaskFlow::slotStartDefectEmbedding()
{
    qDebug() << "GenAITaskFlow::slotStartDefectEmbedding()";
    startTask(Embedding);
}

void GenAITaskFlow::slotStartGenerateData()
{
    qDebug() << "GenAITaskFlow::slotStartGenerateData()";
    startTask(Generation);
}

// Checks the input, builds the request for the chosen operation, sends it and begins to follow the
// task. Both refusals return before the key, the broker or the timers are touched, so they leave
// nothing to undo.
void GenAITaskFlow::startTask(Operation operation)
{
    m_waitLabel->setText(QStringLiteral("Please Wait..."));
    // Finishing a wizard without a usable imageset must not pass in silence.
    if (!activeImageset) {
        m_parts.notices->notify(QStringLiteral("No imageset was chosen for the GenAI operation."), false, 2000);
        return;
    }
    std::vector<RoiGroupRecord*> groups = selectRoiGroupsOfImageset(activeImageset->id);
    // The returned rows belong to the caller. Only the first group is used: of three, index 0
    // moves into the unique_ptr and 1 and 2 are deleted.
    std::unique_ptr<RoiGroupRecord> firstGroup(groups.empty() ? nullptr : groups.front());
    for (size_t i = 1; i < groups.size(); ++i)
        delete groups[i];
    if (!firstGroup) {
        m_parts.notices->notify(QStringLiteral("The chosen imageset has no annotation set."), false, 2000);
        return;
    }

    // Zero means "no progress yet" to the pending-list handler, so a value left by the previous
    // task would change how a vanished task is reported.
    m_percentage = 0;
    // The key is kept twice: the shared currentTaskKey and the private m_taskKey. endTask compares
    // them before it clears the shared one.
    currentTaskKey = newKey();
    m_taskKey = currentTaskKey;

    DtoTaskRequest request;
    request.key = currentTaskKey;
    request.model_type = "genai";
    request.model_arch = "stable-diffusion";
    request.imageset_key = activeImageset->key;
    request.roi_group_key = firstGroup->key;
    // slotIterationMessage divides by the same 100 to get the progress, so the two numbers have to
    // change together.
    request.epoch = 100;
    if (operation == Embedding) {
        request.operation_type = "train";
        request.model_name = m_parts.wizards->defectDetailsPage()->defectName().toStdString();
        request.state_colors = "Defect;#ff0000";
        const QString description = m_parts.wizards->defectDetailsPage()->defectDescription();
        // An empty description is sent as a dash, so the field is not blank.
        request.defect_description = description.isEmpty() ? "-" : description.toStdString();
        request.genai_token_count = m_parts.wizards->defectDetailsPage()->tokenCount();
        request.genai_preprocessing = m_parts.wizards->defectDetailsPage()->isPreprocessingEnabled();
    } else {
        request.operation_type = "pred";
        request.defect_name_list = {m_parts.wizards->chosenDefectName().toStdString()};
        request.output_dataset_name = m_parts.wizards->datasetNamePage()->datasetName().toStdString();
        request.output_image_count = m_parts.wizards->parametersPage()->outputImageCount();
        request.num_defects_per_img = m_parts.wizards->parametersPage()->defectsPerImage();
        request.genai_preserve_color = m_parts.wizards->parametersPage()->preserveColor();
        request.genai_use_scale = true;
        request.genai_defect_scale = m_parts.wizards->defectSizePage()->defectSize();
        request.genai_cdf_matching_alpha = m_parts.wizards->parametersPage()->blendingStrength();
    }
    const QByteArray json = taskRequestToJson(request);
    qDebug().noquote() << json;
    verboseLog("Task: " + json.toStdString(), 1);

    // The reply on this client is this task's: an earlier task's still on
    // its way ends without a signal.
    renewClient(m_taskClient, this);
    // Both signals lead to onAddTaskReply. An answer without an error text gets a general refusal
    // message there.
    connect(m_taskClient, &Http::HttpConnectionManager::SignalAddTaskCompleted, this,
            [this](bool accepted) { onAddTaskReply(accepted, QString()); });
    connect(m_taskClient, &Http::HttpConnectionManager::SignalErrorOccured, this, [this](const std::string& message) {
        qDebug() << "Error Occured in HTTP request:" << QString::fromStdString(message);
        onAddTaskReply(false, QString::fromStdString(message));
    });
    m_taskClient->SetMainServerUrl();
    m_taskClient->SendRequest(Http::RequestType::AddTask, json, QByteArray::fromStdString(LoginState.token));
    // From here the task may run on the server until its end is known.
    markUserTaskRunning(UserTaskOwner::SyntheticDefects, true);

    // Flags, poll and list history start afresh, so that what was seen of an earlier task does not
    // count towards this one. The history matters most: a task is given up after being missing
    // from two lists.
    m_brokerLost = false;
    m_aborting = false;
    m_poll.restart();
    m_listed.reset();
    connectBroker();
    m_pollTimer->start(5000);

    // From here the handlers accept signals; until now they took the flow to be idle.
    m_operation = operation;
    if (operation == Embedding) {
        // This word starts the status bar text of each iteration message, as in "Embedding in
        // Progress".
        m_statusWord = QStringLiteral("Embedding");
        m_statusLabel->setText(QStringLiteral("Embedding in Progress"));
        m_parts.library->emptyState()->hide();
    } else {
        m_statusWord = QStringLiteral("Data Generation");
        m_statusLabel->setText(QStringLiteral("Data Generation in Progress"));
    }
    showRunningView();
}

void GenAITaskFlow::onAddTaskReply(bool accepted, const QString& error)
{
    // The reply of a task that has ended since changes nothing.
    if (m_operation == NoOperation)
        return;
    // The request has had its one answer, so its client is no longer needed.
    dropClient(m_taskClient);
    if (accepted) {
        // Set only on acceptance, whereas markUserTaskRunning was already called on sending.
        // endTask takes both back.
        setTaskRunning(UserTaskOwner::SyntheticDefects, true);
        return;
    }
    // A refused task leaves nothing to follow: back to the library at once.
    endTask(Ending::Refused, error.isEmpty() ? QStringLiteral("The server refused the task.") : error);
}

// Serves the start of a task as well as the reconnect after a loss. A new broker object is made
// each time; the old one first stops consuming and gives up its queues.
void GenAITaskFlow::connectBroker()
{
    if (m_broker) {
        m_broker->StopConsuming();
        m_broker->RemoveQueues();
    }
    m_broker = std::make_shared<Mbroker>(g_settings.base_url, g_settings.mbroker_port, true, std::string(), true);
    // The signals are connected before consuming starts, so that an early message is not missed.
    connect(m_broker.get(), &Mbroker::SignalIterationMessage, this, &GenAITaskFlow::slotIterationMessage);
    connect(m_broker.get(), &Mbroker::SignalTaskFinishedMessage, this, &GenAITaskFlow::slotTaskFinishedMessage);
    m_broker->Connect();
    m_broker->StartConsuming();
}

// Also brings the view back after a failed abort. The chart then runs without a value again until
// the next iteration message.
void GenAITaskFlow::showRunningView()
{
    m_parts.library->setTaskRunning(true);
    m_progressChart->startBusy();
    m_parts.library->setTaskViewShown(true);
    m_progressPanel->show();
}

void GenAITaskFlow::endTask(Ending ending, const QString& text, int durationMs)
{
    // Copied because both members are reset below, while the operation still decides on the dialog
    // and the reload, and the key on clearing currentTaskKey.
    const int operation = m_operation;
    const std::string key = m_taskKey;
    if (m_broker) {
        m_broker->StopConsuming();
        m_broker->RemoveQueues();
    }
    m_pollTimer->stop();
    m_abortTimer->stop();
    dropClient(m_taskClient);
    m_poll.restart();
    dropClient(m_abortClient);
    // Only a lost-connection notice that is still showing is taken down here; this has to happen
    // before the early return for quitting.
    if (m_brokerNoticeShown) {
        m_brokerNoticeShown = false;
        emit m_parts.notices->signalSetStatusbarLoadingMode(false, QString());
    }
    m_endView = true;
    m_aborting = false;
    m_brokerLost = false;
    // Reset before any dialog runs below: a modal dialog may let events through, and the handlers
    // must then already see that no task is followed.
    m_operation = NoOperation;
    m_taskKey.clear();
    setTaskRunning(UserTaskOwner::SyntheticDefects, false);
    markUserTaskRunning(UserTaskOwner::SyntheticDefects, false);
    // The shared key is cleared only while it is still this task's; if another key has been put
    // there since, it stays.
    if (!key.empty() && currentTaskKey == key)
        currentTaskKey.clear();
    if (ending == Ending::Quit)
        return;

    m_parts.library->setTaskRunning(false);
    m_parts.library->setTaskViewShown(false);
    m_progressPanel->hide();
    m_waitLabel->setText(QStringLiteral("Please Wait..."));
    m_parts.library->layoutCards();
    // Gives back the lock and the notice that the Stop button took, so an aborted task does not
    // leave the window locked.
    m_window.release();
    emit m_parts.notices->signalSetStatusbarLoadingMode(false, QString());
    emit m_parts.notices->signalUpdateStatusbarPercentage(0, QString());
    if (ending == Ending::LoggedOut)
        return;

    switch (ending) {
    case Ending::Completed:
        // Only generation has a result dialog. A finished embedding goes on to the reload of the
        // defects below.
        if (operation == Generation) {
            m_parts.notices->lock(true);
            m_parts.modals->run(m_finalDialog);
            m_parts.notices->lock(false);
        }
        break;
    case Ending::Failed:
        // The text goes into the pop-up, and the return after it keeps the same text from being
        // shown again as a notice.
        m_failedPopup->setErrorMessage(text);
        m_parts.notices->lock(true);
        m_parts.modals->run(m_failedPopup);
        m_parts.notices->lock(false);
        return;
    default: break;
    }
    // The library shows what an embedding has left, when its end says so.
    if (operation == Embedding
        && (ending == Ending::Completed || ending == Ending::Aborted || ending == Ending::OutcomeUnknown))
        m_parts.library->loadDefects();
    // A completed task passes no text and so ends without a notice; the refused, aborted and
    // vanished ones bring their own.
    if (!text.isEmpty())
        m_parts.notices->notify(text, false, durationMs);
}

void GenAITaskFlow::slotIterationMessage(std::string msg)
{
    const Http::DtoIteration iteration = Http::ParseIteration(Http::IterationTextWithoutNonFinite(msg));
    // Messages of another task are dropped by key. The user is compared only if the message names
    // one, so a message without a user key still counts.
    if (m_operation == NoOperation || iteration.train_key != m_taskKey)
        return;
    if (!iteration.user_key.empty() && iteration.user_key != LoginState.user_key)
        return;
    // Epoch 25 gives 0.25 and epoch 100 exactly 1.0, the value slotTaskFinishedMessage tests for.
    m_percentage = iteration.epoch / 100.0;
    qDebug() << "Task _percentage:  " << m_percentage;
    // The busy display is switched off first, as the percentage takes its place in the status bar.
    emit m_parts.notices->signalSetStatusbarLoadingMode(false, QString());
    if (!iteration.remaining_time.empty())
        emit m_parts.notices->signalUpdateStatusbarPercentage(
            float(m_percentage), m_statusWord + QStringLiteral(" in Progress - Estimated Remaining Time: ") +
                                     QString::fromStdString(iteration.remaining_time));
    else
        emit m_parts.notices->signalUpdateStatusbarPercentage(float(m_percentage),
                                                              m_statusWord + QStringLiteral(" in Progress"));
    m_progressChart->setValue(m_percentage);
}

void GenAITaskFlow::slotTaskFinishedMessage(std::string msg)
{
    qDebug() << "slotTaskFinishedMessage" << QString::fromStdString(msg);
    // The broker client passes on only this task's messages for this user.
    if (m_operation == NoOperation)
        return;
    // The words are searched in the raw text, so a message need not be valid JSON. Aborted counts
    // before Completed, and Completed before Failed. A message with none of them ends the task as
    // completed only if progress has reached 1.0; at 0.4 it is ignored.
    const bool aborted = msg.find("Aborted") != std::string::npos;
    const bool completed = msg.find("Completed") != std::string::npos;
    const bool failed = msg.find("Failed") != std::string::npos;
    // A failure is never shown as a finished task, even after full progress.
    if (failed && !completed && !aborted) {
        QString error;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(msg));
        // Going through a variant also turns a number into text, where a direct toString would
        // give an empty string. If the message is no JSON object, the error stays empty.
        if (doc.isObject() && doc.object().contains(QStringLiteral("error_msg")))
            error = doc.object().value(QStringLiteral("error_msg")).toVariant().toString();
        endTask(Ending::Failed, error);
        return;
    }
    // Asked for or not, an abort carried out by the server is told.
    if (aborted)
        endTask(Ending::Aborted, QStringLiteral("Task aborted"));
    else if (completed || m_percentage == 1.0)
        endTask(Ending::Completed);
}

// One step per tick: the first tick that finds the broker gone stops consuming and shows the
// notice, the next makes a new connection, and a later one that finds it connected removes the
// notice. At 5 seconds a tick, the reconnect follows the detection by about 5 seconds.
void GenAITaskFlow::slotSetQueueData()
{
    if (!m_broker || m_operation == NoOperation)
        return;
    const bool connected = m_broker->IsConnected();
    if (!connected && m_broker->IsConnecting()) {
        // Still reaching the broker: a slow one is given its time.
    } else if (!connected && !m_brokerLost) {
        m_broker->StopConsuming();
        m_broker->RemoveQueues();
        m_brokerLost = true;
        m_brokerNoticeShown = true;
        emit m_parts.notices->signalSetStatusbarLoadingMode(true, kBrokerLost);
        verboseLog(kBrokerLost.toStdString(), 1);
    } else if (!connected) {
        // Cleared so that, if the new connection fails too, the cycle starts over.
        // m_brokerNoticeShown stays set, which keeps the notice up until a connection holds.
        m_brokerLost = false;
        connectBroker();
    } else if (m_brokerNoticeShown) {
        // The broker is back: its notice goes.
        m_brokerNoticeShown = false;
        emit m_parts.notices->signalSetStatusbarLoadingMode(false, QString());
    }
    // The server is asked whatever the broker does: a task that ends while
    // it is down is seen by the poll.
    m_poll.send();
    m_broker->SendHeartbeat();
}

void GenAITaskFlow::onPollFailed(const std::string& message, bool first)
{
    // The task stays followed; a failure is said once until a poll gets through.
    if (m_operation == NoOperation || !first)
        return;
    qDebug() << "Error Occured in HTTP request:" << QString::fromStdString(message);
    m_parts.notices->notify(QString::fromStdString(message), false, 2000);
}

void GenAITaskFlow::slotGetPendingTasksCompleted(const std::vector<Http::DtoPendingTask>& pending_tasks)
{
    if (m_operation == NoOperation)
        return;
    // Above 0 is the place in the queue, 0 means the task is being processed, and -1 that the list
    // does not contain it.
    const int position = m_listed.place(pending_tasks, m_taskKey);
    if (position > 0) {
        const QString text = QStringLiteral("Your task in queue : %1").arg(position);
        emit m_parts.notices->signalSetSessionName(text);
        m_waitLabel->setText(text);
    } else if (position == 0) {
        m_waitLabel->setText(QStringLiteral("Please Wait..."));
        // Only before the first progress, or each poll would replace the percentage in the status
        // bar with the busy text.
        if (m_percentage == 0)
            emit m_parts.notices->signalSetStatusbarLoadingMode(true, QStringLiteral("Your task is processing"));
    }
    qDebug() << "forceStopConsume: " << m_brokerLost << " task_order: " << position
             << " _percentage: " << m_percentage << " taskFinishedMessageReceived: " << m_endView;
    // Everything below deals with a task missing from the list.
    if (position != -1)
        return;
    // While aborting, one list without the task is enough, since its disappearance is what was
    // asked for.
    if (m_aborting) {
        // Gone while aborting: the abort was taken, though its message never came.
        endTask(Ending::Gone, QStringLiteral("Task aborted"));
        return;
    }
    // Its finished message may still be on its way: a second list without
    // it ends the task.
    if (!m_listed.gone())
        return;
    // Example: missing from two lists at 0 it ends as Gone, while at 0.4 or 1.0 it ends as
    // OutcomeUnknown, which also reloads the defects after an embedding.
    if (m_percentage == 0) {
        // Gone before any progress: nothing more will arrive for it.
        endTask(Ending::Gone, QStringLiteral("The task is no longer on the server."));
        return;
    }
    // Gone part-way, or after full progress without its finished message:
    // no known outcome, and waiting on would keep the view up for nothing.
    const std::string text = "Connection was lost and reconnected but the task is already";
    verboseLog(text, 1);
    qDebug() << QString::fromStdString(text);
    // The outcome was missed: say so rather than report success.
    endTask(Ending::OutcomeUnknown,
            QStringLiteral("The task has ended; check the defect library and the imagesets for its result."), 4000);
}

void GenAITaskFlow::slotBtnStopButtonClicked()
{
    if (m_operation == NoOperation)
        return;
    // A second click while the first abort is still open must not send another request or restart
    // the 60 seconds.
    if (m_aborting)
        return;
    m_aborting = true;
    // Started before the request is sent, so it also covers a request that gets no answer at all.
    m_abortTimer->start();
    // Taken through m_window rather than the notices directly, so that endTask can give back both
    // at once with release.
    m_window.lock(true);
    m_window.notice(QStringLiteral("Aborting Task, Please wait..."));
    renewClient(m_abortClient, this);
    connect(m_abortClient, &Http::HttpConnectionManager::SignalAbortTaskCompleted, this, [this] {
        dropClient(m_abortClient);
        slotAbortTaskCompleted();
    });
    connect(m_abortClient, &Http::HttpConnectionManager::SignalErrorOccured, this, [this](const std::string& message) {
        dropClient(m_abortClient);
        onAbortFailed(QString::fromStdString(message));
    });
    m_abortClient->SetMainServerUrl();
    // The request body is the bare task key, not JSON.
    m_abortClient->SendRequest(Http::RequestType::AbortTask, QByteArray::fromStdString(m_taskKey),
                               QByteArray::fromStdString(LoginState.token));
}

void GenAITaskFlow::slotAbortTaskCompleted()
{
    // The abort may have failed or the task ended before this reply is handled; the view must then
    // stay as it is.
    if (!m_aborting || m_operation == NoOperation)
        return;
    // The server took it: the view goes; its finished message, the poll or
    // the abort timer ends the task.
    m_parts.library->setTaskViewShown(false);
    m_progressPanel->hide();
    m_window.notice(QStringLiteral("Task Aborted, Please wait..."));
}

void GenAITaskFlow::onAbortFailed(const QString& message)
{
    if (!m_aborting || m_operation == NoOperation)
        return;
    // Makes the Stop button work again. The timer has to stop with it, or it would cut short the
    // wait of a later abort.
    m_aborting = false;
    m_abortTimer->stop();
    m_window.hideNotice();
    m_window.lock(false);
    // The task runs on: its view and its Stop stay.
    showRunningView();
    m_parts.notices->notify(QStringLiteral("The task could not be aborted: ") + message, false, 3000);
}

void GenAITaskFlow::onAbortUnconfirmed()
{
    // The flags are checked again because the timer may only report on an abort that is still
    // open.
    if (!m_aborting || m_operation == NoOperation)
        return;
    // Neither a finished message nor the pending list ended the task: the
    // lock must not stay up for good.
    endTask(Ending::AbortUnconfirmed, QStringLiteral("The server did not confirm the abort; check the task list."),
            4000);
}

} // namespace oxel_train_gui
