/*
 * Turns finished edits into undo commands and puts them on the undo stack. Apart from the add
 * path, which logs and pushes on its own, the methods build one command and give it to pushCommand
 * with the line to log. QUndoStack calls redo as soon as a command is pushed, so a caller must
 * have changed the data and saved the old value before it comes here.
 */
#include "annotation/screen/AnnotationScreen.h"
#include "annotation/screen/AnnotationScreenParts.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/GroupCommands.h"
#include "annotation/canvas/ShapeCommands.h"

#include <QTreeView>
#include <QUndoStack>

// The undo commands of the screen's edits; each is pushed after the change
// was made, so its first redo only records.

namespace oxel_train_gui {

using namespace oxel_gui;

void AnnotateScreen::pushAddCommand(IShape* item)
{
    // The text is logged once the command exists.
    auto* command = new AddCommand(item, graphicsScene);
    annotationLog("GraphicsScene::newItemAdded starts");
    // The stack owns the command from here on. If some edits had been undone, push also deletes
    // those commands, so they can't be redone.
    undoStack->push(command);
}

void AnnotateScreen::pushDeleteCommand(const QList<QGraphicsItem*>& items)
{
    pushCommand(new DeleteCommand(items, graphicsScene), "deleteCommand starts");
}

void AnnotateScreen::pushShapeChange(QList<QGraphicsItem*> items, std::map<std::string, std::string> oldWkt)
{
    pushCommand(new ShapeChangeCommand(items, oldWkt), "ShapeChangeCommand starts");
}

void AnnotateScreen::pushPolygonNode(IShape* item, std::string oldWkt)
{
    pushCommand(new PolygonNodeCommand(item, oldWkt), "PolygonNodeCommand starts");
}

void AnnotateScreen::pushShapeColorChange(IShape* item, std::string oldGroup, int oldState)
{
    // Without a shape there is nothing an undo could recolour, so no command is created and the
    // stack stays as it was.
    if (!item)
        return;
    pushCommand(new ShapeColorChangeCommand(item, oldGroup, oldState), "ShapeColorChangeCommand starts");
}

void AnnotateScreen::pushStateColor(const std::string& stateKey, const QString& newColor, const QString& oldColor)
{
    pushCommand(new StateColorCommand(stateKey, newColor.toStdString(), oldColor.toStdString()),
                "StateColorCommand starts");
}

void AnnotateScreen::pushAddState(const std::string& stateKey)
{
    pushCommand(new AddStateCommand(stateKey), "AddStateCommand starts");
}

void AnnotateScreen::pushDeleteState(const std::string& stateKey)
{
    pushCommand(new DeleteStateCommand(stateKey), "DeleteStateCommand starts");
}

void AnnotateScreen::pushGroupRename(std::string groupKey, std::string newName, std::string oldName)
{
    pushCommand(new GroupRenameCommand(groupKey, newName, oldName), "GroupRenameCommand starts");
    // Pushing the command does not by itself redraw the ROI list, so its viewport is repainted to
    // pick up the new name.
    roiListTree->viewport()->update();
}

void AnnotateScreen::pushStateRename(std::string stateKey, std::string newName, std::string oldName)
{
    pushCommand(new StateRenameCommand(stateKey, newName, oldName), "StateRenameCommand starts");
    roiListTree->viewport()->update();
}

} // namespace oxel_train_gui
