#include "tests/app/ProgramFlow.h"

#include "datasets/formats/ActiveSession.h"
#include "shell/MainWindow.h"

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
