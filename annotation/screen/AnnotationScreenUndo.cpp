/*
 * Runs the undo and redo steps of the annotation screen, and adds and deletes shapes through the
 * same undo stack. undoClicked and redoClicked both go through runUndoRedo, which picks the
 * follow-up work from the text of the command: locking the screen, repainting panels, reloading
 * models or recolouring shapes. The text has to be read before the command runs, and recolouring
 * comes last because it paints from what is stored by then.
 */
#include "annotation/screen/AnnotationScreen.h"
#include "annotation/screen/AnnotationScreenParts.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/RectangleItem.h"
#include "annotation/canvas/ScenePanels.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/StateRows.h"
#include "widgets/wxIconButton.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QTreeView>
#include <QUndoCommand>
#include <QUndoStack>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

// What a command's text asks of the screen after it ran.
struct Refresh
{
    bool busy = false;
    bool panels = false;
    bool models = false;
    bool recolour = false;
    // Has an effect only together with recolour: add_group and add_state recolour after redo only,
    // state_color and delete_state after both directions.
    bool recolourOnUndo = false;
};

// The command texts serve as identifiers and are compared exactly, so a renamed command text must
// be changed here too. A text not listed leaves every flag false, and the command then runs with
// no follow-up refresh.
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

void AnnotateScreen::pushCommand(QUndoCommand* command, const char* logText)
{
    if (!command)
        return;
    // push() runs the command's redo() at once and takes ownership of it, so the log line has to
    // come first to precede the command's effects.
    annotationLog(logText);
    undoStack->push(command);
}

void AnnotateScreen::undoClicked()
{
    runUndoRedo(false);
}

void AnnotateScreen::redoClicked()
{
    runUndoRedo(true);
}

void AnnotateScreen::runUndoRedo(bool redo)
{
    if (redo ? !undoStack->canRedo() : !undoStack->canUndo())
        return;
    // Read before the stack moves: after undo() or redo() these texts describe the neighbouring
    // command.
    const QString text = redo ? undoStack->redoText() : undoStack->undoText();
    const Refresh refresh = refreshFor(text);
    if (refresh.busy) {
        emit signalDisplayNotification(redo ? QStringLiteral("Redoing...") : QStringLiteral("Undoing..."), true, -1,
                                       QString());
        emit signalRequestLockScreen(true);
        // Lets the notice and the lock show before the command blocks the event loop.
        QApplication::processEvents();
    }

    if (redo)
        undoStack->redo();
    else
        undoStack->undo();

    if (refresh.panels)
        refreshPanels();
    // Without an imageset the rest of the refresh is skipped, but the busy
    // notice always ends and the screen is always unlocked.
    const bool modelsDone = !refresh.models || reloadModels();
    if (modelsDone && refresh.recolour && (redo || refresh.recolourOnUndo))
        recolourShapes(redo);
    if (refresh.busy) {
        emit signalHideNotification();
        emit signalRequestLockScreen(false);
    }
}

void AnnotateScreen::refreshPanels()
{
    statesTree->viewport()->update();
    listReload();
    roiListTree->viewport()->update();
    roiListTree->expandAll();
}

bool AnnotateScreen::reloadModels()
{
    if (!activeImageset)
        return false;
    groupsSetImageset();
    // With no active image only the groups are reloaded, and the result is still true so that
    // recolouring can follow.
    if (activeImage)
        listSetImage(activeImage->id);
    roiListTree->viewport()->update();
    openComponentEditors();
    roiListTree->expandAll();
    return true;
}

void AnnotateScreen::recolourShapes(bool redo)
{
    const QList<QGraphicsItem*> all = graphicsScene->items();
    for (QGraphicsItem* item : all) {
        if (item->type() != IShape::Type)
            continue;
        auto* shape = dynamic_cast<IShape*>(item);
        if (!shape)
            continue;
        std::unique_ptr<RoiRecord> roi(findRoiByKey(shape->roiKey()));
        if (!roi)
            continue;
        std::unique_ptr<RoiStateRecord> link(selectRoiStateOfRoi(roi->id));
        if (!link) {
            // A ROI without a state link turns grey after redo; after undo it keeps the colour it
            // has.
            if (redo)
                shape->setColor(QColor(128, 128, 128));
            continue;
        }
        std::unique_ptr<StateRecord> state(selectStateById(link->state_id));
        if (state && QColor::isValidColor(QString::fromStdString(state->state_color)))
            shape->setColor(QColor(QString::fromStdString(state->state_color)));
    }
    graphicsScene->update();
}

void AnnotateScreen::onNewItemAdded(IShape* item)
{
    selectButton->setChecked(true);
    if (!item || !activeImage)
        return;
    // A whole-image rectangle gets no add command here, but is still selected and handed to the
    // picker.
    auto* rectangle = dynamic_cast<RectangleItem*>(item);
    if (!(rectangle && rectangle->wholeImageRoi()))
        pushAddCommand(item);
    item->setSelected(true);
    if (IRoiStatePicker* picker = graphicsScene->roiStateSelectionDialog())
        picker->setItem(item, activeImage->id);
}

void AnnotateScreen::deleteSelectedShapes()
{
    const QList<QGraphicsItem*> selected = graphicsScene->selectedItems();
    pushDeleteCommand(selected);
    emit signalRequestLockScreen(true);
    QApplication::processEvents();
    const int n = selected.size();
    for (int i = 0; i < n; ++i) {
        graphicsScene->removeShape(selected.at(i), true);
        // Whole percents as a fraction: with 3 shapes, i = 2 gives 66.67, cut to 66, so 0.66 is
        // shown. An empty selection skips the loop, so n is never a zero divisor.
        const float p = static_cast<float>(static_cast<int>(static_cast<double>(i) / n * 100.0)) / 100.0f;
        emit signalDisplayNotificationWithPercentage(QStringLiteral("Deleting ROIs"), QString(), p, 2);
        QApplication::processEvents();
    }
    emit signalRequestLockScreen(false);
    emit signalDisplayNotification(QStringLiteral("Deleting ROIs Finished"), false, 2000, QString());
    QApplication::processEvents();
}

} // namespace oxel_train_gui
