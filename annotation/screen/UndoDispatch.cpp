/*
 * Ties the canvas, the toolbar and the state picker to one undo stack. An edit signalled by the
 * scene or the picker is wrapped in a command and pushed, while undo and redo both pass through
 * run(), which picks the screen refresh from the command's text. Newly drawn shapes follow a
 * second path: those without a ROI key are queued, the event filter watches for the picker hiding
 * and the mouse being released, and settleNewShapes then drops the shapes that still have no key.
 * shutdown() ends both paths and leaves m_stack null.
 */
#include "annotation/screen/UndoDispatch.h"
#include "annotation/screen/AnnotationParts.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/GroupCommands.h"
#include "annotation/canvas/RectangleItem.h"
#include "annotation/canvas/ScenePanels.h"
#include "annotation/canvas/CommandFeedback.h"
#include "annotation/canvas/ShapeCommands.h"
#include "annotation/screen/AnnotationCanvas.h"
#include "annotation/screen/AnnotationJobs.h"
#include "annotation/screen/AnnotationNotices.h"
#include "annotation/screen/AnnotationPanels.h"
#include "annotation/screen/AnnotationToolbar.h"
#include "annotation/screen/ImageNavigator.h"
#include "annotation/screen/RoiStateSelectionDialog.h"
#include "widgets/wxIconButton.h"
#include "core/KillPoint.h"
#include "storage/RowAccess.h"
#include "storage/StoreFaults.h"

#include <sqlite3.h>
#include <iostream>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeView>
#include <QUndoCommand>
#include <QUndoStack>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

// What a command's text asks of the screen after it ran.
struct Refresh
{
    // Shows a notice and locks the screen while the command runs.
    bool busy = false;
    bool panels = false;
    // Rebuilds the panels through reloadModels; if that finds no imageset, the recolouring is
    // skipped too.
    bool models = false;
    bool recolour = false;
    // Read only together with recolour: add_state recolours on redo alone, delete_state in both
    // directions.
    bool recolourOnUndo = false;
};

// The texts must match those the commands set on themselves. An unknown text leaves every flag
// false, so the stack still steps but nothing is refreshed here.
Refresh refreshFor(const QString& text)
{
    Refresh r;
    if (text == QLatin1String("group_rename") || text == QLatin1String("state_rename")
        || text == QLatin1String("color_change")) {
        r.panels = true;
    } else if (text == QLatin1String("add_group") || text == QLatin1String("add_state")) {
        r.models = true;
        r.recolour = true;
    } else if (text == QLatin1String("state_color") || text == QLatin1String("delete_state")) {
        r.panels = true;
        r.models = true;
        r.recolour = true;
        r.recolourOnUndo = true;
    } else if (text == QLatin1String("delete_group")) {
        r.busy = true;
        r.models = true;
    } else if (text == QLatin1String("shape_move") || text == QLatin1String("delete_roi")) {
        r.busy = true;
    }
    return r;
}

} // namespace

// parts is kept by reference, so it must outlive this object. Its toolbar and canvas are used at
// once and must already be built.
UndoDispatch::UndoDispatch(const AnnotationParts& parts, QObject* parent) : QObject(parent), m_parts(parts)
{
    // The stack is a child of the host widget, not of this object. shutdown() can still delete it
    // early, because a deleted QObject leaves its parent's child list.
    m_stack = new QUndoStack(m_parts.host);
    m_parts.toolbar->connectUndoStack(m_stack);
    connect(m_parts.toolbar->undoTool(), &QPushButton::clicked, this, &UndoDispatch::undo);
    connect(m_parts.toolbar->redoTool(), &QPushButton::clicked, this, &UndoDispatch::redo);

    GraphicsScene* scene = m_parts.canvas->scene();
    connect(scene, &GraphicsScene::itemWktChange, this,
            [this](QList<QGraphicsItem*> items, std::map<std::string, std::string> oldWkt) {
                pushShapeChange(items, oldWkt);
            });
    connect(scene, &GraphicsScene::polygonNodeCommand, this,
            [this](IShape* item, std::string oldWkt) { pushPolygonNode(item, oldWkt); });
    connect(scene, &GraphicsScene::newItemAdded, this, &UndoDispatch::onNewItemAdded);
    connect(scene, &GraphicsScene::deleteSelectedItems, this, &UndoDispatch::deleteSelectedShapes);
    connect(scene, &GraphicsScene::clearUndoRedoStack, this, &UndoDispatch::clear);
    connect(scene, &GraphicsScene::clearUndoStack, this, &UndoDispatch::clear);
    // Without a picker, state changes are not recorded and no Hide event starts a settle.
    if (RoiStateSelectionDialog* picker = m_parts.canvas->statePicker()) {
        connect(picker, &RoiStateSelectionDialog::addUndoCommand, this,
                [this](IShape* item, std::string oldGroup, int oldState) {
                    pushShapeColorChange(item, oldGroup, oldState);
                });
        picker->installEventFilter(this);
    }
}

