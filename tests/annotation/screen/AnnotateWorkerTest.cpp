/*
 * Checks the worker that copies selected ROIs to other images and removes the ROIs of a component
 * or a state, against the test database. Most tests call the worker directly on the test's thread,
 * so its signals are already in the spies when the call returns, and then compare them with the
 * rows left in the tables. Failures are forced by SQL triggers that abort chosen inserts or
 * deletes. The last two tests run the worker on its own thread with queued calls, to check the
 * order of jobs and that other statements stay outside its transaction.
 */
#include "tests/support/ThreadCpuTime.h"
#include <QTest>
#include "annotation/screen/AnnotateWorker.h"
#include "tests/annotation/screen/AnnotationActionsSupport.h"

#include <QThread>

#include <atomic>
#include <mutex>

using oxel_gui::AnnotateWorker;

namespace {

class AnnotateWorkerTest : public AnnotationStoreTest
{
protected:
    void SetUp() override
    {
        AnnotationStoreTest::SetUp();
        // Qt can queue a call only when it knows the argument types, and the threaded tests queue
        // std::string arguments, so the types are registered before any worker exists.
        oxel_gui::registerAnnotateWorkerTypes();
    }
};

// Gives the ROI's outline, or an empty string when it has no geometry row, so callers need no null
// check.
std::string wktOf(int roiId)
{
    auto g = owned(selectGeometriesOfRoi(roiId));
    return g ? g->wkt : std::string();
}

} // namespace

TEST(AnnotateWorkerRules, SelectionFitsWhenEdgesReachThePicture)
{
    // Edges are inclusive: 900 + 100 = 1000 fits a width of 1000 but not 999, and 40 + 11 = 51 is
    // past a height of 50. The size (-1, -1) is what pictureSizeOf gives for a file it can't read,
    // and nothing fits it.
    struct Case { QRectF rect; QSize size; bool fits; };
    const Case cases[] = {
        {QRectF(900, 0, 100, 10), QSize(1000, 50), true},   // right edge = width
        {QRectF(900, 0, 100, 10), QSize(999, 50), false},
        {QRectF(0, 40, 10, 10), QSize(100, 50), true},      // bottom edge = height
        {QRectF(0, 40, 10, 11), QSize(100, 50), false},
        {QRectF(0, 0, 1, 1), QSize(-1, -1), false},         // unreadable picture
    };
    for (const Case& c : cases)
        EXPECT_EQ(oxel_gui::selectionFitsPicture(c.rect, c.size), c.fits) << c.rect.x() << "," << c.size.width();
}

TEST(AnnotateWorkerRules, ConfirmationTexts)
{
    // The second number is the count of target images and the third how many of them are too
    // small. Once the third is above zero, the text speaks of the small ones alone.
    EXPECT_EQ(oxel_gui::copyRoiConfirmationText(3, 2, 0),
              "Total Images: 3\n\n Selected ROIs will be copied to 2 images.");
    EXPECT_EQ(oxel_gui::copyRoiConfirmationText(2, 1, 0),
              "Total Images: 2\n\n Selected ROIs will be copied to 1 image.");
    EXPECT_EQ(oxel_gui::copyRoiConfirmationText(2, 1, 1),
              "Total Images: 2\n\n Selected ROIs can't be copied to 1 image\nbecause its size is too small.");
    // One of the four targets would still fit here, but the text names just the three that don't.
    // The plural changes the reason too: "their sizes are" for "its size is".
    EXPECT_EQ(oxel_gui::copyRoiConfirmationText(5, 4, 3),
              "Total Images: 5\n\n Selected ROIs can't be copied to 3 images\nbecause their sizes are too small.");
}

TEST_F(AnnotateWorkerTest, PictureSizeFromHeaderAndUnreadableFile)
{
    // Width and height differ, so swapping them would show.
    const int id = addImage(imagesetId, "p.png", 31, 17);
    ASSERT_GT(id, 0);
    EXPECT_EQ(oxel_gui::pictureSizeOf(work.file("p.png").toStdString()), QSize(31, 17));
    EXPECT_EQ(oxel_gui::pictureSizeOf(work.file("missing.png").toStdString()), QSize(-1, -1));
}

