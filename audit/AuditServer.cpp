/*
 * Points HTTP clients at the audit server or the disk guard, which share a host but not a port,
 * and supplies small helpers for error texts, folders and JSON bodies. Addresses are read at each
 * call, so clients must be pointed again after the settings change.
 */
#include "audit/AuditServer.h"

#include "core/Settings.h"
#include "server/HttpClient.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace audit {

void pointAtAuditServer(Http::HttpConnectionManager& client)
{
    client.SetHostUrl(QString::fromStdString(g_settings.audit_url), g_settings.audit_port);
}

void pointAtDiskGuard(Http::HttpConnectionManager& client)
{
    client.SetHostUrl(QString::fromStdString(g_settings.audit_url), g_settings.disk_guard_port);
}

// Replaces one fixed placeholder with a readable sentence; other text passes unchanged.
QString serverMessage(const std::string& message)
{
    const QString text = QString::fromStdString(message);
    if (text == QLatin1String("Empty Error Field"))
        return QStringLiteral("OxelAudit sent a reply that could not be read.");
    return text;
}

QString dataFolder()
{
    QString root = QString::fromStdString(g_settings.sftp_target_path);
    if (root.isEmpty())
        root = QStringLiteral("/home/data/");
    // Callers can append a relative path directly.
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root;
}

QByteArray jsonBody(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

} // namespace audit
