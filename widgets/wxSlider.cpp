/*
 * Paints a slider in three layers: the style's groove, then the tick marks, then a round handle on
 * top. The style supplies the groove and handle rectangles, so the drawing follows the current
 * value and the style's metrics. The static tickValues() does the arithmetic, and the member
 * version feeds it the slider's own range.
 */
#include "widgets/wxSlider.h"

#include <QPainter>
#include <QStyleOptionSlider>

namespace oxel_gui {

wxSlider::wxSlider(QWidget* parent, bool horizontal)
    : QSlider(horizontal ? Qt::Horizontal : Qt::Vertical, parent)
{
}

QVector<int> wxSlider::tickValues(int minimum, int maximum, int interval)
{
    QVector<int> values;
    // An interval of 0 is QSlider's default; it gives no marks and must not reach the division.
    if (interval <= 0)
        return values;
    // For 0 to 100 with interval 25, n is 4 and k runs from 1 to 3: 25, 50 and 75.
    const int n = (maximum - minimum) / interval;
    for (int k = 1; k < n; ++k)
        values.append(minimum + k * interval);
    return values;
}

QVector<int> wxSlider::tickValues() const
{
    if (tickPosition() != QSlider::TicksBelow)
        return {};
    return tickValues(minimum(), maximum(), tickInterval());
}

void wxSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionSlider opt;
    initStyleOption(&opt);

    // A copy limited to the groove keeps the style from drawing its own handle and ticks; opt
    // stays whole for the rectangle queries.
    QStyleOptionSlider grooveOnly = opt;
    grooveOnly.subControls = QStyle::SC_SliderGroove;
    style()->drawComplexControl(QStyle::CC_Slider, &grooveOnly, &painter, this);

    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QVector<int> ticks = tickValues();
    if (!ticks.isEmpty()) {
        painter.setPen(QPen(QColor(QStringLiteral("#666")), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        const int y1 = groove.center().y() + 2;
        const int y2 = y1 + 4;
        for (int v : ticks) {
            // With range 0 to 100 and a groove 200 wide starting at x 10, value 25 lands at 50 +
            // 10 = 60.
            const int x = QStyle::sliderPositionFromValue(minimum(), maximum(), v, groove.width(), false)
                          + groove.left();
            painter.drawLine(x, y1, x, y2);
        }
    }

    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    // The circle takes the shorter side and is centred: a 20 x 16 handle gives a diameter of 16,
    // moved 2 to the right.
    const int d = qMin(handle.height(), handle.width());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(QStringLiteral("#4FA0D8")), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(QColor(QStringLiteral("#0576B9")));
    painter.drawEllipse(QRect(handle.x() + (handle.width() - d) / 2, handle.y() + (handle.height() - d) / 2, d, d));
}

} // namespace oxel_gui
