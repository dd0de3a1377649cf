/*
 * Tests how the client turns a server's raw reply into one of two outcomes: a completion signal
 * with a value, or SignalErrorOccured with a text. A table of replies runs through a single
 * request type, so the rules for status code, result word and error field are checked without any
 * conversion in the way. The tests after it cover what depends on the type: an import that hands
 * on its own error reply, the forced success switch, and the conversion of values to numbers,
 * strings and lists. The last one has no server listening at all.
 */
#include "tests/server/HttpTestSupport.h"

#include <QJsonDocument>

namespace {

// One canned reply and the outcome it must lead to. The success flag decides how the last field is
// read, so the two have to be changed together.
struct EnvelopeCase
{
    // Also becomes part of the test's name, with every character other than a letter or digit
    // turned into "_". Names must still differ after that, or GoogleTest refuses the duplicates.
    const char* name;
    int status;
    const char* contentType;
    const char* body;
    bool success;
    const char* valueOrError; // compact JSON of the value handed on, or the error text ("*" + part of it)
};

// Through type 82, whose signal carries the reply value unchanged.
const EnvelopeCase kCases[] = {
    {"succeed with array content", 200, "application/json", R"({"result":"succeed","content":[1,2]})", true, "[1,2]"},
    {"succeed with object content", 200, "application/json", R"({"result":"succeed","content":{"a":1}})", true, R"({"a":1})"},
    {"succeed without content", 200, "application/json", R"({"result":"succeed"})", true, "null"},
    {"success hands the whole object", 200, "application/json", R"({"content":{"a":1},"result":"success"})", true, R"({"content":{"a":1},"result":"success"})"},
    {"SUCCESS", 200, "application/json", R"({"result":"SUCCESS","x":2})", true, R"({"result":"SUCCESS","x":2})"},
    {"ERROR is an error for other types", 200, "application/json", R"({"result":"ERROR","error_message":"m"})", false, "Error: ERROR"},
    {"failed without error", 200, "application/json", R"({"result":"failed"})", false, "Empty Error Field"},
    {"failed with error", 200, "application/json", R"({"result":"failed","error":"disk full"})", false, "disk full"},
    {"failed with non-string error", 200, "application/json", R"({"result":"failed","error":{"a":1}})", false, ""},
    {"invalid with error", 200, "application/json", R"({"result":"invalid","error":"bad name"})", false, "bad name"},
    {"unknown word", 200, "application/json", R"({"result":"maybe"})", false, "Error: maybe"},
    {"word in other case", 200, "application/json", R"({"result":"Success"})", false, "Error: Success"},
    {"empty result and empty error", 200, "application/json", R"({"result":"","error":""})", false, "Server Internal Error."},
    {"empty result without error", 200, "application/json", R"({"result":""})", false, "Error: Empty Error Field"},
    {"empty result with error", 200, "application/json", R"({"result":"","error":"oops"})", false, "Error: oops"},
    {"non-string result", 200, "application/json", R"({"result":5})", false, "Error: Empty Error Field"},
    {"runtime reply with all_audits", 200, "application/json", R"({"all_audits":[]})", true, R"({"all_audits":[]})"},
    {"runtime reply with inspection_points", 200, "application/json", R"({"inspection_points":{}})", true, R"({"inspection_points":{}})"},
    {"runtime reply with audit_id", 200, "application/json", R"({"audit_id":7})", true, R"({"audit_id":7})"},
    {"runtime reply without known keys", 200, "application/json", R"({"status":"ok"})", false, "Empty Error Field"},
    {"runtime reply without known keys but error", 200, "application/json", R"({"error":"no audit"})", false, "no audit"},
    {"array whose first element is the reply", 200, "application/json", R"([{"all_audits":[1]},{"x":1}])", true, R"({"all_audits":[1]})"},
    {"empty array", 200, "application/json", "[]", false, "Empty Error Field"},
    {"array of numbers", 200, "application/json", "[1,2]", false, "Empty Error Field"},
    {"scalar", 200, "application/json", "42", false, "Empty Error Field"},
    {"empty body", 200, "application/json", "", false, "Empty Error Field"},
    {"HTML page with 200", 200, "text/html", "<html><body>hi</body></html>", false, "Empty Error Field"},
    {"HTML page with 500", 500, "text/html", "<html><body>crash</body></html>", false, "*server replied: Internal Server Error"},
    {"400 with a string error", 400, "application/json", R"({"error":"bad key"})", false, "bad key"},
    {"404 with a string error", 404, "application/json", R"({"result":"failed","error":"no such audit"})", false, "no such audit"},
    {"404 with a non-string error", 404, "application/json", R"({"error":3})", false, "*server replied: Not Found"},
    {"500 with success body", 500, "application/json", R"({"result":"success"})", false, "*server replied: Internal Server Error"},
};

// GoogleTest finds this by argument type and uses it when it prints a parameter. Without it the
// struct would be shown as raw bytes. It has to stay in the same namespace as EnvelopeCase to be
// found.
void PrintTo(const EnvelopeCase& c, std::ostream* os)
{
    *os << c.name;
}

class HttpEnvelope : public HttpFixture, public ::testing::WithParamInterface<EnvelopeCase>
{
protected:
    // The table is sent to runtime only, so these cases have no use for the TLS server.
    bool wantsMainServer() const override { return false; }
};

// Gives a value one fixed spelling that can be compared with the table. QJsonObject keeps its keys
// sorted, so expected objects must list theirs in that order: "content" before "result".
std::string compact(const QJsonValue& v)
{
    // A missing value and an explicit null come out the same. The case "succeed without content"
    // relies on this, so it does not tell the two apart.
    if (v.isNull() || v.isUndefined())
        return "null";
    if (v.isArray())
        return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact).toStdString();
    if (v.isObject())
        return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact).toStdString();
    // Numbers, strings and booleans all end here and cannot be told from one another. A case that
    // hands on a bare scalar would need its own branch first.
    return "scalar";
}

} // namespace

