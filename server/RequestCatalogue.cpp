#include "server/RequestCatalogue.h"

#include <QUrl>

#include <algorithm>
#include <iterator>

namespace Http {

namespace {

// Sorted by type; 69, 70 and 101 are unassigned.
const RequestSpec kCatalogue[] = {
    {0, Method::Get, "identity", "get_users", "%1/%2/%3", KeyPlace::None, nullptr, "SignalGetUsersCompleted"},
    {1, Method::Get, "identity", "get_user_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalGetUserByKeyCompleted"},
    {2, Method::Post, "identity", "create_user", "%1/%2/%3", KeyPlace::None, nullptr, "SignalCreateUserCompleted"},
    {3, Method::Put, "identity", "update_user", "%1/%2/%3", KeyPlace::None, nullptr, "SignalUpdateUserCompleted"},
    {4, Method::Delete, "identity", "delete_user_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalDeleteUserByKeyCompleted"},
    {5, Method::Get, "identity", "get_user_info", "%1/%2/%3", KeyPlace::None, nullptr, "SignalGetUserInfoCompleted"},
    {6, Method::Get, "identity", "get_groups", "%1/%2/%3", KeyPlace::None, nullptr, "SignalGetGroupsCompleted"},
    {7, Method::Get, "identity", "get_group_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalGetGroupByKeyCompleted"},
    {8, Method::Get, "roi", "get_roi_groups_by_imageset_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalGetRoiGroupsByImagesetKey"},
    {9, Method::Post, "identity", "create_group", "%1/%2/%3", KeyPlace::None, nullptr, "SignalCreateGroupCompleted"},
    {10, Method::Put, "identity", "update_group", "%1/%2/%3", KeyPlace::None, nullptr, "SignalUpdateGroupCompleted"},
    {11, Method::Delete, "identity", "delete_group_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalDeleteGroupByKeyCompleted"},
    {12, Method::Get, "identity", "get_claims", "%1/%2/%3", KeyPlace::None, nullptr, "SignalGetClaimsCompleted"},
    {13, Method::Get, "identity", "get_claim_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalGetClaimByKeyCompleted"},
    {14, Method::Get, "identity", "get_sessions", "%1/%2/%3", KeyPlace::None, nullptr, "SignalGetSessionsCompleted"},
    {15, Method::Get, "identity", "get_session_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalGetSessionByKeyCompleted"},
    {16, Method::Get, "identity", "get_session_by_user", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalGetSessionByUserCompleted"},
    {17, Method::Post, "identity", "create_session", "%1/%2/%3", KeyPlace::None, nullptr, "SignalCreateSessionCompleted"},
    {18, Method::Put, "identity", "update_session", "%1/%2/%3", KeyPlace::None, nullptr, "SignalUpdateSessionCompleted"},
    {19, Method::Delete, "identity", "delete_session_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalDeleteSessionByKeyCompleted"},
    {20, Method::Post, "identity", "synch_sessions", "%1/%2/%3", KeyPlace::None, nullptr, "SignalSynchSessionsCompleted"},
    {21, Method::Get, "identity", "get_roles", "%1/%2/%3", KeyPlace::None, nullptr, "SignalGetRolesCompleted"},
    {22, Method::Get, "identity", "get_role_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalGetRoleByKeyCompleted"},
    {23, Method::Post, "identity", "create_role", "%1/%2/%3", KeyPlace::None, nullptr, "SignalCreateRoleCompleted"},
    {24, Method::Put, "identity", "update_role", "%1/%2/%3", KeyPlace::None, nullptr, "SignalUpdateRoleCompleted"},
    {25, Method::Delete, "identity", "delete_role_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalDeleteRoleByKeyCompleted"},
    {26, Method::Post, "identity", "token", "%1/%2/%3", KeyPlace::None, nullptr, "SignalTokenCompleted"},
    {27, Method::Get, "image", "get_imagesets", "%1/%2/%3", KeyPlace::None, nullptr, "SignalGetImagesetsCompleted"},
    {28, Method::Get, "image", "get_imageset_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalGetImagesetByKeyCompleted"},
    {29, Method::Post, "image", "create_imageset", "%1/%2/%3", KeyPlace::None, nullptr, "SignalCreateImagesetCompleted"},
    {30, Method::Post, "image", "create_or_update_imageset", "%1/%2/%3", KeyPlace::None, nullptr, "SignalCreateOrUpdateImagesetCompleted"},
    {31, Method::Post, "image", "create_or_update_imageset_meta", "%1/%2/%3", KeyPlace::None, nullptr, "SignalCreateOrUpdateImagesetMetaCompleted"},
    {32, Method::Delete, "image", "delete_imageset_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalDeleteImagesetByKeyCompleted"},
    {33, Method::Get, "image", "get_images", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalGetImagesCompleted"},
    {34, Method::Get, "image", "get_image_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalGetImageByKeyCompleted"},
    {35, Method::Post, "image", "create_image", "%1/%2/%3", KeyPlace::None, nullptr, "SignalCreateImageCompleted"},
    {36, Method::Post, "image", "update_image", "%1/%2/%3", KeyPlace::None, nullptr, "SignalUpdateImageCompleted"},
    {37, Method::Delete, "image", "delete_image_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalDeleteImageByKeyCompleted"},
    {38, Method::Get, "roi", "get_roi_groups", "%1/%2/%3", KeyPlace::None, nullptr, "SignalGetRoiGroupsCompleted"},
    {39, Method::Post, "roi", "create_or_update_roi_group", "%1/%2/%3/%4", KeyPlace::Key2, nullptr, "SignalCreateOrUpdateRoiGroupCompleted"},
    {40, Method::Delete, "roi", "delete_roi_group_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalDeleteRoiGroupByKeyCompleted"},
    {41, Method::Get, "roi", "get_rois", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalGetRoisCompleted"},
    {42, Method::Post, "raroder", "add_task", "%1/%2/%3", KeyPlace::None, nullptr, "SignalAddTaskCompleted"},
    {43, Method::Get, "raroder", "get_iterations", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalGetIterationsCompleted"},
    {44, Method::Get, "raroder", "get_models", "%1/%2/%3", KeyPlace::None, nullptr, "SignalGetModelsCompleted"},
    {45, Method::Get, "raroder", "get_models_with_params", "%1/%2/%3", KeyPlace::None, nullptr, "SignalGetModelsWithParamsCompleted"},
    {46, Method::Get, "raroder", "get_predicted_rois", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalGetPredictedRois"},
    {47, Method::Get, "raroder", "get_eval_data_by_task_key", "%1/%2/%3/%4?with_final_metric=true", KeyPlace::Key, nullptr, "SignalGetDatasetEvaluationResults"},
    {48, Method::Get, "raroder", "get_eval_data_by_task_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalGetDatasetEvaluationResults"},
    {49, Method::Get, "raroder", "abort_task", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalAbortTaskCompleted"},
    {50, Method::Get, "raroder", "get_pending_tasks", "%1/%2/%3", KeyPlace::None, nullptr, "SignalGetPendingTasksCompleted"},
    {51, Method::Get, "raroder", "get_pending_tasks", "%1/%2/%3?with_percentage=true", KeyPlace::None, nullptr, "SignalGetPendingTasksCompleted"},
    {52, Method::Delete, "raroder", "delete_model_by_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalDeleteModelByKey"},
    {53, Method::Post, "image", "synch_imageset", "%1/%2/%3", KeyPlace::None, nullptr, "SignalSynchImagesetCompleted"},
    {54, Method::Post, nullptr, "add_task", "%1/%2", KeyPlace::None, nullptr, "SignalAddTaskCompletedAuditManager"},
    {55, Method::Post, nullptr, "deploy", "%1/%2", KeyPlace::None, nullptr, "SignalDeployCompletedAuditManager"},
    {56, Method::Get, nullptr, "get_models_by_task_key", "%1/%2/%3", KeyPlace::Key, nullptr, "SignalGetModelsWithParamsCompletedAuditManager"},
    {57, Method::Post, nullptr, "change_active_model", "%1/%2", KeyPlace::None, nullptr, "SignalChangeActiveModel"},
    {58, Method::Get, nullptr, "get_tasks", "%1/%2", KeyPlace::None, nullptr, "SignalGetTasksFinished"},
    {59, Method::Post, nullptr, "retrieve_images", "%1/%2", KeyPlace::None, nullptr, "SignalRetrieveImagesAuditManager"},
    {60, Method::Post, nullptr, "delete_model_by_name", "%1/%2", KeyPlace::None, nullptr, "SignalDeleteModelAuditManagerCompleted"},
    {61, Method::Post, nullptr, "config_tool_retrieve_images", "%1/%2", KeyPlace::None, nullptr, "SignalRetrieveImagesAuditManager"},
    {62, Method::Get, nullptr, "config_tool_get_types", "%1/%2", KeyPlace::None, nullptr, "SignalGetTypesFinished"},
    {63, Method::Post, "pipeline", "create_pipeline", "%1/%2/%3/%4", KeyPlace::Key2, nullptr, "SignalExecutePipelineCompleted"},
    {64, Method::Post, "raroder", "export_pipeline", "%1/%2/%3", KeyPlace::None, nullptr, "SignalExportPipelineCompleted"},
    {65, Method::Get, "raroder", "get_predicted_rois", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalGetPredictedRoisForPipeline"},
    {66, Method::Post, nullptr, "import_pipeline", "%1/%2", KeyPlace::None, nullptr, "SignalImportPipelineCompleted"},
    {67, Method::Get, nullptr, "get_status", "%1/%2", KeyPlace::None, nullptr, "SignalGetStatusCompleted"},
    {68, Method::Post, nullptr, "export_images", "%1/%2", KeyPlace::None, nullptr, "SignalExportImagesAuditManager"},
    {71, Method::Get, "raroder", "get_active_tasks", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalGetActiveTasksCompleted"},
    {72, Method::Get, nullptr, "get_audits", "%1/%2", KeyPlace::None, nullptr, "SignalGetAuditConfigsCompleted"},
    {73, Method::Get, nullptr, "get_available_pipelines", "%1/%2", KeyPlace::None, nullptr, "SignalGetAvailableAuditPipelinesCompleted"},
    {74, Method::Get, nullptr, "get_status_sync", "%1/%2", KeyPlace::None, nullptr, "SignalGetAuditStatusCompleted"},
    {75, Method::Post, nullptr, "delete_audit", "%1/%2", KeyPlace::None, nullptr, "SignalDeleteAuditCompleted"},
    {76, Method::Get, nullptr, "get_pipeline_outputs", "%1/%2?%3=%4", KeyPlace::Query, "pipeline_name", "SignalGetAuditPipelineStatesCompleted"},
    {77, Method::Get, nullptr, "extract_pipeline", "%1/%2?%3=%4", KeyPlace::Query, "pipeline_name", "SignalExtractAuditPipelineCompleted"},
    {78, Method::Post, nullptr, "add_audit", "%1/%2", KeyPlace::None, nullptr, "SignalAddAuditCompleted"},
    {79, Method::Post, nullptr, "update_audit", "%1/%2", KeyPlace::None, nullptr, "SignalUpdateAuditCompleted"},
    {80, Method::Post, nullptr, "remove_zip", "%1/%2", KeyPlace::None, nullptr, "SignalDeleteAuditPipelineZipCompleted"},
    {81, Method::Get, nullptr, "get_inspection_points", "%1/%2?%3=%4", KeyPlace::Query, "audit_name", "SignalGetInspectionPointsCompleted"},
    {82, Method::Post, nullptr, "update_pipeline", "%1/%2", KeyPlace::None, nullptr, "SignalCheckAuditPipelineStatesCompleted"},
    {83, Method::Post, nullptr, "delete_audit_history", "%1/%2", KeyPlace::None, nullptr, "SignalDeleteAuditHistoryCompleted"},
    {84, Method::Get, "raroder", "import_model", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalImportModelCompleted"},
    {85, Method::Get, "raroder", "export_model", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalExportModelCompleted"},
    {86, Method::Delete, "raroder", "delete_exported_zip", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalDeleteExportedModelZipCompleted"},
    {87, Method::Get, nullptr, "get_acquisitions", "%1/%2", KeyPlace::None, nullptr, "SignalGetAuditAcquisitionsCompleted"},
    {88, Method::Get, "raroder", "get_state_colors_by_model_key", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalGetStateColorsFromModelCompleted"},
    {89, Method::Get, "raroder", "genai_get_defects", "%1/%2/%3", KeyPlace::None, nullptr, "SignalGetDefectGenAICompleted"},
    {90, Method::Delete, "raroder", "genai_delete_defect", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalDeleteDefectGenAICompleted"},
    {91, Method::Post, "raroder", "import_pipeline", "%1/%2/%3", KeyPlace::None, nullptr, "SignalImportPipelineRaroderCompleted"},
    {92, Method::Get, "raroder", "genai_import_defect", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalImportDefectCompleted"},
    {93, Method::Get, "raroder", "genai_export_defect", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalExportDefectCompleted"},
    {94, Method::Get, "raroder", "get_pipelines", "%1/%2/%3", KeyPlace::None, nullptr, "SignalGetPipelineListCompleted"},
    {95, Method::Get, "raroder", "get_pipeline_by_name", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalGetPipelineJsonCompleted"},
    {96, Method::Get, nullptr, "status", "%1/%2", KeyPlace::None, nullptr, "SignalDiskGuardStatusCompleted"},
    {97, Method::Put, nullptr, "update_config", "%1/%2", KeyPlace::None, nullptr, "SignalDiskGuardUpdateConfigCompleted"},
    {98, Method::Post, nullptr, "start_disk_guard", "%1/%2", KeyPlace::None, nullptr, "SignalDiskGuardStartCompleted"},
    {99, Method::Post, nullptr, "stop_disk_guard", "%1/%2", KeyPlace::None, nullptr, "SignalDiskGuardStopCompleted"},
    {100, Method::Get, "raroder", "get_available_custom_nodes", "%1/%2/%3", KeyPlace::None, nullptr, "SignalGetAvailCustomNodesCompleted"},
    {102, Method::Post, "raroder", "generate_custom_node", "%1/%2/%3", KeyPlace::None, nullptr, "SignalNodeGenGenerateCompleted"},
    {103, Method::Post, "raroder", "validate_custom_node", "%1/%2/%3", KeyPlace::None, nullptr, "SignalNodeGenCodeValidateCompleted"},
    {104, Method::Post, "raroder", "save_custom_node", "%1/%2/%3", KeyPlace::None, nullptr, "SignalNodeGenSaveCompleted"},
    {105, Method::Delete, "raroder", "delete_custom_node", "%1/%2/%3/%4", KeyPlace::Key, nullptr, "SignalNodeGenDeleteCompleted"},
    {106, Method::Post, nullptr, "export_audit", "%1/%2", KeyPlace::None, nullptr, "SignalAuditExportCompleted"},
    {107, Method::Post, nullptr, "import_audit", "%1/%2", KeyPlace::None, nullptr, "SignalAuditImportCompleted"},
    {108, Method::Post, nullptr, "export_cleanup", "%1/%2", KeyPlace::None, nullptr, "SignalAuditZipDeleteAfterExportCompleted"},
    {109, Method::Post, "raroder", "refine_custom_node", "%1/%2/%3", KeyPlace::None, nullptr, "SignalNodeGenGenerateCompleted"},
    {110, Method::Post, "raroder", "sync_custom_node_states", "%1/%2/%3", KeyPlace::None, nullptr, "SignalNodeGenSyncCustomNodeStatesCompleted"},
    {111, Method::Post, nullptr, "init_audit", "%1/%2", KeyPlace::None, nullptr, "SignalInitAuditCompleted"},
    {112, Method::Post, nullptr, "start_audit", "%1/%2", KeyPlace::None, nullptr, "SignalStartAuditCompleted"},
    {113, Method::Post, nullptr, "add_image", "%1/%2", KeyPlace::None, nullptr, "SignalAuditAddImageCompleted"},
    {114, Method::Get, nullptr, "get_results?recent=1", "%1/%2", KeyPlace::None, nullptr, "SignalAuditLastResultCompleted"},
};

} // namespace

int requestSpecCount()
{
    return int(std::size(kCatalogue));
}

const RequestSpec& requestSpecAt(int index)
{
    return kCatalogue[index];
}

const RequestSpec* requestSpec(RequestType type)
{
    auto it = std::lower_bound(std::begin(kCatalogue), std::end(kCatalogue), type,
                               [](const RequestSpec& s, RequestType t) { return s.type < t; });
    if (it == std::end(kCatalogue) || it->type != type)
        return nullptr;
    return it;
}

bool isMainServerType(RequestType type)
{
    const RequestSpec* s = requestSpec(type);
    return s && s->service;
}

QString buildRequestUrl(const QString& baseUrl, RequestType type,
                        const QByteArray& bodyOrKey, const QByteArray& secondKey)
{
    const RequestSpec* s = requestSpec(type);
    if (!s)
        return QString();
    const QByteArray& rawKey = s->key == KeyPlace::Key2 ? secondKey : bodyOrKey;
    const QString key = QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(rawKey)));
    const QString form = QString::fromLatin1(s->form);
    const QString action = QString::fromUtf8(s->action);
    // The multi-argument arg() fills every place in one pass, so a "%" inside
    // a value is never expanded again.
    if (s->key == KeyPlace::Query)
        return form.arg(baseUrl, action, QString::fromLatin1(s->queryName), key);
    if (s->service) {
        const QString service = QString::fromLatin1(s->service);
        if (s->key == KeyPlace::None)
            return form.arg(baseUrl, service, action);
        return form.arg(baseUrl, service, action, key);
    }
    if (s->key == KeyPlace::None)
        return form.arg(baseUrl, action);
    return form.arg(baseUrl, action, key);
}

} // namespace Http
