/*
 * Runs the gallery's import flows from chooser to database. Test pictures are written below the
 * test directory, lambdas in runners() answer the folder and file choosers, and onDialog plays the
 * user in the dialogs that a flow opens. The outcome is then read from two places: the texts sent
 * with signalDisplayNotification and the rows in imagesets and images. Imports go on while events
 * are processed, so a handler has to keep the event loop turning until the progress page has ended
 * before the results are checked.
 */
#include "tests/support/ThreadCpuTime.h"
#include "tests/gallery/screen/GalleryScreenTestSupport.h"

#include "datasets/operations/dialogNewFolder.h"
#include "gallery/GalleryImportProgressStep.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxImageButton.h"
#include "widgets/wxListWidget.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

using oxel_gui::GalleryImportProgressStep;
using oxel_train_gui::GalleryScreen;

// Adds the two steps that the import tests share: turning the event loop while an import runs, and
// reading the notification texts from a spy.
class ImportFlows : public GalleryTest
{
protected:
    // Runs the progress page as its modal loop would: until the import ends.
    int waitForImport(QDialog* dialog)
    {
        // A dialog of another kind, or null, fails the cast and is answered with 0 at once, so a
        // handler can pass on whatever it does not treat itself.
        auto* page = qobject_cast<GalleryImportProgressStep*>(dialog);
        if (!page)
            return 0;
        QElapsedTimer t;
        t.start();
        // Three things end the wait: a changed status text, a reported failure, or ten seconds
        // scaled for sanitizer builds. Running out of time also returns 0, so it shows up only in
        // the caller's checks of notices and rows.
        while (page->statusLabel()->text() == QStringLiteral("Importing in progress") && !page->importFailed()
               && t.elapsed() < 10000 * kSanitizerTimeScale)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return 0;
    }
    QStringList notices(QSignalSpy& spy)
    {
        QStringList texts;
        // Argument 0 of the signal is the text. The spy is read but not emptied, so a later call
        // returns the earlier notices again unless the test clears the spy.
        for (const QList<QVariant>& n : spy)
            texts << n.at(0).toString();
        return texts;
    }
};