TEST_F(AnnotateWorkerTest, CopiesSelectedRoisToTheOtherImagesWithGeometryAndState)
{
    const int a = addImage(imagesetId, "a.png", 100, 100);
    const int b = addImage(imagesetId, "b.png", 100, 100);
    const int c = addImage(imagesetId, "c.png", 100, 100);
    const RoiGroupRecord g = group(imagesetId, "set");
    const StateRecord ok = state(g.id, "OK");
    const StateRecord ng = state(g.id, "NG");
    const RoiRecord r1 = roi(a, g.id, ok.id);
    // The two selected ROIs differ in state, and r2 has its own outline, so a copy that mixed up
    // its source would show below.
    const RoiRecord r2 = roi(a, g.id, ng.id, "POLYGON((1 1,5 1,5 5,1 5,1 1))");
    const RoiRecord other = roi(a, g.id, ok.id);  // not selected

    AnnotateWorker worker;
    QSignalSpy progress(&worker, &AnnotateWorker::signalDisplayNotificationWithPercentage);
    QSignalSpy lock(&worker, &AnnotateWorker::signalRequestLockScreen);
    // The signal is overloaded, so qOverload has to name the signature the spy listens to.
    QSignalSpy done(&worker, qOverload<QString, bool, int, QString>(&AnnotateWorker::signalDisplayNotification));
    // The rectangle ends at (60, 40), inside the 100 x 100 targets, so neither is turned down for
    // its size.
    worker.CopyRoiToOtherImagesConfirmed({r1.key, r2.key}, QRectF(1, 1, 59, 39), imagesetId, {b, c});

    // The source keeps its three ROIs, and each target gets two: the unselected one stays behind.
    EXPECT_EQ(roisOfImage(a), 3);
    for (int image : {b, c}) {
        auto rois = owned(selectRoisOfImage(image));
        ASSERT_EQ(rois.size(), 2u);
        // Copies are matched by position, so they have to be read back in the order the keys were
        // given.
        EXPECT_EQ(wktOf(rois[0]->id), wktOf(r1.id));
        EXPECT_EQ(wktOf(rois[1]->id), wktOf(r2.id));
        EXPECT_EQ(owned(selectRoiStateOfRoi(rois[0]->id))->state_id, ok.id);
        EXPECT_EQ(owned(selectRoiStateOfRoi(rois[1]->id))->state_id, ng.id);
        // A copy gets a key of its own but stays in the same group; reusing the source's key would
        // make the two ROIs indistinguishable by key.
        EXPECT_NE(rois[0]->key, r1.key);
        EXPECT_EQ(rois[0]->roi_group_id, g.id);
        EXPECT_TRUE(rois[0]->user_key.empty());  // the source had none
    }
    ASSERT_EQ(progress.count(), 2);
    // The first report is already 0.5 and the last is exactly 1.0, so progress is sent after a
    // step is done. Removal, in contrast, starts its reports at 0.
    EXPECT_FLOAT_EQ(progress[0][2].toFloat(), 0.5f);
    EXPECT_FLOAT_EQ(progress[1][2].toFloat(), 1.0f);
    EXPECT_EQ(progress[1][0].toString(), "Copying ROIs");
    EXPECT_EQ(progress[1][3].toInt(), 2);
    ASSERT_EQ(lock.count(), 1);
    // The one request carries false: the worker asks for the screen to be unlocked when the
    // copying is over.
    EXPECT_FALSE(lock[0][0].toBool());
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done[0][0].toString(), "Copying ROIs Finished");
    (void)other;
}

