/*
 * Runs the worker's storing of predicted ROIs against a local SQLite database and checks the rows
 * it leaves and the result it hands over with predictionIsReady. The fixture seeds a session, two
 * imagesets and two images. A test then calls store(), which captures the process-wide prediction
 * settings and the user into a PredictionJob and calls onSetPrediction directly, so the outcome
 * can be read as soon as it returns. Several tests stop or break the storing partway and expect
 * empty tables and no signal. The last test needs no database and compares the readers of polygon
 * text.
 */
#include "core/LoginState.h"
#include "models/PredictionContext.h"
#include "shell/ShellState.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/Schema.h"
#include "tests/support/TestDir.h"
#include "training/prediction/TrainingWorker.h"

#include <QScopedValueRollback>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>

using oxel_train_gui::RoiKeyMap;
using oxel_train_gui::TrainingWorker;

namespace {

// With info left out, detection_info is empty. In sample() that leaves p1 as the one ROI with an
// entry in the info map.
Http::DtoPredictionRoi roi(const std::string& key, const std::string& image, const std::string& cls,
                           const std::string& color, const std::string& wkt, const std::string& info = "")
{
    Http::DtoPredictionRoi r;
    r.key = key;
    r.image_key = image;
    r.class_name = cls;
    r.class_color = color;
    r.wkt = wkt;
    r.detection_info = info;
    return r;
}

class PredictionStoring : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared first so that no field of an earlier login remains. The user key set next is the
        // one expected in the stored groups and ROIs.
        LoginState.clear();
        LoginState.user_key = "u1";
        applicationQuitting = false;
        TrainingWorker::registerMetaTypes();
        initializeLocalDatabase();
        execInsertSql("INSERT INTO sessions (key, name) VALUES ('s', 's')");
        // The session_id of 1 relies on the session above being the first row of a fresh table.
        execInsertSql("INSERT INTO imagesets (key, name, session_id) VALUES ('is1', 'parts', 1)");
        execInsertSql("INSERT INTO imagesets (key, name, session_id) VALUES ('is2', 'other', 1)");
        // These are the only images with rows; the image "ghost" that sample() refers to has none.
        for (const char* key : {"a", "b"}) {
            ImageRecord image(0, key, std::string(key) + ".png", "h", "", "", 1, 0, 100, 100, 3);
            insertImage(&image);
        }
        // PredictionJob::ofCurrentPrediction picks these three values up, so a test that wants
        // other ones must set them before it calls store().
        predictionImagesetKey = "is1";
        predictionName = "model";
        predictionModelType = "detection";
    }
    // Runs before the fixture's members are destroyed, so the database is closed while m_dir and
    // the worker still exist.
    void TearDown() override { closeLocalDatabase(); }

    // Gives the first column of the first row, or -1 when there is no row, which keeps "no row"
    // apart from a count of 0. The statement is declared after the lock and is therefore finalised
    // before the lock is released.
    static int scalar(const std::string& sql, const SqlValues& values = {})
    {
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(), sql);
        bindValues(st, values);
        return st.executeStep() ? st.getColumn(0).getInt() : -1;
    }
    static std::string text(const std::string& sql, const SqlValues& values = {})
    {
        LocalDbLock lock;
        SQLite::Statement st(localDatabase(), sql);
        bindValues(st, values);
        return st.executeStep() ? std::string(st.getColumn(0).getText("")) : std::string("<none>");
    }
    // The table name is joined into the text because SQL cannot bind an identifier as a parameter.
    static int rowsOf(const char* table) { return scalar(std::string("SELECT count(*) FROM ") + table); }

    // Four ROIs in three classes. p1 and p2 share "scratch" with different colours, and p1 is a
    // rectangle whose text has a space after POLYGON. p3 has a colour that cannot be read, and p4
    // has an empty colour and an image without a row.
    std::vector<Http::DtoPredictionRoi> sample() const
    {
        return {roi("p1", "a", "scratch", "#FF0000", "POLYGON ((30 40, 10 40, 10 20, 30 20, 30 40))", "3 mm"),
                roi("p2", "b", "scratch", "#00ff00", "POLYGON((0 0,5 0,2 4,0 0))"),
                roi("p3", "a", "dent", "no colour", "POLYGON((1 1,9 1,9 9,1 1))"),
                roi("p4", "ghost", "hole", "", "POLYGON((0 0,1 0,1 1,0 0))")};
    }

    // Keeps three of the signal's arguments. The flag group is true when a group was stored and
    // false when there was nothing to store.
    struct Ready {
        oxel_gui::PredictionPolygons map;
        std::string key;
        bool group = false;
    };
    // Every predictionIsReady the worker emits.
    std::vector<Ready> readyCalls()
    {
        return m_ready;
    }
    // Call it once and before the storing: a second call would record each signal twice, and
    // signals sent earlier are lost.
    void listen()
    {
        QObject::connect(&worker, &TrainingWorker::predictionIsReady,
                         [this](oxel_gui::PredictionPolygons map, std::vector<Http::DtoPredictionRoi>, std::string key,
                                bool group) { m_ready.push_back({map, key, group}); });
    }
    // Stores as the page asks for it: the context by value; the maps the
    // worker filled are handed over with its result.
    void store(const std::vector<Http::DtoPredictionRoi>& rois)
    {
        // Emptied first, so that after a storing without a signal the maps are empty instead of
        // showing the previous result.
        detection.clear();
        info.clear();
        // A lambda connected without a context object runs inside the emit itself, so the maps are
        // filled before onSetPrediction returns.
        auto taken = QObject::connect(&worker, &TrainingWorker::predictionIsReady,
                                      [this](oxel_gui::PredictionPolygons, std::vector<Http::DtoPredictionRoi>,
                                             std::string, bool, oxel_train_gui::StoredPredictionPtr stored) {
                                          detection = stored->detectionRoiMap;
                                          info = stored->customInfoMap;
                                          storedName = stored->name;
                                      });
        // The job is built at this moment, so it holds the globals as the test has set them by
        // now. The 1 is the run number.
        worker.onSetPrediction(rois, oxel_train_gui::PredictionJob::ofCurrentPrediction(1));
        // Without this, each further store() in a test would add one more handler to the same
        // worker.
        QObject::disconnect(taken);
    }
    // What each test sets process-wide goes back when it ends.
    QScopedValueRollback<LoginStateRecord> m_keepLogin{LoginState};
    QScopedValueRollback<std::string> m_keepImageset{predictionImagesetKey};
    QScopedValueRollback<std::string> m_keepName{predictionName};
    QScopedValueRollback<std::string> m_keepType{predictionModelType};
    // Constructed before SetUp opens the database and, being declared ahead of the worker,
    // destroyed after it.
    ScopedWorkDir m_dir;
    std::vector<Ready> m_ready;
    TrainingWorker worker;
    RoiKeyMap detection;
    RoiKeyMap info;
    std::string storedName;
};

} // namespace

