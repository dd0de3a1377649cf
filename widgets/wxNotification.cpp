#include "widgets/wxNotification.h"

#include "widgets/IconRegistry.h"
#include "widgets/wxImage.h"
#include "widgets/wxProgress.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <utility>

namespace oxel_gui {

QColor notificationColor(NotificationType type)
{
    switch (type) {
    case NotificationType::Success:
        return QColor(116, 181, 116);
    case NotificationType::Warning:
        return QColor(249, 169, 56);
    case NotificationType::Info:
        return QColor(0, 0, 0);
    case NotificationType::Error:
        return QColor(202, 94, 89);
    }
    return QColor(0, 0, 0);
}

wxNotification::wxNotification(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);

    m_icon = new wxImage(this, *IconRegistry::instance()->tickPixmap(), 24, 24);

    m_leftLabel = new QLabel(this);
    m_leftLabel->setStyleSheet(
        "QLabel { color : white; margin-top: 6px;margin-bottom: 6px;font-size: 18px; font-weight: 500}");
    m_rightLabel = new QLabel(this);
    // Notifications carry servers' messages: never read as markup.
    m_leftLabel->setTextFormat(Qt::PlainText);
    m_rightLabel->setTextFormat(Qt::PlainText);
    m_rightLabel->setStyleSheet(
        "QLabel { color : #bdbdbd; margin-top: 6px;margin-bottom: 6px;font-size: 16px; font-weight: 400}");
    m_chart = new wxProgressChart(30, this);

