#pragma once
#include "annotation/screen/AnnotationDialogs.h"
#include "annotation/screen/AnnotationPanels.h"  // CustomTreeView
#include "annotation/screen/AnnotationParts.h"
#include "annotation/screen/AnnotationPickerSteps.h"
#include "storage/Records.h"
#include "shell/ScreenInterface.h"

#include <QModelIndex>
#include <QPixmap>
#include <QRectF>
#include <QStringList>
#include <QThread>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QUndoStack;

namespace oxel_gui {
class GraphicsScene;
class GraphicsView;
class IShape;
class RoiGroupModel;
class RoiListModel;
class wxFirstActionWidget;
class wxFramelessDialog;
class wxIconButton;
class wxMenu;
class wxTextButton;
class wxToggleButton;
class wxVirtualWizard;
} // namespace oxel_gui

namespace oxel_train_gui {

class DialogMergeComponents;

// The annotation workspace: one image of one imageset on the canvas, the
// toolbar and breadcrumb above it, the STATES and ROI LIST panels beside it.
// The screen lays its parts out, routes keys, mouse and focus, and offers
// the main window and the gallery their entry points; each part does its
// own work (see AnnotationParts.h for the list).
class AnnotateScreen : public AnnotationScreenBase
{
    Q_OBJECT
public:
    // pickers: the model and imageset steps of the import wizards (plain
    // lists without them).
    explicit AnnotateScreen(QWidget* parent = nullptr, oxel_gui::AnnotationPickerPages pickers = {});
    ~AnnotateScreen() override;

    void activate(bool alreadyCurrent) override;
    void setShowGenAIInfoOnShow(bool show) override { showGenAIInfoOnShow = show; }

    Q_INVOKABLE void clearImageFilter();
    // Shows the current image again (the scene's reset; also after changes).
    void reloadCurrentImage();
    // Shows the active image with its panels and shapes, or the empty page.
    void loadActiveImage();

    // The parts.
    const AnnotationParts& parts() const { return m_parts; }

    // --- read access for the main window, the program and tests ---
    bool isImageShown() const;
    bool isSceneReady() const;
    // New shapes that wait for a state in the picker.
    int newShapesWaitingForTests() const;
    bool isCtrlPressed() const;
    int currentImageIndex() const;
    int currentDrawShape() const;
    const ImageRecord* currentImage() const;
    const std::vector<ImageRecord>& navigationList() const;
    const QStringList& hiddenComponents() const;
    QThread* workerThreadObject();
    QStackedWidget* pages() const { return m_parts.pages; }
    oxel_gui::wxFirstActionWidget* emptyStatePage() const { return m_parts.emptyPage; }
    oxel_gui::GraphicsView* view() const;
    oxel_gui::GraphicsScene* scene() const;
    oxel_gui::RoiListModel* roiList() const;
    oxel_gui::RoiGroupModel* roiGroups() const;
    QTreeView* statesTreeView() const;
    CustomTreeView* roiListTreeView() const;
    QUndoStack* undoStackObject() const;
    QLabel* counter() const;
    QLabel* statusIcon() const;
    QLabel* filteredTag() const;
    QLabel* imageSize() const;
    QLabel* coordinates() const;
    oxel_gui::wxTextButton* imagesetCrumb() const;
    oxel_gui::wxTextButton* imageCrumb() const;
    oxel_gui::wxTextButton* zoomText() const;
    QPushButton* deleteImage() const;
    oxel_gui::wxIconButton* previousTool() const;
    oxel_gui::wxIconButton* nextTool() const;
    oxel_gui::wxIconButton* selectTool() const;
    oxel_gui::wxIconButton* drawTool() const;
    oxel_gui::wxIconButton* shapeTool() const;
    oxel_gui::wxIconButton* undoTool() const;
    oxel_gui::wxIconButton* redoTool() const;
    oxel_gui::wxIconButton* editPolygonTool() const;
    oxel_gui::wxIconButton* deleteNodeTool() const;
    oxel_gui::wxIconButton* deleteWholeImageRoiTool() const;
    oxel_gui::wxIconButton* roiInfoTool() const;
    oxel_gui::wxIconButton* zoomMenuTool() const;
    oxel_gui::wxIconButton* addAnnotationSetTool() const;
    oxel_gui::wxIconButton* annotationSetMenuTool() const;
    oxel_gui::wxIconButton* deleteAnnotationSetTool() const;
    oxel_gui::wxToggleButton* showAnnotationsToggle() const;
    oxel_gui::wxMenu* shapeMenuWidget() const;
    oxel_gui::wxMenu* zoomMenuWidget() const;
    oxel_gui::wxVirtualWizard* newAnnotationSetWizardObject() const;
    QWidget* newAnnotationSetPageObject() const;  // oxel_gui::AddNewComponent
    oxel_gui::wxVirtualWizard* importFromModelWizardObject() const;
    oxel_gui::wxVirtualWizard* genAIInfoWizardObject() const;
    QWidget* modelStepPage() const;
    QWidget* imagesetStepPage() const;
    QLabel* modelStepDimmer() const;
    DialogMergeComponents* mergeAnnotationSetsDialogObject() const;
    DialogMergeComponents* mergeStatesDialogObject() const;
    oxel_gui::wxFramelessDialog* copyRoiDialogObject() const;
    QObject* workerObject() const;        // oxel_gui::AnnotateWorker
    QObject* importClientObject() const;  // Http::HttpConnectionManager
    // The images the next copy goes to, as the confirmation counted them.
    const std::vector<int>& copyTargetImages() const;
    const RoiGroupRecord* pendingComponent() const;
    const std::string& pendingStateKey() const;

