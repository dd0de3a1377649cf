/*
 * Exercises what a user can do with the images of an open imageset: split, assign, delete,
 * duplicate, move, annotate and add them, and give their ROIs another state. The tests fill the
 * store, open the imageset on the items page and call the slots directly. The outcome is then read
 * from the database, from the table model and from the signals of the screen or its jobs.
 * Questions, menus and dialogs are answered through the fixture's fields, which have to be set
 * before the slot is called.
 */
#include <atomic>
#include "tests/support/ThreadCpuTime.h"
#include "tests/gallery/screen/GalleryScreenTestSupport.h"
#include "tests/support/ParamNames.h"

#include "datasets/operations/dialogMoveImages.h"
#include "gallery/wxFolderTableModel.h"
#include "gallery/wxGalleryTableView.h"

#include "gallery/GalleryWorker.h"
#include "widgets/wxComboBox.h"

#include <QTest>

#include <map>

// Read back from the spied signals.
Q_DECLARE_METATYPE(std::vector<ImageRecord>)

using oxel_train_gui::GalleryJobs;
using oxel_train_gui::GalleryScreen;

class ImageOperations : public GalleryTest
{
protected:
    // Adds the rows before the screen is made, so the first load already finds them. assignOf
    // gives each row its assign_type; without it the rows start at 0. The ids stay in the ids
    // member, so a test can aim at one image.
    ImagesetRecord openWith(int n, std::function<int(int)> assignOf = {}, const char* name = "Parts", int usage = 0)
    {
        const ImagesetRecord set = imageset(name, usage);
        ids = addRows(set, n, std::move(assignOf));
        makeScreen();
        reload();
        openImageset(QString::fromUtf8(name));
        return set;
    }
    // The assign menu tests show the values: 1 is train and 2 is test. Images at 0 are in neither
    // set.
    int withType(int imagesetId, int type)
    {
        return count("SELECT COUNT(*) FROM images WHERE imageset_id = ? AND assign_type = ?", {imagesetId, type});
    }
    // Collects one argument of each recorded signal as text. Column 0 is the message in both
    // notification signals used here.
    QStringList noticesOf(const QSignalSpy& spy, int column = 0) const
    {
        QStringList out;
        for (const QList<QVariant>& args : spy)
            out << args.at(column).toString();
        return out;
    }
    void checkAll() { items().table()->imageCheckAllChanged(true); }

    std::vector<int> ids;
};

// train is the share that stays in training; tests is the number of images expected in the test
// set.
struct SplitCase
{
    int images;
    float train;
    int tests;
};

class ImageSplit : public ImageOperations, public ::testing::WithParamInterface<SplitCase>
{
};

