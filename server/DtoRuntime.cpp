/*
 * Reads the replies of the runtime server into the structs of the header. Audit configurations are
 * walked as nested JSON, from audit to inspection point, pipeline, branch and rule, with each
 * level moved into its parent once it is complete. Image, model and task readers take JSON text
 * instead, so the list readers either hand them to standardList or turn each element back into
 * text first. The functions keep no state between calls, and what happens to an unexpected element
 * differs from reader to reader: some skip it, others still add an entry.
 */
#include "server/DtoRuntime.h"

#include "server/JsonRead.h"

#include <QStringList>
#include <algorithm>

namespace Http {

using namespace Json;

namespace {

// Every string element of an array, in order; other elements are skipped.
std::vector<std::string> stringElements(const QJsonValue& v)
{
    std::vector<std::string> out;
    for (const QJsonValue& e : arrayOf(v))
        if (e.isString())
            out.push_back(text(e));
    return out;
}

// Gives callers a fixed order that does not depend on the reply. QString compares by character
// code, so "A10" comes before "A2" and "B" before "a".
QStringList sortedKeys(const QJsonObject& o)
{
    QStringList keys = o.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

// Leaves branch_combine_operator empty, because that value belongs to the enclosing branch;
// ParseAuditConfig fills it in afterwards.
DtoAuditRule ParseAuditRule(const QJsonObject& object)
{
    DtoAuditRule r;
    r.state = text(object.value("state"));
    r.operator_ = text(object.value("operator"));
    r.value = integer(object.value("value"));
    r.combine_operator = text(object.value("combine_operator"));
    return r;
}

// The audit's name comes from the caller, since in the reply it is the key and not a member of the
// object. Inspection points, pipelines and rules are added for every array element without an
// object test, so their counts follow the arrays. For a single audit, pass the object that stands
// under its key, not the enclosing map.
DtoAuditConfigs ParseAuditConfig(const QString& auditName, const QJsonValue& value)
{
    DtoAuditConfigs audit;
    audit.name = auditName.toStdString();
    const QJsonObject o = objectOf(value);
    audit.acquisition_type = text(o.value("acquisition_type"));
    audit.user_name = text(o.value("user_name"));
    audit.last_modified = text(o.value("last_modified"));
    for (const QJsonValue& pe : arrayOf(o.value("inspection_points"))) {
        const QJsonObject po = objectOf(pe);
        DtoAuditConfigInspectionPoint point;
        point.name = text(po.value("name"));
        point.view = integer(po.value("view"));
        for (const QJsonValue& le : arrayOf(po.value("pipelines"))) {
            const QJsonObject lo = objectOf(le);
            DtoAuditConfigPipeline pipeline;
            pipeline.name = text(lo.value("name"));
            // Marks the first branch in array order. It is cleared after one pass even if that
            // branch's result is empty, so a later branch never supplies pipeline.result.
            bool first = true;
            for (const QJsonValue& be : arrayOf(lo.value("branches"))) {
                const QJsonObject bo = objectOf(be);
                const QString branchName = qtext(bo.value("name"));
                const std::string branchResult = text(bo.value("result"));
                const std::string branchCombine = text(bo.value("combine_operator"));
                std::vector<DtoAuditRule> rules;
                for (const QJsonValue& re : arrayOf(bo.value("OK_result"))) {
                    DtoAuditRule rule = ParseAuditRule(objectOf(re));
                    // The map below stores only rules, so the branch's own operator is copied onto
                    // each of them. A branch with an empty OK_result therefore leaves no trace of
                    // its operator.
                    rule.branch_combine_operator = branchCombine;
                    rules.push_back(std::move(rule));
                }
                // Inserting under an existing name replaces the earlier rules. With two branches
                // named "B1", the rules of the second remain while pipeline.result still comes
                // from the first. The map also orders branches by name, so the order of the reply
                // is lost here.
                pipeline.branches.insert(branchName, std::move(rules));
                if (first)
                    pipeline.result = branchResult;
                first = false;
            }
            point.pipelines.push_back(std::move(pipeline));
        }
        audit.inspection_points.push_back(std::move(point));
    }
    return audit;
}

// The reply is an object with one member per audit. Its members are read in sorted key order, so
// audits "b" and "a" come out as a, then b.
std::vector<DtoAuditConfigs> ParseAuditConfigs(const QJsonValue& value)
{
    std::vector<DtoAuditConfigs> out;
    const QJsonObject o = objectOf(value);
    for (const QString& key : sortedKeys(o))
        out.push_back(ParseAuditConfig(key, o.value(key)));
    return out;
}

// Keeps order and duplicates; only elements that are not strings drop out.
DtoAuditAcquisitions ParseAuditAcquisitions(const QJsonValue& value)
{
    return DtoAuditAcquisitions{stringElements(value)};
}

DtoAuditPipelines ParseAuditPipelines(const QJsonValue& value)
{
    return DtoAuditPipelines{stringElements(value)};
}

// A member that is not an array gets no entry, while an empty array gets an entry with an empty
// list. A caller can thus tell a pipeline without states from one that is absent.
DtoAuditPipelineStates ParseAuditPipelineStates(const QJsonValue& value)
{
    DtoAuditPipelineStates r;
    const QJsonObject o = objectOf(value);
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.value().isArray())
            continue;
        QStringList states;
        for (const QJsonValue& e : it.value().toArray())
            if (e.isString())
                states.append(e.toString());
        r.outputs.insert(it.key(), states);
    }
    return r;
}

// Returns points with unique names in order of first appearance. The view plays no part in the
// comparison: P1 with view 1 followed by P1 with view 2 gives one point, P1 with view 1.
std::vector<DtoAuditPipelineInspectionPoint> ParseAuditInspectionPoints(const QJsonValue& value)
{
    std::vector<DtoAuditPipelineInspectionPoint> out;
    for (const QJsonValue& e : arrayOf(value)) {
        if (!e.isObject())
            continue;
        const QJsonObject o = e.toObject();
        DtoAuditPipelineInspectionPoint p{text(o.value("name")), integer(o.value("view"))};
        // Searches the points kept so far, so the cost grows with the square of their number, and
        // the result must stay in step with the loop.
        const bool known = std::any_of(out.begin(), out.end(),
                                       [&](const DtoAuditPipelineInspectionPoint& q) { return q.name == p.name; });
        if (!known)
            out.push_back(std::move(p));
    }
    return out;
}

// A value that is not an object returns the default struct, whose current_audit is empty. The text
// "NULL" appears only when an object was read, so the two cases stay distinguishable.
DtoAuditStatus ParseAuditStatus(const QJsonValue& value)
{
    DtoAuditStatus r;
    if (!value.isObject())
        return r;
    const QJsonObject o = value.toObject();
    r.all_audits = textList(o.value("all_audits"));
    r.audit_status = text(o.value("audit_status"));
    // A missing key and an explicit null are treated alike; both are caught before text() sees
    // them.
    const QJsonValue current = o.value("current_audit");
    // A missing key gives an undefined value.
    r.current_audit = (current.isUndefined() || current.isNull()) ? std::string("NULL") : text(current);
    return r;
}

// Reads the same three members as ParseAuditStatus but without the "NULL" substitute, so code that
// tests for that text must not be given this struct.
DtoStatus ParseStatus(const QJsonValue& value)
{
    const QJsonObject o = objectOf(value);
    DtoStatus r;
    r.all_audits = textList(o.value("all_audits"));
    r.audit_status = text(o.value("audit_status"));
    r.current_audit = text(o.value("current_audit"));
    return r;
}

// Reads the settings from "content", and only when "result" is exactly the string "success"; the
// comparison is case-sensitive. Otherwise the default struct comes back, with running false and
// zero numbers, which looks the same as a stopped guard with no settings.
DtoDiskGuardStatus ParseDiskGuardStatus(const QJsonValue& value)
{
    DtoDiskGuardStatus r;
    const QJsonObject reply = objectOf(value);
    if (!reply.value("result").isString() || reply.value("result").toString() != QLatin1String("success"))
        return r;
    const QJsonObject c = objectOf(reply.value("content"));
    r.running = flag(c.value("running"));
    r.check_interval = integer(c.value("check_interval"));
    r.start_clean_percent = integer(c.value("start_clean_percent"));
    r.stop_clean_percent = integer(c.value("stop_clean_percent"));
    r.with_ftp = flag(c.value("with_ftp"));
    r.ftp_server = text(c.value("ftp_server"));
    r.ftp_port = integer(c.value("ftp_port"));
    r.ftp_user = text(c.value("ftp_user"));
    r.ftp_password = text(c.value("ftp_password"));
    return r;
}

DtoPipelineImportResult ParsePipelineImportResult(const QJsonValue& value)
{
    const QJsonObject o = objectOf(value);
    return DtoPipelineImportResult{text(o.value("result")), text(o.value("error_message"))};
}

DtoModelWithParamsAudit ParseModelWithParamsAudit(const QByteArray& json)
{
    const QJsonObject o = objectFromText(json);
    DtoModelWithParamsAudit m;
    m.model_key = text(o.value("model_key"));
    m.model_name = text(o.value("model_name"));
    m.model_type = text(o.value("model_type"));
    m.model_arch = text(o.value("model_arch"));
    // No line here assigns the train_ and val_ members; the object and the struct are both handed
    // to the shared helper for that.
    readTrainingMetrics(o, m);
    m.epoch = integer(o.value("epoch"));
    m.res_x = integer(o.value("res_x"));
    m.res_y = integer(o.value("res_y"));
    m.inference_speed = integer(o.value("inference_speed"));
    m.date = text(o.value("date"));
    m.processed = integer(o.value("processed"));
    m.reviewed = integer(o.value("reviewed"));
    m.is_active = flag(o.value("is_active"));
    m.review_accuracy = real(o.value("review_accuracy"));
    return m;
}

// Takes its element parser as a function pointer, which is why ParseModelWithParamsAudit must keep
// its QByteArray parameter.
std::vector<DtoModelWithParamsAudit> ParseModelWithParamsAuditList(const QJsonValue& value)
{
    return standardList<DtoModelWithParamsAudit>(value, &ParseModelWithParamsAudit);
}

DtoTaskAudit ParseTaskAudit(const QByteArray& json)
{
    const QJsonObject o = objectFromText(json);
    DtoTaskAudit t;
    t.task_key = text(o.value("task_key"));
    t.task_name = text(o.value("task_name"));
    t.active_model_name = text(o.value("active_model_name"));
    t.active_model_type = text(o.value("active_model_type"));
    t.activated_date = text(o.value("activated_date"));
    t.train_acc = real(o.value("train_acc"));
    t.val_acc = real(o.value("val_acc"));
    t.review_acc = real(o.value("review_acc"));
    t.inference_speed = integer(o.value("inference_speed"));
    t.reviewed = integer(o.value("reviewed"));
    return t;
}

std::vector<DtoTaskAudit> ParseTaskAuditList(const QJsonValue& value)
{
    return standardList<DtoTaskAudit>(value, &ParseTaskAudit);
}

// Adds an entry for every element, strings or not, so positions match the array. This differs from
// stringElements, which would shorten the list.
std::vector<DtoType> ParseTypeList(const QJsonValue& value)
{
    std::vector<DtoType> out;
    for (const QJsonValue& e : arrayOf(value))
        out.push_back(DtoType{text(e)});
    return out;
}

// The "rois" member is an object whose values are arrays, and each array element becomes one ROI
// under its key.
DtoAuditManagerImage ParseAuditManagerImage(const QByteArray& json)
{
    const QJsonObject o = objectFromText(json);
    DtoAuditManagerImage img;
    img.key = text(o.value("key"));
    img.path = text(o.value("path"));
    img.name = text(o.value("name"));
    const QJsonObject rois = objectOf(o.value("rois"));
    for (auto it = rois.begin(); it != rois.end(); ++it) {
        for (const QJsonValue& e : arrayOf(it.value())) {
            const QJsonObject r = objectOf(e);
            // The map entry is created by the first ROI added, so a key with an empty array does
            // not appear in the map at all.
            img.rois[it.key().toStdString()].push_back(DtoAuditManagerRoi{text(r.value("roi")), text(r.value("pred_results"))});
        }
    }
    return img;
}

// The first half of the pair holds the class names, the second the images. Each image object is
// written back to text because ParseAuditManagerImage takes text, so every image is parsed a
// second time.
RetrievedImages ParseRetrievedImages(const QJsonValue& value)
{
    RetrievedImages out;
    const QJsonObject o = objectOf(value);
    out.first = textList(o.value("classes"));
    for (const QJsonValue& e : arrayOf(o.value("images")))
        out.second.push_back(ParseAuditManagerImage(textOf(objectOf(e))));
    return out;
}

// Same layout as ParseAuditManagerImage, but each ROI also names its pipeline and branch. As
// there, a key whose array is empty gets no map entry.
DtoAuditImportImage ParseAuditImportImage(const QByteArray& json)
{
    const QJsonObject o = objectFromText(json);
    DtoAuditImportImage img;
    img.key = text(o.value("key"));
    img.path = text(o.value("path"));
    img.name = text(o.value("name"));
    const QJsonObject rois = objectOf(o.value("rois"));
    for (auto it = rois.begin(); it != rois.end(); ++it) {
        for (const QJsonValue& e : arrayOf(it.value())) {
            const QJsonObject r = objectOf(e);
            img.rois[it.key().toStdString()].push_back(DtoAuditImageRoi{text(r.value("pipeline_name")), text(r.value("branch_name")),
                                               text(r.value("pred_results")), text(r.value("roi"))});
        }
    }
    return img;
}

// Flattens the nested "classes" objects into rows. For example, [{"P":{"B":["x","y"]}}] gives the
// single row P, B, x, y. Array order is kept between elements, and sorted key order applies within
// each one.
ExportedImages ParseExportedImages(const QJsonValue& value)
{
    ExportedImages out;
    const QJsonObject o = objectOf(value);
    for (const QJsonValue& ce : arrayOf(o.value("classes"))) {
        const QJsonObject outer = objectOf(ce);
        for (const QString& k1 : sortedKeys(outer)) {
            const QJsonObject inner = objectOf(outer.value(k1));
            for (const QString& k2 : sortedKeys(inner)) {
                // The two keys always come first, so a row has at least two columns and the class
                // names start at index 2.
                std::vector<std::string> row{k1.toStdString(), k2.toStdString()};
                for (std::string& s : textList(inner.value(k2)))
                    row.push_back(std::move(s));
                out.first.push_back(std::move(row));
            }
        }
    }
    for (const QJsonValue& e : arrayOf(o.value("images")))
        out.second.push_back(ParseAuditImportImage(textOf(objectOf(e))));
    return out;
}

DtoAuditDefect ParseAuditDefect(const QJsonObject& object)
{
    DtoAuditDefect d;
    d.confidence = real(object.value("confidence"));
    d.expected_status = qtext(object.value("expected_status"));
    d.name = qtext(object.value("name"));
    d.predicted_status = qtext(object.value("predicted_status"));
    d.roi = qtext(object.value("roi"));
    d.view_id = integer(object.value("view_id"));
    return d;
}

// A value that is not an object gives the default result, with audit_id 0 and no defects. Defect
// elements that are not objects are skipped, so the list can be shorter than the array.
DtoAuditResult ParseAuditResult(const QJsonValue& value)
{
    DtoAuditResult r;
    if (!value.isObject())
        return r;
    const QJsonObject o = value.toObject();
    r.audit_id = integer(o.value("audit_id"));
    r.audit_name = qtext(o.value("audit_name"));
    r.audit_result = qtext(o.value("audit_result"));
    r.image_dir = qtext(o.value("image_dir"));
    r.serial_number = qtext(o.value("serial_number"));
    r.supervisor_action = qtext(o.value("supervisor_action"));
    r.timestamp = qtext(o.value("timestamp"));
    for (const QJsonValue& e : arrayOf(o.value("defects")))
        if (e.isObject())
            r.defects.append(ParseAuditDefect(e.toObject()));
    return r;
}

} // namespace Http
