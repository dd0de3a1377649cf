#pragma once
#include "audit/AuditConfig.h"
#include "server/RequestCatalogue.h"
#include "shell/ScreenInterface.h"

#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QModelIndex>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QSpacerItem;
class QTableView;
class Mbroker;
class SftpClient;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {
class AddNewAudit;
class AuditResultDialog;
class AuditSettings;
class AuditTestImageSelectionStep;
class AuditModel;
class AuditPipelineModel;
class AuditTableView;
class PipelineWizardAuditRuleStep;
class PipelineWizardInspPointStep;
class PipelineWizardSelectStep;
class wxButtonGreen;
class wxDialogInput;
class wxFirstActionWidget;
class wxIconButton;
class wxTextButton;
class wxToggleButton;
class wxVirtualWizard;
} // namespace oxel_gui

namespace oxel_train_gui {

class AuditRulesTableWidget;
class dialogAuditHistoryClear;

// The audits of one inspection runtime: the audit list, the detail view of
// one audit (its pipelines per data source and the OK criteria of every
// branch), creating, duplicating, deleting and saving audits, adding and
// removing pipelines, pipeline updates and clearing audit history.
//
// Every request the user starts locks the window until its last reply or its
// error; the runtime gets no login token.
class AuditConfigurationScreen : public ShellScreen
{
    Q_OBJECT
public:
    explicit AuditConfigurationScreen(QWidget* parent = nullptr);
    ~AuditConfigurationScreen() override;

    const std::vector<Http::DtoAuditConfigs>& audits() const { return m_audits; }
    QString currentAuditName() const { return m_currentAuditName; }
    QString selectedPipeline() const { return m_selectedPipeline; }
    bool unsavedChanges() const { return m_unsavedChanges; }
    bool saveInFlight() const { return m_saveInFlight; }
    bool isListView() const { return m_listView; }
    const QList<AuditRulesTableWidget*>& ruleWidgets() const { return m_ruleWidgets; }

    oxel_gui::wxTextButton* auditsCrumb() const { return m_btnAuditsCrumb; }
    oxel_gui::wxTextButton* auditNameCrumb() const { return m_btnAuditNameCrumb; }
    QLabel* crumbSeparator() const { return m_lblCrumbSeparator; }
    oxel_gui::wxIconButton* importButton() const { return m_btnImportAudit; }
    oxel_gui::wxIconButton* clearHistoryButton() const { return m_btnClearHistory; }
    oxel_gui::wxIconButton* settingsButton() const { return m_btnSettings; }
    oxel_gui::wxIconButton* pipelineUpdatesButton() const { return m_btnPipelineUpdates; }
    oxel_gui::wxButtonGreen* testAuditButton() const { return m_btnTestAudit; }
    oxel_gui::wxButtonGreen* createNewButton() const { return m_btnCreateNew; }
    oxel_gui::wxIconButton* addPipelineButton() const { return m_btnAddPipeline; }
    oxel_gui::AuditTableView* auditTableView() const { return m_auditTableView; }
    oxel_gui::AuditModel* auditModel() const { return m_auditModel; }
    QTableView* pipelineTableView() const { return m_pipelineTableView; }
    oxel_gui::AuditPipelineModel* pipelineModel() const { return m_pipelineModel; }
    oxel_gui::wxToggleButton* showAllRulesToggle() const { return m_toggleShowAllRules; }
    oxel_gui::wxFirstActionWidget* emptyStateWidget() const { return m_emptyStateWidget; }
    QWidget* detailPage() const { return m_detailPage; }
    QWidget* rulesContainer() const { return m_rulesContainer; }
    oxel_gui::wxVirtualWizard* newAuditWizard() const { return m_newAuditWizard; }
    oxel_gui::wxVirtualWizard* addPipelineWizard() const { return m_addPipelineWizard; }
    oxel_gui::AddNewAudit* newAuditPage() const { return m_newAuditPage; }
    oxel_gui::PipelineWizardSelectStep* newAuditSelectPage() const { return m_newSelectPage; }
    oxel_gui::PipelineWizardInspPointStep* newAuditSourcePage() const { return m_newSourcePage; }
    oxel_gui::PipelineWizardAuditRuleStep* newAuditRulePage() const { return m_newRulePage; }
    oxel_gui::PipelineWizardSelectStep* addPipelineSelectPage() const { return m_addSelectPage; }
    oxel_gui::PipelineWizardInspPointStep* addPipelineSourcePage() const { return m_addSourcePage; }
    oxel_gui::PipelineWizardAuditRuleStep* addPipelineRulePage() const { return m_addRulePage; }
    dialogAuditHistoryClear* historyClearDialog() const { return m_historyClearDialog; }
    Http::HttpConnectionManager* auditClient() const { return m_auditHttp.get(); }
    Http::HttpConnectionManager* diskGuardClient() const { return m_diskGuardHttp.get(); }
    oxel_gui::wxVirtualWizard* settingsWizard() const { return m_settingsWizard; }
    oxel_gui::AuditSettings* settingsPage() const { return m_settingsPage; }
    SftpClient* sftpClient() const { return m_sftpClient.get(); }
    QString exportFolder() const { return m_exportFolder; }
    int transferReports() const { return m_transferReports; }

