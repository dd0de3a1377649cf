#pragma once
#include <QObject>
#include <QString>

class QUndoCommand;

namespace oxel_gui {

// Where the undo commands report a change they could not store. The
// annotation scene passes it on as a notification.
class CommandFeedback : public QObject
{
    Q_OBJECT
public:
    static CommandFeedback* instance();

signals:
    void storeFailed(QString message);
};

// Says that an undo (or redo) could not be written to local.db in full.
void reportStoreFailure(bool undo);

// The undo (or redo) of command could not be written to local.db: says so,
// and takes the command out of the undo history (obsolete), since the store
// and the scene stay as they are and the step cannot be taken back or again.
void dropFailedCommand(QUndoCommand* command, bool undo);

} // namespace oxel_gui
