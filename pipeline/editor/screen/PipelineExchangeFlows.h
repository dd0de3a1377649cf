#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class SftpClient;
class QTimer;

namespace Http {
class HttpConnectionManager;
struct DtoPipelineImportResult;
}

namespace oxel_gui {
class ImportPipelineProgress;
class ImportPipelineSelectStep;
class wxVirtualWizard;
}

namespace oxel_train_gui {

class ExportPipelineDownloadProgress;
class ExportPipelineTypeSelectionStep;
class ImportPipelineTypeSelectionStep;
class PipelineScreen;

// Where the trainer keeps exported and uploaded pipeline zips, reached over
// SFTP. Tests point it at a folder and port of their own server.
struct PipelineExchangeTarget
{
    QString folder = QStringLiteral("/home/data/export_import/raroder/");
    int sftpPort = 5002;
    // How long a new SFTP client may take to open its channel.
    int channelWaitMs = 30000;
    // No progress of an upload within this time counts as a refused upload.
    int uploadSilenceMs = 5000;
};
PipelineExchangeTarget& pipelineExchangeTarget();

// Environment variable naming the host by which an inspection runtime in a
// container reaches the machine it runs on; see kDefaultRuntimeHostGateway.
inline constexpr const char* kRuntimeHostGatewayVariable = "OXEL_RUNTIME_HOST_GATEWAY";
inline constexpr const char* kDefaultRuntimeHostGateway = "host.docker.internal";
QString runtimeHostGateway();

// How the runtime is told to reach the trainer.
struct RuntimeTrainerAddress
{
    QString serverIp; // when askUser is false
    bool askUser = false;
};
RuntimeTrainerAddress runtimeTrainerAddress(const QString& trainerHost, const QString& runtimeHost,
                                            const QString& gateway);
// The user's answer to the local-IP prompt: the address, or the refusal
// text in refusal.
QString acceptedLocalIp(const QString& answer, QString* refusal);

// The looks of "Move to OxelAudit": ready (every branch ends) or not.
QString deployButtonStyle(bool ready);

QByteArray buildPipelineImportBody(const QString& server_ip, int port, const QString& pipeline_name);

// exchange folder + name + ".zip"; empty for a name that is no valid
// pipeline name.
QString exportedZipRemotePath(const QString& name);
// folder/<name><"for_OxelAudit" or "for_OxelTrain">.zip, checked to lie
// inside the folder; empty when it would not.
QString exportedZipLocalPath(const QString& folder, const QString& name, bool forAudit);

// The pipeline name that an uploaded zip's base name gives: the suffixes
// "for_OxelAudit" and "for_OxelTrain" removed, "ImportedPipeline" for an
// empty result.
QString importedPipelineName(const QString& zipBaseName);
// The name itself, or "name (1)", "name (2)", ... : the first that is not
// taken.
QString uniquePipelineName(const QString& name, const std::function<bool(const QString&)>& taken);
// The same against every pipeline of every session.
QString uniquePipelineName(const QString& name);

// Moving a pipeline to the inspection runtime, exporting it to a local
// folder and importing one, for the pipeline screen: one SFTP client that
// each flow replaces, the runtime's HTTP client, the wizards and the move's
// progress dialog.
class PipelineExchangeFlows : public QObject
{
    Q_OBJECT
public:
    explicit PipelineExchangeFlows(PipelineScreen* screen);
    ~PipelineExchangeFlows() override;

    // "Move to OxelAudit" of the editor page, for the pipeline open there.
    void movePipelineToAudit(const std::string& openPipelineKey);
    // The card menu's entries, for the pipeline of that row.
    void moveCard(const std::string& pipeline_key);
    void exportCard(const std::string& pipeline_key);
    // The card page's import button.
    void runImportWizard();
    void startPipelineImport();
    void slotImportPipelineRaroder();
    void slotGetPipelineFromRaroder(const QString& pipeline_name);

