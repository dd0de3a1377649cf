/*
 * Plays the inspection runtime behind a TestServer, turning each request into a canned reply by
 * its path. The reply a test has set for a path comes first, then the two requests of the audit
 * import, then a chain of paths that ends in a plain success. Audits that arrive pass through
 * putAudit, which brings them into the listed form in m_audits, and the listing requests read them
 * from there. The public members are read at each request, so a test can change them in between.
 */
#include "tests/testserver/AuditRuntime.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

namespace testserver {

namespace {

// The bare acknowledgement says "success" while content() says "succeed", so the two are not
// interchangeable.
QByteArray success()
{
    return R"({"result":"success"})";
}

// A body that is not a JSON object gives an empty object, and names read from it are then empty
// strings.
QJsonObject bodyOf(const RecordedRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

QByteArray AuditRuntime::content(const QJsonValue& value)
{
    QJsonObject reply{{"result", "succeed"}, {"content", value}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// The server owns the runtime as its child, and the handler keeps a bare pointer to it, so the
// runtime must not be deleted while the server still answers requests.
AuditRuntime::AuditRuntime(TestServer* server) : QObject(server), m_server(server)
{
    diskGuard = QJsonObject{{"running", false},       {"check_interval", 60}, {"start_clean_percent", 95},
                            {"stop_clean_percent", 90}, {"with_ftp", false},   {"ftp_server", ""},
                            {"ftp_port", 21},          {"ftp_user", ""},       {"ftp_password", ""}};
    server->setHandler([this](const RecordedRequest& r) { return answer(r); });
}

// Stores the audit under its name, replacing one of the same name. Values taken out of the JSON
// are copies, so each changed branch, pipeline and point goes into a new array that is inserted
// back one level up.
void AuditRuntime::putAudit(const QJsonObject& audit)
{
    QJsonObject stored = audit;
    const QString name = stored.take("name").toString();
    QJsonArray points;
    int view = 0;
    for (const QJsonValue& p : audit.value("inspection_points").toArray()) {
        QJsonObject point = p.toObject();
        if (!point.contains("view"))
            point.insert("view", view);
        // Points that bring their own view are counted too: a point without view, one with view 5
        // and another without end up as 0, 5 and 2.
        ++view;
        QJsonArray pipelines;
        for (const QJsonValue& l : point.value("pipelines").toArray()) {
            QJsonObject pipeline = l.toObject();
            QJsonArray branches;
            for (const QJsonValue& b : pipeline.value("branches").toArray()) {
                QJsonObject branch = b.toObject();
                // The criteria move to OK_result and replace one already there; a branch in the
                // stored form has no criteria and stays as it is.
                if (branch.contains("criteria"))
                    branch.insert("OK_result", branch.take("criteria"));
                branches.append(branch);
            }
            pipeline.insert("branches", branches);
            pipelines.append(pipeline);
        }
        point.insert("pipelines", pipelines);
        points.append(point);
    }
    stored.insert("inspection_points", points);
    if (!stored.contains("last_modified"))
        stored.insert("last_modified", lastModified);
    m_audits.insert(name, stored);
}

// Returns false and leaves the reply untouched for other paths, so that answer goes on with its
// own chain.
bool AuditRuntime::answerAuditImport(const RecordedRequest& r, CannedReply* reply) const
{
    if (r.path == "/get_status") {
        QJsonObject status{{"all_audits", QJsonArray::fromStringList(m_audits.keys())}, {"audit_status", "idle"},
                           {"current_audit", currentAudit}};
        *reply = CannedReply::json(QJsonDocument(status).toJson(QJsonDocument::Compact));
        return true;
    }
    if (r.path == "/get_inspection_points") {
        const QString name = QUrlQuery(QString::fromUtf8(r.query)).queryItemValue("audit_name", QUrl::FullyDecoded);
        QJsonArray points;
        for (const QJsonValue& p : m_audits.value(name).toObject().value("inspection_points").toArray())
            points.append(QJsonObject{{"name", p.toObject().value("name")}, {"view", p.toObject().value("view")}});
        *reply = CannedReply::json(content(points));
        return true;
    }
    return false;
}

CannedReply AuditRuntime::answer(const RecordedRequest& r)
{
    if (m_overrides.contains(r.path))
        return m_overrides.value(r.path);
    CannedReply imported;
    if (answerAuditImport(r, &imported))
        return imported;
    const QString path = r.path;
    const QJsonObject body = bodyOf(r);
    if (path == "/get_audits")
        return CannedReply::json(content(m_audits));
    if (path == "/get_available_pipelines")
        return CannedReply::json(content(QJsonArray::fromStringList(pipelines)));
    if (path == "/get_status_sync") {
        QJsonObject status{{"all_audits", QJsonArray::fromStringList(m_audits.keys())}, {"audit_status", "idle"}};
        // No current audit is null here, whereas get_status sends the empty string.
        status.insert("current_audit", currentAudit.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(currentAudit));
        return CannedReply::json(QJsonDocument(status).toJson(QJsonDocument::Compact));
    }
    if (path == "/add_audit" || path == "/update_audit") {
        putAudit(body);
        return CannedReply::json(success());
    }
    // Without an export folder the request falls through to the final success and writes nothing.
    // A name with a slash gets the 500 before a file is opened.
    if (path == "/export_audit" && !exportFolder.isEmpty()) {
        const QString name = body.value("audit_name").toString();
        QFile zip(exportFolder + "/" + name + ".zip");
        if (name.contains('/') || !zip.open(QIODevice::WriteOnly))
            return CannedReply::json(R"({"result":"failed","message":"cannot export"})", 500);
        zip.write("PK zip of " + name.toUtf8());
        return CannedReply::json(success());
    }
    if (path == "/import_audit") {
        putAudit(QJsonObject{{"name", body.value("audit_name")}, {"acquisition_type", "file_monitor"},
                             {"user_name", body.value("user_name")}, {"inspection_points", QJsonArray()}});
        return CannedReply::json(success());
    }
    if (path == "/delete_audit") {
        m_audits.remove(body.value("audit_name").toString());
        return CannedReply::json(success());
    }
    if (path == "/extract_pipeline") {
        const QString pipeline = QUrlQuery(QString::fromUtf8(r.query)).queryItemValue("pipeline_name", QUrl::FullyDecoded);
        return CannedReply::json(content(pipelineStates.value(pipeline)));
    }
    if (path == "/get_acquisitions")
        return CannedReply::json(content(QJsonArray::fromStringList(cameras)));
    if (path == "/remove_zip") {
        pipelines.removeAll(body.value("zip_name").toString());
        return CannedReply::json(success());
    }
    if (path == "/update_pipeline")
        return CannedReply::json(content("No changes"));
    // Put together by hand because this reply carries "success" beside its content, where
    // content() would write "succeed".
    if (path == "/status")
        return CannedReply::json(QJsonDocument(QJsonObject{{"result", "success"}, {"content", diskGuard}})
                                     .toJson(QJsonDocument::Compact));
    if (path == "/start_disk_guard" || path == "/stop_disk_guard") {
        // The comparison is the new state: true for start, false for stop.
        diskGuard.insert("running", path == "/start_disk_guard");
        return CannedReply::json(success());
    }
    // The id does not advance by itself: with the default, each start answers 7, and get_results
    // reports the same 7.
    if (path == "/start_audit")
        return CannedReply::json(QJsonDocument(QJsonObject{{"audit_id", nextAuditId}}).toJson(QJsonDocument::Compact));
    if (path == "/add_image")
        return CannedReply::json(R"({"status":"queued"})");
    if (path == "/get_results")
        return CannedReply::json(QJsonDocument(QJsonObject{{"audit_id", nextAuditId}, {"audit_result", "OK"},
                                                           {"defects", QJsonArray()}})
                                     .toJson(QJsonDocument::Compact));
    return CannedReply::json(success());
}

} // namespace testserver
