/*
 * Checks the progress displays: a ring with a percentage, a pie that reports completion, a donut,
 * a tile built around the donut, and a bar. The ring and the pie each hold a value and a separate
 * busy state, and setting a value ends the busy state. Their spinning depends on a timer that runs
 * only while the widget is both busy and visible. Angles given to the painter are in sixteenths of
 * a degree, so a full circle is 5760. Drawing is checked by grabbing the widget into an image and
 * looking at pixels.
 */
#include "tests/support/ThreadCpuTime.h"
#include "widgets/wxProgress.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace oxel_gui;

namespace {
// Looks for one exact match, ignoring alpha. Blended pixels along smooth edges do not count, so a
// colour is found only where it is painted in full.
bool hasColour(const QImage& image, QColor colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                return true;
    return false;
}
} // namespace

TEST(Progress, ChartValueTable)
{
    struct Case {
        double fraction;
        QString text;
        int span;
    };
    // Values are held between 0 and 1, and percentage and span are cut, not rounded: 0.456 gives
    // 45% and 0.456 x 5760 = 2626.56 gives 2626. The rows 0.29 and 0.57 guard the cut itself,
    // because in binary 0.29 x 100 comes out just under 29 and plain truncation would show 28%.
    const Case cases[] = {
        {0.456, "45%", 2626}, {1.7, "100%", 5760}, {-0.2, "0%", 0}, {0.0, "0%", 0},
        {1.0, "100%", 5760},  {0.29, "29%", 1670}, {0.57, "57%", 3283},
    };
    wxProgressChart chart(30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        chart.setValue(c.fraction);
        EXPECT_EQ(chart.label()->text(), c.text);
        EXPECT_EQ(chart.spanAngle(), c.span);
        EXPECT_EQ(chart.startAngle(), 90);
        EXPECT_FALSE(chart.isBusy());
        EXPECT_FALSE(chart.label()->isHidden());
    }
}

TEST(Progress, NewChartDrawsNoArc)
{
    wxProgressChart chart(40);
    EXPECT_EQ(chart.spanAngle(), 0);
    EXPECT_EQ(chart.label()->text(), "0%");
    // grab() renders a widget that was never shown, so no window is needed. The empty chart is
    // grabbed first to prove that the green comes from the value.
    QImage blank = chart.grab().toImage();
    chart.setValue(0.5);
    QImage half = chart.grab().toImage();
    EXPECT_FALSE(hasColour(blank, Qt::green));
    EXPECT_TRUE(hasColour(half, Qt::green));
}

TEST(Progress, ChartBusySpinsClockwiseAndStops)
{
    wxProgressChart chart(30);
    chart.show();
    chart.setValue(0.3);
    chart.startBusy();
    // The busy arc spans two thirds of the circle (3840 of 5760). A negative span runs clockwise
    // in Qt.
    EXPECT_EQ(chart.spanAngle(), -3840);
    EXPECT_TRUE(chart.label()->isHidden());
    EXPECT_TRUE(chart.isBusy());
    // The start angle falls from the 90 left by setValue(), so a value below 90 proves both that
    // the arc moves and that it turns clockwise.
    EXPECT_TRUE(QTest::qWaitFor([&] { return chart.startAngle() < 90; }, 5000 * kSanitizerTimeScale));
    EXPECT_LT(chart.startAngle(), 90);
    // Each step is a whole degree, 16 units, so the distance covered divides by 16 however many
    // ticks have passed.
    EXPECT_EQ((90 - chart.startAngle()) % 16, 0);
    chart.stopBusyAndHide();
    EXPECT_EQ(chart.startAngle(), 90);
    EXPECT_FALSE(chart.isBusy());
    // isHidden() reports the label's own flag, so it is false although the chart around it is
    // hidden. The label will be there when the chart is shown again.
    EXPECT_FALSE(chart.label()->isHidden());
    EXPECT_TRUE(chart.isHidden());
}

TEST(Progress, ChartGeometryAndFont)
{
    wxProgressChart chart(30);
    EXPECT_EQ(chart.size(), QSize(30, 30));
    EXPECT_EQ(chart.label()->font().pointSize(), 5); // 30 x 0.18 truncated
    EXPECT_EQ(chart.arcRect().size(), QSize(25, 25));
    EXPECT_EQ(chart.arcRect().center(), chart.rect().center());
    chart.setColor(Qt::red);
    EXPECT_EQ(chart.color(), Qt::red);
}

