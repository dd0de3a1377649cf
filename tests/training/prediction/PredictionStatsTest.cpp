/*
 * Checks how prediction confidences are sorted into four buckets, how the bar turns four counts
 * into segment widths and hover texts, and how the dialog spreads one set of statistics over its
 * labels, bar and class legend. Results are read back through the widgets' accessors, or through
 * QToolTip for the hover event. The widgets need a QApplication to exist before these tests run.
 */
#include "training/plot/StateDistributionChart.h"
#include "training/prediction/PredictionStatsDialog.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolTip>

#include <gtest/gtest.h>

using oxel_train_gui::ConfidenceDistributionBar;
using oxel_train_gui::PredictionStatsDialog;

TEST(PredictionStats, ConfidenceBuckets)
{
    // A boundary value belongs to the upper bucket: 0.2499 gives 0 and 0.25 gives 1. The top end
    // is closed, so 1.0 stays in bucket 3 instead of opening a fifth.
    const std::pair<double, int> cases[] = {{0.0, 0},  {0.2499, 0}, {0.25, 1}, {0.4999, 1}, {0.5, 2},
                                            {0.7499, 2}, {0.75, 3},   {1.0, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(oxel_train_gui::confidenceBucket(c.first), c.second) << c.first;
    EXPECT_STREQ(oxel_train_gui::confidenceBucketInfo(1).legend, "Fair  (25-50%)");
    EXPECT_STREQ(oxel_train_gui::confidenceBucketInfo(3).color, "#43bd43");
}

TEST(PredictionStats, BarSegmentsCountsAndHoverTexts)
{
    ConfidenceDistributionBar bar(nullptr);
    bar.resize(400, 22);
    // All zero: four equal segments, each wide enough for its 0.
    QVector<QRectF> parts = bar.segments();
    ASSERT_EQ(parts.size(), 4);
    for (const QRectF& p : parts) {
        EXPECT_DOUBLE_EQ(p.width(), 100.0);
        EXPECT_TRUE(ConfidenceDistributionBar::showsCount(p));
    }
    EXPECT_EQ(bar.toolTipAt(10), QString("<b>Low</b> (0-25%)<br>0 ROIs"));

    // The counts add up to 100 over 400 px, so one ROI is worth 4 px. The zero count takes no
    // width here, unlike in the all-zero case.
    bar.setCounts({1, 0, 3, 96});
    parts = bar.segments();
    EXPECT_DOUBLE_EQ(parts[0].width(), 4.0);
    EXPECT_FALSE(ConfidenceDistributionBar::showsCount(parts[0]));
    EXPECT_FALSE(ConfidenceDistributionBar::showsCount(parts[2]));  // 12 px
    EXPECT_TRUE(ConfidenceDistributionBar::showsCount(parts[3]));
    EXPECT_EQ(bar.toolTipAt(2), QString("<b>Low</b> (0-25%)<br>1 ROIs"));
    // Low covers 0 to 4 px and the empty Fair segment has no width, so x = 10 falls into Good,
    // which runs from 4 to 16.
    EXPECT_EQ(bar.toolTipAt(10), QString("<b>Good</b> (50-75%)<br>3 ROIs"));
    EXPECT_EQ(bar.toolTipAt(399), QString("<b>High</b> (75-100%)<br>96 ROIs"));
    // 400 is one past the last pixel, 399, so no segment is hit.
    EXPECT_TRUE(bar.toolTipAt(400).isEmpty());

    // Hovering shows the text at the pointer.
    bar.setCounts({0, 0, 0, 0});
    bar.show();
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 10), bar.mapToGlobal(QPoint(150, 10)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &move);
    EXPECT_EQ(QToolTip::text(), QString("<b>Fair</b> (25-50%)<br>0 ROIs"));
}

TEST(PredictionStats, DialogFillsTotalsAverageAndClassLegend)
{
    PredictionStatsDialog dialog(nullptr);
    EXPECT_EQ(dialog.width(), 580);
    struct Case
    {
        int classes;
        double average;
        const char* averageText;
        int legendHeight;
        Qt::ScrollBarPolicy policy;
    };
    // Ten classes still fit the 280 px legend; the eleventh makes it taller, and the scroll bar is
    // then shown permanently.
    const Case cases[] = {{0, 0.0, "0.0", 280, Qt::ScrollBarAsNeeded},
                          {10, 3.5, "3.5", 280, Qt::ScrollBarAsNeeded},
                          {11, 3.0, "3.0", 297, Qt::ScrollBarAlwaysOn}};
    // One dialog takes the cases in turn, so setStatistics must replace the earlier classes rather
    // than append to them.
    for (const Case& c : cases) {
        QStringList names;
        QList<double> counts;
        QVector<QColor> colors;
        for (int i = 0; i < c.classes; ++i) {
            names << QStringLiteral("class%1").arg(i);
            counts << i;
            colors << QColor(Qt::red);
        }
        dialog.setStatistics(9, 2, 7, c.average, {1, 2, 0, 4}, names, counts, colors);
        EXPECT_EQ(dialog.totalImagesLabel()->text(), QString("9"));
        EXPECT_EQ(dialog.withPredictionsLabel()->text(), QString("2"));
        EXPECT_EQ(dialog.totalRoisLabel()->text(), QString("7"));
        EXPECT_EQ(dialog.averageLabel()->text(), QString(c.averageText));
        EXPECT_EQ(dialog.bar()->counts(), (QVector<int>{1, 2, 0, 4}));
        EXPECT_EQ(dialog.legend()->height(), c.legendHeight) << c.classes;
        EXPECT_EQ(dialog.legendScrollArea()->verticalScrollBarPolicy(), c.policy) << c.classes;
        EXPECT_EQ(dialog.legend()->labels(), names);
        if (c.classes > 2) {
            EXPECT_EQ(dialog.legend()->entryText(2), QString("class2 (2)"));
        }
    }
}