    // The platform's SFTP port is fixed; a test server listens elsewhere.
    // Applies to the clients made from now on.
    void setSftpPort(int port) { m_sftpPort = port; }
    // How long an upload may go without progress before it is reported
    // (5000 ms).
    void setUploadWatchdogMs(int ms) { m_watchdogMs = ms; }
    // How long a transfer that finds no channel yet waits for one (3000 ms).
    void setChannelRetryMs(int ms) { m_channelRetryMs = ms; }

    // The file store's folders of the audit zips and of the test images,
    // under the data folder of the settings.
    static QString auditExchangeFolder();

    // The test audit.
    oxel_gui::wxVirtualWizard* testAuditWizard() const { return m_testWizard; }
    oxel_gui::AuditTestImageSelectionStep* testImagePage() const { return m_testImagePage; }
    oxel_gui::wxVirtualWizard* resultWizard() const { return m_resultWizard; }
    oxel_gui::AuditResultDialog* resultPage() const { return m_resultPage; }
    Mbroker* resultsBroker() const { return m_resultsBroker.get(); }
    int testAuditId() const { return m_auditId; }
    int pendingAddImages() const { return int(m_addImageBodies.size()); }
    int addImagesTotal() const { return m_addImagesTotal; }
    // The runtime's results queue ("oxel_audit.results"); a test broker
    // shared by several runtimes names its own. Takes effect on the next
    // consumer, which it makes at once.
    void setResultsQueue(const std::string& name);
    // How long a started audit may go without its end message (120000 ms).
    void setResultWaitMs(int ms) { m_resultWaitMs = ms; }
    static QString testImageFolder();

    static constexpr int ruleColumnWidth = 450;

public slots:
    void activate(bool alreadyCurrent) override;
    void slotOnLogOut() override;
    void loadAudit(const QModelIndex& index);
    void loadAuditWithName(const QString& name);
    void onPipelineTableViewClicked(const QModelIndex& index);
    void onShowAllRulesToggled(bool on);
    void filterRuleWidgets(int row, const QString& pipeline, const QString& dataSource);
    void showListView(bool list);
    void backToAuditList();
    void slotCreateNewAudit();
    void slotAddNewPipeline();
    void slotApplyAuditMenuOperation(int row, int operation);
    void checkPipelineStates();
    void slotClearHistory();
    void slotUploadAuditClicked();
    void slotSetIP();
    void slotTestAudit();
    void slotAuditTaskFinishedMessage(const std::string& message);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildUi();
    void buildHeader(QHBoxLayout* header);
    void buildPipelinesPanel();
    void buildRulesPanel();
    void buildNewAuditWizard();
    void buildAddPipelineWizard();

    void busy(const QString& text);
    void message(const QString& text, int durationMs = 2000);
    void reloadList(const char* cause);
    void refreshEmptyState();
    void updateSaveButton();
    void clearRuleWidgets();

    void onAuditsReceived(const std::vector<Http::DtoAuditConfigs>& list);
    void onAuditStatus(const Http::DtoAuditStatus& status);
    void onPipelineUpdateChecked(const QJsonValue& value);
    void onAuditServerError(const std::string& message);
    void onAvailablePipelines(const Http::DtoAuditPipelines& pipelines);

