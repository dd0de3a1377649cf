#include "tests/training/FollowTestSupport.h"

#include "training/TrainingStatusPage.h"
#include "widgets/wxIconButton.h"

#include <qwt_plot.h>
#include <qwt_scale_div.h>

namespace {

using AdoptedAxis = FollowFixture;

double epochAxisEnd(QwtPlot* plot)
{
    return plot->axisScaleDiv(QwtPlot::xBottom).upperBound();
}

} // namespace

// A running training adopted from the server gets the epoch axis of its own
// epoch count at once, whatever training was followed before: a 5-epoch
// training after a 40-epoch one reads 0 to 5, not 0 to 40.
TEST_F(AdoptedAxis, AnAdoptedTrainingHasItsOwnEpochAxis)
{
    const struct
    {
        int before; // the step the training followed before left
        int epochs; // of the adopted training
        double end;
    } cases[] = {{40, 5, 5}, {5, 40, 40}, {100, 250, 100}, {40, 0, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.epochs);
        activeTaskRunning = false;
        jobInProgress = false;
        status().setEpochCount(c.before);
        main.setReply("/raroder/get_pending_tasks",
                      pendingReply({pendingTask("d1", "u1", "train", "Running", "detection", c.epochs)}));
        header().reconnectButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !following().reconnectRequested(); }));
        ASSERT_TRUE(activeTaskRunning) << "not adopted";
        EXPECT_EQ(epochAxisEnd(status().lossPlot()), c.end);
        EXPECT_EQ(epochAxisEnd(status().metricPlot()), c.end);
    }
}