TEST_F(AnnotateWorkerTest, ImagesWhoseCopiesFailAreCountedInTheEndNotice)
{
    const int a = addImage(imagesetId, "a.png", 100, 100);
    const RoiGroupRecord g = group(imagesetId, "set");
    const RoiRecord r = roi(a, g.id, state(g.id, "OK").id);
    // One and two failures cover both the singular and the plural notice.
    struct Case { int refused; const char* notice; } cases[] = {
        {1, "Copying ROIs failed for 1 image"}, {2, "Copying ROIs failed for 2 images"}};
    for (const Case& c : cases) {
        std::vector<int> targets;
        // Each case gets three fresh images, with the case number in the file name ("t10.png",
        // "t20.png"), so ROIs copied in the first case can't be counted in the second.
        for (int i = 0; i < 3; ++i)
            targets.push_back(addImage(imagesetId, "t" + std::to_string(c.refused) + std::to_string(i) + ".png", 100, 100));
        // The first c.refused targets refuse every ROI row.
        execSql("DROP TRIGGER IF EXISTS refuse");
        // The range of ids relies on images being added in ascending order. With c.refused = 2 it
        // covers targets 0 and 1, and target 2 still accepts rows. Both cases use the same trigger
        // name, hence the drop beforehand.
        execSql("CREATE TRIGGER refuse BEFORE INSERT ON rois WHEN NEW.image_id <= " +
                std::to_string(targets[static_cast<size_t>(c.refused - 1)]) + " AND NEW.image_id >= " +
                std::to_string(targets[0]) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        AnnotateWorker worker;
        QSignalSpy done(&worker, qOverload<QString, bool, int, QString>(&AnnotateWorker::signalDisplayNotification));
        QSignalSpy finished(&worker, &AnnotateWorker::signalCopyRoisFinished);
        worker.CopyRoiToOtherImagesConfirmed({r.key}, QRectF(10, 10, 50, 30), imagesetId, targets);
        ASSERT_EQ(done.count(), 1);
        EXPECT_EQ(done[0][0].toString(), c.notice);
        // Refused images don't hold back the finished signal, and it comes once for the whole job
        // rather than once per image.
        EXPECT_EQ(finished.count(), 1);
        // The last target comes after the refused ones, so its copy shows that a failure doesn't
        // end the loop.
        EXPECT_EQ(roisOfImage(targets.back()), 1);
    }
}

TEST_F(AnnotateWorkerTest, TooSmallPicturesAndOtherImagesetsReceiveNothing)
{
    const int a = addImage(imagesetId, "a.png", 1000, 100);
    const int wide = addImage(imagesetId, "wide.png", 1000, 100);
    const int narrow = addImage(imagesetId, "narrow.png", 999, 100);
    // As large as the source, so its imageset is the one thing that rules it out.
    const int foreign = addImage(addImageset("other"), "f.png", 1000, 100);
    const RoiGroupRecord g = group(imagesetId, "set");
    const StateRecord s = state(g.id, "OK");
    const RoiRecord r = roi(a, g.id, s.id, "POLYGON((900 0,1000 0,1000 10,900 10,900 0))");

    AnnotateWorker worker;
    // The selection ends at 900 + 100 = 1000, one pixel past the narrow picture. The worker
    // filters the targets itself, so a caller may pass ids that don't qualify.
    worker.CopyRoiToOtherImagesConfirmed({r.key}, QRectF(900, 0, 100, 10), imagesetId, {wide, narrow, foreign});
    EXPECT_EQ(roisOfImage(wide), 1);
    EXPECT_EQ(roisOfImage(narrow), 0);
    EXPECT_EQ(roisOfImage(foreign), 0);
}

TEST_F(AnnotateWorkerTest, RoiWithoutGeometryIsCopiedWithoutGeometryAndMissingKeysAreSkipped)
{
    const int a = addImage(imagesetId, "a.png", 100, 100);
    const int b = addImage(imagesetId, "b.png", 100, 100);
    const RoiGroupRecord g = group(imagesetId, "set");
    const StateRecord s = state(g.id, "OK");
    const RoiRecord r = roi(a, g.id, s.id);
    // Asserted to remove one row, so the ROI really had a geometry and now has none.
    ASSERT_EQ(deleteGeometriesOfRoi(r.id), 1);

    AnnotateWorker worker;
    // The unknown key comes first, so the copy of the second shows that the worker goes on after a
    // miss.
    worker.CopyRoiToOtherImagesConfirmed({"no-such-key", r.key}, QRectF(0, 0, 10, 10), imagesetId, {b});
    auto copies = owned(selectRoisOfImage(b));
    ASSERT_EQ(copies.size(), 1u);
    // The copy has its state but no geometry row; the missing outline is not replaced by an empty
    // one.
    EXPECT_FALSE(owned(selectGeometriesOfRoi(copies[0]->id)));
    EXPECT_EQ(owned(selectRoiStateOfRoi(copies[0]->id))->state_id, s.id);
}

TEST_F(AnnotateWorkerTest, CopyKeepsTheUserOfTheSourceRoi)
{
    // Set before the source ROI is added, so the user is already in place when that row is
    // written.
    LoginState.user_key = "user-1";
    const int a = addImage(imagesetId, "a.png", 100, 100);
    const int b = addImage(imagesetId, "b.png", 100, 100);
    const RoiGroupRecord g = group(imagesetId, "set");
    const StateRecord s = state(g.id, "OK");
    auto withUser = owned(addRoiWithGeometry("Roi", a, g.id, false, false, false, "rect",
                                             "POLYGON((1 1,5 1,5 5,1 5,1 1))", s.id));
    ASSERT_TRUE(withUser);
    AnnotateWorker worker;
    worker.CopyRoiToOtherImagesConfirmed({withUser->key}, QRectF(1, 1, 4, 4), imagesetId, {b});
    auto copies = owned(selectRoisOfImage(b));
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->user_key, "user-1");
}

