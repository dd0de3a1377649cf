/*
 * Paints progress as a styled bar, a small arc, a ring, a donut and a statistics tile. The arc and
 * the ring share one scheme: a busy flag says that the animation is wanted, and runTimer lets the
 * timer run only if the widget is visible too, so show and hide events call it again. Setting a
 * value ends the busy state. Arc angles follow QPainter: sixteenths of a degree, 0 at three
 * o'clock, positive counterclockwise.
 */
#include "widgets/wxProgress.h"

#include "core/Fonts.h"

#include <QConicalGradient>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>
#include <QtGlobal>

namespace oxel_gui {

namespace {
constexpr int kFullCircle = 5760; // 360 degrees in sixteenths
}

// ---- wxProgressBar

wxProgressBar::wxProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(true);
    setStyleSheet("QProgressBar {color: white}");
}

// ---- wxProgressChart

wxProgressChart::wxProgressChart(int side, QWidget* parent) : QWidget(parent)
{
    setFixedSize(side, side);
    InterFontProvider* fonts = loadInterFonts();
    m_label = new QLabel("0%", this);
    m_label->setProperty("color", QStringLiteral("gray"));
    // The font grows with the chart: a side of 60 gives 10.8, cut to 10.
    m_label->setFont(fonts->interFontFamily(QFont::Normal, static_cast<int>(side * 0.18)));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_label, 0, 0, Qt::AlignCenter);

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // One degree clockwise per tick, so a turn takes 360 ticks of 20 ms, or 7.2 s. The angle
        // may run below zero, which drawArc accepts; setValue and stopBusy reset it.
        m_startAngle -= 16;
        update();
    });
}

bool wxProgressChart::isAnimating() const
{
    return m_timer->isActive();
}

// A hidden spinner keeps no timer: it would wake the GUI thread 50 times a
// second for nothing.
void wxProgressChart::runTimer(bool visible)
{
    if (m_busy && visible) {
        // Starting an active timer again would restart its interval, so a running one is left
        // alone.
        if (!m_timer->isActive())
            m_timer->start(20);
    } else {
        m_timer->stop();
    }
}

void wxProgressChart::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    runTimer(true);
}

void wxProgressChart::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Passes the state instead of asking isVisible(), which stays true when the window system
    // hides a window, as on minimising.
    runTimer(false);
}

void wxProgressChart::setValue(double fraction)
{
    m_startAngle = 90;
    m_label->show();
    m_busy = false;
    m_timer->stop();
    // Out-of-range input is clamped, so 1.2 reads 100% and draws the full 5760.
    fraction = qBound(0.0, fraction, 1.0);
    // Through single precision, so 0.29 reads 29% and not 28%.
    const int percent = static_cast<int>(static_cast<float>(fraction * 100.0));
    m_label->setText(QString("%1%").arg(percent));
    // A quarter, 0.25, gives 1440 sixteenths, or 90 degrees.
    m_spanAngle = static_cast<int>(fraction * 360.0 * 16.0);
    update();
}

void wxProgressChart::startBusy()
{
    // 240 degrees clockwise; the gap of 120 degrees is what makes the turning visible.
    m_spanAngle = -3840;
    m_label->hide();
    m_busy = true;
    // On a hidden chart this starts nothing; showEvent starts the timer later because m_busy is
    // already set.
    runTimer(isVisible());
}

void wxProgressChart::stopBusy()
{
    m_startAngle = 90;
    m_label->show();
    m_busy = false;
    m_timer->stop();
}

void wxProgressChart::stopBusyAndHide()
{
    stopBusy();
    hide();
}

QRect wxProgressChart::arcRect() const
{
    // The margin leaves room for the pen, which lies half outside its path: a side of 40 gives an
    // arc square of 34.
    QRect r(0, 0, static_cast<int>(width() * 0.85), static_cast<int>(height() * 0.85));
    r.moveCenter(rect().center());
    return r;
}

void wxProgressChart::paintEvent(QPaintEvent* event)
{
    {
        // The enclosing block ends this painter before the base class's paintEvent runs, as a
        // widget takes one active painter at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(m_color), 2));
        if (m_spanAngle != 0)
            painter.drawArc(arcRect(), m_startAngle, m_spanAngle);
        painter.setPen(Qt::NoPen);
    }
    QWidget::paintEvent(event);
}