// The test share is rounded up: 7 images at 0.9 leave 0.7, so 1 goes to test, and 10 at 0.85 leave
// 1.5, so 2 do. The 1000 images guard against float error: 0.9f is slightly below 0.9, and a plain
// ceiling of 1000 * (1 - 0.9f) would give 101 and not 100.
TEST_P(ImageSplit, ExactlyTheTestShareGoesToTest)
{
    const SplitCase c = GetParam();
    // Starts with all three types mixed, so the split has to reassign images that already have a
    // set and not only fill in the unassigned ones.
    const ImagesetRecord set = openWith(c.images, [](int i) { return i % 3; });
    operations().slotSplitImages(c.train);
    EXPECT_EQ(withType(set.id, 2), c.tests);
    EXPECT_EQ(withType(set.id, 1), c.images - c.tests);
    EXPECT_EQ(withType(set.id, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Shares, ImageSplit,
                         ::testing::Values(SplitCase{7, 0.9f, 1}, SplitCase{10, 0.85f, 2}, SplitCase{1000, 0.9f, 100},
                                           SplitCase{3, 0.8f, 1}, SplitCase{5, 1.0f, 0}, SplitCase{5, 0.0f, 5},
                                           SplitCase{1, 0.9f, 1}, SplitCase{0, 0.9f, 0}),
                         (NameByMembers<&SplitCase::images, &SplitCase::train>()));

TEST_F(ImageOperations, ASplitOutsideZeroToOneChangesNothing)
{
    const ImagesetRecord set = openWith(6);
    // One value on each side of the valid range; the ends 0.0 and 1.0 themselves are accepted, as
    // the split cases show.
    for (float x : {1.5f, -0.1f})
        operations().slotSplitImages(x);
    EXPECT_EQ(withType(set.id, 0), 6);
}

// All updates of a split are one transaction: one refused update keeps every
// image as it was.
TEST_F(ImageOperations, TheSplitIsOneTransaction)
{
    const ImagesetRecord set = openWith(30);
    // The refused image lies in the middle of the 30, so others may have been updated before it.
    // RAISE(ABORT) undoes only the statement that failed, which means the earlier updates
    // disappear only if the operation rolls its transaction back.
    execSql("CREATE TRIGGER refuse BEFORE UPDATE ON images WHEN NEW.id = " + std::to_string(ids[17])
            + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    operations().slotSplitImages(0.8f);
    EXPECT_EQ(withType(set.id, 0), 30);
    operations().clearSplitting();
    EXPECT_EQ(withType(set.id, 0), 30);
}

// A split, a clear or an assignment that the store refuses for one image is
// told as failed, never passed over: the store and the rows keep the old sets.
TEST_F(ImageOperations, ARefusedChangeOfSetsIsTold)
{
    const ImagesetRecord set = openWith(30);
    const std::string refuse = "CREATE TRIGGER refuse BEFORE UPDATE ON images WHEN NEW.id = "
                               + std::to_string(ids[17]) + " BEGIN SELECT RAISE(ABORT, 'refused'); END";
    execSql(refuse);
    struct Case
    {
        const char* told;
        std::function<void()> run;
        // The set the refused image is given before the run. It must differ from what the
        // operation writes: clearing writes 0 and assigning to test writes 2, so both of these
        // start at 1.
        int typeOfTheRefused = 0;
    };
    const Case cases[] = {
        {"Splitting failed!", [&] { operations().slotSplitImages(0.8f); }},
        {"Clearing the split failed!", [&] { operations().clearSplitting(); }, 1},
        {"Assigning failed!", [&] {
             checkAll();
             operations().slotApplyMenuOperation(oxel_gui::wxGalleryTableView::MenuAssignTest);
         }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        // The refused image is one the change changes.
        execSql("DROP TRIGGER refuse");
        execSql("UPDATE images SET assign_type = ? WHERE id = ?", {c.typeOfTheRefused, ids[17]});
        // The trigger refuses any update of this row, the preparing one included, so it is dropped
        // for that update and only now put back.
        execSql(refuse);
        QSignalSpy notices(screen.get(),
                           QOverload<QString, bool, int, QString>::of(&GalleryScreen::signalDisplayNotification));
        // Read after the preparation, so it is the value that the refused change has to leave in
        // place.
        const int kept = count("SELECT assign_type FROM images WHERE id = ?", {ids[17]});
        c.run();
        EXPECT_TRUE(noticesOf(notices).contains(QString::fromUtf8(c.told))) << noticesOf(notices).join(", ").toStdString();
        EXPECT_EQ(count("SELECT assign_type FROM images WHERE id = ?", {ids[17]}), kept);
    }
    // The assignment took the others; the refused one's row shows the set it kept.
    EXPECT_EQ(withType(set.id, 2), 29);
    // The row is looked up by image id, so the check does not depend on the order of the table.
    for (int row = 0; row < items().model()->rowCount(); ++row)
        if (items().model()->recordAt(row)->id == ids[17])
            EXPECT_EQ(items().model()->recordAt(row)->assign_type, 1);
}

// split chooses between slotSplitImages and clearSplitting; shown tells whether this number of
// images is enough for progress.
struct ProgressCase
{
    int images;
    bool split;
    bool shown;
};

class ImageSetProgress : public ImageOperations, public ::testing::WithParamInterface<ProgressCase>
{
};

// Progress (and the lock before it) above 100 images for a split, from 20
// for a clear.
TEST_P(ImageSetProgress, OnlyForLargeImagesets)
{
    const ProgressCase c = GetParam();
    // Each image starts in train, so a clear has all of them to change.
    openWith(c.images, [](int) { return 1; });
    // Both spies are made after the imageset is open, so the signals of loading it are not
    // counted.
    QSignalSpy progress(screen.get(), &GalleryScreen::signalDisplayNotificationWithPercentage);
    QSignalSpy lock(screen.get(), &GalleryScreen::signalRequestLockScreen);
    if (c.split)
        operations().slotSplitImages(0.9f);
    else
        operations().clearSplitting();
    // Compared letter for letter with the emitted text, so a change of wording there has to be
    // repeated here.
    const QString text = c.split ? QStringLiteral("Spliting the imageset") : QStringLiteral("Clear Imageset split");
    EXPECT_EQ(noticesOf(progress).contains(text), c.shown);
    // Whatever the size, the last lock signal must release the window, or the user would stay
    // locked out after the operation.
    ASSERT_FALSE(lock.isEmpty());
    EXPECT_FALSE(lock.last().at(0).toBool());
    if (c.shown) {
        EXPECT_FLOAT_EQ(progress.last().at(2).toFloat(), 1.0f);
        EXPECT_EQ(lock.count(), 3);  // the operation's, then the page load's pair
    } else {
        // Below the threshold the operation sends no lock of its own, and only the pair of the
        // page load is left.
        EXPECT_EQ(lock.count(), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Thresholds, ImageSetProgress,
                         ::testing::Values(ProgressCase{100, true, false}, ProgressCase{101, true, true},
                                           ProgressCase{19, false, false}, ProgressCase{20, false, true}),
                         (NameByMembers<&ProgressCase::images, &ProgressCase::split>()));

// With 20 images the 80 / 20 entry puts 20 * 0.2 = 4 into test. A menu closed without a choice
// must then leave that split as it is.
TEST_F(ImageOperations, TheSplitMenuChoosesTheShare)
{
    const ImagesetRecord set = openWith(20);
    menuChoice = 2;  // 80 / 20
    operations().showMenuSplit();
    EXPECT_EQ(lastMenu, operations().splitImagesMenu());
    EXPECT_EQ(withType(set.id, 2), 4);
    menuChoice = -1;
    operations().showMenuSplit();
    EXPECT_EQ(withType(set.id, 2), 4);
}

TEST_F(ImageOperations, AssigningFromTheMenu)
{
    const ImagesetRecord set = openWith(25);
    checkAll();
    operations().slotApplyMenuOperation(oxel_gui::wxGalleryTableView::MenuAssignTest);
    EXPECT_EQ(withType(set.id, 2), 25);  // the page's rows and the other checked images
    // Nothing is checked again before this call: the checks have to outlive the first assignment
    // for all 25 images to move on to train.
    operations().slotApplyMenuOperation(oxel_gui::wxGalleryTableView::MenuAssignTrain);
    EXPECT_EQ(withType(set.id, 1), 25);
}

// The wording depends on the number of checked images: one image gets the singular question,
// several get their count in the message.
struct DeleteQuestionCase
{
    int checked;
    const char* title;
    const char* message;
    const char* confirm;
};

class ImageDeleteQuestion : public ImageOperations, public ::testing::WithParamInterface<DeleteQuestionCase>
{
};

TEST_P(ImageDeleteQuestion, AsksAndCancelKeepsEverything)
{
    const ImagesetRecord set = openWith(5);
    // Editing column 0 of a row sets its check, as a click on the check box would.
    for (int row = 0; row < GetParam().checked; ++row)
        items().model()->setData(items().model()->index(row, 0), true, Qt::EditRole);
    // Both ways of not confirming are tried, the cancel button (0) and the closed question (-1).
    // Each has to ask exactly once, keep all five images and end unlocked.
    for (int result : {0, -1}) {
        asked.clear();
        answer = result;
        QSignalSpy lock(screen.get(), &GalleryScreen::signalRequestLockScreen);
        operations().slotApplyMenuOperation(oxel_gui::wxGalleryTableView::MenuDelete);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, QString::fromUtf8(GetParam().title));
        EXPECT_EQ(asked[0].message, QString::fromUtf8(GetParam().message));
        EXPECT_EQ(asked[0].confirm, QString::fromUtf8(GetParam().confirm));
        EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {set.id}), 5);
        ASSERT_FALSE(lock.isEmpty());
        EXPECT_FALSE(lock.last().at(0).toBool());
    }
    // The rows are not checked again, so the two refusals above must have kept the checks.
    answer = 1;
    QSignalSpy notices(screen.get(),
                       QOverload<QString, bool, int, QString>::of(&GalleryScreen::signalDisplayNotification));
    operations().slotApplyMenuOperation(oxel_gui::wxGalleryTableView::MenuDelete);
    // The database, the table and the count kept in the open folder must agree afterwards: from 5
    // images, 4 remain in the first case and 2 in the second.
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {set.id}), 5 - GetParam().checked);
    EXPECT_TRUE(noticesOf(notices).contains(QStringLiteral("Deleting finished!")));
    EXPECT_EQ(items().model()->rowCount(), 5 - GetParam().checked);
    EXPECT_EQ(items().openFolder()->imageCount, 5 - GetParam().checked);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, ImageDeleteQuestion,
    ::testing::Values(DeleteQuestionCase{1, "Delete Image", "Do you really want to delete this image?", "Delete"},
                      DeleteQuestionCase{3, "Delete Images", "Do you really want to delete all of 3 images?",
                                         "Delete All"}),
                         NameByMembers<&DeleteQuestionCase::checked>());

TEST_F(ImageOperations, DuplicateFromTheMenu)
{
    const ImagesetRecord set = imageset("Parts");
    addImage(set, "a.png");
    makeScreen();
    reload();
    openImageset(QStringLiteral("Parts"));
    items().model()->setData(items().model()->index(0, 0), true, Qt::EditRole);
    QSignalSpy notices(screen.get(),
                       QOverload<QString, bool, int, QString>::of(&GalleryScreen::signalDisplayNotification));
    operations().slotApplyMenuOperation(oxel_gui::wxGalleryTableView::MenuDuplicate);
    EXPECT_TRUE(noticesOf(notices).contains(QStringLiteral("Duplicate finished!")));
    EXPECT_EQ(items().model()->rowCount(), 2);
    // An empty list of images is reported as a failure and not passed over in silence.
    operations().slotDuplicateImages({});
    EXPECT_EQ(notices.last().at(0).toString(), QStringLiteral("Duplicate failed!"));
}

// Names taken in the target get "_Copy_k" before the extension, and stay
// unique among the moved images themselves.
TEST_F(ImageOperations, MoveRenamesClashesAndOnlyConfirmationMoves)
{
    const ImagesetRecord target = imageset("Target");
    addRows(target, 1, {}, "a");          // "a1.png"
    const ImagesetRecord source = imageset("Parts");
    std::vector<int> moving;
    // "a1.png" is taken in the target and becomes "a1_Copy_1.png". That is the name of the second
    // image, which therefore counts as a clash too and becomes "a1_Copy_1_Copy_1.png". "b.png" is
    // free. With "img", which has no extension, the suffix goes at the end. This makes the 3
    // conflicts of the message.
    for (const char* name : {"a1.png", "a1_Copy_1.png", "b.png", "img"})
        moving.push_back(static_cast<int>(execInsertSql(
            "INSERT INTO images (key, name, hash, path, th_path, imageset_id, assign_type, date, width, height, "
            "channel) VALUES (?, ?, 'h', '', '', ?, 0, datetime('now'), 1, 1, 4)",
            {newKey(), std::string(name), source.id})));
    execInsertSql("INSERT INTO images (key, name, hash, path, th_path, imageset_id, assign_type, date, width, height, "
                  "channel) VALUES (?, 'img', 'h', '', '', ?, 0, datetime('now'), 1, 1, 4)",
                  {newKey(), target.id});
    makeScreen();
    reload();
    openImageset(QStringLiteral("Parts"));
    items().table()->imageCheckAllChanged(true);
    // The slot takes the index of the target's tile, not the database id of the imageset.
    const int targetRow = tileNamed(QStringLiteral("Target"))->folderIndex;

    // The test looks at the request sent to the jobs and does not wait for the move itself.
    QSignalSpy moves(&jobs(), &GalleryJobs::moveImages);
    // The spy lives through both rounds, so its zero count covers the closed question as well as
    // the cancelled one.
    for (int result : {-1, 0}) {
        answer = result;
        asked.clear();
        operations().slotMoveImagesDialogConfirmed(targetRow, false);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, QStringLiteral("Conflicts Found"));
        EXPECT_EQ(asked[0].message, QStringLiteral("3 images already exist."));
        EXPECT_EQ(asked[0].confirm, QStringLiteral("Keep Both (Rename)"));
        EXPECT_EQ(moves.count(), 0);
    }
    answer = 1;
    operations().slotMoveImagesDialogConfirmed(targetRow, false);
    ASSERT_EQ(moves.count(), 1);
    // The third argument maps image ids to the names in the target. It also holds images that keep
    // their name, as "b.png" shows.
    const auto names = moves.at(0).at(2).value<QMap<int, QString>>();
    EXPECT_EQ(names.value(moving[0]), QStringLiteral("a1_Copy_1.png"));
    EXPECT_EQ(names.value(moving[1]), QStringLiteral("a1_Copy_1_Copy_1.png"));
    EXPECT_EQ(names.value(moving[2]), QStringLiteral("b.png"));
    EXPECT_EQ(names.value(moving[3]), QStringLiteral("img_Copy_1"));
    // The target goes by key; the spy sees it as the registered type.
    EXPECT_EQ(moves.at(0).at(0).value<QVector<int>>().size(), 4);
}

