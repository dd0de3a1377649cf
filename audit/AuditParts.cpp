/*
 * Turns the audit screen's waits and messages into notification and lock signals.
 */
#include "audit/AuditParts.h"

#include <QApplication>

namespace oxel_train_gui {

void AuditNotices::busy(const QString& text)
{
    emit signalDisplayNotification(text, true, -1, QString());
    emit signalRequestLockScreen(true);
    // Lets the notice appear before the caller goes on.
    QApplication::processEvents();
}

void AuditNotices::message(const QString& text, int durationMs)
{
    emit signalDisplayNotification(text, false, durationMs, QString());
}

} // namespace oxel_train_gui
