#pragma once
#include "datasets/formats/DatasetFormat.h"
#include "gallery/screen/GalleryRunners.h"
#include "gallery/screen/StateDistributionSteps.h"
#include "shell/ScreenInterface.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <memory>
#include <string>
#include <vector>

class QGridLayout;
class QHBoxLayout;
class QItemSelection;
class QLabel;
class QScrollArea;
class QSpacerItem;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace oxel_gui {
class AuditImageRetrieval;
class AuditImagesStep;
class ImportAuditInspPointSelectStep;
class ImportAuditSelectStep;
class RemoteSessionImagesetStep;
class SetupDeployStep;
class GalleryImportProgressStep;
class exportWizardStep1;
class exportWizardStep2;
class GalleryWorker;
class wxFramelessDialog;
class wxListWidget;
class wxVirtualWizard;
class ImageModel;
class RoisEditStepOne;
class RoisEditStepTwo;
class RoisEditStepThree;
class wxCheckBox;
class wxGalleryTableView;
class wxPageSelection;
class wxButtonGreen;
class wxComboBox;
class wxDialogInput;
class wxFirstActionWidget;
class wxGalleryFolder;
class wxIconButton;
class wxMenu;
class wxSearchBox;
class wxTextButton;
class wxToolTip;
} // namespace oxel_gui

namespace oxel_train_gui {

class AuditImagesDownloadProgress;
class SynchData;
class dialogCropDataset;
class dialogExportDataset;
class dialogExtractDataset;
class dialogImportDataset;
class dialogMergeDataset;
class dialogMoveImages;
class dialogNewFolder;
struct ThumbnailRelay;

// The gallery: the imagesets of the active session as folder tiles (page 0)
// and the images of one imageset as a paged table (page 1). Every gallery
// operation starts here; long work runs on the gallery worker's thread.
class GalleryScreen : public GalleryScreenBase
{
    Q_OBJECT
public:
    // stateDistributionSteps: the pages of the "State Distribution" wizard
    // (without them the menu entry stays disabled).
    GalleryScreen(QWidget* parent, std::string screenName,
                  const StateDistributionStepsMaker& stateDistributionSteps = {});
    ~GalleryScreen() override;

    void resizeToParent() override;
    void activate(bool alreadyCurrent) override;

    // Re-lays the tiles into the grid after the search, the type filter and
    // the grid size.
    void layoutFolderGrid();
    // A tile of the session has exactly this display name (case counts).
    bool folderNameExists(const QString& name) const;
    // The name for a copy of an imageset: "<base> Copy (n)"; empty without an
    // active session.
    QString duplicateFolderName(const QString& name) const;

