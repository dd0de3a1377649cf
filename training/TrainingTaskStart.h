#pragma once
#include "training/TrainingParts.h"

#include <QObject>
#include <QString>

#include <string>

namespace oxel_train_gui {

// Starting a task: the start button's way to the wizard of the tab shown,
// the add-task request of a training ("train") or a prediction ("pred")
// built from the wizard's choices, and the end of a start the server refused.
class TrainingTaskStart : public QObject
{
    Q_OBJECT
public:
    explicit TrainingTaskStart(TrainingParts& parts);

    // The start button: asks for the server when none is set, then runs the
    // training or the prediction wizard.
    void startNew();
    // Builds and sends the add-task request; false when the start was refused.
    bool startTask(const std::string& operation);
    // The followed task's add-task reply will not be read: its end (or the
    // end of its server part) has come.
    void dropAddTaskReply();

public slots:
    // The prediction wizard finished: the PREDICTION page waits for results.
    void slotStartPrediction();
    // The training wizard finished: the "train" task starts and is followed.
    void slotStartTraining();

private:
    // The reply to the add-task request of the task with that key.
    void addTaskReplied(const std::string& key, bool accepted, const std::string& error);
    // The add-task request failed: the task never started, so nothing is followed.
    void endRefusedTask(const std::string& message);
    void refuseStart(const QString& message, const char* consoleLine);

    TrainingParts& m_parts;
    // Each task's add-task request goes through a client made for it: what
    // comes back is that task's, and the reply of a task that has ended
    // never comes, whatever task runs by then.
    Http::HttpConnectionManager* m_taskClient = nullptr;
};

} // namespace oxel_train_gui
