/*
 * Signs a user in over two stacked pages: page 0 takes and checks the server URL, page 1 takes the
 * credentials. A login is a chain of requests through one HTTP client: the token first, then user
 * info, image sets and models side by side, and after the user info the active tasks, which the
 * user may have stopped. m_loginRunning marks a login under way; without it the reply slots return
 * at once. Three done flags gate finishLoginWhenDone, the way out on success. On failure failLogin
 * clears LoginState and swaps the client, so late replies of that attempt are lost.
 */
#include "shell/LoginScreen.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>
#include <cctype>
#include <memory>

#include "core/Log.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "server/HttpClient.h"
#include "server/RemoteLists.h"
#include "shell/ServerUrlDelegate.h"
#include "shell/ShellState.h"
#include "storage/LoginRows.h"
#include "widgets/IconRegistry.h"
#include "widgets/dialogAbout.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxDialogQuestionBox.h"
#include "widgets/wxImage.h"
#include "widgets/wxLineEdit.h"
#include "widgets/wxProgress.h"

// True when the last login found a running "train" task, other than a genai or anomaly_detection
// one, that the user chose not to stop. slotGetActiveTasksCompleted sets it and the log-out
// handler resets it.
bool activeTrainingAtLogin = false;

namespace oxel_train_gui {

// Also stands in for the two empty-field messages: ShowErrorMessage swaps them for this text on
// the user page.
const char* const LoginScreen::kWrongCredentialsText =
    "You have entered wrong email address or password. Please check again.";
// On the server page this replaces messages that start with "Connection refused" or contain
// "Protocol".
const char* const LoginScreen::kCannotConnectText = "Cannot connect to the entered server url.";
const char* const LoginScreen::kInvalidUrlText =
    "The entered server url is not valid. Please enter it as https://host:port.";
const char* const LoginScreen::kNoTokenText = "The server's reply holds no login token.";
// ErrorOccured puts this in place of a message that names the active-tasks or the models request.
const char* const LoginScreen::kTrainerNotInitializedText =
    "Training server (raroder) is not initialized.\nIf you started the server recently, wait for a while and try "
    "again.";

namespace {

const char* const kServerErrorStyle =
    "background-color:transparent; color:#FF6B6B; font-family:'Inter'; font-size:14px; font-weight:400;";
// Used by fitToParent as soon as the picture has to shrink in either direction, so that a message
// needs less room on a small screen.
const char* const kServerErrorSmallStyle =
    "background-color:transparent; color:#FF6B6B; font-family:'Inter'; font-size:10px; font-weight:400;";

// Layout of the page: the space above and below the centre, the side
// picture and its label, the form column beside it.
constexpr int kCentreMargin = 80;
constexpr int kPictureWidth = 700;
constexpr int kPictureHeight = 770;
constexpr int kPictureLabelWidth = 660;
constexpr int kFormWidth = 600;
// The form follows the height of the page only down to this factor, while the picture goes on
// shrinking: at a height factor of 0.6 the picture is scaled by 0.6 and the form by 0.8.
constexpr float kSmallestFormScale = 0.8f;
// The user page's error box: as high as its text up to this many pixels of
// text (seven lines), which leaves Login and Back on a 768 px screen; a
// longer text scrolls inside it.
constexpr int kErrorLabelWidth = 320;
// A limit for the text alone; fitUserErrorBox adds 8 px for the margins of the box, so the box
// ends at 128 px.
constexpr int kMostErrorTextHeight = 120;

const char* const kFieldStyle =
    "QLineEdit {color: #BDBDBD; background-color: #222529;font-family:'Inter'; font-size:15px; font-weight: "
    "600;border:1px solid #222529; border-radius: 4px;}QLineEdit:focus {border-color: #0576B9;}";
const char* const kUrlBoxStyle =
    "QComboBox { color:#BDBDBD; background-color:rgba(255,255,255,22);   font-family:'Inter'; font-size:15px; "
    "font-weight:500;   border:1px solid #222529; border-radius:4px; padding-left:14px; } QComboBox:focus { "
    "border-color:#0576B9; } QComboBox::drop-down { border:none; width:28px; } QComboBox QAbstractItemView { "
    "background:#222529; color:#BDBDBD;   selection-background-color:#0576B9; border:1px solid #333; }";
const char* const kLabelStyle =
    "background-color:transparent; color:#BDBDBD; font-family:'Inter'; font-size:16px; font-weight:500;";

// What the password field shows for a remembered password: never the
// password itself, nor its length.
const QChar kMaskChar(0x2022);
// A fixed count, so a password of 3 characters and one of 20 look the same.
const int kMaskLength = 8;

// Both the text put into the field and the text slotButtonLoginClicked compares the field with, so
// the two cannot drift apart.
QString maskText()
{
    return QString(kMaskLength, kMaskChar);
}

// A cheap test to run on each keystroke, on length alone: "host" (4) keeps Next disabled, "host:1"
// (6) enables it. Whether the text is a usable address is decided later by parseServerAddress.
bool nextAllowed(const QString& text)
{
    return text.trimmed().size() >= 6;
}

// Puts the cleanup on the log-out handlers once per process, however many login screens are built.
// The handler captures nothing, so it does not depend on a screen that may be gone by then.
void registerLogOutCleanup()
{
    static bool registered = false;
    if (registered)
        return;
    // Set once and not reset: a second registration would run the same cleanup twice on each
    // log-out.
    registered = true;
    // The next person at the workstation gets nothing of the last login.
    registerLogOutHandler([] {
        remoteImagesets.clear();
        remoteModels.clear();
        activeTrainingAtLogin = false;
        Http::setTokenServerUrl(QString());
        // What is still on its way for this user fills no screen of the next.
        Http::dropRepliesOfThisLogin();
    });
}

} // namespace

// The port is written out even when it is the default one, so https with host "myhost" ends in
// "myhost:443". An address that did not parse gives an empty string.
QString ServerAddress::baseUrl() const
{
    return valid ? scheme + QStringLiteral("://") + host + QLatin1Char(':') + QString::number(port) : QString();
}

ServerAddress parseServerAddress(const QString& input)
{
    ServerAddress out;
    QString text = input.trimmed();
    if (text.isEmpty())
        return out;
    // Done before parsing, since QUrl would otherwise take the "myhost" of "myhost:8443" for the
    // scheme.
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("https://"));
    // Strict mode refuses malformed text that the default, tolerant mode would repair, so the
    // address used is the one that was typed.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return out;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return out;
    // A user name or password inside the URL is refused as well, as is a query or a fragment: only
    // scheme, host and port are carried on, and the rest would be dropped unseen.
    if (url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return out;
    // The other screens address the server by host and port only.
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return out;
    // The argument is what QUrl returns when the text names no port: 443 for https, 80 for http.
    // An explicit port 0 gets through here and fails the next test.
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    if (port <= 0 || port > 65535)
        return out;
    out.scheme = scheme;
    // The fully encoded form is plain ASCII, also for a host name with other letters.
    out.host = url.host(QUrl::FullyEncoded);
    // QUrl hands out an IPv6 host without its brackets. They go back on here, because baseUrl
    // appends a colon and the port, which could not be told from the colons of the address.
    if (QHostAddress(out.host).protocol() == QAbstractSocket::IPv6Protocol)
        out.host = QLatin1Char('[') + out.host + QLatin1Char(']');
    out.port = port;
    // Set last, after each test has passed; callers look at this flag before they use the other
    // fields.
    out.valid = true;
    return out;
}

// ---------------------------------------------------------------------------

LoginScreen::LoginScreen(QWidget* parent, const BottomBarMaker& bottomBar) : QWidget(parent)
{
    // The order in this constructor matters: both pages exist before the connections, the tab
    // order and the remembered login touch their fields, and fitToParent comes last because it
    // resizes widgets from all over the screen.
    setObjectName(QStringLiteral("loginScreen"));
    registerLogOutCleanup();
    // Both pictures are kept as loaded. paintEvent stretches the background to the current size,
    // and fitToParent makes each scaled side picture from the original, so repeated resizing does
    // not blur it step by step.
    m_background = QImage(QStringLiteral(":/Main/Resources/Main/bg-grad-login.jpg"));
    m_sidePicture = QPixmap(QStringLiteral(":/Main/Resources/Main/login_bg.png"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_logo = new oxel_gui::wxImage(this, QPixmap(QStringLiteral(":/Main/Resources/Main/logo.svg")), 240, 33);
    m_logo->setObjectName(QStringLiteral("loginLogo"));
    m_logo->setFixedSize(240, 33);
    m_logo->setStyleSheet(QStringLiteral("background-color: transparent"));

    m_title = new QLabel(QStringLiteral("OxelUI Login"), this);
    m_title->setObjectName(QStringLiteral("loginTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet(QStringLiteral("background-color:transparent; color:white; font-family:'Inter'; "
                                          "font-style: normal; font-size:32px; font-weight:500; line-height: 44px"));
    m_title->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);

    m_subtitle = new QLabel(QStringLiteral("Unlock the Power of AI for Visual Analytics"), this);
    m_subtitle->setObjectName(QStringLiteral("loginSubtitle"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setFixedHeight(20);
    m_subtitle->setStyleSheet(QStringLiteral(
        "background-color:transparent; color:#BDBDBD; font-family:'Inter'; font-size:16px; font-weight:500;"));

    // The page index is part of the logic: 0 is the server page, 1 the user page. ShowErrorMessage
    // and slotOnLogOut read it to decide which fields to address.
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("loginPages"));

    m_pictureLabel = new QLabel(this);
    m_pictureLabel->setObjectName(QStringLiteral("loginPicture"));
    m_pictureLabel->setStyleSheet(QStringLiteral("background-color: transparent"));
    m_pictureLabel->setFixedSize(kPictureLabelWidth, kPictureHeight);
    m_pictureLabel->setPixmap(
        m_sidePicture.scaled(kPictureWidth, kPictureHeight, Qt::KeepAspectRatio, Qt::FastTransformation));

    // Left column: logo, title, subtitle, the pages.
    auto* left = new QVBoxLayout();
    left->setContentsMargins(80, 30, 80, 0);
    left->addStretch();
    left->addWidget(m_logo, 0, Qt::AlignHCenter);
    left->addSpacing(30);
    left->addWidget(m_title, 0, Qt::AlignHCenter);
    left->addWidget(m_subtitle, 0, Qt::AlignHCenter);
    left->addStretch();
    left->addWidget(m_pages);

    auto* center = new QWidget(this);
    center->setObjectName(QStringLiteral("widgetCenter"));
    center->setStyleSheet(QStringLiteral("#widgetCenter { background-color: #16191d }"));
    center->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* centerLayout = new QVBoxLayout(center);
    centerLayout->setContentsMargins(0, 0, 0, 0);
    // This stretch and the one after the row keep the content in the middle when the centre is
    // higher than it needs to be.
    centerLayout->addStretch();
    auto* row = new QHBoxLayout();
    row->setContentsMargins(40, 0, 0, 0);
    row->addLayout(left);
    row->addStretch();
    row->addWidget(m_pictureLabel);
    centerLayout->addLayout(row);
    centerLayout->addStretch();

    m_bottomBar = makeBottomBar(bottomBar, this);

    auto* screen = new QVBoxLayout(this);
    screen->setContentsMargins(0, 0, 0, 0);
    screen->setSpacing(0);
    // The margins give way when the form needs the room (a long error).
    screen->addSpacerItem(new QSpacerItem(0, kCentreMargin, QSizePolicy::Minimum, QSizePolicy::Maximum));
    auto* middle = new QHBoxLayout();
    middle->addStretch();
    middle->addWidget(center);
    middle->addStretch();
    screen->addLayout(middle);
    screen->addSpacerItem(new QSpacerItem(0, kCentreMargin, QSizePolicy::Minimum, QSizePolicy::Maximum));
    screen->addWidget(m_bottomBar);

    QWidget* userPage = buildUserPage();
    QWidget* serverPage = buildServerPage();
    // The order of these two calls gives the pages their indices; swapping them would send errors
    // and focus to the wrong page.
    m_pages->addWidget(serverPage);
    m_pages->addWidget(userPage);
    m_pages->setCurrentIndex(0);

    connect(m_nextButton, &QAbstractButton::clicked, this, &LoginScreen::connectToServer);
    // Connected before the box is filled further down, so changes of its text during the filling
    // also reach the Next button.
    connect(m_urlBox, &QComboBox::currentTextChanged, this, [this](const QString&) { updateNextEnabled(); });
    connect(m_backButton, &QAbstractButton::clicked, this, &LoginScreen::slotBackClicked);
    connect(m_loginButton, &QAbstractButton::clicked, this, &LoginScreen::slotButtonLoginClicked);
    connect(m_passwordAction, &QAction::triggered, this, &LoginScreen::slotTogglePasswordVisibility);

    // The keyboard: Return in the URL field is Next, in the user name the
    // way to the password (or the login once both are there), in the
    // password the login; Tab goes down the page.
    connect(m_urlBox->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (m_nextButton->isEnabled())
            m_nextButton->click();
    });
    connect(m_userNameField, &QLineEdit::returnPressed, this, [this] {
        if (m_passwordField->text().isEmpty())
            m_passwordField->setFocus(Qt::TabFocusReason);
        else if (m_loginButton->isEnabled())
            m_loginButton->click();
    });
    connect(m_passwordField, &QLineEdit::returnPressed, this, [this] {
        if (m_loginButton->isEnabled())
            m_loginButton->click();
    });
    // Return or Space on a focused button presses it, as in a dialog.
    for (QPushButton* button : {static_cast<QPushButton*>(m_nextButton), static_cast<QPushButton*>(m_loginButton),
                                static_cast<QPushButton*>(m_backButton)})
        button->setAutoDefault(true);
    QWidget::setTabOrder(m_urlBox, m_nextButton);
    QWidget::setTabOrder(m_userNameField, m_passwordField);
    QWidget::setTabOrder(m_passwordField, m_rememberMe);
    QWidget::setTabOrder(m_rememberMe, m_loginButton);
    QWidget::setTabOrder(m_loginButton, m_backButton);

    // Server page initial state.
    m_serverErrorBox->hide();
    // The stored addresses are only choices for the list. The first one added to an empty box
    // becomes its current text, which is why the edit text is set after this loop.
    for (const std::string& url : selectServerUrls())
        m_urlBox->addItem(QIcon(), QString::fromStdString(url));
    // The settings hold host and port but no scheme, so the address is filled in as https: host
    // "myhost" and port 8443 show as https, myhost and 8443 in one URL.
    m_urlBox->setEditText(QStringLiteral("https://") + QString::fromStdString(g_settings.base_url) + QLatin1Char(':') +
                          QString::number(g_settings.base_port));
    // Called directly as well, because the signal is silent when the text did not change.
    updateNextEnabled();
    // The URL is what the server page asks for.
    m_urlBox->setFocus(Qt::OtherFocusReason);

    fillFromRememberedLogin();
    consoleLog("Login screen", 0);
    createHttpClient();
    fitToParent();
}

LoginScreen::~LoginScreen()
{
    // The client has no parent widget, so this screen owns it and must delete it. Clients replaced
    // earlier were handed to deleteLater in dropHttpClient.
    delete m_http;
}

// Returns a label without a parent. The caller must give it one: buildErrorBox does so for the
// server page, the scroll area for the user page.
QLabel* LoginScreen::makeErrorLabel(const QString& objectName)
{
    auto* label = new QLabel(QString::fromLatin1(kWrongCredentialsText));
    label->setObjectName(objectName);
    label->setFixedWidth(kErrorLabelWidth);
    // Wrapping at a fixed width is what lets fitUserErrorBox ask the label how high a given text
    // becomes.
    label->setWordWrap(true);
    // Messages can come from the server or the network; as plain text, markup in them is shown
    // literally and not rendered.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// Wraps a label from makeErrorLabel into a coloured box with a warning icon and takes the label
// over as a child. The box itself has no parent yet; the caller puts it on a page.
QWidget* LoginScreen::buildErrorBox(QLabel* label, int margins)
{
    auto* box = new QWidget();
    box->setStyleSheet(QStringLiteral("background-color:#392629; border-radius: 4px;"));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(margins, margins, margins, margins);
    layout->addSpacing(10);
    auto* icon = new oxel_gui::wxImage(box, *IconRegistry::instance()->alertTrianglePixmap(), 21, 21);
    icon->setFixedSize(21, 21);
    layout->addWidget(icon);
    layout->addSpacing(10);
    label->setParent(box);
    layout->addWidget(label);
    layout->addStretch();
    return box;
}

QWidget* LoginScreen::buildServerPage()
{
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("loginServerWidget"));
    page->setStyleSheet(QStringLiteral("#loginServerWidget { background-color: #16191d }"));

    m_serverErrorLabel = makeErrorLabel(QStringLiteral("serverErrorLabel"));
    m_serverErrorLabel->setStyleSheet(QString::fromLatin1(kServerErrorStyle));
    m_serverErrorBox = buildErrorBox(m_serverErrorLabel, 6);
    m_serverErrorBox->setObjectName(QStringLiteral("serverErrorBox"));
    m_serverErrorBox->setParent(page);
    m_serverErrorBox->setFixedWidth(400);
    m_serverErrorBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_urlLabel = new QLabel(QStringLiteral("Please enter server URL"), page);
    m_urlLabel->setObjectName(QStringLiteral("urlLabel"));
    m_urlLabel->setFixedSize(260, 24);
    m_urlLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_urlLabel->setStyleSheet(QString::fromLatin1(kLabelStyle));

    m_urlBox = new QComboBox(page);
    m_urlBox->setObjectName(QStringLiteral("urlBox"));
    m_urlBox->setEditable(true);
    // Typing does not add items; the server page adds the URL it connected to.
    m_urlBox->setInsertPolicy(QComboBox::NoInsert);
    m_urlBox->setFixedSize(400, 40);
    m_urlBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_urlBox->lineEdit()->setPlaceholderText(QStringLiteral("Please enter server URL"));
    m_urlBox->setStyleSheet(QString::fromLatin1(kUrlBoxStyle));
    // The delegate gets a callback that passes the row to deleteUrlRow, so the stored list and the
    // box are changed together in one place.
    m_urlDelegate = new ServerUrlDelegate(m_urlBox->view(), [this](int row) { deleteUrlRow(row); });
    m_urlBox->view()->setItemDelegate(m_urlDelegate);

    m_nextButton = new oxel_gui::wxButtonGreen(QStringLiteral("Next"), page);
    m_nextButton->setObjectName(QStringLiteral("nextButton"));
    m_nextButton->setFixedSize(400, 36);
    m_nextButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(6);
    layout->addStretch();
    // A hidden widget takes no room in a layout: the box leaves no gap while there is no error,
    // and the fields move down when it appears.
    layout->addWidget(m_serverErrorBox);
    layout->addWidget(m_urlLabel);
    layout->addWidget(m_urlBox);
    layout->addSpacing(10);
    layout->addWidget(m_nextButton);
    layout->addSpacing(20);
    layout->addSpacing(8);
    return page;
}

QWidget* LoginScreen::buildUserPage()
{
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("loginUserWidget"));
    page->setStyleSheet(QStringLiteral("#loginUserWidget { background-color: #16191d }"));
    page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    m_userErrorLabel = makeErrorLabel(QStringLiteral("userErrorLabel"));
    m_userErrorLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_userErrorLabel->setStyleSheet(QStringLiteral(
        "background-color:transparent; color:#FF6B6B; font-family:'Inter'; font-size:14px; font-weight:400;"));
    m_userErrorBox = new QWidget(page);
    m_userErrorBox->setObjectName(QStringLiteral("userErrorBox"));
    m_userErrorBox->setStyleSheet(QStringLiteral("#userErrorBox { background-color:#392629; border-radius: 4px; }"));
    m_userErrorBox->setAttribute(Qt::WA_StyledBackground);
    auto* errorRow = new QHBoxLayout(m_userErrorBox);
    errorRow->setContentsMargins(10, 4, 4, 4);
    errorRow->setSpacing(10);
    auto* alert = new oxel_gui::wxImage(m_userErrorBox, *IconRegistry::instance()->alertTrianglePixmap(), 21, 21);
    alert->setFixedSize(21, 21);
    errorRow->addWidget(alert, 0, Qt::AlignVCenter);
    // A long message (a certificate problem) is shown whole: the box grows
    // with it, and scrolls past its most.
    m_userErrorScroll = new QScrollArea(m_userErrorBox);
    m_userErrorScroll->setObjectName(QStringLiteral("userErrorScroll"));
    m_userErrorScroll->setFrameShape(QFrame::NoFrame);
    m_userErrorScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_userErrorScroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // The scroll area takes ownership of the label here, which until now had no parent.
    m_userErrorScroll->setWidget(m_userErrorLabel);
    // The label is 320 px wide; the extra 12 px leave room at its side for the vertical scroll
    // bar, as horizontal scrolling is switched off.
    m_userErrorScroll->setFixedWidth(kErrorLabelWidth + 12);
    errorRow->addWidget(m_userErrorScroll, 0, Qt::AlignVCenter);
    errorRow->addStretch();
    // Only a starting size: fitUserErrorBox sets the height anew for each message and after each
    // fitToParent.
    m_userErrorBox->setFixedSize(400, 60);
    m_userErrorBox->hide();

    m_userNameField = new oxel_gui::wxLineEdit(QString(), page);
    m_userNameField->setObjectName(QStringLiteral("userNameField"));
    m_userNameField->setPlaceholderText(QStringLiteral("Username"));
    m_userNameField->setFixedSize(400, 40);
    m_userNameField->setTextMargins(14, 4, 14, 4);
    m_userNameField->setStyleSheet(QString::fromLatin1(kFieldStyle));

    m_passwordField = new oxel_gui::wxLineEdit(QString(), page);
    m_passwordField->setObjectName(QStringLiteral("passwordField"));
    m_passwordField->setPlaceholderText(QStringLiteral("Password"));
    m_passwordField->setEchoMode(QLineEdit::Password);
    m_passwordField->setContextMenuPolicy(Qt::PreventContextMenu);
    m_passwordField->setFixedSize(400, 40);
    // The wider right margin of 36 px keeps the text clear of the eye icon at the end of the
    // field.
    m_passwordField->setTextMargins(14, 4, 36, 4);
    m_passwordField->setStyleSheet(QString::fromLatin1(kFieldStyle));
    m_passwordAction = m_passwordField->addAction(QIcon(*IconRegistry::instance()->eyeOpenPixmap()),
                                                  QLineEdit::TrailingPosition);
    m_passwordAction->setObjectName(QStringLiteral("passwordAction"));

    // Typing over a remembered password replaces it; another user name
    // does not get the remembered password.
    connect(m_passwordField, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited comes only from the user's typing, not from setText, so the setText below
        // does not call this handler again.
        if (!m_usesRememberedPassword)
            return;
        // Only what was typed is to stay: eight bullets followed by "a" become "a", and deleting
        // one bullet of the mask leaves an empty field.
        QString typed = text;
        typed.remove(kMaskChar);
        // The field is not cleared here, as its text is replaced in the next step.
        forgetRememberedPassword(false);
        m_passwordField->setText(typed);
    });
    connect(m_userNameField, &QLineEdit::textEdited, this, [this](const QString&) {
        // This clears the password field too: the mask in it stood for the password of the other
        // user name.
        if (m_usesRememberedPassword)
            forgetRememberedPassword(true);
    });

