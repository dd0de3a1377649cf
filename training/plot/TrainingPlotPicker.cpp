/*
 * Finds the value of each curve at the cursor and shows it as circles on a vertical line and as
 * text in a white box. segmentAt is the common base: the circles, the box position and the text
 * all look up the segment under the cursor and interpolate on it. The base class asks trackerTextF
 * for the text, trackerRect builds on the size that results, and drawTracker paints the box behind
 * it. rubberBandMask limits what is repainted, so it has to cover whatever drawRubberBand paints.
 */
#include "training/plot/TrainingPlotPicker.h"

#include "core/Fonts.h"
#include "core/SharedConstants.h"

#include <qwt_picker_machine.h>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_text.h>

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRegion>

#include <algorithm>

namespace {

// Linear interpolation: on a segment from (2, 0.8) to (3, 0.6), x = 2.5 gives 0.7. A vertical
// segment would divide by zero and yields its end value instead.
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
    // This machine follows the pointer without a button press.
    setStateMachine(new QwtPickerTrackerMachine());
    setTrackerPen(QPen(Qt::white));
}

// Binary search for the first sample beyond x, which ends the segment. With samples at 1, 2 and 3,
// x = 2 gives the segment from 2 to 3, so a sample's own x belongs to the segment that starts
// there. The search is valid only for samples ordered by x.
QLineF TrainingPlotPicker::segmentAt(const QwtPlotCurve* curve, double x)
{
    if (!curve)
        return QLineF();
    const size_t size = curve->dataSize();
    if (size < 2)
        return QLineF();
    const QRectF bounds = curve->boundingRect();
    // A curve whose samples share one x has no width and therefore no segment to interpolate on.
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
    // No sample lies beyond x. The last sample has no segment starting at it, so an exact hit uses
    // the one that ends there: with samples at 1, 2 and 3, x = 3 gives 2 to 3.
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
    // The value is taken between the samples and shown with three significant digits, so 0.71234
    // reads 0.712.
    const double value = interpolated(segment, position.x());
    return kTrackerCurveEntry.arg(curve->pen().color().name(), QString::number(value, 'g', 3),
                                  curve->title().text());
}

void TrainingPlotPicker::drawRubberBand(QPainter* painter) const
{
    const QWidget* canvas = parentWidget();
    if (!canvas)
        return;
    const QPoint tracker = trackerPosition();
    const double x = tracker.x();
    const double h = canvas->height();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(Qt::white, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(x - 2, 5, 1, h - 12));

    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::white);
    // The triangle is 10 px wide and starts at x - 6.5, so its tip at x - 1.5 meets the middle of
    // the line, which spans x - 2 to x - 1.
    const QRectF top(x - 6.5, 2, 10, 7);
    painter->drawPolygon(QPolygonF({top.topLeft(), top.topRight(), QPointF(top.center().x(), top.bottom())}));
    const QRectF bottom(x - 6.5, h - 10, 10, 7);
    painter->drawPolygon(
        QPolygonF({QPointF(bottom.center().x(), bottom.top()), bottom.bottomRight(), bottom.bottomLeft()}));

    if (const QwtPlot* owner = plot()) {
        // The line is painted 2 px left of the tracker position, so the curves are read there too
        // and the circles sit on the line.
        const QPointF position = invTransform(QPoint(tracker.x() - 2, tracker.y()));
        for (const QwtPlotItem* item : owner->itemList(QwtPlotItem::Rtti_PlotCurve)) {
            const auto* curve = static_cast<const QwtPlotCurve*>(item);
            // An empty line means a hidden curve or no segment, so the segment fetched next is not
            // null.
            if (curveTrackerLine(curve, position).isEmpty())
                continue;
            const QLineF segment = segmentAt(curve, position.x());
            const QPoint p = transform(QPointF(position.x(), interpolated(segment, position.x())));
            painter->setPen(QPen(curve->pen().color(), 2));
            painter->setBrush(Qt::white);
            painter->drawEllipse(QRectF(p.x() - 5, p.y() - 6, 12, 12));
        }
    }
    painter->restore();
}

