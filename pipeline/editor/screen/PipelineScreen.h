#pragma once
#include "server/DtoImages.h"
#include "server/DtoModels.h"
#include "server/DtoPipelines.h"
#include "shell/ScreenInterface.h"
#include "storage/PipelineRows.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class BurgerMenu;
class Custom_Graphics_View;
class Mbroker;
class PipelineGraphModel;
class QAction;
class QGridLayout;
class QLabel;
class QScrollArea;
class QSpacerItem;
class QStackedWidget;
class QTimer;
template <typename T>
class QFutureWatcher;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {
class AddNewPipelineName;
class CustomNodeCreateWizard;
class CustomNodeInfo;
class CustomNodeUpdateCodeEditor;
class CustomNodeWizardCodeEditor;
class CustomNodeWizardDescriptionRefine;
class ImportPipelineProgress;
class PipelineFolder;
class dialogInfo;
class wxButtonGreen;
class wxDialogInput;
class wxFirstActionWidget;
class wxIconButton;
class wxMenu;
class wxSearchBox;
class wxTextButton;
class wxVirtualWizard;
}

namespace oxel_train_gui {

struct ImagesetSynchBody;
class PipelineExchangeFlows;

// The pipeline screen: the open session's pipelines as a searchable grid of
// cards (page 0) and the node editor of the open pipeline (page 1). Every
// change of an opened graph is stored at once; a graph that could not be
// opened as stored is shown read-only and never written back.
class PipelineScreen : public PipelineScreenBase
{
    Q_OBJECT
public:
    enum CardMenuEntry { MenuOpen, MenuRename, MenuDelete, MenuDuplicate, MenuExport, MenuMove };

    // Brings the output imageset of a run into the gallery by its key;
    // without one the key is only logged.
    using ImagesetDownloader = std::function<void(QWidget* parent, const std::string& imagesetKey)>;

    explicit PipelineScreen(QWidget* parent = nullptr, ImagesetDownloader imagesetDownloader = {});
    ~PipelineScreen() override;

    void reloadPipelineCards();
    // What the search timer runs: the cards filtered by the search text.
    void runSearch();
    void layoutPipelineCards();
    void addPipelineCard(const PipelineRecord& record);

    void createPipelineFromWizard();
    void renamePipeline(const std::shared_ptr<oxel_gui::PipelineFolder>& card);
    void duplicatePipeline(const std::string& pipeline_key);
    void removePipeline(const std::string& pipeline_key);
    // The chosen entry of a card's menu.
    void runCardMenuEntry(int entry, const std::string& pipeline_key, int order_id);

    // The checks before a run: false, with one notification and the
    // offending nodes shaken, at the first rule that fails.
    bool checkPipelineForRun();
    // Before a move: whether every branch ends; if not, the "Missing End
    // Node" notice and then an arrow at the palette's "End Branch" entry.
    bool confirmEndBranches(const QByteArray& graphJson);

    // Stores the open graph; see savePipelineGraph. False when nothing was stored.
    bool saveOpenGraph(bool modified, bool executed);

    // The picture that "Screenshot" saves: the graph's items with a margin
    // of 50, at twice their size, on the editor's background.
    QImage renderGraphImage() const;
    void exportGraphImage();
    // Asks where to save the picture; the proposed path is given. Tests
    // answer it themselves; by default (and after null) a save dialog.
    using SavePathChooser = std::function<QString(QWidget* parent, const QString& proposed)>;
    static void setSavePathChooser(SavePathChooser chooser);

    // Running the open pipeline on the training server: guards and checks,
    // the source imageset compared with the server's copy, the task
    // submitted and followed in the execute dialog, then its results.
    void runPipeline();
    // The server's model lists and imageset list, with the guard timer.
    void loadServerData();
    // The server's imageset list again, with the guard timer.
    void fetchRemoteImagesets();
    // Imageset list requests before the screen gives up on a silent server.
    static constexpr int kImagesetFetchAttempts = 3;
    static constexpr int kPredictedRoisPerImageLimit = 300;