// The two pointers are dropped before the stack deletes its commands, so neither outlives what it
// points at. Waiting new shapes stay queued; settleNewShapes sorts out which of them still exist.
void UndoDispatch::clear()
{
    m_lastAdd = nullptr;
    m_lastAddItem = nullptr;
    m_stack->clear();
}

void UndoDispatch::shutdown()
{
    // Emptied first, so that a settle already queued on a zero timer finds nothing to do and
    // returns.
    m_newShapes.clear();
    qApp->removeEventFilter(this);
    m_lastAdd = nullptr;
    m_lastAddItem = nullptr;
    if (!m_stack)
        return;
    m_stack->clear();
    delete m_stack;
    m_stack = nullptr;
}

// ---------------------------------------------------------------------------
// Undo and redo

void UndoDispatch::undo()
{
    run(false);
}

void UndoDispatch::redo()
{
    run(true);
}

void UndoDispatch::run(bool redo)
{
    // A job of the screen is changing the store: the commands' rows may be
    // half gone.
    if (m_parts.jobs->isBusy())
        return;
    if (redo ? !m_stack->canRedo() : !m_stack->canUndo())
        return;
    // Read before the step: afterwards the stack's index has moved and undoText() or redoText()
    // would name a neighbouring command.
    const QString text = redo ? m_stack->redoText() : m_stack->undoText();
    const Refresh refresh = refreshFor(text);
    AnnotationNotices* notices = m_parts.notices;
    if (refresh.busy) {
        notices->notify(redo ? QStringLiteral("Redoing...") : QStringLiteral("Undoing..."), true, -1);
        notices->lock(true);
    }

    if (redo)
        m_stack->redo();
    else
        m_stack->undo();

    if (refresh.panels)
        m_parts.panels->refreshAfterEdit();
    // Without an imageset the rest of the refresh is skipped, but the busy
    // notice always ends and the screen is always unlocked.
    const bool modelsDone = !refresh.models || reloadModels();
    // modelsDone is also true when no reload was asked for. Undoing add_state, for example,
    // reloads the models but leaves the colours, as recolourOnUndo is false.
    if (modelsDone && refresh.recolour && (redo || refresh.recolourOnUndo))
        m_parts.canvas->recolourFromStore(redo);
    if (refresh.busy) {
        notices->hide();
        notices->lock(false);
    }
}

// Answers false only when no imageset is active. With an imageset but no active image, the image
// part is skipped and the rest still refreshed.
bool UndoDispatch::reloadModels()
{
    const ImagesetRecord* imageset = m_parts.navigator->activeImageset();
    if (!imageset)
        return false;
    AnnotationPanels* panels = m_parts.panels;
    panels->showImageset(*imageset);
    if (const ImageRecord* image = m_parts.navigator->activeImage())
        panels->showImage(*imageset, image->id);
    panels->roiListTreeView()->viewport()->update();
    panels->openComponentEditors();
    panels->roiListTreeView()->expandAll();
    return true;
}

// Steps the stack directly rather than through run(), so neither the busy check nor any refresh by
// text happens here.
void UndoDispatch::undoLastIf(const QString& text)
{
    // index() counts the commands now applied, so with index 3 the last one done is command(2); at
    // 0 there is none to take back.
    const QUndoCommand* last = m_stack->index() > 0 ? m_stack->command(m_stack->index() - 1) : nullptr;
    if (last && last->text() == text)
        m_stack->undo();
}