TEST(Progress, PieValueTable)
{
    struct Case {
        float fraction;
        bool emits;
        float value;
        int span;
        QString text;
    };
    // A fraction from 0 up to but not including 1 is kept as a percentage: 0.999 gives 99.9, a
    // span of 5754 and the text 99%. Anything outside that range, below 0 as well as from 1
    // upwards, resets the pie to 0 and emits the signal. At 0.004 the text is 0% though the arc
    // already has 23 units, while at exactly 0 there is no text.
    const Case cases[] = {
        {1.0f, true, 0.0f, 0, ""},        {0.999f, false, 99.9f, 5754, "99%"}, {-0.5f, true, 0.0f, 0, ""},
        {1.5f, true, 0.0f, 0, ""},        {0.5f, false, 50.0f, 2880, "50%"},   {0.0f, false, 0.0f, 0, ""},
        {0.004f, false, 0.4f, 23, "0%"},
    };
    wxPieProgress pie(nullptr, QSize(60, 60));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        QSignalSpy reached(&pie, &wxPieProgress::reachedHundredPercent);
        // Busy is switched on before each value, so every row also shows that setValue() ends it.
        pie.setBusy(true);
        pie.setValue(c.fraction);
        EXPECT_EQ(reached.count(), c.emits ? 1 : 0);
        EXPECT_FLOAT_EQ(pie.value(), c.value);
        EXPECT_FALSE(pie.isBusy());
        EXPECT_EQ(pie.startAngle(), 0);
        EXPECT_EQ(pie.spanAngle(), c.span);
        EXPECT_EQ(pie.text(), c.text);
    }
}

TEST(Progress, PieRadii)
{
    // An odd size shows the whole-number halving: 61 gives an outer radius of 30 and a default
    // inner radius of 15.
    wxPieProgress pie(nullptr, QSize(61, 61));
    EXPECT_EQ(pie.outerRadius(), 30);
    EXPECT_EQ(pie.innerRadius(), 15);
    pie.setInnerRadius(30);
    EXPECT_EQ(pie.innerRadius(), 30);
    // An inner radius above the outer one is brought down to one less than the outer, 29, whereas
    // one equal to it was kept just before.
    pie.setInnerRadius(45);
    EXPECT_EQ(pie.innerRadius(), 29);
    pie.setInnerRadius(10);
    EXPECT_EQ(pie.innerRadius(), 10);
}

TEST(Progress, PieBusyTurns)
{
    wxPieProgress pie(nullptr, QSize(60, 60));
    pie.show();
    pie.setValue(0.4f);
    pie.setBusy(true);
    EXPECT_TRUE(pie.isBusy());
    // The arc keeps the span of the value while it turns, 0.4 x 5760 = 2304; only the text is left
    // out until busy ends.
    EXPECT_EQ(pie.spanAngle(), 2304);
    EXPECT_TRUE(pie.text().isEmpty());
    // It turns with its timer: waited for, however busy the machine is.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pie.busyAngle() > 0.0f; }, 5000 * kSanitizerTimeScale));
    // Both angles are read without running the event loop in between, so no tick can fall between
    // them.
    EXPECT_EQ(pie.startAngle(), static_cast<int>(pie.busyAngle() * 16.0f));
    pie.setBusy(false);
    const float stopped = pie.busyAngle();
    // If the timer were still running, this wait would let it move the angle.
    QTest::qWait(40);
    EXPECT_EQ(pie.busyAngle(), stopped);
    EXPECT_EQ(pie.text(), "40%");
}

// A spinner nobody can see keeps no timer running; it turns again once shown,
// also when it is hidden with the widget it sits in.
TEST(Progress, HiddenSpinnersKeepNoTimer)
{
    QWidget box;
    // Both spinners belong to the box and are deleted with it. They are never shown or hidden
    // directly, so each change of visibility reaches them through their parent.
    auto* chart = new wxProgressChart(18, &box);
    auto* pie = new wxPieProgress(&box, QSize(50, 50));
    chart->startBusy();
    pie->setBusy(true);
    EXPECT_TRUE(chart->isBusy());
    EXPECT_TRUE(pie->isBusy());
    // isBusy() tells what was asked for and isAnimating() whether the timer runs. Only the second
    // depends on being visible.
    EXPECT_FALSE(chart->isAnimating()) << "never shown";
    EXPECT_FALSE(pie->isAnimating()) << "never shown";
    QTest::qWait(60);
    // No value was ever set here, so the chart starts from 0 and not from the 90 that setValue()
    // gives, and turning takes it below 0.
    EXPECT_EQ(chart->startAngle(), 0);
    EXPECT_EQ(pie->busyAngle(), 0.0f);

    box.show();
    EXPECT_TRUE(chart->isAnimating());
    EXPECT_TRUE(pie->isAnimating());
    // A loaded machine may run the 20 ms timers late: give them time.
    for (int waited = 0; waited < 3000 && (chart->startAngle() >= 0 || pie->busyAngle() <= 0.0f); waited += 20)
        QTest::qWait(20);
    EXPECT_LT(chart->startAngle(), 0);
    EXPECT_GT(pie->busyAngle(), 0.0f);

    box.hide();
    EXPECT_FALSE(chart->isAnimating());
    EXPECT_FALSE(pie->isAnimating());
    EXPECT_TRUE(chart->isBusy()) << "still busy, only not drawn";
    const int angle = chart->startAngle();
    QTest::qWait(60);
    EXPECT_EQ(chart->startAngle(), angle);

    // The second show proves that the busy request outlived the hiding: the timer starts again
    // without another startBusy().
    box.show();
    EXPECT_TRUE(chart->isAnimating());
    chart->stopBusy();
    pie->setBusy(false);
    EXPECT_FALSE(chart->isAnimating());
    EXPECT_FALSE(pie->isAnimating());
}

