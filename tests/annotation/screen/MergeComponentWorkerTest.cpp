/*
 * Merges components and states in a test store and reads the tables afterwards. Merging components
 * moves the source's ROIs to the target, joins states that share a name, moves the other states
 * over and deletes the source. The worker's slots report by signals, while the static functions
 * return an error text that is empty on success. A refused or failed merge must leave the store as
 * it was, and the last test runs the worker on a thread of its own.
 */
#include <QTest>
#include <atomic>
#include "tests/support/ThreadCpuTime.h"
#include "annotation/screen/MergeComponentWorker.h"
#include "tests/annotation/screen/ScenePopupsTestSupport.h"

#include <QSignalSpy>
#include <QThread>

using oxel_train_gui::MergeComponentWorker;

class MergeComponentWorkerTest : public PopupStoreTest
{
protected:
    int stateOf(int roi) { return scalar("SELECT state_id FROM roi_states WHERE roi_id = ?", {roi}); }
    int groupOf(int roi) { return scalar("SELECT roi_group_id FROM rois WHERE id = ?", {roi}); }
    // The inner query sorts by id before the names are joined, so the result follows the order in
    // which the states were created and can be compared as one string.
    std::string statesOf(int group)
    {
        return text("SELECT group_concat(name, ',') FROM (SELECT name FROM states WHERE group_id = ? "
                    "ORDER BY id)",
                    {group});
    }
};

// A is merged into B. OK exists on both sides, so its links pass to B's OK and A's own is deleted;
// NG exists only in A, so the state itself moves and keeps its id.
TEST_F(MergeComponentWorkerTest, SetsMergeIntoTargetWithNamesakeStates)
{
    // The target is created first, so its states have the lower ids and the moved NG comes last in
    // "OK,Scratch,NG".
    const int b = addComponent("B");
    const int bOk = addState(b, "OK");
    addState(b, "Scratch");
    const int a = addComponent("A");
    const int aOk = addState(a, "OK");
    const int aNg = addState(a, "NG");
    const int roiOk = addRoi(a, aOk);
    const int roiNg = addRoi(a, aNg);
    const int roiBare = addRoi(a, 0);  // no state link: goes with A
    const int roiB = addRoi(b, bOk);

    MergeComponentWorker worker;
    QSignalSpy done(&worker, &MergeComponentWorker::signalMergeIsDone);
    QSignalSpy failed(&worker, &MergeComponentWorker::signalMergeFailed);
    QSignalSpy lock(&worker, &MergeComponentWorker::signalRequestLockScreen);
    QSignalSpy note(&worker, qOverload<QString, bool, int, QString>(
                                 &MergeComponentWorker::signalDisplayNotification));
    worker.onStartMerge({a}, imagesetId, b);

    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(failed.count(), 0);
    // On success the worker only requests the lock and does not release it; that is left to
    // whoever handles the done signal.
    ASSERT_EQ(lock.count(), 1);
    EXPECT_TRUE(lock.at(0).at(0).toBool());
    ASSERT_EQ(note.count(), 1);
    EXPECT_EQ(note.at(0).at(0).toString(), "Merging Components");
    EXPECT_TRUE(note.at(0).at(1).toBool());
    EXPECT_EQ(note.at(0).at(2).toInt(), -1);

    EXPECT_EQ(statesOf(b), "OK,Scratch,NG");
    EXPECT_EQ(stateOf(roiOk), bOk);
    EXPECT_EQ(groupOf(roiOk), b);
    EXPECT_EQ(stateOf(roiNg), aNg);  // NG moved with its links
    EXPECT_EQ(groupOf(roiNg), b);
    EXPECT_EQ(stateOf(roiB), bOk);
    // The ROI without a state link is deleted together with its geometry instead of being moved.
    EXPECT_EQ(scalar("SELECT count(*) FROM rois WHERE id = ?", {roiBare}), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM geometries WHERE roi_id = ?", {roiBare}), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM states WHERE id = ?", {aOk}), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_groups WHERE id = ?", {a}), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_states WHERE state_id = ?", {aOk}), 0);
    // Four ROIs less the one without a state.
    EXPECT_EQ(scalar("SELECT count(*) FROM rois"), 3);
}

