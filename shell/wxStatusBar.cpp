/*
 * Shows the server's health, the progress and a status text in a layout on the left, and paints
 * the user's name and host by hand on the right. The left side changes through the slots. The
 * ring's visibility is shared between setLoadingMode, setPercentage and a one-shot timer, so a
 * change to one has to be checked against the other two. The right side is read from the global
 * settings and login state at each paint, so a new name or host appears with the next repaint.
 */
#include "shell/wxStatusBar.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>

#include "core/Fonts.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxImage.h"
#include "widgets/wxProgress.h"

namespace oxel_gui {

namespace {

// Both the measuring in rightTexts and the drawing in paintEvent use this font; with two different
// ones the computed positions would not fit the text. The pixel size replaces the size asked of
// the font provider.
QFont rightTextFont()
{
    QFont font = loadInterFonts()->interFontFamily(50, 10);
    font.setPixelSize(14);
    return font;
}

} // namespace

wxStatusBar::wxStatusBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("statusBar"));
    setFixedHeight(72);

    m_layout = new QHBoxLayout(this);
    m_layout->setSpacing(20);

    // The pixmap is borrowed from the registry and dereferenced at once, so the registry must have
    // it ready before the bar is built.
    m_healthPixmap = IconRegistry::instance()->checkCircleGreenPixmap();
    m_healthIcon = new wxImage(this, *m_healthPixmap, 24, 24);
    m_healthIcon->setObjectName(QStringLiteral("healthIcon"));
    m_healthIcon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_progress = new wxPieProgress(this, QSize(50, 50));
    m_progress->setObjectName(QStringLiteral("progressRing"));
    m_progress->setFixedSize(50, 50);
    m_progress->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_progress->setInnerRadius(20);
    m_progress->setValue(0.0f);
    // Shown only while something runs; its place stays, so the status text
    // does not move when it comes and goes.
    QSizePolicy ringPolicy = m_progress->sizePolicy();
    ringPolicy.setRetainSizeWhenHidden(true);
    m_progress->setSizePolicy(ringPolicy);
    m_progress->hide();
    m_completeTimer = new QTimer(this);
    m_completeTimer->setSingleShot(true);
    m_completeTimer->setInterval(kCompleteShownMs);
    connect(m_completeTimer, &QTimer::timeout, this, [this] {
        // The value is cleared as well as the ring hidden, because setLoadingMode(false) keeps the
        // ring on screen while its value is above 0.
        m_progress->setValue(0.0f);
        m_progress->hide();
    });

    m_statusLabel = new QLabel(QStringLiteral("Remote Session"), this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setStyleSheet(QStringLiteral("color: white; font: 8.5pt 'Inter' 500;"));

    m_layout->addSpacing(24);
    m_layout->addWidget(m_healthIcon);
    m_layout->addWidget(m_progress);
    m_layout->addWidget(m_statusLabel);
    m_layout->addStretch();
}

void wxStatusBar::fitToParent()
{
    if (QWidget* parent = parentWidget()) {
        // Leaves the left 76 pixels to the side bar. In a parent of 1366 x 768 the bar goes to
        // (76, 696) with a size of 1290 x 72.
        move(76, parent->height() - 72);
        resize(parent->width() - 76, 72);
    }
}