TEST(Progress, PiePaintsProgressAndTrack)
{
    wxPieProgress pie(nullptr, QSize(60, 60));
    pie.setValue(0.25f);
    QImage image = pie.grab().toImage();
    EXPECT_TRUE(hasColour(image, QColor(67, 189, 67)));
    EXPECT_TRUE(hasColour(image, QColor(40, 40, 40)));
}

TEST(Progress, DonutGeometry)
{
    wxDonut donut(Qt::green, Qt::gray, Qt::black);
    // The donut uses the largest square that fits, 80 of 120 x 80, placed at the top left. The
    // ring takes a tenth of the side, so the hole begins at 8 and is 80 - 16 = 64 wide.
    donut.resize(120, 80);
    EXPECT_EQ(donut.outerRect(), QRectF(0, 0, 80, 80));
    EXPECT_EQ(donut.innerRect(), QRectF(8, 8, 64, 64));
    EXPECT_EQ(donut.palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_TRUE(donut.autoFillBackground());
}

TEST(Progress, DonutPaintsTheValueShare)
{
    wxDonut donut(QColor(0, 255, 0), QColor(255, 0, 0), QColor(0, 0, 255));
    donut.resize(100, 100);
    donut.setValue(0.25);
    EXPECT_DOUBLE_EQ(donut.value(), 0.25);
    QImage image = donut.grab().toImage();
    // 0 degrees is to the right and angles run counter-clockwise: the first
    // quarter is the upper right one.
    EXPECT_EQ(image.pixelColor(80, 20), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(20, 80), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(50, 50), QColor(0, 0, 255));
}

TEST(Progress, StatsTile)
{
    wxPieProgressStats withDonut(nullptr, true, "Images", "in set", Qt::green, Qt::gray, Qt::black);
    ASSERT_NE(withDonut.donut(), nullptr);
    EXPECT_EQ(withDonut.valueLabel()->text(), "0");
    EXPECT_EQ(withDonut.titleLabel()->text(), "Images");
    EXPECT_EQ(withDonut.subtitleLabel()->text(), "in set");
    EXPECT_EQ(withDonut.titleLabel()->maximumHeight(), 40);
    withDonut.setValue(0.75f);
    // 0.75 is exact in binary, so it passes from float to double unchanged and can be compared as
    // a double.
    EXPECT_DOUBLE_EQ(withDonut.donut()->value(), 0.75);
    withDonut.setValueText("42");
    EXPECT_EQ(withDonut.valueLabel()->text(), "42");

    // Without the donut the accessor returns null, so callers have to check it, while setValue()
    // on the tile must still be accepted.
    wxPieProgressStats plain(nullptr, false, "T", "S", Qt::green, Qt::gray, Qt::black);
    EXPECT_EQ(plain.donut(), nullptr);
    plain.setValue(0.5f); // no donut: nothing to pass it to
}

TEST(Progress, BarShowsItsText)
{
    wxProgressBar bar;
    EXPECT_TRUE(bar.isTextVisible());
    // The widget itself sets only the text colour. The rest of the bar's look comes from the
    // application's style sheet, which the next test reads.
    EXPECT_EQ(bar.styleSheet(), "QProgressBar {color: white}");
}

TEST(Progress, BarRulesAreInTheResources)
{
    // The sheet is read from the compiled-in resources, so this fails when the file is left out of
    // them as well as when the rules are changed.
    QFile sheet(":/Styles/Styles/dark.qss");
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(sheet.readAll());
    EXPECT_TRUE(text.contains("background-color: rgba(86, 88, 91,255);"));
    EXPECT_TRUE(text.contains("QProgressBar::chunk"));
}