    void saveLoadedAudit();
    AuditBranchRules collectBranchRules(const QString& pipeline, const QString& source) const;
    void runNewAuditWizard();
    void createAuditFromWizard();
    void onAddPipelineSelectionChanged(bool enabled);
    void addPipelineToLoadedAudit();
    void startAddPipelineCheck();
    void duplicateAudit(int row);
    void askDeleteAudit(int row);
    void removePipelineRow(int row);
    void sendAudit(Http::RequestType type, const Http::DtoAuditConfigs& audit, const QString& busyText);

    // Server settings and disk guard.
    void buildDiskGuardClient();
    void buildSettingsWizard();
    void onDiskGuardStatus(const Http::DtoDiskGuardStatus& status);
    void onDiskGuardError(const std::string& message);
    void runSettingsWizard();
    void saveAuditServerSettings();
    void onDiskGuardConfigUpdated();
    void onDiskGuardStopped();
    void refreshPipelinesAndAudits();
    void showSettingsRefusal();

    // File transfers.
    void recreateSftpClient(bool recreate);
    void connectSftpSignals();
    void exportAudit(int row);
    void onExportAuditCompleted();
    void startAuditZipDownload(bool retry);
    void onFileDownloadCompleted(const std::string& key);
    void onFileDownloadFailed(const QString& error);
    void startAuditZipUpload(bool retry);
    void onFileUploadCompleted(const std::string& key);
    void onFileUploadFailed(const QString& error);
    void onTransferProgress(float progress, float total);
    void onSshError(const QString& error);
    void armUploadWatchdog(bool firstAttempt);
    void endTransfer(const QString& text, int durationMs);
    void reportNoSftpConnection();
    // Test audit.
    void buildTestAuditWizard();
    void buildResultWizard();
    void startResultsConsumer();
    void stopResultsConsumer();
    void initTestAudit();
    void onInitAuditCompleted();
    void onStartAuditCompleted(int id);
    void uploadNextTestImage();
    void uploadTestImage(const QString& path);
    void onTestImageUploaded();
    void addTestImagesToAudit();
    void sendNextAddImage();
    void onAddImageCompleted();
    void onAuditLastResult(const Http::DtoAuditResult& result);
    void endTestRun(const QString& text);
    void resetTestRun();

    bool transferIsStale() const { return m_abandonedGeneration != 0 && m_abandonedGeneration == m_transferGeneration; }

    std::unique_ptr<Http::HttpConnectionManager> m_auditHttp;

    std::vector<Http::DtoAuditConfigs> m_audits;
    QString m_currentAuditName;
    QString m_currentAcquisitionType;
    QString m_selectedPipeline;
    int m_selectedPipelineRow = -1;
    QString m_pendingDeleteAudit;
    QString m_pendingModifyAudit;
    QString m_pipelineUpdateMessage;
    QList<AuditRulesTableWidget*> m_ruleWidgets;
    bool m_reloadAfterList = false;
    bool m_unsavedChanges = false;
    bool m_saveInFlight = false;
    bool m_listView = true;

    oxel_gui::wxTextButton* m_btnAuditsCrumb = nullptr;
    QLabel* m_lblCrumbSeparator = nullptr;
    oxel_gui::wxTextButton* m_btnAuditNameCrumb = nullptr;
    oxel_gui::wxIconButton* m_btnImportAudit = nullptr;
    oxel_gui::wxIconButton* m_btnClearHistory = nullptr;
    oxel_gui::wxIconButton* m_btnSettings = nullptr;
    oxel_gui::wxIconButton* m_btnPipelineUpdates = nullptr;
    oxel_gui::wxButtonGreen* m_btnTestAudit = nullptr;
    oxel_gui::wxButtonGreen* m_btnCreateNew = nullptr;
    QWidget* m_listPage = nullptr;
    oxel_gui::AuditTableView* m_auditTableView = nullptr;
    oxel_gui::AuditModel* m_auditModel = nullptr;
    oxel_gui::wxFirstActionWidget* m_emptyStateWidget = nullptr;
    QWidget* m_detailPage = nullptr;
    QWidget* m_pipelinesPanel = nullptr;
    QWidget* m_rulesPanel = nullptr;
    oxel_gui::wxIconButton* m_btnAddPipeline = nullptr;
    QTableView* m_pipelineTableView = nullptr;
    oxel_gui::AuditPipelineModel* m_pipelineModel = nullptr;
    oxel_gui::wxToggleButton* m_toggleShowAllRules = nullptr;
    QScrollArea* m_rulesScrollArea = nullptr;
    QWidget* m_rulesContainer = nullptr;
    QHBoxLayout* m_rulesLayout = nullptr;
    QSpacerItem* m_rulesSpacer = nullptr;
    oxel_gui::wxDialogInput* m_duplicateNameInput = nullptr;
    dialogAuditHistoryClear* m_historyClearDialog = nullptr;