    m_rememberMe = new oxel_gui::wxCheckBox(page, QStringLiteral("Remember Me"));
    m_rememberMe->setObjectName(QStringLiteral("rememberMe"));
    m_rememberMe->setFixedHeight(24);
    m_rememberMe->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The box's icon fits the 24 px row and starts at the fields' left edge:
    // a 32 px icon or a margin beyond the 8 px padding would cut it.
    m_rememberMe->setIconSize(QSize(24, 24));
    m_rememberMe->setStyleSheet(
        QStringLiteral("font-family:'Inter'; font-weight: 500; font-size:15px; margin-left: -8px"));

    m_loginButton = new oxel_gui::wxButtonGreen(QStringLiteral("Login"), page);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setFixedSize(400, 36);

    m_backButton = new oxel_gui::wxButton(page, QStringLiteral("Back"));
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_backButton->setProperty("type", QStringLiteral("transparent_button"));
    m_backButton->setFixedSize(400, 36);

    m_waitBox = new QWidget(page);
    m_waitBox->setObjectName(QStringLiteral("waitBox"));
    m_waitBox->setFixedSize(400, 36);
    m_waitBox->setStyleSheet(QStringLiteral("background-color:#43BD43; border-radius: 4px;"));
    auto* waitLayout = new QHBoxLayout(m_waitBox);
    waitLayout->setContentsMargins(0, 0, 10, 0);
    waitLayout->addSpacing(10);
    auto* waitLabel = new QLabel(QStringLiteral("Please wait..."), m_waitBox);
    waitLabel->setStyleSheet(
        QStringLiteral("font-family: 'Inter'; font-weight: 500; font-size: 15px; color: #101317;"));
    waitLabel->setAlignment(Qt::AlignCenter);
    waitLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    waitLayout->addWidget(waitLabel);
    m_waitSpinner = new oxel_gui::wxProgressChart(18, m_waitBox);
    m_waitSpinner->setColor(Qt::black);
    m_waitSpinner->startBusy();
    waitLayout->addWidget(m_waitSpinner, 0, Qt::AlignVCenter);
    // Shown from the Login click until success, an error or Back; it sits below the buttons in the
    // layout and takes no room while hidden.
    m_waitBox->hide();

    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(20);
    layout->addStretch();
    layout->addStretch();
    layout->addWidget(m_userErrorBox);
    layout->addWidget(m_userNameField);
    layout->addWidget(m_passwordField);
    auto* rememberRow = new QHBoxLayout();
    rememberRow->addWidget(m_rememberMe, 0, Qt::AlignLeft);
    rememberRow->addStretch();
    layout->addLayout(rememberRow);
    layout->addSpacing(10);
    layout->addWidget(m_loginButton);
    layout->addWidget(m_backButton);
    layout->addWidget(m_waitBox);
    layout->addSpacing(30);
    layout->addStretch();