    // Gives every chosen ROI the state: it moves into the state's component
    // and the state becomes its only link. Nothing for a state that is gone.
    void applyRoiStateEdit(const QVector<int>& roiIds, int stateId);
    void showMoveImagesDialog();
    dialogMoveImages* moveDialog() const { return moveImagesDialog; }
    dialogNewFolder* importDataDialog() const { return newFolderDialog; }
    dialogImportDataset* datasetImportPage() const { return datasetImportDialog; }
    oxel_gui::wxVirtualWizard* datasetWizard() const { return datasetImportWizard; }
    oxel_gui::GalleryImportProgressStep* importProgressPage() const { return importProgressStep; }
    oxel_gui::GalleryImportProgressStep* datasetImportProgressPage() const { return datasetImportProgressStep; }
    oxel_gui::wxFramelessDialog* foldersDialog() const { return importFoldersDialog; }
    oxel_gui::wxListWidget* foldersList() const { return importFoldersList; }
    oxel_gui::wxCheckBox* subFoldersBox() const { return includeSubFoldersBox; }
    oxel_gui::wxCheckBox* emptyFoldersBox() const { return includeEmptyFoldersBox; }
    int foldersImageCount() const { return importFoldersImageCount; }
    int foldersFolderCount() const { return importFoldersFolderCount; }
    void setLastUsedFolder(const QString& folder) { lastUsedFolder = folder; }
    dialogExportDataset* datasetExportDialog() const { return exportDialog; }
    oxel_gui::wxVirtualWizard* imageExportFrame() const { return imageExportWizard; }
    oxel_gui::exportWizardStep2* imageExportPage() const { return imageExportStep; }
    // The folder "Export" wizard: format, then annotation sets; no menu
    // entry opens it.
    oxel_gui::wxVirtualWizard* folderExportFrame() const { return folderExportWizard; }
    oxel_gui::exportWizardStep1* folderExportFormatPage() const { return folderExportFormatStep; }
    oxel_gui::exportWizardStep2* folderExportGroupsPage() const { return folderExportGroupsStep; }
    // What the folder export wizard's pages held when it last finished.
    struct FolderExportChoice
    {
        bool finished = false;
        int format = 4;  // exportWizardStep1::selectedFormat
        QString roiGroups;
        bool copyImages = false;
        int outputFormat = 0;
        bool addFileNames = false;
        oxel_gui::wxGalleryFolder* folder = nullptr;
    };
    const FolderExportChoice& folderExportChoice() const { return m_folderExportChoice; }
    // The "State Distribution" wizard and its pages (none until the program
    // hands the pages in).
    oxel_gui::wxVirtualWizard* stateDistributionFrame() const { return stateDistributionWizard; }
    QWidget* stateDistributionSelectionPage() const { return stateDistributionSelectionStep; }
    QWidget* stateDistributionPage() const { return stateDistributionStep; }
    dialogCropDataset* processDialog() const { return cropDialog; }
    dialogExtractDataset* extractionDialog() const { return extractDialog; }
    dialogMergeDataset* imagesetMergeDialog() const { return mergeDialog; }
    oxel_gui::wxVirtualWizard* roiEditFrame() const { return roiEditWizard; }
    oxel_gui::RoisEditStepOne* roiEditGroupsPage() const { return roiEditStepOne; }
    oxel_gui::RoisEditStepTwo* roiEditRoisPage() const { return roiEditStepTwo; }
    oxel_gui::RoisEditStepThree* roiEditStatesPage() const { return roiEditStepThree; }
    oxel_gui::wxIconButton* roiStatesButton() const { return editRoiStatesButton; }
    oxel_gui::wxMenu* splitImagesMenu() const { return splitMenu; }
    // The server wizards: a training-server imageset, and an audit's images.
    oxel_gui::wxVirtualWizard* remoteWizard() const { return remoteSessionWizard; }
    oxel_gui::SetupDeployStep* remoteServerPage() const { return remoteServerStep; }
    oxel_gui::RemoteSessionImagesetStep* remoteImagesetPage() const { return remoteImagesetStep; }
    AuditImagesDownloadProgress* remoteProgressPage() const { return remoteProgressStep; }
    oxel_gui::wxVirtualWizard* auditWizard() const { return auditImportWizard; }
    oxel_gui::SetupDeployStep* auditServerPage() const { return auditServerStep; }
    oxel_gui::ImportAuditSelectStep* auditSelectPage() const { return auditSelectStep; }
    oxel_gui::ImportAuditInspPointSelectStep* auditPointsPage() const { return auditPointsStep; }
    oxel_gui::AuditImagesStep* auditDatesPage() const { return auditImagesStep; }
    AuditImagesDownloadProgress* auditProgressPage() const { return auditDownloadStep; }
    oxel_gui::AuditImageRetrieval* auditRetrieval() const { return auditRetrievalJob; }
    oxel_gui::wxIconButton* remoteButton() const { return remoteSessionButton; }
    oxel_gui::wxVirtualWizard* synchronizationWizard() const { return syncWizard; }
    SynchData* synchronizationPage() const { return syncPage; }

    // Modal steps; tests replace them.
    GalleryRunners& runners() { return m_runners; }