    // The first shape of the scene whose ROI key is key; none for "".
    oxel_gui::IShape* findShape(const std::string& key) const;

    // The worker removes the ROIs of a state; its completion updates the
    // panels and releases the lock taken by onRoiStateAboutToBeDeleted.
    void requestRemoveStateRois(QModelIndex parent, std::string state_key, int row);
    // Runs the synthetic-defect guide modally (the caller holds the lock).
    void runGenAIInfoWizard();

    // Modal steps replaced in tests: the delete-image question (1 confirms),
    // the pop-up menus (the chosen entry, -1 for none), a wizard run, a
    // dialog's exec, and the shared question box (1 confirms).
    using QuestionRunner = AnnotationDialogs::DeleteImageRunner;
    using MenuRunner = AnnotationDialogs::MenuRunner;
    using WizardRunner = AnnotationDialogs::WizardRunner;
    using DialogRunner = AnnotationDialogs::DialogRunner;
    using ActionQuestionRunner = AnnotationDialogs::QuestionRunner;
    void setDeleteImageQuestionForTests(QuestionRunner runner);
    void setMenuRunnerForTests(MenuRunner runner);
    void setWizardRunnerForTests(WizardRunner runner);
    void setDialogRunnerForTests(DialogRunner runner);
    void setActionQuestionForTests(ActionQuestionRunner runner);

signals:
    void signalGoToNextItem();
    void signalGoToPreviousItem();
    void signalRemoveComponent(QModelIndex selectedIndex);
    void signalCopyRoiToOtherImagesConfirmed(std::vector<std::string> list, QRectF rectAllSelected,
                                             int current_imageset_id, int index_current);
    void signalRemoveComponentRois(std::string roi_group_key);
    // Jobs of the worker; ids and keys only.
    void signalRemoveStateRois(std::string component_key, std::string state_key, int row);
    void signalCopyRoisToImages(std::vector<std::string> list, QRectF rectAllSelected, int current_imageset_id,
                                std::vector<int> targetImageIds);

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
    void showCopyRoiDialog();
    void slotWholeroiAdded();
    void slotWholeroiDeleted();
    void slotImageIndexChanged();
    void slotMergeDialogIsConfirmed();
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
    void buildPages();
    void buildWorkspace();

    bool showGenAIInfoOnShow = false;
    AnnotationParts m_parts;
};

} // namespace oxel_train_gui
