/*
 * Makes the reply records known to Qt's meta-type system, so that signals can carry them across
 * threads in queued connections and QVariant can hold them. A single function,
 * registerDtoMetaTypes, goes through the records and their containers, and passes each to the reg
 * helper together with its short name. Run it before the first string-based queued connection that
 * uses one of these types.
 */
#include "server/Dto.h"

#include <QMap>
#include <QString>
#include <QVector>

namespace Http {

namespace {

// Both the qualified name ("Http::DtoUser") and the short one ("DtoUser"),
// which signals declared inside the namespace carry.
template <typename T>
void reg(const char* shortName)
{
    // Registers the type under the name given in its Q_DECLARE_METATYPE, for the records the
    // qualified one.
    qRegisterMetaType<T>();
    // Adds the short name as an alias of the same type. String-based queued connections look
    // argument types up by the text the signal spells, so "DtoUser" and "Http::DtoUser" both have
    // to be known.
    qRegisterMetaType<T>(shortName);
}

} // namespace

// Repeating a registration yields the id already given, so a second call changes nothing. A new
// record that travels in a signal needs a line here, and so does its list if the signal carries
// one.
void registerDtoMetaTypes()
{
    reg<std::string>("std::string");
    reg<std::vector<std::string>>("std::vector<std::string>");

    reg<DtoUser>("DtoUser");
    // A list is a type of its own: registering the element under its short name does not make this
    // spelling known.
    reg<std::vector<DtoUser>>("std::vector<DtoUser>");
    reg<DtoGroup>("DtoGroup");
    reg<std::vector<DtoGroup>>("std::vector<DtoGroup>");
    reg<DtoSession>("DtoSession");
    reg<std::vector<DtoSession>>("std::vector<DtoSession>");
    reg<DtoClaim>("DtoClaim");
    reg<std::vector<DtoClaim>>("std::vector<DtoClaim>");
    reg<DtoRole>("DtoRole");
    reg<std::vector<DtoRole>>("std::vector<DtoRole>");
    reg<DtoSynchSessionResult>("DtoSynchSessionResult");
    reg<DtoToken>("DtoToken");

    reg<DtoImageset>("DtoImageset");
    reg<std::vector<DtoImageset>>("std::vector<DtoImageset>");
    reg<DtoImageGet>("DtoImageGet");
    reg<std::vector<DtoImageGet>>("std::vector<DtoImageGet>");
    reg<DtoSynchImageResult>("DtoSynchImageResult");

    reg<DtoRoiGroup>("DtoRoiGroup");
    reg<std::vector<DtoRoiGroup>>("std::vector<DtoRoiGroup>");
    reg<DtoRoi>("DtoRoi");
    reg<std::vector<DtoRoi>>("std::vector<DtoRoi>");
    reg<DtoIteration>("DtoIteration");
    reg<std::vector<DtoIteration>>("std::vector<DtoIteration>");

    reg<DtoModel>("DtoModel");
    reg<std::vector<DtoModel>>("std::vector<DtoModel>");
    reg<DtoModelWithParams>("DtoModelWithParams");
    reg<std::vector<DtoModelWithParams>>("std::vector<DtoModelWithParams>");
    reg<DtoPendingTask>("DtoPendingTask");
    reg<std::vector<DtoPendingTask>>("std::vector<DtoPendingTask>");
    reg<DtoPredictionRoi>("DtoPredictionRoi");
    reg<std::vector<DtoPredictionRoi>>("std::vector<DtoPredictionRoi>");
    reg<DtoDatasetEvaluationResult>("DtoDatasetEvaluationResult");
    reg<std::vector<DtoDatasetEvaluationResult>>("std::vector<DtoDatasetEvaluationResult>");
    // Written without a space after the comma, because that is how Qt normalises the type in a
    // signal's signature.
    reg<QMap<QString, QString>>("QMap<QString,QString>");

    reg<DtoPipelineResult>("DtoPipelineResult");
    reg<DtoCustomNode>("DtoCustomNode");
    // A QVector here, where the other lists are std::vector. The two are unrelated types, so the
    // entry must match the container the signal declares.
    reg<QVector<DtoCustomNode>>("QVector<DtoCustomNode>");
    reg<DtoDefectGenAI>("DtoDefectGenAI");
    reg<std::vector<DtoDefectGenAI>>("std::vector<DtoDefectGenAI>");

    reg<DtoAuditConfigs>("DtoAuditConfigs");
    reg<std::vector<DtoAuditConfigs>>("std::vector<DtoAuditConfigs>");
    // Only the single record is registered, as for several of the audit types below; a list of it
    // would need its own line.
    reg<DtoAuditAcquisitions>("DtoAuditAcquisitions");
    reg<DtoAuditPipelines>("DtoAuditPipelines");
    reg<DtoAuditPipelineStates>("DtoAuditPipelineStates");
    reg<DtoType>("DtoType");
    reg<std::vector<DtoType>>("std::vector<DtoType>");
    reg<DtoAuditPipelineInspectionPoint>("DtoAuditPipelineInspectionPoint");
    reg<std::vector<DtoAuditPipelineInspectionPoint>>("std::vector<DtoAuditPipelineInspectionPoint>");
    reg<DtoAuditStatus>("DtoAuditStatus");
    reg<DtoStatus>("DtoStatus");
    reg<DtoDiskGuardStatus>("DtoDiskGuardStatus");
    reg<DtoPipelineImportResult>("DtoPipelineImportResult");
    reg<DtoModelWithParamsAudit>("DtoModelWithParamsAudit");
    reg<std::vector<DtoModelWithParamsAudit>>("std::vector<DtoModelWithParamsAudit>");
    reg<DtoTaskAudit>("DtoTaskAudit");
    reg<std::vector<DtoTaskAudit>>("std::vector<DtoTaskAudit>");
    reg<RetrievedImages>("RetrievedImages");
    reg<ExportedImages>("ExportedImages");
    reg<DtoAuditResult>("DtoAuditResult");
}

} // namespace Http
