#include "training/plot/TrainingPlotPicker.h"

#include "core/Fonts.h"
#include "core/SharedConstants.h"

#include <qwt_picker_machine.h>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_text.h>

#include <QPen>

#include <algorithm>

namespace {

double interpolated(const QLineF& segment, double x)
{
    const double dx = segment.x2() - segment.x1();
    if (dx == 0.0)
        return segment.y2();
    return segment.y1() + (x - segment.x1()) * (segment.y2() - segment.y1()) / dx;
}

} // namespace

TrainingPlotPicker::TrainingPlotPicker(QWidget* canvas)
    : QwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::VLineRubberBand, QwtPicker::AlwaysOn, canvas)
{
    setStateMachine(new QwtPickerTrackerMachine());
    setTrackerPen(QPen(Qt::white));
}

QLineF TrainingPlotPicker::segmentAt(const QwtPlotCurve* curve, double x)
{
    if (!curve)
        return QLineF();
    const size_t size = curve->dataSize();
    if (size < 2)
        return QLineF();
    const QRectF bounds = curve->boundingRect();
    if (bounds.width() <= 0.0 || x < bounds.left() || x > bounds.right())
        return QLineF();

    // First sample whose x is greater than x; the samples are ordered by x.
    size_t low = 0;
    size_t high = size;
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (curve->sample(mid).x() > x)
            high = mid;
        else
            low = mid + 1;
    }
    size_t n = low;
    if (n == size) {
        if (curve->sample(size - 1).x() != x)
            return QLineF();
        n = size - 1;
    }
    if (n == 0)
        return QLineF();
    return QLineF(curve->sample(n - 1), curve->sample(n));
}

QString TrainingPlotPicker::curveTrackerLine(const QwtPlotCurve* curve, const QPointF& position)
{
    if (!curve || !curve->isVisible())
        return QString();
    const QLineF segment = segmentAt(curve, position.x());
    if (segment.isNull())
        return QString();
    const double value = interpolated(segment, position.x());
    return kTrackerCurveEntry.arg(curve->pen().color().name(), QString::number(value, 'g', 3),
                                  curve->title().text());
}

QwtText TrainingPlotPicker::trackerTextF(const QPointF& position) const
{
    QString html;
    if (const QwtPlot* owner = plot()) {
        for (const QwtPlotItem* item : owner->itemList(QwtPlotItem::Rtti_PlotCurve)) {
            const auto* curve = static_cast<const QwtPlotCurve*>(item);
            const QString line = curveTrackerLine(curve, position);
            if (line.isEmpty())
                continue;
            if (html.isEmpty())
                html += kTrackerHeadingOpen + QString::number(segmentAt(curve, position.x()).x2(), 'g', 6);
            else
                html += kTrackerSeparatorOpen + m_label;
            html += kTrackerLineClose + line;
        }
    }
    if (!html.isEmpty())
        html += kTrackerSeparatorOpen + m_label + kTrackerLastLineClose;

    QwtText text(html, QwtText::RichText);
    text.setColor(Qt::black);
    text.setRenderFlags(Qt::AlignLeft | Qt::AlignVCenter);
    text.setFont(loadInterFonts()->interFontFamily(57, 8));
    return text;
}
