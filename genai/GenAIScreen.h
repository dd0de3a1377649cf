#pragma once
#include "server/DtoImages.h"
#include "server/DtoModels.h"
#include "server/DtoPipelines.h"
#include "shell/ScreenInterface.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Mbroker;
class QGridLayout;
class QLabel;
class QScrollArea;
class QSpacerItem;
class QTimer;
class SftpClient;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {
class DefectFolder;
class DefectWizardSetName;
class GenAITaskFailedPopup;
class GenerateFinalDialog;
class GenerateWizardDatasetName;
class GenerateWizardDefectSize;
class GenerateWizardParameters;
class ImagesetDownloadWizard;
class PredictionWizardStepTwo;
class wxProgressChart;
class wxVirtualWizard;
class wxButtonGreen;
class wxButtonRed;
class wxFirstActionWidget;
class wxIconButton;
class wxMenu;
class wxSearchBox;
class wxTextButton;
}

namespace oxel_train_gui {

class SynchData;

// The "GenAI" screen: the trainer's library of learned defects as a grid of
// cards to search, with each card's menu (delete, source data, export).
class GenAIScreen : public ShellScreen
{
    Q_OBJECT
public:
    explicit GenAIScreen(QWidget* parent);
    ~GenAIScreen() override;

    void resizeToParent() override;

    void loadDefects();
    void layoutCards();

    // Columns and scroll threshold for a screen of this size.
    static int columnsFor(int width) { return width / 356; }
    static int scrollThresholdFor(int height) { return height / 336 - 1; }

    const std::vector<Http::DtoDefectGenAI>& defects() const { return m_defects; }
    const QList<oxel_gui::DefectFolder*>& cards() const { return m_cards; }
    QList<oxel_gui::DefectFolder*> shownCards() const;
    int columnCount() const { return m_columns; }
    int scrollThreshold() const { return m_scrollThreshold; }
    QString searchText() const { return m_searchText; }

    oxel_gui::wxSearchBox* searchBox() const { return m_searchBox; }
    QScrollArea* cardArea() const { return m_cardArea; }
    QGridLayout* grid() const { return m_grid; }
    oxel_gui::wxFirstActionWidget* emptyState() const { return m_emptyState; }
    oxel_gui::wxMenu* cardMenu() const { return m_cardMenu; }
    oxel_gui::wxButtonGreen* addDefectButton() const { return m_addButton; }
    oxel_gui::wxButtonRed* abortButton() const { return m_abortButton; }
    oxel_gui::wxIconButton* importButton() const { return m_importButton; }

    // Runs the card menu at a global position and answers the chosen index
    // (-1 for none); the menu's own run unless a test puts an answer in place.
    std::function<int(oxel_gui::wxMenu*, const QPoint&)> menuRunner;
    // Runs a wizard, dialog or pop-up modally; exec() unless a test answers.
    std::function<void(QWidget*)> modalRunner;
    // Asks whether an existing package file may be replaced; the question
    // box unless a test answers.
    std::function<bool(const QString& path)> replaceAsker;
    // Brings a server imageset into the local store by its key and answers
    // whether it did; the download wizard unless a test answers.
    std::function<bool(const std::string& imagesetKey)> downloadRunner;
    oxel_gui::ImagesetDownloadWizard* downloadWizard() const { return m_downloadWizard; }

    // Operation of the running task: 0 none, 1 defect embedding, 2 generation.
    enum Operation { NoOperation = 0, Embedding = 1, Generation = 2 };
    int operation() const { return m_operation; }
    double percentage() const { return m_percentage; }
    bool brokerLost() const { return m_brokerLost; }
    Mbroker* broker() const { return m_broker.get(); }
    QTimer* pollTimer() const { return m_pollTimer; }
    // How long an Abort waits for the task to end before the view gives up on it.
    QTimer* abortTimer() const { return m_abortTimer; }
    QWidget* progressPanel() const { return m_progressPanel; }
    QLabel* statusLabel() const { return m_statusLabel; }
    QLabel* waitLabel() const { return m_waitLabel; }
    oxel_gui::wxVirtualWizard* defectWizard() const { return m_defectWizard; }
    oxel_gui::wxVirtualWizard* generateWizard() const { return m_generateWizard; }
    oxel_gui::DefectWizardSetName* defectDetailsPage() const { return m_defectDetails; }
    oxel_gui::GenerateWizardDatasetName* datasetNamePage() const { return m_datasetName; }
    oxel_gui::GenerateWizardParameters* parametersPage() const { return m_parameters; }
    oxel_gui::GenerateWizardDefectSize* defectSizePage() const { return m_defectSize; }
    oxel_gui::GenAITaskFailedPopup* failedPopup() const { return m_failedPopup; }
    oxel_gui::GenerateFinalDialog* finalDialog() const { return m_finalDialog; }
    QString chosenDefectName() const { return m_chosenDefectName; }
    QString pendingImagesetKey() const { return m_pendingImagesetKey; }
    SftpClient* sftpClient() const { return m_sftp; }
    // The trainer's exchange folder for defect packages (a setting with the
    // platform's folder as default), and the SSH port.
    static QString& exchangeFolder();
    static int& sftpPort();

