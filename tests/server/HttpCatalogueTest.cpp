/*
 * Checks the client's request catalogue against a table written out by hand, first as plain data
 * and then over real connections. The catalogue tests look each number up with Http::requestSpec
 * and compare presence, order and completion signal. The fixture tests then send every listed
 * request to one of two local servers, main over TLS and runtime without it, and compare what
 * arrived with the same rows. Numbers outside the table must give an error and no traffic. The
 * last tests cover how keys are placed in URLs and how a manager picks its base URL.
 */
#include "tests/server/HttpTestSupport.h"

#include "server/RequestCatalogue.h"

#include <QUrl>

#include <iterator>
#include <set>

namespace {

// One row of the hand-written table. A new request type needs a row here as well as in the
// client's catalogue, because the tests compare the two in both directions: a number known to one
// side only fails.
struct Expected
{
    // Cast to Http::RequestType for each lookup. The numbers have gaps (69, 70 and 101), so a
    // row's position in the table is not its number: row index 69 holds number 71.
    int number;
    const char* method;
    const char* target; // path and query as sent, with the key "a/b c?#&%"
    // Picks the server that must receive the request: true means main over TLS, false means
    // runtime over plain HTTP. The test also compares this flag with the recorded tls value, so a
    // request sent to the wrong kind of server is noticed.
    bool mainServer;
    // Looked up by name through managerSignal. Names may repeat: 47 and 48 share one, as do 50 and
    // 51, so the signal alone does not tell which request ended.
    const char* signal; // the completion signal
};

// What each request number must send and which signal ends it. Written out on
// purpose: it is the list of paths the servers know, and a typo in the
// client's table shows up here.
const Expected kExpected[] = {
    {0, "GET", "/identity/get_users", true, "SignalGetUsersCompleted"},
    {1, "GET", "/identity/get_user_by_key/a%2Fb%20c%3F%23%26%25", true, "SignalGetUserByKeyCompleted"},
    {2, "POST", "/identity/create_user", true, "SignalCreateUserCompleted"},
    {3, "PUT", "/identity/update_user", true, "SignalUpdateUserCompleted"},
    {4, "DELETE", "/identity/delete_user_by_key/a%2Fb%20c%3F%23%26%25", true, "SignalDeleteUserByKeyCompleted"},
    {5, "GET", "/identity/get_user_info", true, "SignalGetUserInfoCompleted"},
    {6, "GET", "/identity/get_groups", true, "SignalGetGroupsCompleted"},
    {7, "GET", "/identity/get_group_by_key/a%2Fb%20c%3F%23%26%25", true, "SignalGetGroupByKeyCompleted"},
    {8, "GET", "/roi/get_roi_groups_by_imageset_key/a%2Fb%20c%3F%23%26%25", true, "SignalGetRoiGroupsByImagesetKey"},
    {9, "POST", "/identity/create_group", true, "SignalCreateGroupCompleted"},
    {10, "PUT", "/identity/update_group", true, "SignalUpdateGroupCompleted"},
    {11, "DELETE", "/identity/delete_group_by_key/a%2Fb%20c%3F%23%26%25", true, "SignalDeleteGroupByKeyCompleted"},
    {12, "GET", "/identity/get_claims", true, "SignalGetClaimsCompleted"},
    {13, "GET", "/identity/get_claim_by_key/a%2Fb%20c%3F%23%26%25", true, "SignalGetClaimByKeyCompleted"},
    {14, "GET", "/identity/get_sessions", true, "SignalGetSessionsCompleted"},
    {15, "GET", "/identity/get_session_by_key/a%2Fb%20c%3F%23%26%25", true, "SignalGetSessionByKeyCompleted"},
    {16, "GET", "/identity/get_session_by_user/a%2Fb%20c%3F%23%26%25", true, "SignalGetSessionByUserCompleted"},
    {17, "POST", "/identity/create_session", true, "SignalCreateSessionCompleted"},
    {18, "PUT", "/identity/update_session", true, "SignalUpdateSessionCompleted"},
    {19, "DELETE", "/identity/delete_session_by_key/a%2Fb%20c%3F%23%26%25", true, "SignalDeleteSessionByKeyCompleted"},
    {20, "POST", "/identity/synch_sessions", true, "SignalSynchSessionsCompleted"},
    {21, "GET", "/identity/get_roles", true, "SignalGetRolesCompleted"},
    {22, "GET", "/identity/get_role_by_key/a%2Fb%20c%3F%23%26%25", true, "SignalGetRoleByKeyCompleted"},
    {23, "POST", "/identity/create_role", true, "SignalCreateRoleCompleted"},
    {24, "PUT", "/identity/update_role", true, "SignalUpdateRoleCompleted"},
    {25, "DELETE", "/identity/delete_role_by_key/a%2Fb%20c%3F%23%26%25", true, "SignalDeleteRoleByKeyCompleted"},
    {26, "POST", "/identity/token", true, "SignalTokenCompleted"},
    {27, "GET", "/image/get_imagesets", true, "SignalGetImagesetsCompleted"},
    {28, "GET", "/image/get_imageset_by_key/a%2Fb%20c%3F%23%26%25", true, "SignalGetImagesetByKeyCompleted"},
    {29, "POST", "/image/create_imageset", true, "SignalCreateImagesetCompleted"},
    {30, "POST", "/image/create_or_update_imageset", true, "SignalCreateOrUpdateImagesetCompleted"},
    {31, "POST", "/image/create_or_update_imageset_meta", true, "SignalCreateOrUpdateImagesetMetaCompleted"},
    {32, "DELETE", "/image/delete_imageset_by_key/a%2Fb%20c%3F%23%26%25", true, "SignalDeleteImagesetByKeyCompleted"},
    {33, "GET", "/image/get_images/a%2Fb%20c%3F%23%26%25", true, "SignalGetImagesCompleted"},
    {34, "GET", "/image/get_image_by_key/a%2Fb%20c%3F%23%26%25", true, "SignalGetImageByKeyCompleted"},
    {35, "POST", "/image/create_image", true, "SignalCreateImageCompleted"},
    {36, "POST", "/image/update_image", true, "SignalUpdateImageCompleted"},
    {37, "DELETE", "/image/delete_image_by_key/a%2Fb%20c%3F%23%26%25", true, "SignalDeleteImageByKeyCompleted"},
    {38, "GET", "/roi/get_roi_groups", true, "SignalGetRoiGroupsCompleted"},
    {39, "POST", "/roi/create_or_update_roi_group/a%2Fb%20c%3F%23%26%25", true, "SignalCreateOrUpdateRoiGroupCompleted"},
    {40, "DELETE", "/roi/delete_roi_group_by_key/a%2Fb%20c%3F%23%26%25", true, "SignalDeleteRoiGroupByKeyCompleted"},
    {41, "GET", "/roi/get_rois/a%2Fb%20c%3F%23%26%25", true, "SignalGetRoisCompleted"},
    {42, "POST", "/raroder/add_task", true, "SignalAddTaskCompleted"},
    {43, "GET", "/raroder/get_iterations/a%2Fb%20c%3F%23%26%25", true, "SignalGetIterationsCompleted"},
    {44, "GET", "/raroder/get_models", true, "SignalGetModelsCompleted"},
    {45, "GET", "/raroder/get_models_with_params", true, "SignalGetModelsWithParamsCompleted"},
    {46, "GET", "/raroder/get_predicted_rois/a%2Fb%20c%3F%23%26%25", true, "SignalGetPredictedRois"},
    {47, "GET", "/raroder/get_eval_data_by_task_key/a%2Fb%20c%3F%23%26%25?with_final_metric=true", true, "SignalGetDatasetEvaluationResults"},
    {48, "GET", "/raroder/get_eval_data_by_task_key/a%2Fb%20c%3F%23%26%25", true, "SignalGetDatasetEvaluationResults"},
    {49, "GET", "/raroder/abort_task/a%2Fb%20c%3F%23%26%25", true, "SignalAbortTaskCompleted"},
    {50, "GET", "/raroder/get_pending_tasks", true, "SignalGetPendingTasksCompleted"},
    {51, "GET", "/raroder/get_pending_tasks?with_percentage=true", true, "SignalGetPendingTasksCompleted"},
    {52, "DELETE", "/raroder/delete_model_by_key/a%2Fb%20c%3F%23%26%25", true, "SignalDeleteModelByKey"},
    {53, "POST", "/image/synch_imageset", true, "SignalSynchImagesetCompleted"},
    {54, "POST", "/add_task", false, "SignalAddTaskCompletedAuditManager"},
    {55, "POST", "/deploy", false, "SignalDeployCompletedAuditManager"},
    {56, "GET", "/get_models_by_task_key/a%2Fb%20c%3F%23%26%25", false, "SignalGetModelsWithParamsCompletedAuditManager"},
    {57, "POST", "/change_active_model", false, "SignalChangeActiveModel"},
    {58, "GET", "/get_tasks", false, "SignalGetTasksFinished"},
    {59, "POST", "/retrieve_images", false, "SignalRetrieveImagesAuditManager"},
    {60, "POST", "/delete_model_by_name", false, "SignalDeleteModelAuditManagerCompleted"},
    {61, "POST", "/config_tool_retrieve_images", false, "SignalRetrieveImagesAuditManager"},
    {62, "GET", "/config_tool_get_types", false, "SignalGetTypesFinished"},
    {63, "POST", "/pipeline/create_pipeline/a%2Fb%20c%3F%23%26%25", true, "SignalExecutePipelineCompleted"},
    {64, "POST", "/raroder/export_pipeline", true, "SignalExportPipelineCompleted"},
    {65, "GET", "/raroder/get_predicted_rois/a%2Fb%20c%3F%23%26%25", true, "SignalGetPredictedRoisForPipeline"},
    {66, "POST", "/import_pipeline", false, "SignalImportPipelineCompleted"},
    {67, "GET", "/get_status", false, "SignalGetStatusCompleted"},
    {68, "POST", "/export_images", false, "SignalExportImagesAuditManager"},
    {71, "GET", "/raroder/get_active_tasks/a%2Fb%20c%3F%23%26%25", true, "SignalGetActiveTasksCompleted"},
    {72, "GET", "/get_audits", false, "SignalGetAuditConfigsCompleted"},
    {73, "GET", "/get_available_pipelines", false, "SignalGetAvailableAuditPipelinesCompleted"},
    {74, "GET", "/get_status_sync", false, "SignalGetAuditStatusCompleted"},
    {75, "POST", "/delete_audit", false, "SignalDeleteAuditCompleted"},
    {76, "GET", "/get_pipeline_outputs?pipeline_name=a%2Fb%20c%3F%23%26%25", false, "SignalGetAuditPipelineStatesCompleted"},
    {77, "GET", "/extract_pipeline?pipeline_name=a%2Fb%20c%3F%23%26%25", false, "SignalExtractAuditPipelineCompleted"},
    {78, "POST", "/add_audit", false, "SignalAddAuditCompleted"},
    {79, "POST", "/update_audit", false, "SignalUpdateAuditCompleted"},
    {80, "POST", "/remove_zip", false, "SignalDeleteAuditPipelineZipCompleted"},
    {81, "GET", "/get_inspection_points?audit_name=a%2Fb%20c%3F%23%26%25", false, "SignalGetInspectionPointsCompleted"},
    {82, "POST", "/update_pipeline", false, "SignalCheckAuditPipelineStatesCompleted"},
    {83, "POST", "/delete_audit_history", false, "SignalDeleteAuditHistoryCompleted"},
    {84, "GET", "/raroder/import_model/a%2Fb%20c%3F%23%26%25", true, "SignalImportModelCompleted"},
    {85, "GET", "/raroder/export_model/a%2Fb%20c%3F%23%26%25", true, "SignalExportModelCompleted"},
    {86, "DELETE", "/raroder/delete_exported_zip/a%2Fb%20c%3F%23%26%25", true, "SignalDeleteExportedModelZipCompleted"},
    {87, "GET", "/get_acquisitions", false, "SignalGetAuditAcquisitionsCompleted"},
    {88, "GET", "/raroder/get_state_colors_by_model_key/a%2Fb%20c%3F%23%26%25", true, "SignalGetStateColorsFromModelCompleted"},
    {89, "GET", "/raroder/genai_get_defects", true, "SignalGetDefectGenAICompleted"},
    {90, "DELETE", "/raroder/genai_delete_defect/a%2Fb%20c%3F%23%26%25", true, "SignalDeleteDefectGenAICompleted"},
    {91, "POST", "/raroder/import_pipeline", true, "SignalImportPipelineRaroderCompleted"},
    {92, "GET", "/raroder/genai_import_defect/a%2Fb%20c%3F%23%26%25", true, "SignalImportDefectCompleted"},
    {93, "GET", "/raroder/genai_export_defect/a%2Fb%20c%3F%23%26%25", true, "SignalExportDefectCompleted"},
    {94, "GET", "/raroder/get_pipelines", true, "SignalGetPipelineListCompleted"},
    {95, "GET", "/raroder/get_pipeline_by_name/a%2Fb%20c%3F%23%26%25", true, "SignalGetPipelineJsonCompleted"},
    {96, "GET", "/status", false, "SignalDiskGuardStatusCompleted"},
    {97, "PUT", "/update_config", false, "SignalDiskGuardUpdateConfigCompleted"},
    {98, "POST", "/start_disk_guard", false, "SignalDiskGuardStartCompleted"},
    {99, "POST", "/stop_disk_guard", false, "SignalDiskGuardStopCompleted"},
    {100, "GET", "/raroder/get_available_custom_nodes", true, "SignalGetAvailCustomNodesCompleted"},
    {102, "POST", "/raroder/generate_custom_node", true, "SignalNodeGenGenerateCompleted"},
    {103, "POST", "/raroder/validate_custom_node", true, "SignalNodeGenCodeValidateCompleted"},
    {104, "POST", "/raroder/save_custom_node", true, "SignalNodeGenSaveCompleted"},
    {105, "DELETE", "/raroder/delete_custom_node/a%2Fb%20c%3F%23%26%25", true, "SignalNodeGenDeleteCompleted"},
    {106, "POST", "/export_audit", false, "SignalAuditExportCompleted"},
    {107, "POST", "/import_audit", false, "SignalAuditImportCompleted"},
    {108, "POST", "/export_cleanup", false, "SignalAuditZipDeleteAfterExportCompleted"},
    {109, "POST", "/raroder/refine_custom_node", true, "SignalNodeGenGenerateCompleted"},
    {110, "POST", "/raroder/sync_custom_node_states", true, "SignalNodeGenSyncCustomNodeStatesCompleted"},
    {111, "POST", "/init_audit", false, "SignalInitAuditCompleted"},
    {112, "POST", "/start_audit", false, "SignalStartAuditCompleted"},
    {113, "POST", "/add_image", false, "SignalAuditAddImageCompleted"},
    {114, "GET", "/get_results?recent=1", false, "SignalAuditLastResultCompleted"},
};

// Holds characters that mean something in a URL: a slash would split the path, "?" would start the
// query, "#" a fragment, "&" another parameter, and a bare "%" an escape. Each must arrive
// percent-encoded, as a%2Fb%20c%3F%23%26%25, which is the text the targets above contain.
const QByteArray kKey = "a/b c?#&%";
const QByteArray kBody = R"({"x":1})";

} // namespace

