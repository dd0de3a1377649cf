/*
 * Draws a pie of state shares and a matching legend, both from lists that are tied together by
 * position. Painting, hit testing and the hover box walk the values with the same running angle
 * over the same total, so a change to the start angle or direction has to be made in the three
 * places together. A mouse move over the pie just stores the hovered index and asks for a repaint;
 * the paint handler then works out the box and its text afresh. The legend keeps a rectangle per
 * entry, which drawing and tooltip lookup share.
 */
#include "training/plot/StateDistributionChart.h"

#include <QDebug>
#include <QFontMetrics>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolTip>

#include <cmath>

namespace oxel_train_gui {

namespace {

constexpr double kPi = 3.14159265358979323846;

QFont sizedFont(const QFont& base, int points)
{
    QFont font(base);
    font.setPointSize(points);
    return font;
}

} // namespace

// Empty values are let through the length check on purpose: they are then filled with 1.0 per
// label, so three labels without values become 1, 1, 1 and give slices of 120 degrees. Any other
// difference in length empties both lists and leads to the "No data" text.
TrainingStateDistributionChartWidget::TrainingStateDistributionChartWidget(QStringList labels, QList<double> values,
                                                                           QVector<QColor> colors, QWidget* parent)
    : QWidget(parent), m_labels(std::move(labels)), m_values(std::move(values)), m_colors(std::move(colors))
{
    // Without tracking, Qt sends move events only while a button is held, and hovering would do
    // nothing.
    setMouseTracking(true);
    if (m_labels.size() != m_values.size() && !m_values.isEmpty()) {
        qDebug() << "Warning: Number of labels and values should be the same.";
        m_labels.clear();
        m_values.clear();
    }
    if (m_values.isEmpty())
        for (int i = 0; i < m_labels.size(); ++i)
            m_values << 1.0;
    rebuildCounts();
}

// Unlike the constructor, this does not fill in equal values: labels with an empty value list
// count as a mismatch and clear the chart. The number of colours is not compared, since painting
// falls back to grey for a missing one.
void TrainingStateDistributionChartWidget::setData(const QStringList& labels, const QList<double>& values,
                                                   const QVector<QColor>& colors)
{
    if (labels.size() == values.size()) {
        m_labels = labels;
        m_values = values;
        m_colors = colors;
    } else {
        qDebug() << "Warning: Number of labels and values should be the same.";
        m_labels.clear();
        m_values.clear();
        m_colors.clear();
    }
    // The old index may lie past the end of the new lists, so the hover is dropped until the next
    // mouse move finds a slice again.
    m_hoveredSlice = -1;
    rebuildCounts();
    update();
}

void TrainingStateDistributionChartWidget::rebuildCounts()
{
    m_counts.clear();
    if (m_labels.isEmpty() || m_labels.size() != m_values.size())
        return;
    // The cast cuts the fraction off, so 2.9 is counted as 2. The slices themselves keep using the
    // exact values.
    for (double v : m_values)
        m_counts << static_cast<int>(v);
}

double TrainingStateDistributionChartWidget::total() const
{
    double sum = 0;
    for (double v : m_values)
        sum += v;
    return sum;
}

QRectF TrainingStateDistributionChartWidget::pieRect() const
{
    // The side is 95% of the shorter edge. A widget of 400 x 300 gives a side of 285 at (57.5,
    // 7.5), which leaves a margin for the outline.
    const double side = 0.95 * std::min(width(), height());
    return QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side);
}

// Turns the point into an angle around the centre and looks for the slice whose range holds it.
// Points beyond the radius, an empty list and a total of zero or less give -1, so a stored hover
// index implies a positive total.
int TrainingStateDistributionChartWidget::sliceAt(const QPointF& point) const
{
    const QRectF pie = pieRect();
    const QPointF centre = pie.center();
    const double dx = point.x() - centre.x();
    // Widget y grows downwards; the swapped subtraction makes angles grow counter-clockwise, as
    // drawPie counts them.
    const double dy = centre.y() - point.y();
    if (std::hypot(dx, dy) > pie.width() / 2.0 || m_values.isEmpty())
        return -1;
    const double sum = total();
    if (sum <= 0)
        return -1;
    // atan2 yields -180 to 180 degrees, while the slices run from 0 to 360. A point straight below
    // the centre comes out as -90 and is moved to 270.
    double angle = std::atan2(dy, dx) * 180.0 / kPi;
    if (angle < 0)
        angle += 360.0;
    double start = 0;
    for (int i = 0; i < m_values.size(); ++i) {
        // With the values 1 and 3 the total is 4, so slice 0 covers 0 to 90 degrees and slice 1
        // covers 90 to 360. The start is included and the end is not, so a shared edge belongs to
        // the later slice.
        const double end = start + m_values[i] / sum * 360.0;
        if (angle >= start && angle < end)
            return i;
        start = end;
    }
    return -1;
}