    // Opens the defect wizard ("Add New Defect") or, from a card, the
    // generation wizard, unless a task runs.
    void openDefectWizard();
    void openGenerateWizard(std::string defect_key, std::string defect_name);
    void exportDefect(const std::string& defectKey, const std::string& defectName);
    void viewSourceData(const std::string& sourceImagesetKey);
    void checkGeneratedDataset();

public slots:
    void slotGetDefectGenAI(std::vector<Http::DtoDefectGenAI> defects);
    void onDefectMenuRequested(std::string defect_key, std::string source_imageset_key, std::string defect_name);
    void slotOnLogOut() override;

    void slotStartDefectEmbedding();
    void slotStartGenerateData();
    void slotIterationMessage(std::string msg);
    void slotTaskFinishedMessage(std::string msg);
    void slotSetQueueData();
    void slotBtnStopButtonClicked();
    void slotAbortTaskCompleted();
    void slotGetPendingTasksCompleted(const std::vector<Http::DtoPendingTask>& pending_tasks);
    void slotUploadDefectClicked();
    void slotGetImagesetsCompleted(const std::vector<Http::DtoImageset>& imagesets);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildLayout();
    void addDefectCard(const Http::DtoDefectGenAI& defect);
    void deleteDefect(const std::string& defectKey);
    void onDeleteReply();
    void onHttpError(const std::string& message);
    void notify(const QString& text, bool progress, int duration);
    bool matchesSearch(const oxel_gui::DefectFolder* card) const;
    void buildProgressPanel(QWidget* panel);
    void buildWizards();
    bool guardTaskStart();
    void runModal(QWidget* widget);
    void startTask(Operation operation);
    void onAddTaskReply(bool accepted, const QString& error);
    void connectBroker();
    void showRunningView();
    void showEndOfTaskView();
    void endTask(bool showResult);
    void resetStatusBar();
    void onAbortUnconfirmed();
    // Ends the running view with a notice and releases the lock.
    void endViewUnlocked(const QString& notice, int durationMs);
    void reconnectSftp();
    void connectSftpSignals();
    void onUploadCompleted(const std::string& key);
    void onExportReply();
    void onDownloadCompleted();
    void onDownloadFailed(const QString& error);
    void onTransferProgress(float progress, float total);
    void openFirstImageOf(const std::string& imagesetKey);
    static int firstImageIdOf(const std::string& imagesetKey);

    Http::HttpConnectionManager* m_client = nullptr;
    // Add-task requests go through their own client, so a refusal is told
    // apart from the other requests' errors.
    Http::HttpConnectionManager* m_taskClient = nullptr;
    std::vector<Http::DtoDefectGenAI> m_defects;
    QList<oxel_gui::DefectFolder*> m_cards;
    int m_columns = 5;
    int m_scrollThreshold = 2;
    QString m_searchText;
    QString m_pendingImagesetKey;
    bool m_taskOperation = false;

    // The task being followed.
    int m_operation = NoOperation;
    QString m_statusWord;
    double m_percentage = 0;
    bool m_brokerLost = false;
    bool m_endView = false;
    bool m_aborting = false;
    std::shared_ptr<Mbroker> m_broker;
    QTimer* m_pollTimer = nullptr;
    QTimer* m_abortTimer = nullptr;
    QString m_chosenDefectName;

    // Defect package transfers. Each transfer has its own generation: timers
    // and completions of an earlier one are ignored.
    SftpClient* m_sftp = nullptr;
    int m_transfer = 0;
    bool m_uploadDone = false;
    bool m_uploading = false;
    int m_progressCount = 0;
    QString m_exportFolder;
    std::string m_exportKey;
    QString m_exportName;
    QString m_downloadPath;

    oxel_gui::ImagesetDownloadWizard* m_downloadWizard = nullptr;
    oxel_gui::wxVirtualWizard* m_defectWizard = nullptr;
    oxel_gui::PredictionWizardStepTwo* m_defectImagesetPage = nullptr;
    oxel_gui::DefectWizardSetName* m_defectDetails = nullptr;
    SynchData* m_defectSync = nullptr;
    oxel_gui::wxVirtualWizard* m_generateWizard = nullptr;
    oxel_gui::PredictionWizardStepTwo* m_baseImagesetPage = nullptr;
    oxel_gui::GenerateWizardDatasetName* m_datasetName = nullptr;
    oxel_gui::GenerateWizardParameters* m_parameters = nullptr;
    oxel_gui::GenerateWizardDefectSize* m_defectSize = nullptr;
    SynchData* m_generateSync = nullptr;
    QLabel* m_wizardOverlay = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_waitLabel = nullptr;
    oxel_gui::wxProgressChart* m_progressChart = nullptr;

    oxel_gui::wxTextButton* m_title = nullptr;
    oxel_gui::wxIconButton* m_importButton = nullptr;
    oxel_gui::wxButtonRed* m_abortButton = nullptr;
    oxel_gui::wxButtonGreen* m_addButton = nullptr;
    oxel_gui::wxSearchBox* m_searchBox = nullptr;
    QTimer* m_searchTimer = nullptr;
    QScrollArea* m_cardArea = nullptr;
    QWidget* m_cardContent = nullptr;
    QGridLayout* m_grid = nullptr;
    QSpacerItem* m_spacer = nullptr;
    QWidget* m_progressPanel = nullptr;
    oxel_gui::wxFirstActionWidget* m_emptyState = nullptr;
    oxel_gui::wxMenu* m_cardMenu = nullptr;
    oxel_gui::GenAITaskFailedPopup* m_failedPopup = nullptr;
    oxel_gui::GenerateFinalDialog* m_finalDialog = nullptr;
};

} // namespace oxel_train_gui