// Compares presence in both directions, so a number missing from the catalogue fails just as an
// extra one does. Order is checked last, between neighbours, and the strict comparison there also
// rules out duplicates.
TEST(HttpCatalogue, TableCoversEveryAssignedNumberAndNoOther)
{
    std::set<int> expected;
    for (const Expected& e : kExpected)
        expected.insert(e.number);
    // Runs one step below the first number and two past the last one, 114, so that the edges of
    // the lookup are covered too. For 69 both sides are false, for 71 both are true.
    for (int number = -1; number <= 116; ++number)
        EXPECT_EQ(Http::requestSpec(Http::RequestType(number)) != nullptr, expected.count(number) == 1) << number;
    // The loop above sees only -1 to 116. Equal totals also catch a catalogue entry outside that
    // range, and a row entered twice in the table, which the set would have merged into one.
    EXPECT_EQ(Http::requestSpecCount(), int(std::size(kExpected)));
    // The gaps are named separately from the table, so giving one of these numbers to a request in
    // both places still fails here until this list is changed on purpose.
    for (int unassigned : {69, 70, 101})
        EXPECT_EQ(Http::requestSpec(Http::RequestType(unassigned)), nullptr);
    // In ascending order, each number once.
    for (int i = 1; i < Http::requestSpecCount(); ++i)
        EXPECT_LT(Http::requestNumber(Http::requestSpecAt(i - 1).type),
                  Http::requestNumber(Http::requestSpecAt(i).type));
}

