/*
 * Tests the chooser of what to import, the page that picks a dataset format, and the imports which
 * that page starts. The first three tests need no store: they click cards and tabs, or emit the
 * cards' signals, and read what the spies caught. The DatasetImportWorker tests need an active
 * session and pictures on disk; they emit startImport directly, past the file chooser, and run the
 * event loop until the page reports progress or an end. Their time limits are multiplied by
 * kSanitizerTimeScale.
 */
#include "tests/support/ThreadCpuTime.h"
#include "datasets/operations/dialogImportDataset.h"
#include "datasets/operations/dialogNewFolder.h"
#include "datasets/formats/ActiveSession.h"
#include "tests/storage/SessionStoreFixture.h"
#include "widgets/wxButtons.h"
#include "widgets/wxSelectablePushButton.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using oxel_train_gui::dialogImportDataset;
using oxel_train_gui::dialogNewFolder;

// One index runs through both tabs: cards 0 to 4 belong to training and 5 to 7 to GenAI. The
// signal carries that index, so the first GenAI card sends 5, not 0.
TEST(ImportDataChooser, OptionsOfBothTabs)
{
    dialogNewFolder dialog(nullptr);
    QSignalSpy chosen(&dialog, &dialogNewFolder::signalSelectionDone);
    QSignalSpy notices(&dialog, &dialogNewFolder::signalDisplayNotification);
    QSignalSpy hide(&dialog, &dialogNewFolder::signalHideNotification);
    // An assertion, because the checks below index up to card 7.
    ASSERT_EQ(dialog.cards().size(), 8);
    EXPECT_EQ(dialog.cards().at(0)->titleLabel()->text(), QStringLiteral("Import Images"));
    EXPECT_TRUE(dialog.cards().at(0)->isChecked());
    // isHidden() tells whether a card itself was hidden, so it works although the dialog is never
    // shown; isVisible() would be false for each card here.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(dialog.cards().at(i)->isHidden(), i >= 5) << i;
    dialog.importButton()->click();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.last().at(0).toInt(), 0);

    // Changing the tab also moves the choice to the tab's first card, so Import can never send a
    // card of the tab that was left.
    dialog.genAITab()->click();
    EXPECT_TRUE(dialog.cards().at(5)->isChecked());
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.at(0).at(0).toString(), QStringLiteral("GenAI Datasets cannot be used for training or prediction"));
    EXPECT_EQ(notices.at(0).at(2).toInt(), 2000);
    dialog.importButton()->click();
    EXPECT_EQ(chosen.last().at(0).toInt(), 5);

    // A double click both chooses and confirms: the signal goes out without the Import button.
    emit dialog.cards().at(7)->doubleClicked();
    EXPECT_EQ(chosen.last().at(0).toInt(), 7);

    // Going back takes the GenAI notice away and starts again at card 0.
    dialog.trainingTab()->click();
    EXPECT_EQ(hide.count(), 1);
    EXPECT_TRUE(dialog.cards().at(0)->isChecked());
    dialog.cards().at(3)->click();
    dialog.importButton()->click();
    EXPECT_EQ(chosen.last().at(0).toInt(), 3);
}

// For GenAI only card 0 stays enabled, and the user is told why once the page is shown.
TEST(DatasetImportPage, GenAIAllowsLabelMeOnlyAndSaysSo)
{
    dialogImportDataset page(nullptr);
    QSignalSpy notices(&page, QOverload<QString, bool, int, QString>::of(&dialogImportDataset::signalDisplayNotification));
    page.setDatasetUsageType(true);
    page.show();
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(page.cards().at(i)->isEnabled(), i == 0) << i;
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.at(0).at(0).toString(), QStringLiteral("Some annotation types are not availble for GenAI datasets"));
    page.hide();
    page.setDatasetUsageType(false);
    page.show();
    // The spy keeps its count over both showings, so 1 means that the second one, for training
    // data, added no notice.
    EXPECT_EQ(notices.count(), 1);
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(page.cards().at(i)->isEnabled());
}

