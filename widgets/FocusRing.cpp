/*
 * Watches the events of the whole application and lays one transparent frame over the focused
 * control. The event filter notes whether the focus came by keyboard and asks for an update;
 * schedule() folds a burst of such requests into a single zero-delay timer. When that fires,
 * place() reads the settled focus and moves, shows or hides the frame. The frame is a child of the
 * focused control's window and changes parent when the focus goes to another window, while
 * m_target remembers the control so that later geometry events can be matched to it.
 */
#include "widgets/FocusRing.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace oxel_gui {

namespace {

constexpr int kOuterWidth = 2;
constexpr int kGap = 1;
// The frame reaches 2 + 1 = 3 pixels beyond the control on each side: a control at 10,10 sized 100
// x 20 gets a frame at 7,7 sized 106 x 26, before it is clipped to the window.
constexpr int kMargin = kOuterWidth + kGap;

class RingFrame : public QWidget
{
public:
    explicit RingFrame(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("focusRing"));
        // The frame covers the control, so without this the clicks meant for the control would
        // land on the frame.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        // The window's style sheet must not paint a background over the control.
        setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its path: inset by 1, the 2 wide stroke covers pixels 0 to 2 and is
        // not cut off at the widget's edge.
        const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(FocusRing::outerColour(), kOuterWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(outer, 5, 5);
        painter.setPen(QPen(FocusRing::innerColour(), kGap));
        // This path lies at 1 + 1.5 = 2.5, so the 1 wide stroke covers 2 to 3, directly inside the
        // outer one.
        painter.drawRoundedRect(outer.adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
    }
};

} // namespace

FocusRing* FocusRing::install(QObject* owner)
{
    return new FocusRing(owner);
}

FocusRing::FocusRing(QObject* owner)
    : QObject(owner)
{
    // A filter on the application object sees the events of the GUI thread's objects, so no
    // control has to register. The application object must exist by now.
    qApp->installEventFilter(this);
}

QColor FocusRing::outerColour()
{
    return QColor(77, 184, 255);
}

QColor FocusRing::innerColour()
{
    return QColor(17, 19, 22);
}

QWidget* FocusRing::shownRing() const
{
    // The QPointer turns null by itself when a window is destroyed together with the ring it
    // holds.
    return m_ring && m_ring->isVisible() ? m_ring.data() : nullptr;
}

void FocusRing::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    // Runs back in the event loop, once the focus or layout change in progress is complete. With
    // `this` as context the call is dropped if the object is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        place();
    });
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A popup or window activation merely hands the focus back, so the flag stays as it was: a
        // ring shown before a menu opened returns after it closes.
        if (reason == Qt::MouseFocusReason)
            m_byKeyboard = false;
        else if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            m_byKeyboard = true;
        schedule();
        break;
    }
    case QEvent::KeyPress:
        if (!m_byKeyboard) {
            m_byKeyboard = true;
            schedule();
        }
        break;
    case QEvent::FocusOut:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        schedule();
        break;
    // The ring's own events are left out, as place() moves and raises it and would keep scheduling
    // itself. Siblings of the ring count because they may now lie over it.
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
    case QEvent::EnabledChange:
        // The control itself or a page or panel that holds it.
        if (m_target && watched != m_ring && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget == m_target || widget->isAncestorOf(m_target)
                || (m_ring && widget->parentWidget() == m_ring->parentWidget()))
                schedule();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FocusRing::place()
{
    QWidget* focus = QApplication::focusWidget();
    QWidget* host = focus ? focus->window() : nullptr;
    const bool drawn = focus && m_byKeyboard && focus->isVisible() && focus->focusPolicy() != Qt::NoFocus
                       && host->windowType() != Qt::Popup && !qobject_cast<QMenu*>(host);
    if (!drawn) {
        m_target.clear();
        if (m_ring)
            m_ring->hide();
        return;
    }
    m_target = focus;
    // Null on the first use and after the window that held the ring was destroyed. Changing the
    // parent hides a widget, so the show() below is needed in that case too.
    if (!m_ring)
        m_ring = new RingFrame(host);
    else if (m_ring->parentWidget() != host)
        m_ring->setParent(host);
    // Round the visible part of the control (a scrolled list shows only some).
    QRect visible = focus->visibleRegion().boundingRect();
    if (visible.isEmpty())
        visible = focus->rect();
    QRect area(focus->mapTo(host, visible.topLeft()), visible.size());
    area = area.adjusted(-kMargin, -kMargin, kMargin, kMargin).intersected(host->rect());
    m_ring->setGeometry(area);
    m_ring->raise();
    m_ring->show();
    m_ring->update();
}

} // namespace oxel_gui
