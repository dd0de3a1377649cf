#include "tests/server/HttpTestSupport.h"

#include "server/RequestCatalogue.h"

#include <iterator>
#include <set>

namespace {

struct Expected
{
    int type;
    const char* method;
    const char* target; // path and query as sent, with the key "a/b c?#&%"
    bool mainServer;
};

// What each request type must send. Written out on purpose: it is the list of
// paths the servers know, and a typo in the client's table shows up here.
const Expected kExpected[] = {
    {0, "GET", "/identity/get_users", true},
    {1, "GET", "/identity/get_user_by_key/a%2Fb%20c%3F%23%26%25", true},
    {2, "POST", "/identity/create_user", true},
    {3, "PUT", "/identity/update_user", true},
    {4, "DELETE", "/identity/delete_user_by_key/a%2Fb%20c%3F%23%26%25", true},
    {5, "GET", "/identity/get_user_info", true},
    {6, "GET", "/identity/get_groups", true},
    {7, "GET", "/identity/get_group_by_key/a%2Fb%20c%3F%23%26%25", true},
    {8, "GET", "/roi/get_roi_groups_by_imageset_key/a%2Fb%20c%3F%23%26%25", true},
    {9, "POST", "/identity/create_group", true},
    {10, "PUT", "/identity/update_group", true},
    {11, "DELETE", "/identity/delete_group_by_key/a%2Fb%20c%3F%23%26%25", true},
    {12, "GET", "/identity/get_claims", true},
    {13, "GET", "/identity/get_claim_by_key/a%2Fb%20c%3F%23%26%25", true},
    {14, "GET", "/identity/get_sessions", true},
    {15, "GET", "/identity/get_session_by_key/a%2Fb%20c%3F%23%26%25", true},
    {16, "GET", "/identity/get_session_by_user/a%2Fb%20c%3F%23%26%25", true},
    {17, "POST", "/identity/create_session", true},
    {18, "PUT", "/identity/update_session", true},
    {19, "DELETE", "/identity/delete_session_by_key/a%2Fb%20c%3F%23%26%25", true},
    {20, "POST", "/identity/synch_sessions", true},
    {21, "GET", "/identity/get_roles", true},
    {22, "GET", "/identity/get_role_by_key/a%2Fb%20c%3F%23%26%25", true},
    {23, "POST", "/identity/create_role", true},
    {24, "PUT", "/identity/update_role", true},
    {25, "DELETE", "/identity/delete_role_by_key/a%2Fb%20c%3F%23%26%25", true},
    {26, "POST", "/identity/token", true},
    {27, "GET", "/image/get_imagesets", true},
    {28, "GET", "/image/get_imageset_by_key/a%2Fb%20c%3F%23%26%25", true},
    {29, "POST", "/image/create_imageset", true},
    {30, "POST", "/image/create_or_update_imageset", true},
    {31, "POST", "/image/create_or_update_imageset_meta", true},
    {32, "DELETE", "/image/delete_imageset_by_key/a%2Fb%20c%3F%23%26%25", true},
    {33, "GET", "/image/get_images/a%2Fb%20c%3F%23%26%25", true},
    {34, "GET", "/image/get_image_by_key/a%2Fb%20c%3F%23%26%25", true},
    {35, "POST", "/image/create_image", true},
    {36, "POST", "/image/update_image", true},
    {37, "DELETE", "/image/delete_image_by_key/a%2Fb%20c%3F%23%26%25", true},
    {38, "GET", "/roi/get_roi_groups", true},
    {39, "POST", "/roi/create_or_update_roi_group/a%2Fb%20c%3F%23%26%25", true},
    {40, "DELETE", "/roi/delete_roi_group_by_key/a%2Fb%20c%3F%23%26%25", true},
    {41, "GET", "/roi/get_rois/a%2Fb%20c%3F%23%26%25", true},
    {42, "POST", "/raroder/add_task", true},
    {43, "GET", "/raroder/get_iterations/a%2Fb%20c%3F%23%26%25", true},
    {44, "GET", "/raroder/get_models", true},
    {45, "GET", "/raroder/get_models_with_params", true},
    {46, "GET", "/raroder/get_predicted_rois/a%2Fb%20c%3F%23%26%25", true},
    {47, "GET", "/raroder/get_eval_data_by_task_key/a%2Fb%20c%3F%23%26%25?with_final_metric=true", true},
    {48, "GET", "/raroder/get_eval_data_by_task_key/a%2Fb%20c%3F%23%26%25", true},
    {49, "GET", "/raroder/abort_task/a%2Fb%20c%3F%23%26%25", true},
    {50, "GET", "/raroder/get_pending_tasks", true},
    {51, "GET", "/raroder/get_pending_tasks?with_percentage=true", true},
    {52, "DELETE", "/raroder/delete_model_by_key/a%2Fb%20c%3F%23%26%25", true},
    {53, "POST", "/image/synch_imageset", true},
    {54, "POST", "/add_task", false},
    {55, "POST", "/deploy", false},
    {56, "GET", "/get_models_by_task_key/a%2Fb%20c%3F%23%26%25", false},
    {57, "POST", "/change_active_model", false},
    {58, "GET", "/get_tasks", false},
    {59, "POST", "/retrieve_images", false},
    {60, "POST", "/delete_model_by_name", false},
    {61, "POST", "/config_tool_retrieve_images", false},
    {62, "GET", "/config_tool_get_types", false},
    {63, "POST", "/pipeline/create_pipeline/a%2Fb%20c%3F%23%26%25", true},
    {64, "POST", "/raroder/export_pipeline", true},
    {65, "GET", "/raroder/get_predicted_rois/a%2Fb%20c%3F%23%26%25", true},
    {66, "POST", "/import_pipeline", false},
    {67, "GET", "/get_status", false},
    {68, "POST", "/export_images", false},
    {71, "GET", "/raroder/get_active_tasks/a%2Fb%20c%3F%23%26%25", true},
    {72, "GET", "/get_audits", false},
    {73, "GET", "/get_available_pipelines", false},
    {74, "GET", "/get_status_sync", false},
    {75, "POST", "/delete_audit", false},
    {76, "GET", "/get_pipeline_outputs?pipeline_name=a%2Fb%20c%3F%23%26%25", false},
    {77, "GET", "/extract_pipeline?pipeline_name=a%2Fb%20c%3F%23%26%25", false},
    {78, "POST", "/add_audit", false},
    {79, "POST", "/update_audit", false},
    {80, "POST", "/remove_zip", false},
    {81, "GET", "/get_inspection_points?audit_name=a%2Fb%20c%3F%23%26%25", false},
    {82, "POST", "/update_pipeline", false},
    {83, "POST", "/delete_audit_history", false},
    {84, "GET", "/raroder/import_model/a%2Fb%20c%3F%23%26%25", true},
    {85, "GET", "/raroder/export_model/a%2Fb%20c%3F%23%26%25", true},
    {86, "DELETE", "/raroder/delete_exported_zip/a%2Fb%20c%3F%23%26%25", true},
    {87, "GET", "/get_acquisitions", false},
    {88, "GET", "/raroder/get_state_colors_by_model_key/a%2Fb%20c%3F%23%26%25", true},
    {89, "GET", "/raroder/genai_get_defects", true},
    {90, "DELETE", "/raroder/genai_delete_defect/a%2Fb%20c%3F%23%26%25", true},
    {91, "POST", "/raroder/import_pipeline", true},
    {92, "GET", "/raroder/genai_import_defect/a%2Fb%20c%3F%23%26%25", true},
    {93, "GET", "/raroder/genai_export_defect/a%2Fb%20c%3F%23%26%25", true},
    {94, "GET", "/raroder/get_pipelines", true},
    {95, "GET", "/raroder/get_pipeline_by_name/a%2Fb%20c%3F%23%26%25", true},
    {96, "GET", "/status", false},
    {97, "PUT", "/update_config", false},
    {98, "POST", "/start_disk_guard", false},
    {99, "POST", "/stop_disk_guard", false},
    {100, "GET", "/raroder/get_available_custom_nodes", true},
    {102, "POST", "/raroder/generate_custom_node", true},
    {103, "POST", "/raroder/validate_custom_node", true},
    {104, "POST", "/raroder/save_custom_node", true},
    {105, "DELETE", "/raroder/delete_custom_node/a%2Fb%20c%3F%23%26%25", true},
    {106, "POST", "/export_audit", false},
    {107, "POST", "/import_audit", false},
    {108, "POST", "/export_cleanup", false},
    {109, "POST", "/raroder/refine_custom_node", true},
    {110, "POST", "/raroder/sync_custom_node_states", true},
    {111, "POST", "/init_audit", false},
    {112, "POST", "/start_audit", false},
    {113, "POST", "/add_image", false},
    {114, "GET", "/get_results?recent=1", false},
};

const QByteArray kKey = "a/b c?#&%";
const QByteArray kBody = R"({"x":1})";

} // namespace

