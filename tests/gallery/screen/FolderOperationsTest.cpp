/*
 * Runs the operations on whole imagesets from the folder page: rename, delete, duplicate, convert,
 * opening and leaving a set, and the keyboard. Answers to prompts and questions are set in fields
 * of the fixture before the slot is called, because the slot asks and reads the answer within the
 * same call. Delete and duplicate finish in a worker, so their tests wait for the result notice
 * before they look at the store. Rename and convert write to the store at once, while the tiles
 * are read again a little later, which is why those tests wait for the grid.
 */
#include "tests/support/ThreadCpuTime.h"
#include "tests/gallery/screen/GalleryScreenTestSupport.h"
#include "tests/support/ParamNames.h"

#include "widgets/wxMenu.h"
#include "widgets/wxSearchBox.h"

#include <QAction>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTest>

using oxel_gui::wxGalleryFolder;
using oxel_train_gui::GalleryJobs;
using oxel_train_gui::GalleryScreen;

// Shared helpers for the operations. The tests compare two views of an imageset, the row in the
// store and the tile on the page, since one can be ahead of the other.
class FolderOperations : public GalleryTest
{
protected:
    void rename(const QString& from, const QString& to)
    {
        // The prompt opens inside the slot and takes its text from here; typedResult says how the
        // prompt was left.
        typed = to;
        folderMenu().slotRenameFolder(tileNamed(from));
    }
    std::string nameOf(int id)
    {
        // Reads the row from the store and not the tile, so a rename that only reached the page is
        // noticed. A deleted row gives an empty name.
        std::unique_ptr<ImagesetRecord> r(selectImagesetById(id));
        return r ? r->name : std::string();
    }
    // Waits for the result notice of a worker job (one shown for a while,
    // not a running one) and answers its text.
    QString waitForNotice()
    {
        // The spy sees only what is emitted from now on, so call this right after starting the
        // job, before any events are processed.
        QSignalSpy notices(screen.get(),
                           QOverload<QString, bool, int, QString>::of(&GalleryScreen::signalDisplayNotification));
        // The first notice with a positive duration is the result. A running notice has -1 and is
        // passed over.
        auto result = [&]() -> QString {
            for (const QList<QVariant>& n : notices)
                if (n.at(2).toInt() > 0)
                    return n.at(0).toString();
            return QString();
        };
        // At most 200 waits of 25 ms, so 5 seconds, times the sanitizer scale. A wait ends early
        // with each notice, and after the last one an empty text is returned, which fails the
        // caller's comparison.
        for (int i = 0; i < 200 * kSanitizerTimeScale && result().isEmpty(); ++i)
            notices.wait(25);
        // Handles what was queued along with the notice, such as the reload of the grid, before
        // the caller looks at the tiles.
        QCoreApplication::processEvents();
        return result();
    }
    void openMenuOn(const QString& name)
    {
        folderMenu().showMenuFolderEdit(tileNamed(name));
    }
    // Both this and visible() look at the menu shown last, so openMenuOn() has to come first.
    bool enabled(int entry) const { return lastMenu->actionAt(entry)->isEnabled(); }
    bool visible(int entry) const { return lastMenu->actionAt(entry)->isVisible(); }
};

// What is typed, how the prompt is left (1 confirmed, 0 cancelled, -1 closed), and the name the
// row must have afterwards.
struct RenameCase
{
    const char* typed;
    int result;
    const char* expected;
};

class FolderRename : public FolderOperations, public ::testing::WithParamInterface<RenameCase>
{
};

// Existing tiles: Parts, Bolts, Bolts (1).
TEST_P(FolderRename, TakesAFreeNameOrChangesNothing)
{
    const ImagesetRecord parts = imageset("Parts");
    imageset("Bolts");
    imageset("Bolts (1)");
    makeScreen();
    reload();
    typedResult = GetParam().result;
    rename(QStringLiteral("Parts"), QString::fromUtf8(GetParam().typed));
    // The prompt has to start with the present name, whatever is typed later.
    EXPECT_EQ(promptInitial, QStringLiteral("Parts"));
    EXPECT_EQ(nameOf(parts.id), GetParam().expected);
}