    // The server's custom nodes in the palette's "CUSTOM NODES" section and
    // their menu: information, refinement, code editing and deletion.
    enum CustomNodeMenuEntry { CustomNodeMenuInfo, CustomNodeMenuRefine, CustomNodeMenuEditCode, CustomNodeMenuDelete };
    void fetchCustomNodes();
    void onAvailableCustomNodes(const QVector<Http::DtoCustomNode>& list);
    void runCustomNodeMenuEntry(int entry, const QString& nodeName);
    void startAddCustomNode();
    void showCustomNodeInfo(const QString& name);
    void showCustomNodeCodeEditor(const QString& name);
    void showCustomNodeRefine(const QString& name);
    void deleteCustomNode(const QString& name);
    void saveUpdatedCustomNode();
    void saveRefinedCustomNode();

    const QStringList& customNodeNames() const { return m_customNodeNames; }
    const QVector<Http::DtoCustomNode>& availableCustomNodes() const { return m_availableCustomNodes; }
    const QList<QAction*>& customNodeActions() const { return m_customNodeActions; }
    const QList<QLabel*>& customNodeSectionLabels() const { return m_customNodeSectionLabels; }
    QWidget* addCustomNodeRow() const { return m_addCustomNodeRow; }
    oxel_gui::wxVirtualWizard* customNodeInfoWizard() const { return m_customNodeInfoWizard; }
    oxel_gui::wxVirtualWizard* customNodeUpdateWizard() const { return m_customNodeUpdateWizard; }
    oxel_gui::wxVirtualWizard* customNodeRefineWizard() const { return m_customNodeRefineWizard; }
    oxel_gui::CustomNodeInfo* customNodeInfoPage() const { return m_customNodeInfoPage; }
    oxel_gui::CustomNodeUpdateCodeEditor* customNodeUpdatePage() const { return m_customNodeUpdatePage; }
    oxel_gui::CustomNodeWizardDescriptionRefine* customNodeRefinePage() const { return m_customNodeRefinePage; }
    oxel_gui::CustomNodeWizardCodeEditor* customNodeRefineCodePage() const { return m_customNodeRefineCodePage; }
    // The name whose delete awaits the server's answer, or empty.
    QString pendingCustomNodeDelete() const { return m_pendingCustomNodeDelete; }

    // What tests look at of a run.
    oxel_gui::ImportPipelineProgress* executionProgressDialog() const { return m_executionDialog; }
    QTimer* queuePollTimer() const { return m_queuePollTimer; }
    QTimer* imagesetFetchTimer() const { return m_imagesetFetchTimer; }
    Mbroker* broker() const { return m_broker.get(); }
    bool brokerConnectionLost() const { return brokerLost; }
    int syncResends() const { return syncRetryCount; }
    // True while the comparison body is being built on its worker.
    bool syncBodyBuilding() const { return m_syncBodyWatcher != nullptr; }
    double taskProgress() const { return runProgress; }

    // What tests and the benchmarks look at.
    int columnCount() const { return m_columnCount; }
    int rowsThatFit() const { return m_rowsThatFit; }
    const std::vector<std::shared_ptr<oxel_gui::PipelineFolder>>& cards() const { return m_cards; }
    QStackedWidget* pageStack() const { return m_pageStack; }
    oxel_gui::wxSearchBox* searchBox() const { return m_searchBox; }
    QTimer* searchTimer() const { return m_searchTimer; }
    QScrollArea* cardScrollArea() const { return m_scrollArea; }
    QGridLayout* cardGrid() const { return m_grid; }
    oxel_gui::wxFirstActionWidget* emptyStateWidget() const { return m_emptyWidget; }
    oxel_gui::wxFirstActionWidget* noResultsWidget() const { return m_noResultsWidget; }
    oxel_gui::wxButtonGreen* createButton() const { return m_createButton; }
    oxel_gui::AddNewPipelineName* newPipelinePage() const { return m_namePage; }
    oxel_gui::wxVirtualWizard* newPipelineWizard() const { return m_newPipelineWizard; }
    oxel_gui::CustomNodeCreateWizard* customNodeWizard() const { return m_customNodeWizard; }
    // Moving, exporting and importing pipelines.
    PipelineExchangeFlows* exchangeFlows() const { return m_exchange; }
    PipelineGraphModel* graphModel() const { return m_graph.get(); }
    Custom_Graphics_View* graphView() const { return m_view; }
    BurgerMenu* palette() const { return m_palette; }
    const PipelineRecord* openPipeline() const { return m_openPipeline.get(); }
    bool graphLoaded() const { return m_graphLoaded; }
    // True while the open graph is shown read-only because it could not be
    // opened as stored.
    bool storingBlocked() const { return m_storeBlocked; }
    QString pipelineNameText() const;

public slots:
    void resizeToParent() override;
    void activate(bool alreadyCurrent) override;