    m_loginButton->setFocus();
    return page;
}

// ---------------------------------------------------------------------------
// HTTP client

void LoginScreen::createHttpClient()
{
    // Created without a parent, so it lives until the destructor or dropHttpClient disposes of it.
    m_http = new Http::HttpConnectionManager();
    // The first client is made before a server is known and gets its URL in connectToServer. A
    // replacement made after a failed login has to take over the server already chosen.
    if (m_server.valid)
        m_http->SetBaseUrl(m_server.baseUrl());
    connect(m_http, &Http::HttpConnectionManager::SignalTokenCompleted, this, &LoginScreen::TokenCompleted);
    connect(m_http, &Http::HttpConnectionManager::SignalGetUserInfoCompleted, this,
            &LoginScreen::GetUserInfoCompleted);
    connect(m_http, &Http::HttpConnectionManager::SignalGetImagesetsCompleted, this,
            &LoginScreen::slotGetImagesetsCompleted);
    connect(m_http, &Http::HttpConnectionManager::SignalGetModelsWithParamsCompleted, this,
            &LoginScreen::slotGetModelsWithParamsCompleted);
    // The one entry for failures of the requests sent here, whichever step of the login they
    // belong to.
    connect(m_http, &Http::HttpConnectionManager::SignalErrorOccured, this, &LoginScreen::ErrorOccured);
    connect(m_http, &Http::HttpConnectionManager::SignalGetActiveTasksCompleted, this,
            &LoginScreen::slotGetActiveTasksCompleted);
    connect(m_http, &Http::HttpConnectionManager::SignalAbortTaskCompleted, this,
            &LoginScreen::onAbortTaskCompleted);
}