TEST_F(ImageOperations, TheMoveDialogOffersFittingImagesetsOnly)
{
    // The second argument is the usage. The source has usage 0, and the checks below expect usages
    // 0 and 3 to be offered as targets, but not 1 and 2.
    imageset("Training", 0);
    imageset("Base", 1);
    imageset("Defects", 2);
    imageset("Generated", 3);
    openWith(2, {}, "Source", 0);
    items().table()->imageCheckAllChanged(true);
    std::vector<std::pair<QString, bool>> rows;
    // The rows are copied while the dialog is open, so nothing depends on its lifetime. The cast
    // needs showMoveImagesDialog() to show no other kind of dialog, and the returned 0 rejects it,
    // so nothing is moved.
    onDialog = [&](QDialog* dialog) {
        auto* move = static_cast<oxel_train_gui::dialogMoveImages*>(dialog);
        for (int row = 0; row < move->tableModel()->rowCount(); ++row)
            rows.emplace_back(move->tableModel()->data(move->tableModel()->index(row, 2)).toString(),
                              move->tableModel()->isCheckable(row));
        return 0;
    };
    operations().showMoveImagesDialog();
    std::map<QString, bool> offered(rows.begin(), rows.end());
    EXPECT_TRUE(offered[QStringLiteral("Training")]);
    EXPECT_TRUE(offered[QStringLiteral("Generated")]);
    EXPECT_FALSE(offered[QStringLiteral("Base")]);
    EXPECT_FALSE(offered[QStringLiteral("Defects")]);
    EXPECT_FALSE(offered[QStringLiteral("Source")]);  // its own row
    // Unfit imagesets are listed too, only without a check box. The count is needed because
    // operator[] of the map also gives false for a name that was never there.
    EXPECT_EQ(rows.size(), 5u);
}

