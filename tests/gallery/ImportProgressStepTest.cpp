/*
 * Drives the import progress page through its slots and buttons and checks what it then shows. A
 * completion report closes the page by itself, whereas an error keeps it open until Done is
 * clicked. Showing the page again clears the previous outcome, so one page can serve several
 * imports. Escape and Stop both leave it open, and Stop passes the request on as a cancel signal.
 */
#include "gallery/GalleryImportProgressStep.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImageButton.h"
#include "widgets/wxProgress.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using oxel_gui::GalleryImportProgressStep;

TEST(ImportProgressStep, CompletionClosesWithItsResult)
{
    for (bool success : {true, false}) {
        GalleryImportProgressStep page(nullptr);
        page.show();
        page.onImportProgressChange(0.5f);
        page.onImportDone(success);
        EXPECT_FALSE(page.isVisible());
        EXPECT_EQ(page.importSucceeded(), success);
        EXPECT_EQ(page.statusLabel()->text(),
                  success ? QStringLiteral("Import Completed") : QStringLiteral("Import stopped"));
        // A result of false is not a failure in this sense: importFailed() answers for a reported
        // error, not for the result flag.
        EXPECT_FALSE(page.importFailed());
    }
}

TEST(ImportProgressStep, EscapeLeavesItOpen)
{
    GalleryImportProgressStep page(nullptr);
    page.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the page can be checked at once without
    // running an event loop.
    QApplication::sendEvent(&page, &escape);
    EXPECT_TRUE(page.isVisible());
}

TEST(ImportProgressStep, AnErrorWaitsForDoneAndShowingAgainResets)
{
    GalleryImportProgressStep page(nullptr);
    page.show();
    page.onImportDone(true);
    page.show();
    page.onErrorOccured(QStringLiteral("Error: '_classes.txt' file not found"));
    EXPECT_TRUE(page.isVisible());
    EXPECT_FALSE(page.importSucceeded()) << "the earlier import's success is not this one's";
    EXPECT_TRUE(page.importFailed());
    EXPECT_FALSE(page.doneButton()->isHidden());
    // The close button is disabled while an import runs, as checked after the next show(), and the
    // error enables it.
    EXPECT_TRUE(page.closeButton()->isEnabled());
    EXPECT_EQ(page.statusLabel()->text(), QStringLiteral("Import stopped"));
    EXPECT_TRUE(page.explanationLabel()->text().isEmpty()) << "an ended import still asks to wait";
    page.doneButton()->click();
    EXPECT_FALSE(page.isVisible());

    page.show();
    EXPECT_TRUE(page.doneButton()->isHidden());
    EXPECT_TRUE(page.errorLabel()->text().isEmpty());
    EXPECT_EQ(page.explanationLabel()->text(), QStringLiteral("Importing has begun. It may take\n a while, please wait."));
    EXPECT_FALSE(page.importFailed());
    EXPECT_FALSE(page.closeButton()->isEnabled());
    EXPECT_FALSE(page.stopButton()->isHidden());
}

TEST(ImportProgressStep, StopAsksTheWorkerAndStaysOpen)
{
    GalleryImportProgressStep page(nullptr);
    QSignalSpy cancel(&page, &GalleryImportProgressStep::signalCancelImport);
    page.show();
    page.stopButton()->click();
    EXPECT_EQ(cancel.count(), 1);
    EXPECT_TRUE(page.isVisible());
    EXPECT_TRUE(page.stopButton()->isHidden());
    EXPECT_EQ(page.statusLabel()->text(), QStringLiteral("Import stopped"));
}
