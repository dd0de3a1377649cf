/*
 * Builds small pipeline graphs as JSON and checks two verdicts on them. checkPipelineForRun judges
 * a graph already loaded into the editor, while checkBranchTermination parses the raw bytes
 * itself. The helpers in the unnamed namespace return the saved data of one node, and n, c and doc
 * wrap that into nodes, connections and a whole document. Both tests walk a table of cases. The
 * run cases share the fixture's one graph, so a load has to replace whatever the previous case
 * left there.
 */
#include "tests/pipeline/editor/GraphTestSupport.h"

#include "pipeline/editor/PipelineChecks.h"

#include <QJsonArray>

namespace {

QJsonObject n(int id, QJsonObject data)
{
    // The id doubles as the column, so nodes do not overlap: node 3 sits at x 600.
    return QJsonObject{{"id", id}, {"internal-data", data}, {"position", QJsonObject{{"x", id * 200}, {"y", 0}}}};
}
QJsonObject c(int out, int outPort, int in, int inPort = 0)
{
    // These keys belong to the saved format that both checks depend on, so intNodeId must keep its
    // spelling. For example c(1, 2, 2) joins output port 2 of node 1 to input port 0 of node 2.
    return QJsonObject{{"outNodeId", out}, {"outPortIndex", outPort}, {"intNodeId", in}, {"inPortIndex", inPort}};
}
QJsonObject source(const char* key = "is-a")
{
    return {{"model-name", "SourceImagesetModel"}, {"type", 0}, {"imageset-key", key}};
}
QJsonObject target(const char* name)
{
    return {{"model-name", "TargetImagesetModel"}, {"type", 1}, {"imageset-name", name}};
}
QJsonObject end(const char* name)
{
    return {{"model-name", "EndBranchModel"}, {"type", 25}, {"branch-name", name}};
}
QJsonObject plain(const char* model)
{
    return {{"model-name", model}};
}
QJsonObject fork2()
{
    return {{"model-name", "ForkModel"}, {"type", 22}, {"outputNumber", 2}};
}
QJsonObject classification(const char* key)
{
    return {{"model-name", "ClassificationModel"}, {"type", 15}, {"model-key", key}, {"gallery-save", true}};
}
// With gallery-save on, the node has an output port; without it a connection such as c(2, 0, 3)
// would have no port to start from.
QJsonObject sizeFilter()
{
    return {{"model-name", "SizeFilterModel"}, {"gallery-save", true}};
}
// Only "ok" varies, so checked decides whether the node has a selected state at all. The three
// names must match the states of det-1: a saved list that differs from the model's is replaced by
// one with everything checked, and the case without a selected state would then pass.
QJsonObject detection(const char* key, bool checked)
{
    return {{"model-name", "DetectionModel"},
            {"type", 14},
            {"model-key", key},
            {"gallery-save", true},
            {"states", QJsonArray{QJsonObject{{"state", "ok"}, {"checked", checked}},
                                  QJsonObject{{"state", "scratch"}, {"checked", false}},
                                  QJsonObject{{"state", "dent"}, {"checked", false}}}}};
}
QByteArray doc(QJsonArray nodes, QJsonArray connections = {})
{
    return QJsonDocument(QJsonObject{{"nodes", nodes}, {"connections", connections}}).toJson(QJsonDocument::Compact);
}

} // namespace

using RunChecks = GraphTest;

