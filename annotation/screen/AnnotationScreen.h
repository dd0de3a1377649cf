#pragma once
#include "storage/Records.h"
#include "shell/ScreenInterface.h"

#include <QModelIndex>
#include <QPixmap>
#include <QRectF>
#include <QStringList>
#include <QThread>
#include <QTreeView>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAbstractItemModel;
class QButtonGroup;
class QGraphicsItem;
class QLabel;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QUndoCommand;
class QUndoStack;

namespace oxel_gui {
class GraphicsScene;
class GraphicsView;
class IShape;
class RoiListModel;
class RoiGroupModel;
class RoiStateSelectionDialog;
class RoiInfoDialog;
class wxFirstActionWidget;
class wxIconButton;
class wxMenu;
class wxTextButton;
class wxToggleButton;
class wxToolTip;
class wxFramelessDialog;
class wxVirtualWizard;
} // namespace oxel_gui

namespace oxel_train_gui {

// Tree of the ROI LIST panel: Ctrl+A asks the canvas to select every shape
// instead of selecting the tree's own rows.
class CustomTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit CustomTreeView(QWidget* parent = nullptr);

signals:
    void selectAll_TreeView();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// The annotation workspace: one image of one imageset on the canvas, the
// toolbar and breadcrumb above it, the STATES and ROI LIST panels beside it.
class AnnotateScreen : public AnnotationScreenBase
{
    Q_OBJECT
public:
    explicit AnnotateScreen(QWidget* parent = nullptr);
    ~AnnotateScreen() override;

    void activate(bool alreadyCurrent) override;
    void setShowGenAIInfoOnShow(bool show) override { showGenAIInfoOnShow = show; }

    Q_INVOKABLE void clearImageFilter();
    // Shows the current image again (the scene's reset; also after changes).
    void reloadCurrentImage();
    // Shows activeImage with its panels and shapes, or the empty page.
    void loadActiveImage();

    // --- read access for the main window, the program and tests ---
    bool isImageShown() const { return imageShown; }
    bool isSceneReady() const { return sceneReady; }
    bool isCtrlPressed() const { return ctrlPressed; }
    int currentImageIndex() const { return currentIndex; }
    int currentDrawShape() const { return drawShape; }
    const ImageRecord* currentImage() const { return activeImage.get(); }
    const std::vector<ImageRecord>& navigationList() const { return imageList; }
    const QStringList& hiddenComponents() const { return hiddenComponentKeys; }
    QThread* workerThreadObject() { return &workerThread; }
    QStackedWidget* pages() const { return pageStack; }
    oxel_gui::wxFirstActionWidget* emptyStatePage() const { return emptyPage; }
    oxel_gui::GraphicsView* view() const { return graphicsView; }
    oxel_gui::GraphicsScene* scene() const { return graphicsScene; }
    oxel_gui::RoiListModel* roiList() const { return roiListModel; }
    oxel_gui::RoiGroupModel* roiGroups() const { return roiGroupModel; }
    QTreeView* statesTreeView() const { return statesTree; }
    CustomTreeView* roiListTreeView() const { return roiListTree; }
    QUndoStack* undoStackObject() const { return undoStack; }
    QLabel* counter() const { return counterLabel; }
    QLabel* statusIcon() const { return statusIconLabel; }
    QLabel* filteredTag() const { return filteredLabel; }
    QLabel* imageSize() const { return imageSizeLabel; }
    QLabel* coordinates() const { return coordinatesLabel; }
    oxel_gui::wxTextButton* imagesetCrumb() const { return imagesetButton; }
    oxel_gui::wxTextButton* imageCrumb() const { return imageButton; }
    oxel_gui::wxTextButton* zoomText() const { return zoomButton; }
    QPushButton* deleteImage() const { return deleteImageButton; }
    oxel_gui::wxIconButton* previousTool() const { return previousButton; }
    oxel_gui::wxIconButton* nextTool() const { return nextButton; }
    oxel_gui::wxIconButton* selectTool() const { return selectButton; }
    oxel_gui::wxIconButton* drawTool() const { return drawButton; }
    oxel_gui::wxIconButton* shapeTool() const { return shapeButton; }
    oxel_gui::wxIconButton* undoTool() const { return undoButton; }
    oxel_gui::wxIconButton* redoTool() const { return redoButton; }
    oxel_gui::wxIconButton* editPolygonTool() const { return editPolygonButton; }
    oxel_gui::wxIconButton* deleteNodeTool() const { return deleteNodeButton; }
    oxel_gui::wxIconButton* deleteWholeImageRoiTool() const { return deleteWholeImageRoiButton; }
    oxel_gui::wxIconButton* roiInfoTool() const { return roiInfoButton; }
    oxel_gui::wxIconButton* zoomMenuTool() const { return zoomMenuButton; }
    oxel_gui::wxIconButton* addAnnotationSetTool() const { return addAnnotationSetButton; }
    oxel_gui::wxIconButton* annotationSetMenuTool() const { return annotationSetMenuButton; }
    oxel_gui::wxIconButton* deleteAnnotationSetTool() const { return deleteAnnotationSetButton; }
    oxel_gui::wxToggleButton* showAnnotationsToggle() const { return showAnnotationsSwitch; }
    oxel_gui::wxMenu* shapeMenuWidget() const { return shapeMenu; }
    oxel_gui::wxMenu* zoomMenuWidget() const { return zoomMenu; }

