#include "training/plot/TrainingPlotPicker.h"

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_text.h>

#include <QPen>
#include <gtest/gtest.h>

namespace {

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

    picker.setLabel(QString());
    EXPECT_TRUE(picker.trackerTextF(QPointF(11.5, 0)).text().endsWith("<font color=lightgray size=3> </font><br>"));
}

} // namespace
