/*
 * Builds the texts that tell why a change of the store failed, and picks the cause out of the
 * exception that ended it.
 */
#include "storage/ChangeFailures.h"
#include "storage/StoreFaults.h"
#include "core/DiskWrites.h"

#include <SQLiteCpp/Exception.h>

QString noteRefusedText(const QString& what, int error)
{
    return writeFailureText(QStringLiteral("The change could not be noted"), what, error);
}

QString failureWithCause(const QString& failed, const QString& cause)
{
    if (cause.isEmpty())
        return failed;
    // Avoids a doubled stop: "Not saved" and "Not saved." both become "Not saved. " before the
    // cause.
    const bool stopped = failed.endsWith(QLatin1Char('.')) || failed.endsWith(QLatin1Char('!'));
    return failed + (stopped ? QStringLiteral(" ") : QStringLiteral(". ")) + cause;
}

ChangeFault::ChangeFault(const QString& failed, const QString& what, int error)
    : ChangeFault(writeFailureText(failed, what, error))
{
}

ChangeFault::ChangeFault(const QString& text) : std::runtime_error(text.toStdString()) {}

QString changeFailureText(const std::exception& e)
{
    // what() already holds the finished text as UTF-8, so it goes back unchanged.
    if (dynamic_cast<const ChangeFault*>(&e))
        return QString::fromStdString(e.what());
    if (const auto* sql = dynamic_cast<const SQLite::Exception*>(&e))
        if (isStoreFault(sql->getErrorCode()))
            return QString::fromStdString(storeFaultText(sql->getErrorStr(), sql->getErrorCode()));
    // Empty makes failureWithCause leave the cause out.
    return QString();
}
