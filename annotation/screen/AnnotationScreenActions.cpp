/*
 * Carries out the annotation screen's larger actions: creating, deleting, merging and importing
 * annotation sets, whole-image ROIs and copying a ROI to other images. setupActionConnections
 * builds the wizards and dialogs, starts a worker on its own thread and wires the signals. Wizards
 * run modally and their finished handlers do the storing, while long deletions and copies go to
 * the worker by signal and come back through completed or failed handlers. Between those steps
 * state travels in members such as pendingNewComponent, removingComponentKey and
 * copyTargetImageIds. Most actions lock the screen first, and where the worker takes over, the
 * lock stays until its reply.
 */
#include "annotation/screen/AnnotationScreen.h"
#include "annotation/screen/AnnotationScreenParts.h"

#include "annotation/canvas/AddNewComponent.h"
#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/GroupCommands.h"
#include "annotation/canvas/IShape.h"
#include "annotation/canvas/ImageCoordinates.h"
#include "annotation/canvas/RectangleItem.h"
#include "annotation/canvas/ScenePanels.h"
#include "annotation/screen/AnnotateWorker.h"
#include "annotation/screen/AnnotationActionRules.h"
#include "annotation/screen/AnnotationPickerSteps.h"
#include "annotation/screen/DialogGenAIInfo.h"
#include "annotation/screen/DialogMergeComponents.h"
#include "annotation/screen/RoiGroupModel.h"
#include "annotation/screen/RoiListModel.h"
#include "annotation/screen/RoiStateSelectionDialog.h"
#include "core/ColorPalette.h"
#include "core/LoginState.h"
#include "server/HttpClient.h"
#include "storage/Database.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"
#include "storage/StateRows.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxDialogQuestionBox.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxMenu.h"
#include "widgets/wxVirtualWizard.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QLabel>
#include <QStackedWidget>
#include <QTreeView>
#include <QUndoStack>

#include <algorithm>
#include <iostream>
#include <stdexcept>

// The annotation-set, state and import actions, the wizards and dialogs, and
// the worker jobs of the annotation screen.

