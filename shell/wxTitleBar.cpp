/*
 * Builds the title bar and turns its clicks into window actions or signals. Minimising, maximising
 * and dragging act directly on the top-level window, while switching the session, logging out and
 * closing are only signalled and left to the receiver. The session menu runs through showMenu and
 * onMenuChoice, which recognises an entry by its place in m_actions. The maximise button follows
 * the bar's own flag m_maximized, which has to agree with the window from the start.
 */
#include "shell/wxTitleBar.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>

#include "core/Fonts.h"
#include "core/Version.h"
#include "widgets/IconRegistry.h"
#include "widgets/dialogAbout.h"
#include "widgets/wxButtons.h"
#include "widgets/wxDialogQuestionBox.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxImageButton.h"
#include "widgets/wxMenu.h"

namespace oxel_gui {

namespace {

const QString kLogo = QStringLiteral(":/Icons/Assets/Icons/logo_NEW.png");
// Only the common start of the paths; the file name and ".svg" are appended where an icon is
// needed.
const QString kMain = QStringLiteral(":/Main/Assets/Icons/Main/");

QDialog* defaultAboutDialog(QWidget* parent)
{
    return new oxel_train_gui::dialogAbout(parent);
}

wxImageButton* titleButton(const QString& name)
{
    auto* button = new wxImageButton(QSize(56, 76), kMain + name + QStringLiteral(".svg"),
                                     kMain + name + QStringLiteral("_hover.svg"), QString(),
                                     QSize(36, 36));
    button->setProperty("type", QStringLiteral("title"));
    button->setObjectName(name + QStringLiteral("Button"));
    return button;
}

} // namespace

wxTitleBar::wxTitleBar(QWidget* parent, const AboutDialogFactory& aboutDialog) : wxBar(parent)
{
    InterFontProvider* fonts = loadInterFonts();
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(76);
    m_backgroundColor = QColor(16, 19, 23);

    // Created without a parent and installed by setLayout below, which also makes the bar the
    // parent of the widgets that have none.
    m_layout = new QHBoxLayout();
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_logo = new wxImageButton(QSize(40, 40), kLogo, kLogo, QString(), QSize(40, 40));
    m_logo->setObjectName(QStringLiteral("logo"));

    m_sessionLabel = new wxTextButton(this, QStringLiteral("Session"), Qt::AlignCenter,
                                      QStringLiteral("rgb(255,255,255)"));
    m_sessionLabel->setObjectName(QStringLiteral("sessionLabel"));
    QFont labelFont = fonts->interFontFamily(50, 14);
    labelFont.setStyleStrategy(QFont::PreferAntialias);
    m_sessionLabel->setFont(labelFont);
    m_sessionLabel->setFixedSize(120, 76);
    // A text button used as a plain label: disabled, it takes no clicks, and the menu is opened
    // from the button beside it.
    m_sessionLabel->setEnabled(false);

    m_menuButton = new wxIconButton(this, *IconRegistry::instance()->chevronDownIcon(), 1, QSize(48, 48));
    m_menuButton->setObjectName(QStringLiteral("menuButton"));
    m_menuButton->setFixedSize(24, 24);

    m_menu = new wxMenu(this);
    m_menu->setMinimumWidth(300);
    // The order is fixed: setSwitchSessionEnabled and onMenuChoice use the positions 0, 1 and 2. A
    // new entry belongs at the end, or those numbers have to follow.
    m_actions.append(m_menu->addTextAction(QStringLiteral("Switch Session")));
    m_actions.append(m_menu->addTextAction(QStringLiteral("About")));
    m_actions.append(m_menu->addTextAction(QStringLiteral("Log Out OxelUI")));

    m_minimizeButton = titleButton(QStringLiteral("minimize"));
    // The first icon is the one for restoring, to match m_maximized, which starts as true.
    m_maximizeButton = titleButton(QStringLiteral("normalize"));
    m_closeButton = titleButton(QStringLiteral("close"));

    // Built once and run again for each "About", so a link set earlier is still there when the box
    // opens. A factory may return null, and the later uses check for that.
    m_aboutDialog = aboutDialog ? aboutDialog(this) : defaultAboutDialog(this);
    if (m_aboutDialog)
        m_aboutDialog->setObjectName(QStringLiteral("aboutDialog"));

    m_layout->addSpacing(16);
    m_layout->addWidget(m_logo);
    m_layout->addWidget(m_sessionLabel);
    m_layout->addWidget(m_menuButton);
    m_layout->addStretch();
    m_layout->addWidget(m_minimizeButton);
    m_layout->addWidget(m_maximizeButton);
    m_layout->addWidget(m_closeButton);
    m_layout->addSpacing(16);
    setLayout(m_layout);

    connect(m_menuButton, &QPushButton::released, this, &wxTitleBar::showMenu);
    connect(m_minimizeButton, &QToolButton::clicked, this, &wxTitleBar::minimizeWindow);
    connect(m_maximizeButton, &QToolButton::clicked, this, &wxTitleBar::toggleMaximized);
    connect(m_closeButton, &QToolButton::clicked, this, &wxTitleBar::closeClicked);
}

wxTitleBar::~wxTitleBar()
{
    // Empties the list of pointers only; this deletes no action.
    m_actions.clear();
}

void wxTitleBar::fitToParent()
{
    if (QWidget* parent = parentWidget()) {
        move(0, 0);
        resize(parent->width(), 76);
    }
}

void wxTitleBar::setMenuVisible(bool visible)
{
    m_sessionLabel->setVisible(visible);
    m_menuButton->setVisible(visible);
}

// The flag keeps showMenu from opening the menu at all, and the menu's own state is kept equal to
// it.
void wxTitleBar::setMenuEnabled(bool enabled)
{
    m_menuEnabled = enabled;
    m_menu->setEnabled(enabled);
}

void wxTitleBar::setSwitchSessionEnabled(bool enabled)
{
    m_actions.at(0)->setEnabled(enabled);
}

// The address is stored in each case, but passed on only to the program's own about box. For
// another dialog from the factory, or for none, the cast gives null.
void wxTitleBar::setAboutDialogUrl(QString url)
{
    m_aboutUrl = url;
    if (auto* about = qobject_cast<oxel_train_gui::dialogAbout*>(m_aboutDialog))
        about->setLinkText(url);
}

void wxTitleBar::showMenu()
{
    if (!m_menuEnabled)
        return;
    // Opens 5 pixels left of the label and 72 below its top. The label is 76 high, so the menu
    // overlaps its last 4 pixels.
    const QPoint where = m_sessionLabel->mapToGlobal(QPoint(0, 0)) + QPoint(-5, 72);
    const int index = m_menu->execAt(where);
    // A negative index means no entry was chosen; it becomes a null action, which onMenuChoice
    // ignores.
    onMenuChoice(index >= 0 ? m_menu->actionAt(index) : nullptr);
}

void wxTitleBar::onMenuChoice(QAction* action)
{
    if (!action)
        return;
    if (action == m_actions.at(0)) {
        emit signalSwitchSessionClicked();
    } else if (action == m_actions.at(1)) {
        // exec() returns only when the box is closed, so the lock lasts exactly as long as the
        // box. The two signals must stay a pair, or the receiver would be left locked.
        emit signalLockScreen(true);
        if (m_aboutDialog)
            m_aboutDialog->exec();
        emit signalLockScreen(false);
    } else if (action == m_actions.at(2)) {
        const int answer = oxel_train_gui::wxDialogQuestionBox::instance()->run(
            QStringLiteral("Logout OxelRaroder"), QStringLiteral("Are you sure you want to logout?"),
            QStringLiteral("Logout"), QStringLiteral("Cancel"),
            IconRegistry::instance()->warningCircleYellowPixmap());
        // Only the answer 1 logs out; any other result leaves the session as it is.
        if (answer == 1)
            emit signalLogOutSessionClicked();
    }
}

void wxTitleBar::minimizeWindow()
{
    window()->showMinimized();
}

// Goes by m_maximized, not by the window's real state, so the window should first be shown
// maximised. The icon stands for the next click: restoring while maximised, maximising otherwise.
void wxTitleBar::toggleMaximized()
{
    setFocus(Qt::OtherFocusReason);
    if (m_maximized) {
        window()->showNormal();
        m_maximized = false;
        m_maximizeButton->setIcons(kMain + QStringLiteral("maximize.svg"),
                                   kMain + QStringLiteral("maximize_hover.svg"),
                                   kMain + QStringLiteral("maximize_disabled.svg"));
    } else {
        window()->showMaximized();
        m_maximized = true;
        m_maximizeButton->setIcons(kMain + QStringLiteral("normalize.svg"),
                                   kMain + QStringLiteral("normalize_hover.svg"),
                                   kMain + QStringLiteral("normalize_disabled.svg"));
    }
    m_maximizeButton->refreshIcon();
}

void wxTitleBar::closeClicked()
{
    // Moving the focus here first lets a field that is being edited lose it before the receiver
    // handles the close.
    setFocus(Qt::OtherFocusReason);
    emit signalCloseClicked();
}

void wxTitleBar::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::OtherFocusReason);
    // Remembers where in the bar the drag began; mouseMoveEvent needs it to keep that point under
    // the pointer.
    m_pressX = event->pos().x();
    m_pressY = event->pos().y();
}

void wxTitleBar::mouseMoveEvent(QMouseEvent* event)
{
    QWidget* top = window();
    // Asks the window itself here, so a maximised window cannot be dragged whatever the flag says.
    if (top->isMaximized())
        return;
    // Works because the bar lies at (0, 0) of a frameless window, so bar and window coordinates
    // agree. Pressed at (200, 30) with the pointer now at (500, 330) on the screen, the window
    // moves to (300, 300).
    top->move(event->globalPos().x() - m_pressX, event->globalPos().y() - m_pressY);
}

void wxTitleBar::paintEvent(QPaintEvent* event)
{
    {
        // The line is drawn on the bar's last pixel row, inside its 76 pixels, and the block ends
        // the painter before the base class paints.
        QPainter painter(this);
        painter.fillRect(rect(), QColor(16, 19, 23));
        painter.setPen(QColor(55, 58, 61));
        painter.drawLine(rect().bottomLeft(), rect().bottomRight());
    }
    QWidget::paintEvent(event);
}

} // namespace oxel_gui
