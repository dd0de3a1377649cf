// Keys that are path steps never leave the client: "." and ".." cannot be
// one encoded path segment, since the URL resolves them away.
#include "tests/server/HttpTestSupport.h"

#include "server/HttpClient.h"

#include <QSignalSpy>

// Sends keys of two request types through the connection manager and checks at the test server
// which ones arrive. "..." and "a.b" merely contain dots and go out, and "../x" goes out too, as
// it stays one segment.
TEST_F(HttpFixture, PathStepKeysAreRefusedUnsent)
{
    trustTestCa();
    Http::HttpConnectionManager manager;
    manager.SetMainServerUrl();
    QSignalSpy errors(&manager, &Http::HttpConnectionManager::SignalErrorOccured);
    QSignalSpy deleted(&manager, &Http::HttpConnectionManager::SignalNodeGenDeleteCompleted);
    struct Case
    {
        Http::RequestType type;
        QByteArray key;
        bool sent;
    } cases[] = {
        {Http::RequestType::DeleteCustomNode, "..", false},
        {Http::RequestType::DeleteCustomNode, ".", false},
        {Http::RequestType::GetPipelineByName, "..", false},
        {Http::RequestType::DeleteCustomNode, "...", true},
        {Http::RequestType::DeleteCustomNode, "a.b", true},
        {Http::RequestType::DeleteCustomNode, "../x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        main.clearRequests();
        errors.clear();
        manager.SendRequest(c.type, c.key);
        // A refused key passes here whether or not a signal came; the error count below decides
        // its case.
        ASSERT_TRUE(waitForAny({&errors, &deleted}) || !c.sent);
        // Gives a request that was wrongly sent time to arrive, so that a count of 0 means
        // something.
        spinEvents(50);
        EXPECT_EQ(main.requestCount(), c.sent ? 1 : 0);
        if (!c.sent) {
            ASSERT_EQ(errors.count(), 1);
            EXPECT_EQ(errors.at(0).at(0).value<std::string>(), "Invalid name: \"" + c.key.toStdString() + "\"");
        } else {
            // One segment of the decoded path.
            EXPECT_EQ(main.lastRequest().path, "/raroder/delete_custom_node/" + QString::fromUtf8(c.key));
        }
        // A signal left over from this case would end the next wait at once.
        deleted.clear();
    }
}