TEST_F(PredictionStoring, OneHiddenGroupWithAStatePerClassAndTheRowsOfKnownImages)
{
    listen();
    std::vector<double> progress;
    QObject::connect(&worker, &TrainingWorker::predictionProgress, [&](double p) { progress.push_back(p); });
    store(sample());

    ASSERT_EQ(m_ready.size(), 1u);
    const std::string key = m_ready[0].key;
    EXPECT_TRUE(m_ready[0].group);
    EXPECT_EQ(worker.predictionGroupKey, key);
    // Joining the columns into one string lets a single comparison check the name, colour, both
    // flags and the owner.
    EXPECT_EQ(text("SELECT name || '|' || parent_color || '|' || hide || '|' || is_prediction || '|' || user_key "
                   "FROM roi_groups WHERE key = ?", {key}),
              "model|#ffff00|1|1|u1");
    // Four ROIs give three states, since p2 joins the state that p1 made. The first colour wins,
    // lower-cased, so the #00ff00 of p2 is dropped, and the unreadable "no colour" becomes black.
    EXPECT_EQ(text("SELECT group_concat(name || '=' || state_color, ',') FROM (SELECT * FROM states ORDER BY id) "
                   "WHERE name != 'hole'"),
              "scratch=#ff0000,dent=#000000");
    // The colour of "hole" came in empty, so a colour is filled in and just its form is checked: a
    // # and six more characters.
    const std::string hole = text("SELECT state_color FROM states WHERE name = 'hole'");
    EXPECT_EQ(hole.size(), 7u);
    EXPECT_EQ(hole[0], '#');

    // Three ROIs on known images; the ghost image's ROI has a state, no row.
    EXPECT_EQ(rowsOf("rois"), 3);
    EXPECT_EQ(rowsOf("roi_states"), 3);
    EXPECT_EQ(rowsOf("geometries"), 3);
    // p1 has the first geometry on image a. It is recognised as a rectangle, and its text is
    // stored unchanged, space included.
    EXPECT_EQ(text("SELECT type || '|' || wkt FROM geometries g JOIN rois r ON r.id = g.roi_id "
                   "JOIN images i ON i.id = r.image_id WHERE i.key = 'a' ORDER BY g.id LIMIT 1"),
              "rect|POLYGON ((30 40, 10 40, 10 20, 30 20, 30 40))");
    // The two others are the three-cornered shapes of p2 and p3.
    EXPECT_EQ(scalar("SELECT count(*) FROM geometries WHERE type = 'poly'"), 2);

    const auto map = m_ready[0].map;
    // The map for the screen does list the ghost image, although the database holds no ROI row for
    // it.
    EXPECT_EQ(map.keys(), QStringList({"a", "b", "ghost"}));
    EXPECT_EQ(map.value("a").size(), 2);
    EXPECT_EQ(map.value("a").at(0).at(0), QPointF(30, 40));
    // One detection entry per stored ROI, and one info entry because p1 alone carries a text.
    EXPECT_EQ(detection.size(), 3u);
    EXPECT_EQ(info.size(), 1u);
    EXPECT_EQ(info.begin()->second, "3 mm");

    // Reports must rise strictly, so a repeated value fails as well as a step back, and the last
    // one must be exactly 1.
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i], progress[i - 1]);
}