TEST_F(MergeComponentWorkerTest, TwoSourcesWithTheSameNewStateEndInOneState)
{
    // The second source finds the state the first one moved over.
    const int a = addComponent("A");
    const int aDent = addState(a, "Dent");
    const int c = addComponent("C");
    const int cDent = addState(c, "Dent");
    const int b = addComponent("B");
    const int r1 = addRoi(a, aDent);
    const int r2 = addRoi(c, cDent);

    // A comes first, so its Dent moves to B and keeps its id. C's Dent then meets a namesake in
    // the target and is joined to it, which is why both ROIs end up with aDent. Matching names
    // against a list read once at the start would leave two states called Dent.
    EXPECT_EQ(MergeComponentWorker::mergeComponents({a, c}, imagesetId, b), "");
    EXPECT_EQ(statesOf(b), "Dent");
    EXPECT_EQ(stateOf(r1), aDent);
    EXPECT_EQ(stateOf(r2), aDent);
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_groups"), 1);
}

TEST_F(MergeComponentWorkerTest, WorksOnIdsWhateverTheOrderOrHiddenSets)
{
    // Positions among the visible sets would name other components here.
    const int hidden = addComponent("Hidden", true);
    const int x = addComponent("X");
    const int xs = addState(x, "s");
    const int y = addComponent("Y");
    addState(y, "t");
    const int roi = addRoi(x, xs);

    EXPECT_EQ(MergeComponentWorker::mergeComponents({x}, imagesetId, y), "");
    EXPECT_EQ(groupOf(roi), y);
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_groups WHERE id = ?", {hidden}), 1);
    // The moved state was created before t, so its lower id puts it first although it arrived
    // later.
    EXPECT_EQ(statesOf(y), "s,t");  // listed by id
}

// Each bad request must be turned down as a whole: one failure signal, no done signal, the lock
// requested and released, and the store unchanged.
TEST_F(MergeComponentWorkerTest, RefusedRequestsChangeNothingAndReleaseTheLock)
{
    const int a = addComponent("A");
    const int aOk = addState(a, "OK");
    const int b = addComponent("B");
    addState(b, "OK");
    addRoi(a, aOk);
    execInsertSql("INSERT INTO imagesets (key, name, session_id) VALUES ('other', 'other', 1)");
    // Relies on the new imageset getting the id right after imagesetId. The set really exists, so
    // that case fails because the components belong elsewhere and not because the id is unknown.
    const int otherSet = imagesetId + 1;
    const auto before = snapshot();

    struct Case
    {
        const char* what;
        QList<int> sources;
        int imageset;
        int target;
    };
    // No row has the id 999. In the "unknown source" case it stands beside a valid id, so a partly
    // valid list must not be merged in part.
    const Case cases[] = {
        {"target among sources", {a, b}, imagesetId, b},
        {"unknown target", {a}, imagesetId, 999},
        {"unknown source", {a, 999}, imagesetId, b},
        {"other imageset", {a}, otherSet, b},
        {"no sources", {}, imagesetId, b},
    };
    for (const Case& c : cases) {
        MergeComponentWorker worker;
        QSignalSpy done(&worker, &MergeComponentWorker::signalMergeIsDone);
        QSignalSpy failed(&worker, &MergeComponentWorker::signalMergeFailed);
        QSignalSpy lock(&worker, &MergeComponentWorker::signalRequestLockScreen);
        worker.onStartMerge(c.sources, c.imageset, c.target);
        EXPECT_EQ(done.count(), 0) << c.what;
        EXPECT_EQ(failed.count(), 1) << c.what;
        // Request, then release. Unlike after a success, the worker has to free the screen itself.
        ASSERT_EQ(lock.count(), 2) << c.what;
        EXPECT_FALSE(lock.at(1).at(0).toBool()) << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
    }
}

// By the time the trigger fires, states, links and ROIs have already been changed, so equal
// snapshots prove that the whole merge runs in one transaction.
TEST_F(MergeComponentWorkerTest, FailureLateInTheMergeRollsEverythingBack)
{
    const int a = addComponent("A");
    const int aOk = addState(a, "OK");
    const int aNg = addState(a, "NG");
    const int b = addComponent("B");
    addState(b, "OK");
    addRoi(a, aOk);
    addRoi(a, aNg);
    addRoi(a, 0);
    const auto before = snapshot();
    // The very last statement of the merge fails.
    execSql("CREATE TRIGGER no_group_delete BEFORE DELETE ON roi_groups "
            "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");

    MergeComponentWorker worker;
    QSignalSpy failed(&worker, &MergeComponentWorker::signalMergeFailed);
    QSignalSpy note(&worker, qOverload<QString, bool, int, QString>(
                                 &MergeComponentWorker::signalDisplayNotification));
    worker.onStartMerge({a}, imagesetId, b);
    ASSERT_EQ(failed.count(), 1);
    // The database's own message has to reach the receiver of the failure signal.
    EXPECT_TRUE(failed.at(0).at(0).toString().contains("refused by test"));
    // The notice from the start, then the one for the failure.
    ASSERT_EQ(note.count(), 2);
    EXPECT_EQ(note.at(1).at(0).toString(), "Merge failed");
    EXPECT_EQ(snapshot(), before);

    // The store is usable afterwards: no transaction was left open.
    execSql("DROP TRIGGER no_group_delete");
    // Repeats the same merge; SQLite refuses to begin a transaction inside another, so one left
    // open would show here.
    EXPECT_EQ(MergeComponentWorker::mergeComponents({a}, imagesetId, b), "");
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_groups"), 1);
}

