#include "widgets/wxVirtualWizard.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>
#include <vector>

#include "core/Fonts.h"
#include "widgets/DialogKeys.h"
#include "widgets/DialogPlacement.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImageButton.h"
#include "widgets/WizardPageFit.h"
#include "widgets/wxSearchBox.h"

namespace oxel_gui {

namespace {

QFont antialiased(QFont font)
{
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

bool isInside(const QWidget* w, const QWidget* ancestor)
{
    return w == ancestor || ancestor->isAncestorOf(w);
}

// A widget Tab stops at: the editors inside spin and combo boxes go with
// their box, scroll areas holding a page or a list are no stop of their own.
bool isTabStop(const QWidget* w, const QWidget* page)
{
    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(page) || w->focusProxy())
        return false;
    if (qobject_cast<const QScrollArea*>(w))
        return false;
    for (const QWidget* p = w->parentWidget(); p && p != page; p = p->parentWidget())
        if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p))
            return false;
    return true;
}

// Return keeps its own meaning in text of several lines and in an editor
// open in a list.
bool keepsReturn(const QWidget* receiver, const QWidget* top)
{
    for (const QWidget* w = receiver; w && w != top; w = w->parentWidget()) {
        if (qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w))
            return true;
        // An editor open in a list lies on the list's viewport.
        auto* view = qobject_cast<const QAbstractItemView*>(w);
        if (view && w != receiver && receiver != view->viewport() && view->viewport()->isAncestorOf(receiver))
            return true;
    }
    return false;
}

} // namespace

using namespace wizard_fit;

wxVirtualWizard::TopWidget::TopWidget(wxVirtualWizard* wizard) : QWidget(wizard), m_wizard(wizard)
{
    setFixedHeight(100);
    InterFontProvider* fonts = loadInterFonts();

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(13, 13, 13, 13);
    m_row = new QHBoxLayout();

    m_stepCounter = new QLabel(QStringLiteral("Step 1/2"), this);
    m_stepCounter->setObjectName(QStringLiteral("stepCounter"));
    m_stepCounter->setStyleSheet(QStringLiteral("color:rgb(142, 142, 142);"));
    m_stepCounter->setFont(antialiased(fonts->interFontFamily(50, 9)));

    m_closeButton = new wxImageButton(QSize(24, 24),
                                      QStringLiteral(":/Main/Assets/Icons/Main/close.svg"),
                                      QStringLiteral(":/Main/Assets/Icons/Main/close_hover.svg"),
                                      QString(), QSize(36, 36));
    m_closeButton->setObjectName(QStringLiteral("closeButton"));

    m_stepTitle = new QLabel(QStringLiteral("Set Model Name"), this);
    m_stepTitle->setObjectName(QStringLiteral("stepTitle"));
    m_stepTitle->setTextFormat(Qt::PlainText);
    m_stepTitle->setStyleSheet(QStringLiteral("color:rgb(255, 255, 255);"));
    m_stepTitle->setFont(antialiased(fonts->interFontFamily(50, 14)));

    m_row->addWidget(m_stepCounter);
    m_row->addStretch();
    m_row->addWidget(m_closeButton);
    m_layout->addLayout(m_row);
    m_layout->addWidget(m_stepTitle);
}

void wxVirtualWizard::TopWidget::refreshStepCounter()
{
    QStackedWidget* stack = m_wizard->m_stack;
    const int n = stack->count();
    if (n < 1)
        return;
    const int i = m_wizard->m_currentIndex;

    // A page removed from under the index leaves no title to show.
    if (QWidget* page = stack->widget(i))
        m_stepTitle->setText(page->objectName());

    QString text;
    if (!m_wizard->m_skipThird)
        text = QStringLiteral("Step: %1/%2").arg(i + 1).arg(n);
    else if (i < 2)
        text = QStringLiteral("Step: %1/%2").arg(i + 1).arg(n - 1);
    else
        text = QStringLiteral("Step: %1/%2").arg(i).arg(n - 1);

    m_stepCounter->setVisible(text != QLatin1String("Step: 1/1"));
    m_stepCounter->setText(text);
}

