/*
 * Checks how a plot picker turns a cursor position into a curve segment, an HTML text, a tracker
 * box and a drawn cursor line with dots. The first two tests pass plot coordinates straight to the
 * picker. The later ones use a plot with fixed scales: curves are attached, the layout is forced,
 * a mouse move is sent to the canvas, and only then is the box, mask or drawing read, because
 * these follow the tracked pixel.
 */
#include "training/plot/TrainingPlotPicker.h"

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_text.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <gtest/gtest.h>

namespace {

// Attaching hands the curve to the plot, which by Qwt's default deletes its items with itself, so
// the returned pointer is valid only while the plot lives.
QwtPlotCurve* curveOf(QwtPlot& plot, const QString& title, const QColor& colour, const QVector<QPointF>& points)
{
    auto* curve = new QwtPlotCurve(title);
    curve->setPen(QPen(colour, 2));
    curve->setSamples(points);
    curve->attach(&plot);
    return curve;
}

TEST(TrainingPlotPicker, SegmentAroundTheCursor)
{
    QwtPlot plot;
    QwtPlotCurve* single = curveOf(plot, "one", Qt::red, {{1, 1}});
    QwtPlotCurve* curve = curveOf(plot, "c", Qt::red, {{10, 1}, {11, 2}, {12, 4}});
    EXPECT_TRUE(TrainingPlotPicker::segmentAt(single, 1).isNull());
    // At a sample shared by two segments the later one wins: x = 11 gives 11 to 12. The last
    // sample has no later segment, so x = 12 falls back to 11 to 12. Outside 10 to 12 the line is
    // null, and x1 and x2 are then just fillers.
    const struct
    {
        double x;
        bool null;
        double x1, x2;
    } cases[] = {{9.5, true, 0, 0},  {12.5, true, 0, 0}, {10, false, 10, 11},
                 {11.5, false, 11, 12}, {12, false, 11, 12}, {11, false, 11, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        const QLineF s = TrainingPlotPicker::segmentAt(curve, c.x);
        EXPECT_EQ(s.isNull(), c.null);
        if (!c.null) {
            EXPECT_EQ(s.x1(), c.x1);
            EXPECT_EQ(s.x2(), c.x2);
        }
    }
}

TEST(TrainingPlotPicker, TrackerTextNamesEpochAndCurves)
{
    QwtPlot plot;
    curveOf(plot, "Train", QColor("#ff0000"), {{11, 1.0}, {12, 2.0}});
    QwtPlotCurve* val = curveOf(plot, "Val", QColor("#0000ff"), {{11, 0.5}, {12, 0.7}});
    curveOf(plot, "Lonely", QColor("#00ff00"), {{11, 9}});
    TrainingPlotPicker picker(plot.canvas());
    picker.setLabel("loss");

    const QString html = picker.trackerTextF(QPointF(11.5, 0)).text();
    // The values are interpolated at 11.5: Train is halfway from 1.0 to 2.0, so 1.5, and Val
    // halfway from 0.5 to 0.7, so 0.6. The epoch heading reads 12. "Lonely" is left out because
    // one sample makes no segment.
    const QString expected =
        "<br><font color=black size=4> &nbsp;&nbsp;&nbsp;12</font><br><br>"
        "<font color=#ff0000>&nbsp;&nbsp;&nbsp;Train &emsp; 1.5</font>"
        "<font color=lightgray size=3> loss</font><br><br>"
        "<font color=#0000ff>&nbsp;&nbsp;&nbsp;Val &emsp; 0.6</font>"
        "<font color=lightgray size=3> loss</font><br>";
    EXPECT_EQ(html, expected);

    val->setVisible(false);
    EXPECT_FALSE(picker.trackerTextF(QPointF(11.5, 0)).text().contains("Val"));
    EXPECT_TRUE(picker.trackerTextF(QPointF(20, 0)).text().isEmpty()) << "right of every curve";

    // Without a label the trailing font element stays and holds a single space.
    picker.setLabel(QString());
    EXPECT_TRUE(picker.trackerTextF(QPointF(11.5, 0)).text().endsWith("<font color=lightgray size=3> </font><br>"));
}

// A plot with fixed scales, laid out at a known size, and its picker.
struct PickedPlot
{
    QwtPlot plot;
    TrainingPlotPicker* picker = nullptr;

    // setAxisScale turns autoscaling off, so attaching curves later does not change the ranges
    // that pixel() maps from.
    PickedPlot()
    {
        plot.setAxisScale(QwtPlot::xBottom, 0, 100);
        plot.setAxisScale(QwtPlot::yLeft, 0, 1);
        plot.resize(900, 400);
        plot.show();
        picker = new TrainingPlotPicker(plot.canvas());
    }
    // Call this after attaching curves and before pixel() or width(), which read the scale maps
    // and canvas geometry that these two calls bring up to date.
    void layOut()
    {
        plot.replot();
        plot.updateLayout();
    }
    // Canvas pixel of a plot point.
    QPoint pixel(double x, double y) const
    {
        return QPoint(qRound(plot.canvasMap(QwtPlot::xBottom).transform(x)),
                      qRound(plot.canvasMap(QwtPlot::yLeft).transform(y)));
    }
    // sendEvent delivers at once, so the picker has handled the position when this returns.
    void moveTo(const QPoint& at)
    {
        QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(plot.canvas(), &move);
    }
    int width() const { return plot.canvas()->width(); }
};

TEST(TrainingPlotPicker, TrackerBoxPlacement)
{
    PickedPlot p;
    curveOf(p.plot, "Train", Qt::red, {{0, 0.5}, {50, 0.5}, {100, 0.98}});
    p.layOut();

    const struct
    {
        const char* name;
        double x;
        bool nearRight;
        bool nearTop;
    } cases[] = {{"middle", 30, false, false}, {"right edge", 99.5, true, true}, {"left half", 10, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Follows the curve's two pieces: flat at 0.5 up to x = 50, then rising by 0.48 over 50.
        // At x = 99.5 this gives 0.5 + 49.5 * 0.48 / 50 = 0.9752, close to the top.
        const double y = c.x <= 50 ? 0.5 : 0.5 + (c.x - 50) * 0.48 / 50;
        const QPoint at = p.pixel(c.x, y);
        p.moveTo(at);
        // The qualified call bypasses the override and gives Qwt's own box as the reference.
        const QRect base = p.picker->QwtPlotPicker::trackerRect(QFont());
        const QRect box = p.picker->trackerRect(QFont());
        ASSERT_FALSE(base.isEmpty());
        EXPECT_EQ(box.width(), 200);
        if (c.nearRight)
            EXPECT_EQ(box.left(), p.width() - 210) << "starts 220 px before the edge, then 10 px right";
        else
            EXPECT_EQ(box.left(), base.left() + 10);
        EXPECT_EQ(box.height(), base.height());
        if (c.nearTop)
            EXPECT_GT(box.top(), 0) << "stays below the top edge";
        else
            EXPECT_EQ(box.bottom(), at.y()) << "ends at the point on the curve";
    }

    p.moveTo(p.pixel(30, 0.5));
    // The mask runs from 12 px left of the cursor to 8 px right of it, so its middle lies 2 px
    // left of the cursor, where the cursor line is drawn.
    EXPECT_EQ(p.picker->rubberBandMask().boundingRect(),
              QRect(p.pixel(30, 0.5).x() - 12, 0, 20, p.plot.canvas()->height()));
}

TEST(TrainingPlotPicker, NoCurvesOrNoTextKeepsTheBaseBox)
{
    PickedPlot p;
    p.layOut();
    p.moveTo(p.pixel(30, 0.5));
    EXPECT_TRUE(p.picker->trackerRect(QFont()).isEmpty()) << "no curves, no text";

    curveOf(p.plot, "Train", Qt::red, {{40, 0.5}, {60, 0.5}});
    p.layOut();
    p.moveTo(p.pixel(10, 0.5));
    EXPECT_TRUE(p.picker->trackerRect(QFont()).isEmpty()) << "cursor left of the only curve";
}

TEST(TrainingPlotPicker, DotsOnlyOnVisibleCurvesWithASegment)
{
    PickedPlot p;
    curveOf(p.plot, "Shown", QColor("#ff0000"), {{0, 0.8}, {100, 0.8}});
    QwtPlotCurve* hidden = curveOf(p.plot, "Hidden", QColor("#00ff00"), {{0, 0.5}, {100, 0.5}});
    hidden->setVisible(false);
    curveOf(p.plot, "Single", QColor("#0000ff"), {{50, 0.2}});
    p.layOut();
    const QPoint cursor = p.pixel(50, 0.4);
    p.moveTo(cursor);

    QImage image(p.plot.canvas()->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        p.picker->drawRubberBand(&painter);
    }
    const int lineX = cursor.x() - 2;
    // Reads the pixel at a curve's height, dx pixels from the cursor line. The cursor itself is at
    // 0.4, so a dot found at 0.8 follows the curve and not the mouse.
    const auto at = [&](double y, int dx) { return image.pixelColor(lineX + dx, p.pixel(50, y).y()); };

    EXPECT_GT(image.pixelColor(lineX, p.plot.canvas()->height() / 2).lightness(), 150) << "cursor line";
    EXPECT_EQ(at(0.8, 4), QColor(Qt::white)) << "white fill of the dot";
    EXPECT_GT(at(0.8, -5).red(), 150) << "ring in the curve's colour";
    EXPECT_EQ(at(0.5, 4), QColor(Qt::black)) << "no dot on a hidden curve";
    EXPECT_EQ(at(0.2, 4), QColor(Qt::black)) << "no dot on a single sample";
}

} // namespace
