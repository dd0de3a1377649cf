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

public slots:
    // The prediction wizard finished: the PREDICTION page waits for results.
    void slotStartPrediction();
    // The training wizard finished: the "train" task starts and is followed.
    void slotStartTraining();
    void slotAddTaskCompleted(bool result);

private:
    // The add-task request failed: the task never started, so nothing is followed.
    void endRefusedTask(const std::string& message);
    void refuseStart(const QString& message, const char* consoleLine);

    TrainingParts& m_parts;
    // The add-task request goes through a client of its own, so that its
    // failure is told apart from the screen's other requests.
    Http::HttpConnectionManager* m_taskClient = nullptr;
    // The task whose add-task reply is awaited.
    std::string m_addTaskKey;
};

} // namespace oxel_train_gui
