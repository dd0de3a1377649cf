// What the parts tell through their notices reaches the main window as the
// screen's own signals, and the notices outlive every part.
#include "tests/pipeline/editor/screen/PipelineScreenTestSupport.h"

#include "server/JsonRead.h"

#include <QPointer>

using PipelineParts = PipelineScreenTest;

TEST_F(PipelineParts, NoticesOfThePartsAreTheScreensSignals)
{
    makeScreen();
    oxel_train_gui::PipelineNotices* n = partsOf(screen).notices;
    QSignalSpy percents(screen.get(), &PipelineScreen::signalDisplayNotificationWithPercentage);
    QSignalSpy prediction(screen.get(), &PipelineScreen::signalGoToPredictionScreen);

    n->notify("Fetching", -1, true, "second");
    n->lock(true);
    n->hide();
    emit n->signalDisplayNotificationWithPercentage("Uploading Model", QString(), 0.5f, 2);
    emit n->signalGoToPredictionScreen("task", "user", "imageset");

    ASSERT_EQ(notices->size(), 1);
    EXPECT_EQ(notices->at(0), (QList<QVariant>{"Fetching", true, -1, "second"}));
    ASSERT_EQ(locks->size(), 1);
    EXPECT_TRUE(locks->at(0).at(0).toBool());
    EXPECT_EQ(hides->size(), 1);
    ASSERT_EQ(percents.size(), 1);
    EXPECT_FLOAT_EQ(percents.at(0).at(2).toFloat(), 0.5f);
    ASSERT_EQ(prediction.size(), 1);
    EXPECT_EQ(prediction.at(0).at(0).value<std::string>(), "task");
    EXPECT_EQ(prediction.at(0).at(2).value<std::string>(), "imageset");
}

// A failed request of any part ends the lock and replaces the notice by its text.
TEST_F(PipelineParts, AFailedRequestUnlocksAndShowsItsText)
{
    makeScreen();
    partsOf(screen).notices->requestFailed("server down");
    ASSERT_EQ(locks->size(), 1);
    EXPECT_FALSE(locks->at(0).at(0).toBool());
    EXPECT_EQ(hides->size(), 1);
    EXPECT_EQ(lastNotice(), "server down");
    EXPECT_EQ(notices->last().at(2).toInt(), 3000);
}

// The parts tell through the notices up to their own end: the notices go
// last of the screen's children.
TEST_F(PipelineParts, NoticesAreTheLastChildOfTheScreen)
{
    makeScreen();
    QPointer<QObject> notices = partsOf(screen).notices;
    EXPECT_EQ(screen->children().last(), notices.data());
}