TEST(DatasetImportPage, CardsAndTheChooser)
{
    dialogImportDataset page(nullptr);
    QSignalSpy next(&page, &dialogImportDataset::setNextButtonEnabled);
    QSignalSpy dbl(&page, &dialogImportDataset::signalFormatDoubleClicked);
    QSignalSpy start(&page, &dialogImportDataset::startImport);
    // No format yet: no chooser.
    int asked = 0;
    QString caption;
    bool folder = false;
    // Stands in for the file dialog and records what it was asked. The empty list it returns is
    // what a cancelled dialog gives.
    page.setChooser([&](QWidget*, bool isFolder, const QString& c, const QString&) {
        ++asked;
        caption = c;
        folder = isFolder;
        return QStringList();
    });
    EXPECT_FALSE(page.selectFilesAndStartImport());
    EXPECT_EQ(asked, 0);

    page.cards().at(3)->click();
    EXPECT_EQ(next.count(), 1);
    // The chooser is asked this time, but with no path picked the call returns false and
    // startImport is not emitted.
    EXPECT_FALSE(page.selectFilesAndStartImport());
    EXPECT_EQ(caption, QStringLiteral("Import Yolo V3 Dataset"));
    EXPECT_TRUE(folder);
    EXPECT_EQ(start.count(), 0);

    // A double click on a card selects its format and is passed on as the page's own signal.
    emit page.cards().at(1)->doubleClicked();
    EXPECT_EQ(dbl.count(), 1);
    EXPECT_EQ(page.selectedFormat(), 1);
    // The test checks only that startImport goes out, not how the import ends, so the path need
    // not exist.
    page.setChooser([](QWidget*, bool, const QString&, const QString&) { return QStringList{"/x/a.json"}; });
    EXPECT_TRUE(page.selectFilesAndStartImport());
    ASSERT_EQ(start.count(), 1);

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&page, &escape);
    // A plain QWidget ignores a key it does not handle, and Qt then offers the key to the parent.
    // An accepted Escape stays with the page.
    EXPECT_TRUE(escape.isAccepted());
}

class DatasetImportWorker : public SessionStoreTest
{
protected:
    void SetUp() override
    {
        SessionStoreTest::SetUp();
        const SessionRecord s = makeSession("S");
        setActiveSession(s.key, s.name);
    }
    void TearDown() override
    {
        clearActiveSession();
        SessionStoreTest::TearDown();
    }
    // Runs the event loop until the spy has a signal or the time is up. Signals queued from
    // another thread are delivered only while this thread processes events, so a plain sleep would
    // miss them. It returns at once if the spy already holds a signal.
    template <class Spy>
    static bool waitFor(Spy& spy, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (spy.count() == 0 && t.elapsed() < qint64(ms) * kSanitizerTimeScale)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return spy.count() > 0;
    }
};

// A folder format without a folder, and a dataset that is no dataset: both
// end with a reason, never with silence or success.
TEST_F(DatasetImportWorker, FailuresEndWithAReason)
{
    dialogImportDataset page(nullptr);
    QSignalSpy failed(&page, &dialogImportDataset::signalImportIsFailed);
    QSignalSpy done(&page, &dialogImportDataset::signalImportIsDone);
    QSignalSpy errors(&page, &dialogImportDataset::signalErrorOccured);
    emit page.startImport(ImportExport::YoloV3, {});
    ASSERT_TRUE(waitFor(failed));
    ASSERT_GE(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).toString(), QStringLiteral("Error: Invalid Dataset path"));

    // The folder exists but is empty, so the failure comes from what is in it and not from a
    // missing path.
    QDir().mkpath(dir.file("nothing"));
    emit page.startImport(ImportExport::YoloV4, {dir.file("nothing")});
    QElapsedTimer t;
    t.start();
    // waitFor would return at once, since the spy still holds the first failure; this loop waits
    // for the second.
    while (failed.count() < 2 && t.elapsed() < 5000 * kSanitizerTimeScale)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(failed.count(), 2);
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), 0);
}

