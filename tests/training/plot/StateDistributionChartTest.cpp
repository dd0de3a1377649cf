/*
 * Checks how the state distribution pie and its legend turn parallel lists of labels, values and
 * colours into slices, rows and hover texts. The tests compute positions from the geometry the
 * widgets report and send mouse moves straight to them, so no real pointer is involved. Lists that
 * do not match must leave a widget empty. Further tests cover when the pie repaints, how long
 * labels are cut and how the legend's height follows its entries.
 */
#include "training/plot/StateDistributionChart.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cmath>

using oxel_train_gui::TrainingStateDistributionChartWidget;
using oxel_train_gui::TrainingStateDistributionLegendWidget;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A point inside the pie at that angle (degrees, counter-clockwise from three
// o'clock) and share of the radius.
QPointF pointAt(const TrainingStateDistributionChartWidget& chart, double degrees, double reach = 0.5)
{
    const QRectF pie = chart.pieRect();
    // A reach of 1 is the rim of the pie, so 1.05 gives a point just outside it.
    const double r = reach * pie.width() / 2.0;
    const double a = degrees * kPi / 180.0;
    // Widget coordinates grow downwards, so the sine is subtracted to make angles run
    // counter-clockwise: 90 degrees lies above the centre.
    return {pie.center().x() + r * std::cos(a), pie.center().y() - r * std::sin(a)};
}

void moveTo(QWidget* widget, const QPointF& p)
{
    QMouseEvent move(QEvent::MouseMove, p, widget->mapToGlobal(p.toPoint()), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent() delivers the move before it returns, so the hover state can be checked on the
    // next line, even for a widget that was not shown.
    QApplication::sendEvent(widget, &move);
}

// Counts the paint events a widget receives.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the widget still paints itself while being
        // counted.
        return false;
    }
};

} // namespace

TEST(StateDistributionChart, SlicesFollowTheListCounterClockwiseFromThreeOClock)
{
    // The values add up to 4, so the slices span 90, 90, 180 and 0 degrees, with borders at 90 and
    // 180.
    TrainingStateDistributionChartWidget chart({"a", "b", "c", "empty"}, {1, 1, 2, 0},
                                               {Qt::red, Qt::green, Qt::blue, Qt::gray}, nullptr);
    chart.resize(350, 350);
    struct Case
    {
        double degrees;
        double reach;
        int slice;
    };
    // The angles next to a border stay one degree away from it, so rounding of the point does not
    // decide the result.
    const Case cases[] = {
        {10, 0.5, 0}, {89, 0.9, 0}, {91, 0.5, 1}, {179, 0.5, 1}, {181, 0.5, 2}, {359, 0.5, 2},
        {10, 1.05, -1},  // outside the pie
    };
    for (const Case& c : cases)
        EXPECT_EQ(chart.sliceAt(pointAt(chart, c.degrees, c.reach)), c.slice) << c.degrees << " " << c.reach;
    // The zero entry has no span but keeps its count.
    EXPECT_EQ(chart.counts(), (QVector<int>{1, 1, 2, 0}));
}

TEST(StateDistributionChart, LabelsWithoutValuesGiveEqualSlicesOfOne)
{
    TrainingStateDistributionChartWidget chart({"x", "y"}, {}, {Qt::red, Qt::blue}, nullptr);
    chart.resize(280, 280);
    EXPECT_EQ(chart.values(), (QList<double>{1, 1}));
    // Two equal values split the pie at 180 degrees, so 200 lies in the second slice.
    moveTo(&chart, pointAt(chart, 200));
    EXPECT_EQ(chart.hoveredSlice(), 1);
    EXPECT_EQ(chart.hoverText(), QString("y: 1"));
    // The hover box stays inside the pie square shrunk by 10 px.
    const QRectF box = chart.hoverBox(QFontMetricsF(chart.font()));
    const QRectF inner = chart.pieRect().adjusted(10, 10, -10, -10);
    EXPECT_TRUE(inner.contains(box)) << box.x() << " " << box.y();
}

TEST(StateDistributionChart, ListsOfDifferentLengthsShowNoData)
{
    TrainingStateDistributionChartWidget built({"a", "b"}, {3}, {Qt::red}, nullptr);
    EXPECT_TRUE(built.labels().isEmpty());
    EXPECT_TRUE(built.values().isEmpty());
    EXPECT_TRUE(built.counts().isEmpty());

    // Starts with valid data, so that the mismatched lists given next have to remove it and not
    // merely be ignored.
    TrainingStateDistributionChartWidget chart({"a"}, {2}, {Qt::red}, nullptr);
    chart.resize(300, 300);
    chart.setData({"a", "b"}, {1}, {Qt::red, Qt::blue});
    EXPECT_TRUE(chart.labels().isEmpty());
    EXPECT_TRUE(chart.colors().isEmpty());
    EXPECT_TRUE(chart.counts().isEmpty());
    moveTo(&chart, pointAt(chart, 45));
    EXPECT_EQ(chart.hoveredSlice(), -1);
    EXPECT_TRUE(chart.hoverText().isEmpty());
}

