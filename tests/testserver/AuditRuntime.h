#pragma once
#include "tests/testserver/TestServer.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

namespace testserver {

// An inspection runtime with state behind a TestServer: it keeps the audits
// it is sent (add_audit, update_audit, delete_audit, import_audit) and lists
// them as get_audits does, answers the status, pipeline, acquisition and
// disk-guard requests from its members, and says "success" to the rest.
// A reply set with setReply wins over all of that, for that path.
class AuditRuntime : public QObject
{
    Q_OBJECT
public:
    explicit AuditRuntime(TestServer* server);

    void setReply(const QString& path, const CannedReply& reply) { m_overrides.insert(path, reply); }
    void setReply(const QString& path, const QByteArray& json, int status = 200)
    {
        m_overrides.insert(path, CannedReply::json(json, status));
    }
    void clearReply(const QString& path) { m_overrides.remove(path); }

    // One audit in the form the runtime lists (a body of add_audit, or the
    // stored form with "OK_result" and "view").
    void putAudit(const QJsonObject& audit);
    QJsonObject audits() const { return m_audits; }

    QStringList pipelines{QStringLiteral("inspect"), QStringLiteral("measure")};
    QStringList cameras;
    // Branch name to its states, per pipeline (extract_pipeline).
    QHash<QString, QJsonObject> pipelineStates;
    QString currentAudit;       // empty: none runs
    QJsonObject diskGuard;      // the content of the disk guard's status
    int nextAuditId = 7;        // answered by start_audit
    // Where export_audit writes the audit's zip, as the runtime does into the
    // file store; empty: nowhere.
    QString exportFolder;
    QString lastModified = QStringLiteral("2024-03-05T14:07:09");

    static QByteArray content(const QJsonValue& value);

private:
    CannedReply answer(const RecordedRequest& request);
    // The audit image import's requests: get_status lists the audits,
    // get_inspection_points names the points of one (name and view).
    bool answerAuditImport(const RecordedRequest& request, CannedReply* reply) const;

    TestServer* m_server;
    QHash<QString, CannedReply> m_overrides;
    QJsonObject m_audits;
};

} // namespace testserver