void TrainingPlotPicker::drawTracker(QPainter* painter) const
{
    // The default font does not affect the size, because trackerTextF sets a font on the text
    // itself.
    const QRect box = trackerRect(QFont());
    if (!box.isEmpty()) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(Qt::white, 2));
        painter->setBrush(Qt::white);
        painter->drawRoundedRect(box, 4, 4);
        painter->restore();
    }
    QwtPlotPicker::drawTracker(painter);
}

QRegion TrainingPlotPicker::rubberBandMask() const
{
    // Only the strip around the cursor line is redrawn while the pointer moves.
    const QWidget* canvas = parentWidget();
    // With the tracker at x = 100 the strip runs from 88 to 107. The circles with their outline
    // reach from about 92 to 106; wider marks would need a wider strip, or traces of them would
    // stay behind.
    return QRegion(QRect(trackerPosition().x() - 12, 0, 20, canvas ? canvas->height() : 0));
}

// Starts from the box of the base class and moves it beside the first curve that has a segment at
// the cursor; later curves do not influence it.
QRect TrainingPlotPicker::trackerRect(const QFont& font) const
{
    QRect box = QwtPlotPicker::trackerRect(font);
    const QwtPlot* owner = plot();
    const QWidget* canvas = parentWidget();
    // No text, no box: an empty white box would float beside the curves.
    if (box.isEmpty() || !owner || !canvas)
        return box;
    const QwtPlotItemList curves = owner->itemList(QwtPlotItem::Rtti_PlotCurve);
    if (curves.isEmpty())
        return box;

    const QPointF position = invTransform(trackerPosition());
    for (const QwtPlotItem* item : curves) {
        const auto* curve = static_cast<const QwtPlotCurve*>(item);
        const QLineF segment = segmentAt(curve, position.x());
        if (segment.isNull())
            continue;
        const QPoint p = transform(QPointF(position.x(), interpolated(segment, position.x())));
        // The box normally ends at the height of the curve point. Near the top it would stick out:
        // for a 40 px box and a point at y = 30 the bottom is set to 44 instead, just below the
        // canvas edge.
        if (p.y() + 4 <= box.height())
            box.moveBottom(box.height() + 4);
        else
            box.moveBottom(p.y());
        // In a canvas of 600 px a box starting at 400 is moved to 380, and after the shift below
        // it spans 390 to 589.
        if (box.left() + 210 >= canvas->width())
            box.moveLeft(canvas->width() - 220);
        break;
    }
    box.setWidth(210);
    // setLeft moves just the left edge, so the final width is 200 px, with a gap of 10 px to the
    // cursor side. The fixed width keeps the box from changing size with the digits.
    box.setLeft(box.left() + 10);
    return box;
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
            // The heading shows the x of the sample that ends the segment, so between epochs 3 and
            // 4 it reads 4 while the values are interpolated at the cursor. The unit word of a
            // curve is written when the next curve begins, which is why the first one gets the
            // heading instead.
            if (html.isEmpty())
                html += kTrackerHeadingOpen + QString::number(segmentAt(curve, position.x()).x2(), 'g', 6);
            else
                html += kTrackerSeparatorOpen + m_label;
            html += kTrackerLineClose + line;
        }
    }
    // The last curve has no successor to write its unit word, so that is done here. Without curves
    // the text stays empty and no box is drawn.
    if (!html.isEmpty())
        html += kTrackerSeparatorOpen + m_label + kTrackerLastLineClose;

    QwtText text(html, QwtText::RichText);
    text.setColor(Qt::black);
    text.setRenderFlags(Qt::AlignLeft | Qt::AlignVCenter);
    text.setFont(loadInterFonts()->interFontFamily(57, 8));
    return text;
}