// ---------------------------------------------------------------------------
// Edits of the canvas

void UndoDispatch::onNewItemAdded(IShape* item)
{
    // Done before the checks below, so the toolbar returns to the selection tool even when there
    // is no shape or no active image.
    m_parts.toolbar->selectTool()->setChecked(true);
    const ImageRecord* image = m_parts.navigator->activeImage();
    if (!item || !image)
        return;
    // A whole-image ROI gets no add entry here; dropUnstoredShape removes it through the scene's
    // own onDeleteWholeRoi instead.
    auto* rectangle = dynamic_cast<RectangleItem*>(item);
    if (!(rectangle && rectangle->wholeImageRoi()))
        pushAddCommand(item);
    item->setSelected(true);
    // An empty key marks a shape that has not been stored. The contains() check keeps a shape
    // announced twice from being queued twice.
    if (item->roiKey().empty() && !m_newShapes.contains(item)) {
        // Mouse buttons are followed while a shape waits (see scheduleSettle).
        if (m_newShapes.isEmpty()) {
            // Presses were not followed while the application filter was off, so an old value
            // would mean nothing.
            m_buttonDown = false;
            qApp->installEventFilter(this);
        }
        m_newShapes.append(item);
    }
    // Comes after the queueing, so that if the picker hides, the shape is already waiting to be
    // settled.
    if (IRoiStatePicker* picker = m_parts.canvas->scene()->roiStateSelectionDialog())
        picker->setItem(item, image->id);
}

// ---------------------------------------------------------------------------
// New shapes without a state

namespace {

const char* kShapeLeft = "The shape was removed: a new shape is kept only with a state";

} // namespace

void UndoDispatch::holdNewShapes(bool hold)
{
    m_holdNewShapes = hold;
    // The picker may have gone meanwhile, without a second hide to tell.
    if (!hold)
        scheduleSettle();
}