TEST_F(AnnotateWorkerTest, RemovingAComponentDeletesItsRoisOnEveryImageAndItsStates)
{
    const RoiGroupRecord g = group(imagesetId, "set");
    const RoiGroupRecord keep = group(imagesetId, "keep");
    const StateRecord s1 = state(g.id, "OK");
    const StateRecord s2 = state(g.id, "NG");
    const StateRecord k = state(keep.id, "OK");
    int kept = 0;
    // Each image gets two ROIs of the doomed group and one of the other: of 60 in all, 40 must go
    // and 20 stay. Alternating the states makes sure ROIs of both are removed.
    for (int i = 0; i < 20; ++i) {
        const int image = addImage(imagesetId, "i" + std::to_string(i) + ".png", 10, 10);
        roi(image, g.id, i % 2 ? s1.id : s2.id);
        roi(image, g.id, s1.id);
        // Ends up as the id of the last kept ROI, whose geometry is checked after the removal.
        kept = roi(image, keep.id, k.id).id;
    }
    AnnotateWorker worker;
    QSignalSpy completed(&worker, &AnnotateWorker::signalRemoveComponentRoisCompleted);
    worker.RemoveComponentRois(g.key);
    ASSERT_EQ(completed.count(), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM rois WHERE roi_group_id = ?", {g.id}), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM states WHERE group_id = ?", {g.id}), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_groups WHERE id = ?", {g.id}), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_states WHERE state_id IN (?, ?)", {s1.id, s2.id}), 0);
    // Looks for geometries whose ROI is gone, over the whole table, so leftovers of any image
    // would be found.
    EXPECT_EQ(scalar("SELECT count(*) FROM geometries WHERE roi_id NOT IN (SELECT id FROM rois)"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM rois WHERE roi_group_id = ?", {keep.id}), 20);
    EXPECT_TRUE(owned(selectGeometriesOfRoi(kept)));

    worker.RemoveComponentRois("gone");  // nothing to delete still completes
    EXPECT_EQ(completed.count(), 2);
}

TEST_F(AnnotateWorkerTest, AFailingComponentRemovalRollsBackAndReportsFailure)
{
    const int image = addImage(imagesetId, "a.png", 10, 10);
    const RoiGroupRecord g = group(imagesetId, "boom");
    const StateRecord s = state(g.id, "OK");
    roi(image, g.id, s.id);
    roi(image, g.id, s.id);
    // The abort comes when the group's own row is deleted. Whatever was deleted before that point
    // has to come back, which the row counts below check.
    execSql("CREATE TRIGGER refuse BEFORE DELETE ON roi_groups WHEN old.name = 'boom' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");

    AnnotateWorker worker;
    QSignalSpy completed(&worker, &AnnotateWorker::signalRemoveComponentRoisCompleted);
    QSignalSpy failed(&worker, &AnnotateWorker::signalRemoveComponentRoisFailed);
    worker.RemoveComponentRois(g.key);
    // A removal ends in one of the two signals: the failed one here, without the completed one.
    EXPECT_EQ(completed.count(), 0);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(roisOfImage(image), 2);
    EXPECT_EQ(scalar("SELECT count(*) FROM states WHERE group_id = ?", {g.id}), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_states"), 2);
}

TEST_F(AnnotateWorkerTest, RemovingAStateReportsProgressEveryTenRois)
{
    const int image = addImage(imagesetId, "a.png", 10, 10);
    const RoiGroupRecord g = group(imagesetId, "set");
    const StateRecord s = state(g.id, "OK");
    const StateRecord other = state(g.id, "NG");
    for (int i = 0; i < 25; ++i)
        roi(image, g.id, s.id);
    // Same image and group but another state, so it shows that the removal goes by state and not
    // by group.
    const RoiRecord survivor = roi(image, g.id, other.id);

    AnnotateWorker worker;
    QSignalSpy progress(&worker, &AnnotateWorker::signalDisplayNotificationWithPercentage);
    QSignalSpy completed(&worker, &AnnotateWorker::signalRemoveStateRoisCompleted);
    // The last argument comes back unchanged in the completed signal, so the receiver can tell
    // which request has ended.
    worker.RemoveStateRois(g.key, s.key, 3);
    ASSERT_EQ(progress.count(), 3);
    // With 25 ROIs, reports come at 0, 10 and 20: 0/25 = 0, 10/25 = 0.4 and 20/25 = 0.8. No report
    // reaches 1; the end is told by the completed signal.
    const float expected[] = {0.0f, 0.4f, 0.8f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(progress[i][2].toFloat(), expected[i]);
        EXPECT_EQ(progress[i][0].toString(), "Deleting Rois...");
    }
    ASSERT_EQ(completed.count(), 1);
    EXPECT_EQ(completed[0][0].value<std::string>(), g.key);
    EXPECT_EQ(completed[0][1].value<std::string>(), s.key);
    EXPECT_EQ(completed[0][2].toInt(), 3);
    EXPECT_EQ(roisOfImage(image), 1);
    EXPECT_TRUE(owned(selectRoiById(survivor.id)));
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_states WHERE state_id = ?", {s.id}), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM states WHERE id = ?", {s.id}), 1);  // left to the model
}

