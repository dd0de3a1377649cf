#pragma once
#include "shell/ScreenInterface.h"
#include "training/TrainingParts.h"

#include <functional>
#include <string>

namespace oxel_gui {
class wxVirtualWizard;
}

namespace oxel_train_gui {

class PredictionPage;

// Makes the prediction wizard's "Synchronization" step (PredictionPage::SyncPageFactory).
using PredictionSyncPageFactory = std::function<QWidget*(oxel_gui::wxVirtualWizard* wizard, PredictionPage* page)>;

// The "Training" screen: STATUS (progress and the loss and metric curves of
// the followed training), EVALUATION and PREDICTION tabs, the start and stop
// buttons, the server URL dialog, its own HTTP client, SFTP client and broker
// consumer, and the prediction page's worker on a thread of its own. The
// screen lays its parts out and offers the main window its entry points;
// each part does its own work (see TrainingParts.h for the list).
class TrainingScreen : public TrainingScreenBase
{
    Q_OBJECT
public:
    using FollowedTask = oxel_train_gui::FollowedTask;

    // syncPage: the prediction wizard's third step (two steps without it).
    explicit TrainingScreen(QWidget* parent, const PredictionSyncPageFactory& syncPage = {});
    ~TrainingScreen() override;

    // Port of the screen's SFTP connections (the platform's is fixed; tests
    // use their own server).
    static int& sftpPort();

    // The parts.
    const TrainingParts& parts() const { return m_parts; }

public slots:
    void showTab(int index) override;
    void slotPipelineTaskCompleted(std::string task_key, std::string user_key, std::string imageset_key) override;
    void slotBtnStartButtonClicked() override;
    void slotAbortProgress() override;
    void slotOnApplicationQuit() override;
    void slotOnLogOut() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void relayNotices();

    TrainingParts m_parts;
};

} // namespace oxel_train_gui
