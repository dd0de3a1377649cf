#pragma once
#include "training/TrainingParts.h"

#include <QObject>

#include <string>

class QTimer;

namespace oxel_gui {
class TrainingPopupDialog;
}

namespace oxel_train_gui {

// The end of a followed task: its finished message, the stop button and the
// abort, and the evaluation asked for after a training (the 2000 ms poll
// until the task has left the pending list).
class TrainingTaskEnd : public QObject
{
    Q_OBJECT
public:
    explicit TrainingTaskEnd(TrainingParts& parts);

    // The kind whose end a message or reply stands for.
    FollowedTask endingKind() const;
    void requestEvaluation();

    QTimer* evaluationPollTimer() const { return m_evaluationPollTimer; }
    QTimer* clearMessagesTimer() const { return m_clearMessagesTimer; }
    oxel_gui::TrainingPopupDialog* errorPopup() const { return m_errorPopup; }

public slots:
    void slotTaskFinishedMessage(std::string msg);
    void slotBtnStopButtonClicked();
    void slotAbortTaskCompleted();
    void slotClearMessages();
    void slotGetEvaluationDataAfterTraining();

private:
    void finishTraining(const std::string& msg);
    void finishPrediction();

    TrainingParts& m_parts;
    QTimer* m_evaluationPollTimer = nullptr;
    QTimer* m_clearMessagesTimer = nullptr;
    oxel_gui::TrainingPopupDialog* m_errorPopup = nullptr;
};

} // namespace oxel_train_gui
