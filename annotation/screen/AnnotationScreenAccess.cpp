/*
 * Gives the main window, the program and tests a single place to reach the parts of the annotation
 * screen. The methods keep no state of their own: each one goes through m_parts to the part that
 * owns the value, such as the navigator, canvas, toolbar, panels, breadcrumbs, undo, jobs or
 * dialogs, and returns what that part returns. No pointer in m_parts is checked on the way, so the
 * parts have to be in place before the first call. The setters at the end work the other way and
 * pass replacement runners into the dialogs part.
 */
#include "annotation/screen/AnnotationScreen.h"

#include "annotation/canvas/AddNewComponent.h"
#include "annotation/screen/AnnotationBreadcrumbs.h"
#include "annotation/screen/AnnotationCanvas.h"
#include "annotation/screen/AnnotationJobs.h"
#include "annotation/screen/AnnotationSetActions.h"
#include "annotation/screen/AnnotationSetMenu.h"
#include "annotation/screen/AnnotationToolbar.h"
#include "annotation/screen/CanvasReactions.h"
#include "annotation/screen/ImageNavigator.h"
#include "annotation/screen/UndoDispatch.h"

// Read access to the parts, for the main window, the program and tests.

namespace oxel_train_gui {

using namespace oxel_gui;

bool AnnotateScreen::isImageShown() const { return m_parts.navigator->isImageShown(); }
bool AnnotateScreen::isSceneReady() const { return m_parts.navigator->isSceneReady(); }
bool AnnotateScreen::isCtrlPressed() const { return m_parts.canvasReactions->isCtrlPressed(); }
int AnnotateScreen::currentImageIndex() const { return m_parts.navigator->currentImageIndex(); }
int AnnotateScreen::currentDrawShape() const { return m_parts.toolbar->drawShape(); }
// The pointer comes straight from the navigator; the screen makes no copy of the record, so a
// caller that needs it past an image change should copy the fields it wants.
const ImageRecord* AnnotateScreen::currentImage() const { return m_parts.navigator->activeImage(); }
// Returned by reference, so the caller reads the navigator's list and not a snapshot. Take a copy
// before doing anything that may change the list during a loop.
const std::vector<ImageRecord>& AnnotateScreen::navigationList() const { return m_parts.navigator->navigationList(); }
const QStringList& AnnotateScreen::hiddenComponents() const { return m_parts.panels->hiddenComponents(); }
// Not const, unlike the other getters here, because it hands out the thread itself for the caller
// to act on.
QThread* AnnotateScreen::workerThreadObject() { return m_parts.jobs->thread(); }
GraphicsView* AnnotateScreen::view() const { return m_parts.canvas->view(); }
GraphicsScene* AnnotateScreen::scene() const { return m_parts.canvas->scene(); }
RoiListModel* AnnotateScreen::roiList() const { return m_parts.panels->roiList(); }
RoiGroupModel* AnnotateScreen::roiGroups() const { return m_parts.panels->roiGroups(); }
QTreeView* AnnotateScreen::statesTreeView() const { return m_parts.panels->statesTreeView(); }
CustomTreeView* AnnotateScreen::roiListTreeView() const { return m_parts.panels->roiListTreeView(); }
QUndoStack* AnnotateScreen::undoStackObject() const { return m_parts.undo->stack(); }
// The count is kept by the undo part, next to the stack that undoStackObject returns, so the two
// are read from the same owner.
int AnnotateScreen::newShapesWaitingForTests() const { return m_parts.undo->newShapesWaiting(); }
QLabel* AnnotateScreen::counter() const { return m_parts.toolbar->counter(); }
QLabel* AnnotateScreen::statusIcon() const { return m_parts.toolbar->statusIcon(); }
QLabel* AnnotateScreen::filteredTag() const { return m_parts.crumbs->filteredTag(); }
// This is the label that displays the size, not the size as numbers; coordinates below is a label
// in the same way.
QLabel* AnnotateScreen::imageSize() const { return m_parts.crumbs->imageSize(); }
QLabel* AnnotateScreen::coordinates() const { return m_parts.crumbs->coordinates(); }
wxTextButton* AnnotateScreen::imagesetCrumb() const { return m_parts.crumbs->imagesetCrumb(); }
wxTextButton* AnnotateScreen::imageCrumb() const { return m_parts.crumbs->imageCrumb(); }
wxTextButton* AnnotateScreen::zoomText() const { return m_parts.toolbar->zoomText(); }
QPushButton* AnnotateScreen::deleteImage() const { return m_parts.crumbs->deleteImage(); }
wxIconButton* AnnotateScreen::previousTool() const { return m_parts.toolbar->previousTool(); }
wxIconButton* AnnotateScreen::nextTool() const { return m_parts.toolbar->nextTool(); }
wxIconButton* AnnotateScreen::selectTool() const { return m_parts.toolbar->selectTool(); }
wxIconButton* AnnotateScreen::drawTool() const { return m_parts.toolbar->drawTool(); }
wxIconButton* AnnotateScreen::shapeTool() const { return m_parts.toolbar->shapeTool(); }
wxIconButton* AnnotateScreen::undoTool() const { return m_parts.toolbar->undoTool(); }
wxIconButton* AnnotateScreen::redoTool() const { return m_parts.toolbar->redoTool(); }
wxIconButton* AnnotateScreen::editPolygonTool() const { return m_parts.toolbar->editPolygonTool(); }
wxIconButton* AnnotateScreen::deleteNodeTool() const { return m_parts.toolbar->deleteNodeTool(); }
wxIconButton* AnnotateScreen::deleteWholeImageRoiTool() const { return m_parts.toolbar->deleteWholeImageRoiTool(); }
wxIconButton* AnnotateScreen::roiInfoTool() const { return m_parts.toolbar->roiInfoTool(); }
wxIconButton* AnnotateScreen::zoomMenuTool() const { return m_parts.toolbar->zoomMenuTool(); }
// The buttons for annotation sets are owned by the panels part, while the drawing and zoom tools
// above come from the toolbar.
wxIconButton* AnnotateScreen::addAnnotationSetTool() const { return m_parts.panels->addAnnotationSetTool(); }
wxIconButton* AnnotateScreen::annotationSetMenuTool() const { return m_parts.panels->annotationSetMenuTool(); }
wxIconButton* AnnotateScreen::deleteAnnotationSetTool() const { return m_parts.panels->deleteAnnotationSetTool(); }
wxToggleButton* AnnotateScreen::showAnnotationsToggle() const { return m_parts.panels->showAnnotationsToggle(); }
wxMenu* AnnotateScreen::shapeMenuWidget() const { return m_parts.toolbar->shapeMenu(); }
wxMenu* AnnotateScreen::zoomMenuWidget() const { return m_parts.toolbar->zoomMenu(); }
wxVirtualWizard* AnnotateScreen::newAnnotationSetWizardObject() const
{
    return m_parts.dialogs->newAnnotationSetWizard();
}
// Typed as a plain widget, so a caller that needs the page's own methods has to cast it.
QWidget* AnnotateScreen::newAnnotationSetPageObject() const
{
    return m_parts.dialogs->newAnnotationSetPage();
}
wxVirtualWizard* AnnotateScreen::importFromModelWizardObject() const { return m_parts.dialogs->importFromModelWizard(); }
wxVirtualWizard* AnnotateScreen::genAIInfoWizardObject() const { return m_parts.dialogs->genAIInfoWizard(); }
QWidget* AnnotateScreen::modelStepPage() const { return m_parts.dialogs->modelStep(); }
QWidget* AnnotateScreen::imagesetStepPage() const { return m_parts.dialogs->imagesetStep(); }
QLabel* AnnotateScreen::modelStepDimmer() const { return m_parts.dialogs->modelStepDimmer(); }
DialogMergeComponents* AnnotateScreen::mergeAnnotationSetsDialogObject() const
{
    return m_parts.dialogs->mergeAnnotationSetsDialog();
}
DialogMergeComponents* AnnotateScreen::mergeStatesDialogObject() const { return m_parts.dialogs->mergeStatesDialog(); }
wxFramelessDialog* AnnotateScreen::copyRoiDialogObject() const { return m_parts.dialogs->copyRoiDialog(); }
// The worker and the thread from workerThreadObject are both held by the jobs part. Returning
// QObject keeps the worker's class out of this interface.
QObject* AnnotateScreen::workerObject() const { return m_parts.jobs->worker(); }
QObject* AnnotateScreen::importClientObject() const { return m_parts.setMenu->importClient(); }
const std::vector<int>& AnnotateScreen::copyTargetImages() const { return m_parts.jobs->copyTargetImages(); }
// Read this together with pendingStateKey: both come from the actions part and describe the same
// unfinished step, the component and the key of a state.
const RoiGroupRecord* AnnotateScreen::pendingComponent() const { return m_parts.actions->pendingComponent(); }
const std::string& AnnotateScreen::pendingStateKey() const { return m_parts.actions->pendingStateKey(); }
IShape* AnnotateScreen::findShape(const std::string& key) const { return m_parts.canvas->findShape(key); }

// The runner is taken by value and moved on, so a caller that wants to keep its own passes a copy.
// It is stored apart from the one set by setActionQuestionForTests, so replacing one question
// leaves the other as it was.
void AnnotateScreen::setDeleteImageQuestionForTests(QuestionRunner runner)
{
    m_parts.dialogs->setDeleteImageRunner(std::move(runner));
}
void AnnotateScreen::setMenuRunnerForTests(MenuRunner runner) { m_parts.dialogs->setMenuRunner(std::move(runner)); }
void AnnotateScreen::setWizardRunnerForTests(WizardRunner runner)
{
    m_parts.dialogs->setWizardRunner(std::move(runner));
}
void AnnotateScreen::setDialogRunnerForTests(DialogRunner runner)
{
    m_parts.dialogs->setDialogRunner(std::move(runner));
}
// Ends up as the dialogs part's general question runner, despite the different name there.
void AnnotateScreen::setActionQuestionForTests(ActionQuestionRunner runner)
{
    m_parts.dialogs->setQuestionRunner(std::move(runner));
}

} // namespace oxel_train_gui
