#pragma once
#include "pipeline/editor/screen/PipelineExchangeRules.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class SftpClient;

namespace Http {
class HttpConnectionManager;
struct DtoPipelineImportResult;
}

namespace oxel_gui {
class ImportPipelineProgress;
class wxVirtualWizard;
}

namespace oxel_train_gui {

class ExportPipelineDownloadProgress;
class ExportPipelineTypeSelectionStep;
struct PipelineParts;

// Moving a pipeline to the inspection runtime and exporting it to a local
// folder, for the pipeline screen: the SFTP client that every transfer of
// the screen replaces (the import's upload too), the runtime's HTTP client,
// the wizards and the move's progress dialog.
class PipelineExchangeFlows : public QObject
{
    Q_OBJECT
public:
    explicit PipelineExchangeFlows(PipelineParts& parts);
    ~PipelineExchangeFlows() override;

    // "Move to OxelAudit" of the editor page, for the pipeline open there.
    void movePipelineToAudit(const std::string& openPipelineKey);
    // The card menu's entries, for the pipeline of that row.
    void moveCard(const std::string& pipeline_key);
    void exportCard(const std::string& pipeline_key);

    // The transfer client. A new client (the old one and its transfer
    // dropped), connecting unless told otherwise.
    void resetSftpClient(bool startConnecting = true);
    // Runs ready once the current client holds its channel; failed with the
    // reason when it cannot get one within the wait.
    void whenChannelReady(std::function<void()> ready, std::function<void(const QString&)> failed);
    void noSftpConnection(const QString& reason);
    // While set, the client's progress and failures are the upload's.
    void setUploadMode(bool on) { m_uploadMode = on; }
    bool uploadMode() const { return m_uploadMode; }

    // What tests look at.
    oxel_gui::wxVirtualWizard* exportKindWizard() const { return m_exportKindWizard; }
    ExportPipelineTypeSelectionStep* exportKindPage() const { return m_exportKindPage; }
    oxel_gui::wxVirtualWizard* exportDownloadWizard() const { return m_downloadWizard; }
    ExportPipelineDownloadProgress* downloadPage() const { return m_downloadPage; }
    oxel_gui::ImportPipelineProgress* deployProgressDialog() const { return m_deployDialog; }
    SftpClient* sftpClient() const { return m_sftp.get(); }
    bool deployPending() const { return m_deployPending; }
    bool exportForMove() const { return m_exportForMove; }
    // The main server's client, shared with the import: its errors end in onMainError.
    Http::HttpConnectionManager* mainHttp() const { return m_mainHttp; }

private:
    void exportPipelineForAudit(const QByteArray& graphJson, const QString& name);
    void exportPipelineCard(const std::string& pipeline_key, bool forAudit);
    void slotExportPipelineCompleted();
    void onExportedPackageChecked(bool successful);
    void sendRuntimeImport();
    void onRuntimeImportReplied(const Http::DtoPipelineImportResult& result);
    void onRuntimeError(const std::string& msg);
    void downloadExportedPackage(const QString& folder);
    void onTransferProgress(float progress, float total);
    void onDownloadCompleted();
    void onDownloadFailed(const QString& error);
    void onMainError(const std::string& msg);
    void notify(const QString& text, int duration, bool progress = false, const QString& text2 = QString());
    void lock(bool on);

    PipelineParts& m_parts;
    Http::HttpConnectionManager* m_mainHttp = nullptr;
    Http::HttpConnectionManager* m_runtimeHttp = nullptr;
    std::unique_ptr<SftpClient> m_sftp;
    // Counts the clients made, so that a wait of a replaced one ends quietly.
    int m_sftpGeneration = 0;

    oxel_gui::wxVirtualWizard* m_exportKindWizard = nullptr;
    ExportPipelineTypeSelectionStep* m_exportKindPage = nullptr;
    oxel_gui::wxVirtualWizard* m_downloadWizard = nullptr;
    ExportPipelineDownloadProgress* m_downloadPage = nullptr;
    oxel_gui::ImportPipelineProgress* m_deployDialog = nullptr;

    QString m_exportName;
    std::string m_exportKey; // the card that the export wizard runs for
    bool m_deployPending = false;
    bool m_exportForMove = false;
    bool m_uploadMode = false;
    int m_transferProgressCount = 0;
    QString m_downloadTarget;
    QString m_downloadPart;
};

} // namespace oxel_train_gui
