/*
 * Turns a failed undo or redo into a console line and a storeFailed signal sent from one shared
 * object, so commands need no link to whoever shows the message.
 */
#include "annotation/canvas/CommandFeedback.h"

#include <QUndoCommand>

#include <iostream>

namespace oxel_gui {

CommandFeedback* CommandFeedback::instance()
{
    static CommandFeedback feedback;
    return &feedback;
}

namespace {
QString failureText(bool undo)
{
    return undo ? QStringLiteral("Undo failed: the change could not be stored")
                : QStringLiteral("Redo failed: the change could not be stored");
}
} // namespace

void reportStoreFailure(bool undo)
{
    emit CommandFeedback::instance()->storeFailed(failureText(undo));
}

void dropFailedCommand(QUndoCommand* command, bool undo)
{
    if (!command)
        return;
    std::cout << failureText(undo).toStdString() << " (" << command->text().toStdString() << ")"
              << std::endl;
    // QUndoStack deletes an obsolete command itself once its undo or redo returns, so it must not
    // be deleted here.
    command->setObsolete(true);
    reportStoreFailure(undo);
}

} // namespace oxel_gui