    m_layout = new QGridLayout(this);
    m_layout->setHorizontalSpacing(20);
    m_layout->addWidget(m_icon, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_layout->addWidget(m_leftLabel, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    m_layout->addWidget(m_rightLabel, 0, 2, Qt::AlignCenter);
    m_layout->addWidget(m_chart, 0, 3, Qt::AlignRight | Qt::AlignVCenter);

    m_fade = new QPropertyAnimation(this, "popupOpacity", this);
    connect(m_fade, &QPropertyAnimation::finished, this, &wxNotification::hide);

    m_displayTimer = new QTimer;
    connect(m_displayTimer, &QTimer::timeout, this, &wxNotification::hideAnimation);
}

wxNotification::~wxNotification()
{
    delete m_displayTimer;
}

void wxNotification::setPopupOpacity(float opacity)
{
    m_popupOpacity = opacity;
    setWindowOpacity(opacity);
}

void wxNotification::stopPending()
{
    m_displayTimer->stop();
    m_fade->stop();
}

void wxNotification::setTexts(const QString& leftText, const QString& rightText)
{
    m_leftLabel->setText(leftText);
    m_leftLabel->setVisible(!leftText.isEmpty());
    m_rightLabel->setText(rightText);
    m_rightLabel->setVisible(!rightText.isEmpty());
}

int wxNotification::maximumPopupWidth() const
{
    // 20 px from either edge of the window, as the corner places are.
    const QWidget* parent = parentWidget();
    int width = parent ? std::min(kMaximumWidth, parent->width() - 40) : kMaximumWidth;
    if (m_widthLimit > 0)
        width = std::min(width, m_widthLimit);
    return std::max(kMinimumWrapWidth, width);
}

void wxNotification::fitSize()
{
    for (QLabel* label : {m_leftLabel, m_rightLabel}) {
        label->setWordWrap(false);
        label->setMinimumWidth(0);
        label->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    m_layout->invalidate();
    const int maxWidth = maximumPopupWidth();
    const int natural = sizeHint().width();
    if (natural <= maxWidth) {
        adjustSize();
        return;
    }
    // Too wide: the texts wrap, the longer one giving way first.
    const int left = m_leftLabel->isVisibleTo(this) ? m_leftLabel->sizeHint().width() : 0;
    const int right = m_rightLabel->isVisibleTo(this) ? m_rightLabel->sizeHint().width() : 0;
    const int room = std::max(kMinimumWrapWidth / 2, maxWidth - (natural - left - right));
    int leftRoom = left;
    int rightRoom = right;
    if (right <= room / 3)
        leftRoom = room - right;
    else if (left <= room / 3)
        rightRoom = room - left;
    else {
        leftRoom = static_cast<int>(static_cast<qint64>(room) * left / (left + right));
        rightRoom = room - leftRoom;
    }
    const std::pair<QLabel*, int> rooms[] = {{m_leftLabel, leftRoom}, {m_rightLabel, rightRoom}};
    for (const auto& [label, width] : rooms) {
        if (label->isVisibleTo(this) && label->sizeHint().width() > width) {
            label->setWordWrap(true);
            label->setFixedWidth(width);
        }
    }
    m_layout->invalidate();
    adjustSize();
}

void wxNotification::present(NotificationType type, NotificationLocation location)
{
    // A new notice replaces one that waited.
    m_waiting = false;
    m_heldMs = -1;
    m_widthLimit = 0;
    fitSize();
    m_backgroundColor = notificationColor(type);
    m_location = location;
    setPopupOpacity(1.0f);
    if (placeClear()) {
        QWidget::show();
        update();
    } else {
        beginWaiting();
    }
}

void wxNotification::startDisplayTimer(int durationMsecs)
{
    if (durationMsecs <= 0)
        return;
    // A waiting notice keeps its whole time for when it shows.
    if (m_waiting)
        m_heldMs = durationMsecs;
    else
        m_displayTimer->start(durationMsecs);
}

void wxNotification::beginWaiting()
{
    // One that was fading out ends now rather than later.
    if (m_fade->state() == QAbstractAnimation::Running) {
        hide();
        return;
    }
    if (!m_waiting) {
        m_heldMs = m_displayTimer->isActive() ? std::max(1, m_displayTimer->remainingTime()) : -1;
        m_displayTimer->stop();
    }
    m_waiting = true;
    // The filter that sees the dialog close stays (see hideEvent).
    qApp->installEventFilter(this);
    QWidget::hide();
}

void wxNotification::endWaiting()
{
    m_waiting = false;
    QWidget::show();
    update();
    if (m_heldMs > 0)
        m_displayTimer->start(m_heldMs);
    m_heldMs = -1;
}

void wxNotification::show(QString leftText, NotificationType type, NotificationLocation location,
                          int durationMsecs)
{
    stopPending();
    m_leftLabel->setText(leftText);
    m_leftLabel->show();
    m_icon->show();
    m_rightLabel->hide();
    // A plain message carries no progress: drop a spinner or value left over
    // from an earlier progress notification.
    m_chart->stopBusyAndHide();
    present(type, location);
    startDisplayTimer(durationMsecs);
}

void wxNotification::show(QString leftText, NotificationType type, NotificationLocation location)
{
    show(leftText, type, location, kDefaultDurationMsecs);
}

void wxNotification::show(QString leftText, QString rightText, NotificationType type,
                          NotificationLocation location, bool showProgress, int durationMsecs)
{
    stopPending();
    m_icon->hide();
    setTexts(leftText, rightText);
    if (showProgress) {
        m_chart->startBusy();
        m_chart->show();
    } else {
        m_chart->stopBusyAndHide();
    }
    present(type, location);
    startDisplayTimer(durationMsecs);
}

void wxNotification::show(QString leftText, QString rightText, NotificationType type,
                          NotificationLocation location, bool showProgress)
{
    show(leftText, rightText, type, location, showProgress, kDefaultDurationMsecs);
}

void wxNotification::show(QString leftText, QString rightText, NotificationType type,
                          NotificationLocation location, float percentage)
{
    stopPending();
    m_icon->hide();
    m_chart->show();
    setTexts(leftText, rightText);
    m_chart->setValue(percentage);
    present(type, location);
}

void wxNotification::hideAnimation()
{
    // The display timer repeats; a fade already under way must not be
    // restarted by its next tick, or a short display time never ends.
    m_displayTimer->stop();
    m_fade->setDuration(kFadeMsecs);
    m_fade->setStartValue(1.0f);
    m_fade->setEndValue(0.0f);
    m_fade->start();
}

void wxNotification::hide()
{
    m_displayTimer->stop();
    m_heldMs = -1;
    if (m_waiting) {
        // Hidden already: no hide event takes the filter away.
        m_waiting = false;
        qApp->removeEventFilter(this);
    }
    QWidget::hide();
}

void wxNotification::updatePosition()
{
    if (!parentWidget())
        return;
    const bool clear = placeClear();
    if (m_waiting) {
        if (clear)
            endWaiting();
    } else if (!clear && isVisible()) {
        beginWaiting();
    }
}

bool wxNotification::placeClear()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return true;
    // The whole width again, should a dialog have narrowed it.
    if (m_widthLimit > 0) {
        m_widthLimit = 0;
        fitSize();
    }
    const QRect p = parent->geometry();
    const QRect n = rect();
    const int x0 = p.center().x() - n.center().x();
    const int y0 = p.center().y() - n.center().y();
    const int dx = static_cast<int>(static_cast<float>(p.width() / 2 - n.width() / 2) - 20.0f);
    const int dy = static_cast<int>(static_cast<float>(p.height() / 2 - n.height()) - 80.0f);
    switch (m_location) {
    case NotificationLocation::TopLeft:
        move(x0 - dx, y0 - dy);
        break;
    case NotificationLocation::BottomLeft:
        move(x0 - dx, y0 + dy);
        break;
    case NotificationLocation::TopRight:
        move(x0 + dx, y0 - dy);
        break;
    case NotificationLocation::BottomRight:
        move(x0 + dx, y0 + dy);
        break;
    case NotificationLocation::TopCenter:
        move(x0, y0 - dy);
        break;
    case NotificationLocation::BottomCenter:
        move(x0, y0 + dy);
        break;
    }
    keepClearOfMarkedWidgets();
    return keepClearOfDialogs();
}

void wxNotification::keepClearOf(const QRect& area, int gap)
{
    // Below the area, else above it.
    if (!area.intersects(geometry()))
        return;
    const QRect window = parentWidget()->geometry();
    if (area.bottom() + gap + height() <= window.bottom())
        move(x(), area.bottom() + 1 + gap);
    else if (area.top() - gap - height() >= window.top())
        move(x(), area.top() - gap - height());
}

bool wxNotification::keepClearOfDialog(const QRect& area, int gap)
{
    if (!area.intersects(geometry()))
        return true;
    const QRect window = parentWidget()->geometry();
    if (area.bottom() + gap + height() <= window.bottom()) {
        move(x(), area.bottom() + 1 + gap);
        return true;
    }
    if (area.top() - gap - height() >= window.top()) {
        move(x(), area.top() - gap - height());
        return true;
    }
    // Beside it, on the wider side, wrapped to the room there: the dialog's
    // close cross and title stay as free as its buttons.
    const int rightRoom = window.right() - area.right() - 2 * gap;
    const int leftRoom = area.left() - window.left() - 2 * gap;
    const int room = std::max(rightRoom, leftRoom);
    if (room < kMinimumWrapWidth)
        return false;
    m_widthLimit = room;
    fitSize();
    if (width() > room || height() > window.height() - 2 * gap)
        return false;
    const int left = rightRoom >= leftRoom ? area.right() + 1 + gap : area.left() - gap - width();
    const int top = std::clamp(y(), window.top() + gap, window.bottom() + 1 - gap - height());
    move(left, top);
    return true;
}

void wxNotification::keepClearOfMarkedWidgets()
{
    // A widget of the window that a notice must not hide (a plot's axes)
    // says so by the property.
    QWidget* parent = parentWidget();
    for (QWidget* widget : parent->findChildren<QWidget*>()) {
        if (widget->property(kKeepClearProperty).toBool() && widget->isVisible() && widget->window() == parent)
            keepClearOf(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()), 6);
    }
}

bool wxNotification::keepClearOfDialogs()
{
    // A notice lies on no part of an open dialog: its buttons, title and
    // close cross stay free. The window's own dialogs (the shared question
    // box) are children of it, not windows.
    bool clear = true;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible())
            clear = keepClearOfDialog(dialog->frameGeometry(), 10) && clear;
    }
    if (QWidget* parent = parentWidget()) {
        for (QDialog* dialog : parent->findChildren<QDialog*>()) {
            if (!dialog->isWindow() && dialog->isVisible())
                clear = keepClearOfDialog(QRect(dialog->mapToGlobal(QPoint(0, 0)), dialog->size()), 10) && clear;
        }
    }
    return clear;
}

void wxNotification::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A dialog that opens while the notice is up must not come up under it.
    qApp->installEventFilter(this);
}

void wxNotification::hideEvent(QHideEvent* event)
{
    // A waiting notice still watches for the dialog to close.
    if (!m_waiting)
        qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

bool wxNotification::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && !m_placePending && qobject_cast<QDialog*>(watched)) {
        m_placePending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_placePending = false;
                if (isVisible() || m_waiting)
                    updatePosition();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

QColor notificationEdgeColor()
{
    return QColor(122, 128, 136);
}

void wxNotification::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A black notice on the black pipeline canvas would have no outline: the
    // grey edge stands out from black as from the screens' dark greys.
    painter.setPen(QPen(notificationEdgeColor(), 1));
    painter.setBrush(m_backgroundColor);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

} // namespace oxel_gui