// The context is taken when the storing is asked for: what the GUI thread
// writes afterwards (another prediction's values, a log-out) changes nothing.
TEST_F(PredictionStoring, TheContextAndTheUserAreTheOnesOfTheRequest)
{
    listen();
    // Taken while the globals still say is1, model, detection and u1. The changes that follow must
    // not show up in any row.
    const oxel_train_gui::PredictionJob job = oxel_train_gui::PredictionJob::ofCurrentPrediction(7);
    predictionImagesetKey = "is2";
    predictionName = "other";
    predictionModelType = "classification";
    LoginState.clear();
    oxel_train_gui::StoredPredictionPtr stored;
    QObject::connect(&worker, &TrainingWorker::predictionIsReady,
                     [&](oxel_gui::PredictionPolygons, std::vector<Http::DtoPredictionRoi>, std::string, bool,
                         oxel_train_gui::StoredPredictionPtr s) { stored = s; });
    worker.onSetPrediction(sample(), job);
    ASSERT_EQ(m_ready.size(), 1u);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->run, 7);
    EXPECT_EQ(stored->name, "model");
    // Had the later "classification" been used, this map would be empty, as the classification
    // test below shows.
    EXPECT_EQ(stored->detectionRoiMap.size(), 3u) << "a detection, as asked";
    EXPECT_EQ(text("SELECT i.key || '|' || g.name || '|' || g.user_key FROM roi_groups g "
                   "JOIN imagesets i ON i.id = g.imageset_id WHERE g.key = ?", {m_ready[0].key}),
              "is1|model|u1");
    EXPECT_EQ(scalar("SELECT count(*) FROM rois WHERE user_key = 'u1'"), 3);
    // Asked for while cancelled: nothing is stored, and the worker is idle.
    worker.cancelRequested = true;
    // The count is raised by hand because the slot is called directly. The zero timeout then
    // checks that a cancelled storing does not leave the worker looking busy.
    ++worker.pendingStorings;
    worker.onSetPrediction(sample(), job);
    EXPECT_EQ(m_ready.size(), 1u);
    EXPECT_TRUE(worker.waitUntilIdle(0));
}