    // --- read access for tests and the program ---
    const QList<oxel_gui::wxGalleryFolder*>& tiles() const { return folderTiles; }
    oxel_gui::wxGalleryFolder* openFolder() const { return currentFolder; }
    oxel_gui::ImageModel* model() const { return imageModel; }
    QStackedWidget* pages() const { return pageStack; }
    QScrollArea* folderScroll() const { return folderScrollArea; }
    QGridLayout* folderGridLayout() const { return folderGrid; }
    oxel_gui::wxSearchBox* folderSearch() const { return folderSearchBox; }
    oxel_gui::wxComboBox* typeFilter() const { return typeCombo; }
    oxel_gui::wxComboBox* orderFilter() const { return orderByCombo; }
    oxel_gui::wxFirstActionWidget* emptyGallery() const { return emptyGalleryAction; }
    oxel_gui::wxFirstActionWidget* noSearchResultsWidget() const { return noSearchResults; }
    oxel_gui::wxFirstActionWidget* noFilterResultsWidget() const { return noFilterResults; }
    oxel_gui::wxIconButton* mergeImagesetsButton() const { return mergeButton; }
    oxel_gui::wxButtonGreen* importButton() const { return importDataButton; }
    oxel_gui::wxMenu* folderMenu() const { return folderEditMenu; }
    oxel_gui::wxTextButton* imagesetTitle() const { return imageSetButton; }
    oxel_gui::wxGalleryTableView* table() const { return imageTable; }
    oxel_gui::wxSearchBox* itemSearch() const { return itemSearchBox; }
    oxel_gui::wxCheckBox* searchStatesBox() const { return searchStatesToggle; }
    oxel_gui::wxComboBox* statusFilterCombo() const { return statusCombo; }
    oxel_gui::wxComboBox* setFilterCombo() const { return setCombo; }
    oxel_gui::wxComboBox* rowsPerPageCombo() const { return pageCapacityCombo; }
    QLabel* pageRangeLabel() const { return pageCountLabel; }
    QLabel* filtersLabel() const { return filterLabel; }
    QWidget* pagingBarWidget() const { return pagingBar; }
    oxel_gui::wxPageSelection* pageButtons() const { return pageSelection; }
    QStackedWidget* itemsContent() const { return itemsContentStack; }
    oxel_gui::wxIconButton* applyButton() const { return applyOperationsButton; }
    QTimer* itemSearchDelay() const { return itemSearchTimer; }
    // The items page's search, set, status and rows per page back to their
    // defaults (the table is not reloaded).
    void resetItemFilters();
    // Recounts the images of the filters and shows the page range, the page
    // buttons and the filter label; ends every page load.
    void updatePageInfo();
    void updateFilterLabel();
    void syncSearchModeControls();
    QTimer* folderSearchDelay() const { return folderSearchTimer; }
    int columns() const { return gridColumns; }
    int rows() const { return gridRows; }
    bool isCtrlHeld() const { return ctrlHeld; }
    QThread* worker() { return &workerThread; }
    oxel_gui::GalleryWorker* workerObject() const { return galleryWorker; }