// Each subfolder is a class: "ok" and "bad" with two pictures each give the four images counted at
// the end, and the last progress must be exactly 1.
TEST_F(DatasetImportWorker, ClassificationFolderImportsWithProgress)
{
    for (const char* cls : {"ok", "bad"})
        for (int i = 0; i < 2; ++i)
            writeFile(dir.file(QStringLiteral("cls/%1/%2.png").arg(cls).arg(i)), pictureBytes(8, 8));
    dialogImportDataset page(nullptr);
    QSignalSpy done(&page, &dialogImportDataset::signalImportIsDone);
    QSignalSpy progress(&page, &dialogImportDataset::importProgress);
    emit page.startImport(ImportExport::Classification, {dir.file("cls")});
    ASSERT_TRUE(waitFor(done));
    EXPECT_TRUE(done.at(0).at(0).toBool());
    ASSERT_GE(progress.count(), 1);
    EXPECT_FLOAT_EQ(progress.last().at(0).toFloat(), 1.0f);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 4);
}

// A stop while 3,000 pictures of 30 classes are imported reaches the
// importer while it works, not after it: the import ends cancelled at its
// next class; and the page going away (at quit) in the middle of another
// stops that one too, in moments.
TEST_F(DatasetImportWorker, AStopOrThePagesEndReachesTheImportUnderWay)
{
    // The class number is padded to two digits, so the folders are c00 to c29, with 100 pictures
    // in each.
    for (int c = 0; c < 30; ++c)
        for (int i = 0; i < 100; ++i)
            writeFile(dir.file(QStringLiteral("cls/c%1/%2.png").arg(c, 2, 10, QLatin1Char('0')).arg(i)),
                      pictureBytes(64, 64));
    {
        dialogImportDataset page(nullptr);
        QSignalSpy done(&page, &dialogImportDataset::signalImportIsDone);
        QSignalSpy failed(&page, &dialogImportDataset::signalImportIsFailed);
        QSignalSpy progress(&page, &dialogImportDataset::importProgress);
        emit page.startImport(ImportExport::Classification, {dir.file("cls")});
        // The first progress shows that the import has begun; a stop sent earlier would not test
        // one that is under way.
        ASSERT_TRUE(waitFor(progress, 20000));
        emit page.signalCancelImport();
        QElapsedTimer t;
        t.start();
        // A stopped import may end through either signal, so the two are counted together. If it
        // is signalImportIsDone, its flag must be false.
        while (done.count() + failed.count() == 0 && t.elapsed() < 20000 * kSanitizerTimeScale)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(done.count() + failed.count(), 1);
        if (done.count())
            EXPECT_FALSE(done.at(0).at(0).toBool()) << "the import was not cancelled";
        EXPECT_LT(count("SELECT COUNT(*) FROM images"), 3000);
    }
    // Gives thumbnails left over from the first import time to finish before the second one is
    // started and timed.
    thumbnailQueue.waitUntilIdle(20000);
    // The stopped import may have left images behind, so the second is judged by the difference.
    const int before = count("SELECT COUNT(*) FROM images");
    QElapsedTimer ending;
    {
        dialogImportDataset page(nullptr);
        QSignalSpy progress(&page, &dialogImportDataset::importProgress);
        emit page.startImport(ImportExport::Classification, {dir.file("cls")});
        ASSERT_TRUE(waitFor(progress, 20000));
        // Started as the last step of the block, so the time read after it is what the destruction
        // of the page took.
        ending.start();
    }
    EXPECT_LT(ending.elapsed(), 3000 * kSanitizerTimeScale);
    EXPECT_LT(count("SELECT COUNT(*) FROM images") - before, 3000);
}