    void slotCreateNewPipeline();
    void slotShowNodeEditor(std::string pipeline_key);
    void slotShowFolderView();
    void slotFolderChecked(std::string pipeline_key);
    void showMenuFolderEdit(std::string pipeline_key, int order_id);

    void slotSynchImagesetCompleted(Http::DtoSynchImageResult synch_image_result);
    void slotIterationMessage(std::string msg);
    void slotTaskFinishedMessage(std::string msg);
    void slotSetQueueData();
    void slotGetPendingTasksCompleted(std::vector<Http::DtoPendingTask> pending_tasks);
    void slotAbortPipelineExecution();
    void slotErrorOccured(std::string msg);
    void slotGetImagesetsCompleted(std::vector<Http::DtoImageset> imagesets);
    void slotGetPredictedRois(std::vector<Http::DtoPredictionRoi> rois);
    void slotCustomNodeRightClicked(QString nodeName);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildEditorPage();
    void buildCardPage();
    void fillPalette();
    void clearCards();
    void closeOpenPipeline();
    void setEditorReadOnly(bool readOnly);
    // Colours "Move to OxelAudit" by whether every branch of the open graph ends.
    void slotUpdateDeployButtonStyle();
    void notify(const QString& text, int duration, bool progress = false, const QString& text2 = QString());
    void lock(bool on) { emit signalRequestLockScreen(on); }
    QString nameRefusal(const QString& name, const std::string& exceptKey) const;

    // Custom nodes (PipelineCustomNodes.cpp).
    void buildCustomNodeParts();
    void requestCustomNodeList();
    void addCustomNodeToPalette(const QString& name, const QString& prompt);
    void refreshCustomNodeEntry(const QString& name, const QString& prompt);
    void removeCustomNodeFromEditor(const QString& name);
    void giveViewCustomNodeNames();
    const Http::DtoCustomNode* findCustomNode(const QString& name) const;
    void sendCustomNodeSave(const QString& notice, const QString& name, const QString& prompt, const QString& code,
                            bool refine);
    void customNodeDeleted();

    // Run (PipelineRun.cpp).
    void buildRunParts();
    void setUpBroker();
    void synchroniseRunImageset(const std::string& imagesetKey);
    void syncBodyBuilt(const QByteArray& body, const QString& error);
    void dropSyncBodyBuild();
    // Ends a run that has not submitted its task: no request of it is sent
    // any more and the execute dialog closes.
    void endRunBeforeTask();
    // The user closed the execute dialog before the submission.
    void cancelRunBeforeTask();
    void resendOrFailSync(const std::string& msg);
    void submitTask();
    void taskRefused(const std::string& msg);
    void stopFollowingTask();
    // The run did not end in results: the pipeline is not marked executed.
    void clearExecutedMark();
    void showRunResults();
    void imagesetFetchTick();
    void abortReplied();
    void sendMain(Http::HttpConnectionManager* client, int type, const QByteArray& bodyOrKey = QByteArray());

    QStackedWidget* m_pageStack = nullptr;
    QWidget* m_cardPage = nullptr;
    QWidget* m_editorPage = nullptr;

    // Card page.
    std::vector<std::shared_ptr<oxel_gui::PipelineFolder>> m_cards;
    QWidget* m_cardContainer = nullptr;
    QGridLayout* m_grid = nullptr;
    QSpacerItem* m_spacer = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    int m_row = 0;
    int m_column = 0;
    int m_columnCount = 1;
    int m_rowsThatFit = 1;
    QString m_searchText;
    oxel_gui::wxSearchBox* m_searchBox = nullptr;
    QTimer* m_searchTimer = nullptr;
    bool m_searchLocked = false;
    oxel_gui::wxFirstActionWidget* m_emptyWidget = nullptr;
    oxel_gui::wxFirstActionWidget* m_noResultsWidget = nullptr;
    oxel_gui::wxIconButton* m_importButton = nullptr;
    oxel_gui::wxButtonGreen* m_createButton = nullptr;
    oxel_gui::wxMenu* m_cardMenu = nullptr;