// "Bolts" and "Bolts (1)" are in use, so the next free number is 2. "parts" differs from "Parts"
// only in case, but that is the set's own name, so it doesn't count as taken and gets no number.
INSTANTIATE_TEST_SUITE_P(Names, FolderRename,
                         ::testing::Values(RenameCase{"Bolts", 1, "Bolts (2)"},   // taken twice
                                           RenameCase{"parts", 1, "parts"},       // case only
                                           RenameCase{"Parts", 1, "Parts"},       // the same name
                                           RenameCase{"   ", 1, "Parts"},         // blanks
                                           RenameCase{"Axles", 1, "Axles"},
                                           RenameCase{"Axles", 0, "Parts"},       // cancelled
                                           RenameCase{"Axles", -1, "Parts"}),    // closed
                         NameByMembers<&RenameCase::typed>());

TEST_F(FolderOperations, RenameLocksAndReloadsHalfASecondLater)
{
    imageset("Parts");
    makeScreen();
    reload();
    QSignalSpy lock(screen.get(), &GalleryScreen::signalRequestLockScreen);
    rename(QStringLiteral("Parts"), QStringLiteral("Bolts"));
    // The lock is taken first and released last; further signals in between are allowed.
    ASSERT_GE(lock.count(), 2);
    EXPECT_TRUE(lock.first().at(0).toBool());
    EXPECT_FALSE(lock.last().at(0).toBool());
    EXPECT_NE(tileNamed(QStringLiteral("Bolts")), nullptr);  // the tile took the name at once
    // The grid is read again from the store after the rename.
    EXPECT_TRUE(QTest::qWaitFor([&] { return folders().tiles().size() == 1
                                             && folders().tiles().first()->displayName == QStringLiteral("Bolts"); },
                                5000 * kSanitizerTimeScale));
    ASSERT_EQ(folders().tiles().size(), 1);
    EXPECT_EQ(folders().tiles().first()->displayName, QStringLiteral("Bolts"));
}

struct DeleteCase
{
    int count;
    const char* title;
    const char* message;
    const char* confirm;
};

class FolderDeleteQuestion : public FolderOperations, public ::testing::WithParamInterface<DeleteCase>
{
};

TEST_P(FolderDeleteQuestion, AsksWithTheCount)
{
    for (int i = 0; i < GetParam().count; ++i)
        imageset("set " + std::to_string(i));
    makeScreen();
    reload();
    for (wxGalleryFolder* tile : folders().tiles())
        tile->setChecked(true);
    // This signal hands the delete to the worker. Counting it shows that nothing was started,
    // without having to wait for a job that should not come.
    QSignalSpy jobs(screen->parts().jobs, &GalleryJobs::startDeleteImageset);
    // 0 is the Cancel button: the wording of the question can be checked while the imagesets stay.
    answer = 0;
    folderMenu().slotDeleteSelectedFolders();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QString::fromUtf8(GetParam().title));
    EXPECT_EQ(asked[0].message, QString::fromUtf8(GetParam().message));
    EXPECT_EQ(asked[0].confirm, QString::fromUtf8(GetParam().confirm));
    EXPECT_EQ(asked[0].cancel, QStringLiteral("Cancel"));
    EXPECT_EQ(jobs.count(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), GetParam().count);
}

// One set is asked about in the singular; from the case of three on view, several are asked about
// with their number and "Delete All".
INSTANTIATE_TEST_SUITE_P(
    Counts, FolderDeleteQuestion,
    ::testing::Values(DeleteCase{1, "Delete Imageset", "Do you really want to delete this imageset?", "Delete"},
                      DeleteCase{3, "Delete Imagesets", "Do you really want to delete all of 3 imagesets?",
                                 "Delete All"}),
                         NameByMembers<&DeleteCase::count>());