    oxel_gui::wxVirtualWizard* m_newAuditWizard = nullptr;
    oxel_gui::AddNewAudit* m_newAuditPage = nullptr;
    oxel_gui::PipelineWizardSelectStep* m_newSelectPage = nullptr;
    oxel_gui::PipelineWizardInspPointStep* m_newSourcePage = nullptr;
    oxel_gui::PipelineWizardAuditRuleStep* m_newRulePage = nullptr;
    oxel_gui::wxVirtualWizard* m_addPipelineWizard = nullptr;
    oxel_gui::PipelineWizardSelectStep* m_addSelectPage = nullptr;
    oxel_gui::PipelineWizardInspPointStep* m_addSourcePage = nullptr;
    oxel_gui::PipelineWizardAuditRuleStep* m_addRulePage = nullptr;
    bool m_newAuditFinished = false;
    bool m_addPipelineFinished = false;

    std::unique_ptr<Http::HttpConnectionManager> m_diskGuardHttp;
    oxel_gui::wxVirtualWizard* m_settingsWizard = nullptr;
    oxel_gui::AuditSettings* m_settingsPage = nullptr;
    bool m_settingsFinished = false;
    bool m_restartDiskGuard = false;
    // A saved address waits for the disk guard's replies (97, 98, 99).
    bool m_settingsSaving = false;
    // The disk guard's refusal of a save, shown once the list has come.
    QString m_settingsRefusal;
    QString m_settingsRefusalDetail;

    std::unique_ptr<SftpClient> m_sftpClient;
    int m_sftpPort = 5002;
    int m_watchdogMs = 5000;
    int m_channelRetryMs = 3000;
    QString m_exportAuditName;
    QString m_exportFolder;
    QString m_exportZipPath;
    QString m_exportPartPath; // the download lands here, then takes the zip's name
    QString m_importedAuditName;
    QString m_importPath;
    QString m_lastSshError;
    bool m_transferActive = false;   // an upload is under way
    bool m_transferSeen = false;     // it has shown progress or completed
    bool m_uploadingAuditZip = false;
    bool m_downloadActive = false;
    int m_transferReports = 0;
    // Every transfer gets the next number; one given up after a stall keeps
    // its number here, so its late completion starts nothing.
    quint64 m_transferGeneration = 0;
    quint64 m_abandonedGeneration = 0;

    oxel_gui::wxVirtualWizard* m_testWizard = nullptr;
    oxel_gui::AuditTestImageSelectionStep* m_testImagePage = nullptr;
    oxel_gui::wxVirtualWizard* m_resultWizard = nullptr;
    oxel_gui::AuditResultDialog* m_resultPage = nullptr;
    std::shared_ptr<Mbroker> m_resultsBroker;
    std::string m_resultsQueue = "oxel_audit.results";
    int m_auditId = -1;
    // Each test image is uploaded under a name of its own; its add_image
    // names that upload. Pairs of data source and local path, in order.
    QList<QPair<std::string, QString>> m_testImages;
    QList<QPair<std::string, QString>> m_uploadedTestImages; // data source, remote name
    QString m_uploadingName;
    int m_testImagesTotal = 0;
    int m_testImagesUploaded = 0;
    QList<QByteArray> m_addImageBodies;
    int m_addImagesTotal = 0;
    int m_addImagesDone = 0;
    bool m_uploadingTestImages = false;
    bool m_awaitingResult = false;   // consuming: the end message of m_auditId
    bool m_fetchingResult = false;
    int m_resultFetches = 0;
    int m_resultWaitMs = 120000;
    quint64 m_runGeneration = 0;     // a time-out of an earlier run does nothing
    QString m_resultMessage;
};

} // namespace oxel_train_gui