wxVirtualWizard::BottomWidget::BottomWidget(wxVirtualWizard* wizard)
    : QWidget(wizard), m_wizard(wizard)
{
    setFixedHeight(100);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(13, 13, 13, 13);

    m_previous = new wxButton(this, QStringLiteral("Previous"));
    m_previous->setObjectName(QStringLiteral("previousButton"));
    m_previous->setFixedSize(156, 40);
    m_previous->setProperty("type", "transparent_button");

    m_next = new wxButton(this, QStringLiteral("Next"));
    m_next->setObjectName(QStringLiteral("nextButton"));
    m_next->setFixedSize(156, 40);
    m_next->setProperty("type", "green_button");

    // Return is the wizard's own (see takeKey): Next, or the focused button.
    m_previous->setAutoDefault(false);
    m_next->setAutoDefault(false);

    layout->addStretch();
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
}

wxVirtualWizard::wxVirtualWizard(QWidget* parent) : QDialog(parent)
{
    loadInterFonts();
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    connect(this, &QDialog::finished, this, [this](int) { emit slotRequestLockScreen(false); });

    m_header = new TopWidget(this);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("stepStack"));
    // The stack scrolls only when a page is taller than the screen's room,
    // so Previous and Next stay on the screen and no part of the page is cut.
    m_pageScroll = new QScrollArea(this);
    m_pageScroll->setObjectName(QStringLiteral("stepScroll"));
    m_pageScroll->setFrameShape(QFrame::NoFrame);
    m_pageScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pageScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pageScroll->setWidgetResizable(true);
    m_pageScroll->setFocusPolicy(Qt::NoFocus);
    m_pageScroll->setWidget(m_stack);
    // The pages lie on the wizard's own painted body.
    m_pageScroll->viewport()->setAutoFillBackground(false);
    m_stack->setAutoFillBackground(false);
    m_footer = new BottomWidget(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(3);
    layout->addWidget(m_header);
    // A page lower than the tallest one starts below the header; the spare
    // height goes below it, not into a band above its first field.
    layout->addWidget(m_pageScroll);
    layout->addStretch();
    layout->addWidget(m_footer);

    connect(m_header->m_closeButton, &QToolButton::clicked, this, [this] {
        emit signalJobInProgress(false);
        close();
    });
    connect(m_footer->m_previous, &QPushButton::clicked, this, &wxVirtualWizard::goPrevious);
    connect(m_footer->m_next, &QPushButton::clicked, this, &wxVirtualWizard::goNext);
}

void wxVirtualWizard::addStep(QWidget* page, const QString& title)
{
    m_stack->addWidget(page);
    page->setObjectName(title);
    page->installEventFilter(this);
    // A page's scroll areas only hold its lists and cards: Tab goes to
    // those, not to the area around them.
    for (QScrollArea* area : page->findChildren<QScrollArea*>())
        area->setFocusPolicy(Qt::NoFocus);
    m_header->refreshStepCounter();
    update();
}

void wxVirtualWizard::removeStep(QWidget* page)
{
    m_stack->removeWidget(page);
    page->removeEventFilter(this);
    m_header->refreshStepCounter();
    update();
}

void wxVirtualWizard::setFinishButtonText(const QString& text)
{
    m_footer->m_finishText = text;
}

void wxVirtualWizard::setStepSkippingDisabled(bool disabled)
{
    m_noSkip = disabled;
}

void wxVirtualWizard::setSkipThirdStep(bool skip)
{
    m_skipThird = skip;
}

void wxVirtualWizard::setSkipFifthAndSixthSteps(bool skip)
{
    m_skipFifthAndSixth = skip;
}

void wxVirtualWizard::setNextButtonEnabled(bool enabled)
{
    m_footer->m_next->setEnabled(enabled);
    // A page done by its last control (Synchronize, which then hides) hands
    // the keyboard to Next rather than leave it on Previous or nowhere.
    QWidget* page = m_stack->currentWidget();
    QWidget* held = focusWidget();
    if (enabled && isVisible() && page && (!held || !held->isVisible() || !isInside(held, page)))
        m_footer->m_next->setFocus(Qt::OtherFocusReason);
}

void wxVirtualWizard::setCloseButtonDisabled(bool disabled)
{
    m_header->m_closeButton->setDisabled(disabled);
    m_footer->m_previous->setDisabled(disabled);
}

void wxVirtualWizard::goNext()
{
    const int n = m_stack->count();
    if (m_currentIndex < n - 1) {
        if (!m_noSkip && m_skipThird) {
            if (m_currentIndex == 1)
                m_currentIndex = 2;
            if (m_skipFifthAndSixth && m_currentIndex == 3)
                m_currentIndex = 5;
        }
        // A skip must never land past the last page.
        m_currentIndex = qMin(m_currentIndex + 1, n - 1);
        showCurrentStep();
    } else if (m_currentIndex == n - 1) {
        emit finished(m_stack);
        close();
    }
}

