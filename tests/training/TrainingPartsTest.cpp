/*
 * Checks that the notices object shared by the screen's parts is wired to the screen's own
 * signals. A spy is put on the screen's signals first, then the notices object sends its signals
 * once, and the number and arguments of what came out are compared. Sender and receiver are
 * different objects, so a broken or doubled connection shows up as a count other than one.
 */
#include "tests/training/TrainingTestSupport.h"

#include <QSignalSpy>

namespace {

using oxel_train_gui::TrainingNotices;
using TrainingPartsTest = TrainingFixture;

// The main window connects to the screen's own signals; whatever a part
// tells through the notices comes out there, once, with its arguments.
TEST_F(TrainingPartsTest, EveryNoticeOfThePartsComesOutAsTheScreensSignal)
{
    TrainingNotices* n = screen->parts().notices;
    ASSERT_NE(n, nullptr);
    // qOverload picks the four-argument form by its parameter types; the recorded arguments are
    // then read by index in that order.
    QSignalSpy shown(screen.get(), qOverload<QString, bool, int, QString>(&TrainingScreen::signalDisplayNotification));
    QSignalSpy percentage(screen.get(), &TrainingScreen::signalDisplayNotificationWithPercentage);
    QSignalSpy hidden(screen.get(), &TrainingScreen::signalHideNotification);
    QSignalSpy status(screen.get(), &TrainingScreen::signalUpdateStatusbarPercentage);
    QSignalSpy loading(screen.get(), &TrainingScreen::signalSetStatusbarLoadingMode);
    QSignalSpy annotate(screen.get(), &TrainingScreen::signalGoToAnnotateTabImage);
    QSignalSpy session(screen.get(), &TrainingScreen::signalSetSessionName);
    QSignalSpy job(screen.get(), &TrainingScreen::signalJobInProgress);
    QSignalSpy health(screen.get(), &TrainingScreen::signalSetHealthCheckStatus);
    // Emptied so that whatever was recorded while the screen was being made can't add to the count
    // of exactly one expected below.
    locks->clear();
    notices->clear();

    n->lock(true);
    // Only text and duration are given here; the flag at index 1 is filled in on the way and has
    // to arrive as false.
    n->notify(QStringLiteral("said"), 1500);
    emit n->signalDisplayNotificationWithPercentage(QStringLiteral("s"), QStringLiteral("i"), 0.5f, 2);
    emit n->signalHideNotification();
    emit n->signalUpdateStatusbarPercentage(0.25f, QStringLiteral("suffix"));
    emit n->signalSetStatusbarLoadingMode(true, QStringLiteral("loading"));
    emit n->signalGoToAnnotateTabImage(7, false);
    emit n->signalSetSessionName(QStringLiteral("queue"));
    emit n->signalJobInProgress(true);
    emit n->signalSetHealthCheckStatus(QStringLiteral("HEALTHY"));

    // The sizes are asserted, not just expected: a signal that never came ends the test here
    // instead of reading at(0) of an empty list.
    ASSERT_EQ(locks->size(), 1);
    EXPECT_TRUE(locks->at(0).at(0).toBool());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0).at(0).toString(), "said");
    EXPECT_FALSE(shown.at(0).at(1).toBool());
    EXPECT_EQ(shown.at(0).at(2).toInt(), 1500);
    ASSERT_EQ(percentage.size(), 1);
    EXPECT_FLOAT_EQ(percentage.at(0).at(2).toFloat(), 0.5f);
    EXPECT_EQ(hidden.size(), 1);
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(status.at(0).at(1).toString(), "suffix");
    ASSERT_EQ(loading.size(), 1);
    EXPECT_EQ(loading.at(0).at(1).toString(), "loading");
    ASSERT_EQ(annotate.size(), 1);
    EXPECT_EQ(annotate.at(0).at(0).toInt(), 7);
    ASSERT_EQ(session.size(), 1);
    EXPECT_EQ(session.at(0).at(0).toString(), "queue");
    ASSERT_EQ(job.size(), 1);
    EXPECT_TRUE(job.at(0).at(0).toBool());
    ASSERT_EQ(health.size(), 1);
    EXPECT_EQ(health.at(0).at(0).toString(), "HEALTHY");
}

} // namespace