    // Editor page.
    std::unique_ptr<PipelineGraphModel> m_graph;
    Custom_Graphics_View* m_view = nullptr;
    BurgerMenu* m_palette = nullptr;
    oxel_gui::wxTextButton* m_pipelineNameLabel = nullptr;
    std::unique_ptr<PipelineRecord> m_openPipeline;
    bool m_graphLoaded = false;
    bool m_storeBlocked = false;
    bool m_showSourceInfo = true;
    QString m_shownSessionName;

    oxel_gui::wxVirtualWizard* m_newPipelineWizard = nullptr;
    oxel_gui::AddNewPipelineName* m_namePage = nullptr;
    oxel_gui::CustomNodeCreateWizard* m_customNodeWizard = nullptr;
    oxel_gui::wxDialogInput* m_inputDialog = nullptr;
    oxel_gui::dialogInfo* m_infoDialog = nullptr;
    PipelineExchangeFlows* m_exchange = nullptr;

    // Custom nodes.
    QVector<Http::DtoCustomNode> m_availableCustomNodes;
    QStringList m_customNodeNames;
    QList<QAction*> m_customNodeActions;
    QList<QLabel*> m_customNodeSectionLabels;
    QHash<QString, std::shared_ptr<QString>> m_customNodePrompts;
    QWidget* m_addCustomNodeRow = nullptr;
    oxel_gui::wxVirtualWizard* m_customNodeInfoWizard = nullptr;
    oxel_gui::wxVirtualWizard* m_customNodeUpdateWizard = nullptr;
    oxel_gui::wxVirtualWizard* m_customNodeRefineWizard = nullptr;
    oxel_gui::CustomNodeInfo* m_customNodeInfoPage = nullptr;
    oxel_gui::CustomNodeUpdateCodeEditor* m_customNodeUpdatePage = nullptr;
    oxel_gui::CustomNodeWizardDescriptionRefine* m_customNodeRefinePage = nullptr;
    oxel_gui::CustomNodeWizardCodeEditor* m_customNodeRefineCodePage = nullptr;
    // The list and the saves share a client; a delete has its own, so that
    // its answer (or failure) is known to be the delete's.
    Http::HttpConnectionManager* m_customNodeHttp = nullptr;
    Http::HttpConnectionManager* m_customNodeDeleteHttp = nullptr;
    QString m_pendingCustomNodeDelete;

    // Run. Each kind of request has a client of its own, so that a failure
    // is handled as a failure of that request.
    Http::HttpConnectionManager* m_syncHttp = nullptr;
    Http::HttpConnectionManager* m_taskHttp = nullptr;
    Http::HttpConnectionManager* m_http = nullptr;
    // Where a run's output imageset goes (the program's download wizard).
    ImagesetDownloader m_imagesetDownloader;
    std::shared_ptr<Mbroker> m_broker;
    oxel_gui::ImportPipelineProgress* m_executionDialog = nullptr;
    QTimer* m_queuePollTimer = nullptr;
    QTimer* m_imagesetFetchTimer = nullptr;
    QString runSourceKey;
    QString runTargetName;
    bool runHasTarget = false;
    double runProgress = 0;
    bool brokerLost = false;
    bool finishReceived = false;
    bool taskFailed = false;
    bool taskAccepted = false;
    bool syncInProgress = false;
    int syncRetryCount = 0;
    const int syncRetryLimit = 10;
    QByteArray m_syncBody;
    QFutureWatcher<ImagesetSynchBody>* m_syncBodyWatcher = nullptr;
    // From the start of the comparison until the task is submitted or the
    // run ends before it.
    bool runBeforeTask = false;
    std::vector<Http::DtoPendingTask> lastPendingTasks;
    int fetchRepeatCount = 1;
};

} // namespace oxel_train_gui