// Several graphs break more than one rule, and the expected text shows which rule is tested first.
// The unconnected graph also lacks a source but reports the missing connection, and the node with
// both an empty states list and the deleted model "gone" reports the states.
TEST_F(RunChecks, FirstFailingRuleInOrder)
{
    // Output port 1 of a fork often carries the second half of a case. With one size filter fed
    // and one not, filter 3 gets its input from a detection and filter 6 from a flip, so only 6 is
    // named. Three fork outputs may all enter input 0 of the output imageset, and the branch names
    // "a" and "A" count as different.
    struct Case
    {
        const char* what;
        QByteArray graph;
        QString text;  // empty: passes
        int duration;
        // Ids in the order they are reported; the list stays empty when the fault belongs to no
        // single node, as with two sources or equal branch names. Two deleted models give one text
        // but both ids, {2, 3}, whereas two blank branch names give just the first, {2}.
        std::vector<unsigned> shaken;
    } cases[] = {
        {"empty", doc({}), "There is no node", 500, {}},
        {"unconnected", doc({n(0, plain("FlipModel")), n(1, end("a"))}), "There is no connection", 500, {}},
        {"open port", doc({n(0, source()), n(1, plain("FlipModel"))}, {c(0, 0, 1)}), "FlipModel has an open port", 2000, {1}},
        {"lone node", doc({n(0, source()), n(1, end("a")), n(2, end("b"))}, {c(0, 0, 1)}),
         "EndBranchModel has no connection", 2000, {2}},
        {"detection output switched on, not connected", doc({n(0, source()), n(1, detection("det-1", true))}, {c(0, 0, 1)}),
         "DetectionModel has an open port", 2000, {1}},
        {"good", doc({n(0, source()), n(1, end("a"))}, {c(0, 0, 1)}), "", 0, {}},
        {"output imageset fed three times",
         doc({n(0, source()), n(1, QJsonObject{{"model-name", "ForkModel"}, {"type", 22}, {"outputNumber", 3}}), n(2, target("out"))},
             {c(0, 0, 1), c(1, 0, 2), c(1, 1, 2), c(1, 2, 2)}),
         "", 0, {}},
        {"two sources", doc({n(0, source()), n(1, end("a")), n(2, source()), n(3, end("b"))}, {c(0, 0, 1), c(2, 0, 3)}),
         "Pipeline should have one source imageset", 500, {}},
        {"blank output", doc({n(0, source()), n(1, target(""))}, {c(0, 0, 1)}), "Output imageset is empty", 500, {}},
        {"no state checked",
         doc({n(0, source()), n(1, detection("det-1", false)), n(2, end("a"))}, {c(0, 0, 1), c(1, 0, 2)}),
         "At least one state should be selected", 500, {1}},
        {"empty states list before a deleted model",
         doc({n(0, source()), n(1, QJsonObject{{"model-name", "DetectionModel"}, {"type", 14}, {"model-key", "gone"},
                                               {"gallery-save", true}, {"states", QJsonArray{}}}),
              n(2, end("a"))},
             {c(0, 0, 1), c(1, 0, 2)}),
         "At least one state should be selected", 500, {1}},
        {"two deleted models, one notice",
         doc({n(0, source()), n(1, fork2()), n(2, detection("gone", true)), n(3, detection("gone too", true)), n(4, end("a")),
              n(5, end("b"))},
             {c(0, 0, 1), c(1, 0, 2), c(1, 1, 3), c(2, 0, 4), c(3, 0, 5)}),
         "A node references a deleted model. Please select a valid model.", 3000, {2, 3}},
        {"deleted model",
         doc({n(0, source()), n(1, detection("gone", true)), n(2, end("a"))}, {c(0, 0, 1), c(1, 0, 2)}),
         "A node references a deleted model. Please select a valid model.", 3000, {1}},
        {"deleted imageset", doc({n(0, source("gone")), n(1, end("a"))}, {c(0, 0, 1)}),
         "Source imageset references a deleted imageset. Please select a valid imageset.", 3000, {0}},
        {"size filter unfed",
         doc({n(0, source()), n(1, plain("FlipModel")), n(2, QJsonObject{{"model-name", "SizeFilterModel"}, {"gallery-save", true}}), n(3, end("a"))},
             {c(0, 0, 1), c(1, 0, 2), c(2, 0, 3)}),
         "The size filter shoud have a Detection or Semseg node as input", 500, {2}},
        {"size filter fed by classification",
         doc({n(0, source()), n(1, classification("cls-1")), n(2, sizeFilter()), n(3, end("a"))},
             {c(0, 0, 1), c(1, 0, 2), c(2, 0, 3)}),
         "", 0, {}},
        {"one size filter fed, one not",
         doc({n(0, source()), n(1, fork2()), n(2, detection("det-1", true)), n(3, sizeFilter()), n(4, end("a")),
              n(5, plain("FlipModel")), n(6, sizeFilter()), n(7, end("b"))},
             {c(0, 0, 1), c(1, 0, 2), c(2, 0, 3), c(3, 0, 4), c(1, 1, 5), c(5, 0, 6), c(6, 0, 7)}),
         "The size filter shoud have a Detection or Semseg node as input", 500, {6}},
        {"end branch beside the output",
         doc({n(0, source()), n(1, fork2()), n(2, target("out")), n(3, end("a"))}, {c(0, 0, 1), c(1, 0, 2), c(1, 1, 3)}),
         "Not all AI related nodes connected to the output imageset", 500, {}},
        {"blank branch name", doc({n(0, source()), n(1, fork2()), n(2, end("")), n(3, end(""))},
                                  {c(0, 0, 1), c(1, 0, 2), c(1, 1, 3)}),
         "End Branch names are not filled", 500, {2}},
        {"same branch name", doc({n(0, source()), n(1, fork2()), n(2, end("a")), n(3, end("a"))},
                                 {c(0, 0, 1), c(1, 0, 2), c(1, 1, 3)}),
         "End Branch names are not unique", 500, {}},
        {"names in other case", doc({n(0, source()), n(1, fork2()), n(2, end("a")), n(3, end("A"))},
                                    {c(0, 0, 1), c(1, 0, 2), c(1, 1, 3)}),
         "", 0, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        QString error;
        // A graph that does not load ends the whole test, since the check would otherwise judge
        // the wrong content.
        ASSERT_TRUE(graph->load(k.graph, &error)) << error.toStdString();
        settle();
        std::vector<unsigned> shaken;
        // Made anew for each case, because a passing check must end with an empty text and a
        // duration of 0.
        RunCheckFailure failure;
        // The callback records calls in sequence, so the comparison below also fails on a wrong
        // order or a repeated id.
        const bool ok = checkPipelineForRun(*graph, [&](unsigned id) { shaken.push_back(id); }, &failure);
        EXPECT_EQ(ok, k.text.isEmpty());
        EXPECT_EQ(failure.text, k.text);
        EXPECT_EQ(failure.durationMs, k.duration);
        EXPECT_EQ(shaken, k.shaken);
    }
}

// Needs no fixture, as the check works on bytes alone. A lone cycle passes, but the same cycle
// below a fork fails. A dead end in a separate chain (4 to 5) does not fail a graph whose fork
// outputs both end. In the shared tail case nodes 1 and 2 both lead to 3, and the second arrival
// there must not be mistaken for a cycle.
TEST(BranchTermination, Table)
{
    struct Case
    {
        const char* what;
        QByteArray graph;
        bool ok;
        QString error;  // a prefix
    } cases[] = {
        {"not json", "{\"nodes\": [", false, "JSON Parse Error: "},
        {"array", "[1]", false, "JSON is not a valid object."},
        {"empty", "{}", true, ""},
        {"source to end", doc({n(0, source()), n(1, end("a"))}, {c(0, 0, 1)}), true, ""},
        {"dead end", doc({n(0, source()), n(1, plain("DetectionModel"))}, {c(0, 0, 1)}), false,
         "Not all the paths terminate at an End Branch node."},
        {"serial branch ends", doc({n(0, source()), n(1, plain("SerialBranchModel"))}, {c(0, 0, 1)}), true, ""},
        {"fork ends, dead end elsewhere",
         doc({n(0, source()), n(1, fork2()), n(2, end("a")), n(3, end("b")), n(4, source()), n(5, plain("FlipModel"))},
             {c(0, 0, 1), c(1, 0, 2), c(1, 1, 3), c(4, 0, 5)}),
         true, ""},
        {"fork with one dead output", doc({n(0, source()), n(1, fork2()), n(2, end("a")), n(3, plain("FlipModel"))},
                                          {c(0, 0, 1), c(1, 0, 2), c(1, 1, 3)}),
         false, "Not all"},
        {"only a cycle", doc({n(0, plain("FlipModel")), n(1, plain("RotateModel"))}, {c(0, 0, 1), c(1, 0, 0)}), true, ""},
        {"cycle below a fork", doc({n(0, fork2()), n(1, plain("FlipModel")), n(2, plain("RotateModel")), n(3, end("a"))},
                                   {c(0, 0, 1), c(0, 1, 3), c(1, 0, 2), c(2, 0, 1)}),
         false, "Not all"},
        {"shared tail reached twice",
         doc({n(0, fork2()), n(1, plain("FlipModel")), n(2, plain("RotateModel")), n(3, plain("ShiftModel")), n(4, end("a"))},
             {c(0, 0, 1), c(0, 1, 2), c(1, 0, 3), c(2, 0, 3), c(3, 0, 4)}),
         true, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Starts filled, so a successful check has to clear it.
        QString error = "stale";
        EXPECT_EQ(checkBranchTermination(k.graph, &error), k.ok);
        // Every string starts with an empty prefix, so the passing cases need their own test for
        // an empty error.
        if (k.error.isEmpty())
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        else
            EXPECT_TRUE(error.startsWith(k.error)) << error.toStdString();
    }
}