TEST_F(ImportFlows, FolderTreeIsCountedAndImported)
{
    writeFile(dir.file("tree/a.png"), pictureBytes(8, 8));
    writeFile(dir.file("tree/sub/b.PNG"), pictureBytes(8, 8));
    writeFile(dir.file("tree/sub/c.jpg"), pictureBytes(8, 8, "JPEG"));
    QDir().mkpath(dir.file("tree/empty"));
    makeScreen();
    screen->runners().openFolder = [&](QWidget*, const QString&, const QString&) { return dir.file("tree"); };
    auto shown = [&] {
        QStringList lines;
        // Reads the list anew on every call, which lets the handler compare it before and after a
        // click on the box.
        for (int i = 0; i < imports().foldersList()->count(); ++i)
            lines << imports().foldersList()->item(i)->text();
        return lines;
    };
    QStringList lines, withEmpty;
    onDialog = [&](QDialog* dialog) {
        // The flow opens two dialogs in turn. The folder dialog is checked and accepted here, the
        // progress page falls through to waitForImport.
        if (dialog == imports().foldersDialog()) {
            lines = shown();
            // One picture in tree and two in sub make 3, so the upper-case .PNG and the JPEG count
            // as well. Only tree and sub count as folders until the box adds the empty one.
            EXPECT_EQ(imports().foldersImageCount(), 3);
            EXPECT_EQ(imports().foldersFolderCount(), 2);
            imports().emptyFoldersBox()->click();
            withEmpty = shown();
            EXPECT_EQ(imports().foldersFolderCount(), 3);
            // The second click takes the empty folder out again before the dialog is accepted,
            // which is why two imagesets and not three are expected at the end.
            imports().emptyFoldersBox()->click();
            dialog->accept();
            return 1;
        }
        return waitForImport(dialog);
    };
    // The signal is overloaded, so QOverload picks the form whose first argument is the text that
    // notices() reads.
    QSignalSpy spy(screen.get(), QOverload<QString, bool, int, QString>::of(&GalleryScreen::signalDisplayNotification));
    imports().showImportFoldersDialog();
    // The empty folder is listed only while empty folders are included.
    lines.sort();
    EXPECT_EQ(lines, QStringList({"(1 images) tree", "(2 images) sub"}));
    withEmpty.sort();
    EXPECT_EQ(withEmpty, QStringList({"(0 images) empty", "(1 images) tree", "(2 images) sub"}));
    EXPECT_TRUE(notices(spy).contains(QStringLiteral("Import is successful!")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 3);
}

// A chosen folder without images of its own is listed and imported only
// with "Include Empty Folders"; its sub-folders with images always are.
TEST_F(ImportFlows, AnEmptyRootIsListedAndImportedOnlyWithEmptyFolders)
{
    writeFile(dir.file("root/sub/b.png"), pictureBytes(8, 8));
    makeScreen();
    screen->runners().openFolder = [&](QWidget*, const QString&, const QString&) { return dir.file("root"); };
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty);
        // Both tables are emptied for each run, so the counts below belong to that run alone.
        execSql("DELETE FROM images");
        execSql("DELETE FROM imagesets");
        QStringList lines;
        onDialog = [&](QDialog* dialog) {
            if (dialog != imports().foldersDialog())
                return waitForImport(dialog);
            // A click toggles the box, so this relies on it being unchecked whenever the dialog
            // starts; FolderDialogShowsTheBoxStatesAndOverlapsNothing checks that.
            if (empty)
                imports().emptyFoldersBox()->click();
            for (int i = 0; i < imports().foldersList()->count(); ++i)
                lines << imports().foldersList()->item(i)->text();
            dialog->accept();
            return 1;
        };
        imports().showImportFoldersDialog();
        // The progress page of the run before may already read as ended.
        QElapsedTimer t;
        t.start();
        // Waits for the database row instead of the page's text, since the row can only come from
        // this run: the tables were empty when it began.
        while (count("SELECT COUNT(*) FROM images") < 1 && t.elapsed() < 10000 * kSanitizerTimeScale)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The lists are compared unsorted here, so the root also has to stand before its
        // sub-folder.
        const QStringList expected = empty ? QStringList{"(0 images) root", "(1 images) sub"}
                                           : QStringList{"(1 images) sub"};
        EXPECT_EQ(lines, expected);
        // One imageset for each listed line: one in the first run, two in the second, where root
        // gets an imageset without images.
        EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), lines.size());
        EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets WHERE name = 'root'"), empty ? 1 : 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 1);
    }
}

TEST_F(ImportFlows, ChooserOptionsReachTheirFlows)
{
    makeScreen();
    QSignalSpy spy(screen.get(), QOverload<QString, bool, int, QString>::of(&GalleryScreen::signalDisplayNotification));
    screen->runners().openFiles = [](QWidget*, const QString&, const QString&, const QString&) {
        return QStringList();
    };
    // Option 0 asks for files. The chooser returns an empty list, as after a cancel, and the flow
    // answers with a notice instead of an import.
    emit imports().importDataDialog()->signalSelectionDone(0);
    EXPECT_TRUE(notices(spy).contains(QStringLiteral("No valid selection")));
    emit imports().importDataDialog()->signalSelectionDone(4);
    QCoreApplication::processEvents();
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets WHERE name = 'New ImageSet'"), 1);

    // Files into a new imageset; a failed one says so instead of success.
    writeFile(dir.file("bad/x.png"), "not a picture");
    // Replaces the chooser for the second try. The file has a .png name but holds plain text, so
    // it can be chosen and fails only when it is read as a picture.
    screen->runners().openFiles = [&](QWidget*, const QString&, const QString&, const QString&) {
        return QStringList{dir.file("bad/x.png")};
    };
    onDialog = [&](QDialog* dialog) { return waitForImport(dialog); };
    emit imports().importDataDialog()->signalSelectionDone(0);
    EXPECT_TRUE(notices(spy).contains(QStringLiteral("Import failed")));
    EXPECT_FALSE(notices(spy).contains(QStringLiteral("Import is successful!")));
    // Still the one imageset that option 4 made: the failed import leaves none of its own behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), 1);
}