    // Entries of the folder menu.
    enum FolderMenuEntry {
        MenuOpen = 0, MenuExportAnnotations = 1, MenuExportImages = 2, MenuExtract = 3, MenuProcess = 4,
        MenuSynchronize = 5, MenuStateDistribution = 7, MenuRename = 8, MenuDuplicate = 9, MenuDelete = 10,
        MenuConvert = 11
    };

signals:
    void signalFolderSelected(int imagesetid);
    // The thumbnail queue's completion, from its worker thread.
    void thumbnailFileReadyEvent(QString imgset_key, QString img_key, QString img_path);
    // Every change of the set of imagesets; reloads the tiles (queued).
    void syncImagesets();
    void sessionChanged();
    void imageAddedEvent(QString imgset_key, QString img_key);
    void imageFileReadyEvent(QString imgset_key, QString img_key, QString img_path);
    // Jobs of the worker.
    void startDeleteImageset(std::vector<int> selectedImagesets);
    void startImportImages(QStringList fileNames, QVector<QString> rowAlreadyExistingImage, int imageset_id,
                           int dialogResult);
    void moveImages(QVector<int> selected_image_ids, std::string destinationFolderKey,
                    QMap<int, QString> imageIdToNewName, bool deleteImages);
    void signalStartDuplicateDataset(std::string newImagesetKey, int imagesetId);
    void startImport(QStringList files, bool fromExtraction, bool fromCropping, int genAIType);
    void startImportFolders(QString directory, int totalImagesFound, bool includeSubDirs, bool includeEmptyDirs);
    void startExportImages(QVector<int> selectedImageIds, ImportExport::Format format, QString pathDataset,
                           QString roiGroupList, std::string selectedImageSetKey, bool isCopyImages);

public slots:
    void slotSyncImagesets();
    void onSessionChanged();
    void cleanSession() override;
    void slotOnApplicationLoad();
    void slotGoToPageFolderView() override;
    void slotGoToPageItemsView(oxel_gui::wxGalleryFolder* folder);
    void slotGoToPageItemsView2(int imgset_id) override;
    void slotImageDeleted(int image_id) override;
    void slotRequestLockScreen(bool state);
    void onImportFinished();
    std::string addFolderNew(QString name);
    oxel_gui::wxGalleryFolder* addFolder(QString disply_name, bool addCloud, std::string imgset_key, int imgset_id);
    void slotAddFolderNew();
    void comboOrderByChanged(QString text);
    void comboTypeChanged(int index);
    void showMenuFolderEdit(oxel_gui::wxGalleryFolder* folder);
    void onDispalyGalleryScreen();
    void slotFolderChecked(oxel_gui::wxGalleryFolder* folder);
    void slotRenameFolder(oxel_gui::wxGalleryFolder* folder);
    void slotDuplicateFolder(oxel_gui::wxGalleryFolder* folder);
    void slotConvertToTrainingSelectedGenAIFolder(oxel_gui::wxGalleryFolder* folder);
    void slotDeleteSelectedFolders();
    void updateItemView();
    void handleImageAdded(QString imgset, QString img);
    void handleImageFileReady(QString imgset, QString img, QString img_path);
    void handleThumbnailFileReady(QString imgset, QString img, QString img_path);
    void filterImagesByName(QString text);
    void comboSetChanged(QString text);
    void comboStatusChanged(QString text);
    void onNextPageClicked();
    void onPrevPageClicked();
    void onGotoFirstPageButtonClicked();
    void onGotoLastPageButtonClicked();
    void onPageChanged(int newPage);
    void slotSetPageCapacity(QString text);
    void showMenuSplit();
    void slotSplitImages(float percentage);
    void clearSplitting();
    void slotApplyMenuOperation(int index);
    void slotBrowseImage();
    void slotDeleteImages(QVector<int> selected_images);
    void slotDuplicateImages(QVector<int> selected_images);
    void slotMoveImagesDialogConfirmed(int idFinalFolder, bool isDeleteInput);
    void slotAnnotateImage(int image_id);
    void onSignalImagesImportCompleted();
    // Import flows (the "Import Data" chooser and what it offers).
    void showImportDataDialog();
    void slotNewFolderDialogConfirmed(int option);
    void startDatasetImport();
    void slotImportDialogIsConfirmed();
    void slotImportDialogIsFailed();
    void slotImportImagesIntoNewFolder();
    void slotImportImagesGenAI(int type);
    void showImportFoldersDialog();
    void slotUpdateImportFoldersDialog();
    void slotImportFoldersDialogConfirmed();
    // Export flows: a whole imageset's annotations, or the checked images.
    void slotExportFolder(oxel_gui::wxGalleryFolder* folder);
    void slotExportImage();
    void onImageExportWizardFinished();
    void slotExportImageDialogIsConfirmed(QString roiGroupList, bool isCopyImages, int format,
                                          std::string selectedImageSetKey);
    // "Export Images" of the folder menu: copies the imageset's image files
    // into a chosen folder.
    void exportFolderImages(oxel_gui::wxGalleryFolder* folder);
    // The folder export wizard's end: the whole-imageset export of the tile.
    void slotExportDialogIsConfirmed(QString roiGroupList, bool isCopyImages);
    // "State Distribution" of the folder menu.
    void slotShowStateDistribution(oxel_gui::wxGalleryFolder* folder);
    void slotCropFolder(oxel_gui::wxGalleryFolder* folder);
    void slotExtractFolder(oxel_gui::wxGalleryFolder* folder);
    // Merging imagesets: the dialog, then its worker's end.
    void showMergeDialog();
    void slotMergeDialogIsConfirmed(bool merged);
    // The ROI edit wizard of the open imageset.
    void slotOpenRoiEditWizard();
    // Server wizards.
    void showRemoteSessionWizard();
    void slotImportOxelAudit();
    void startAuditImageRetrieval();
    // "Synchronize" of the folder menu: uploads the tile's imageset.
    void slotSynchronizeFolder(oxel_gui::wxGalleryFolder* folder);

signals:
    void setProgressBarDownload(double progress);
    void setProgressBarImageProcessing(double progress);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void buildFolderPage();
    void buildFolderMenu();
    void setupItemsPage();
    void buildItemToolbar(QVBoxLayout* page);
    void buildItemFilters(QHBoxLayout* row);
    void buildNoAssetsPage();
    void setupPagingBar(QVBoxLayout* page);
    void onTableSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void afterPaging(bool changed);
    void setupWorkerThread();
    void buildImportDialogs();
    void buildDatasetImportWizard();
    void buildExportDialogs();
    void buildFolderExportWizard();
    void buildStateDistributionWizard(const StateDistributionStepsMaker& makeSteps);
    void buildProcessDialogs();
    void setupRoiEditWizard();
    void buildRemoteSessionWizard();
    void buildAuditImportWizard();
    void buildSyncWizard();
    // The checked images with at least one ROI in a visible component.
    QVector<int> checkedImagesWithRois() const;
    void applyStartingFolder();
    // Runs the progress page until the import ends and tells how it went.
    void runImportProgress(oxel_gui::GalleryImportProgressStep* page);
    void connectQueuedSignals();
    void installThumbnailRelay();
    void focusItemSearch();
    void enableItemFilters();
    void disableItemFilters();
    void uncheckAllTiles();
    void openItemsPage(oxel_gui::wxGalleryFolder* folder, bool clearChecks);
    void showFolderEmptyStates(int shown);
    void deleteAllTiles();
    int question(const QString& title, const QString& message, const QString& confirm, const QString& cancel,
                 const QPixmap* icon);
    int runMenu(oxel_gui::wxMenu* menu, QPoint position);

