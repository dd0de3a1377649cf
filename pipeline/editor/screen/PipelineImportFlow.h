#pragma once
#include <QObject>
#include <QString>

#include <string>

class QTimer;

namespace oxel_gui {
class ImportPipelineSelectStep;
class wxVirtualWizard;
}

namespace oxel_train_gui {

class ImportPipelineTypeSelectionStep;
struct PipelineParts;

// Importing a pipeline into the open session: a zip uploaded over the
// screen's SFTP client and extracted by the trainer, or a pipeline of the
// server by its name; then stored under a name no session uses yet.
class PipelineImportFlow : public QObject
{
    Q_OBJECT
public:
    explicit PipelineImportFlow(PipelineParts& parts);
    ~PipelineImportFlow() override;

    // The card page's import button.
    void runImportWizard();
    void startPipelineImport();
    void slotImportPipelineRaroder();
    void slotGetPipelineFromRaroder(const QString& pipeline_name);

    // What the transfer client reports of the upload.
    void onUploadProgress(float progress, float total, bool fiftieth);
    void onUploadCompleted(const std::string& key);
    void onUploadFailed(const QString& error);
    // The client was replaced: no upload of it is waited for.
    void transferReset();

    // What tests look at.
    oxel_gui::wxVirtualWizard* importWizard() const { return m_importWizard; }
    ImportPipelineTypeSelectionStep* importTypePage() const { return m_importTypePage; }

private:
    void onUploadSilence();
    void storeImportedPipeline(const QString& name, const QString& pipeline_json);
    void notify(const QString& text, int duration, bool progress = false);
    void lock(bool on);

    PipelineParts& m_parts;
    oxel_gui::wxVirtualWizard* m_importWizard = nullptr;
    ImportPipelineTypeSelectionStep* m_importTypePage = nullptr;
    oxel_gui::ImportPipelineSelectStep* m_importSelectPage = nullptr;
    QTimer* m_uploadSilenceTimer = nullptr;
    bool m_uploadProgressSeen = false;
    // An upload already reported as refused: its late completion starts nothing.
    bool m_uploadAbandoned = false;
    QString m_importZipBaseName;
    QString m_requestedServerPipeline;
};

} // namespace oxel_train_gui