TEST(HttpCatalogue, TableCoversEveryAssignedNumberAndNoOther)
{
    std::set<int> expected;
    for (const Expected& e : kExpected)
        expected.insert(e.type);
    for (int type = -1; type <= 116; ++type)
        EXPECT_EQ(Http::requestSpec(type) != nullptr, expected.count(type) == 1) << type;
    EXPECT_EQ(Http::requestSpecCount(), int(std::size(kExpected)));
    for (int unassigned : {69, 70, 101})
        EXPECT_EQ(Http::requestSpec(unassigned), nullptr);
}

TEST(HttpCatalogue, EveryCompletionSignalExists)
{
    for (int i = 0; i < Http::requestSpecCount(); ++i) {
        const Http::RequestSpec& s = Http::requestSpecAt(i);
        EXPECT_TRUE(managerSignal(s.signal).isValid()) << s.type << " " << s.signal;
    }
}

TEST_F(HttpFixture, EveryRequestTypeSendsItsMethodAndPathAndEndsInItsSignal)
{
    trustTestCa();
    Http::HttpConnectionManager manager;
    QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.type);
        const Http::RequestSpec* spec = Http::requestSpec(e.type);
        ASSERT_NE(spec, nullptr);
        testserver::TestServer& server = e.mainServer ? main : runtime;
        if (e.mainServer)
            manager.SetMainServerUrl();
        else
            manager.SetHostUrl(runtime.host(), runtime.port());
        QSignalSpy done(&manager, managerSignal(spec->signal));
        ASSERT_TRUE(done.isValid());
        const bool bodyMethod = spec->method == Http::Method::Post || spec->method == Http::Method::Put;
        const int before = server.requestCount();
        if (spec->key == Http::KeyPlace::Key2)
            manager.SendRequest(e.type, kBody, QByteArray(), kKey);
        else if (spec->key != Http::KeyPlace::None)
            manager.SendRequest(e.type, kKey);
        else
            manager.SendRequest(e.type, bodyMethod ? kBody : QByteArray());
        ASSERT_TRUE(waitForAny({&done, &errors})) << "no outcome";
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