    std::string screenName;
    oxel_gui::wxGalleryFolder* currentFolder = nullptr;
    oxel_gui::ImageModel* imageModel = nullptr;
    QString folderSearchText;
    oxel_gui::wxDialogInput* renameDialog = nullptr;

    oxel_gui::wxIconButton* mergeButton = nullptr;
    oxel_gui::wxIconButton* remoteSessionButton = nullptr;
    oxel_gui::wxButtonGreen* importDataButton = nullptr;
    oxel_gui::wxToolTip* mergeToolTip = nullptr;
    oxel_gui::wxToolTip* remoteToolTip = nullptr;
    oxel_gui::wxMenu* folderEditMenu = nullptr;
    oxel_gui::wxMenu* splitMenu = nullptr;
    dialogMoveImages* moveImagesDialog = nullptr;
    dialogNewFolder* newFolderDialog = nullptr;
    oxel_gui::wxVirtualWizard* datasetImportWizard = nullptr;
    dialogImportDataset* datasetImportDialog = nullptr;
    oxel_gui::GalleryImportProgressStep* datasetImportProgressStep = nullptr;
    oxel_gui::GalleryImportProgressStep* importProgressStep = nullptr;
    oxel_gui::wxFramelessDialog* importFoldersDialog = nullptr;
    oxel_gui::wxListWidget* importFoldersList = nullptr;
    oxel_gui::wxCheckBox* includeSubFoldersBox = nullptr;
    oxel_gui::wxCheckBox* includeEmptyFoldersBox = nullptr;
    QString lastUsedFolder;
    dialogExportDataset* exportDialog = nullptr;
    dialogCropDataset* cropDialog = nullptr;
    dialogExtractDataset* extractDialog = nullptr;
    dialogMergeDataset* mergeDialog = nullptr;
    oxel_gui::wxVirtualWizard* roiEditWizard = nullptr;
    oxel_gui::RoisEditStepOne* roiEditStepOne = nullptr;
    oxel_gui::RoisEditStepTwo* roiEditStepTwo = nullptr;
    oxel_gui::RoisEditStepThree* roiEditStepThree = nullptr;
    oxel_gui::wxVirtualWizard* imageExportWizard = nullptr;
    oxel_gui::exportWizardStep2* imageExportStep = nullptr;
    oxel_gui::wxVirtualWizard* folderExportWizard = nullptr;
    oxel_gui::exportWizardStep1* folderExportFormatStep = nullptr;
    oxel_gui::exportWizardStep2* folderExportGroupsStep = nullptr;
    FolderExportChoice m_folderExportChoice;
    oxel_gui::wxVirtualWizard* stateDistributionWizard = nullptr;
    QWidget* stateDistributionSelectionStep = nullptr;
    QWidget* stateDistributionStep = nullptr;
    StateDistributionSteps m_stateDistributionSteps;
    int importFoldersImageCount = 0;
    int importFoldersFolderCount = 0;
    bool importFoldersHasSubFolders = false;
    // Images added and asked for by the last gallery worker import.
    int m_lastImported = 0;
    int m_lastRequested = 0;
    QString lastImageFolder;
    QList<oxel_gui::wxGalleryFolder*> folderTiles;
    QVBoxLayout* mainLayout = nullptr;
    QStackedWidget* pageStack = nullptr;
    oxel_gui::wxSearchBox* folderSearchBox = nullptr;
    QScrollArea* folderScrollArea = nullptr;
    QWidget* folderGridWidget = nullptr;
    QGridLayout* folderGrid = nullptr;
    QSpacerItem* folderGridSpacer = nullptr;
    QWidget* folderPage = nullptr;
    QStackedWidget* itemsContentStack = nullptr;
    QWidget* noAssetsPage = nullptr;
    QWidget* itemsPage = nullptr;
    oxel_gui::wxTextButton* imageSetButton = nullptr;
    oxel_gui::wxGalleryTableView* imageTable = nullptr;
    oxel_gui::wxSearchBox* itemSearchBox = nullptr;
    oxel_gui::wxCheckBox* searchStatesToggle = nullptr;
    oxel_gui::wxIconButton* editRoiStatesButton = nullptr;
    oxel_gui::wxIconButton* loadImagesButton = nullptr;
    oxel_gui::wxIconButton* applyOperationsButton = nullptr;
    oxel_gui::wxIconButton* splitButton = nullptr;
    oxel_gui::wxIconButton* clearSetsButton = nullptr;
    oxel_gui::wxButtonGreen* noAssetsLoadButton = nullptr;
    QList<oxel_gui::wxToolTip*> itemToolTips;
    QLabel* filterLabel = nullptr;
    QWidget* pagingBar = nullptr;
    oxel_gui::wxComboBox* pageCapacityCombo = nullptr;
    QLabel* pageCountLabel = nullptr;
    oxel_gui::wxPageSelection* pageSelection = nullptr;
    oxel_gui::wxComboBox* statusCombo = nullptr;
    oxel_gui::wxComboBox* setCombo = nullptr;
    QTimer* itemSearchTimer = nullptr;
    bool keepSelectionOnRefresh = false;
    bool m_applyingSelection = false;
    oxel_gui::wxComboBox* orderByCombo = nullptr;
    oxel_gui::wxComboBox* typeCombo = nullptr;
    oxel_gui::GalleryWorker* galleryWorker = nullptr;
    QThread workerThread;
    oxel_gui::wxFirstActionWidget* emptyGalleryAction = nullptr;
    oxel_gui::wxFirstActionWidget* noSearchResults = nullptr;
    oxel_gui::wxFirstActionWidget* noFilterResults = nullptr;
    QTimer* folderSearchTimer = nullptr;
    int gridColumns = 7;
    int gridRows = 3;
    int gridColumn = 0;
    int gridRow = 0;
    bool ctrlHeld = false;