    // The first shape of the scene whose ROI key is key; none for "".
    oxel_gui::IShape* findShape(const std::string& key) const;

    // Modal steps replaced in tests: the delete-image question (1 confirms)
    // and the pop-up menus (the chosen entry, -1 for none).
    using QuestionRunner = std::function<int()>;
    using MenuRunner = std::function<int(oxel_gui::wxMenu* menu, QPoint globalPosition)>;
    void setDeleteImageQuestionForTests(QuestionRunner runner) { m_deleteQuestion = std::move(runner); }
    void setMenuRunnerForTests(MenuRunner runner) { m_menuRunner = std::move(runner); }

signals:
    void signalGoToNextItem();
    void signalGoToPreviousItem();
    void signalRemoveComponent(QModelIndex selectedIndex);
    void signalCopyRoiToOtherImagesConfirmed(std::vector<std::string> list, QRectF rectAllSelected,
                                             int current_imageset_id, int index_current);
    void signalRemoveComponentRois(std::string roi_group_key);

public slots:
    // Takes the gallery's filtered images and the records with them: the
    // screen deletes them, the caller's vector is left empty.
    void setImageFilter(std::vector<ImageRecord*> images);
    // Main window: the image to show (true from the gallery), 0 to leave.
    void setActiveImage(int image_id, bool freshOpen) override;
    void selectAllRoiList();
    void slotOnApplicationQuit() override;
    void onGraphicsViewZoomChanged(double scale);
    void goToSelectionMode() override;
    void slotImageIndexChanged();
    void onCompleteCheckImage(QPixmap& active_image, int image_id);

private slots:
    void undoClicked();
    void redoClicked();
    void onClearUndoRedoStack();
    void onCanUndoChanged(bool enable);
    void onCanRedoChanged(bool enable);
    void onRoiColorChanged(QString roi_key, QString color, int oldGroup, int oldState);
    void onRoiVisibilityChanged(QString roi_key);
    void onRoiGroupVisibilityChanged(QString group_key, bool isVisible);
    void onRoiGroupColorChanged(QString group_key, QString new_color, QString old_color, int group_id);
    void onRoiStateColorChanged(QString state_key, QString new_color, QString old_color, int state_id);
    void onRoiStateAboutToBeDeleted(QModelIndex parent, std::string state_key, int row);
    std::string onNewRoiStateAdded(QModelIndex parent, QString stateName, bool createUndoCommand);
    void onCopyRoiToOtherImagesConfirmed();
    void onCopyRoiToOtherImagesCancelled();
    void gotoPrevImage();
    void gotoNextImage();
    void slotSceneReady();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Construction steps.
    void buildPages();
    void buildRoiListPanel();
    void buildStatesPanel();
    QWidget* buildToolbarRow();
    QWidget* buildBreadcrumbRow();
    void buildCanvas();
    void buildToolbarButtons();
    void buildMenus();
    void connectToolbarToScene();

    // What the screen asks of the canvas (AnnotationScreenCanvas.cpp).
    void selectAllSceneShapes();
    void sceneKeyPress(QKeyEvent* event);
    void sceneKeyRelease(QKeyEvent* event);
    void hideStatePicker();
    void raiseStatePicker();
    void clearCanvas();
    void showNoPicture();
    void showPicture(const QPixmap& pixmap);
    void fitPicture();
    void setSceneImageId(int imageId);
    void leaveCopyMode();
    void switchSceneToSelect();
    double viewScale() const;
    void publishViewScale();

