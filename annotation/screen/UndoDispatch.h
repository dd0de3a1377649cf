#pragma once
#include <QList>
#include <QObject>
#include <QString>

#include <map>
#include <string>

class QEvent;
class QGraphicsItem;
class QUndoCommand;
class QUndoStack;

namespace oxel_gui {
class IShape;
}

namespace oxel_train_gui {

struct AnnotationParts;

// The annotation screen's undo stack: every edit is pushed here after it was
// made (with its verbose-log line), and undo and redo refresh the panels and
// shapes by the command's text. Nothing is undone or redone while a
// background job of the screen runs.
class UndoDispatch : public QObject
{
    Q_OBJECT
public:
    UndoDispatch(const AnnotationParts& parts, QObject* parent);

    QUndoStack* stack() const { return m_stack; }
    void undo();
    void redo();
    void clear();
    // Clears and deletes the stack while the scene and its shapes still exist.
    void shutdown();

    void pushAddCommand(oxel_gui::IShape* item);
    void pushDeleteCommand(const QList<QGraphicsItem*>& items);
    void pushShapeChange(QList<QGraphicsItem*> items, std::map<std::string, std::string> oldWkt);
    void pushPolygonNode(oxel_gui::IShape* item, std::string oldWkt);
    void pushShapeColorChange(oxel_gui::IShape* item, std::string oldGroup, int oldState);
    void pushStateColor(const std::string& stateKey, const QString& newColor, const QString& oldColor);
    void pushAddState(const std::string& stateKey);
    void pushDeleteState(const std::string& stateKey);
    void pushAddGroup(const std::string& groupKey);
    void pushDeleteGroup(const std::string& groupKey);
    void pushGroupRename(std::string groupKey, std::string newName, std::string oldName);
    void pushStateRename(std::string stateKey, std::string newName, std::string oldName);
    // Takes back the last command when its text is text (a job that failed
    // after the command was pushed).
    void undoLastIf(const QString& text);

    // A new shape is stored only with a state. One that the state picker
    // leaves without one is removed with a notice, never kept on the canvas
    // as if stored. While held (a wizard runs for the picker's shape) the
    // shapes wait; the image changing (force) settles them at once.
    void holdNewShapes(bool hold);
    void settleNewShapes(bool force = false);
    // A notice of shapes removed as the image changed, once it is shown.
    void showLeftShapesNotice();
    int newShapesWaiting() const { return m_newShapes.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void push(QUndoCommand* command, const char* logText);
    void run(bool redo);
    bool reloadModels();
    void onNewItemAdded(oxel_gui::IShape* item);
    void deleteSelectedShapes();

    void scheduleSettle();
    void dropUnstoredShape(oxel_gui::IShape* item);

    const AnnotationParts& m_parts;
    QUndoStack* m_stack = nullptr;
    QUndoCommand* m_lastAdd = nullptr;
    oxel_gui::IShape* m_lastAddItem = nullptr;
    QList<oxel_gui::IShape*> m_newShapes;  // compared by address only
    bool m_holdNewShapes = false;
    bool m_waitForRelease = false;
    bool m_buttonDown = false;
    bool m_leftShapesNotice = false;
};

} // namespace oxel_train_gui