TEST_F(ImageOperations, OpeningAnImageForAnnotation)
{
    const ImagesetRecord set = imageset("Parts");
    const int a = addImage(set, "a.png");
    const int b = addImage(set, "b.png");
    execSql("UPDATE images SET assign_type = 0 WHERE id = ?", {a});  // b stays train, as added
    // Unlike the images of addImage, this row is expected to be refused as not ready.
    const int missing = addRows(set, 1, {}, "gone")[0];
    makeScreen();
    reload();
    openImageset(QStringLiteral("Parts"));
    QSignalSpy go(screen.get(), &GalleryScreen::signalGoToAnnotateTabImage);
    // Has to come before the spy on signalImageFilter: QSignalSpy looks up the argument types when
    // it is made and cannot record a type that Qt does not know yet.
    qRegisterMetaType<std::vector<ImageRecord>>();
    QSignalSpy filter(screen.get(), &GalleryScreen::signalImageFilter);
    QSignalSpy cleared(screen.get(), &GalleryScreen::signalClearImageFilter);
    QSignalSpy notices(screen.get(),
                       QOverload<QString, bool, int, QString>::of(&GalleryScreen::signalDisplayNotification));

    operations().slotAnnotateImage(missing);
    EXPECT_EQ(notices.last().at(0).toString(), QStringLiteral("Image is not ready"));
    EXPECT_EQ(go.count(), 0);

    // Drops what was recorded so far, so that the count below belongs to opening this image alone.
    cleared.clear();
    operations().slotAnnotateImage(a);
    ASSERT_EQ(go.count(), 1);
    EXPECT_EQ(go.at(0).at(0).toInt(), a);
    EXPECT_FALSE(go.at(0).at(1).toBool());
    // With no filter on the page, the annotation side is told to clear its own and no list of
    // images is sent.
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(filter.count(), 0);

    items().setFilterCombo()->setCurrentIndex(1);  // train: only b
    // With a filter set, the images that pass it are sent along, so the annotation side can keep
    // to the same selection.
    operations().slotAnnotateImage(b);
    ASSERT_EQ(filter.count(), 1);
    const auto images = filter.at(0).at(0).value<std::vector<ImageRecord>>();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].id, b);
    EXPECT_EQ(go.count(), 2);
}