// ---- wxPieProgress

wxPieProgress::wxPieProgress(QWidget* parent, QSize size) : QWidget(parent)
{
    // Must come before the radii, which are taken from width(): 80 px gives 40 and 20. A later
    // resize does not recompute them.
    resize(size);
    m_outerRadius = static_cast<int>(static_cast<float>(width()) * 0.5f);
    m_innerRadius = static_cast<int>(static_cast<float>(m_outerRadius) * 0.5f);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // 0.4 degrees every 10 ms makes a turn in about 9 s.
        m_busyAngle += 0.4f;
        if (m_busyAngle > 360.0f)
            m_busyAngle = 0.0f;
        update();
    });
}

void wxPieProgress::setBusy(bool busy)
{
    // m_value is left alone, so the old percentage counts again once busy is switched off.
    m_busy = busy;
    runTimer(isVisible());
}

bool wxPieProgress::isAnimating() const
{
    return m_timer->isActive();
}

void wxPieProgress::runTimer(bool visible)
{
    if (m_busy && visible) {
        if (!m_timer->isActive())
            m_timer->start(10);
    } else {
        m_timer->stop();
    }
}

void wxPieProgress::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    runTimer(true);
}

void wxPieProgress::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    runTimer(false);
}

void wxPieProgress::setValue(float fraction)
{
    m_busy = false;
    m_timer->stop();
    m_value = fraction * 100.0f;
    // The signal goes out while m_value still holds the final value; then the call with 0 starts
    // the ring again. A directly connected slot that calls setComplete() is therefore overwritten
    // by that reset. A negative fraction takes the same path.
    if (m_value >= 100.0f || m_value < 0.0f) {
        emit reachedHundredPercent();
        setValue(0.0f);
        return;
    }
    update();
}

void wxPieProgress::setComplete()
{
    m_busy = false;
    m_timer->stop();
    // Set directly, since going through setValue would reset the ring. spanAngle() then gives 100
    // * 3.6 * 16 = 5760, and no track is left to draw.
    m_value = 100.0f;
    update();
}

void wxPieProgress::setInnerRadius(int radius)
{
    // A radius beyond the outer one is cut to leave a ring 1 px thick: 50 with an outer radius of
    // 40 becomes 39.
    m_innerRadius = radius > m_outerRadius ? m_outerRadius - 1 : radius;
    update();
}

int wxPieProgress::startAngle() const
{
    return m_busy ? static_cast<int>(m_busyAngle * 16.0f) : 0;
}

int wxPieProgress::spanAngle() const
{
    // While busy the arc has a fixed length of 144 degrees, whatever the value; otherwise 25
    // percent gives 1440.
    return m_busy ? 2304 : static_cast<int>(m_value * 3.6 * 16.0);
}

QString wxPieProgress::text() const
{
    // The percentage is cut, not rounded: 99.9 reads 99%.
    if (m_value > 0.0f && !m_busy)
        return QString::number(static_cast<int>(m_value)) + "%";
    return QString();
}