TEST_F(FolderOperations, ClosingTheDeleteQuestionDeletesNothing)
{
    imageset("kept");
    makeScreen();
    reload();
    folders().tiles().first()->setChecked(true);
    QSignalSpy jobs(screen->parts().jobs, &GalleryJobs::startDeleteImageset);
    // -1 means that the question was closed without pressing a button, which must count as a
    // refusal just like Cancel.
    answer = -1;
    folderMenu().slotDeleteSelectedFolders();
    EXPECT_EQ(jobs.count(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), 1);
}

TEST_F(FolderOperations, ConfirmedDeleteRemovesRowsAndFolders)
{
    const ImagesetRecord a = imageset("A");
    const ImagesetRecord b = imageset("B");
    // Stays unchecked, so it must survive the delete; one row and one tile are expected at the
    // end.
    imageset("C");
    addImage(a, "a.png");
    addImage(b, "b.png");
    makeScreen();
    reload();
    tileNamed(QStringLiteral("A"))->setChecked(true);
    tileNamed(QStringLiteral("B"))->setChecked(true);
    answer = 1;
    QSignalSpy lock(screen.get(), &GalleryScreen::signalRequestLockScreen);
    folderMenu().slotDeleteSelectedFolders();
    EXPECT_EQ(waitForNotice(), QStringLiteral("Imagesets are deleted"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), 1);
    // The image rows go together with their imagesets; the only two images belonged to A and B.
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 0);
    // The folders on disk have to go too, not just the rows.
    EXPECT_FALSE(exists(imagesetFolderPath(session.id, a.id)));
    EXPECT_FALSE(exists(imagesetFolderPath(session.id, b.id)));
    ASSERT_FALSE(lock.isEmpty());
    EXPECT_FALSE(lock.last().at(0).toBool());
    QCoreApplication::processEvents();
    ASSERT_EQ(folders().tiles().size(), 1);
    EXPECT_EQ(folders().tiles().first()->displayName, QStringLiteral("C"));
}

TEST_F(FolderOperations, DuplicateNamesTheCopyAndCopiesInTheWorker)
{
    // Usage type 2 instead of the default, so the check below can tell a copied type from a
    // freshly set one.
    const ImagesetRecord parts = imageset("Parts", 2);
    addImage(parts, "a.png");
    // Copies 1 and 2 exist, so the new one must be named "Parts Copy (3)".
    imageset("Parts Copy (1)");
    imageset("Parts Copy (2)");
    makeScreen();
    reload();
    folderMenu().slotDuplicateFolder(tileNamed(QStringLiteral("Parts")));
    EXPECT_EQ(waitForNotice(), QStringLiteral("Duplication Completed"));
    // The records belong to the caller, so the loop deletes each one after looking at it.
    std::vector<ImagesetRecord*> all = selectImagesetsOfSession(session.id, "id");
    bool found = false;
    for (ImagesetRecord* r : all) {
        if (r->name == "Parts Copy (3)") {
            found = true;
            EXPECT_EQ(r->usage_type, 2);
            EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE imageset_id = ?", {r->id}), 1);
        }
        delete r;
    }
    EXPECT_TRUE(found);
}

TEST_F(FolderOperations, CopyNamesCountFromTheBaseName)
{
    imageset("Parts");
    imageset("Parts Copy (1)");
    makeScreen();
    reload();
    // Copying the copy counts the copies of Parts: the next is (2).
    EXPECT_EQ(folderMenu().duplicateFolderName(QStringLiteral("Parts Copy (1)")), QStringLiteral("Parts Copy (2)"));
    EXPECT_EQ(folderMenu().duplicateFolderName(QStringLiteral("Parts")), QStringLiteral("Parts Copy (2)"));
    // Without an active session there are no names to count against, and the answer is an empty
    // name.
    clearActiveSession();
    EXPECT_EQ(folderMenu().duplicateFolderName(QStringLiteral("Parts")), QString());
}