    // What tests look at.
    oxel_gui::wxVirtualWizard* exportKindWizard() const { return m_exportKindWizard; }
    ExportPipelineTypeSelectionStep* exportKindPage() const { return m_exportKindPage; }
    oxel_gui::wxVirtualWizard* exportDownloadWizard() const { return m_downloadWizard; }
    ExportPipelineDownloadProgress* downloadPage() const { return m_downloadPage; }
    oxel_gui::wxVirtualWizard* importWizard() const { return m_importWizard; }
    ImportPipelineTypeSelectionStep* importTypePage() const { return m_importTypePage; }
    oxel_gui::ImportPipelineSelectStep* importSelectPage() const { return m_importSelectPage; }
    oxel_gui::ImportPipelineProgress* deployProgressDialog() const { return m_deployDialog; }
    SftpClient* sftpClient() const { return m_sftp.get(); }
    bool deployPending() const { return m_deployPending; }
    bool exportForMove() const { return m_exportForMove; }
    QString exportPipelineName() const { return m_exportName; }

signals:
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotificationWithPercentage(QString status, QString item, float percentage, int type);
    void signalHideNotification();
    void signalRequestLockScreen(bool state);

private:
    void exportPipelineForAudit(const QByteArray& graphJson, const QString& name);
    void exportPipelineCard(const std::string& pipeline_key, bool forAudit);
    void slotExportPipelineCompleted();
    void onExportedPackageChecked(bool successful);
    void sendRuntimeImport();
    void onRuntimeImportReplied(const Http::DtoPipelineImportResult& result);
    void onRuntimeError(const std::string& msg);
    void downloadExportedPackage(const QString& folder);
    // A new client (the old one and its transfer dropped), connecting
    // unless told otherwise.
    void resetSftpClient(bool startConnecting = true);
    // Runs ready once the current client holds its channel; failed with the
    // reason when it cannot get one within the wait.
    void whenChannelReady(std::function<void()> ready, std::function<void(const QString&)> failed);
    void noSftpConnection(const QString& reason);
    void onTransferProgress(float progress, float total);
    void onDownloadCompleted();
    void onDownloadFailed(const QString& error);
    void onUploadCompleted(const std::string& key);
    void onUploadFailed(const QString& error);
    void onUploadSilence();
    void storeImportedPipeline(const QString& name, const QString& pipeline_json);
    void onMainError(const std::string& msg);
    void sendMain(int type, const QByteArray& bodyOrKey);
    void notify(const QString& text, int duration, bool progress = false, const QString& text2 = QString());
    void lock(bool on) { emit signalRequestLockScreen(on); }

    PipelineScreen* m_screen;
    Http::HttpConnectionManager* m_mainHttp = nullptr;
    Http::HttpConnectionManager* m_runtimeHttp = nullptr;
    std::unique_ptr<SftpClient> m_sftp;
    // Counts the clients made, so that a wait of a replaced one ends quietly.
    int m_sftpGeneration = 0;

    oxel_gui::wxVirtualWizard* m_exportKindWizard = nullptr;
    ExportPipelineTypeSelectionStep* m_exportKindPage = nullptr;
    oxel_gui::wxVirtualWizard* m_downloadWizard = nullptr;
    ExportPipelineDownloadProgress* m_downloadPage = nullptr;
    oxel_gui::wxVirtualWizard* m_importWizard = nullptr;
    ImportPipelineTypeSelectionStep* m_importTypePage = nullptr;
    oxel_gui::ImportPipelineSelectStep* m_importSelectPage = nullptr;
    oxel_gui::ImportPipelineProgress* m_deployDialog = nullptr;
    QTimer* m_uploadSilenceTimer = nullptr;

    QString m_exportName;
    std::string m_exportKey; // the card that the export wizard runs for
    bool m_deployPending = false;
    bool m_exportForMove = false;
    bool m_uploadMode = false;
    bool m_uploadProgressSeen = false;
    // An upload already reported as refused: its late completion starts nothing.
    bool m_uploadAbandoned = false;
    int m_transferProgressCount = 0;
    QString m_importZipBaseName;
    QString m_requestedServerPipeline;
    QString m_downloadTarget;
    QString m_downloadPart;
};

} // namespace oxel_train_gui