TEST_F(PredictionStoring, ATakenNameGetsANumberAndOldHiddenGroupsGo)
{
    // The last two flags set the groups apart. With both false "model" survives the next storing;
    // with both true "old" is removed together with its ROI, geometry and state.
    std::unique_ptr<RoiGroupRecord> kept(addRoiGroup(1, "model", "#123456", false, false));
    std::unique_ptr<RoiGroupRecord> oldHidden(addRoiGroup(2, "old", "#ffff00", true, true));
    // The add functions return records the test must free. The records keep their ids and keys in
    // memory, so they can still be looked up after their rows are gone.
    std::unique_ptr<RoiRecord> oldRoi(addRoi("Roi 30", 1, oldHidden->id, false, false, false));
    // Made after "Roi 30", so this is the last ROI although its number is lower. Numbering
    // therefore continues with Roi 10 to Roi 12 and not with Roi 31.
    std::unique_ptr<RoiRecord> keptRoi(addRoi("Roi 9", 1, kept->id, false, false, false));
    execSql("INSERT INTO geometries (key, type, wkt, roi_id) VALUES ('g', 'poly', 'x', ?)", {oldRoi->id});
    execSql("INSERT INTO states (key, name, group_id, state_color) VALUES ('st', 'x', ?, '#fff')", {oldHidden->id});

    store(sample());
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_groups WHERE key = ?", {oldHidden->key}), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM rois WHERE key = ?", {oldRoi->key}), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM geometries WHERE key = 'g'"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM states WHERE key = 'st'"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_groups WHERE id = ?", {kept->id}), 1);
    // The surviving group already holds "model", so the new one gets the first free number.
    EXPECT_EQ(text("SELECT name FROM roi_groups WHERE key = ?", {worker.predictionGroupKey}), "model (1)");
    // ROI names go on from the last ROI made.
    EXPECT_EQ(text("SELECT group_concat(name, ',') FROM (SELECT name FROM rois ORDER BY id)"), "Roi 9,Roi 10,Roi 11,Roi 12");
}

TEST_F(PredictionStoring, ClassificationKeepsTheDetectionMapEmpty)
{
    predictionModelType = "classification";
    // With no prediction name the group is named after its imageset, here "parts".
    predictionName.clear();
    store(sample());
    EXPECT_TRUE(detection.empty());
    EXPECT_EQ(rowsOf("rois"), 3);
    EXPECT_EQ(text("SELECT name FROM roi_groups WHERE key = ?", {worker.predictionGroupKey}), "parts");
}

TEST_F(PredictionStoring, NothingPredictedOrNoImagesetStoresNothing)
{
    listen();
    // An empty prediction still counts as finished: the signal comes once, with an empty key and
    // the flag false.
    store({});
    ASSERT_EQ(m_ready.size(), 1u);
    EXPECT_EQ(m_ready[0].key, "");
    EXPECT_FALSE(m_ready[0].group);
    EXPECT_EQ(rowsOf("roi_groups"), 0);

    // An unknown imageset is different from an empty prediction: no signal comes at all, so the
    // count stays at the one recorded above.
    predictionImagesetKey = "missing";
    store(sample());
    EXPECT_EQ(m_ready.size(), 1u);
    EXPECT_EQ(rowsOf("roi_groups"), 0);
}

TEST_F(PredictionStoring, ACancelInEitherPassLeavesNoRows)
{
    // The cancel comes with the first progress report after the given share.
    listen();
    // With 0.0 the first report above zero cancels. With 0.8 the storing runs on until a report
    // exceeds four fifths, so more has been done that must be taken back.
    for (double after : {0.0, 0.8}) {
        SCOPED_TRACE(after);
        // The flag raised in the previous round would stop this storing before it wrote anything.
        worker.cancelRequested = false;
        // A marker for the key of an earlier prediction, which a cancelled storing must leave in
        // place.
        worker.predictionGroupKey = "before";
        auto connection = QObject::connect(&worker, &TrainingWorker::predictionProgress, [&](double p) {
            if (p > after)
                worker.cancelRequested = true;
        });
        store(sample());
        QObject::disconnect(connection);
        EXPECT_TRUE(m_ready.empty());
        EXPECT_EQ(worker.predictionGroupKey, "before");
        for (const char* table : {"roi_groups", "states", "rois", "roi_states", "geometries"})
            EXPECT_EQ(rowsOf(table), 0) << table;
    }
}

