#pragma once
#include <QObject>
#include <QString>

#include <atomic>
#include <string>

namespace oxel_train_gui {

// The training screen's background worker. It lives on the screen's own
// thread from the screen's construction until the quit sequence; the screen
// reaches it only through queued signals.
class TrainingWorker : public QObject
{
    Q_OBJECT
public:
    TrainingWorker() = default;

    // Set when the user aborts the followed task; cleared when a new task
    // has been accepted by the server.
    std::atomic<bool> cancelRequested{false};
    std::string predictionGroupKey;

signals:
    void predictionIsReady();
    void predictionProgress(double percent);
    void signalRequestLockScreen(bool state);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalHideNotification();
};

} // namespace oxel_train_gui
