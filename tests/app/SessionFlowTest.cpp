#include "tests/app/ProgramFlow.h"

#include "datasets/formats/ActiveSession.h"
#include "session_exchange/SessionArchive.h"
#include "shell/MainWindow.h"

#include <QAbstractItemView>
#include <QFileInfo>

// Log in by typing, "Create New Session", open it by a double click: the
// session is a row of local.db, it is the active one, and the gallery shows.
TEST_F(ProgramFlow, NewSessionIsStoredAndOpened)
{
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(count("SELECT count(*) FROM sessions WHERE name = '" + sessionName.toStdString() + "'"), 1);
    EXPECT_EQ(QString::fromStdString(activeSession().name), sessionName);
    EXPECT_TRUE(window()->screenList().at(0)->isVisible()) << "the gallery is not shown";
    // The login went to the test server, typed as the user did.
    ASSERT_EQ(requestsTo("/identity/token").size(), 1);
    EXPECT_EQ(bodyOf(requestsTo("/identity/token").first()).value("username").toString(), "alice");
}

// A LabelMe label of 5,000 bytes comes in shortened; the session is then
// exported from its row's menu on the sessions page, as the user does, and
// the archive reads back whole: nothing in it is beyond what an import takes.
TEST_F(ProgramFlow, ASessionWithAnOverlongLabelExportsAnArchiveThatReadsBack)
{
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(importLabelMeFolder(writeLabelMeFolder("labelme", QString(2500, QChar(0xe9)))));
    EXPECT_EQ(count("SELECT MAX(LENGTH(CAST(name AS BLOB))) FROM states"), 4096);

    const QString archive = work.file("backup.zip");
    answerFileDialogs({archive});
    stepFirstSessionMenuEntry("Export");
    ASSERT_TRUE(runSteps());
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(archive) && !window()->isLocked(); }, 30000));

    ImportExport::SessionPlan plan;
    QString error;
    EXPECT_TRUE(ImportExport::readSessionPlan(archive, &plan, &error)) << error.toStdString();
    ASSERT_EQ(plan.imagesets.size(), 1u);
    EXPECT_EQ(plan.imagesets.front().images, 2);
}