TEST(StateDistributionChart, RepaintsOnlyWhenTheHoveredSliceChanges)
{
    TrainingStateDistributionChartWidget chart({"a", "b"}, {1, 1}, {Qt::red, Qt::blue}, nullptr);
    chart.resize(350, 350);
    chart.show();
    // The first paints after show() are handled before the counter is installed and so are not
    // counted.
    QApplication::processEvents();
    PaintCounter counter;
    chart.installEventFilter(&counter);
    auto paintsAfterMove = [&](double degrees) {
        const int before = counter.paints;
        moveTo(&chart, pointAt(chart, degrees));
        // A repaint request is only queued by Qt, so the events have to be processed before the
        // difference is taken.
        QApplication::processEvents();
        return counter.paints - before;
    };
    EXPECT_EQ(paintsAfterMove(30), 1);   // into slice 0
    EXPECT_EQ(paintsAfterMove(60), 0);   // within slice 0
    EXPECT_EQ(paintsAfterMove(120), 0);  // still slice 0 (0..180)
    EXPECT_EQ(paintsAfterMove(200), 1);  // into slice 1
    EXPECT_EQ(paintsAfterMove(300), 0);
}

TEST(StateDistributionLegend, CountsStayWithTheirEntriesAndMissingOnesShowZero)
{
    TrainingStateDistributionLegendWidget legend(nullptr);
    // Two entries share a label but not a count, so counts must be matched by position and not by
    // name. The third entry has no count and shows 0.
    legend.setData({"dent", "dent", "scratch"}, {Qt::red, Qt::blue, Qt::green}, {4, 7});
    EXPECT_EQ(legend.entryText(0), QString("dent (4)"));
    EXPECT_EQ(legend.entryText(1), QString("dent (7)"));
    EXPECT_EQ(legend.entryText(2), QString("scratch (0)"));
    // Rows from y = 20, one per entry, starting at x = 20.
    const QList<QRect> rects = legend.itemRects();
    ASSERT_EQ(rects.size(), 3);
    EXPECT_EQ(rects[0].topLeft(), QPoint(20, 20));
    EXPECT_EQ(rects[1].top(), 20 + rects[0].height());

    // A missing count is tolerated, but a missing colour is not: the legend is emptied, rows
    // included.
    legend.setData({"a", "b"}, {Qt::red}, {1, 2});
    EXPECT_TRUE(legend.labels().isEmpty());
    EXPECT_TRUE(legend.itemRects().isEmpty());
}

TEST(StateDistributionLegend, LongLabelsAreShortenedAndTheirToolTipIsWhole)
{
    TrainingStateDistributionLegendWidget legend(nullptr);
    legend.resize(210, 299);
    const QString name = QString("very long state name ").repeated(4);
    legend.setData({name, "ok"}, {Qt::red, Qt::blue}, {12, 3});
    const QString shown = legend.entryText(0);
    EXPECT_TRUE(shown.endsWith("... (12)")) << shown.toStdString();
    // The text is measured at 10 points, which has to agree with the size the legend uses when it
    // shortens a label.
    QFont font = legend.font();
    font.setPointSize(10);
    const QFontMetrics metrics(font);
    // The whole entry is measured, so the dots and the count have to fit into the width as well.
    EXPECT_LE(metrics.horizontalAdvance(shown), TrainingStateDistributionLegendWidget::kTextWidth);
    EXPECT_EQ(legend.entryText(1), QString("ok (3)"));

    legend.show();
    moveTo(&legend, legend.itemRects()[0].center());
    EXPECT_EQ(QToolTip::text(), name);
    // The rows start at (20, 20), so this point is on no entry and the tool tip has to go.
    moveTo(&legend, QPointF(5, 5));
    // Qt hides a tool tip after a short delay.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000));
}

TEST(StateDistributionLegend, HeightAndScrollBarFollowTheNumberOfEntries)
{
    struct Case
    {
        int entries;
        int minimum;
        int height;
        Qt::ScrollBarPolicy policy;
    };
    // Up to ten entries take the minimum height. Eleven take 297, which is 27 for each entry, even
    // where the minimum is 299, and the scroll bar is then always on.
    const Case cases[] = {{1, 299, 299, Qt::ScrollBarAsNeeded},
                          {10, 299, 299, Qt::ScrollBarAsNeeded},
                          {11, 299, 297, Qt::ScrollBarAlwaysOn},
                          {10, 280, 280, Qt::ScrollBarAsNeeded},
                          {11, 280, 297, Qt::ScrollBarAlwaysOn}};
    for (const Case& c : cases) {
        QScrollArea scroll;
        auto* legend = new TrainingStateDistributionLegendWidget(nullptr);
        // The scroll area takes ownership of the legend and deletes it at the end of each round.
        scroll.setWidget(legend);
        oxel_train_gui::fitLegendHeight(legend, &scroll, c.entries, c.minimum);
        EXPECT_EQ(legend->height(), c.height) << c.entries;
        EXPECT_EQ(scroll.verticalScrollBarPolicy(), c.policy) << c.entries;
    }
}