namespace oxel_train_gui {

using namespace oxel_gui;
using rowaccess::owned;

namespace {

// Both tree models are read through this one role to get a row's key, so a model used with keyOf
// has to answer it with the key as a string.
constexpr int kKeyRole = Qt::UserRole;

// An invalid index gives an empty string, because its data is an empty QVariant. Callers can
// therefore pass an index without checking it, but must treat an empty key as no key.
std::string keyOf(const QModelIndex& index)
{
    return index.data(kKeyRole).toString().toStdString();
}

// Top-level row of the model whose key is key; -1 when absent.
int topRowOfKey(const QAbstractItemModel* model, const std::string& key)
{
    // An empty key is refused up front: a row that has no key also reads as empty, and would
    // otherwise be taken for a match.
    if (!model || key.empty())
        return -1;
    for (int row = 0; row < model->rowCount(); ++row)
        if (keyOf(model->index(row, 0)) == key)
            return row;
    return -1;
}

// Connects a signal the page may have, by its signature, to a slot or signal
// of the receiver; nothing when the page has no such signal.
void connectIfPresent(QObject* page, const char* signalSignature, QObject* receiver, const char* method,
                      Qt::ConnectionType type = Qt::AutoConnection)
{
    // Qt stores signatures in normalized form, without extra spaces or const references, so the
    // text has to be normalized before the lookup can match it.
    const QByteArray normalized = QMetaObject::normalizedSignature(signalSignature);
    if (page->metaObject()->indexOfSignal(normalized.constData()) < 0)
        return;
    // The leading "2" is the mark the SIGNAL macro puts before a signature, needed here because
    // the signature is only known as text. The method argument already carries its mark, since
    // callers pass it through SLOT or SIGNAL.
    QObject::connect(page, QByteArray("2" + normalized).constData(), receiver, method, type);
}

// A component with its states as one unit; none (nothing stored) on failure.
std::unique_ptr<RoiGroupRecord> addComponentWithStates(int imagesetId, const std::string& name,
                                                       const std::string& color,
                                                       const std::vector<std::pair<std::string, std::string>>& states)
{
    try {
        // Opened before the first insert, so the component and its states share one unit. Leaving
        // by an early return or an exception before release undoes what was written.
        rowaccess::AtomicScope scope;
        auto group = owned(addRoiGroup(imagesetId, name, color, false, false));
        if (!group)
            return nullptr;
        for (const auto& state : states) {
            auto record = owned(insertState(group->id, state.first, state.second));
            if (!record || record->id <= 0)
                return nullptr;  // the scope rolls the component back
        }
        // Has to come after the last state. Released earlier, a failing state would leave a
        // component stored with part of its states.
        scope.release();
        return group;
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        return nullptr;
    }
}

} // namespace

// Turns a lock signal into a call of a plain function. The string-based connect used for the model
// page needs a real slot on a QObject, which a lambda cannot offer.
LockRelay::LockRelay(QObject* parent, std::function<void(bool)> onLockChanged)
    : QObject(parent), m_onLockChanged(std::move(onLockChanged))
{
}

void LockRelay::onLock(bool lock)
{
    if (m_onLockChanged)
        m_onLockChanged(lock);
}

// Works on its own copy of the list. Duplicates are dropped with case taken into account, then the
// rest is sorted without regard to case, and the stable sort keeps names that differ only in case
// in their given order. For example b, A, b, a becomes b, A, a and then A, a, b.
QStringList sortedNewStateNames(QStringList names)
{
    names.removeDuplicates();
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

// The set buttons must exist before this runs, and the graphics scene too if its signals and the
// picker's are to be connected, because connectActionSignals looks at them once.
void AnnotateScreen::setupActionConnections()
{
    buildActionDialogs();
    setupWorker();
    connectActionSignals();
}

// ---------------------------------------------------------------------------
// Wizards and dialogs

void AnnotateScreen::buildActionDialogs()
{
    // One dialog class serves both merges, told apart by the last argument: 0 for whole annotation
    // sets and 1 for states. The matching open methods fill them with different calls, so the two
    // must not be swapped.
    mergeAnnotationSetsDialog = new DialogMergeComponents(this, 0);
    mergeStatesDialog = new DialogMergeComponents(this, 1);
    for (DialogMergeComponents* dialog : {mergeAnnotationSetsDialog, mergeStatesDialog}) {
        connect(dialog, &DialogMergeComponents::signalMergeIsDone, this, &AnnotateScreen::slotMergeDialogIsConfirmed);
        connect(dialog, &DialogMergeComponents::signalRequestLockScreen, this, &AnnotateScreen::signalRequestLockScreen);
        connect(dialog, qOverload<QString, bool, int, QString>(&DialogMergeComponents::signalDisplayNotification), this,
                qOverload<QString, bool, int, QString>(&AnnotateScreen::signalDisplayNotification));
        connect(dialog, &DialogMergeComponents::signalDisplayNotificationWithPercentage, this,
                &AnnotateScreen::signalDisplayNotificationWithPercentage);
    }

    // This dialog is shown with open, which returns at once, so the answer arrives through
    // accepted or rejected and not as a return value.
    copyRoiDialog = new wxFramelessDialog(*IconRegistry::instance()->importCirclePixmap(), QStringLiteral("Copying ROI"),
                                          QStringLiteral("This copying can not be reverted!"), this, false, true, true,
                                          nullptr);
    connect(copyRoiDialog, &QDialog::accepted, this, &AnnotateScreen::onCopyRoiToOtherImagesConfirmed);
    connect(copyRoiDialog, &QDialog::rejected, this, &AnnotateScreen::onCopyRoiToOtherImagesCancelled);

    newAnnotationSetWizard = new wxVirtualWizard(this);
    auto* newSetPage = new AddNewComponent(this);
    // Kept as a general widget pointer. onNewAnnotationSetFinished casts it back to
    // AddNewComponent without a check, so no other page type may be stored here.
    newAnnotationSetPage = newSetPage;
    newAnnotationSetWizard->addStep(newSetPage, QStringLiteral("Set Annotation Set Name and States"));
    newAnnotationSetWizard->setFinishButtonText(QStringLiteral("Create"));
    connect(newSetPage, &AddNewComponent::setNextButtonEnabled, newAnnotationSetWizard,
            &wxVirtualWizard::setNextButtonEnabled);
    connect(newAnnotationSetWizard, &wxVirtualWizard::finished, this, &AnnotateScreen::onNewAnnotationSetFinished);

    importFromModelWizard = new wxVirtualWizard(this);
    modelStep = makeModelPickerPage(this);
    importFromModelWizard->addStep(modelStep, QStringLiteral("Select Model"));
    importFromModelWizard->setFinishButtonText(QStringLiteral("Import"));
    modelDimmer = new QLabel(QStringLiteral(" "), importFromModelWizard);
    modelDimmer->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,160);"));
    modelDimmer->hide();
    // The picker page is handled without its concrete class, so its signals are looked up by
    // signature and a page that lacks one is simply left unconnected.
    connectIfPresent(modelStep, "setNextButtonEnabled(bool)", importFromModelWizard, SLOT(setNextButtonEnabled(bool)));
    connectIfPresent(modelStep, "signalDisplayNotification(QString,bool,int,QString)", this,
                     SIGNAL(signalDisplayNotification(QString,bool,int,QString)));
    connectIfPresent(modelStep, "signalDisplayNotificationWithPercentage(QString,QString,float,int)", this,
                     SIGNAL(signalDisplayNotificationWithPercentage(QString,QString,float,int)));
    // The dimmer covers the wizard while the page asks for a lock. The relay is created only when
    // the page has the signal, and the screen is its parent and so owns it.
    if (modelStep->metaObject()->indexOfSignal("lockParentWidget(bool)") >= 0) {
        // The label keeps the size the wizard had when the lock came.
        auto* relay = new LockRelay(this, [this](bool lock) {
            modelDimmer->setFixedSize(importFromModelWizard->width(), importFromModelWizard->height());
            modelDimmer->setVisible(lock);
            if (lock)
                modelDimmer->raise();
            // repaint draws at once instead of waiting for the event loop, so the dimming is
            // visible even if the page goes on with blocking work right after the signal.
            modelDimmer->repaint();
        });
        connect(modelStep, SIGNAL(lockParentWidget(bool)), relay, SLOT(onLock(bool)), Qt::DirectConnection);
    }
    // The direct connection runs the handler inside the wizard's emit, so the import request has
    // been sent before the wizard goes on.
    connect(importFromModelWizard, &wxVirtualWizard::finished, this, &AnnotateScreen::onImportFromModelFinished,
            Qt::DirectConnection);

    importFromImagesetWizard = new wxVirtualWizard(this);
    imagesetStep = makeImagesetPickerPage(this);
    imagesetStep->setFixedSize(570, 450);
    importFromImagesetWizard->addStep(imagesetStep, QStringLiteral("Select Imageset"));
    importFromImagesetWizard->setFinishButtonText(QStringLiteral("Import"));
    connectIfPresent(imagesetStep, "setNextButtonEnabled(bool)", importFromImagesetWizard,
                     SLOT(setNextButtonEnabled(bool)));
    connect(importFromImagesetWizard, &wxVirtualWizard::finished, this, &AnnotateScreen::onImportFromImagesetFinished,
            Qt::DirectConnection);

    // The guide only informs: its finished signal is not connected here, so closing it starts no
    // action.
    genAIInfoWizard = new wxVirtualWizard(this);
    auto* guide = new DialogGenAIInfo(this);
    genAIInfoPage = guide;
    genAIInfoWizard->addStep(guide, QStringLiteral("Annotate All Images to Generate Data"));
    genAIInfoWizard->setFinishButtonText(QStringLiteral("Close"));
    connect(guide, &DialogGenAIInfo::setNextButtonEnabled, genAIInfoWizard, &wxVirtualWizard::setNextButtonEnabled);
}

void AnnotateScreen::runGenAIInfoWizard()
{
    runWizard(genAIInfoWizard);
}

// onAddStateForShape reads the pending members as soon as this returns. A replacement runner
// therefore has to return only after the wizard's finished handler has had its chance to run.
void AnnotateScreen::runWizard(wxVirtualWizard* wizard)
{
    if (m_wizardRunner)
        m_wizardRunner(wizard);
    else
        wizard->run();
}

int AnnotateScreen::runDialog(DialogMergeComponents* dialog)
{
    return m_dialogRunner ? m_dialogRunner(dialog) : dialog->exec();
}

// Returns 1 when the user confirms; callers treat every other value as a refusal. A runner that
// has been set answers in place of the box, which is also what lets the flow go on without a
// window.
int AnnotateScreen::askAction(const QString& title, const QString& message)
{
    if (m_actionQuestion)
        return m_actionQuestion(title, message);
    wxDialogQuestionBox* box = wxDialogQuestionBox::instance();
    // The box is a shared instance, so it is placed anew before each run. With a screen 1200 wide
    // and a box 400 wide, x is 600 - 200 = 400, which centres it.
    box->move(width() / 2 - box->width() / 2, height() / 2 - box->height() / 2);
    return box->run(title, message, QStringLiteral("Delete"), QStringLiteral("Cancel"),
                    IconRegistry::instance()->signDeletePixmap());
}

// ---------------------------------------------------------------------------
// Worker

void AnnotateScreen::setupWorker()
{
    // Queued signals store their arguments until the other thread reads them, which needs the
    // types registered. This has to happen before signals with these types cross the threads.
    registerAnnotateWorkerTypes();
    qRegisterMetaType<QModelIndex>("QModelIndex");
    qRegisterMetaType<QRectF>("QRectF");

    // Created without a parent, since Qt refuses to move an object that has one to another thread.
    // Its lifetime is tied to the thread instead: when the thread finishes, deleteLater disposes
    // of it.
    auto* jobs = new AnnotateWorker();
    worker = jobs;
    jobs->moveToThread(&workerThread);
    connect(&workerThread, &QThread::finished, jobs, &QObject::deleteLater);

    // The copy goes to the images the confirmation counted, not to a position.
    connect(this, &AnnotateScreen::signalCopyRoiToOtherImagesConfirmed, this,
            [this](std::vector<std::string> list, QRectF rect, int imagesetId, int) {
                // The rectangle is shifted to image pixels here, on the screen's thread, because
                // that needs the scene. The trailing int of the confirmation is dropped, and the
                // target ids go along as an argument, so the worker does not reach into this
                // object.
                emit signalCopyRoisToImages(std::move(list), selectionInImagePixels(rect), imagesetId,
                                            copyTargetImageIds);
            });
    // The worker lives on another thread, so these three requests are queued and the emit returns
    // before the job has begun. Whatever depends on the outcome belongs in the completed and
    // failed handlers.
    connect(this, &AnnotateScreen::signalCopyRoisToImages, jobs, &AnnotateWorker::CopyRoiToOtherImagesConfirmed);
    connect(this, &AnnotateScreen::signalRemoveComponentRois, jobs, &AnnotateWorker::RemoveComponentRois);
    connect(this, &AnnotateScreen::signalRemoveStateRois, jobs, &AnnotateWorker::RemoveStateRois);

    connect(jobs, &AnnotateWorker::signalRequestLockScreen, this, &AnnotateScreen::signalRequestLockScreen);
    connect(jobs, qOverload<QString, bool, int, QString>(&AnnotateWorker::signalDisplayNotification), this,
            qOverload<QString, bool, int, QString>(&AnnotateScreen::signalDisplayNotification), Qt::QueuedConnection);
    connect(jobs, &AnnotateWorker::signalDisplayNotificationWithPercentage, this,
            &AnnotateScreen::signalDisplayNotificationWithPercentage, Qt::QueuedConnection);
    connect(jobs, &AnnotateWorker::signalHideNotification, this, &AnnotateScreen::signalHideNotification,
            Qt::QueuedConnection);
    // The replies run on the screen's own thread, which is what allows their handlers to change
    // models, views and the undo stack.
    connect(jobs, &AnnotateWorker::signalRemoveStateRoisCompleted, this, &AnnotateScreen::onRemoveStateRoisCompleted);
    connect(jobs, &AnnotateWorker::signalRemoveStateRoisFailed, this, &AnnotateScreen::onRemoveStateRoisFailed);
    connect(jobs, &AnnotateWorker::signalRemoveComponentRoisCompleted, this,
            &AnnotateScreen::onRemoveComponentRoisCompleted);
    connect(jobs, &AnnotateWorker::signalRemoveComponentRoisFailed, this,
            &AnnotateScreen::onRemoveComponentRoisFailed);
    // Started last, when the requests and the replies are both connected.
    workerThread.start(QThread::InheritPriority);
}

// Sends the parent's key and not its index, since a model index may no longer be valid when the
// reply comes. The row goes along as a fallback for onRemoveStateRoisCompleted.
void AnnotateScreen::requestRemoveStateRois(QModelIndex parent, std::string state_key, int row)
{
    emit signalRemoveStateRois(keyOf(parent), state_key, row);
}

// ---------------------------------------------------------------------------
// Signals of the panels, the canvas and the state picker

void AnnotateScreen::connectActionSignals()
{
    connect(addAnnotationSetButton, &QPushButton::clicked, this, &AnnotateScreen::onAddAnnotationSetClicked);
    connect(deleteAnnotationSetButton, &QPushButton::clicked, this, &AnnotateScreen::onDeleteAnnotationSetClicked);
    connect(annotationSetMenuButton, &QPushButton::clicked, this, &AnnotateScreen::onAnnotationSetMenuClicked);
    // Without a scene the three buttons still work, but the whole-image and picker signals stay
    // unconnected.
    if (!graphicsScene)
        return;
    connect(graphicsScene, &GraphicsScene::wholeImageRoiSet, this, &AnnotateScreen::onWholeImageRoiSet);
    connect(graphicsScene, &GraphicsScene::signalWholeImageDeleted, this, &AnnotateScreen::slotWholeroiDeleted);
    IRoiStatePicker* pickerPanel = graphicsScene->roiStateSelectionDialog();
    // The scene knows its picker through an interface that does not offer these signals, so the
    // cast finds the concrete dialog. Another implementation of the interface is left alone.
    auto* picker = pickerPanel ? dynamic_cast<RoiStateSelectionDialog*>(pickerPanel) : nullptr;
    if (!picker)
        return;
    connect(picker, &RoiStateSelectionDialog::addStateClicked, this, &AnnotateScreen::onAddStateForShape);
    connect(picker, &RoiStateSelectionDialog::updateRoiList, this, &AnnotateScreen::onUpdateRoiList);
    connect(picker, &RoiStateSelectionDialog::copyToOtherImagesClicked, this, &AnnotateScreen::showCopyRoiDialog);
}

QRectF AnnotateScreen::selectionInImagePixels(const QRectF& sceneRect) const
{
    // The scene's selection rectangle is in scene units, centred on the
    // picture; the pictures it is compared with are measured from their corner.
    if (!graphicsScene)
        return sceneRect;
    // Half the picture's size is added to the position and the size is kept. If half is (400,
    // 300), a rectangle at (-100, -50) measuring 200 by 100 moves to (300, 250) and still measures
    // 200 by 100.
    const QPoint half = imageHalfSize(nullptr, graphicsScene);
    return sceneRect.translated(half.x(), half.y());
}

// Gates adding, deleting and the set menu. With no active imageset it is false, so those actions
// are not refused on this ground.
bool AnnotateScreen::isGenAIImageset() const
{
    return activeImageset && (activeImageset->usage_type == 1 || activeImageset->usage_type == 2);
}

void AnnotateScreen::expandRoiList()
{
    if (!roiListTree)
        return;
    roiListTree->viewport()->update();
    roiListTree->expandAll();
}

// ---------------------------------------------------------------------------
// New annotation set

void AnnotateScreen::onAddAnnotationSetClicked()
{
    if (isGenAIImageset()) {
        emit signalDisplayNotification(QStringLiteral("You cannot add new annotation sets in a GenAI dataset"), false,
                                       2000, QString());
        return;
    }
    // The wizard runs between the two lock signals. The new set itself is made by
    // onNewAnnotationSetFinished, which is called from the wizard, so a cancelled run just lifts
    // the lock again.
    emit signalRequestLockScreen(true);
    runWizard(newAnnotationSetWizard);
    emit signalRequestLockScreen(false);
}

// Creates the set in the model, mirrors it in the ROI list, records it for undo and then adds its
// states. The results are left in pendingNewComponent and pendingNewStateKey, from which
// onAddStateForShape picks them up.
void AnnotateScreen::onNewAnnotationSetFinished()
{
    auto* page = static_cast<AddNewComponent*>(newAnnotationSetPage);
    const QString name = page->componentName();
    const QStringList states = sortedNewStateNames(page->selectedStates());
    if (!roiGroupModel)
        return;
    RoiGroupRecord* created = roiGroupModel->appendComponent(name.toStdString());
    // On failure both pending members are cleared, so that onAddStateForShape does not give a
    // shape the set from an earlier run.
    if (!created) {
        pendingNewComponent.reset();
        pendingNewStateKey.clear();
        return;
    }
    // A copy is kept so that later changes inside the model cannot leave this member pointing at a
    // record that is gone.
    pendingNewComponent = std::make_unique<RoiGroupRecord>(*created);
    // Relies on appendComponent putting the new set at the end. The same row number then places it
    // in the ROI list.
    const int row = roiGroupModel->rowCount() - 1;
    if (statesTree)
        statesTree->openPersistentEditor(roiGroupModel->index(row, 2));
    if (roiListModel)
        roiListModel->insertComponent(*pendingNewComponent, row);

    annotationLog("AddGroupCommand starts");
    // push takes ownership of the command and calls its redo straight away, so this happens once
    // the set exists in the models.
    undoStack->push(new AddGroupCommand(pendingNewComponent->key));

    std::vector<std::string> keys;
    for (const QString& state : states)
        keys.push_back(onNewRoiStateAdded(roiGroupModel->index(row, 0), state, false));
    // The first state in sorted order becomes the one for a waiting shape: entering b and A gives
    // A. A set without states leaves the key empty, and onAddStateForShape then stops before
    // touching the shape.
    pendingNewStateKey = keys.empty() ? std::string() : keys.front();
}

// Lets the user create a set from the picker and gives the shape the set's first state. A shape
// without a ROI gets a new one, while an existing ROI is moved to the new set, and both cases
// report the earlier state for undo.
void AnnotateScreen::onAddStateForShape(IShape* item)
{
    if (!activeImage || !item)
        return;
    emit signalRequestLockScreen(true);
    runWizard(newAnnotationSetWizard);
    emit signalRequestLockScreen(false);
    if (!pendingNewComponent || pendingNewStateKey.empty())
        return;

    try {
        // Only the whole-image rectangle itself becomes a whole-image ROI.
        const bool wholeImage = graphicsScene && graphicsScene->wholeImageItem() &&
                                static_cast<QGraphicsItem*>(graphicsScene->wholeImageItem()) ==
                                    static_cast<QGraphicsItem*>(item);
        // Read back from storage by key, because the steps below need the ids of the state and of
        // its set as well as the colour.
        auto state = owned(selectStateByKey(pendingNewStateKey));
        if (state) {
            std::string key = item->roiKey();
            bool created = false;
            if (key.empty()) {
                if (auto group = owned(selectRoiGroupByKey(pendingNewComponent->key))) {
                    // The ROI, its geometry and its link go in as one unit.
                    key = item->createRoi(group->id, activeImage->id, wholeImage, wholeImage, state->id);
                    // An empty key from createRoi means no ROI was made. created then stays false
                    // and the lookup below is left to find nothing.
                    created = !key.empty();
                }
            }
            if (auto roi = owned(findRoiByKey(key))) {
                std::string oldGroup;
                // -1 stands for no earlier state. It remains for a new ROI and for one without a
                // state link, so undo can tell these from a change of state.
                int oldState = -1;
                if (created) {
                    oldGroup = pendingNewComponent->key;
                } else {
                    // The old set's key has to be read before roi_group_id is overwritten a few
                    // lines below, or undo would be told the new set as the old one.
                    if (auto group = owned(selectRoiGroupById(roi->roi_group_id)))
                        oldGroup = group->key;
                    // Moving the ROI and changing its link belong together. If only one were
                    // stored, the ROI would sit in one set and carry a state of another.
                    rowaccess::AtomicScope scope;
                    roi->roi_group_id = state->group_id;
                    updateRoi(roi.get());
                    if (auto link = owned(selectRoiStateOfRoi(roi->id))) {
                        oldState = link->state_id;
                        link->state_id = state->id;
                        updateRoiState(link.get());
                    } else if (!insertRoiState(roi->id, state->id)) {
                        // Throwing leaves the scope unreleased, so the ROI's move to the new set
                        // is undone as well. The handler at the end of the method then logs the
                        // message.
                        throw std::runtime_error("The state link could not be written");
                    }
                    if (wholeImage) {
                        roi->is_whole_image_roi = true;
                        roi->is_locked = true;
                        updateRoi(roi.get());
                    }
                    scope.release();
                }
                // When the ROI already had this state there is nothing to undo, so no command is
                // added. The picker's signal is emitted from here, so that this change takes the
                // same undo path as one made in the picker.
                if (oldState != state->id && graphicsScene) {
                    IRoiStatePicker* panel = graphicsScene->roiStateSelectionDialog();
                    if (auto* picker = panel ? dynamic_cast<RoiStateSelectionDialog*>(panel) : nullptr)
                        emit picker->addUndoCommand(item, oldGroup, oldState);
                }
                if (roiListModel)
                    roiListModel->reload();
                expandRoiList();
            }
            // The colour is applied whether or not a ROI row was found above. Alpha 128 of 255 is
            // about half, which keeps the picture visible through the shape.
            QColor color(QString::fromStdString(state->state_color));
            color.setAlpha(128);
            item->setColor(color);
            item->sendChangesToBackend();
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    // Cleared on success and after an exception alike, so the next shape does not inherit this
    // set.
    pendingNewComponent.reset();
    pendingNewStateKey.clear();
}

// ---------------------------------------------------------------------------
// Delete annotation set

void AnnotateScreen::onDeleteAnnotationSetClicked()
{
    if (isGenAIImageset()) {
        emit signalDisplayNotification(QStringLiteral("You cannot delete the annotation set in a GenAI dataset"), false,
                                       2000, QString());
        return;
    }
    if (!statesTree || !statesTree->selectionModel() || statesTree->selectionModel()->selectedIndexes().isEmpty())
        return;
    // Asked before the screen is locked, so a refusal can return with nothing to restore.
    if (askAction(QStringLiteral("Are you sure?"),
                  QStringLiteral("All the ROIs assigned to this component will also be deleted")) != 1)
        return;
    emit signalRequestLockScreen(true);
    // Lets the lock reach the window before the deletion keeps this thread busy.
    QApplication::processEvents();
    // Copy mode is left before the shapes go, so it does not go on while the shapes of the set are
    // being removed.
    if (graphicsScene && graphicsScene->currentOperation() == CopyMode) {
        graphicsScene->setOperation(1, -1);
        update();
    }
    try {
        const std::string key = keyOf(statesTree->selectionModel()->selectedIndexes().first());
        // A second question, asked only for the set made from the latest prediction. The lock is
        // already on by now, so a refusal has to lift it before returning.
        if (!latestPredictionGroupKey.empty() && key == latestPredictionGroupKey &&
            askAction(QStringLiteral("Prediction Data"),
                      QStringLiteral("This set is created from the latest prediction. You will lose the latest "
                                     "prediction data")) != 1) {
            emit signalRequestLockScreen(false);
            return;
        }
        // On the normal path the lock stays on after this call. onRemoveComponentRoisCompleted or
        // onRemoveComponentRoisFailed lifts it once the worker has replied.
        deleteAnnotationSet(key);
    } catch (const std::exception& e) {
        const char* what = e.what();
        std::cout << (what && *what ? what : "Unknown exception") << std::endl;
        emit signalHideNotification();
        emit signalRequestLockScreen(false);
    }
}

// Takes the shapes off the canvas at once and leaves the stored ROIs to the worker. The rows in
// the two models stay until the worker reports success, so a failure has only the canvas and the
// undo stack to put right.
void AnnotateScreen::deleteAnnotationSet(const std::string& key)
{
    annotationLog("DeleteGroupCommand starts");
    emit signalDisplayNotification(QStringLiteral("Deleting Annotation Set..."), true, -1, QString());
    QApplication::processEvents();
    removingComponentKey = key;
    // Pushed while the shapes are still in the scene, before the loop below takes them out. The
    // failure handler recognises this command by its text, delete_group.
    undoStack->push(new DeleteGroupCommand(graphicsScene, key));
    if (graphicsScene) {
        // items returns a list of its own, so removing shapes from the scene during the loop does
        // not disturb it.
        for (QGraphicsItem* item : graphicsScene->items()) {
            auto* shape = item->type() == IShape::Type ? dynamic_cast<IShape*>(item) : nullptr;
            if (!shape)
                continue;
            const std::string group = shape->groupKey();
            // A shape without a set reports an empty key and is kept, even if the key to delete
            // were empty too.
            if (group.empty() || group != key)
                continue;
            graphicsScene->removeShape(item, false);
            graphicsScene->update();
            QApplication::processEvents();
        }
    }
    emit signalRemoveComponentRois(key);
    QApplication::processEvents();
}

void AnnotateScreen::onRemoveComponentRoisCompleted()
{
    // The removed component is found by its key: the tree's selection may
    // have changed while the worker ran.
    const int row = topRowOfKey(roiGroupModel, removingComponentKey);
    if (row < 0) {
        qDebug() << "signalRemoveComponentRoisCompleted selectedIndexes.size()==0 - why??";
    } else {
        roiGroupModel->removeComponentRow(roiGroupModel->index(row, 0));
        // The rows after the removed one have moved up, so their editors in column 2 are opened
        // again. With four sets and row 1 removed, rows 1 and 2 are handled and row 0 is left as
        // it was.
        for (int r = row; r < roiGroupModel->rowCount(); ++r)
            statesTree->openPersistentEditor(roiGroupModel->index(r, 2));
        if (roiListModel) {
            // Looked up separately by key, because the ROI list need not have the set in the same
            // row as the states tree.
            const int listRow = topRowOfKey(roiListModel, removingComponentKey);
            if (listRow >= 0)
                roiListModel->removeComponent(roiListModel->index(listRow, 0));
        }
    }
    // Cleared only after both lookups, which depend on it.
    removingComponentKey.clear();
    loadActiveImage();
    if (roiListModel)
        roiListModel->reload();
    expandRoiList();
    emit signalRequestLockScreen(false);
    emit signalHideNotification();
}

void AnnotateScreen::onRemoveComponentRoisFailed(QString message)
{
    // Nothing was deleted: the pushed command has nothing to undo but
    // putting the shapes back.
    removingComponentKey.clear();
    // index is the position after the last executed command, so index - 1 is the newest one in
    // effect; if everything has been undone that is -1, for which the stack returns null. The text
    // check keeps some other command from being undone by mistake.
    if (undoStack->count() > 0 && undoStack->command(undoStack->index() - 1) &&
        undoStack->command(undoStack->index() - 1)->text() == QStringLiteral("delete_group"))
        undoStack->undo();
    emit signalHideNotification();
    emit signalRequestLockScreen(false);
    // Sent after the hide signal, so that the hide clears the progress message and not this one.
    emit signalDisplayNotification(message, false, 2000, QString());
    loadActiveImage();
}

void AnnotateScreen::onRemoveStateRoisCompleted(std::string component_key, std::string state_key, int row)
{
    const int parentRow = topRowOfKey(roiGroupModel, component_key);
    if (parentRow >= 0) {
        const QModelIndex parent = roiGroupModel->index(parentRow, 0);
        // The state's row now, by key; the row given at the request is the fallback.
        int stateRow = -1;
        for (int r = 0; r < roiGroupModel->rowCount(parent); ++r)
            if (keyOf(roiGroupModel->index(r, 0, parent)) == state_key)
                stateRow = r;
        // The row from the request is used only if it is still in range and has no key. A row with
        // a different key is another state that has moved there, and must not be removed.
        if (stateRow < 0 && row >= 0 && row < roiGroupModel->rowCount(parent) &&
            keyOf(roiGroupModel->index(row, 0, parent)).empty())
            stateRow = row;
        if (stateRow >= 0)
            roiGroupModel->removeRows(stateRow, 1, parent);
        // Opens the editors in column 2 for all remaining states of the set, not just those below
        // the removed row.
        for (int r = 0; r < roiGroupModel->rowCount(parent); ++r)
            statesTree->openPersistentEditor(roiGroupModel->index(r, 2, parent));
    }
    emit signalRequestLockScreen(false);
    emit signalHideNotification();
    loadActiveImage();
}

void AnnotateScreen::onRemoveStateRoisFailed(QString message)
{
    // Works like the failure of a set deletion: the newest command in effect is undone only if its
    // text says it is a state deletion.
    if (undoStack->count() > 0 && undoStack->command(undoStack->index() - 1) &&
        undoStack->command(undoStack->index() - 1)->text() == QStringLiteral("delete_state"))
        undoStack->undo();
    emit signalRequestLockScreen(false);
    emit signalHideNotification();
    emit signalDisplayNotification(message, false, 2000, QString());
    loadActiveImage();
}

// ---------------------------------------------------------------------------
// ROI LIST and hidden components

void AnnotateScreen::onUpdateRoiList()
{
    if (!roiListModel)
        return;
    roiListModel->reload();
    expandRoiList();
    // Prefers the model the tree really shows, which may differ from the list model, for instance
    // when a proxy sits between them. Without a tree the list model is used directly.
    QAbstractItemModel* model = roiListTree ? roiListTree->model() : roiListModel;
    if (!model)
        return;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString key = model->index(row, 0).data(kKeyRole).toString();
        // Applies the hidden components again after the reload. The cell in column 2 is set to
        // false and onRoiGroupVisibilityChanged is called with the same key, so the list and the
        // screen agree. A model with another number of columns is skipped.
        if (hiddenComponentKeys.contains(key) && model->columnCount() == 3) {
            model->setData(model->index(row, 2), false);
            onRoiGroupVisibilityChanged(key, false);
        }
    }
}

// ---------------------------------------------------------------------------
// Annotation-set menu, merging and imports

void AnnotateScreen::restoreAnnotationSetMenuButton()
{
    annotationSetMenuButton->setIcon(*IconRegistry::instance()->chevronRightIcon());
    annotationSetMenuButton->setChecked(false);
}

void AnnotateScreen::onAnnotationSetMenuClicked(bool checked)
{
    // The button is checkable, so clicked also fires when it is switched off, and that click must
    // not open the menu.
    if (!checked)
        return;
    if (isGenAIImageset()) {
        restoreAnnotationSetMenuButton();
        emit signalDisplayNotification(QStringLiteral("You cannot edit annotation states in a GenAI dataset"), false,
                                       2000, QString());
        return;
    }
    const int choice = runMenu(annotationSetMenu, QCursor::pos());
    // The handled entries have the numbers 0, 2, 4 and 6. Any other result, such as a menu closed
    // without a choice, just restores the button.
    switch (choice) {
    case 0:
        openMergeAnnotationSets();
        break;
    case 2:
        openMergeStates();
        break;
    case 4:
        emit signalRequestLockScreen(true);
        // Set before the wizard runs, so that the picker is used for importing states and not for
        // fine-tuning.
        modelPickerForFineTuning = false;
        runWizard(importFromModelWizard);
        emit signalRequestLockScreen(false);
        break;
    case 6:
        emit signalRequestLockScreen(true);
        runWizard(importFromImagesetWizard);
        emit signalRequestLockScreen(false);
        break;
    default:
        break;
    }
    restoreAnnotationSetMenuButton();
}

void AnnotateScreen::openMergeAnnotationSets()
{
    // This method does not lift the lock itself. That is left to slotMergeDialogIsConfirmed and to
    // the dialog's own lock signal, which buildActionDialogs forwards.
    emit signalRequestLockScreen(true);
    // The dialog is reused, so the sets of the previous opening must go before new ones are added.
    mergeAnnotationSetsDialog->reset();
    // The shown image decides the imageset. Without an image the active imageset is used, and
    // without either the id is 0.
    const int imagesetId = activeImage ? activeImage->imageset_id : (activeImageset ? activeImageset->id : 0);
    try {
        for (const auto& group : owned(selectRoiGroupsOfImageset(imagesetId))) {
            if (group->hide)
                continue;
            mergeAnnotationSetsDialog->addAnnotationSet(QString::fromStdString(group->name), countRoisOfRoiGroup(group->id),
                                                        false, group->id);
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    mergeAnnotationSetsDialog->setImagesetId(imagesetId);
    runDialog(mergeAnnotationSetsDialog);
}

void AnnotateScreen::openMergeStates()
{
    emit signalRequestLockScreen(true);
    mergeStatesDialog->reset();
    const int imagesetId = activeImage ? activeImage->imageset_id : (activeImageset ? activeImageset->id : 0);
    try {
        for (const auto& group : owned(selectRoiGroupsOfImageset(imagesetId))) {
            if (group->hide)
                continue;
            std::vector<StateRecord> states;
            // The states are copied by value because the records read here are released when this
            // inner loop ends, while the dialog needs them longer.
            for (const auto& state : owned(selectStatesOfRoiGroup(group->id)))
                states.push_back(*state);
            // A set without states has nothing to merge and is not offered.
            if (!states.empty())
                mergeStatesDialog->addAnnotationSetStates(QString::fromStdString(group->name), std::move(states));
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    mergeStatesDialog->setImagesetId(imagesetId);
    runDialog(mergeStatesDialog);
}

void AnnotateScreen::slotMergeDialogIsConfirmed()
{
    emit signalRequestLockScreen(false);
    emit signalDisplayNotification(QStringLiteral("Merge is successful"), false, 2000, QString());
    // The merge has changed stored data, so the image is loaded again to show the merged sets and
    // states.
    loadActiveImage();
}

void AnnotateScreen::onImportFromModelFinished()
{
    // Created on the first import and then kept. Because the connections are made inside this
    // block, each answer reaches its handler once, however many imports have run.
    if (!importClient) {
        // One client for every import of this screen.
        auto* client = new Http::HttpConnectionManager();
        // With the screen as parent, the client is destroyed together with it.
        client->setParent(this);
        importClient = client;
        connect(client, &Http::HttpConnectionManager::SignalErrorOccured, this, [this](const std::string& msg) {
            emit signalDisplayNotification(QString::fromStdString(msg), false, 2000, QString());
        });
        connect(client, &Http::HttpConnectionManager::SignalGetStateColorsFromModelCompleted, this,
                &AnnotateScreen::onStateColorsFromModel);
    }
    auto* client = static_cast<Http::HttpConnectionManager*>(importClient);
    client->SetMainServerUrl();
    emit signalDisplayNotification(QStringLiteral("Import States"), true, 5000, QString());
    // The answer is not available when this returns; it comes back through onStateColorsFromModel.
    // The picked model's name and type are read again there, so they have to stay unchanged until
    // then.
    client->SendRequest(88, QByteArray::fromStdString(pickedModelKey), QByteArray::fromStdString(LoginState.token));
}

// The map goes from state name to colour. The set takes the picked model's name and a colour from
// the shared palette, while the states keep the colours they came with.
void AnnotateScreen::onStateColorsFromModel(const QMap<QString, QString>& colors)
{
    if (pickedModelType == "anomaly_detection") {
        emit signalDisplayNotification(QStringLiteral("Cannot import from an anomaly model"), false, 2000, QString());
        return;
    }
    if (!activeImageset || pickedModelName.empty() || colors.isEmpty()) {
        emit signalDisplayNotification(QStringLiteral("Importing Failed"), false, 2000, QString());
        return;
    }
    const std::string color = sharedColorPalette().nextColor().name().toStdString();
    std::vector<std::pair<std::string, std::string>> states;
    // QMap iterates in key order, so the states are stored sorted by name.
    for (auto it = colors.constBegin(); it != colors.constEnd(); ++it)
        states.emplace_back(it.key().toStdString(), it.value().toStdString());
    if (addComponentWithStates(activeImageset->id, pickedModelName, color, states))
        loadActiveImage();
}

void AnnotateScreen::onImportFromImagesetFinished()
{
    if (!activeImageset) {
        emit signalDisplayNotification(QStringLiteral("Importing Failed"), false, 2000, QString());
        return;
    }
    // Taken once, before the loop, so all sets from one import share a colour. Their states keep
    // their own.
    const std::string color = sharedColorPalette().nextColor().name().toStdString();
    try {
        const auto groups = owned(selectRoiGroupsOfImageset(pickedImageset.id));
        if (groups.empty()) {
            emit signalDisplayNotification(QStringLiteral("No Annotation Set to Import"), false, 2000, QString());
            return;
        }
        for (const auto& group : groups) {
            if (group->hide)
                continue;
            std::vector<std::pair<std::string, std::string>> states;
            for (const auto& state : owned(selectStatesOfRoiGroup(group->id)))
                states.emplace_back(state->name, state->state_color);
            // Each set is a unit of its own. If the second of three fails, the first stays stored,
            // the second leaves nothing and the third is not tried.
            if (!addComponentWithStates(activeImageset->id, group->name, color, states))
                return;  // the sets made so far stay; no reload
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        return;
    }
    loadActiveImage();
}

// ---------------------------------------------------------------------------
// Whole-image ROI

void AnnotateScreen::onWholeImageRoiSet(bool state)
{
    // Only a whole-image ROI being set matters here; its removal is handled by
    // slotWholeroiDeleted.
    if (!state)
        return;
    deleteWholeImageRoiButton->setEnabled(true);
    emit signalDisplayNotification(QStringLiteral("Whole Image ROI is added"), false, 2000, QString());
}

void AnnotateScreen::slotWholeroiAdded()
{
    onWholeImageRoiSet(true);
}

void AnnotateScreen::slotWholeroiDeleted()
{
    deleteWholeImageRoiButton->setEnabled(false);
    // Goes back to the selection tool, since the whole-image ROI that was being worked on no
    // longer exists.
    selectButton->setChecked(true);
    emit signalDisplayNotification(QStringLiteral("Whole Image ROI is deleted"), false, 2000, QString());
}

// ---------------------------------------------------------------------------
// Copy confirmation

void AnnotateScreen::showCopyRoiDialog()
{
    const int n = static_cast<int>(imageList.size());
    // The shown image counts as one of the list, so at least two are needed to have a target.
    if (n <= 1) {
        emit signalDisplayNotification(QStringLiteral("There are no any other image"), false, 2000, QString());
        return;
    }
    emit signalRequestLockScreen(true);
    // Converted to image pixels so that it can be compared with picture sizes. Without a scene the
    // rectangle is empty.
    const QRectF selection =
        selectionInImagePixels(graphicsScene ? graphicsScene->selectedItemsBoundingRect() : QRectF());
    const int shownId = activeImage ? activeImage->id : -1;
    // The confirmation and the job use the same images: the navigation list
    // (the filtered one while a filter is active) without the shown image.
    copyTargetImageIds.clear();
    int tooSmall = 0;
    int lastShown = -1;
    for (int j = 0; j < n; ++j) {
        const ImageRecord& image = imageList[j];
        // The shown image is recognised by its id, which holds even if its position in the list
        // has changed. Only when there is no shown image does the current position decide.
        const bool shown = shownId >= 0 ? image.id == shownId : j == currentIndex;
        if (!shown) {
            copyTargetImageIds.push_back(image.id);
            // A picture too small for the selection is counted for the message but stays among the
            // targets, so the count does not shorten the list.
            if (!selectionFitsPicture(selection, pictureSizeOf(image.path)))
                ++tooSmall;
        }
        const int v = static_cast<int>(float(j) / float(n) * 100.0f);
        // Progress is sent only when the whole percentage changes. With 8 images, index 3 gives
        // 37.5, cut to 37; with 400 images, indexes 0 to 3 all give 0 and send one update, which
        // saves running the event loop for each image.
        if (v != lastShown) {
            emit signalDisplayNotificationWithPercentage(QStringLiteral("Preparing for Copying..."), QString(),
                                                         float(v) / 100.0f, 2);
            QApplication::processEvents();
            lastShown = v;
        }
    }
    copyRoiDialog->setMessage(copyRoiConfirmationText(n, static_cast<int>(copyTargetImageIds.size()), tooSmall));
    emit signalHideNotification();
    QApplication::processEvents();
    // Returns at once with the screen still locked. onCopyRoiToOtherImagesConfirmed or
    // onCopyRoiToOtherImagesCancelled takes over when the user answers, and copyTargetImageIds
    // must stay as it is until then.
    copyRoiDialog->open();
}

} // namespace oxel_train_gui