void wxPieProgress::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int thickness = m_outerRadius - m_innerRadius;
        const QRect r = rect();
        // A pen is centred on its path, so the path moves in by half the thickness to keep the
        // band inside the widget: 80 px with radii 40 and 20 gives a 60 px square at offset 10.
        const QRect ring(r.left() + thickness / 2, r.top() + thickness / 2, r.width() - thickness,
                         r.height() - thickness);

        // The shading turns four times as fast as the arc, whose start is m_busyAngle itself;
        // after 360 degrees both are back at their beginning, so the reset shows no jump.
        QConicalGradient gradient(QRectF(ring).center(), m_busyAngle * 4.0);
        gradient.setColorAt(1, QColor(67, 189, 67));
        gradient.setColorAt(0, QColor(40, 40, 40));

        const QPen progressPen(QBrush(QColor(67, 189, 67)), thickness, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        const QPen trackPen(QBrush(QColor(40, 40, 40)), thickness - 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        const QPen busyPen(QBrush(gradient), thickness - 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

        const int start = startAngle();
        const int span = spanAngle();
        painter.setPen(trackPen);
        // The track covers only what the arc leaves free, and goes first so that the arc's round
        // ends lie over it.
        painter.drawArc(ring, start + span, kFullCircle - span);
        painter.setPen(m_busy ? busyPen : progressPen);
        painter.drawArc(ring, start, span);

        const QString label = text();
        if (!label.isEmpty()) {
            painter.setPen(Qt::white);
            QFont font(QStringLiteral("Inter"));
            font.setPointSize(m_textPointSize);
            painter.setFont(font);
            painter.drawText(r, Qt::AlignCenter, label);
        }
    }
    QWidget::paintEvent(event);
}

// ---- wxDonut

wxDonut::wxDonut(QColor valueColor, QColor trackColor, QColor holeColor, QWidget* parent)
    : QWidget(parent), m_valueColor(valueColor), m_trackColor(trackColor), m_holeColor(holeColor)
{
    QPalette pal = palette();
    // The widget's own background takes the hole's colour, so the corners outside the circle match
    // the middle.
    pal.setColor(QPalette::All, QPalette::Window, holeColor);
    setPalette(pal);
    setAutoFillBackground(true);
}

void wxDonut::setValue(double fraction)
{
    m_value = fraction;
    repaint();
    update();
}

QRectF wxDonut::outerRect() const
{
    const double s = qMin(width(), height());
    // The largest square that fits, at the top left and not centred: 100 x 60 gives 60 x 60 at (0,
    // 0).
    return QRectF(0, 0, s, s);
}

QRectF wxDonut::innerRect() const
{
    const double s = qMin(width(), height());
    // For that square the hole is 48 wide at (6, 6), which leaves a ring 6 px thick.
    return QRectF(0.1 * s, 0.1 * s, 0.8 * s, 0.8 * s);
}

void wxDonut::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The order makes the ring: full track, the value's slice over it, then the hole over the
    // middle of both.
    painter.setBrush(m_trackColor);
    painter.drawPie(outerRect(), 16, kFullCircle);
    painter.setBrush(m_valueColor);
    painter.drawPie(outerRect(), 16, static_cast<int>(m_value * 360.0 * 16.0));
    painter.setBrush(m_holeColor);
    painter.drawPie(innerRect(), 16, kFullCircle);
}

// ---- wxPieProgressStats

wxPieProgressStats::wxPieProgressStats(QWidget* parent, bool withDonut, const QString& title,
                                       const QString& subtitle, QColor color1, QColor color2, QColor color3)
    : QWidget(parent), m_hasDonut(withDonut)
{
    m_layout = new QHBoxLayout(this);
    // Without a donut m_donut stays null, so code that calls donut() must expect that.
    if (withDonut) {
        m_donut = new wxDonut(color1, color2, color3);
        m_donut->setValue(0);
        m_layout->addWidget(m_donut);
    }
    InterFontProvider* fonts = loadInterFonts();
    const QString sheet = "color: white; background-color: rgb(26, 29, 33);";
    m_title = new QLabel(title);
    m_title->setFont(fonts->interFontFamily(QFont::Bold, 8));
    m_title->setStyleSheet(sheet);
    m_title->setMaximumHeight(40);
    m_value = new QLabel("0");
    m_value->setFont(fonts->interFontFamily(QFont::Bold, 24));
    m_value->setStyleSheet(sheet);
    m_value->setMaximumHeight(40);
    m_subtitle = new QLabel(subtitle);
    m_subtitle->setFont(fonts->interFontFamily(QFont::Normal, 10));
    m_subtitle->setStyleSheet("color: rgb(99, 99, 99); background-color: rgb(26, 29, 33);");
    m_subtitle->setMaximumHeight(40);

    m_textLayout = new QVBoxLayout;
    // This stretch and the one after the subtitle keep the three lines together at mid-height.
    m_textLayout->addStretch();
    m_textLayout->addWidget(m_title);
    m_textLayout->addWidget(m_value);
    m_textLayout->addWidget(m_subtitle);
    m_textLayout->addStretch();
    m_layout->addLayout(m_textLayout);
}

void wxPieProgressStats::setValue(float fraction)
{
    // Moves the donut only; the number beside it changes through setValueText.
    if (m_hasDonut)
        m_donut->setValue(fraction);
}

void wxPieProgressStats::setValueText(const QString& text)
{
    m_value->setText(text);
}

} // namespace oxel_gui
