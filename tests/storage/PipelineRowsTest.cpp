/*
 * Exercises the pipeline rows from insert through update and listing to delete, on the session
 * store fixture. Pipelines are created under a session's key but store its numeric id, so the
 * tests make a session first. Changes are confirmed by reading the row again or counting rows, not
 * just by the returned value.
 */
#include "tests/storage/SessionStoreFixture.h"

#include "storage/PipelineRows.h"
#include "storage/RowAccess.h"

#include <QDate>

using PipelineRows = SessionStoreTest;

namespace {
// Takes ownership of the raw pointer from the select, so callers free nothing; the result is null
// when no row has the key.
std::unique_ptr<PipelineRecord> byKey(const std::string& key)
{
    return std::unique_ptr<PipelineRecord>(selectPipelineByKey(key));
}
} // namespace

TEST_F(PipelineRows, NewRowHoldsAnEmptyGraphTodayAndNotExecuted)
{
    const SessionRecord s = makeSession();
    std::unique_ptr<PipelineRecord> p(insertPipeline("O'Brien \"line\"", "it's for 'dents'", s.key));
    ASSERT_TRUE(p);
    EXPECT_GT(p->id, 0);
    EXPECT_EQ(p->key.size(), 36u);
    std::unique_ptr<PipelineRecord> read = byKey(p->key);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "O'Brien \"line\"");
    EXPECT_EQ(read->purpose, "it's for 'dents'");
    EXPECT_EQ(read->pipeline_data, "{}");
    EXPECT_EQ(read->date, QDate::currentDate().toString("dd.MM.yyyy").toStdString());
    EXPECT_EQ(read->session_id, s.id);
    EXPECT_FALSE(read->executed);

    // Both kinds of quote sit inside the JSON, so the text survives the update unchanged only if
    // it is handled as a value.
    read->pipeline_data = R"({"nodes":[{"internal-data":{"branch-name":"a \"b\" 'c'"}}]})";
    read->executed = true;
    EXPECT_EQ(updatePipeline(read.get()), 1);
    std::unique_ptr<PipelineRecord> again = byKey(p->key);
    EXPECT_EQ(again->pipeline_data, read->pipeline_data);
    EXPECT_TRUE(again->executed);
}

TEST_F(PipelineRows, UnknownSessionOrKeyChangesNothing)
{
    const SessionRecord s = makeSession();
    std::unique_ptr<PipelineRecord> kept(insertPipeline("kept", "", s.key));
    // Wrapped although null is expected, so that a record returned by mistake would still be
    // freed.
    EXPECT_FALSE(std::unique_ptr<PipelineRecord>(insertPipeline("x", "", "no such session")));
    EXPECT_FALSE(byKey("no such key"));
    EXPECT_TRUE(selectPipelinesBySessionKey("no such session").empty());
    EXPECT_FALSE(deletePipeline("no such key"));
    // The session id is real but no row has id 987, so the update matches nothing and answers 0,
    // as it does for null.
    PipelineRecord ghost(987, "ghost", "g", "{}", "", "", s.id, false);
    EXPECT_EQ(updatePipeline(&ghost), 0);
    EXPECT_EQ(updatePipeline(nullptr), 0);
    EXPECT_EQ(insertPipelineRow(nullptr), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pipelines"), 1);
    EXPECT_EQ(byKey(kept->key)->name, "kept");
}

TEST_F(PipelineRows, SessionListsAreInIdOrder)
{
    const SessionRecord a = makeSession("A");
    const SessionRecord b = makeSession("B");
    EXPECT_TRUE(selectPipelinesBySession(a.id).empty());
    std::vector<std::string> keys;
    for (const char* name : {"one", "two", "three"}) {
        std::unique_ptr<PipelineRecord> p(insertPipeline(name, "", a.key));
        keys.push_back(p->key);
    }
    // Only the row is wanted, so the returned record is freed at once. It must not show up in the
    // list for session A.
    delete insertPipeline("other", "", b.key);
    auto rows = rowaccess::owned(selectPipelinesBySessionKey(a.key));
    // Asserted rather than expected, since the loop below indexes three rows.
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(rows[i]->key, keys[i]);
    EXPECT_LT(rows[0]->id, rows[1]->id);
}

TEST_F(PipelineRows, DeleteIsAllOrNothing)
{
    const SessionRecord s = makeSession();
    std::unique_ptr<PipelineRecord> p(insertPipeline("p", "", s.key));
    std::unique_ptr<PipelineRecord> q(insertPipeline("q", "", s.key));

    // A failing delete rolls back and answers false.
    execSql("CREATE TRIGGER refuse_delete BEFORE DELETE ON pipelines WHEN old.name = 'p' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The trigger aborts the delete for the row named 'p' only, which gives a failure inside the
    // database rather than a missing key.
    EXPECT_FALSE(deletePipeline(p->key));
    EXPECT_TRUE(byKey(p->key));
    // Has to go before the last delete of p, which would otherwise be refused too.
    execSql("DROP TRIGGER refuse_delete");

    // A row whose session is gone stays.
    execSql("UPDATE pipelines SET session_id = 4242 WHERE id = ?", {q->id});
    // The key still finds q, but its session_id 4242 now leads to no session, so the delete is
    // refused.
    EXPECT_FALSE(deletePipeline(q->key));
    EXPECT_TRUE(byKey(q->key));

    EXPECT_TRUE(deletePipeline(p->key));
    EXPECT_FALSE(byKey(p->key));
    // The one row left is q.
    EXPECT_EQ(count("SELECT COUNT(*) FROM pipelines"), 1);
}
