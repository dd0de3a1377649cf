#pragma once
#include "pipeline/editor/screen/PipelineParts.h"
#include "pipeline/editor/screen/PipelineRun.h"
#include "shell/ScreenInterface.h"

namespace oxel_train_gui {

// The pipeline screen: the open session's pipelines as a searchable grid of
// cards (page 0) and the node editor of the open pipeline (page 1), running
// a pipeline on the training server, the server's custom nodes, and moving,
// exporting and importing pipelines.
//
// The screen lays its parts out and offers the main window its entry
// points; each part does its own work (see PipelineParts.h for the list).
class PipelineScreen : public PipelineScreenBase
{
    Q_OBJECT
public:
    // Brings the output imageset of a run into the gallery by its key;
    // without one the key is only logged.
    using ImagesetDownloader = PipelineRun::ImagesetDownloader;

    explicit PipelineScreen(QWidget* parent = nullptr, ImagesetDownloader imagesetDownloader = {});
    ~PipelineScreen() override;

    // The parts.
    const PipelineParts& parts() const { return m_parts; }

public slots:
    void resizeToParent() override;
    void activate(bool alreadyCurrent) override;
    void slotOnLogOut() override;
    void slotOnApplicationQuit() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void relayNotices();

    PipelineParts m_parts;
    // The session whose pipelines were shown last.
    QString m_shownSessionName;
};

} // namespace oxel_train_gui
