/*
 * Assembles a styled Qwt plot with a grid, two empty curves and a mouse tracker, and returns plain
 * pointers to the parts a screen needs later. The plot owns what is attached to it, and the picker
 * is a child of its canvas, so the pointers are valid just as long as the plot lives and must not
 * be deleted separately. The curves get their samples from the caller.
 */
#include "training/plot/TrainingCurvePlot.h"
#include "training/plot/TrainingPlotPicker.h"

#include "core/Fonts.h"

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_layout.h>
#include <qwt_scale_draw.h>
#include <qwt_text.h>

#include <QPen>

// Colour and font set on the text itself take precedence over those of the axis it is shown on.
QwtText trainingPlotAxisText(const QString& text)
{
    QwtText t(text);
    t.setColor(QColor(QStringLiteral("#e0e0e0")));
    t.setFont(loadInterFonts()->interFontFamily(57, 9));
    return t;
}

void setTrainingPlotTopTitle(QwtPlot* plot, const QString& title)
{
    QwtText text = trainingPlotAxisText(title);
    text.setRenderFlags(Qt::AlignLeft | Qt::AlignVCenter);
    plot->setAxisTitle(QwtPlot::xTop, text);
}

TrainingCurvePlot makeTrainingCurvePlot(QWidget* parent, const TrainingCurvePlotSpec& spec)
{
    TrainingCurvePlot result;
    auto* plot = new QwtPlot(parent);
    result.plot = plot;
    plot->setObjectName(QString::fromLatin1(spec.objectName));
    plot->setTitle(QString());
    plot->setStyleSheet(spec.styleSheet);
    // Changes to attached items, such as new curve samples, redraw the plot without an explicit
    // replot call.
    plot->setAutoReplot(true);
    plot->setCanvasBackground(QBrush(QColor(QStringLiteral("#1a1d21"))));
    // The picker draws its own line at the cursor, so the pointer would only cover it.
    plot->canvas()->setCursor(Qt::BlankCursor);
    const QFont axisFont = loadInterFonts()->interFontFamily(57, 9);
    plot->setAxisFont(QwtPlot::yLeft, axisFont);
    plot->setAxisFont(QwtPlot::xBottom, axisFont);
    plot->setAxisTitle(QwtPlot::yLeft, trainingPlotAxisText(spec.leftTitle));
    plot->setAxisTitle(QwtPlot::xBottom, trainingPlotAxisText(QStringLiteral("Epoch")));
    // Qwt leaves the top axis off by default. It is switched on just to carry the title, which is
    // why its ticks, backbone and labels are disabled below.
    plot->enableAxis(QwtPlot::xTop);
    setTrainingPlotTopTitle(plot, spec.topTitle);
    QwtScaleDraw* topDraw = plot->axisScaleDraw(QwtPlot::xTop);
    topDraw->enableComponent(QwtAbstractScaleDraw::Ticks, false);
    topDraw->enableComponent(QwtAbstractScaleDraw::Backbone, false);
    topDraw->enableComponent(QwtAbstractScaleDraw::Labels, false);
    for (int axis : {int(QwtPlot::yLeft), int(QwtPlot::xBottom)}) {
        plot->axisScaleDraw(axis)->enableComponent(QwtAbstractScaleDraw::Ticks, false);
        plot->axisScaleDraw(axis)->enableComponent(QwtAbstractScaleDraw::Backbone, false);
    }
    plot->plotLayout()->setCanvasMargin(25, QwtPlot::yLeft);
    plot->plotLayout()->setCanvasMargin(10, QwtPlot::xBottom);
    plot->plotLayout()->setCanvasMargin(10, QwtPlot::xTop);
    plot->plotLayout()->setCanvasMargin(150, QwtPlot::yRight);
    plot->plotLayout()->setSpacing(0);

    auto* grid = new QwtPlotGrid();
    grid->setPen(QPen(QColor(QStringLiteral("#25282c")), 1, Qt::SolidLine));
    // Attaching hands the grid to the plot, which deletes it on destruction; the same holds for
    // the curves.
    grid->attach(plot);

    auto makeCurve = [plot](const QString& title, const char* colour) {
        auto* curve = new QwtPlotCurve(title);
        curve->setPen(QPen(QColor(QString::fromLatin1(colour)), 2, Qt::SolidLine));
        curve->setStyle(QwtPlotCurve::Lines);
        curve->setRenderHint(QwtPlotItem::RenderAntialiased);
        curve->attach(plot);
        curve->setVisible(true);
        return curve;
    };
    // The order matters: the plot lists items of equal depth as they were attached, so the tracker
    // names Training first and places its box by that curve if it has a segment at the cursor.
    result.training = makeCurve(QStringLiteral("Training"), "#2d9cdb");
    result.validation = makeCurve(QStringLiteral("Validation"), "#43bd43");

    result.picker = new TrainingPlotPicker(plot->canvas());
    result.picker->setLabel(spec.pickerLabel);
    return result;
}