TEST_F(ImageOperations, AddingFilesThatExistAlready)
{
    const ImagesetRecord set = imageset("Parts");
    addImage(set, "a.png");
    makeScreen();
    reload();
    openImageset(QStringLiteral("Parts"));
    // The picked files lie in another folder, so "a.png" clashes with the stored image by its name
    // and not by its path.
    const QString a = QString::fromStdString(writeFile(dir.file("pick/a.png"), pictureBytes(16, 16)));
    const QString b = QString::fromStdString(writeFile(dir.file("pick/b.png"), pictureBytes(16, 16)));
    screen->runners().openFiles = [&](QWidget*, const QString&, const QString&, const QString&) {
        return QStringList{a, b};
    };
    // This local name hides the fixture's jobs(), which is why the part is reached through the
    // screen here and below.
    QSignalSpy jobs(screen->parts().jobs, &GalleryJobs::startImportImages);

    answer = -1;  // closed: nothing is added
    operations().slotBrowseImage();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Already Exist"));
    EXPECT_EQ(asked[0].message, QStringLiteral("The image exists in the imageset\nWhat do you want to do with it?"));
    EXPECT_EQ(asked[0].confirm, QStringLiteral("Replace"));
    EXPECT_EQ(asked[0].cancel, QStringLiteral("Skip"));
    EXPECT_EQ(jobs.count(), 0);

    // Counted as the worker emits, on its thread (a QSignalSpy would be
    // written there while the test reads it), and connected before the job
    // starts, so the connection is not changed while the worker emits.
    std::atomic<int> done{0};
    oxel_gui::GalleryWorker* worker = screen->parts().jobs->worker();
    QObject::connect(worker, &oxel_gui::GalleryWorker::signalImagesImportCompleted, worker, [&] { ++done; },
                     Qt::DirectConnection);

    answer = 0;  // skip: the job leaves a.png out
    operations().slotBrowseImage();
    ASSERT_EQ(jobs.count(), 1);
    // The second argument lists the files to leave out, by the full path that was picked and not
    // by the bare name.
    EXPECT_EQ(jobs.at(0).at(1).value<QVector<QString>>(), QVector<QString>({a}));
    EXPECT_EQ(jobs.at(0).at(3).toInt(), 0);

    // qWaitFor keeps the event loop running, so work queued to the screen is delivered during the
    // wait. The limit of 10 seconds is scaled for slower sanitizer runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load() > 0; }, 10000 * kSanitizerTimeScale));
    QCoreApplication::processEvents();
    // The stored a.png and the new b.png; a replaced or doubled a.png would not fit the choice to
    // skip.
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {set.id}), 2);

    // An empty list is what a cancelled file choice gives; it has to end in a notice.
    screen->runners().openFiles = [](QWidget*, const QString&, const QString&, const QString&) {
        return QStringList();
    };
    QSignalSpy notices(screen.get(),
                       QOverload<QString, bool, int, QString>::of(&GalleryScreen::signalDisplayNotification));
    operations().slotBrowseImage();
    EXPECT_EQ(notices.last().at(0).toString(), QStringLiteral("No valid selection"));
}