// Checks the signal stored in each catalogue entry without sending anything, so a wrong entry is
// reported by number before the network tests come into it.
TEST(HttpCatalogue, EveryRowEndsInItsCompletionSignal)
{
    for (const Expected& e : kExpected) {
        const Http::RequestSpec* spec = Http::requestSpec(Http::RequestType(e.number));
        // Has to stop the test rather than just record a failure, since the lines below read
        // through the pointer.
        ASSERT_NE(spec, nullptr) << e.number;
        // Checked apart from the comparison below, because two invalid meta-methods compare equal:
        // a missing signal on both sides would otherwise pass as a match.
        EXPECT_TRUE(spec->reply.signal.isValid()) << e.number;
        EXPECT_EQ(spec->reply.signal, managerSignal(e.signal)) << e.number << " " << e.signal;
        EXPECT_TRUE(spec->reply.emitReply) << e.number;
    }
}

// Sends all rows through a single manager, one after another, each finished before the next
// begins. Replies are registered under the decoded path without its query, so number 51 registers
// /raroder/get_pending_tasks although its target ends in ?with_percentage=true. The recorded
// target, in contrast, is compared in its raw, encoded form.
TEST_F(HttpFixture, EveryRequestTypeSendsItsMethodAndPathAndEndsInItsSignal)
{
    // Must come before the first request, since the rows for the main server go over TLS and their
    // handshake fails unless the test certificate's authority is accepted.
    trustTestCa();
    Http::HttpConnectionManager manager;
    // Lives across all rows and must stay empty. A single leftover error would end every later
    // waitForAny at once, which is why the error check below is an ASSERT.
    QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.number);
        const Http::RequestType type = Http::RequestType(e.number);
        const Http::RequestSpec* spec = Http::requestSpec(type);
        ASSERT_NE(spec, nullptr);
        testserver::TestServer& server = e.mainServer ? main : runtime;
        // The manager keeps its base URL between requests, so it is set again for each row. Number
        // 53 goes to main and 54 to runtime, and without this the second would follow the first.
        if (e.mainServer)
            manager.SetMainServerUrl();
        else
            manager.SetHostUrl(runtime.host(), runtime.port());
        // Made anew for each row, so that its count starts at zero even where the previous row
        // ended in the same signal, as 48 does after 47.
        QSignalSpy done(&manager, managerSignal(e.signal));
        ASSERT_TRUE(done.isValid());
        // A task list ends in its signal only when it is a list.
        if (QByteArray(e.signal).contains("TasksCompleted"))
            server.setReply(QUrl::fromPercentEncoding(QByteArray(e.target).split('?').first()),
                            QByteArray(R"({"result":"succeed","content":[]})"));
        // Only POST and PUT are given a body here. GET and DELETE must arrive with an empty one,
        // which the last check of the loop confirms.
        const bool bodyMethod = spec->method == Http::Method::Post || spec->method == Http::Method::Put;
        // The server counts over its whole life and serves many rows, so the check below looks at
        // the difference: exactly one more request, neither none nor a repeated one.
        const int before = server.requestCount();
        // The first argument after the type is the key for some requests and the body for others.
        // When a request needs both, as number 39 does, the body keeps that first place and the
        // key moves to the last argument.
        if (spec->key == Http::KeyPlace::Key2)
            manager.SendRequest(type, kBody, QByteArray(), kKey);
        else if (spec->key != Http::KeyPlace::None)
            manager.SendRequest(type, kKey);
        else
            manager.SendRequest(type, bodyMethod ? kBody : QByteArray());
        ASSERT_TRUE(waitForAny({&done, &errors})) << "no outcome";
        // Lets a few more events run, so that a second completion signal or a late error shows up
        // in the counts below instead of in the next row.
        spinEvents(5);
        EXPECT_EQ(done.count(), 1);
        ASSERT_EQ(errors.count(), 0) << errorText(errors);
        ASSERT_EQ(server.requestCount(), before + 1);
        const testserver::RecordedRequest r = server.lastRequest();
        EXPECT_EQ(r.method, QByteArray(e.method));
        EXPECT_EQ(r.target, QByteArray(e.target));
        EXPECT_EQ(r.tls, e.mainServer);
        EXPECT_EQ(r.body, bodyMethod ? kBody : QByteArray());
    }
}