// Run by the database when a row of the watched table is written: the
// storing is stopped right inside the pass that writes it.
std::function<void()> g_whenRowWritten;
// SQLite calls this through a plain function pointer, which cannot carry a capturing lambda, so
// the action sits in a global. No result is set, so the SQL value is NULL, which the trigger
// ignores.
void rowWritten(sqlite3_context*, int, sqlite3_value**)
{
    if (g_whenRowWritten)
        g_whenRowWritten();
}

// A cancel (abort, log-out) or a quit that lands in any pass of the storing,
// from the group row to the last geometry, leaves no row of the prediction,
// its group included, and hands nothing to the screen.
TEST_F(PredictionStoring, ACancelOrQuitAtAnyPassLeavesNoRowOfIt)
{
    listen();
    // Registered with no arguments and as not deterministic, so SQLite must not reuse an earlier
    // result. The function belongs to this connection, the one on which the triggers fire.
    localDatabase().createFunction("row_written", 0, false, nullptr, &rowWritten);
    struct Case {
        const char* table; // the pass that writes it
        bool quit;         // else a cancel
    };
    // Each of the five tables the storing writes is paired with both ways of stopping.
    const Case cases[] = {
        {"roi_groups", false}, {"states", false}, {"rois", false}, {"roi_states", false}, {"geometries", false},
        {"roi_groups", true},  {"states", true},  {"rois", true},  {"roi_states", true},  {"geometries", true},
    };
    // Cleans up even when the ASSERT in the loop leaves the test early. The action refers to local
    // variables, and the quitting flag is not among the values the fixture rolls back.
    struct Reset {
        ~Reset()
        {
            g_whenRowWritten = nullptr;
            applicationQuitting = false;
        }
    } reset;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + (c.quit ? " quit" : " cancel"));
        worker.cancelRequested = false;
        applicationQuitting = false;
        worker.predictionGroupKey = "before";
        // Fires after the insert, so when the stop arrives at least one row of that table has been
        // written and has to be undone.
        execSql(std::string("CREATE TRIGGER stop_storing AFTER INSERT ON ") + c.table +
                " BEGIN SELECT row_written(); END");
        g_whenRowWritten = [&] {
            if (c.quit)
                applicationQuitting = true;
            else
                worker.cancelRequested = true;
        };
        // A new spy for each case, so the signal count starts at zero.
        QSignalSpy locks(&worker, &TrainingWorker::signalRequestLockScreen);
        store(sample());
        // The lambda holds the loop's case by reference and must not be run after this round.
        g_whenRowWritten = nullptr;
        execSql("DROP TRIGGER stop_storing");
        EXPECT_TRUE(m_ready.empty());
        EXPECT_EQ(worker.predictionGroupKey, "before");
        for (const char* table : {"roi_groups", "states", "rois", "roi_states", "geometries"})
            EXPECT_EQ(rowsOf(table), 0) << table;
        // A cancel shows its revert under a lock it lifts again; a quit
        // just leaves.
        ASSERT_EQ(locks.count(), c.quit ? 0 : 2);
        if (!c.quit) {
            EXPECT_TRUE(locks.at(0).at(0).toBool());
            EXPECT_FALSE(locks.at(1).at(0).toBool());
        }
    }
    // Unhindered, the same storing writes every row.
    worker.cancelRequested = false;
    applicationQuitting = false;
    // The same database has been through ten stopped storings, so any leftover row would push
    // these counts above one group and three geometries.
    store(sample());
    ASSERT_EQ(m_ready.size(), 1u);
    EXPECT_EQ(rowsOf("roi_groups"), 1);
    EXPECT_EQ(rowsOf("geometries"), 3);
}

TEST_F(PredictionStoring, AFailedInsertStoresNothingAndSaysSo)
{
    listen();
    // The last rows written are the geometries: a refused one fails the store.
    execSql("CREATE TRIGGER refuse_geometry BEFORE INSERT ON geometries BEGIN SELECT RAISE(ABORT, 'refused'); END");
    QSignalSpy notes(&worker, &TrainingWorker::signalDisplayNotification);
    worker.predictionGroupKey = "before";
    store(sample());
    EXPECT_TRUE(m_ready.empty()) << "a failed store is not shown as ready";
    EXPECT_EQ(worker.predictionGroupKey, "before");
    // RAISE(ABORT) undoes just the failing INSERT and leaves a surrounding transaction open. The
    // rows of the earlier passes disappear only if the storing rolls them back itself.
    for (const char* table : {"roi_groups", "states", "rois", "roi_states", "geometries"})
        EXPECT_EQ(rowsOf(table), 0) << table;
    // store() emptied both maps before the attempt, and no signal came to fill them.
    EXPECT_TRUE(detection.empty());
    EXPECT_TRUE(info.empty());
    ASSERT_EQ(notes.count(), 1);
    EXPECT_EQ(notes.at(0).at(0).toString(), QString("Storing the predictions failed"));
}