class RoiStateEdit : public ImageOperations
{
protected:
    std::vector<int> linksOf(int roi)
    {
        std::vector<int> states;
        // Declared before the statement, so the lock is released only after the statement is gone.
        LocalDbLock lock;
        // Sorted by state, so the result can be compared with a fixed vector when a ROI has
        // several links.
        SQLite::Statement st(localDatabase(), "SELECT state_id FROM roi_states WHERE roi_id = ? ORDER BY state_id");
        st.bind(1, roi);
        while (st.executeStep())
            states.push_back(st.getColumn(0).getInt());
        return states;
    }
};

TEST_F(RoiStateEdit, TheRoiMovesToTheStateAndItsComponent)
{
    const ImagesetRecord set = openWith(2);
    const int a = addGroup(set.id, "A");
    const int b = addGroup(set.id, "B");
    const int old = addState(a, "old");
    const int other = addState(a, "other");
    const int target = addState(b, "new");
    const int roi = addRoi(ids[0], a, old);
    execSql("INSERT INTO roi_states (roi_id, state_id) VALUES (?, ?)", {roi, other});  // a second link
    // 999999 is no existing ROI and must not stop the edit of the real one. The target state
    // belongs to group B, so the ROI has to change its group as well, and both old links give way
    // to the single new one.
    roiEdit().applyRoiStateEdit({roi, 999999}, target);
    EXPECT_EQ(count("SELECT roi_group_id FROM rois WHERE id = ?", {roi}), b);
    EXPECT_EQ(linksOf(roi), std::vector<int>({target}));
}