// Within one component, S1 and S2 are merged into S3. The ROIs change their state but not their
// component, and the two source states disappear.
TEST_F(MergeComponentWorkerTest, StatesMergeIntoTargetState)
{
    const int g = addComponent("G");
    const int s1 = addState(g, "S1");
    const int s2 = addState(g, "S2");
    const int s3 = addState(g, "S3");
    const int r1 = addRoi(g, s1);
    const int r2 = addRoi(g, s2);
    const int r3 = addRoi(g, s3);

    MergeComponentWorker worker;
    QSignalSpy done(&worker, &MergeComponentWorker::signalMergeIsDone);
    QSignalSpy note(&worker, qOverload<QString, bool, int, QString>(
                                 &MergeComponentWorker::signalDisplayNotification));
    worker.onStartMergeStates({s1, s2}, s3);
    ASSERT_EQ(done.count(), 1);
    ASSERT_GE(note.count(), 1);
    EXPECT_EQ(note.at(0).at(0).toString(), "Merging States");
    for (int roi : {r1, r2, r3}) {
        EXPECT_EQ(stateOf(roi), s3);
        EXPECT_EQ(groupOf(roi), g);
    }
    EXPECT_EQ(statesOf(g), "S3");
    // Still one link for each of the three ROIs: links are redirected, neither lost nor doubled.
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_states"), 3);
}

TEST_F(MergeComponentWorkerTest, StatesMergeRefusalsChangeNothing)
{
    const int g = addComponent("G");
    const int s1 = addState(g, "S1");
    const int s2 = addState(g, "S2");
    addRoi(g, s1);
    const auto before = snapshot();
    // Three refusals in turn: the target is also a source, the target is unknown, one of the
    // sources is unknown. A non-empty text means refused.
    EXPECT_NE(MergeComponentWorker::mergeStates({s1, s2}, s2), "");
    EXPECT_NE(MergeComponentWorker::mergeStates({s1}, 999), "");
    EXPECT_NE(MergeComponentWorker::mergeStates({s1, 999}, s2), "");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(MergeComponentWorkerTest, RunsOnItsOwnThreadThroughQueuedCalls)
{
    const int a = addComponent("A");
    const int aOk = addState(a, "OK");
    const int b = addComponent("B");
    const int roi = addRoi(a, aOk);

    QThread thread;
    // Created without a parent, because Qt does not move an object that has one to another thread.
    auto* worker = new MergeComponentWorker;
    worker->moveToThread(&thread);
    // The thread carries out pending deletions as it ends, so the worker is destroyed on the
    // thread it lives on.
    QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    // Counted as the worker emits, on its thread: a QSignalSpy would be
    // written there while the test reads it.
    std::atomic<int> done{0};
    // With a direct connection the lambda runs on the emitting thread, hence the atomic counter.
    QObject::connect(worker, &MergeComponentWorker::signalMergeIsDone, worker, [&] { ++done; }, Qt::DirectConnection);
    thread.start();
    // The call is queued and runs once the thread's event loop gets to it. The arguments are
    // copied into the event, so the temporary list may go away.
    QMetaObject::invokeMethod(worker, "onStartMerge", Qt::QueuedConnection,
                              Q_ARG(QList<int>, QList<int>{a}), Q_ARG(int, imagesetId),
                              Q_ARG(int, b));
    // Returns as soon as the counter rises; the five seconds, stretched by the time scale, are
    // only the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load() > 0; }, 5000 * kSanitizerTimeScale));
    thread.quit();
    // The lambda refers to a local counter, so the thread must have ended before the test leaves
    // this scope.
    thread.wait();
    EXPECT_EQ(groupOf(roi), b);
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_groups"), 1);
}