QString TrainingStateDistributionChartWidget::hoverText() const
{
    if (m_hoveredSlice < 0 || m_hoveredSlice >= m_values.size())
        return QString();
    // Both texts go into a single arg call, so a label that itself contains "%2" is not replaced a
    // second time.
    return QStringLiteral("%1: %2")
        .arg(m_labels.value(m_hoveredSlice),
             QString::number(m_values[m_hoveredSlice], 'g', QLocale::FloatingPointShortest));
}

// Centres the box on the middle angle of the hovered slice, then pushes it back inside the pie.
// The divisions by the total need no check here, because sliceAt reports no slice when the total
// is not positive.
QRectF TrainingStateDistributionChartWidget::hoverBox(const QFontMetricsF& metrics) const
{
    const QString text = hoverText();
    if (text.isEmpty())
        return QRectF();
    const double sum = total();
    double start = 0;
    for (int i = 0; i < m_hoveredSlice; ++i)
        start += m_values[i] / sum * 360.0;
    // Multiplying by 180 instead of 360 adds half the slice. With the values 1 and 3 and slice 1
    // hovered, the start is 90 and the middle 90 + 135 = 225 degrees, to the lower left of the
    // centre.
    const double middle = (start + m_values[m_hoveredSlice] / sum * 180.0) * kPi / 180.0;
    const QRectF pie = pieRect();
    const double reach = 0.6 * pie.width() / 2.0;
    const QPointF anchor(pie.center().x() + reach * std::cos(middle), pie.center().y() - reach * std::sin(middle));

    QRectF box = metrics.boundingRect(text).adjusted(-2, -2, 2, 2);
    box.moveCenter(anchor);
    const QRectF inner = pie.adjusted(10, 10, -10, -10);
    // The left and top edges are corrected last, so they win when the box is larger than the inner
    // square.
    if (box.right() > inner.right())
        box.moveRight(inner.right());
    if (box.left() < inner.left())
        box.moveLeft(inner.left());
    if (box.bottom() > inner.bottom())
        box.moveBottom(inner.bottom());
    if (box.top() < inner.top())
        box.moveTop(inner.top());
    return box;
}

void TrainingStateDistributionChartWidget::mouseMoveEvent(QMouseEvent* event)
{
    const int slice = sliceAt(event->localPos());
    // Only a change of slice is worth a repaint.
    if (slice != m_hoveredSlice) {
        m_hoveredSlice = slice;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void TrainingStateDistributionChartWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double sum = total();
    // This also keeps a total of zero away from the divisions below.
    if (m_values.isEmpty() || sum <= 0) {
        painter.setFont(sizedFont(painter.font(), 10));
        painter.setPen(QColor(189, 189, 189));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("No data to display"));
        return;
    }
    const QRectF pie = pieRect();
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    double cumulative = 0;
    for (int i = 0; i < m_values.size(); ++i) {
        const double share = m_values[i] / sum * 360.0;
        // A colour list shorter than the values leaves the remaining slices grey.
        painter.setBrush(m_colors.value(i, QColor(Qt::gray)));
        // drawPie expects sixteenths of a degree, so 90 degrees become 1440. The start is rounded
        // from the running sum rather than added up from rounded shares, which keeps rounding
        // errors from piling up around the circle.
        painter.drawPie(pie, static_cast<int>(std::lround(cumulative * 16)), static_cast<int>(std::lround(share * 16)));
        cumulative += share;
    }
    if (m_hoveredSlice >= 0) {
        painter.setFont(sizedFont(painter.font(), 8));
        // Drawn after the slices so that it lies on top of them, and measured with the font just
        // set, so the box fits the text painted into it.
        const QRectF box = hoverBox(QFontMetricsF(painter.font()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x22, 0x25, 0x2A));
        painter.drawRoundedRect(box, 5, 5);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, hoverText());
    }
}

void TrainingStateDistributionChartWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

