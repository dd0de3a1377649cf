#pragma once
#include <QString>

#include <exception>
#include <stdexcept>

// The user's texts of a change of the store that was refused or failed, each
// naming its cause: "The disk is full: ..." or the system's or the store's
// reason (built on writeFailureText and storeFaultText).

// A change refused because its note could not be written; error is the
// errno of that write (ImportJournal::writeError()), what says what was not
// done ("the imageset could not be created").
QString noteRefusedText(const QString& what, int error);

// A failure's own text followed by its cause, when one is known:
// "<failed> <cause>", with a full stop after failed when it has none.
QString failureWithCause(const QString& failed, const QString& cause);

// A step of a change that failed, with the user's text of its cause: of a
// file operation (writeFailureText of the errno), or a text made already
// (noteRefusedText).
class ChangeFault : public std::runtime_error
{
public:
    ChangeFault(const QString& failed, const QString& what, int error);
    explicit ChangeFault(const QString& text);
};

// The cause of the exception that ended a change: a ChangeFault's text or a
// store fault's; empty for any other.
QString changeFailureText(const std::exception& e);