// Tries numbers below the range, in each gap, just past the end and far beyond it. The error may
// arrive later than the call, so each one is awaited before the next number is sent.
TEST_F(HttpFixture, UnassignedNumbersAnswerAnErrorAndSendNothing)
{
    Http::HttpConnectionManager manager;
    manager.SetHostUrl(runtime.host(), runtime.port());
    QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
    int sent = 0;
    for (int number : {-1, 69, 70, 101, 115, 1000}) {
        manager.SendRequest(Http::RequestType(number), "k");
        ++sent;
        // The spy keeps the earlier errors, so the wait is for as many as were sent so far. For
        // the third number, 70, that is three errors, and the newest is at index 2.
        ASSERT_TRUE(waitForAny({&errors}, 5000, sent)) << number;
        EXPECT_EQ(errorText(errors, sent - 1),
                  "Unknown request type " + std::to_string(number) + ": no such request in the catalogue.");
    }
    // Gives a stray request or a doubled error time to appear; without the pause the two final
    // counts could pass too early.
    spinEvents(50);
    EXPECT_EQ(errors.count(), sent);
    EXPECT_EQ(runtime.requestCount(), 0);
}

// Calls buildRequestUrl directly, with no server or manager. Its last two arguments are the two
// places a key can come from, and the request type decides which of them is put into the URL.
TEST(HttpCatalogue, KeysStayOneSegmentAndPercentSignsAreNotExpandedAgain)
{
    using T = Http::RequestType;
    const QString base = "http://h:1";
    EXPECT_EQ(Http::buildRequestUrl(base, T::GetUserByKey, "x/y z", {}),
              "http://h:1/identity/get_user_by_key/x%2Fy%20z");
    // "%1" inside a key stays text: the places are filled in one pass.
    EXPECT_EQ(Http::buildRequestUrl(base, T::AuditManagerGetModelsByTaskKey, "%1%2", {}),
              "http://h:1/get_models_by_task_key/%251%252");
    // The base URL is not treated as a pattern either: a "%1" in it comes through as it stands.
    EXPECT_EQ(Http::buildRequestUrl("http://%1", T::GetUsers, {}, {}), "http://%1/identity/get_users");
    // The body is not placed in the URL.
    EXPECT_EQ(Http::buildRequestUrl(base, T::CreateOrUpdateRoiGroup, "BODY", "K"),
              "http://h:1/roi/create_or_update_roi_group/K");
    // In a query value "&" and "=" are encoded as well. Left as they are, "P&Q=1" would be read as
    // the name P followed by a second parameter Q.
    EXPECT_EQ(Http::buildRequestUrl(base, T::GetAuditPipelineOutputs, "P&Q=1", {}),
              "http://h:1/get_pipeline_outputs?pipeline_name=P%26Q%3D1");
    EXPECT_EQ(Http::buildRequestUrl(base, T::GetEvalDataWithFinalMetric, "T", {}),
              "http://h:1/raroder/get_eval_data_by_task_key/T?with_final_metric=true");
    EXPECT_EQ(Http::buildRequestUrl(base, T::GetLastAuditResult, {}, {}), "http://h:1/get_results?recent=1");
    // These two bytes are one character in UTF-8. Each byte is escaped by itself, so the key is
    // handled as bytes and not converted through another encoding.
    EXPECT_EQ(Http::buildRequestUrl(base, T::GetImages, "\xc3\xa9", {}), "http://h:1/image/get_images/%C3%A9");
    // An unassigned number gives an empty URL instead of the bare base, so nothing can be sent to
    // the server's root by mistake.
    EXPECT_EQ(Http::buildRequestUrl(base, T(101), {}, {}), QString());
}