TEST_F(FolderOperations, ConvertMakesTrainingData)
{
    const ImagesetRecord set = imageset("base", 1);
    makeScreen();
    reload();
    folderMenu().slotConvertToTrainingSelectedGenAIFolder(tileNamed(QStringLiteral("base")));
    // Read without any wait, since the slot writes the new type before it returns. The tile
    // follows with the reload, so that part has to be waited for.
    std::unique_ptr<ImagesetRecord> row(selectImagesetById(set.id));
    EXPECT_EQ(row->usage_type, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !folders().tiles().isEmpty() && folders().tiles().first()->genAIType == 0; },
                                5000 * kSanitizerTimeScale));
    ASSERT_FALSE(folders().tiles().isEmpty());
    EXPECT_EQ(folders().tiles().first()->genAIType, 0);
}

// A usage type and whether the convert entry is visible. Types 1 and 2 are the GenAI sets; 0 and 3
// already count as training data.
struct ConvertCase
{
    int usage;
    bool offered;
};

class FolderConvertEntry : public FolderOperations, public ::testing::WithParamInterface<ConvertCase>
{
};

TEST_P(FolderConvertEntry, OnlyForGenAISets)
{
    imageset("set", GetParam().usage);
    makeScreen();
    reload();
    openMenuOn(QStringLiteral("set"));
    ASSERT_NE(lastMenu, nullptr);
    // The entry is hidden for training sets and not merely disabled, so visibility is what is
    // checked.
    EXPECT_EQ(visible(GalleryScreen::MenuConvert), GetParam().offered);
}

INSTANTIATE_TEST_SUITE_P(Usage, FolderConvertEntry,
                         ::testing::Values(ConvertCase{0, false}, ConvertCase{1, true}, ConvertCase{2, true},
                                           ConvertCase{3, false}),
                         NameByMembers<&ConvertCase::usage>());

TEST_F(FolderOperations, TheMenuOfAnUncheckedTileActsOnItAlone)
{
    imageset("a");
    imageset("b");
    imageset("c");
    makeScreen();
    reload();
    tileNamed(QStringLiteral("a"))->setChecked(true);
    tileNamed(QStringLiteral("b"))->setChecked(true);
    // Opening the menu on a tile outside the selection moves the selection to it: a and b lose
    // their check and c gets one.
    openMenuOn(QStringLiteral("c"));
    EXPECT_FALSE(tileNamed(QStringLiteral("a"))->isChecked());
    EXPECT_FALSE(tileNamed(QStringLiteral("b"))->isChecked());
    EXPECT_TRUE(tileNamed(QStringLiteral("c"))->isChecked());
    for (int entry : {GalleryScreen::MenuOpen, GalleryScreen::MenuRename, GalleryScreen::MenuDuplicate,
                      GalleryScreen::MenuDelete})
        EXPECT_TRUE(enabled(entry)) << entry;
}

TEST_F(FolderOperations, TheMenuOfACheckedTileOffersOnlyDeleteForSeveral)
{
    imageset("a");
    imageset("b");
    imageset("c");
    makeScreen();
    reload();
    for (wxGalleryFolder* tile : folders().tiles())
        tile->setChecked(true);
    // The choice and the answer must be in place before the menu opens, because the single call
    // below shows the menu, asks the question and starts the delete.
    menuChoice = GalleryScreen::MenuDelete;
    answer = 1;
    openMenuOn(QStringLiteral("a"));
    // The menu keeps its states after the pick, so they can still be read here. Entries that need
    // exactly one set are off while three are checked.
    for (int entry : {GalleryScreen::MenuOpen, GalleryScreen::MenuExportAnnotations, GalleryScreen::MenuExportImages,
                      GalleryScreen::MenuExtract, GalleryScreen::MenuProcess, GalleryScreen::MenuSynchronize,
                      GalleryScreen::MenuStateDistribution, GalleryScreen::MenuRename, GalleryScreen::MenuDuplicate})
        EXPECT_FALSE(enabled(entry)) << entry;
    EXPECT_TRUE(enabled(GalleryScreen::MenuDelete));
    EXPECT_FALSE(visible(GalleryScreen::MenuConvert));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].confirm, QStringLiteral("Delete All"));
    // The job started when the menu call returned, but no events have been processed since, so the
    // notice is still to come.
    EXPECT_EQ(waitForNotice(), QStringLiteral("Imagesets are deleted"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), 0);
}

