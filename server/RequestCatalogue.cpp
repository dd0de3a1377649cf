/*
 * Keeps one table that says, for each listed request type, how its URL is formed and what becomes
 * of its reply. The reply templates pair a completion signal with a reader function; makeCatalogue
 * puts those pairs into rows and sorts them by type; catalogue holds the sorted rows for the life
 * of the program. The functions at the end work from that table: requestSpec finds a row by binary
 * search, and buildRequestUrl and isMainServerType start from the row it finds. Nothing is sent
 * here, and the rows do not change once built.
 */
#include "server/RequestCatalogue.h"
#include "server/HttpClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <vector>

namespace Http {

namespace {

using M = HttpConnectionManager;

// A row's route: the reader's result goes out with the signal. The reader's
// type follows from the signal's argument, so a reader that does not fit the
// signal does not compile.
template <typename Arg>
ReplyRoute reply(void (M::*signal)(Arg), std::decay_t<Arg> (*reader)(const QJsonValue&))
{
    // The first function reads and emits in one call, in whatever thread calls it. The signal is
    // held as a member pointer and called like an ordinary method, which is all that emitting is
    // in Qt. For example, the GetUsers row passes the reply value to ParseUserList and hands the
    // resulting list to SignalGetUsersCompleted.
    return {[signal, reader](M& manager, const QJsonValue& value) { (manager.*signal)(reader(value)); },
            [signal, reader](const QJsonValue& value) -> std::function<void(M&)> {
                // The second function separates the two halves: the value is read at once, and the
                // function it returns only emits. A caller can thus read in one place and emit in
                // another. The record is held by shared_ptr so that copies of the returned
                // function share one record instead of copying a possibly long list. decay_t
                // removes const and reference from the signal's argument type, since the record
                // must be stored by value.
                auto read = std::make_shared<std::decay_t<Arg>>(reader(value));
                return [signal, read](M& manager) { (manager.*signal)(*read); };
            },
            QMetaMethod::fromSignal(signal)};
}

// For the signals without argument: the reply value is not read.
ReplyRoute reply(void (M::*signal)())
{
    // Both functions have the same shape as in the overload with a reader, so a caller need not
    // know whether the signal has an argument. AbortTask, for example, emits
    // SignalAbortTaskCompleted whatever value came back.
    return {[signal](M& manager, const QJsonValue&) { (manager.*signal)(); },
            [signal](const QJsonValue&) -> std::function<void(M&)> { return [signal](M& manager) { (manager.*signal)(); }; },
            QMetaMethod::fromSignal(signal)};
}

// The readers of the client itself, for the replies that carry no record.

bool alwaysTrue(const QJsonValue&)
{
    // Fits the signals with a bool argument, such as SignalCreateUserCompleted. The value is not
    // looked at, so true says only that this route was taken and nothing about what the reply
    // contained; a null value gives true as well.
    return true;
}

QJsonValue unchanged(const QJsonValue& value)
{
    // Lets a signal carry the raw JSON for a receiver that reads it itself, as in the
    // UpdateAuditPipeline row.
    return value;
}

std::string valueText(const QJsonValue& value)
{
    // Only a JSON string gives text. A number is not converted, so 5 gives the empty string, as do
    // null and an object; a receiver cannot tell these from a reply that was an empty string.
    return value.isString() ? value.toString().toStdString() : std::string();
}

QString compactObjectText(const QJsonValue& value)
{
    // toObject gives an empty object for a value of another type, so null or an array comes out as
    // {} and the receiver still gets text that parses. Compact leaves out spaces and line breaks:
    // { "a": 1 } becomes {"a":1}.
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

int auditId(const QJsonValue& value)
{
    // Two special numbers keep the failures apart: -1 when the reply is no object at all, 0 when
    // it is an object without a usable id.
    if (!value.isObject())
        return -1;
    const QJsonValue id = value.toObject().value("audit_id");
    // An id sent as text is not converted: {"audit_id": 7} gives 7, {"audit_id": "7"} gives 0.
    // toInt also gives 0 for a number with a fraction, such as 7.5.
    return id.isDouble() ? id.toInt() : 0;
}

// One row per request: number, method, service (none for the runtime
// server), action, URL form, key place, query parameter, then the completion
// signal and the reader of its argument. A new request is one new row (and
// its number in RequestType, and its signal in HttpConnectionManager).
std::vector<RequestSpec> makeCatalogue()
{
    // The URL form must agree with the service and the key place, because buildRequestUrl picks
    // its arguments by those two and not by reading the form. With a service the places are base,
    // service, action and, for Key or Key2, the key; without one they are base, action, key. A
    // Query row uses base, action, parameter name and key. Fixed query text may stand in the form
    // after the last place, as in GetEvalDataWithFinalMetric, or in an action that ends the URL,
    // as in GetLastAuditResult. Rows may share an action or a signal, but not a type.
    std::vector<RequestSpec> rows = {
        {RequestType::GetUsers, Method::Get, "identity", "get_users", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalGetUsersCompleted, ParseUserList)},
        {RequestType::GetUserByKey, Method::Get, "identity", "get_user_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalGetUserByKeyCompleted, ParseUser)},
        {RequestType::CreateUser, Method::Post, "identity", "create_user", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalCreateUserCompleted, alwaysTrue)},
        {RequestType::UpdateUser, Method::Put, "identity", "update_user", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalUpdateUserCompleted, alwaysTrue)},
        {RequestType::DeleteUserByKey, Method::Delete, "identity", "delete_user_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalDeleteUserByKeyCompleted, alwaysTrue)},
        {RequestType::GetUserInfo, Method::Get, "identity", "get_user_info", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalGetUserInfoCompleted, ParseUser)},
        {RequestType::GetGroups, Method::Get, "identity", "get_groups", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalGetGroupsCompleted, ParseGroupList)},
        {RequestType::GetGroupByKey, Method::Get, "identity", "get_group_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalGetGroupByKeyCompleted, ParseGroup)},
        {RequestType::GetRoiGroupsByImagesetKey, Method::Get, "roi", "get_roi_groups_by_imageset_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalGetRoiGroupsByImagesetKey, ParseRoiGroupList)},
        {RequestType::CreateGroup, Method::Post, "identity", "create_group", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalCreateGroupCompleted, alwaysTrue)},
        {RequestType::UpdateGroup, Method::Put, "identity", "update_group", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalUpdateGroupCompleted, alwaysTrue)},
        {RequestType::DeleteGroupByKey, Method::Delete, "identity", "delete_group_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalDeleteGroupByKeyCompleted, alwaysTrue)},
        {RequestType::GetClaims, Method::Get, "identity", "get_claims", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalGetClaimsCompleted, ParseClaimList)},
        {RequestType::GetClaimByKey, Method::Get, "identity", "get_claim_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalGetClaimByKeyCompleted, ParseClaim)},
        {RequestType::GetSessions, Method::Get, "identity", "get_sessions", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalGetSessionsCompleted, ParseSessionList)},
        {RequestType::GetSessionByKey, Method::Get, "identity", "get_session_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalGetSessionByKeyCompleted, ParseSession)},
        {RequestType::GetSessionByUser, Method::Get, "identity", "get_session_by_user", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalGetSessionByUserCompleted, ParseSessionList)},
        {RequestType::CreateSession, Method::Post, "identity", "create_session", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalCreateSessionCompleted, alwaysTrue)},
        {RequestType::UpdateSession, Method::Put, "identity", "update_session", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalUpdateSessionCompleted, alwaysTrue)},
        {RequestType::DeleteSessionByKey, Method::Delete, "identity", "delete_session_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalDeleteSessionByKeyCompleted, alwaysTrue)},
        {RequestType::SynchSessions, Method::Post, "identity", "synch_sessions", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalSynchSessionsCompleted, ParseSynchSessionResult)},
        {RequestType::GetRoles, Method::Get, "identity", "get_roles", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalGetRolesCompleted, ParseRoleList)},
        {RequestType::GetRoleByKey, Method::Get, "identity", "get_role_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalGetRoleByKeyCompleted, ParseRole)},
        {RequestType::CreateRole, Method::Post, "identity", "create_role", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalCreateRoleCompleted, alwaysTrue)},
        {RequestType::UpdateRole, Method::Put, "identity", "update_role", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalUpdateRoleCompleted, alwaysTrue)},
        {RequestType::DeleteRoleByKey, Method::Delete, "identity", "delete_role_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalDeleteRoleByKeyCompleted, alwaysTrue)},
        {RequestType::Token, Method::Post, "identity", "token", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalTokenCompleted, ParseToken)},
        {RequestType::GetImagesets, Method::Get, "image", "get_imagesets", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalGetImagesetsCompleted, ParseImagesetList)},
        {RequestType::GetImagesetByKey, Method::Get, "image", "get_imageset_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalGetImagesetByKeyCompleted, ParseImageset)},
        {RequestType::CreateImageset, Method::Post, "image", "create_imageset", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalCreateImagesetCompleted, alwaysTrue)},
        {RequestType::CreateOrUpdateImageset, Method::Post, "image", "create_or_update_imageset", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalCreateOrUpdateImagesetCompleted, valueText)},
        {RequestType::CreateOrUpdateImagesetMeta, Method::Post, "image", "create_or_update_imageset_meta", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalCreateOrUpdateImagesetMetaCompleted, alwaysTrue)},
        {RequestType::DeleteImagesetByKey, Method::Delete, "image", "delete_imageset_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalDeleteImagesetByKeyCompleted, alwaysTrue)},
        {RequestType::GetImages, Method::Get, "image", "get_images", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalGetImagesCompleted, ParseImageGetList)},
        {RequestType::GetImageByKey, Method::Get, "image", "get_image_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalGetImageByKeyCompleted, ParseImageGet)},
        {RequestType::CreateImage, Method::Post, "image", "create_image", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalCreateImageCompleted, valueText)},
        {RequestType::UpdateImage, Method::Post, "image", "update_image", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalUpdateImageCompleted, valueText)},
        {RequestType::DeleteImageByKey, Method::Delete, "image", "delete_image_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalDeleteImageByKeyCompleted, valueText)},
        {RequestType::GetRoiGroups, Method::Get, "roi", "get_roi_groups", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalGetRoiGroupsCompleted, ParseRoiGroupList)},
        {RequestType::CreateOrUpdateRoiGroup, Method::Post, "roi", "create_or_update_roi_group", "%1/%2/%3/%4", KeyPlace::Key2, nullptr,
         reply(&M::SignalCreateOrUpdateRoiGroupCompleted, alwaysTrue)},
        {RequestType::DeleteRoiGroupByKey, Method::Delete, "roi", "delete_roi_group_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalDeleteRoiGroupByKeyCompleted, alwaysTrue)},
        {RequestType::GetRois, Method::Get, "roi", "get_rois", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalGetRoisCompleted, ParseRoiList)},
        {RequestType::AddTask, Method::Post, "raroder", "add_task", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalAddTaskCompleted, alwaysTrue)},
        {RequestType::GetIterations, Method::Get, "raroder", "get_iterations", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalGetIterationsCompleted, ParseIterationList)},
        {RequestType::GetModels, Method::Get, "raroder", "get_models", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalGetModelsCompleted, ParseModelList)},
        {RequestType::GetModelsWithParams, Method::Get, "raroder", "get_models_with_params", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalGetModelsWithParamsCompleted, ParseModelWithParamsList)},
        {RequestType::GetPredictedRois, Method::Get, "raroder", "get_predicted_rois", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalGetPredictedRois, ParsePredictionRoiList)},
        {RequestType::GetEvalDataWithFinalMetric, Method::Get, "raroder", "get_eval_data_by_task_key", "%1/%2/%3/%4?with_final_metric=true", KeyPlace::Key, nullptr,
         reply(&M::SignalGetDatasetEvaluationResults, ParseDatasetEvaluationWithFinalMetric)},
        {RequestType::GetEvalData, Method::Get, "raroder", "get_eval_data_by_task_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalGetDatasetEvaluationResults, ParseDatasetEvaluationResultList)},
        {RequestType::AbortTask, Method::Get, "raroder", "abort_task", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalAbortTaskCompleted)},
        {RequestType::GetPendingTasks, Method::Get, "raroder", "get_pending_tasks", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalGetPendingTasksCompleted, ParsePendingTaskList)},
        {RequestType::GetPendingTasksWithPercentage, Method::Get, "raroder", "get_pending_tasks", "%1/%2/%3?with_percentage=true", KeyPlace::None, nullptr,
         reply(&M::SignalGetPendingTasksCompleted, ParsePendingTaskList)},
        {RequestType::DeleteModelByKey, Method::Delete, "raroder", "delete_model_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalDeleteModelByKey, alwaysTrue)},
        {RequestType::SynchImageset, Method::Post, "image", "synch_imageset", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalSynchImagesetCompleted, ParseSynchImageResult)},
        {RequestType::AuditManagerAddTask, Method::Post, nullptr, "add_task", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalAddTaskCompletedAuditManager)},
        {RequestType::AuditManagerDeploy, Method::Post, nullptr, "deploy", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalDeployCompletedAuditManager)},
        {RequestType::AuditManagerGetModelsByTaskKey, Method::Get, nullptr, "get_models_by_task_key", "%1/%2/%3", KeyPlace::Key, nullptr,
         reply(&M::SignalGetModelsWithParamsCompletedAuditManager, ParseModelWithParamsAuditList)},
        {RequestType::AuditManagerChangeActiveModel, Method::Post, nullptr, "change_active_model", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalChangeActiveModel)},
        {RequestType::AuditManagerGetTasks, Method::Get, nullptr, "get_tasks", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalGetTasksFinished, ParseTaskAuditList)},
        {RequestType::AuditManagerRetrieveImages, Method::Post, nullptr, "retrieve_images", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalRetrieveImagesAuditManager, ParseRetrievedImages)},
        {RequestType::AuditManagerDeleteModelByName, Method::Post, nullptr, "delete_model_by_name", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalDeleteModelAuditManagerCompleted)},
        {RequestType::ConfigToolRetrieveImages, Method::Post, nullptr, "config_tool_retrieve_images", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalRetrieveImagesAuditManager, ParseRetrievedImages)},
        {RequestType::ConfigToolGetTypes, Method::Get, nullptr, "config_tool_get_types", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalGetTypesFinished, ParseTypeList)},
        {RequestType::CreatePipeline, Method::Post, "pipeline", "create_pipeline", "%1/%2/%3/%4", KeyPlace::Key2, nullptr,
         reply(&M::SignalExecutePipelineCompleted, ParsePipelineResult)},
        {RequestType::ExportPipeline, Method::Post, "raroder", "export_pipeline", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalExportPipelineCompleted)},
        {RequestType::GetPredictedRoisForPipeline, Method::Get, "raroder", "get_predicted_rois", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalGetPredictedRoisForPipeline, ParsePredictionRoiList)},
        {RequestType::RuntimeImportPipeline, Method::Post, nullptr, "import_pipeline", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalImportPipelineCompleted, ParsePipelineImportResult)},
        {RequestType::RuntimeGetStatus, Method::Get, nullptr, "get_status", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalGetStatusCompleted, ParseStatus)},
        {RequestType::AuditManagerExportImages, Method::Post, nullptr, "export_images", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalExportImagesAuditManager, ParseExportedImages)},
        {RequestType::GetActiveTasks, Method::Get, "raroder", "get_active_tasks", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalGetActiveTasksCompleted, ParsePendingTaskList)},
        {RequestType::GetAudits, Method::Get, nullptr, "get_audits", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalGetAuditConfigsCompleted, ParseAuditConfigs)},
        {RequestType::GetAvailableAuditPipelines, Method::Get, nullptr, "get_available_pipelines", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalGetAvailableAuditPipelinesCompleted, ParseAuditPipelines)},
        {RequestType::GetAuditStatus, Method::Get, nullptr, "get_status_sync", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalGetAuditStatusCompleted, ParseAuditStatus)},
        {RequestType::DeleteAudit, Method::Post, nullptr, "delete_audit", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalDeleteAuditCompleted)},
        {RequestType::GetAuditPipelineOutputs, Method::Get, nullptr, "get_pipeline_outputs", "%1/%2?%3=%4", KeyPlace::Query, "pipeline_name",
         reply(&M::SignalGetAuditPipelineStatesCompleted, ParseAuditPipelineStates)},
        {RequestType::ExtractAuditPipeline, Method::Get, nullptr, "extract_pipeline", "%1/%2?%3=%4", KeyPlace::Query, "pipeline_name",
         reply(&M::SignalExtractAuditPipelineCompleted, ParseAuditPipelineStates)},
        {RequestType::AddAudit, Method::Post, nullptr, "add_audit", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalAddAuditCompleted)},
        {RequestType::UpdateAudit, Method::Post, nullptr, "update_audit", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalUpdateAuditCompleted)},
        {RequestType::RemoveAuditPipelineZip, Method::Post, nullptr, "remove_zip", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalDeleteAuditPipelineZipCompleted)},
        {RequestType::GetInspectionPoints, Method::Get, nullptr, "get_inspection_points", "%1/%2?%3=%4", KeyPlace::Query, "audit_name",
         reply(&M::SignalGetInspectionPointsCompleted, ParseAuditInspectionPoints)},
        {RequestType::UpdateAuditPipeline, Method::Post, nullptr, "update_pipeline", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalCheckAuditPipelineStatesCompleted, unchanged)},
        {RequestType::DeleteAuditHistory, Method::Post, nullptr, "delete_audit_history", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalDeleteAuditHistoryCompleted)},
        {RequestType::ImportModel, Method::Get, "raroder", "import_model", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalImportModelCompleted)},
        {RequestType::ExportModel, Method::Get, "raroder", "export_model", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalExportModelCompleted)},
        {RequestType::DeleteExportedModelZip, Method::Delete, "raroder", "delete_exported_zip", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalDeleteExportedModelZipCompleted)},
        {RequestType::GetAuditAcquisitions, Method::Get, nullptr, "get_acquisitions", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalGetAuditAcquisitionsCompleted, ParseAuditAcquisitions)},
        {RequestType::GetStateColorsByModelKey, Method::Get, "raroder", "get_state_colors_by_model_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalGetStateColorsFromModelCompleted, ParseStateColors)},
        {RequestType::GetDefectsGenAI, Method::Get, "raroder", "genai_get_defects", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalGetDefectGenAICompleted, ParseDefectGenAIList)},
        {RequestType::DeleteDefectGenAI, Method::Delete, "raroder", "genai_delete_defect", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalDeleteDefectGenAICompleted)},
        {RequestType::ImportPipeline, Method::Post, "raroder", "import_pipeline", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalImportPipelineRaroderCompleted, compactObjectText)},
        {RequestType::ImportDefect, Method::Get, "raroder", "genai_import_defect", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalImportDefectCompleted)},
        {RequestType::ExportDefect, Method::Get, "raroder", "genai_export_defect", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalExportDefectCompleted)},
        {RequestType::GetPipelines, Method::Get, "raroder", "get_pipelines", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalGetPipelineListCompleted, ParsePipelineNames)},
        {RequestType::GetPipelineByName, Method::Get, "raroder", "get_pipeline_by_name", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalGetPipelineJsonCompleted, valueText)},
        {RequestType::DiskGuardStatus, Method::Get, nullptr, "status", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalDiskGuardStatusCompleted, ParseDiskGuardStatus)},
        {RequestType::DiskGuardUpdateConfig, Method::Put, nullptr, "update_config", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalDiskGuardUpdateConfigCompleted)},
        {RequestType::DiskGuardStart, Method::Post, nullptr, "start_disk_guard", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalDiskGuardStartCompleted)},
        {RequestType::DiskGuardStop, Method::Post, nullptr, "stop_disk_guard", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalDiskGuardStopCompleted)},
        {RequestType::GetAvailableCustomNodes, Method::Get, "raroder", "get_available_custom_nodes", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalGetAvailCustomNodesCompleted, ParseCustomNodeList)},
        {RequestType::GenerateCustomNode, Method::Post, "raroder", "generate_custom_node", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalNodeGenGenerateCompleted, ParseGeneratedCode)},
        {RequestType::ValidateCustomNode, Method::Post, "raroder", "validate_custom_node", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalNodeGenCodeValidateCompleted)},
        {RequestType::SaveCustomNode, Method::Post, "raroder", "save_custom_node", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalNodeGenSaveCompleted)},
        {RequestType::DeleteCustomNode, Method::Delete, "raroder", "delete_custom_node", "%1/%2/%3/%4", KeyPlace::Key, nullptr,
         reply(&M::SignalNodeGenDeleteCompleted)},
        {RequestType::ExportAudit, Method::Post, nullptr, "export_audit", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalAuditExportCompleted)},
        {RequestType::ImportAudit, Method::Post, nullptr, "import_audit", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalAuditImportCompleted)},
        {RequestType::AuditExportCleanup, Method::Post, nullptr, "export_cleanup", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalAuditZipDeleteAfterExportCompleted)},
        {RequestType::RefineCustomNode, Method::Post, "raroder", "refine_custom_node", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalNodeGenGenerateCompleted, ParseGeneratedCode)},
        {RequestType::SyncCustomNodeStates, Method::Post, "raroder", "sync_custom_node_states", "%1/%2/%3", KeyPlace::None, nullptr,
         reply(&M::SignalNodeGenSyncCustomNodeStatesCompleted, compactObjectText)},
        {RequestType::InitAudit, Method::Post, nullptr, "init_audit", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalInitAuditCompleted)},
        {RequestType::StartAudit, Method::Post, nullptr, "start_audit", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalStartAuditCompleted, auditId)},
        {RequestType::AuditAddImage, Method::Post, nullptr, "add_image", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalAuditAddImageCompleted)},
        {RequestType::GetLastAuditResult, Method::Get, nullptr, "get_results?recent=1", "%1/%2", KeyPlace::None, nullptr,
         reply(&M::SignalAuditLastResultCompleted, ParseAuditResult)},
    };
    // requestSpec searches by halving and depends on this order; with unsorted rows it could miss
    // types that are present. Sorting here lets a new row stand anywhere in the table, whatever
    // its value in RequestType. std::sort does not keep the order of equal elements, so if two
    // rows had one type, which of them requestSpec returned would not be fixed.
    std::sort(rows.begin(), rows.end(),
              [](const RequestSpec& a, const RequestSpec& b) { return a.type < b.type; });
    return rows;
}