TEST_F(AnnotateWorkerTest, RemovingAStateThatIsGoneStillCompletes)
{
    const RoiGroupRecord g = group(imagesetId, "set");
    const StateRecord s = state(g.id, "OK");
    // Deletes the row behind the worker's back while the test keeps its key, as when the state
    // goes before the queued job runs.
    execSql("DELETE FROM states WHERE id = ?", {s.id});
    AnnotateWorker worker;
    QSignalSpy completed(&worker, &AnnotateWorker::signalRemoveStateRoisCompleted);
    worker.RemoveStateRois(g.key, s.key, 0);
    worker.RemoveStateRois(g.key, "never-there", 1);
    // Both a deleted state and a key that never existed end in the completed signal, so a caller
    // waiting for it isn't left hanging.
    EXPECT_EQ(completed.count(), 2);
}

TEST_F(AnnotateWorkerTest, TwoRemovalsQueuedQuicklyRunOneAfterTheOther)
{
    const int image = addImage(imagesetId, "a.png", 10, 10);
    const RoiGroupRecord g = group(imagesetId, "set");
    const StateRecord s1 = state(g.id, "A");
    const StateRecord s2 = state(g.id, "B");
    for (int i = 0; i < 40; ++i) {
        roi(image, g.id, s1.id);
        roi(image, g.id, s2.id);
    }
    QThread thread;
    // Made without a parent, because Qt doesn't move an object that has one to another thread. The
    // finished signal deletes it instead.
    auto* worker = new AnnotateWorker;
    worker->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    std::mutex m;
    std::vector<std::string> events;
    // A direct connection runs the lambda on the worker's thread at the moment of the signal, so
    // the list holds the true order of events. The mutex is needed because the test's thread reads
    // the list later.
    QObject::connect(worker, &AnnotateWorker::signalDisplayNotificationWithPercentage, worker,
                     [&](QString, QString, float p, int) {
                         std::lock_guard<std::mutex> l(m);
                         events.push_back("progress");
                     }, Qt::DirectConnection);
    QObject::connect(worker, &AnnotateWorker::signalRemoveStateRoisCompleted, worker,
                     [&](std::string, std::string key, int) {
                         std::lock_guard<std::mutex> l(m);
                         events.push_back("done " + key);
                     }, Qt::DirectConnection);
    // Counted as the worker emits, on its thread: a QSignalSpy would be
    // written there while the test reads it.
    std::atomic<int> completed{0};
    // Connected after the lambda that records "done", and Qt calls slots in the order they were
    // connected. When the counter reaches 2, both "done" entries are therefore in the list.
    QObject::connect(worker, &AnnotateWorker::signalRemoveStateRoisCompleted, worker, [&] { ++completed; },
                     Qt::DirectConnection);
    thread.start();
    // Returns at once, leaving the job in the worker thread's event queue. The second call is
    // queued in the same way, and that thread's event loop takes them one at a time, in order.
    QMetaObject::invokeMethod(worker, "RemoveStateRois", Qt::QueuedConnection, Q_ARG(std::string, g.key),
                              Q_ARG(std::string, s1.key), Q_ARG(int, 0));
    QMetaObject::invokeMethod(worker, "RemoveStateRois", Qt::QueuedConnection, Q_ARG(std::string, g.key),
                              Q_ARG(std::string, s2.key), Q_ARG(int, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.load() >= 2; }, 10000 * kSanitizerTimeScale));
    thread.quit();
    // Once the thread has ended, nothing can add to the events or emit again, so the checks below
    // see the final state.
    thread.wait();
    std::lock_guard<std::mutex> l(m);
    // Each state has 40 ROIs, so its reports come at 0, 10, 20 and 30: four, then "done". Progress
    // of the second job before the first "done" would mean that the two had overlapped.
    const std::vector<std::string> expected = {"progress", "progress", "progress", "progress", "done " + s1.key,
                                               "progress", "progress", "progress", "progress", "done " + s2.key};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(roisOfImage(image), 0);
}