TEST_F(PredictionStoring, StateColoursAreNormalised)
{
    // A hex colour is lower-cased, a colour name is turned into hex, and text that is no valid
    // colour gives black. An empty text gets a filled-in colour, so its length is all that is
    // checked.
    EXPECT_EQ(oxel_train_gui::predictionStateColor("#FF00AA"), "#ff00aa");
    EXPECT_EQ(oxel_train_gui::predictionStateColor("red"), "#ff0000");
    EXPECT_EQ(oxel_train_gui::predictionStateColor("#12"), "#000000");
    EXPECT_EQ(oxel_train_gui::predictionStateColor("").size(), 7u);
}

TEST(PredictedShapes, TypeAndPointsAgreeWithTheTextReaders)
{
    // No results are listed because the test demands agreement and nothing more, which allows
    // broken text too: a ring that does not close, a second ring, doubled end points, exponents,
    // odd spacing, a trailing comma and no ring at all.
    const char* const cases[] = {
        "POLYGON ((30 40, 10 40, 10 20, 30 20, 30 40))",
        "POLYGON((1 1,9 1,9 9,1 9,1 1))",
        "POLYGON((-5 -5,5 -5,5 5,-5 5,-5 -5))",
        "POLYGON((0 0,5 0,2 4,0 0))",
        "POLYGON((5 0,10 5,5 10,0 5,5 0))",
        "POLYGON((1.0000001 1,9 1,9 9,1 9,1.0000001 1))",
        "POLYGON((0.1 0.2,100.123456789 0.2,100.123456789 50.5,0.1 50.5,0.1 0.2))",
        "POLYGON((1234567.5 0,1234568.5 0,1234568.5 1,1234567.5 1,1234567.5 0))",
        "POLYGON((10 10,10 20,20 20,20 10,10 10))",
        "POLYGON((1e2 0,200 0,200 100,1e2 100,1e2 0))",
        "POLYGON((0 0,1 0,1 1,0 1,0 0.5))",
        "POLYGON ((0 0,  1 0, 1 1, 0 1, 0 0))",
        "POLYGON((0 0,4 0,4 4,0 4,0 0),(1 1,2 1,2 2,1 1))",
        "POLYGON((0 0,1 0,1 1,0 1,0 0,0 0))",
        "POLYGON ((2 2,6 2, 6 6,2 6, 2 2))",
        "POLYGON  ((0 0, 1 0, 1 1, 0 1, 0 0))",
        "POLYGON ( (0 0, 1 0, 1 1, 0 1, 0 0))",
        "POLYGON ((0 0 , 1 0, 1 1, 0 1, 0 0))",
        "POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0, ))",
        "POLYGON ((0  0, 1 0, 1 1, 0 1, 0 0))",
        "POLYGON (())",
        "POLYGON",
        "not a polygon",
    };
    for (const char* wkt : cases) {
        const oxel_train_gui::PredictedShape shape = oxel_train_gui::readPredictedShape(wkt);
        // Wrapped in a std::string so that the characters are compared and not the pointers.
        EXPECT_EQ(std::string(shape.type), oxel_train_gui::predictionGeometryTypeOfText(wkt)) << wkt;
        EXPECT_EQ(shape.points, oxel_train_gui::predictionPolygonOfText(wkt)) << wkt;
    }
    // Two fixed answers, since the readers could also agree on a wrong one.
    EXPECT_STREQ(oxel_train_gui::readPredictedShape("POLYGON ((30 40, 10 40, 10 20, 30 20, 30 40))").type, "rect");
    EXPECT_STREQ(oxel_train_gui::readPredictedShape("POLYGON((0 0,5 0,2 4,0 0))").type, "poly");
}