    // What the screen asks of its two models (AnnotationScreenModels.cpp).
    void buildModels();
    void listSetImage(int imageId);
    void listReload();
    QModelIndex listIndexOfRoi(const std::string& componentKey, const std::string& roiKey) const;
    std::vector<RoiRecord> listRoisOfComponent(const std::string& componentKey) const;
    QModelIndex listAddNewRoi(const std::string& roiKey);
    void groupsSetImageset();
    QModelIndex groupsInsertState(const QModelIndex& parent, int row, const QString& name);
    QAbstractItemModel* listModel() const;
    QAbstractItemModel* groupModel() const;

    // Image completion and shapes.
    void buildShapes(const std::string& componentKey);
    void createShape(const RoiRecord* roi);
    void openComponentEditors();
    bool anyShapeVisible() const;
    void pushCommand(QUndoCommand* command, const char* logText);

    // Navigation.
    void stepTo(int newIndex, int oldIndex, bool checkSelectTool);
    void deleteShownImage();
    void applyUsageType();

    // Undo and redo.
    void runUndoRedo(bool redo);
    void refreshPanels();
    bool reloadModels();
    void recolourShapes(bool redo);
    void onNewItemAdded(oxel_gui::IShape* item);
    // The undo commands the screen pushes (AnnotationScreenCommands.cpp).
    void pushAddCommand(oxel_gui::IShape* item);
    void pushDeleteCommand(const QList<QGraphicsItem*>& items);
    void pushStateColor(const std::string& stateKey, const QString& newColor, const QString& oldColor);
    void pushAddState(const std::string& stateKey);
    void pushDeleteState(const std::string& stateKey);
    void pushShapeChange(QList<QGraphicsItem*> items, std::map<std::string, std::string> oldWkt);
    void pushPolygonNode(oxel_gui::IShape* item, std::string oldWkt);
    void pushShapeColorChange(oxel_gui::IShape* item, std::string oldGroup, int oldState);
    void pushGroupRename(std::string groupKey, std::string newName, std::string oldName);
    void pushStateRename(std::string groupKey, std::string newName, std::string oldName);
    void deleteSelectedShapes();

    // Canvas and panel reactions.
    void onSceneSelectionChanged();
    void followSceneSelection();
    void onRoiListSelectionChanged();
    void onNewRoiAddedToBackend(QString roi_key);
    void onShowAnnotationsClicked(bool checked);
    void onMouseCoordinateChanged(QPointF pos);
    void onShapeMenuRequested();
    void onZoomMenuRequested();
    void onStatesTreeExpanded(const QModelIndex& index);
    void onEnableRoiInfoDialog(bool enable);
    void setCheckedQuietly(QPushButton* button, bool checked);
    int runMenu(oxel_gui::wxMenu* menu, QPoint globalPosition);

    // Hooks of the annotation-set, state and import actions and of the
    // worker jobs (defined beside those actions).
    void setupActionConnections();

    bool imageShown = false;
    bool selectionPending = false;
    bool ctrlSelectionPending = false;
    bool ctrlPressed = false;
    bool imageLoaded = false;
    bool sceneReady = false;
    bool fitOnActivate = true;
    bool showGenAIInfoOnShow = false;
    bool zoomHintPending = true;
    int drawShape = -1;
    int currentIndex = -1;
    int imageWidth = 0;
    int imageHeight = 0;
    std::unique_ptr<ImageRecord> activeImage;
    std::unique_ptr<ImagesetRecord> activeImageset;
    std::vector<ImageRecord> imageList;
    std::vector<ImageRecord> pendingImageFilter;
    std::vector<ImageRecord> imageFilter;
    QStringList hiddenComponentKeys;
    QThread workerThread;