void wxVirtualWizard::goPrevious()
{
    if (m_currentIndex > 0) {
        if (!m_noSkip && m_skipThird) {
            if (m_currentIndex == 3)
                m_currentIndex = 2;
            if (m_skipFifthAndSixth && m_currentIndex == 6)
                m_currentIndex = 4;
        }
        --m_currentIndex;
        showCurrentStep();
    }
}

void wxVirtualWizard::showCurrentStep()
{
    const int n = m_stack->count();
    // After removeStep the index may name no page any more: show the last one.
    if (n > 0 && m_currentIndex > n - 1)
        m_currentIndex = n - 1;

    m_footer->m_next->setEnabled(false);
    m_header->refreshStepCounter();
    m_stack->setCurrentIndex(m_currentIndex);
    m_pageScroll->verticalScrollBar()->setValue(0);

    const bool first = m_currentIndex == 0;
    m_footer->m_previous->setEnabled(!first);
    m_footer->m_previous->setVisible(!first);

    m_footer->m_next->setText(n == m_currentIndex + 1 ? m_footer->m_finishText
                                                      : QStringLiteral("Next"));

    fitCurrentPage();
    focusPage();
}

void wxVirtualWizard::fitCurrentPage()
{
    m_refitPending = false;
    // A page taller than the screen's room (1366 x 768 and smaller) first
    // gives up its spare space, then the frame around it gets slimmer, and
    // what is still too tall scrolls: Previous and Next stay on the screen and
    // nothing of the page is cut.
    if (QWidget* page = m_stack->currentWidget()) {
        restoreOwnHeight(page);
        reserveListRows(page);
        const int natural = preferredHeight(page);
        const int least = std::min(natural, leastHeight(page));
        int othersNatural = 0;
        int othersLeast = 0;
        otherPagesHeights(&othersNatural, &othersLeast);
        // One frame for every page, so that the buttons keep their place.
        setCompactFrame(false);
        int room = pageRoom();
        if (std::max(least, othersLeast) > room) {
            setCompactFrame(true);
            room = pageRoom();
        }
        int height = std::min(natural, std::max(room, least));
        if (height < natural) {
            squeeze(page, height);
            // A squeezed list ends at a row's end rather than in a strip of one.
            const int strip = listRowStrip(page, height);
            if (strip > 0 && height - strip >= least) {
                height -= strip;
                squeeze(page, height);
            }
        }
        m_stack->setFixedHeight(height);
        m_pageScroll->setFixedHeight(std::min(height, room));
        const int bar = height > room ? m_pageScroll->verticalScrollBar()->sizeHint().width() : 0;
        const QSize wanted = m_stack->sizeHint().expandedTo(m_stack->minimumSizeHint()).expandedTo(m_stack->minimumSize());
        m_pageScroll->setMinimumWidth(wanted.width() + bar);
        // As high as the tallest page on every page, so that Previous and
        // Next stay where the mouse is when the page changes.
        if (m_stack->count() > 1) {
            const int body = std::max(std::min(height, room), std::min(othersNatural, room));
            setMinimumHeight(3 + m_header->height() + body + m_footer->height());
        }
    }
    update();
    adjustSize();
    // adjustSize keeps a window within two thirds of a small screen's width:
    // the page is never cut at its right for that.
    if (QLayout* frame = layout()) {
        frame->activate();
        const int least = std::max(frame->totalMinimumSize().width(), m_pageScroll->minimumWidth());
        if (width() < least)
            resize(least, height());
    }
    keepOnScreen();
    orderFocusChain();
    // A page that made its fields anew (a list filled again) lost the
    // focused one with them: the keyboard comes back to the page.
    QWidget* held = focusWidget();
    if (isVisible() && (!held || held == this || !held->isVisible()))
        focusPage();
}

void wxVirtualWizard::otherPagesHeights(int* natural, int* least)
{
    for (int i = 0; i < m_stack->count(); ++i) {
        QWidget* page = m_stack->widget(i);
        if (page == m_stack->currentWidget())
            continue;
        // Their lists' rows counted already, as when they are shown.
        reserveListRows(page);
        const int asked = preferredHeight(page);
        *natural = std::max(*natural, asked);
        *least = std::max(*least, std::min(asked, leastHeight(page)));
    }
}