// The order matters, because each step starts from the base URL the previous one left and from two
// globals, g_settings and the plain-HTTP flag.
TEST(HttpCatalogue, BaseUrlSetters)
{
    // The settings are filled in before the manager is built, since a new manager already points
    // at the main server they describe.
    g_settings = AppSettings{};
    g_settings.base_url = "server.example";
    g_settings.base_port = 8443;
    Http::plainHttpMainServerConfirmed = false;
    Http::HttpConnectionManager manager;
    EXPECT_EQ(manager.GetBaseUrl(), "https://server.example:8443");
    manager.SetHostUrl("10.0.0.5", 4013);
    EXPECT_EQ(manager.GetBaseUrl(), "http://10.0.0.5:4013");
    manager.SetBaseUrl("");
    EXPECT_TRUE(manager.IsBaseUrlEmpty());
    manager.SetBaseUrl("https://x:1");
    EXPECT_EQ(manager.GetBaseUrl(), "https://x:1");
    manager.SetMainServerUrl();
    EXPECT_EQ(manager.GetBaseUrl(), "https://server.example:8443");
    // Setting the flag changes only the scheme, and SetMainServerUrl has to be called again before
    // the base URL is compared. Host and port still come from the settings, so 8443 stays.
    Http::plainHttpMainServerConfirmed = true;
    manager.SetMainServerUrl();
    EXPECT_EQ(manager.GetBaseUrl(), "http://server.example:8443");
    // The flag is global to the process; left on, it would move later tests' main server requests
    // from https to http.
    Http::plainHttpMainServerConfirmed = false;
}