void LoginScreen::dropHttpClient()
{
    // Replies still in flight belong to the attempt that ended: a fresh
    // client keeps them from reaching the next one.
    m_http->disconnect(this);
    // Not deleted at once: a login can fail inside a slot called by this very client's signal, and
    // the client must outlive that call.
    m_http->deleteLater();
    createHttpClient();
}

// ---------------------------------------------------------------------------
// Server page

void LoginScreen::updateNextEnabled()
{
    m_nextButton->setEnabled(nextAllowed(m_urlBox->currentText()));
}

void LoginScreen::deleteUrlRow(int row)
{
    // Rows outside the list are ignored, so the item text is read only from a row that exists.
    if (row < 0 || row >= m_urlBox->count())
        return;
    // The stored address goes first, because its text is taken from the row that is removed below.
    deleteServerUrl(m_urlBox->itemText(row).toStdString());
    // Removing the item may change the edit text; keep what was typed.
    const QString text = m_urlBox->currentText();
    m_urlBox->removeItem(row);
    m_urlBox->setEditText(text);
}

bool LoginScreen::confirmPlainHttp()
{
    auto* box = wxDialogQuestionBox::instance();
    const int answer = box->run(
        QStringLiteral("Warning!"),
        QStringLiteral("This server URL uses plain http: your user name and password will be sent "
                       "unencrypted. Such a login is never remembered.\nDo you want to connect anyway?"),
        QStringLiteral("Connect"), QStringLiteral("Cancel"), IconRegistry::instance()->warningCircleYellowPixmap());
    // Only 1 counts as consent to connect; any other answer is taken as Cancel.
    return answer == 1;
}

