#pragma once
#include <QByteArray>
#include <QJsonValue>
#include <QMetaMethod>
#include <QString>

#include <functional>

namespace Http {

class HttpConnectionManager;

// The number of a server operation; it alone decides URL, method, reader and
// completion signal (the rows of RequestCatalogue.cpp). The numbers are shared
// with the servers' logs and never change; 69, 70 and 101 are unassigned.
enum class RequestType : int {
    GetUsers = 0,
    GetUserByKey = 1,
    CreateUser = 2,
    UpdateUser = 3,
    DeleteUserByKey = 4,
    GetUserInfo = 5,
    GetGroups = 6,
    GetGroupByKey = 7,
    GetRoiGroupsByImagesetKey = 8,
    CreateGroup = 9,
    UpdateGroup = 10,
    DeleteGroupByKey = 11,
    GetClaims = 12,
    GetClaimByKey = 13,
    GetSessions = 14,
    GetSessionByKey = 15,
    GetSessionByUser = 16,
    CreateSession = 17,
    UpdateSession = 18,
    DeleteSessionByKey = 19,
    SynchSessions = 20,
    GetRoles = 21,
    GetRoleByKey = 22,
    CreateRole = 23,
    UpdateRole = 24,
    DeleteRoleByKey = 25,
    Token = 26,
    GetImagesets = 27,
    GetImagesetByKey = 28,
    CreateImageset = 29,
    CreateOrUpdateImageset = 30,
    CreateOrUpdateImagesetMeta = 31,
    DeleteImagesetByKey = 32,
    GetImages = 33,
    GetImageByKey = 34,
    CreateImage = 35,
    UpdateImage = 36,
    DeleteImageByKey = 37,
    GetRoiGroups = 38,
    CreateOrUpdateRoiGroup = 39,
    DeleteRoiGroupByKey = 40,
    GetRois = 41,
    AddTask = 42,
    GetIterations = 43,
    GetModels = 44,
    GetModelsWithParams = 45,
    GetPredictedRois = 46,
    GetEvalDataWithFinalMetric = 47,
    GetEvalData = 48,
    AbortTask = 49,
    GetPendingTasks = 50,
    GetPendingTasksWithPercentage = 51,
    DeleteModelByKey = 52,
    SynchImageset = 53,
    AuditManagerAddTask = 54,
    AuditManagerDeploy = 55,
    AuditManagerGetModelsByTaskKey = 56,
    AuditManagerChangeActiveModel = 57,
    AuditManagerGetTasks = 58,
    AuditManagerRetrieveImages = 59,
    AuditManagerDeleteModelByName = 60,
    ConfigToolRetrieveImages = 61,
    ConfigToolGetTypes = 62,
    CreatePipeline = 63,
    ExportPipeline = 64,
    GetPredictedRoisForPipeline = 65,
    RuntimeImportPipeline = 66,
    RuntimeGetStatus = 67,
    AuditManagerExportImages = 68,
    GetActiveTasks = 71,
    GetAudits = 72,
    GetAvailableAuditPipelines = 73,
    GetAuditStatus = 74,
    DeleteAudit = 75,
    GetAuditPipelineOutputs = 76,
    ExtractAuditPipeline = 77,
    AddAudit = 78,
    UpdateAudit = 79,
    RemoveAuditPipelineZip = 80,
    GetInspectionPoints = 81,
    UpdateAuditPipeline = 82,
    DeleteAuditHistory = 83,
    ImportModel = 84,
    ExportModel = 85,
    DeleteExportedModelZip = 86,
    GetAuditAcquisitions = 87,
    GetStateColorsByModelKey = 88,
    GetDefectsGenAI = 89,
    DeleteDefectGenAI = 90,
    ImportPipeline = 91,
    ImportDefect = 92,
    ExportDefect = 93,
    GetPipelines = 94,
    GetPipelineByName = 95,
    DiskGuardStatus = 96,
    DiskGuardUpdateConfig = 97,
    DiskGuardStart = 98,
    DiskGuardStop = 99,
    GetAvailableCustomNodes = 100,
    GenerateCustomNode = 102,
    ValidateCustomNode = 103,
    SaveCustomNode = 104,
    DeleteCustomNode = 105,
    ExportAudit = 106,
    ImportAudit = 107,
    AuditExportCleanup = 108,
    RefineCustomNode = 109,
    SyncCustomNodeStates = 110,
    InitAudit = 111,
    StartAudit = 112,
    AuditAddImage = 113,
    GetLastAuditResult = 114,
};

enum class Method { Get = 0, Post = 1, Put = 2, Delete = 3 };

// Which argument of SendRequest fills the key place of the URL form.
enum class KeyPlace {
    None,  // no key in the URL
    Key,   // the body-or-key argument, as one path segment
    Key2,  // the second key, as one path segment (the body goes in the body)
    Query, // the body-or-key argument, as the value of `queryName`
};

// What a successful reply becomes: the row's reader runs on the reply value
// and the row's completion signal carries what it read.
struct ReplyRoute
{
    std::function<void(HttpConnectionManager&, const QJsonValue&)> emitReply;
    // The same in two halves: the reading, which may run on any thread, and
    // the emission of what it read, on the manager's thread.
    std::function<std::function<void(HttpConnectionManager&)>(const QJsonValue&)> read;
    QMetaMethod signal;
};

struct RequestSpec
{
    RequestType type;
    Method method;
    const char* service; // nullptr: an inspection runtime server path
    const char* action;
    const char* form;    // "%1" base, "%2" service or action, ...
    KeyPlace key;
    const char* queryName;
    ReplyRoute reply;
};

// nullptr for numbers that are not request types (69, 70, 101, outside 0..114).
const RequestSpec* requestSpec(RequestType type);

// Every assigned request type, in ascending order.
int requestSpecCount();
const RequestSpec& requestSpecAt(int index);

// The number, for logs and messages.
inline int requestNumber(RequestType type)
{
    return static_cast<int>(type);
}

// True for the types whose path carries a service word (main server).
bool isMainServerType(RequestType type);

// The URL of a request: base URL joined with the type's service, action and
// key. A key is one percent-encoded path segment or query value, so "/", "?",
// "#", "&" and "%" inside it stay part of it. Empty text for unassigned types.
QString buildRequestUrl(const QString& baseUrl, RequestType type,
                        const QByteArray& bodyOrKey, const QByteArray& secondKey);

} // namespace Http