// A state that is gone changes nothing: no ROI is left without its link.
TEST_F(RoiStateEdit, AMissingStateKeepsEveryLink)
{
    const ImagesetRecord set = openWith(1);
    const int a = addGroup(set.id, "A");
    const int old = addState(a, "old");
    const int roi = addRoi(ids[0], a, old);
    // Two kinds of missing state: an id with no row, and the negative -1. After both calls the old
    // link and the group must still be there.
    roiEdit().applyRoiStateEdit({roi}, 424242);
    roiEdit().applyRoiStateEdit({roi}, -1);
    EXPECT_EQ(linksOf(roi), std::vector<int>({old}));
    EXPECT_EQ(count("SELECT roi_group_id FROM rois WHERE id = ?", {roi}), a);
}

TEST_F(RoiStateEdit, TheNoticeComesAboveTenRois)
{
    const ImagesetRecord set = openWith(1);
    const int a = addGroup(set.id, "A");
    const int state = addState(a, "S");
    QVector<int> rois;
    for (int i = 0; i < 11; ++i)
        rois << addRoi(ids[0], a, state);
    QSignalSpy notices(screen.get(),
                       QOverload<QString, bool, int, QString>::of(&GalleryScreen::signalDisplayNotification));
    // Ten ROIs stay silent and eleven bring the notice. The smaller call has to come first, as
    // both checks read the same spy.
    roiEdit().applyRoiStateEdit(rois.mid(0, 10), state);
    EXPECT_FALSE(noticesOf(notices).contains(QStringLiteral("Coping ROI state...")));
    roiEdit().applyRoiStateEdit(rois, state);
    EXPECT_TRUE(noticesOf(notices).contains(QStringLiteral("Coping ROI state...")));
}