    QUndoStack* undoStack = nullptr;
    oxel_gui::GraphicsScene* graphicsScene = nullptr;
    oxel_gui::GraphicsView* graphicsView = nullptr;
    oxel_gui::RoiListModel* roiListModel = nullptr;
    oxel_gui::RoiGroupModel* roiGroupModel = nullptr;
    QStackedWidget* pageStack = nullptr;
    QWidget* workspacePage = nullptr;
    oxel_gui::wxFirstActionWidget* emptyPage = nullptr;
    QWidget* statesPanel = nullptr;
    QWidget* roiListPanel = nullptr;
    QSplitter* panelSplitter = nullptr;
    QTreeView* statesTree = nullptr;
    CustomTreeView* roiListTree = nullptr;
    QWidget* imageContainer = nullptr;
    oxel_gui::wxIconButton* previousButton = nullptr;
    oxel_gui::wxIconButton* nextButton = nullptr;
    oxel_gui::wxIconButton* selectButton = nullptr;
    oxel_gui::wxIconButton* drawButton = nullptr;
    oxel_gui::wxIconButton* shapeButton = nullptr;
    oxel_gui::wxIconButton* undoButton = nullptr;
    oxel_gui::wxIconButton* redoButton = nullptr;
    oxel_gui::wxIconButton* editPolygonButton = nullptr;
    oxel_gui::wxIconButton* deleteNodeButton = nullptr;
    oxel_gui::wxIconButton* deleteWholeImageRoiButton = nullptr;
    oxel_gui::wxIconButton* roiInfoButton = nullptr;
    oxel_gui::wxIconButton* zoomMenuButton = nullptr;
    oxel_gui::wxTextButton* zoomButton = nullptr;
    QButtonGroup* toolGroup = nullptr;
    QLabel* counterLabel = nullptr;
    QLabel* statusIconLabel = nullptr;
    oxel_gui::wxTextButton* imagesetButton = nullptr;
    oxel_gui::wxTextButton* imageButton = nullptr;
    QLabel* filteredLabel = nullptr;
    QLabel* imageSizeLabel = nullptr;
    QLabel* coordinatesLabel = nullptr;
    QPushButton* deleteImageButton = nullptr;
    oxel_gui::wxIconButton* addAnnotationSetButton = nullptr;
    oxel_gui::wxIconButton* annotationSetMenuButton = nullptr;
    oxel_gui::wxIconButton* deleteAnnotationSetButton = nullptr;
    oxel_gui::wxToggleButton* showAnnotationsSwitch = nullptr;
    oxel_gui::wxToggleButton* showFillingsSwitch = nullptr;
    oxel_gui::wxMenu* shapeMenu = nullptr;
    oxel_gui::wxMenu* zoomMenu = nullptr;
    oxel_gui::wxMenu* annotationSetMenu = nullptr;
    QList<oxel_gui::wxToolTip*> toolTips;
    QuestionRunner m_deleteQuestion;
    MenuRunner m_menuRunner;

    // --- annotation-set, state and import actions, worker jobs ---
    // Filled beside those actions (AnnotationScreenActions.cpp and its
    // neighbours); the screen's own code only calls what is declared here.
public:
    // The worker removes the ROIs of a state; its completion updates the
    // panels and releases the lock taken by onRoiStateAboutToBeDeleted.
    void requestRemoveStateRois(QModelIndex parent, std::string state_key, int row);
    // Runs the synthetic-defect guide modally (the caller holds the lock).
    void runGenAIInfoWizard();

    // Modal steps of these actions, replaced in tests: a wizard run, a
    // dialog's exec, and the shared question box (1 confirms).
    using WizardRunner = std::function<void(oxel_gui::wxVirtualWizard* wizard)>;
    using DialogRunner = std::function<int(class DialogMergeComponents* dialog)>;
    using ActionQuestionRunner = std::function<int(const QString& title, const QString& message)>;
    void setWizardRunnerForTests(WizardRunner runner) { m_wizardRunner = std::move(runner); }
    void setDialogRunnerForTests(DialogRunner runner) { m_dialogRunner = std::move(runner); }
    void setActionQuestionForTests(ActionQuestionRunner runner) { m_actionQuestion = std::move(runner); }