// Each case gets its own manager and spies, so the counts start at zero. The reply is registered
// before the request goes out, and the outcome is judged only after the event loop has had time to
// deliver a second one.
TEST_P(HttpEnvelope, DecidesBetweenSuccessAndError)
{
    const EnvelopeCase& c = GetParam();
    runtime.setReply("/update_pipeline", testserver::CannedReply{c.status, c.body, c.contentType, false});
    Http::HttpConnectionManager manager;
    manager.SetHostUrl(runtime.host(), runtime.port());
    QSignalSpy done(&manager, &Http::HttpConnectionManager::SignalCheckAuditPipelineStatesCompleted);
    QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
    manager.SendRequest(Http::RequestType::UpdateAuditPipeline, "{}");
    ASSERT_TRUE(waitForAny({&done, &errors}));
    spinEvents(20);
    // Waiting ends at the first outcome, so the pause before this is what makes the sum
    // meaningful: a reply that gave both a value and an error would add up to 2.
    ASSERT_EQ(done.count() + errors.count(), 1) << "exactly one outcome";
    if (c.success) {
        ASSERT_EQ(done.count(), 1) << errorText(errors);
        EXPECT_EQ(compact(done.at(0).at(0).value<QJsonValue>()), c.valueOrError);
    } else {
        ASSERT_EQ(errors.count(), 1);
        const std::string msg = errorText(errors);
        // A leading "*" asks for a partial match and is skipped by the + 1. It is used where Qt
        // writes the message, because that text also holds the request's URL, and with it the test
        // server's port.
        if (c.valueOrError[0] == '*')
            EXPECT_NE(msg.find(c.valueOrError + 1), std::string::npos) << msg;
        else
            EXPECT_EQ(msg, c.valueOrError);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpEnvelope, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EnvelopeCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names: "404 with a string error" becomes 404_with_a_string_error.
                             // The cast in the loop is needed because isalnum is undefined for
                             // negative char values.
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// The same result word, ERROR, ends as an error in the table above. For this request type it must
// arrive through the completion signal instead, so that the receiver gets the server's own message
// in error_message.
TEST_F(HttpFixture, PipelineImportAnsweredWithErrorReachesItsReader)
{
    runtime.setReply("/import_pipeline", R"({"result":"ERROR","error_message":"node missing"})");
    Http::HttpConnectionManager manager;
    manager.SetHostUrl(runtime.host(), runtime.port());
    QSignalSpy done(&manager, &Http::HttpConnectionManager::SignalImportPipelineCompleted);
    QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
    manager.SendRequest(Http::RequestType::RuntimeImportPipeline, "{}");
    ASSERT_TRUE(waitForAny({&done, &errors}));
    ASSERT_EQ(done.count(), 1) << errorText(errors);
    const auto result = done.at(0).at(0).value<Http::DtoPipelineImportResult>();
    EXPECT_EQ(result.result, "ERROR");
    EXPECT_EQ(result.error_message, "node missing");
}

// Both requests get "[]", which normally ends in "Empty Error Field". With the switch on, only the
// add-image request may succeed; with it off again, that one must fail like the other.
TEST_F(HttpFixture, ForcedSuccessHoldsForAddImageOnly)
{
    runtime.setReply("/add_image", "[]");
    runtime.setReply("/update_pipeline", "[]");
    Http::forceReplySuccess = true;
    Http::HttpConnectionManager manager;
    manager.SetHostUrl(runtime.host(), runtime.port());
    QSignalSpy added(&manager, &Http::HttpConnectionManager::SignalAuditAddImageCompleted);
    QSignalSpy other(&manager, &Http::HttpConnectionManager::SignalCheckAuditPipelineStatesCompleted);
    QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
    manager.SendRequest(Http::RequestType::AuditAddImage, "{}");
    ASSERT_TRUE(waitForAny({&added, &errors}));
    EXPECT_EQ(added.count(), 1);
    manager.SendRequest(Http::RequestType::UpdateAuditPipeline, "{}");
    ASSERT_TRUE(waitForAny({&other, &errors}));
    EXPECT_EQ(other.count(), 0);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errorText(errors), "Empty Error Field");

    // The switch is a global, so clearing it serves both the last step here and the tests that run
    // afterwards.
    Http::forceReplySuccess = false;
    manager.SendRequest(Http::RequestType::AuditAddImage, "{}");
    // The spy already holds the error of the earlier request, so two are awaited; a plain wait
    // would return at once, before the new reply came in.
    ASSERT_TRUE(waitForAny({&errors}, 10000, 2));
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(errorText(errors, 1), "Empty Error Field");
}

// Goes through types whose reply value is converted before the signal carries it. A value of an
// unexpected shape still ends in the completion signal, with a fallback in place of the number.
TEST_F(HttpFixture, ClientSideConversions)
{
    Http::HttpConnectionManager manager;
    manager.SetHostUrl(runtime.host(), runtime.port());
    QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);

    runtime.setReply("/start_audit", R"({"result":"succeed","content":[1]})");
    // This spy collects all three answers to StartAudit, which is why the later waits ask for 2
    // and 3 and read index 1 and 2.
    QSignalSpy started(&manager, &Http::HttpConnectionManager::SignalStartAuditCompleted);
    manager.SendRequest(Http::RequestType::StartAudit, "{}");
    ASSERT_TRUE(waitForAny({&started, &errors}));
    // The content is an array, so there is no audit_id to read, and -1 stands for that.
    EXPECT_EQ(started.at(0).at(0).toInt(), -1);
    runtime.setReply("/start_audit", R"({"audit_id":12})");
    manager.SendRequest(Http::RequestType::StartAudit, "{}");
    ASSERT_TRUE(waitForAny({&started, &errors}, 10000, 2));
    EXPECT_EQ(started.at(1).at(0).toInt(), 12);
    // Here audit_id is present but is a string. It is not parsed: "12" gives 0, whereas a missing
    // one gave -1.
    runtime.setReply("/start_audit", R"({"audit_id":"12"})");
    manager.SendRequest(Http::RequestType::StartAudit, "{}");
    ASSERT_TRUE(waitForAny({&started, &errors}, 10000, 3));
    EXPECT_EQ(started.at(2).at(0).toInt(), 0);

    trustTestCa();
    // No host is set, since a new manager starts out with the main server as its base URL.
    Http::HttpConnectionManager mainManager;
    QSignalSpy mainErrors(&mainManager, &Http::HttpConnectionManager::SignalErrorOccured);
    main.setReply("/raroder/get_pipeline_by_name/p", R"({"result":"succeed","content":{"nodes":[]}})");
    QSignalSpy pipeline(&mainManager, &Http::HttpConnectionManager::SignalGetPipelineJsonCompleted);
    mainManager.SendRequest(Http::RequestType::GetPipelineByName, "p");
    ASSERT_TRUE(waitForAny({&pipeline, &mainErrors}));
    ASSERT_EQ(pipeline.count(), 1) << errorText(mainErrors);
    EXPECT_EQ(pipeline.at(0).at(0).value<std::string>(), "");

    main.setReply("/raroder/import_pipeline", R"({"result":"succeed","content":{"b":1,"a":"x"}})");
    QSignalSpy imported(&mainManager, &Http::HttpConnectionManager::SignalImportPipelineRaroderCompleted);
    mainManager.SendRequest(Http::RequestType::ImportPipeline, "{}");
    ASSERT_TRUE(waitForAny({&imported, &mainErrors}));
    // An object is passed on as compact JSON text. Its keys come out sorted, so "a" precedes "b"
    // although the server sent them the other way round.
    EXPECT_EQ(imported.at(0).at(0).toString(), R"({"a":"x","b":1})");

    main.setReply("/image/create_image", R"({"result":"succeed","content":"new-key"})");
    QSignalSpy created(&mainManager, &Http::HttpConnectionManager::SignalCreateImageCompleted);
    mainManager.SendRequest(Http::RequestType::CreateImage, "{}");
    ASSERT_TRUE(waitForAny({&created, &mainErrors}));
    EXPECT_EQ(created.at(0).at(0).value<std::string>(), "new-key");

    // A succeeding reply with no content counts as an empty list, not as an error.
    main.setReply("/identity/get_users", R"({"result":"succeed"})");
    QSignalSpy users(&mainManager, &Http::HttpConnectionManager::SignalGetUsersCompleted);
    mainManager.SendRequest(Http::RequestType::GetUsers);
    ASSERT_TRUE(waitForAny({&users, &mainErrors}));
    EXPECT_TRUE(users.at(0).at(0).value<std::vector<Http::DtoUser>>().empty());
}

TEST_F(HttpFixture, RefusedConnectionGivesTheNetworkErrorText)
{
    // Read while the server is still listening. Closing it afterwards leaves a port that was free
    // to bind a moment ago and now has no listener, so the connection is refused.
    const quint16 port = runtime.port();
    runtime.close();
    Http::HttpConnectionManager manager;
    manager.SetHostUrl("127.0.0.1", port);
    QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
    manager.SendRequest(Http::RequestType::GetAudits);
    ASSERT_TRUE(waitForAny({&errors}));
    spinEvents(20);
    EXPECT_EQ(errors.count(), 1);
    // Only one word is matched, because the full text comes from the network layer.
    EXPECT_NE(errorText(errors).find("refused"), std::string::npos) << errorText(errors);
}