    // Reloads and layouts run event processing inside; a request that comes
    // meanwhile runs once the running one is done, never inside it.
    bool m_syncing = false;
    bool m_syncAgain = false;
    bool m_layingOut = false;
    bool m_layoutAgain = false;

    oxel_gui::wxVirtualWizard* remoteSessionWizard = nullptr;
    oxel_gui::SetupDeployStep* remoteServerStep = nullptr;
    oxel_gui::RemoteSessionImagesetStep* remoteImagesetStep = nullptr;
    AuditImagesDownloadProgress* remoteProgressStep = nullptr;
    oxel_gui::wxVirtualWizard* auditImportWizard = nullptr;
    oxel_gui::SetupDeployStep* auditServerStep = nullptr;
    oxel_gui::ImportAuditSelectStep* auditSelectStep = nullptr;
    oxel_gui::ImportAuditInspPointSelectStep* auditPointsStep = nullptr;
    oxel_gui::AuditImagesStep* auditImagesStep = nullptr;
    AuditImagesDownloadProgress* auditDownloadStep = nullptr;
    oxel_gui::AuditImageRetrieval* auditRetrievalJob = nullptr;
    bool auditDisputedOnly = false;
    oxel_gui::wxVirtualWizard* syncWizard = nullptr;
    SynchData* syncPage = nullptr;

    std::shared_ptr<ThumbnailRelay> m_thumbnailRelay;
    GalleryRunners m_runners;
};

} // namespace oxel_train_gui