// Makes the address the main server, in the file and in memory. The file is read anew and only
// host and port are changed, so its other values stay; with both unchanged it is not written at
// all.
void LoginScreen::writeServerToSettings(const ServerAddress& address)
{
    const std::string host = address.host.toStdString();
    // A damaged settings.json is left as it is: the server then holds for
    // this run only.
    std::unique_ptr<AppSettings> settings = settingsFileIsDamaged() ? nullptr : readSettings();
    if (!settings) {
        consoleLog("settings.json cannot be read; the server is kept for this run only", 1);
    } else if (settings->base_url != host || settings->base_port != address.port) {
        settings->base_url = host;
        settings->base_port = address.port;
        if (!writeSettings(*settings))
            consoleLog("settings.json cannot be written; the server is not saved", 3);
    }
    // Every later main-server client goes to the server of this login.
    g_settings.base_url = host;
    g_settings.base_port = address.port;
    // Plain http counts as confirmed here because connectToServer has already asked the question.
    // For an https server the flag goes back to false, so consent given for an earlier server does
    // not linger.
    Http::plainHttpMainServerConfirmed = address.scheme == QLatin1String("http");
}

// Checks the address, stores it and moves on to the user page. No request is sent from here, so a
// server that does not answer shows up only after the Login click.
void LoginScreen::connectToServer()
{
    m_serverErrorBox->hide();
    const QString text = m_urlBox->currentText().trimmed();
    const ServerAddress address = parseServerAddress(text);
    if (!address.valid) {
        // The server page is showing, so the message goes into its error box, and the box and Next
        // are set usable there.
        ShowErrorMessage(kInvalidUrlText);
        return;
    }
    // URL and button are locked while the question about plain http is open, so the text cannot
    // change under it.
    m_nextButton->setEnabled(false);
    m_urlBox->setEnabled(false);
    // Cancel leaves by this branch before m_server, the client or the settings were touched; the
    // previous server stays in force.
    if (address.scheme == QLatin1String("http") && !confirmPlainHttp()) {
        m_urlBox->setEnabled(true);
        updateNextEnabled();
        return;
    }

    // From here on isPlainHttpServer answers for the new server, and createHttpClient gives its
    // URL to later clients.
    m_server = address;
    m_http->SetBaseUrl(address.baseUrl());
    writeServerToSettings(address);

    // The text is stored as typed, not in the normalised form, so it equals the item text that
    // deleteUrlRow later passes to the store.
    touchServerUrl(text.toStdString());
    // An address already in the list, in the same spelling, is not added twice.
    if (m_urlBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        m_urlBox->insertItem(0, QIcon(), text);
        m_urlBox->setEditText(text);
    }
    showUserPage();
}

bool LoginScreen::isPlainHttpServer() const
{
    return m_server.valid && m_server.scheme == QLatin1String("http");
}

// Switches to the user page and fits Remember Me to the server's scheme. It can be called again
// for another server after Back.
void LoginScreen::showUserPage()
{
    m_serverErrorBox->hide();
    m_userErrorBox->hide();
    m_pages->setCurrentIndex(1);

    // A login over plain http is never remembered, nor does it get the
    // remembered password.
    const bool plain = isPlainHttpServer();
    // Whether the check box is enabled tells which mode the page is in. Going from one http server
    // to another finds it disabled, so the tick saved in m_rememberMeBeforeHttp is not overwritten
    // with the forced "off".
    if (plain && m_rememberMe->isEnabled()) {
        m_rememberMeBeforeHttp = m_rememberMe->isChecked();
        m_rememberMe->setCheckedMode(false);
        m_rememberMe->setEnabled(false);
        if (m_usesRememberedPassword)
            forgetRememberedPassword(true);
    } else if (!plain && !m_rememberMe->isEnabled()) {
        // Back on https, the tick returns to what it was before http was chosen. A password
        // dropped for the http server does not come back with it.
        m_rememberMe->setEnabled(true);
        m_rememberMe->setCheckedMode(m_rememberMeBeforeHttp);
    }

    focusFirstMissingField();

    if (m_userNameField->text().isEmpty()) {
        // Runs once after 100 ms and leaves buttons and wait box in their idle state. With this
        // screen as context, the timer does nothing if the screen is destroyed first.
        QTimer::singleShot(100, this, [this] {
            // Not in the middle of a login that started meanwhile.
            if (m_loginRunning)
                return;
            m_loginButton->setEnabled(true);
            m_backButton->setEnabled(true);
            m_waitBox->hide();
        });
    }
}

void LoginScreen::slotBackClicked()
{
    // Back also ends a login that is still waiting for the server.
    if (m_loginRunning) {
        // Leaving during the abort of tasks would otherwise keep the "Stopping Active Tasks"
        // notification on show.
        emit signalHideNotification();
        // Ends the attempt before the inputs come back: the client is replaced, so an answer to
        // the old request cannot complete a login the user has left.
        failLogin();
        m_waitBox->hide();
        setUserInputsEnabled(true);
    }
    showServerPage();
}

