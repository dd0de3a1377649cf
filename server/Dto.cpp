#include "server/Dto.h"

#include <QMap>
#include <QString>
#include <QVector>

namespace Http {

void registerDtoMetaTypes()
{
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<std::vector<std::string>>("std::vector<std::string>");

    qRegisterMetaType<DtoUser>("DtoUser");
    qRegisterMetaType<std::vector<DtoUser>>("std::vector<DtoUser>");
    qRegisterMetaType<DtoGroup>("DtoGroup");
    qRegisterMetaType<std::vector<DtoGroup>>("std::vector<DtoGroup>");
    qRegisterMetaType<DtoSession>("DtoSession");
    qRegisterMetaType<std::vector<DtoSession>>("std::vector<DtoSession>");
    qRegisterMetaType<DtoClaim>("DtoClaim");
    qRegisterMetaType<std::vector<DtoClaim>>("std::vector<DtoClaim>");
    qRegisterMetaType<DtoRole>("DtoRole");
    qRegisterMetaType<std::vector<DtoRole>>("std::vector<DtoRole>");
    qRegisterMetaType<DtoSynchSessionResult>("DtoSynchSessionResult");
    qRegisterMetaType<DtoToken>("DtoToken");

    qRegisterMetaType<DtoImageset>("DtoImageset");
    qRegisterMetaType<std::vector<DtoImageset>>("std::vector<DtoImageset>");
    qRegisterMetaType<DtoImageGet>("DtoImageGet");
    qRegisterMetaType<std::vector<DtoImageGet>>("std::vector<DtoImageGet>");
    qRegisterMetaType<DtoSynchImageResult>("DtoSynchImageResult");

    qRegisterMetaType<DtoRoiGroup>("DtoRoiGroup");
    qRegisterMetaType<std::vector<DtoRoiGroup>>("std::vector<DtoRoiGroup>");
    qRegisterMetaType<DtoRoi>("DtoRoi");
    qRegisterMetaType<std::vector<DtoRoi>>("std::vector<DtoRoi>");
    qRegisterMetaType<DtoIteration>("DtoIteration");
    qRegisterMetaType<std::vector<DtoIteration>>("std::vector<DtoIteration>");

    qRegisterMetaType<DtoModel>("DtoModel");
    qRegisterMetaType<std::vector<DtoModel>>("std::vector<DtoModel>");
    qRegisterMetaType<DtoModelWithParams>("DtoModelWithParams");
    qRegisterMetaType<std::vector<DtoModelWithParams>>("std::vector<DtoModelWithParams>");
    qRegisterMetaType<DtoPendingTask>("DtoPendingTask");
    qRegisterMetaType<std::vector<DtoPendingTask>>("std::vector<DtoPendingTask>");
    qRegisterMetaType<DtoPredictionRoi>("DtoPredictionRoi");
    qRegisterMetaType<std::vector<DtoPredictionRoi>>("std::vector<DtoPredictionRoi>");
    qRegisterMetaType<DtoDatasetEvaluationResult>("DtoDatasetEvaluationResult");
    qRegisterMetaType<std::vector<DtoDatasetEvaluationResult>>("std::vector<DtoDatasetEvaluationResult>");
    qRegisterMetaType<QMap<QString, QString>>("QMap<QString,QString>");

    qRegisterMetaType<DtoPipelineResult>("DtoPipelineResult");
    qRegisterMetaType<DtoCustomNode>("DtoCustomNode");
    qRegisterMetaType<QVector<DtoCustomNode>>("QVector<DtoCustomNode>");
    qRegisterMetaType<DtoDefectGenAI>("DtoDefectGenAI");
    qRegisterMetaType<std::vector<DtoDefectGenAI>>("std::vector<DtoDefectGenAI>");

    qRegisterMetaType<DtoAuditConfigs>("DtoAuditConfigs");
    qRegisterMetaType<std::vector<DtoAuditConfigs>>("std::vector<DtoAuditConfigs>");
    qRegisterMetaType<DtoAuditAcquisitions>("DtoAuditAcquisitions");
    qRegisterMetaType<DtoAuditPipelines>("DtoAuditPipelines");
    qRegisterMetaType<DtoAuditPipelineStates>("DtoAuditPipelineStates");
    qRegisterMetaType<DtoType>("DtoType");
    qRegisterMetaType<std::vector<DtoType>>("std::vector<DtoType>");
    qRegisterMetaType<DtoAuditPipelineInspectionPoint>("DtoAuditPipelineInspectionPoint");
    qRegisterMetaType<std::vector<DtoAuditPipelineInspectionPoint>>("std::vector<DtoAuditPipelineInspectionPoint>");
    qRegisterMetaType<DtoAuditStatus>("DtoAuditStatus");
    qRegisterMetaType<DtoStatus>("DtoStatus");
    qRegisterMetaType<DtoDiskGuardStatus>("DtoDiskGuardStatus");
    qRegisterMetaType<DtoPipelineImportResult>("DtoPipelineImportResult");
    qRegisterMetaType<DtoModelWithParamsAudit>("DtoModelWithParamsAudit");
    qRegisterMetaType<std::vector<DtoModelWithParamsAudit>>("std::vector<DtoModelWithParamsAudit>");
    qRegisterMetaType<DtoTaskAudit>("DtoTaskAudit");
    qRegisterMetaType<std::vector<DtoTaskAudit>>("std::vector<DtoTaskAudit>");
    qRegisterMetaType<RetrievedImages>("RetrievedImages");
    qRegisterMetaType<ExportedImages>("ExportedImages");
    qRegisterMetaType<DtoAuditResult>("DtoAuditResult");
}

} // namespace Http