const std::vector<RequestSpec>& catalogue()
{
    // Built on the first call and kept until the program ends. C++ guarantees that a local static
    // is initialised once even when several threads make the first call together, and since the
    // vector is const afterwards, later reads need no lock. Because it never grows or moves,
    // references and pointers to its rows stay valid, which requestSpec and requestSpecAt rely on.
    static const std::vector<RequestSpec> rows = makeCatalogue();
    return rows;
}

} // namespace

int requestSpecCount()
{
    // Together with requestSpecAt this allows a loop over the whole table, with indices from 0 to
    // the count less 1.
    return int(catalogue().size());
}

// The index is a position in the sorted table, not the number of the request: it follows the order
// of RequestType and not that of the rows as written, and a new row can shift it. at() checks the
// range and throws std::out_of_range. A negative index is caught too, since -1 becomes the largest
// std::size_t.
const RequestSpec& requestSpecAt(int index)
{
    return catalogue().at(std::size_t(index));
}

// Answers null for a type without a row, which the caller must test. The pointer leads into the
// static table: it is not to be deleted, and it may be kept.
const RequestSpec* requestSpec(RequestType type)
{
    const std::vector<RequestSpec>& rows = catalogue();
    // lower_bound gives the first row whose type is not below the one sought. The comparison takes
    // a row on the left and a bare type on the right, so no dummy RequestSpec has to be built for
    // the search.
    auto it = std::lower_bound(rows.begin(), rows.end(), type,
                               [](const RequestSpec& s, RequestType t) { return s.type < t; });
    // The search gives a position even when the type has no row. With rows of types 1, 2 and 4, a
    // search for 3 stops at 4, which the second test rejects, and a search for 5 stops at the end.
    // The end must be tested first, because it cannot be dereferenced.
    if (it == rows.end() || it->type != type)
        return nullptr;
    return &*it;
}