TrainingStateDistributionLegendWidget::TrainingStateDistributionLegendWidget(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    // The tooltip takes this style because showText is given this widget.
    setStyleSheet(QStringLiteral(
        "QToolTip { background-color: #22252A; color: #E0E0E0; border: 1px solid #393C36; border-color: #393C36; "
        "border-radius: 5px; padding: 5px; font-size: 14px; }"));
}

// The number of counts is not checked against the labels, as entryText reads a missing count as 0.
void TrainingStateDistributionLegendWidget::setData(const QStringList& labels, const QVector<QColor>& colors,
                                                    const QVector<int>& counts)
{
    if (labels.size() == colors.size()) {
        m_labels = labels;
        m_colors = colors;
        m_counts = counts;
    } else {
        qDebug() << "Warning: Number of labels and colors should be the same.";
        m_labels.clear();
        m_colors.clear();
        m_counts.clear();
    }
    // The rectangles are renewed at once, so a mouse move that comes before the next paint already
    // meets the new entries.
    layoutEntries();
    update();
}

QFont TrainingStateDistributionLegendWidget::entryFont() const
{
    return sizedFont(font(), 10);
}

int TrainingStateDistributionLegendWidget::rowHeight() const
{
    return QFontMetrics(entryFont()).height() + 5;
}

// The count is never cut; the label gets what is left of kTextWidth. If the count takes 30 px, 139
// px remain, and a wider label loses characters from its end until it fits together with the dots.
// When nothing fits, only "..." is returned.
QString TrainingStateDistributionLegendWidget::shortenedLabel(const QString& label, const QString& countText,
                                                              const QFontMetrics& metrics)
{
    const int room = kTextWidth - metrics.horizontalAdvance(countText);
    if (metrics.horizontalAdvance(label) <= room)
        return label;
    QString cut = label;
    while (!cut.isEmpty() && metrics.horizontalAdvance(cut + QStringLiteral("...")) > room)
        cut.chop(1);
    return cut + QStringLiteral("...");
}

QString TrainingStateDistributionLegendWidget::entryText(int index) const
{
    const QString countText = QStringLiteral(" (%1)").arg(m_counts.value(index, 0));
    return shortenedLabel(m_labels.value(index), countText, QFontMetrics(entryFont())) + countText;
}

void TrainingStateDistributionLegendWidget::layoutEntries()
{
    m_itemRects.clear();
    const QFontMetrics metrics(entryFont());
    const int row = rowHeight();
    // The extra 20 px of width cover the swatch and its gap, matching the text offset used in
    // paintEvent. With rows of 20 px, the third entry starts at y = 60.
    for (int i = 0; i < m_labels.size(); ++i)
        m_itemRects << QRect(20, 20 + i * row, metrics.horizontalAdvance(entryText(i)) + 20, row);
}

void TrainingStateDistributionLegendWidget::mouseMoveEvent(QMouseEvent* event)
{
    for (int i = 0; i < m_itemRects.size(); ++i) {
        if (m_itemRects[i].contains(event->pos())) {
            QToolTip::showText(event->globalPos(), m_labels.value(i), this);
            return;
        }
    }
    QToolTip::hideText();
}

void TrainingStateDistributionLegendWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(entryFont());
    // Laying out again picks up a font changed since setData, and gives the loop below a rectangle
    // for each label.
    layoutEntries();
    const int ascent = QFontMetrics(painter.font()).ascent();
    for (int i = 0; i < m_labels.size(); ++i) {
        const QRect& area = m_itemRects[i];
        painter.setPen(Qt::black);
        painter.setBrush(m_colors.value(i));
        painter.drawRect(area.x(), area.y(), 15, 15);
        painter.setPen(Qt::white);
        // drawText takes the baseline as its y, so the ascent is added to start the text at the
        // top of the row.
        painter.drawText(area.x() + 20, area.y() + ascent, entryText(i));
    }
}

// Both branches set height and policy, so a legend that shrinks from many entries to few goes back
// to the minimum. Twelve entries give 324 px. The 27 px are independent of rowHeight, so a change
// to the entry font or row gap calls for a look here too.
void fitLegendHeight(QWidget* legend, QScrollArea* scroll, int entries, int minimumHeight)
{
    if (entries <= 10) {
        legend->setFixedHeight(minimumHeight);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        legend->setFixedHeight(27 * entries);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
}

} // namespace oxel_train_gui
