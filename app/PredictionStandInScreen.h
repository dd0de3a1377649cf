#pragma once
#include "shell/ScreenInterface.h"

#include <memory>

namespace Http {
class HttpConnectionManager;
}

namespace oxel_train_gui {

class PredictionPage;

// Stands in for the training screen until it is built: its PREDICTION tab
// only, with the start button that opens the prediction wizard. Marked as the
// training screen's stand-in.
class PredictionStandInScreen : public TrainingScreenBase
{
    Q_OBJECT
public:
    explicit PredictionStandInScreen(QWidget* parent);
    ~PredictionStandInScreen() override;

    PredictionPage* predictionPage() const { return m_page; }

public slots:
    void showTab(int index) override;
    void slotPipelineTaskCompleted(std::string task_key, std::string user_key, std::string imageset_key) override;
    void slotBtnStartButtonClicked() override;
    void slotAbortProgress() override {}
    void slotOnApplicationQuit() override;

private:
    std::unique_ptr<Http::HttpConnectionManager> m_http;
    PredictionPage* m_page = nullptr;
};

} // namespace oxel_train_gui