// Serves two installations: on the picker for its whole life, and on the application while shapes
// wait. A Hide of the picker can therefore arrive twice, which is harmless because a second settle
// only looks at what the first left queued. No event is swallowed.
bool UndoDispatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Hide:
        if (watched == m_parts.canvas->statePicker())
            scheduleSettle();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_buttonDown = true;
        break;
    case QEvent::MouseButtonRelease:
        // For a release, buttons() lists those still held. Letting go of the left button while the
        // right is down does not count as the end of the press.
        if (static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton)
            break;
        m_buttonDown = false;
        if (m_waitForRelease) {
            // Settled after the release has done its work.
            m_waitForRelease = false;
            QTimer::singleShot(0, this, [this] { settleNewShapes(); });
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Never settles directly: it either leaves the work to the release seen by eventFilter or queues
// it, so the Hide event is finished before any shape is removed.
void UndoDispatch::scheduleSettle()
{
    if (m_newShapes.isEmpty())
        return;
    // A press hid the picker; its release may open it again for the same
    // shape (a right click on it), so the shape waits for the release.
    if (m_buttonDown || QGuiApplication::mouseButtons() != Qt::NoButton) {
        m_waitForRelease = true;
        return;
    }
    QTimer::singleShot(0, this, [this] { settleNewShapes(); });
}

// Forgets each waiting shape that is gone or has a key, keeps the one the open picker is working
// on, and drops the rest. With A stored, B in the picker and C neither, A is forgotten, B stays
// queued and C is removed. force overrides both the hold and the open picker.
void UndoDispatch::settleNewShapes(bool force)
{
    if (m_newShapes.isEmpty() || (m_holdNewShapes && !force))
        return;
    RoiStateSelectionDialog* picker = m_parts.canvas->statePicker();
    const bool open = picker && !picker->isHidden();
    QList<IShape*> waiting;
    int removed = 0;
    // A queued pointer may refer to a shape already freed, so isLiveShape is asked before roiKey()
    // reads it. Without a picker to ask, no shape is touched and the queue simply empties.
    for (IShape* shape : m_newShapes) {
        // Gone already: undone, deleted, or its image left.
        if (!picker || !picker->isLiveShape(shape))
            continue;
        if (!shape->roiKey().empty())
            continue;
        if (!force && open && picker->item() == shape) {
            waiting.append(shape);
            continue;
        }
        dropUnstoredShape(shape);
        ++removed;
    }
    m_newShapes = waiting;
    // The application-wide filter sees every event of the program, so it stays only while shapes
    // wait. The filter on the picker itself remains.
    if (m_newShapes.isEmpty()) {
        m_waitForRelease = false;
        qApp->removeEventFilter(this);
    }
    if (!removed)
        return;
    if (force)
        m_leftShapesNotice = true; // the image load would hide it at once
    else
        m_parts.notices->notify(QLatin1String(kShapeLeft), false, 3000);
}

void UndoDispatch::showLeftShapesNotice()
{
    if (!m_leftShapesNotice)
        return;
    // Cleared before showing, so a forced settle leads to one notice however often this is called.
    m_leftShapesNotice = false;
    m_parts.notices->notify(QLatin1String(kShapeLeft), false, 3000);
}

void UndoDispatch::dropUnstoredShape(IShape* item)
{
    GraphicsScene* scene = m_parts.canvas->scene();
    // Both pointers are brought to QGraphicsItem first, since pointers to different bases of one
    // object need not hold the same address.
    if (static_cast<QGraphicsItem*>(scene->wholeImageItem()) == static_cast<QGraphicsItem*>(item)) {
        scene->onDeleteWholeRoi();
        return;
    }
    // Nothing of it is in local.db: it only leaves the scene.
    scene->removeShape(item, true);
    // Its add entry goes too, or a redo would bring back a shape that
    // stands for nothing; the entry holds the shape and frees it.
    const int top = m_stack ? m_stack->index() - 1 : -1;
    // The entry is removed only if it is both the last one applied and the last on the stack. With
    // 4 commands and index 4, top is 3 and matches; at index 3 an undone command lies above, so
    // the entry stays. m_lastAdd is dereferenced only after being found on the stack.
    if (m_lastAdd && m_lastAddItem == item && top >= 0 && top == m_stack->count() - 1
        && m_stack->command(top) == m_lastAdd) {
        // The stack discards an obsolete command in undo() instead of keeping it for redo, so both
        // pointers are cleared before that call deletes it.
        m_lastAdd->setObsolete(true);
        m_lastAdd = nullptr;
        m_lastAddItem = nullptr;
        m_stack->undo();
    }
}

void UndoDispatch::deleteSelectedShapes()
{
    // One pass without returning to the event loop: no click, key or undo
    // can reach the scene while its shapes are half removed.
    GraphicsScene* scene = m_parts.canvas->scene();
    AnnotationNotices* notices = m_parts.notices;
    const QList<QGraphicsItem*> selected = scene->selectedItems();
    // Pushed while the shapes are still in the scene, so the command is built from shapes not yet
    // removed.
    pushDeleteCommand(selected);
    // Remembers where the delete landed, so the failure path undoes this entry and no other.
    const int pushedAt = m_stack ? m_stack->index() : -1;
    notices->lock(true);
    const int n = selected.size();
    bool stored = true;
    try {
        // All of them in one transaction: a failure or a kill part-way
        // leaves every ROI stored.
        rowaccess::AtomicScope scope;
        // Gathers store failures for the check after the loop; one that raised no exception still
        // keeps the transaction from being released.
        const StoreFaultWatch storeFaults;
        for (int i = 0; i < n; ++i) {
            scene->removeShape(selected.at(i), true);
            testKillPoint("roi-deleted");
            // SQLite may roll back a whole transaction by itself on some errors. Carrying on would
            // then commit each further delete on its own.
            if (!localTransactionOpen())
                throw SQLite::Exception("the store rolled the delete back", SQLITE_ABORT);
            // Cut down to whole percents: item 1 of 3 gives 33.3, then 33, then 0.33.
            const float p = static_cast<float>(static_cast<int>(static_cast<double>(i) / n * 100.0)) / 100.0f;
            notices->progress(QStringLiteral("Deleting ROIs"), p);
        }
        if (storeFaults.failed())
            throw SQLite::Exception(storeFaults.reason(), SQLITE_ABORT);
        // Must stay last in the block: a throw before it leaves the scope unreleased, and the
        // scope is destroyed, rolling back, before the handler and the undo below run.
        scope.release();
    } catch (const SQLite::Exception& e) {
        std::cout << e.what() << std::endl;
        stored = false;
    }
    notices->lock(false);
    if (!stored) {
        // Rolled back: the delete's own undo shows and lists the shapes again.
        if (m_stack && pushedAt > 0 && m_stack->index() == pushedAt)
            m_stack->undo();
        reportStoreFailure(false);
        return;
    }
    notices->notify(QStringLiteral("Deleting ROIs Finished"), false, 2000);
}

// ---------------------------------------------------------------------------
// Commands; each is pushed after its change was made, so its first redo
// only records.

void UndoDispatch::push(QUndoCommand* command, const char* logText)
{
    if (!command)
        return;
    annotationLog(logText);
    // The stack takes ownership, calls the command's redo() during the push and deletes any undone
    // commands above the current position.
    m_stack->push(command);
}

void UndoDispatch::pushAddCommand(IShape* item)
{
    // The text is logged once the command exists.
    auto* command = new AddCommand(item, m_parts.canvas->scene());
    annotationLog("GraphicsScene::newItemAdded starts");
    m_stack->push(command);
    m_lastAdd = command;
    m_lastAddItem = item;
}

void UndoDispatch::pushDeleteCommand(const QList<QGraphicsItem*>& items)
{
    push(new DeleteCommand(items, m_parts.canvas->scene()), "deleteCommand starts");
}

void UndoDispatch::pushShapeChange(QList<QGraphicsItem*> items, std::map<std::string, std::string> oldWkt)
{
    push(new ShapeChangeCommand(items, oldWkt), "ShapeChangeCommand starts");
}

void UndoDispatch::pushPolygonNode(IShape* item, std::string oldWkt)
{
    push(new PolygonNodeCommand(item, oldWkt), "PolygonNodeCommand starts");
}

// The old group and state come from the caller, because the shape already carries the new ones.
void UndoDispatch::pushShapeColorChange(IShape* item, std::string oldGroup, int oldState)
{
    if (!item)
        return;
    push(new ShapeColorChangeCommand(item, oldGroup, oldState), "ShapeColorChangeCommand starts");
}

void UndoDispatch::pushStateColor(const std::string& stateKey, const QString& newColor, const QString& oldColor)
{
    push(new StateColorCommand(stateKey, newColor.toStdString(), oldColor.toStdString()), "StateColorCommand starts");
}

void UndoDispatch::pushAddState(const std::string& stateKey)
{
    push(new AddStateCommand(stateKey), "AddStateCommand starts");
}

void UndoDispatch::pushDeleteState(const std::string& stateKey)
{
    push(new DeleteStateCommand(stateKey), "DeleteStateCommand starts");
}

void UndoDispatch::pushAddGroup(const std::string& groupKey)
{
    push(new AddGroupCommand(groupKey), "AddGroupCommand starts");
}

void UndoDispatch::pushDeleteGroup(const std::string& groupKey)
{
    push(new DeleteGroupCommand(m_parts.canvas->scene(), groupKey), "DeleteGroupCommand starts");
}

void UndoDispatch::pushGroupRename(std::string groupKey, std::string newName, std::string oldName)
{
    push(new GroupRenameCommand(groupKey, newName, oldName), "GroupRenameCommand starts");
    // A push does not go through run(), so no refresh by text follows. Repainting the list is done
    // here, without rebuilding its model.
    m_parts.panels->roiListTreeView()->viewport()->update();
}

void UndoDispatch::pushStateRename(std::string stateKey, std::string newName, std::string oldName)
{
    push(new StateRenameCommand(stateKey, newName, oldName), "StateRenameCommand starts");
    m_parts.panels->roiListTreeView()->viewport()->update();
}

} // namespace oxel_train_gui
