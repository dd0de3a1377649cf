#pragma once
// Feeds one input to every reply reader, as text and as the parsed value in
// each of its shapes. Used by the garbage-input tests and the fuzz target.
#include "server/Dto.h"

#include <QJsonDocument>

namespace DtoInput {

inline void readAsValue(const QJsonValue& v)
{
    Http::ParseUser(v);
    Http::ParseUserList(v);
    Http::ParseGroup(v);
    Http::ParseGroupList(v);
    Http::ParseSession(v);
    Http::ParseSessionList(v);
    Http::ParseClaim(v);
    Http::ParseClaimList(v);
    Http::ParseRole(v);
    Http::ParseRoleList(v);
    Http::ParseSynchSessionResult(v);
    Http::ParseToken(v);
    Http::ParseImageset(v);
    Http::ParseImagesetList(v);
    Http::ParseImageGet(v);
    Http::ParseImageGetList(v);
    Http::ParseSynchImageResult(v);
    Http::ParseRoiGroupList(v);
    Http::ParseRoiList(v);
    Http::ParseIterationList(v);
    Http::ParseModelList(v);
    Http::ParseModelWithParamsList(v);
    // The pending list refuses a value that is no list of objects: the
    // request then fails, nothing crashes.
    try {
        Http::ParsePendingTaskList(v);
    } catch (const Http::Json::ShapeError&) {
    }
    Http::ParsePredictionRoiList(v);
    Http::ParseDatasetEvaluationWithFinalMetric(v);
    Http::ParseDatasetEvaluationResultList(v);
    Http::ParseStateColors(v);
    Http::ParsePipelineResult(v);
    Http::ParsePipelineNames(v);
    Http::ParseGeneratedCode(v);
    Http::ParseCustomNodeList(v);
    Http::ParseDefectGenAIList(v);
    Http::ParseAuditConfigs(v);
    Http::ParseAuditConfig(QStringLiteral("audit"), v);
    Http::ParseAuditRule(v.toObject());
    Http::ParseAuditAcquisitions(v);
    Http::ParseAuditPipelines(v);
    Http::ParseAuditPipelineStates(v);
    Http::ParseAuditInspectionPoints(v);
    Http::ParseAuditStatus(v);
    Http::ParseStatus(v);
    Http::ParseDiskGuardStatus(v);
    Http::ParsePipelineImportResult(v);
    Http::ParseModelWithParamsAuditList(v);
    Http::ParseTaskAuditList(v);
    Http::ParseTypeList(v);
    Http::ParseRetrievedImages(v);
    Http::ParseExportedImages(v);
    Http::ParseAuditResult(v);
    Http::ParseAuditDefect(v.toObject());
}

inline void readAsText(const QByteArray& text)
{
    Http::ParseUser(text);
    Http::ParseGroup(text);
    Http::ParseSession(text);
    Http::ParseClaim(text);
    Http::ParseRole(text);
    Http::ParseImageset(text);
    Http::ParseImageGet(text);
    Http::ParseRoiGroup(text);
    Http::ParseRoi(text);
    Http::ParseIteration(text);
    Http::ParseIteration(Http::IterationTextWithoutNonFinite(text.toStdString()));
    Http::ParseModel(text);
    Http::ParseModelWithParams(text);
    Http::ParsePendingTask(text);
    Http::ParsePredictionRoi(text);
    Http::ParseDatasetEvaluationResult(text);
    Http::ParseModelWithParamsAudit(text);
    Http::ParseTaskAudit(text);
    Http::ParseAuditManagerImage(text);
    Http::ParseAuditImportImage(text);
}

// Every reader on the bytes, then on their parsed value (whole document, and
// each element of a top-level array or member of a top-level object).
inline void readAll(const QByteArray& bytes, bool values = true)
{
    readAsText(bytes);
    if (!values)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        readAsValue(o);
        for (auto it = o.begin(); it != o.end(); ++it)
            readAsValue(it.value());
    } else if (doc.isArray()) {
        const QJsonArray a = doc.array();
        readAsValue(a);
        for (const QJsonValue& e : a)
            readAsValue(e);
    } else {
        readAsValue(QJsonValue());
    }
}

} // namespace DtoInput