TEST_F(HttpFixture, UnassignedNumbersAnswerAnErrorAndSendNothing)
{
    Http::HttpConnectionManager manager;
    manager.SetHostUrl(runtime.host(), runtime.port());
    QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
    int sent = 0;
    for (int type : {-1, 69, 70, 101, 115, 1000}) {
        manager.SendRequest(type, "k");
        ++sent;
        ASSERT_TRUE(waitForAny({&errors}, 5000, sent)) << type;
    }
    spinEvents(50);
    EXPECT_EQ(errors.count(), sent);
    EXPECT_EQ(runtime.requestCount(), 0);
}

TEST(HttpCatalogue, KeysStayOneSegmentAndPercentSignsAreNotExpandedAgain)
{
    const QString base = "http://h:1";
    EXPECT_EQ(Http::buildRequestUrl(base, 1, "x/y z", {}), "http://h:1/identity/get_user_by_key/x%2Fy%20z");
    // "%1" inside a key stays text: the places are filled in one pass.
    EXPECT_EQ(Http::buildRequestUrl(base, 56, "%1%2", {}), "http://h:1/get_models_by_task_key/%251%252");
    EXPECT_EQ(Http::buildRequestUrl("http://%1", 0, {}, {}), "http://%1/identity/get_users");
    // 39: the body is not placed in the URL.
    EXPECT_EQ(Http::buildRequestUrl(base, 39, "BODY", "K"), "http://h:1/roi/create_or_update_roi_group/K");
    EXPECT_EQ(Http::buildRequestUrl(base, 76, "P&Q=1", {}), "http://h:1/get_pipeline_outputs?pipeline_name=P%26Q%3D1");
    EXPECT_EQ(Http::buildRequestUrl(base, 47, "T", {}), "http://h:1/raroder/get_eval_data_by_task_key/T?with_final_metric=true");
    EXPECT_EQ(Http::buildRequestUrl(base, 114, {}, {}), "http://h:1/get_results?recent=1");
    EXPECT_EQ(Http::buildRequestUrl(base, 33, "\xc3\xa9", {}), "http://h:1/image/get_images/%C3%A9");
    EXPECT_EQ(Http::buildRequestUrl(base, 101, {}, {}), QString());
}

TEST(HttpCatalogue, BaseUrlSetters)
{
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
    Http::plainHttpMainServerConfirmed = true;
    manager.SetMainServerUrl();
    EXPECT_EQ(manager.GetBaseUrl(), "http://server.example:8443");
    Http::plainHttpMainServerConfirmed = false;
}