TEST_F(FolderOperations, TheMenuEntriesInOrder)
{
    makeScreen();
    QStringList texts;
    // actions() also lists hidden entries, so the convert entry appears here although it is only
    // visible for GenAI sets. Separators have no text and are written as "-".
    for (QAction* a : folderMenu().folderMenu()->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, QStringList({"Open", "Export Annotations", "Export Images", "Extract", "Process", "Synchronize",
                                  "-", "State Distribution", "Rename", "Duplicate", "Delete",
                                  "Convert to Training Data"}));
}

// The session folder is tested where the sessions' folders are made; a
// missing one sends the user back to the sessions and deletes nothing.
TEST_F(FolderOperations, AMissingSessionFolderIsReportedNotDeleted)
{
    const ImagesetRecord set = imageset("kept");
    makeScreen();
    // Removed after the screen was made and before the reload, so it is the reload that has to
    // notice it.
    QDir(QString::fromStdString(sessionFolderPath(session.id))).removeRecursively();
    QSignalSpy back(screen.get(), &GalleryScreen::signalSwitchSessionClicked);
    QSignalSpy notices(screen.get(),
                       QOverload<QString, bool, int, QString>::of(&GalleryScreen::signalDisplayNotification));
    reload();
    EXPECT_EQ(back.count(), 1);
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_EQ(notices.last().at(0).toString(), QStringLiteral("The folder of this session is missing"));
    // Both rows must still be there: a folder that can't be found is no reason to drop what the
    // store knows about it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE id = ?", {session.id}), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets WHERE id = ?", {set.id}), 1);
}

// The folder page finds the session folders of the working folder also when
// the program itself lies elsewhere (it always does in the tests).
TEST_F(FolderOperations, TheSessionFolderOfTheWorkingFolderCounts)
{
    imageset("kept");
    // A precondition of the test: if both folders were the same, it couldn't tell which of them
    // was searched.
    ASSERT_NE(QDir::currentPath(), QCoreApplication::applicationDirPath());
    makeScreen();
    QSignalSpy back(screen.get(), &GalleryScreen::signalSwitchSessionClicked);
    reload();
    EXPECT_EQ(back.count(), 0);
    EXPECT_EQ(folders().tiles().size(), 1);
}

TEST_F(FolderOperations, ReloadKeepsTheOpenImagesetByPosition)
{
    for (const char* name : {"a", "b", "c", "d"})
        imageset(name);
    makeScreen();
    reload();
    // Positions count from 0, so this is the last of the four tiles.
    wxGalleryFolder* third = folders().tiles().at(3);
    folders().slotGoToPageItemsView(third);
    EXPECT_EQ(pages()->currentIndex(), 1);
    EXPECT_EQ(items().model()->currentFolder(), third);
    reload();
    // The open set is looked up again after the reload and compared by its position, 3, not with
    // the pointer taken before. The items page and its model must agree on the same tile.
    ASSERT_NE(items().model()->currentFolder(), nullptr);
    EXPECT_EQ(items().model()->currentFolder()->folderIndex, 3);
    EXPECT_EQ(items().openFolder(), items().model()->currentFolder());
}