    oxel_gui::wxVirtualWizard* newAnnotationSetWizardObject() const { return newAnnotationSetWizard; }
    QWidget* newAnnotationSetPageObject() const { return newAnnotationSetPage; }  // AddNewComponent
    oxel_gui::wxVirtualWizard* importFromModelWizardObject() const { return importFromModelWizard; }
    oxel_gui::wxVirtualWizard* genAIInfoWizardObject() const { return genAIInfoWizard; }
    QWidget* modelStepPage() const { return modelStep; }
    QWidget* imagesetStepPage() const { return imagesetStep; }
    QLabel* modelStepDimmer() const { return modelDimmer; }
    DialogMergeComponents* mergeAnnotationSetsDialogObject() const { return mergeAnnotationSetsDialog; }
    DialogMergeComponents* mergeStatesDialogObject() const { return mergeStatesDialog; }
    oxel_gui::wxFramelessDialog* copyRoiDialogObject() const { return copyRoiDialog; }
    QObject* workerObject() const { return worker; }  // oxel_gui::AnnotateWorker
    QObject* importClientObject() const { return importClient; }  // Http::HttpConnectionManager
    // The images the next copy goes to, as the confirmation counted them.
    const std::vector<int>& copyTargetImages() const { return copyTargetImageIds; }
    const RoiGroupRecord* pendingComponent() const { return pendingNewComponent.get(); }
    const std::string& pendingStateKey() const { return pendingNewStateKey; }

signals:
    // Jobs of the worker; ids and keys only.
    void signalRemoveStateRois(std::string component_key, std::string state_key, int row);
    void signalCopyRoisToImages(std::vector<std::string> list, QRectF rectAllSelected,
                                int current_imageset_id, std::vector<int> targetImageIds);

public slots:
    void showCopyRoiDialog();
    void slotWholeroiAdded();
    void slotWholeroiDeleted();
    void slotMergeDialogIsConfirmed();

private:
    void buildActionDialogs();
    void setupWorker();
    void connectActionSignals();
    void onAddAnnotationSetClicked();
    void onNewAnnotationSetFinished();
    void onAddStateForShape(oxel_gui::IShape* item);
    void onDeleteAnnotationSetClicked();
    void deleteAnnotationSet(const std::string& key);
    void onRemoveComponentRoisCompleted();
    void onRemoveComponentRoisFailed(QString message);
    void onRemoveStateRoisCompleted(std::string component_key, std::string state_key, int row);
    void onRemoveStateRoisFailed(QString message);
    void onUpdateRoiList();
    void onAnnotationSetMenuClicked(bool checked);
    void openMergeAnnotationSets();
    void openMergeStates();
    void onImportFromModelFinished();
    void onStateColorsFromModel(const QMap<QString, QString>& colors);
    void onImportFromImagesetFinished();
    void onWholeImageRoiSet(bool state);
    void restoreAnnotationSetMenuButton();
    bool isGenAIImageset() const;
    QRectF selectionInImagePixels(const QRectF& sceneRect) const;
    int askAction(const QString& title, const QString& message);
    void runWizard(oxel_gui::wxVirtualWizard* wizard);
    int runDialog(DialogMergeComponents* dialog);
    void expandRoiList();

    oxel_gui::wxVirtualWizard* newAnnotationSetWizard = nullptr;
    QWidget* newAnnotationSetPage = nullptr;  // oxel_gui::AddNewComponent
    oxel_gui::wxVirtualWizard* importFromImagesetWizard = nullptr;
    QWidget* imagesetStep = nullptr;
    oxel_gui::wxVirtualWizard* importFromModelWizard = nullptr;
    QWidget* modelStep = nullptr;
    QLabel* modelDimmer = nullptr;
    oxel_gui::wxVirtualWizard* genAIInfoWizard = nullptr;
    QWidget* genAIInfoPage = nullptr;  // oxel_gui::DialogGenAIInfo
    DialogMergeComponents* mergeAnnotationSetsDialog = nullptr;
    DialogMergeComponents* mergeStatesDialog = nullptr;
    oxel_gui::wxFramelessDialog* copyRoiDialog = nullptr;
    QObject* worker = nullptr;  // oxel_gui::AnnotateWorker, no parent; goes when workerThread ends
    QObject* importClient = nullptr;  // Http::HttpConnectionManager, one per screen
    std::unique_ptr<RoiGroupRecord> pendingNewComponent;
    std::string pendingNewStateKey;
    std::string removingComponentKey;  // the component the worker is deleting
    std::vector<int> copyTargetImageIds;
    WizardRunner m_wizardRunner;
    DialogRunner m_dialogRunner;
    ActionQuestionRunner m_actionQuestion;

private:
    // --- end of annotation-set, state and import actions, worker jobs ---
};

} // namespace oxel_train_gui