void wxVirtualWizard::setCompactFrame(bool compact)
{
    // Header and footer keep their content and lose only their margins.
    const int margin = compact ? 6 : 13;
    m_header->m_layout->setContentsMargins(13, margin, 13, margin);
    m_header->setFixedHeight(compact ? m_header->m_layout->totalMinimumSize().height() : 100);
    m_footer->layout()->setContentsMargins(13, margin, 13, margin);
    m_footer->setFixedHeight(compact ? m_footer->layout()->totalMinimumSize().height() : 100);
}

int wxVirtualWizard::pageRoom() const
{
    // Below the window's title bar, within the screen.
    const QRect room = dialogRoom(this);
    if (room.isEmpty())
        return QWIDGETSIZE_MAX;
    const int chrome = 3 + m_header->height() + m_footer->height();
    return std::max(100, room.height() - chrome);
}

void wxVirtualWizard::keepOnScreen()
{
    if (isVisible())
        centreInDialogRoom(this);
}

void wxVirtualWizard::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    keepOnScreen();
    // Keys typed in any page reach the wizard first (see takeKey).
    qApp->installEventFilter(this);
}

void wxVirtualWizard::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Disabling the wizard (a page loading its list) took the focus away.
    if (event->type() == QEvent::EnabledChange && isEnabled() && isVisible()) {
        QWidget* held = focusWidget();
        if (!held || held == this || !held->isVisible())
            focusPage();
    }
}

void wxVirtualWizard::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

bool wxVirtualWizard::takeKey(QWidget* receiver, QKeyEvent* event)
{
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (closeOnEscape(event, m_header->m_closeButton))
        return true;
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    if (keepsReturn(receiver, this))
        return false;
    // A focused push button does what it says; a card or check box that
    // Space picks leaves Return to Next.
    auto* button = qobject_cast<QAbstractButton*>(receiver);
    if (button && !button->isCheckable()) {
        if (button->isEnabled())
            button->animateClick();
        return true;
    }
    qDebug() << "Enter key pressed in wxVirtualWizard!";
    if (m_footer->m_next->isEnabled())
        m_footer->m_next->click();
    return true;
}

void wxVirtualWizard::orderFocusChain()
{
    QWidget* page = m_stack->currentWidget();
    if (!page)
        return;
    struct Stop
    {
        QWidget* widget;
        QRect rect;
        int row;
    };
    std::vector<Stop> stops;
    for (QWidget* w : page->findChildren<QWidget*>())
        if (isTabStop(w, page))
            stops.push_back({w, QRect(w->mapTo(this, QPoint(0, 0)), w->size()), 0});
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.rect.top() < b.rect.top(); });
    // Rows: widgets whose middles lie within the first one's height.
    int row = 0;
    int rowTop = 0;
    int rowBottom = -1;
    for (Stop& stop : stops) {
        const int middle = stop.rect.center().y();
        if (middle > rowBottom) {
            ++row;
            rowTop = stop.rect.top();
            rowBottom = stop.rect.bottom();
        }
        rowBottom = std::max(rowBottom, std::min(stop.rect.bottom(), rowTop + stop.rect.height()));
        stop.row = row;
    }
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
        return a.row != b.row ? a.row < b.row : a.rect.left() < b.rect.left();
    });
    QWidget* last = m_header->m_closeButton;
    for (const Stop& stop : stops) {
        QWidget::setTabOrder(last, stop.widget);
        last = stop.widget;
    }
    QWidget::setTabOrder(last, m_footer->m_previous);
    QWidget::setTabOrder(m_footer->m_previous, m_footer->m_next);
}

