#pragma once
#include "shell/TaskState.h"
#include "training/TrainingParts.h"

#include <QObject>
#include <QString>

#include <string>

class QTimer;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {
class TrainingPopupDialog;
}

namespace oxel_train_gui {

// How a followed task ended.
enum class TaskEnding {
    Done,          // its evaluation or results are shown
    Failed,        // the server says it failed
    Aborted,       // the user's abort was taken
    Gone,          // it left the server's list without its end
    ResultsFailed, // its evaluation or results could not be fetched
    Refused,       // the server did not take it
    Replaced,      // another task's results take the page
    LoggedOut,
    Quit,
};

// The end of a followed task: its finished message, the stop button and the
// abort, and the evaluation asked for after a training (the 2000 ms poll
// until the task has left the pending list). Every way a task ends goes
// through endTask, which puts back all that the task set.
class TrainingTaskEnd : public QObject
{
    Q_OBJECT
public:
    explicit TrainingTaskEnd(TrainingParts& parts);

    // The kind whose end a message or reply stands for: the followed one.
    FollowedTask endingKind() const;
    void requestEvaluation();

    // The one end of the followed task: nothing followed, polled, consumed
    // or asked for any more, the task values and the task buttons back, the
    // lock and the notice the task took given back; then what the ending
    // tells the user (notice, for a failed training its error pop-up).
    void endTask(TaskEnding ending, const QString& notice = QString(), int durationMs = 3000);
    // The server's part of the followed task is over (its finished message,
    // or it left the list): every request of the task still on its way, its
    // poll, its abort and its add-task reply, ends without a signal. What
    // the end asks for next comes on clients of its own.
    void endServerPart();

    // The followed task's share of the lock and of the notice.
    TaskWindowShare& window() { return m_window; }

    QTimer* evaluationPollTimer() const { return m_evaluationPollTimer; }
    QTimer* clearMessagesTimer() const { return m_clearMessagesTimer; }
    oxel_gui::TrainingPopupDialog* errorPopup() const { return m_errorPopup; }

public slots:
    void slotTaskFinishedMessage(std::string msg);
    void slotBtnStopButtonClicked();
    void slotAbortTaskCompleted();
    // The server refused the abort or never answered it: the task is still
    // followed, and its stop button comes back.
    void onAbortFailed(const std::string& message);
    void slotClearMessages();
    void slotGetEvaluationDataAfterTraining();

private:
    void finishTraining(const std::string& msg);
    void finishPrediction(const std::string& msg);

    TrainingParts& m_parts;
    TaskWindowShare m_window;
    // The abort of the followed task, on a client of its own: its answer is
    // that abort's, and an ended task's abort answers nothing.
    Http::HttpConnectionManager* m_abortClient = nullptr;
    QTimer* m_evaluationPollTimer = nullptr;
    QTimer* m_clearMessagesTimer = nullptr;
    oxel_gui::TrainingPopupDialog* m_errorPopup = nullptr;
};

} // namespace oxel_train_gui