// An import stopped and left while it still ends, then the next one at
// once: the first import's late end is not taken as the second's, and the
// second is reported by its own outcome, not by the first one's.
TEST_F(ImportFlows, AStoppedImportsLateEndIsNotTheNextOnes)
{
    // Two hundred pictures keep the first import busy long enough to be stopped midway, while two
    // let the second end quickly. The first letters m and f tell their rows apart later.
    QStringList many, few;
    for (int i = 0; i < 200; ++i)
        many << QString::fromStdString(writeFile(dir.file(QStringLiteral("many/m%1.png").arg(i)), pictureBytes(16, 16)));
    for (int i = 0; i < 2; ++i)
        few << QString::fromStdString(writeFile(dir.file(QStringLiteral("few/f%1.png").arg(i)), pictureBytes(16, 16)));
    makeScreen();
    QSignalSpy spy(screen.get(), QOverload<QString, bool, int, QString>::of(&GalleryScreen::signalDisplayNotification));
    QStringList chosen = many;
    // Captures chosen by reference, so assigning few to it further down changes what the next
    // import gets.
    screen->runners().openFiles = [&](QWidget*, const QString&, const QString&, const QString&) { return chosen; };
    GalleryImportProgressStep* page = imports().importProgressPage();
    bool stoppedFirst = false;
    onDialog = [&](QDialog* dialog) {
        // Both imports use the same page object, which is what makes a late end of the first one
        // able to reach the second.
        EXPECT_EQ(dialog, page);
        dialog->show();
        if (!stoppedFirst) {
            // Stop, and leave before the import has said that it ended.
            stoppedFirst = true;
            // Both clicks follow each other without processing events in between, so the handler
            // returns before an end that is still queued can arrive.
            page->stopButton()->click();
            page->closeButton()->click();
            return 0;
        }
        waitForImport(dialog);
        dialog->hide();
        return 0;
    };
    imports().slotImportImagesGenAI(0);
    ASSERT_TRUE(stoppedFirst);
    EXPECT_EQ(notices(spy).last(), QStringLiteral("Import is canceled!"));
    // Without this the cancel notice of the first import would still be in the spy and fail the
    // check that the second one reports no cancel.
    spy.clear();
    chosen = few;
    imports().slotImportImagesGenAI(0);
    EXPECT_TRUE(notices(spy).contains(QStringLiteral("Import is successful!"))) << notices(spy).join("|").toStdString();
    EXPECT_FALSE(notices(spy).contains(QStringLiteral("Import is canceled!")));
    // Counts only the f pictures, because the stopped import may have stored some of its m
    // pictures already.
    EXPECT_EQ(count("SELECT COUNT(*) FROM images WHERE name LIKE 'f%'"), 2);
}