void LoginScreen::showServerPage()
{
    m_pages->setCurrentIndex(0);
    m_serverErrorBox->hide();
    m_userErrorBox->hide();
    m_urlLabel->show();
    m_urlBox->show();
    m_nextButton->show();
    // connectToServer locked the URL box and left it locked on its way to the user page; it is
    // released here.
    m_urlBox->setEnabled(true);
    updateNextEnabled();
    m_urlBox->setFocus(Qt::OtherFocusReason);
}

void LoginScreen::focusFirstMissingField()
{
    // The first field still to fill; with both filled (a remembered login)
    // the Login button, so that Return logs in.
    if (m_userNameField->text().isEmpty())
        m_userNameField->setFocus(Qt::OtherFocusReason);
    else if (m_passwordField->text().isEmpty())
        m_passwordField->setFocus(Qt::OtherFocusReason);
    else
        m_loginButton->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------
// User page

void LoginScreen::fillFromRememberedLogin()
{
    // These three belong together: the flag may be true only while the password is loaded and the
    // field shows the mask. They are reset first, so that each branch below starts clean.
    m_rememberedPassword.clear();
    m_rememberedUserName.clear();
    m_usesRememberedPassword = false;
    // Three outcomes: a row with a password shows the mask, a row without one fills in only the
    // name, and no row empties both fields. The tick follows the existence of the row, not of the
    // password.
    if (countLoginInfo()) {
        const LoginInfo info = selectLoginInfo();
        m_userNameField->setText(QString::fromStdString(info.username));
        m_rememberedUserName = info.username;
        if (!info.password.empty()) {
            m_rememberedPassword = info.password;
            m_usesRememberedPassword = true;
            // setText does not emit textEdited, so filling the field does not trigger the handler
            // that forgets the remembered password.
            m_passwordField->setText(maskText());
        } else {
            m_passwordField->clear();
        }
        m_rememberMe->setCheckedMode(true);
    } else {
        m_userNameField->clear();
        m_passwordField->clear();
        m_rememberMe->setCheckedMode(false);
    }
    // Each refill hides the text again, so a password shown in clear by the last user does not
    // leave the field in clear mode for the next.
    setPasswordVisible(false);
    m_passwordAction->setEnabled(!m_usesRememberedPassword);
}

// Ends the use of the remembered password in this screen; the stored row is not touched here.
// clearField is false when the caller puts its own text into the field afterwards.
void LoginScreen::forgetRememberedPassword(bool clearField)
{
    // The characters are overwritten before clear, which by itself only sets the length to zero
    // and leaves the old bytes in the buffer.
    m_rememberedPassword.assign(m_rememberedPassword.size(), '\0');
    m_rememberedPassword.clear();
    m_usesRememberedPassword = false;
    if (clearField)
        m_passwordField->clear();
    // From now on the field holds only what the user types, and that may be shown.
    m_passwordAction->setEnabled(true);
}

void LoginScreen::setPasswordVisible(bool visible)
{
    IconRegistry* icons = IconRegistry::instance();
    // The icon stands for what a click will do: the closed eye, to hide, appears while the text is
    // visible.
    m_passwordAction->setIcon(QIcon(visible ? *icons->eyeClosedPixmap() : *icons->eyeOpenPixmap()));
    m_passwordField->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    m_passwordVisible = visible;
}

void LoginScreen::slotTogglePasswordVisibility()
{
    // The remembered password is never revealed.
    if (m_usesRememberedPassword)
        return;
    setPasswordVisible(!m_passwordVisible);
}

void LoginScreen::enableCredentialFields()
{
    // A successful login leaves both fields disabled, as finishLoginWhenDone frees only the two
    // buttons. They become usable again here.
    m_userNameField->setEnabled(true);
    m_passwordField->setEnabled(true);
    // After a log-out the fields hold the remembered login or nothing, never
    // the password the last user typed.
    fillFromRememberedLogin();
}

void LoginScreen::slotOnLogOut()
{
    // Without this the next login on the same http server would go ahead on the last user's
    // consent; now slotButtonLoginClicked asks again.
    Http::plainHttpMainServerConfirmed = false;
    // The next user types at once: into the user name (a remembered one is
    // selected, so typing replaces it), or the URL on the server page.
    if (m_pages->currentIndex() == 1) {
        // Qt gives no focus to a disabled field, so after a login this works only once
        // enableCredentialFields has run.
        m_userNameField->setFocus(Qt::OtherFocusReason);
        m_userNameField->selectAll();
    } else {
        m_urlBox->setFocus(Qt::OtherFocusReason);
    }
}

// Remember Me is left out: it stays usable during a login, and its state at the end of the login
// is what counts.
void LoginScreen::setUserInputsEnabled(bool enabled)
{
    m_loginButton->setEnabled(enabled);
    m_backButton->setEnabled(enabled);
    m_passwordField->setEnabled(enabled);
    m_userNameField->setEnabled(enabled);
}

void LoginScreen::slotButtonLoginClicked()
{
    // The consent to plain http holds for one login session only.
    if (isPlainHttpServer() && !Http::plainHttpMainServerConfirmed) {
        // Declining returns before anything has changed, so the page stays ready for another try.
        if (!confirmPlainHttp())
            return;
        Http::plainHttpMainServerConfirmed = true;
    }
    m_userErrorBox->hide();
    setUserInputsEnabled(false);
    // However long the server takes, the user can go back.
    m_backButton->setEnabled(true);
    m_waitBox->show();

    // Outer blanks are dropped before the checks, so a name made of spaces counts as empty.
    const QString userName = m_userNameField->text().trimmed();
    // The remembered password goes only with the remembered user name and
    // only while the field still stands for it.
    const bool remembered = m_usesRememberedPassword && !isPlainHttpServer() &&
                            m_passwordField->text() == maskText() &&
                            userName == QString::fromStdString(m_rememberedUserName);
    const QString password =
        remembered ? QString::fromStdString(m_rememberedPassword) : m_passwordField->text().trimmed();
    // This test stands before m_loginRunning is set, so no attempt has to be undone.
    // ShowErrorMessage also hides the wait box and enables the inputs that were disabled above.
    if (userName.isEmpty() || password.isEmpty()) {
        ShowErrorMessage(userName.isEmpty() ? "Username field is empty" : "Password field is empty");
        return;
    }

    // Nothing of an earlier session may mix with the values the replies are about to fill in.
    LoginState.clear();
    m_loginRunning = true;
    // A flag left over from the last login would let this one finish before its own lists are in.
    m_imagesetsDone = m_modelsDone = m_tasksDone = false;
    m_tasksToAbort = m_abortedCount = 0;
    // Copies are kept because saving happens only at the very end, when the fields may no longer
    // be the source. The password copy is wiped on success and on failure alike.
    m_loginUserName = userName.toStdString();
    m_loginPassword = password.toStdString();

    // Built as a JSON object so that quotes or backslashes in a password are escaped properly.
    QJsonObject body;
    body.insert(QStringLiteral("username"), userName);
    body.insert(QStringLiteral("password"), password);
    m_http->SendRequest(Http::RequestType::Token, QJsonDocument(body).toJson(QJsonDocument::Indented));
}

void LoginScreen::slotButtonForgotClicked()
{
    consoleLog("Forgot Password button is clicked", 0);
    emit signalForgotPassword();
}

void LoginScreen::TokenCompleted(Http::DtoToken token)
{
    if (!m_loginRunning)
        return;
    if (token.token.empty()) {
        // A reply without a token takes the same way as a network error, which ends the attempt
        // and shows the text.
        ErrorOccured(kNoTokenText);
        return;
    }
    // Stored before the next requests go out, since the later steps take the token from
    // LoginState.
    LoginState.token = token.token;
    m_userErrorBox->hide();
    const QByteArray bearer = QByteArray::fromStdString(LoginState.token);
    // These three may be answered in any order. Only the user info leads to a further request, as
    // the active tasks are asked for by user key.
    m_http->SendRequest(Http::RequestType::GetUserInfo, QByteArray(), bearer);
    m_http->SendRequest(Http::RequestType::GetImagesets, QByteArray(), bearer);
    m_http->SendRequest(Http::RequestType::GetModelsWithParams, QByteArray(), bearer);
}

void LoginScreen::GetUserInfoCompleted(Http::DtoUser user)
{
    if (!m_loginRunning)
        return;
    LoginState.user_key = user.key;
    LoginState.user_name = user.username;
    LoginState.role = user.role;
    // This one waits for the user info because the key it sends comes from there. No done flag is
    // set for the user info itself: m_tasksDone can only follow it.
    m_http->SendRequest(Http::RequestType::GetActiveTasks, QByteArray::fromStdString(LoginState.user_key),
                        QByteArray::fromStdString(LoginState.token));
}

void LoginScreen::slotGetImagesetsCompleted(std::vector<Http::DtoImageset> imagesets)
{
    if (!m_loginRunning)
        return;
    storeRemoteImagesets(std::move(imagesets));
    // Set after the list is stored, because finishLoginWhenDone may announce the login at once and
    // listeners should find the data in place.
    m_imagesetsDone = true;
    finishLoginWhenDone();
}

void LoginScreen::slotGetModelsWithParamsCompleted(std::vector<Http::DtoModelWithParams> models)
{
    if (!m_loginRunning)
        return;
    replaceRemoteModels(models);
    m_modelsDone = true;
    finishLoginWhenDone();
}

void LoginScreen::slotGetActiveTasksCompleted(std::vector<Http::DtoPendingTask> tasks)
{
    if (!m_loginRunning)
        return;
    // Starts from false on each login, so it stays false when the user has the tasks stopped or
    // has none.
    activeTrainingAtLogin = false;
    if (!tasks.empty()) {
        // Created on first need and kept, so its signal is connected once and does not reach the
        // lock-screen request twice.
        if (!m_tasksDialog) {
            m_tasksDialog = new dialogAboutTasks(this);
            connect(m_tasksDialog, &dialogAboutTasks::signalRequestLockScreen, this,
                    &LoginScreen::signalRequestLockScreen);
        }
        const int answer = m_tasksDialog->run(
            QStringLiteral("Ongoing Tasks"), QStringLiteral("Do you want to stop ongoing tasks?"),
            QStringLiteral("Stop Tasks"), QStringLiteral("Don't Stop"), int(tasks.size()),
            IconRegistry::instance()->warningCircleYellowPixmap());
        // An error may have ended the login while the question was open.
        if (!m_loginRunning)
            return;
        // 1 is the Stop Tasks button. This way returns without setting m_tasksDone;
        // onAbortTaskCompleted sets it after the last abort.
        if (answer == 1) {
            emit signalDisplayNotification(QStringLiteral("Stopping Active Tasks"), true, -1, QString());
            abortTasks(tasks);
            return;
        }
        // One matching task is enough: "train" with model type "genai" leaves the flag alone,
        // "train" with a type outside the two named here sets it.
        for (const Http::DtoPendingTask& task : tasks)
            if (task.type == "train" && task.model_type != "genai" && task.model_type != "anomaly_detection")
                activeTrainingAtLogin = true;
    }
    m_tasksToAbort = m_abortedCount = 0;
    // Reached with no tasks, or with tasks that are left running.
    m_tasksDone = true;
    finishLoginWhenDone();
}

// Sends one abort request per task. The list must not be empty: with a total of 0
// onAbortTaskCompleted ignores replies and the login would not finish.
void LoginScreen::abortTasks(const std::vector<Http::DtoPendingTask>& tasks)
{
    // Total and counter are set before the first request goes out, so a reply finds them ready.
    m_tasksToAbort = int(tasks.size());
    m_abortedCount = 0;
    const QByteArray bearer = QByteArray::fromStdString(LoginState.token);
    for (const Http::DtoPendingTask& task : tasks)
        m_http->SendRequest(Http::RequestType::AbortTask, QByteArray::fromStdString(task.key), bearer);
}

void LoginScreen::onAbortTaskCompleted()
{
    // A total of 0 means that no abort is pending, so a stray reply is not counted.
    if (!m_loginRunning || m_tasksToAbort == 0)
        return;
    // Replies are only counted, not matched to tasks: with 3 tasks the first two return below and
    // the third completes the step.
    ++m_abortedCount;
    if (m_abortedCount < m_tasksToAbort)
        return;
    emit signalDisplayNotification(QStringLiteral("All Active tasks are aborted"), false, 2000, QString());
    m_tasksToAbort = m_abortedCount = 0;
    m_tasksDone = true;
    finishLoginWhenDone();
}

// Called after each of the three parts; the first two calls find a flag missing and return, and
// the last one in completes the login, whichever part that is.
void LoginScreen::finishLoginWhenDone()
{
    // Success only once every reply of the login is in.
    if (!m_loginRunning || !m_imagesetsDone || !m_modelsDone || !m_tasksDone)
        return;
    // Cleared before anything else, so a reply or a call that comes in while the signal below is
    // handled cannot finish the login a second time.
    m_loginRunning = false;

    // Remembered only now, so a login that fails half-way changes nothing;
    // and never for a login over plain http.
    if (!isPlainHttpServer()) {
        // An unticked box also removes a login stored earlier. Over plain http neither happens, so
        // what was stored for an https server survives.
        if (m_rememberMe->isChecked())
            saveLoginInfo(m_loginUserName, m_loginPassword);
        else
            deleteLoginInfo();
    }
    // Wiped only after saveLoginInfo has had it.
    m_loginPassword.assign(m_loginPassword.size(), '\0');
    m_loginPassword.clear();

    emit signalLoginSuccessfull();
    // The name and password fields stay disabled until enableCredentialFields refills them.
    m_loginButton->setEnabled(true);
    m_backButton->setEnabled(true);
    // The bar paints the signed-in user's name, which LoginState has held since the user info
    // reply.
    m_bottomBar->repaintHost();
    m_waitBox->hide();
}

// The shared end of a login that did not succeed, used for errors and for Back. It touches no
// widgets; the callers bring the page back to its idle state.
void LoginScreen::failLogin()
{
    // Read before the flag is cleared. Without a running login there are no login replies to shut
    // out, and the client is kept.
    const bool wasRunning = m_loginRunning;
    m_loginRunning = false;
    m_tasksToAbort = m_abortedCount = 0;
    // Same wipe as on success: zeros over the characters first, then the length.
    m_loginPassword.assign(m_loginPassword.size(), '\0');
    m_loginPassword.clear();
    // A login that failed half-way leaves no token behind.
    LoginState.clear();
    if (wasRunning)
        dropHttpClient();
}

// Ends the attempt first and shows the message second, so by the time the inputs are usable again
// a fresh client is in place for the next try.
void LoginScreen::ErrorOccured(std::string message)
{
    emit signalHideNotification();
    // The failed step is recognised by its request name in the message text; these two get a hint
    // that the trainer is still starting, in place of the raw error.
    if (message.find("get_active_tasks") != std::string::npos ||
        message.find("get_models_with") != std::string::npos)
        message = kTrainerNotInitializedText;
    failLogin();
    ShowErrorMessage(message);
}

// Shows the text on the page the user is looking at and makes that page usable again. The text is
// taken by value because known messages are replaced by friendlier ones.
void LoginScreen::ShowErrorMessage(std::string text)
{
    // With the screen hidden isVisible is false, and the message then goes to the user page's box
    // even when the index is 0.
    if (m_pages->currentIndex() == 0 && m_urlBox->isVisible()) {
        // rfind with position 0 tests only the start of the text, while "Protocol" may stand
        // anywhere in it.
        if (text.rfind("Connection refused", 0) == 0 || text.find("Protocol") != std::string::npos)
            text = kCannotConnectText;
        m_serverErrorLabel->setText(QString::fromStdString(text));
        m_urlBox->setEnabled(true);
        updateNextEnabled();
        m_serverErrorBox->show();
        return;
    }
    // Here the whole text must match; any other message is shown as it came.
    if (text == "credentials are wrong" || text == "Username field is empty" || text == "Password field is empty")
        text = kWrongCredentialsText;
    m_waitBox->hide();
    m_userErrorLabel->setText(QString::fromStdString(text));
    // Must follow setText, as the height is measured from the new text.
    fitUserErrorBox();
    m_userErrorBox->show();
    // Must come before the focus calls below, because Qt refuses focus to a disabled field.
    setUserInputsEnabled(true);
    // Back where the user mends it: the missing field, else the password.
    if (m_userNameField->text().trimmed().isEmpty()) {
        m_userNameField->setFocus(Qt::OtherFocusReason);
    } else {
        m_passwordField->setFocus(Qt::OtherFocusReason);
        // With all of it selected, the next key replaces the old password. If the mask was
        // showing, that key also triggers the handler that forgets the remembered one.
        m_passwordField->selectAll();
    }
}

// ---------------------------------------------------------------------------
// Geometry and painting

void LoginScreen::fitToParent()
{
    // The 76 px left out of the height are the strip above the screen; the move at the end shifts
    // the screen down by the same amount, so the two numbers must stay equal.
    if (QWidget* parent = parentWidget())
        resize(parent->width(), parent->height() - 76);

    // The artwork and the form shrink to the room the page has, so that a
    // small screen (1366 x 768) shows them whole instead of cutting them off.
    // The room: the page less the 80 px above and below the centre and the
    // bottom bar; the form beside the picture needs 600 px of the width.
    const int roomHeight = height() - 2 * kCentreMargin - m_bottomBar->height();
    const int roomWidth = width() - kFormWidth;
    // With a parent 768 px high and a bottom bar of 72 px the room is 692 - 160 - 72 = 460, so c
    // is about 0.6. Negative room is held at 0, and a large screen does not enlarge the picture
    // beyond 1.
    const float c = qBound(0.0f, float(roomHeight) / float(kPictureHeight), 1.0f);
    // At a width of 1366 the room is 766, more than the 660 of the label, so b is 1. At 1000 it is
    // 400 and b about 0.61.
    const float b = qBound(0.0f, float(roomWidth) / float(kPictureLabelWidth), 1.0f);
    // Fields and buttons keep their text readable.
    const float f = std::max(c, kSmallestFormScale);
    const bool shrunk = c < 1.0f || b < 1.0f;
    m_pictureLabel->setPixmap(m_sidePicture.scaled(int(b * kPictureWidth), int(c * kPictureHeight),
                                                   Qt::KeepAspectRatio, Qt::FastTransformation));
    m_pictureLabel->setFixedSize(int(b * kPictureLabelWidth), int(c * kPictureHeight));
    // Has to be set before fitUserErrorBox, which takes the smallest height of the box from it.
    m_formScale = f;
    fitUserErrorBox();
    // Shrunk, a field stays as high as its text needs, descenders included.
    for (QLineEdit* field : {m_userNameField, m_passwordField}) {
        // Applies the style sheet first; otherwise the size hint could be based on the default
        // font.
        field->ensurePolished();
        // At scale 0.8 the height is 32 px unless the font asks for more; the width stays 400.
        field->setFixedSize(400, std::max(int(f * 40), field->sizeHint().height()));
    }
    m_serverErrorLabel->setStyleSheet(QString::fromLatin1(shrunk ? kServerErrorSmallStyle : kServerErrorStyle));
    m_loginButton->setFixedSize(400, int(f * 36));
    m_backButton->setFixedSize(400, int(f * 36));
    m_waitBox->setFixedSize(400, int(f * 36));
    // The logo's width follows the picture's width factor, its height the form's factor.
    m_logo->setFixedSize(int(b * 240), int(f * 33));
    move(0, 76);
}

// Fits the user page's error box to its current text. Call it after each change of the text or of
// m_formScale.
void LoginScreen::fitUserErrorBox()
{
    m_userErrorLabel->ensurePolished();
    const int textHeight = m_userErrorLabel->heightForWidth(kErrorLabelWidth);
    const int shown = std::min(textHeight, kMostErrorTextHeight);
    // The label keeps its full height and only the window onto it is limited. A text of 200 px
    // scrolls inside 120 px; one of 34 px is shown whole.
    m_userErrorLabel->setFixedHeight(textHeight);
    m_userErrorScroll->setFixedHeight(shown);
    // A new message starts at its top, even if the last one had been scrolled down.
    m_userErrorScroll->verticalScrollBar()->setValue(0);
    // The 8 px are the top and bottom margins of the row, 4 each. At scale 1 a 34 px text gives
    // max(60, 42) = 60, a 200 px text max(60, 128) = 128.
    m_userErrorBox->setFixedSize(400, std::max(int(m_formScale * 60), shown + 8));
}

void LoginScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The dark fill goes under the picture, so the screen keeps a background when the image could
    // not be loaded.
    painter.fillRect(rect(), QColor(34, 37, 42));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (!m_background.isNull())
        painter.drawImage(rect(), m_background);
}

void LoginScreen::keyReleaseEvent(QKeyEvent*)
{
    // Consumed here, not passed to the main window.
}

} // namespace oxel_train_gui