void wxStatusBar::setServerHealth(QString status)
{
    // Whole status words only: "UNHEALTHY" is not "HEALTHY", "NOT_BUSY" is
    // not "BUSY" (letters, digits and "_" make one word), and a status that
    // names none of the states is shown as unreachable.
    const QStringList words =
        status.split(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]+")), Qt::SkipEmptyParts);
    IconRegistry* icons = IconRegistry::instance();
    const QPixmap* pixmap = icons->checkCircleRedPixmap();
    QString tip = QStringLiteral("Unreachable");
    // The comparison is case-sensitive, and the first match wins: a status with both BUSY and
    // DEGRADED is shown as busy.
    if (words.contains(QStringLiteral("HEALTHY"))) {
        pixmap = icons->checkCircleGreenPixmap();
        tip = QStringLiteral("Healthy");
    } else if (words.contains(QStringLiteral("BUSY"))) {
        pixmap = icons->checkCircleYellowPixmap();
        tip = QStringLiteral("Busy");
    } else if (words.contains(QStringLiteral("DEGRADED"))) {
        pixmap = icons->checkCircleOrangePixmap();
        tip = QStringLiteral("Degraded");
    }
    // Keeps the registry's own pointer, not the scaled copy, so healthPixmap() can be compared
    // with the registry's pictures.
    m_healthPixmap = pixmap;
    m_healthIcon->setPixmap(pixmap->scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    m_healthIcon->setToolTip(tip);
}

void wxStatusBar::setStatusText(QString text)
{
    m_statusLabel->setText(text);
}

// Switching on stops the timer, or the end of an earlier run would hide the ring in the middle of
// the new one. Switching off hides the ring only if it shows no progress.
void wxStatusBar::setLoadingMode(bool on)
{
    if (on)
        m_completeTimer->stop();
    m_progress->setBusy(on);
    if (on)
        m_progress->show();
    else if (m_progress->value() <= 0.0f)
        m_progress->hide();
}

// Expects a fraction, not a number up to 100: 0.4 is a ring less than half full, 0 hides it, and
// 1.0 or more counts as complete.
void wxStatusBar::setPercentage(double fraction)
{
    m_completeTimer->stop();
    // 100 % is shown full for a moment, not as an empty ring.
    if (fraction >= 1.0) {
        m_progress->setComplete();
        m_progress->show();
        // Starting a running timer begins the interval anew, so repeated 100 % reports keep the
        // full ring until 2000 ms after the last one.
        m_completeTimer->start();
        return;
    }
    m_progress->setValue(static_cast<float>(fraction));
    m_progress->setVisible(m_progress->value() > 0.0f);
}

wxStatusBar::RightTexts wxStatusBar::rightTexts() const
{
    const QFontMetrics metrics(rightTextFont());
    RightTexts texts;
    texts.host = QString::fromStdString(g_settings.base_url);
    const int hostWidth = metrics.horizontalAdvance(texts.host);
    // Name and host share 212 pixels, and the host is served first without being shortened. A host
    // of 120 pixels leaves 92 for the name; the max keeps a longer host from giving a negative
    // width.
    texts.name = metrics.elidedText(QString::fromStdString(LoginState.user_name), Qt::ElideRight,
                                    std::max(0, 212 - hostWidth));
    const int nameWidth = metrics.horizontalAdvance(texts.name);
    // With a width of 1290, a name of 80 and a host of 120, the name starts at 1070 and ends at
    // 1150. The host starts at 1158, so the gap is 8 pixels and the right margin 12.
    texts.nameX = width() - nameWidth - hostWidth - 20;
    texts.hostX = width() - hostWidth - 12;
    return texts;
}

void wxStatusBar::mousePressEvent(QMouseEvent*)
{
    // A press on the bar takes the keyboard focus away from whatever field had it.
    setFocus(Qt::OtherFocusReason);
}

void wxStatusBar::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(23, 25, 31));
        painter.setPen(QColor(55, 58, 61));
        painter.drawLine(rect().topLeft(), rect().topRight());

        const QFont font = rightTextFont();
        painter.setFont(font);
        const QFontMetrics metrics(font);
        const RightTexts texts = rightTexts();
        // drawText takes the baseline, not the top. With a height of 72, an ascent of 14 and a
        // descent of 4 it is 36 + 5 = 41, so the text spans 27 to 45 around the middle.
        const int baseline = height() / 2 + (metrics.ascent() - metrics.descent()) / 2;
        painter.setPen(QColor(148, 148, 148));
        painter.drawText(texts.nameX, baseline, texts.name);
        painter.setPen(QColor(90, 155, 216));
        painter.drawText(texts.hostX, baseline, texts.host);
    }
    QWidget::paintEvent(event);
}

} // namespace oxel_gui