// The folder dialog shows "Include Sub-Folders" as it is (checked at every
// start, also after the user cleared it the last time), and its list and
// boxes lie one below the other inside the dialog.
TEST_F(ImportFlows, FolderDialogShowsTheBoxStatesAndOverlapsNothing)
{
    writeFile(dir.file("tree/a.png"), pictureBytes(8, 8));
    // With tree itself this gives 13 folders to list, enough rows to put pressure on the layout.
    for (int i = 0; i < 12; ++i)
        writeFile(dir.file(QStringLiteral("tree/sub%1/b.png").arg(i)), pictureBytes(8, 8));
    makeScreen();
    screen->runners().openFolder = [&](QWidget*, const QString&, const QString&) { return dir.file("tree"); };
    IconRegistry* icons = IconRegistry::instance();
    // QIcon has no comparison operator; equal cache keys mean that both icons share the same
    // contents.
    auto shows = [](oxel_gui::wxCheckBox* box, const QIcon* icon) {
        return box->icon().cacheKey() == icon->cacheKey();
    };
    int runs = 0;
    onDialog = [&](QDialog* dialog) {
        if (dialog != imports().foldersDialog())
            return 0;
        ++runs;
        EXPECT_TRUE(imports().subFoldersBox()->isChecked()) << "run " << runs;
        EXPECT_TRUE(shows(imports().subFoldersBox(), icons->checkboxSelectedIcon())) << "run " << runs;
        EXPECT_FALSE(imports().emptyFoldersBox()->isChecked()) << "run " << runs;
        EXPECT_TRUE(shows(imports().emptyFoldersBox(), icons->checkboxUnselectedIcon())) << "run " << runs;

        // Geometry is read only after the dialog is exposed and pending events have run, since the
        // layout has not placed the widgets before that.
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QCoreApplication::processEvents();
        const QRect inside = dialog->rect();
        QList<QWidget*> parts{imports().foldersList(), imports().subFoldersBox(), imports().emptyFoldersBox()};
        QList<QRect> rects;
        for (QWidget* part : parts) {
            // Maps each widget into the dialog's coordinates, so the rectangles can be compared
            // even if the widgets have different parents.
            rects << QRect(part->mapTo(dialog, QPoint(0, 0)), part->size());
            EXPECT_TRUE(inside.contains(rects.last())) << part->metaObject()->className() << " run " << runs;
        }
        EXPECT_GE(rects[0].height(), 90) << "the list shows some rows";
        EXPECT_GE(rects[1].top(), rects[0].bottom()) << "the list covers Include Sub-Folders";
        EXPECT_GE(rects[2].top(), rects[1].bottom()) << "the two boxes overlap";
        EXPECT_GE(rects[1].height(), imports().subFoldersBox()->iconSize().height());
        EXPECT_LE(dialog->height(), 768);

        // The user clears the box and leaves: the next start checks it again.
        imports().subFoldersBox()->click();
        EXPECT_TRUE(shows(imports().subFoldersBox(), icons->checkboxUnselectedIcon()));
        // Leaving with 0 starts no import, so the flow ends here and the dialog can be started
        // again.
        dialog->hide();
        return 0;
    };
    imports().showImportFoldersDialog();
    imports().showImportFoldersDialog();
    EXPECT_EQ(runs, 2);
}

// The first folder and file choosers open in the working folder (where the
// program keeps its data), never in the program's own folder.
TEST_F(ImportFlows, ChoosersStartInTheWorkingFolder)
{
    // If both folders were the same, the test could not tell a right start folder from a wrong
    // one.
    ASSERT_NE(QDir::currentPath(), QCoreApplication::applicationDirPath());
    makeScreen();
    QStringList starts;
    // Records where the chooser would open and returns an empty path, which ends the flow without
    // a further dialog.
    screen->runners().openFolder = [&](QWidget*, const QString&, const QString& start) {
        starts << start;
        return QString();
    };
    screen->runners().openFiles = [&](QWidget*, const QString&, const QString& start, const QString&) {
        starts << start;
        return QStringList();
    };
    imports().showImportFoldersDialog();
    // Empties the remembered folder, so the file chooser too has to fall back to its default
    // start.
    imports().setLastUsedFolder(QString());
    imports().slotImportImagesIntoNewFolder();
    ASSERT_EQ(starts.size(), 2);
    // Canonical paths resolve symbolic links and dots, so two spellings of one folder compare
    // equal.
    for (const QString& start : starts)
        EXPECT_EQ(QDir(start).canonicalPath(), QDir::current().canonicalPath()) << start.toStdString();
}