void wxVirtualWizard::focusPage()
{
    QWidget* page = m_stack->currentWidget();
    if (!page)
        return;
    QWidget* held = focusWidget();
    if (held && held != page && isInside(held, page) && held->isVisible())
        return;
    // A page that disables the wizard while it loads gets the focus once
    // the wizard is enabled again (changeEvent).
    if (!isEnabled())
        return;
    orderFocusChain();
    // The first stop of the page after the close cross, if the page has one.
    for (QWidget* w = m_header->m_closeButton->nextInFocusChain(); w && w != m_header->m_closeButton;
         w = w->nextInFocusChain()) {
        if (w == m_footer->m_previous || w == m_footer->m_next)
            break;
        if (isInside(w, page) && isTabStop(w, page)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    if (m_footer->m_next->isEnabled())
        m_footer->m_next->setFocus(Qt::TabFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

bool wxVirtualWizard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && watched->isWidgetType() && isVisible()) {
        // A page that takes the focus itself once a card is picked (so that
        // its own keys reach it) would leave Tab nowhere on the page: the
        // keyboard stays on the field it was on.
        auto* w = static_cast<QWidget*>(watched);
        QWidget* page = m_stack->currentWidget();
        const bool lost = m_pageLostFocus;
        m_pageLostFocus = false;
        if (page && w == page) {
            QPointer<QWidget> back = m_pageFocus;
            if (back && isInside(back, page) && back->isVisible() && back->isEnabled())
                QMetaObject::invokeMethod(this, [back] {
                    if (back)
                        back->setFocus(Qt::OtherFocusReason);
                }, Qt::QueuedConnection);
            else
                // A page that opens focusing itself starts on its first field.
                QMetaObject::invokeMethod(this, [this] { focusPage(); }, Qt::QueuedConnection);
        } else if (page && w->window() == this && isInside(w, page)) {
            m_pageFocus = w;
        } else if (lost && (w == m_footer->m_previous || w == m_header->m_closeButton)) {
            // Return there would go back a page or close the wizard.
            QMetaObject::invokeMethod(this, [this] { focusPage(); }, Qt::QueuedConnection);
        }
        return false;
    }
    if (event->type() == QEvent::FocusOut && watched->isWidgetType() && isVisible()) {
        auto* w = static_cast<QWidget*>(watched);
        QWidget* page = m_stack->currentWidget();
        if (page && w != page && w->window() == this && isInside(w, page) && (!w->isVisible() || !w->isEnabled()))
            m_pageLostFocus = true;
        return false;
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* receiver = static_cast<QWidget*>(watched);
        // Only keys meant for this wizard: not those of a dialog it opened.
        if (receiver->window() == this && takeKey(receiver, static_cast<QKeyEvent*>(event)))
            return true;
        return false;
    }
    // A page that shows or hides parts once its data is in (a list in
    // place of "no imagesets", an action bar) asks for another height.
    if (event->type() == QEvent::LayoutRequest && watched == m_stack->currentWidget() && isVisible() &&
        !m_refitPending) {
        m_refitPending = true;
        QMetaObject::invokeMethod(this, &wxVirtualWizard::fitCurrentPage, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

void wxVirtualWizard::restart()
{
    m_currentIndex = 0;
    showCurrentStep();
}

int wxVirtualWizard::run()
{
    emit slotRequestLockScreen(true);
    // A wizard opens afresh: the last run's search would hide rows of this one.
    for (wxSearchBox* search : m_stack->findChildren<wxSearchBox*>())
        search->clear();
    m_currentIndex = 0;
    showCurrentStep();
    return exec();
}

void wxVirtualWizard::keyPressEvent(QKeyEvent* event)
{
    if (takeKey(this, event)) {
        event->accept();
        return;
    }
    // Not QDialog's handling: Escape closes only as the close cross does.
    QWidget::keyPressEvent(event);
}

void wxVirtualWizard::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();

    QPainterPath body;
    body.addRoundedRect(QRectF(0, 0, w, h), 5, 5);
    painter.fillPath(body, QColor(26, 29, 33));

    painter.setPen(QPen(QColor(70, 74, 80, 100), 1));
    painter.drawLine(0, 0, 0, h - 1);
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    painter.drawLine(0, h - 1, w - 1, h - 1);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(34, 37, 41));
    const int headerBottom = m_header->mapTo(this, m_header->rect().bottomLeft()).y();
    const int footerTop = m_footer->mapTo(this, QPoint(0, 0)).y();
    painter.drawRect(0, headerBottom, w, 2);
    painter.drawRect(0, footerTop, w, 2);

    QPainterPath track;
    track.addRoundedRect(QRectF(0, 0, w, 3), 3, 3);
    painter.fillPath(track, QColor(67, 189, 67, 51));

    const int n = m_stack->count();
    if (n > 0) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(0, 0, (m_currentIndex + 1) * w / n - 1, 3), 3, 3);
        painter.fillPath(bar, QColor(67, 189, 67));
    }
    painter.end();

    QDialog::paintEvent(event);
}

} // namespace oxel_gui
