/*
 * Implements a family of dialogs in three layers. The base class pairs each lock request with a
 * release when the dialog finishes, and owns the buttons, the content slot and the keyboard guard.
 * The second layer builds the visible form and sizes it as it is shown; the third puts a checked
 * line edit into the content slot. Every answer ends in done(), whose finished signal releases the
 * lock. The base setters use the buttons and the content widget without a null check, so a
 * subclass must create them in its constructor before calling those setters.
 */
#include "widgets/wxDialogs.h"

#include "core/TextBounds.h"

#include "widgets/InputDialogSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <QVariant>

#include "core/Fonts.h"
#include "widgets/DialogPlacement.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImage.h"
#include "widgets/wxImageButton.h"

#include <algorithm>

namespace oxel_gui {

namespace {

constexpr int kMinimumHeight = 521;
const QString kCloseIcon = QStringLiteral(":/Main/Assets/Icons/Main/close.svg");
const QString kCloseHoverIcon = QStringLiteral(":/Main/Assets/Icons/Main/close_hover.svg");

QFont antialiased(QFont font)
{
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace

// accept(), reject() and skipDialog() all end in done(), which emits finished, so this one
// connection covers every result. A plain hide() does not emit it and would leave the lock on.
wxLockingDialog::wxLockingDialog(QWidget* parent)
    : QDialog(parent)
{
    connect(this, &QDialog::finished, this, [this](int) { emit signalRequestLockScreen(false); });
}

QHBoxLayout* wxLockingDialog::createButtonRow()
{
    // Confirm is the default button: Return confirms unless the focus was
    // moved to Cancel, which Return then presses, as in any Qt dialog. Tab
    // goes left to right, Cancel before Confirm.
    m_confirmButton = new wxButtonGreen(QStringLiteral("Confirm"), this);
    m_confirmButton->setObjectName(QStringLiteral("confirmButton"));
    m_confirmButton->setDefault(true);
    // Hidden explicitly, so that showing the dialog does not reveal a button the subclass did not
    // ask for.
    m_confirmButton->hide();
    m_cancelButton = new wxButtonRed(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setAutoDefault(true);
    m_cancelButton->hide();
    // Confirm is created first, so creation order alone would put it ahead of Cancel in the Tab
    // chain.
    QWidget::setTabOrder(m_cancelButton, m_confirmButton);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addSpacing(5);
    buttons->addWidget(m_confirmButton);
    buttons->addStretch();

    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // wxDialogInput disconnects exactly this connection to put its own check in front of accept();
    // keep the two in step.
    connect(m_confirmButton, &QPushButton::clicked, this, &QDialog::accept);
    return buttons;
}

// The request goes out before the dialog is shown. processEvents() runs whatever is queued, not
// only paints, so other slots may run before the dialog is visible.
void wxLockingDialog::open()
{
    emit signalRequestLockScreen(true);
    QCoreApplication::processEvents();
    QDialog::open();
}

// True only while the dialog is shown as a child inside a window. As a window of its own it leaves
// the keyboard to Qt's modality.
bool wxLockingDialog::holdsKeyboard() const
{
    return !isWindow() && isVisible();
}

// Walks up the QObject parents, so the dialog itself, its non-widget children and its pop-up
// windows all count as inside. Null gives false.
bool wxLockingDialog::contains(const QObject* object) const
{
    for (const QObject* o = object; o; o = o->parent())
        if (o == this)
            return true;
    return false;
}

// The focus chain is a ring, so the walk ends when it comes back to the dialog; the guard only
// bounds it. The const_cast serves the walk and the comparison, nothing is changed.
QList<QWidget*> wxLockingDialog::tabStops() const
{
    QList<QWidget*> stops;
    // The chain is the window's; the dialog's own part is picked out of it.
    QWidget* w = const_cast<wxLockingDialog*>(this);
    for (int guard = 0; guard < 100000; ++guard) {
        w = w->nextInFocusChain();
        if (!w || w == this)
            break;
        // The policy is tested as a bit: StrongFocus (11) contains TabFocus (1) and passes,
        // ClickFocus (2) does not.
        if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            stops.append(w);
    }
    return stops;
}

// isVisible() also needs visible ancestors, so this finds a control only once the dialog is shown.
// Without any Tab stop the dialog takes the focus itself, which keeps keys away from the window
// behind.
void wxLockingDialog::focusFirstControl()
{
    if (m_confirmButton && m_confirmButton->isVisible() && m_confirmButton->isEnabled()) {
        m_confirmButton->setFocus(Qt::ActiveWindowFocusReason);
        return;
    }
    const QList<QWidget*> stops = tabStops();
    if (!stops.isEmpty())
        stops.first()->setFocus(Qt::ActiveWindowFocusReason);
    else
        setFocus(Qt::ActiveWindowFocusReason);
}

void wxLockingDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (isWindow())
        return;
    // Only a focus outside the dialog is remembered; when the dialog already has it, an earlier
    // value stays.
    QWidget* focus = QApplication::focusWidget();
    if (!contains(focus))
        m_focusBefore = focus;
    // The flag pairs the installation with the removal in hideEvent(), even if more than one show
    // event arrives.
    if (!m_guarding) {
        qApp->installEventFilter(this);
        m_guarding = true;
    }
    // A field the caller focused on purpose keeps the focus.
    if (!contains(QApplication::focusWidget()) || QApplication::focusWidget() == this)
        focusFirstControl();
    // A child dialog has to be lifted above its sibling widgets, or they could cover it.
    raise();
}

void wxLockingDialog::hideEvent(QHideEvent* event)
{
    if (m_guarding) {
        qApp->removeEventFilter(this);
        m_guarding = false;
        // The focus goes back only if nothing or the dialog holds it; a widget outside that has
        // taken it meanwhile keeps it. The QPointer turns null if the remembered widget was
        // deleted.
        QWidget* focus = QApplication::focusWidget();
        if ((!focus || contains(focus)) && m_focusBefore && m_focusBefore->isVisible()
            && m_focusBefore->isEnabled())
            m_focusBefore->setFocus(Qt::OtherFocusReason);
        m_focusBefore.clear();
    }
    QDialog::hideEvent(event);
}

bool wxLockingDialog::focusNextPrevChild(bool next)
{
    if (isWindow())
        return QDialog::focusNextPrevChild(next);
    const QList<QWidget*> stops = tabStops();
    // Returning true without moving counts Tab as handled, so the focus cannot leave the dialog.
    if (stops.isEmpty())
        return true;
    // When the focus is on none of the stops, -1 makes Tab start at the first stop and 0 makes
    // Backtab wrap to the last.
    int at = stops.indexOf(QApplication::focusWidget());
    if (at < 0)
        at = next ? -1 : 0;
    const int count = int(stops.size());
    // The second modulo repairs C++'s negative remainder. With 3 stops, Backtab from 0 gives -1 %
    // 3 = -1, then (-1 + 3) % 3 = 2; Tab from 2 gives 3 % 3 = 0.
    QWidget* target = stops.at(((next ? at + 1 : at - 1) % count + count) % count);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void wxLockingDialog::keyPressEvent(QKeyEvent* event)
{
    // Inside a window Qt keeps no default button for the dialog (a focused
    // button takes over the default and drops it for good): Return on what
    // is no button of its own presses Confirm.
    const bool confirming = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad carries the keypad modifier; without it that key counts as a plain
    // Return.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!isWindow() && confirming && modifiers == Qt::NoModifier && m_confirmButton) {
        // Accepted even when Confirm is hidden or disabled: Return then does nothing and travels
        // no further.
        event->accept();
        if (m_confirmButton->isVisible() && m_confirmButton->isEnabled())
            m_confirmButton->click();
        return;
    }
    // The base class still handles the rest, such as Escape, which rejects the dialog.
    QDialog::keyPressEvent(event);
    // What the dialog does not use stays with it, never the window behind.
    if (!isWindow())
        event->accept();
}

void wxLockingDialog::keyReleaseEvent(QKeyEvent* event)
{
    QDialog::keyReleaseEvent(event);
    if (!isWindow())
        event->accept();
}

// Installed on the application, so it sees events for all its objects. Those for the dialog's own
// objects pass untouched, which also keeps the copy sent below from being redirected again.
bool wxLockingDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (!holdsKeyboard() || contains(watched))
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // A key meant for the window behind goes to the dialog's focus.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() != window())
            break;  // another window of its own (a pop-up of the dialog)
        // The dialog's own focusWidget() is asked, not the application's, because the latter may
        // lie in the window behind.
        QWidget* target = focusWidget();
        if (!target || !contains(target)) {
            focusFirstControl();
            target = focusWidget() ? focusWidget() : this;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        // The event is rebuilt and sent to the new target, then the original is swallowed by
        // returning true, so one key press has one receiver.
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                       ushort(key->count()));
        QCoreApplication::sendEvent(target, &copy);
        return true;
    }
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
        // The window's shortcuts wait until the dialog is answered.
        if (event->type() == QEvent::ShortcutOverride) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() != window())
                break;
            // Accepting the override makes Qt deliver the key as an ordinary key press instead of
            // firing a shortcut; the KeyPress case then redirects it.
            event->accept();
            return true;
        }
        return true;
    // Focus landing in the window behind is pulled back at once. The FocusIn this causes goes to
    // the dialog's own control and passes at the top of the filter, so it does not loop. Other
    // windows keep their focus.
    case QEvent::FocusIn: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == window()) {
            focusFirstControl();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// -1 is neither Accepted (1) nor Rejected (0), so finished is emitted but neither accepted nor
// rejected; code that must notice the cross listens to finished or reads the result.
void wxLockingDialog::skipDialog()
{
    done(-1);
}

void wxLockingDialog::setConfirmButtonText(const QString& text)
{
    if (!text.isEmpty()) {
        m_confirmButton->setText(text);
        m_confirmButton->setVisible(true);
    } else {
        m_confirmButton->setVisible(false);
    }
    m_confirmButton->update();
}

void wxLockingDialog::setContentLayout(QLayout* layout)
{
    // A layout refused here is not deleted or adopted; it stays with the caller.
    if (!layout || m_contentWidget->layout())
        return;
    m_contentWidget->setLayout(layout);
    m_contentWidget->update();
}

// ---------------------------------------------------------------------------

wxFramelessDialog::wxFramelessDialog(const QPixmap& icon, const QString& title,
                                     const QString& message, QWidget* parent, bool showClose,
                                     bool showCancel, bool showConfirm, QLayout* content)
    : wxLockingDialog(parent)
{
    InterFontProvider* fonts = loadInterFonts();

    setMinimumSize(431, kMinimumHeight);
    // This height limit is only a start: setVisible() raises it when the content needs more.
    setMaximumSize(450, 600);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    setStyleSheet(QStringLiteral("QDialog{background-color: rgb(26,29,33);}"));
    // Qt::Window makes isWindow() true even with a parent, so the in-window focus and key handling
    // stays off while this flag is set.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(38, 38, 38, 38);

    // Created without a parent; adding it to the dialog's layout makes the dialog its owner.
    auto* closeButton =
        new wxImageButton(QSize(24, 24), kCloseIcon, kCloseHoverIcon, QString(), QSize(36, 36));
    closeButton->setObjectName(QStringLiteral("closeButton"));
    layout->addWidget(closeButton, 0, Qt::AlignRight);
    layout->addSpacing(30);

    m_icon = new wxImage(this, icon, 64, 64);
    m_icon->setFixedSize(64, 64);
    layout->addWidget(m_icon, 0, Qt::AlignHCenter);
    layout->addSpacing(30);

    m_titleLabel = new QLabel(title, this);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setProperty("color", "white");
    m_titleLabel->setFont(antialiased(fonts->interFontFamily(57, 21)));
    layout->addWidget(m_titleLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(12);

    m_messageLabel = new QLabel(message, this);
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setProperty("color", "gray");
    m_messageLabel->setFont(antialiased(fonts->interFontFamily(57, 11)));
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(m_messageLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(10);

    // An empty holder that keeps the slot's place in the form, so content can be given now or
    // later through setContentLayout().
    m_contentWidget = new QWidget(this);
    m_contentWidget->setObjectName(QStringLiteral("contentWidget"));
    layout->addWidget(m_contentWidget);
    layout->addSpacing(30);

    // Must come before the visibility calls below, since it creates both buttons.
    layout->addLayout(createButtonRow());

    connect(closeButton, &QToolButton::clicked, this, &wxFramelessDialog::skipDialog);

    m_cancelButton->setVisible(showCancel);
    m_confirmButton->setVisible(showConfirm);
    closeButton->setVisible(showClose);

    if (content)
        m_contentWidget->setLayout(content);
}

wxFramelessDialog::~wxFramelessDialog() = default;

// Sizing happens on each show, because texts, buttons and content may have changed since the last
// one.
void wxFramelessDialog::setVisible(bool visible)
{
    if (visible) {
        // Below its layout's minimum the layout lets widgets overlap.
        QLayout* form = layout();
        // Recomputes the layout first, so the minimum read next reflects the current content.
        form->activate();
        int needed = form->totalMinimumSize().height();
        // Never over the window's title bar nor past the screen.
        const QRect room = dialogRoom(this);
        if (!room.isEmpty())
            needed = std::min(needed, room.height());
        // The floor is applied last and wins over the room: a need of 700 in a room of 650 gives
        // 650, in a room of 480 it gives 521.
        needed = std::max(needed, kMinimumHeight);
        // The maximum is raised first so that the minimum does not exceed it. It is not lowered
        // again, while the minimum is set afresh on each show.
        if (maximumHeight() < needed)
            setMaximumHeight(needed);
        setMinimumHeight(needed);
    }
    wxLockingDialog::setVisible(visible);
    if (visible)
        centreInDialogRoom(this);
}

void wxFramelessDialog::setTitle(const QString& title)
{
    m_titleLabel->setText(title);
    m_titleLabel->update();
}

void wxFramelessDialog::setMessage(const QString& message)
{
    m_messageLabel->setText(message);
    m_messageLabel->update();
}

void wxFramelessDialog::setIcon(const QPixmap& icon)
{
    // A null pixmap clears the picture, unlike a null pointer in the other overload. Anything else
    // is stretched to 64 by 64, so 100 by 50 loses its proportions.
    if (icon.isNull())
        m_icon->clear();
    else
        m_icon->setPixmap(icon.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    m_icon->update();
}

void wxFramelessDialog::setIcon(const QPixmap* icon)
{
    if (icon)
        setIcon(*icon);
}

void wxFramelessDialog::setCancelButtonText(const QString& text)
{
    if (!text.isEmpty()) {
        m_cancelButton->setText(text);
        m_cancelButton->setVisible(true);
    } else {
        m_cancelButton->setVisible(false);
    }
    m_cancelButton->update();
}

void wxFramelessDialog::setConfirmButtonVisible(bool visible)
{
    // Only the visibility changes; the label set earlier stays.
    m_confirmButton->setVisible(visible);
    m_confirmButton->update();
}

void wxFramelessDialog::setCancelButtonVisible(bool visible)
{
    m_cancelButton->setVisible(visible);
    m_cancelButton->update();
}

// ---------------------------------------------------------------------------

wxDialogInput::wxDialogInput(QWidget* parent)
    : wxFramelessDialog(QPixmap(), QStringLiteral("Input"), QStringLiteral("Enter text here"),
                        parent, true, true, true, nullptr)
{
    m_contentLayout = new QVBoxLayout();
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);

    m_lineEdit = new QLineEdit(this);
    m_lineEdit->setObjectName(QStringLiteral("lineEdit"));
    m_lineEdit->setStyleSheet(QStringLiteral("color: white; background-color: rgb(33,33,33);"));
    m_lineEdit->setFont(antialiased(loadInterFonts()->interFontFamily(50, 11)));
    m_lineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_lineEdit->setContextMenuPolicy(Qt::PreventContextMenu);
    m_contentLayout->addWidget(m_lineEdit);

    setConfirmButtonText(QStringLiteral("Rename"));
    // Accepted because the base constructor was given no content; with one, this layout would be
    // ignored.
    setContentLayout(m_contentLayout);
    // Confirm takes the text only when it fits, as Return does.
    disconnect(m_confirmButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_confirmButton, &QPushButton::clicked, this, &wxDialogInput::slotTextValueAccepted);

    // The whole text must match: 1 to 50 characters, none of them one that
    // file and folder names cannot hold. An empty field stays an
    // intermediate state, so it can still be confirmed.
    static const QRegularExpression allowed(QStringLiteral("[^*?<>|\"/\\\\:%&]{1,50}"));
    m_lineEdit->setValidator(new QRegularExpressionValidator(allowed, this));
}

int wxDialogInput::run(const QString& title, const QString& message, const QString& initialText,
                       bool password)
{
    setTitle(title);
    setMessage(message);
    // Set on every run, so a prompt reused after a password shows its text plainly again.
    m_lineEdit->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    return execLineInput(this, m_lineEdit, initialText, m_text);
}

void wxDialogInput::keyPressEvent(QKeyEvent* event)
{
    const bool confirming = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Return on a text that is too long is swallowed here, leaving the dialog open with the reason
    // shown.
    if (confirming && !textFits())
        return;
    // The helper gets the key first; only what it declines reaches the base class.
    if (!handleLineInputKey(this, m_lineEdit, event, m_text))
        wxFramelessDialog::keyPressEvent(event);
}

void wxDialogInput::slotTextValueAccepted()
{
    if (!textFits())
        return;
    // Stored before accept(), so slots run by the closing dialog already read the new text.
    m_text = m_lineEdit->text().trimmed();
    accept();
}

bool wxDialogInput::textFits()
{
    // Typing stops at the validator's length; a longer text placed in the
    // field (a name the program was given elsewhere) is still refused here.
    if (!textTooLong(m_lineEdit->text().trimmed()))
        return true;
    // Replaces the prompt's message, which stays replaced until the next setMessage() or run().
    setMessage(nameTooLongMessage());
    return false;
}

} // namespace oxel_gui