TEST_F(AnnotateWorkerTest, GuiStatementsNeverJoinTheWorkersTransaction)
{
    // The worker's removal fails at its very end and rolls back; statements
    // the GUI thread runs meanwhile must survive that rollback.
    const RoiGroupRecord g = group(imagesetId, "boom");
    const StateRecord s = state(g.id, "OK");
    // 300 ROIs make the removal long enough for inserts from this thread to fall in the middle of
    // it.
    for (int i = 0; i < 10; ++i) {
        const int image = addImage(imagesetId, "i" + std::to_string(i) + ".png", 10, 10);
        for (int j = 0; j < 30; ++j)
            roi(image, g.id, s.id);
    }
    execSql("CREATE TRIGGER refuse BEFORE DELETE ON roi_groups WHEN old.name = 'boom' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const int before = scalar("SELECT count(*) FROM rois");

    QThread thread;
    auto* worker = new AnnotateWorker;
    worker->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    std::atomic<int> failed{0};
    // Connected directly, so the counter changes on the worker's thread even while this one is
    // busy in the loop below. That is why it is atomic.
    QObject::connect(worker, &AnnotateWorker::signalRemoveComponentRoisFailed, worker, [&] { ++failed; },
                     Qt::DirectConnection);
    thread.start();
    QMetaObject::invokeMethod(worker, "RemoveComponentRois", Qt::QueuedConnection, Q_ARG(std::string, g.key));
    int inserted = 0;
    // Inserts until the worker reports its failure; the limit of 5000 keeps the loop finite if the
    // report is late.
    while (failed.load() == 0 && inserted < 5000) {
        // Only inserts that gave a row id are counted, so one that fails is tried again with the
        // same text and doesn't spoil the comparison at the end.
        if (execInsertSql("INSERT INTO server_urls (url) VALUES (?)", {"u" + std::to_string(inserted)}) > 0)
            ++inserted;
        QCoreApplication::processEvents();
    }
    // The loop may have stopped at its limit instead, so the failure is awaited here before the
    // thread is told to quit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.load() > 0; }, 10000 * kSanitizerTimeScale));
    thread.quit();
    thread.wait();
    // An insert that had joined the worker's transaction would have vanished with the rollback,
    // leaving fewer rows than were counted.
    EXPECT_EQ(scalar("SELECT count(*) FROM server_urls"), inserted);
    // The other half of the check: the rollback has brought back every ROI the worker had deleted.
    EXPECT_EQ(scalar("SELECT count(*) FROM rois"), before);
}