// A row with a service name belongs to the main server, one with a null service does not: GetUsers
// gives true, RuntimeGetStatus false. A type without a row gives false as well, so false alone
// does not prove that the type has a row for the runtime server.
bool isMainServerType(RequestType type)
{
    const RequestSpec* s = requestSpec(type);
    return s && s->service;
}

// bodyOrKey has two meanings, chosen by the row's key place: for Key and Query it is the key that
// goes into the URL, for None and Key2 it is the request body, which is not written into the URL.
// secondKey is used for Key2 only. With B as base, GetUserByKey and the key "a b" give
// B/identity/get_user_by_key/a%20b. An empty key is not refused: the same row then gives a URL
// that ends in a slash.
QString buildRequestUrl(const QString& baseUrl, RequestType type,
                        const QByteArray& bodyOrKey, const QByteArray& secondKey)
{
    const RequestSpec* s = requestSpec(type);
    // A type without a row gives a null QString, so the caller can test isEmpty() before sending.
    if (!s)
        return QString();
    // Key2 rows send a body and also name an object in the path, so the key has to come from the
    // other argument: CreatePipeline has its body in bodyOrKey and its key in secondKey. For None
    // this reference points at the body, but it is not used below.
    const QByteArray& rawKey = s->key == KeyPlace::Key2 ? secondKey : bodyOrKey;
    // Without a key in the path, bodyOrKey is the body: a large one is not
    // encoded for nothing.
    const QString key = s->key == KeyPlace::None
        ? QString()
        : QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(rawKey)));
    const QString form = QString::fromLatin1(s->form);
    // The key is percent-encoded by now, which turns a slash into %2F and a question mark into
    // %3F, so it remains one path segment or one query value. Base, service and action go in as
    // they are; that is what lets the action of GetLastAuditResult bring its own ?recent=1 along.
    const QString action = QString::fromUtf8(s->action);
    // The multi-argument arg() fills every place in one pass, so a "%" inside
    // a value is never expanded again.
    if (s->key == KeyPlace::Query)
        return form.arg(baseUrl, action, QString::fromLatin1(s->queryName), key);
    // Query rows have already left above, without their service being looked at; in the table they
    // have none. The test here decides what %2 means: the service for a main server row, the
    // action for a runtime server row.
    if (s->service) {
        const QString service = QString::fromLatin1(s->service);
        if (s->key == KeyPlace::None)
            return form.arg(baseUrl, service, action);
        // GetEvalData and GetEvalDataWithFinalMetric share one action. The second has its fixed
        // parameter after %4 in the form, so the key still lands in the path:
        // B/raroder/get_eval_data_by_task_key/k1?with_final_metric=true.
        return form.arg(baseUrl, service, action, key);
    }
    // Two values are enough here, as in B/get_tasks. A form with a third place would keep a
    // literal %3 in the URL, because arg() leaves places without a value as they are.
    if (s->key == KeyPlace::None)
        return form.arg(baseUrl, action);
    // In the table AuditManagerGetModelsByTaskKey is the one row that ends here, as
    // B/get_models_by_task_key/k1.
    return form.arg(baseUrl, action, key);
}

} // namespace Http