TEST_F(FolderOperations, OpeningAndLeavingTheItemsPage)
{
    const ImagesetRecord set = imageset("Parts");
    makeScreen();
    reload();
    QSignalSpy changed(screen.get(), &GalleryScreen::changedActiveImagesSet);
    QSignalSpy selected(screen.get(), &GalleryScreen::signalFolderSelected);
    QTest::mouseDClick(tileNamed(QStringLiteral("Parts")), Qt::LeftButton);
    EXPECT_EQ(pages()->currentIndex(), 1);
    // Opening announces the set once through each signal, and signalFolderSelected carries its id.
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), set.id);
    EXPECT_EQ(items().imagesetTitle()->text(), QStringLiteral("Parts"));

    screen->slotGoToPageFolderView();
    EXPECT_EQ(pages()->currentIndex(), 0);
    // Going back also clears the model's folder, so the items page holds on to no tile while the
    // folder page is shown.
    EXPECT_EQ(items().model()->currentFolder(), nullptr);

    // From the annotation screen, by imageset id.
    screen->slotGoToPageItemsView2(set.id);
    EXPECT_EQ(pages()->currentIndex(), 1);
    // No set has this id, so the call must leave the page as it is.
    screen->slotGoToPageItemsView2(set.id + 100);  // unknown: stays
    EXPECT_EQ(pages()->currentIndex(), 1);
}

TEST_F(FolderOperations, ABusyTileDoesNotOpen)
{
    imageset("Parts");
    makeScreen();
    reload();
    wxGalleryFolder* tile = folders().tiles().first();
    // Set by hand to imitate a tile with an import under way; opening is refused as long as the
    // flag is on, and onImportFinished() takes it off.
    tile->isBusy = true;
    folders().slotGoToPageItemsView(tile);
    EXPECT_EQ(pages()->currentIndex(), 0);
    folders().onImportFinished();
    EXPECT_FALSE(tile->isBusy);
}

TEST_F(FolderOperations, ActivationReloadsAndShowsTheFolderPage)
{
    imageset("a");
    makeScreen();
    // No reload() before this on purpose: the tile can only come from the activation itself.
    screen->activate(false);
    EXPECT_EQ(folders().tiles().size(), 1);
    EXPECT_EQ(pages()->currentIndex(), 0);
}

TEST_F(FolderOperations, KeyboardShortcuts)
{
    imageset("a");
    imageset("b");
    makeScreen();
    reload();
    // The search box can report the keyboard focus only when its window is the active one.
    QApplication::setActiveWindow(window.get());

    QKeyEvent ctrlF(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
    // Sent straight to the screen, so the shortcut is handled before the call returns and doesn't
    // depend on which widget has the focus. That is why Ctrl+A below reaches the tiles although
    // the search box has just been focused.
    QCoreApplication::sendEvent(screen.get(), &ctrlF);
    EXPECT_TRUE(folders().folderSearch()->hasFocus());

    QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::sendEvent(screen.get(), &ctrlA);
    for (wxGalleryFolder* tile : folders().tiles())
        EXPECT_TRUE(tile->isChecked());

    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QCoreApplication::sendEvent(screen.get(), &ctrl);
    EXPECT_TRUE(items().isCtrlHeld());
    // Any held state must end when another key comes in while Ctrl is down, so that a shortcut
    // isn't taken for a Ctrl selection.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier);
    QCoreApplication::sendEvent(screen.get(), &other);
    EXPECT_FALSE(items().isCtrlHeld());
    // Pressed a second time, because the key before has already cleared the state; otherwise the
    // check of the release would pass without the release doing anything.
    QCoreApplication::sendEvent(screen.get(), &ctrl);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QCoreApplication::sendEvent(screen.get(), &release);
    EXPECT_FALSE(items().isCtrlHeld());
}

// The thumbnail queue reaches the screen only while it lives.
TEST_F(FolderOperations, TheThumbnailCallbackOutlivesNoScreen)
{
    makeScreen();
    // Destroyed before anything is queued, so the finished thumbnail has no screen left to report
    // to.
    screen.reset();
    const ImagesetRecord set = imageset("q");
    const std::string source = writeFile(dir.file("src/q.png"), pictureBytes(20, 20));
    // The source picture is written first, so the worker has a real file to read and the job runs
    // to its end.
    thumbnailQueue.enqueue(source, dir.file("th_q.png").toStdString(), set.key, "k");
    // Waits for the job inside the test, so a call to the destroyed screen would happen here and
    // not during a later test.
    EXPECT_TRUE(thumbnailQueue.waitUntilIdle(5000));
}
