#pragma once
#include <QByteArray>
#include <QString>

#include <string>

class QJsonObject;

namespace Http {
class HttpConnectionManager;
}

namespace audit {

// Points a client at the inspection runtime's audit API (audit_url and
// audit_port of the settings, as they stand now).
void pointAtAuditServer(Http::HttpConnectionManager& client);
// Points a client at the runtime's disk guard (audit_url, disk_guard_port).
void pointAtDiskGuard(Http::HttpConnectionManager& client);

// The text to show for an error of the runtime: the server's or the
// network's own words, except the envelope's word for a reply it could not
// read, which becomes a sentence the user can act on.
QString serverMessage(const std::string& message);

// The file store's data folder of the settings (sftp_target_path, else
// "/home/data/"), with its closing slash.
QString dataFolder();

// A request body as the runtime's API reads it.
QByteArray jsonBody(const QJsonObject& o);

} // namespace audit
