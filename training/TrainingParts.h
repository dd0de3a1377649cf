#pragma once
#include "shell/ScreenNotices.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>

class Mbroker;
class QStackedWidget;
class QWidget;
class SftpClient;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_train_gui {

class EvaluationPage;
class PredictionPage;
class TrainingFollow;
class TrainingHeader;
class TrainingNotices;
class TrainingResults;
class TrainingServerSettings;
class TrainingStatusPage;
class TrainingTaskEnd;
class TrainingTaskStart;
class TrainingWizard;

// The kind of a followed task decides how its end is read, whatever tab is
// shown. PipelineResults: the results of a pipeline run shown on the
// PREDICTION page.
enum class FollowedTask { None, Training, Prediction, PipelineResults };

// The objects the training screen is made of. The screen owns them and fills
// this table while it builds them; each part keeps a reference to the table
// and reaches the others through it.
struct TrainingParts
{
    TrainingParts();
    ~TrainingParts();
    TrainingParts(const TrainingParts&) = delete;
    TrainingParts& operator=(const TrainingParts&) = delete;

    QWidget* host = nullptr; // the screen as a widget
    TrainingNotices* notices = nullptr;
    // The main server's client for the pending list, the abort, the
    // evaluation and the predicted regions.
    Http::HttpConnectionManager* client = nullptr;
    TrainingHeader* header = nullptr;     // title, reconnect, SFTP form, start and stop, tabs
    QStackedWidget* pages = nullptr;      // STATUS, EVALUATION, PREDICTION
    TrainingStatusPage* status = nullptr; // progress curves of the followed training
    EvaluationPage* evaluation = nullptr;
    PredictionPage* prediction = nullptr;
    TrainingWizard* wizard = nullptr;        // the training wizard, its steps and type defaults
    TrainingServerSettings* server = nullptr; // server URL, SFTP form, the screen's SFTP client
    TrainingTaskStart* start = nullptr;      // the add-task request and a refused start
    TrainingFollow* follow = nullptr;        // iterations, pending-task poll, broker watch, reconnect
    TrainingTaskEnd* end = nullptr;          // finished message, abort, evaluation after training
    TrainingResults* results = nullptr;      // evaluation and prediction results, mispredictions

    // Closed before any child of the screen goes: the broker first, then
    // the SFTP client.
    std::unique_ptr<SftpClient> sftp;
    std::shared_ptr<Mbroker> broker;
};

// What the parts of the training screen tell the main window: notices, the
// status bar, the screen lock, the job flag and the way to an image. The
// screen passes every signal on as its own signal of the same name.
class TrainingNotices : public ScreenNotices
{
    Q_OBJECT
public:
    using ScreenNotices::ScreenNotices;

    void notify(const QString& text, int duration)
    {
        emit signalDisplayNotification(text, false, duration, QString());
    }

signals:
    void signalJobInProgress(bool state);
    void signalSetHealthCheckStatus(QString status);
};

} // namespace oxel_train_gui
