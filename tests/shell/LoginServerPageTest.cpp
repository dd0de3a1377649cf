/*
 * Tests the server page of the login screen: how a typed address is read, accepted or refused, and
 * what a connect leaves behind. Most tests seed the settings or the history, build a screen, type
 * an address and press Next through goToUserPage, then compare the page index with settings.json,
 * g_settings, the URL history and the HTTP clients. Page 0 takes the address, page 1 the user name
 * and password. Settings, history and the consent flag for plain http outlive a screen, so later
 * screens and clients see them. Two tests, for the address parser and the list's delete mark, run
 * without the fixture.
 */
#include "tests/shell/LoginTestSupport.h"

#include "shell/ServerUrlDelegate.h"
#include "widgets/wxDialogQuestionBox.h"

#include <QAbstractItemView>
#include <QListView>
#include <QMouseEvent>
#include "widgets/wxImage.h"
#include <QLabel>
#include <QPainter>
#include <QStandardItemModel>

using oxel_train_gui::BottomBarBase;
using oxel_train_gui::LoginScreen;
using oxel_train_gui::ServerAddress;
using oxel_train_gui::ServerUrlDelegate;
using oxel_train_gui::parseServerAddress;

namespace {

// Starts each test with old.example:5004 in the settings, so that an address left alone can be
// told from one that a connect wrote.
class ServerPage : public LoginFixture
{
protected:
    void SetUp() override
    {
        // Has to run first: it writes the settings.json that readSettings() loads below, and the
        // result is dereferenced without a check.
        LoginFixture::SetUp();
        // What a first start writes.
        AppSettings s = *readSettings();
        s.base_url = "old.example";
        s.base_port = 5004;
        ASSERT_TRUE(writeSettings(s));
        // The file and the global copy must agree from the start, because the tests compare both
        // after a connect or a refusal.
        g_settings = s;
    }
};

} // namespace

TEST(ServerAddressParse, Table)
{
    struct Case
    {
        const char* text;
        bool valid;
        const char* baseUrl;
    } cases[] = {
        {"https://host.example:8443", true, "https://host.example:8443"},
        {"  https://Host.Example:8443/  ", true, "https://host.example:8443"},
        {"host.example:8080", true, "https://host.example:8080"},
        {"host.example", true, "https://host.example:443"},
        {"http://host.example:8080", true, "http://host.example:8080"},
        {"http://host.example", true, "http://host.example:80"},
        {"HTTPS://10.0.0.7:5004", true, "https://10.0.0.7:5004"},
        {"https://[::1]:5004", true, "https://[::1]:5004"},
        {"https://host.example:8080/api", false, ""},
        {"https://host.example:8080?x=1", false, ""},
        {"https://user:pw@host.example:8080", false, ""},
        {"https://host.example:99999", false, ""},
        {"https://host.example:port", false, ""},
        {"ftp://host.example:21", false, ""},
        {"https://", false, ""},
        {"", false, ""},
        {"   ", false, ""},
    };
    for (const Case& c : cases) {
        const ServerAddress a = parseServerAddress(QString::fromUtf8(c.text));
        EXPECT_EQ(a.valid, c.valid) << c.text;
        // Checked for refused texts too: an invalid address has to give an empty base URL, not a
        // half-parsed one.
        EXPECT_EQ(a.baseUrl().toStdString(), c.baseUrl) << c.text;
    }
}

TEST_F(ServerPage, StartsWithTheHistoryAndTheSettingsUrl)
{
    // Written before the screen is made, so that the list can already hold it when the page first
    // shows.
    touchServerUrl("https://a.example:1");
    LoginScreen& s = makeScreen();
    EXPECT_EQ(s.pages()->currentIndex(), 0);
    EXPECT_FALSE(s.serverErrorBox()->isVisible());
    ASSERT_EQ(s.urlBox()->count(), 1);
    EXPECT_EQ(s.urlBox()->itemText(0), "https://a.example:1");
    EXPECT_EQ(s.urlBox()->currentText(), "https://old.example:5004");
    EXPECT_TRUE(s.nextButton()->isEnabled());
    EXPECT_EQ(s.urlBox()->lineEdit()->placeholderText(), "Please enter server URL");
}

// With no history the settings URL still fills the edit field, but it must not turn up as a list
// entry.
TEST_F(ServerPage, EmptyHistoryGivesAnEmptyList)
{
    LoginScreen& s = makeScreen();
    EXPECT_EQ(s.urlBox()->count(), 0);
    EXPECT_EQ(s.urlBox()->currentText(), "https://old.example:5004");
}

// The length is taken after trimming: "  abcde  " has nine characters but only five that count, so
// Next stays off, while " abcdef" has six and turns it on.
TEST_F(ServerPage, NextNeedsSixCharacters)
{
    LoginScreen& s = makeScreen();
    struct Case { const char* text; bool enabled; } cases[] = {
        {"", false}, {"abcde", false}, {"  abcde  ", false}, {"abcdef", true}, {" abcdef", true}};
    for (const Case& c : cases) {
        s.urlBox()->setEditText(QString::fromLatin1(c.text));
        EXPECT_EQ(s.nextButton()->isEnabled(), c.enabled) << c.text;
    }
}

TEST_F(ServerPage, ConnectWritesHostAndPortAndRemembersTheUrl)
{
    struct Case
    {
        const char* text;
        const char* host;
        int port;
        const char* baseUrl;
    } cases[] = {
        {"https://one.example:8443", "one.example", 8443, "https://one.example:8443"},
        {"  two.example:9000 ", "two.example", 9000, "https://two.example:9000"},
        {"https://three.example", "three.example", 443, "https://three.example:443"},
        {"https://127.0.0.1:5004/", "127.0.0.1", 5004, "https://127.0.0.1:5004"},
    };
    for (const Case& c : cases) {
        // Each pass replaces the fixture's screen and destroys the one before, so this reference
        // is good for one pass only.
        LoginScreen& s = makeScreen();
        goToUserPage(QString::fromLatin1(c.text));
        const QString typed = QString::fromLatin1(c.text).trimmed();
        EXPECT_EQ(s.pages()->currentIndex(), 1) << c.text;
        EXPECT_EQ(s.httpClient()->GetBaseUrl(), c.baseUrl) << c.text;
        auto settings = readSettings();
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->base_url, c.host) << c.text;
        EXPECT_EQ(settings->base_port, c.port) << c.text;
        EXPECT_EQ(g_settings.base_url, c.host);
        EXPECT_EQ(g_settings.base_port, c.port);
        // An https address needs no consent, so connecting to one must leave the flag down.
        EXPECT_FALSE(Http::plainHttpMainServerConfirmed);
        // Every later main-server client goes to the same server.
        Http::HttpConnectionManager later;
        EXPECT_EQ(later.GetBaseUrl(), c.baseUrl);
        // The history keeps the text as typed, newest first.
        ASSERT_FALSE(selectServerUrls().empty());
        EXPECT_EQ(selectServerUrls().front(), typed.toStdString());
        EXPECT_EQ(s.urlBox()->itemText(0), typed);
        // The history is ordered by recency; the pause keeps two connects from falling into the
        // same instant, which would leave their order open.
        QTest::qWait(3);
    }
    // Four different texts give four rows, so no connect overwrote the row of another.
    EXPECT_EQ(selectServerUrls().size(), 4u);
}

// A refused address keeps the user on page 0 with an error, and the inputs stay usable for another
// try. The history, the file and the global settings must all be as they were, since a bad address
// stored there would come back at the next start.
TEST_F(ServerPage, UrlsThatCannotServeEveryScreenAreRefused)
{
    for (const char* text : {"https://host.example:8080/api/v1", "ftp://host.example:21", "https://user:pw@host:1",
                             "https://host.example:123456"}) {
        LoginScreen& s = makeScreen();
        goToUserPage(QString::fromLatin1(text));
        EXPECT_EQ(s.pages()->currentIndex(), 0) << text;
        EXPECT_TRUE(s.serverErrorBox()->isVisible()) << text;
        EXPECT_EQ(s.serverErrorLabel()->text(), LoginScreen::kInvalidUrlText);
        EXPECT_TRUE(s.urlBox()->isEnabled());
        EXPECT_TRUE(s.nextButton()->isEnabled());
    }
    EXPECT_TRUE(selectServerUrls().empty());
    EXPECT_EQ(readSettings()->base_url, "old.example");
    EXPECT_EQ(g_settings.base_url, "old.example");
}

TEST_F(ServerPage, PlainHttpNeedsConsentAndIsNeverRemembered)
{
    // Stored before the screen is made, so that there is a remembered login which plain http then
    // has to hold back.
    saveLoginInfo("bob", "s3cret");
    LoginScreen& s = makeScreen();
    auto* box = oxel_train_gui::wxDialogQuestionBox::instance();

    // Set up before Next is pressed, because the question is answered while goToUserPage is still
    // running: the line after it already checks the outcome.
    clickWhenShown(box, "cancelButton");
    goToUserPage("http://plain.example:8080");
    EXPECT_EQ(s.pages()->currentIndex(), 0);
    EXPECT_TRUE(s.urlBox()->isEnabled());
    EXPECT_EQ(readSettings()->base_url, "old.example");
    EXPECT_TRUE(selectServerUrls().empty());
    // A declined question leaves no consent behind, so the same address has to ask again below.
    EXPECT_FALSE(Http::plainHttpMainServerConfirmed);

    clickWhenShown(box, "confirmButton");
    goToUserPage("http://plain.example:8080");
    EXPECT_EQ(s.pages()->currentIndex(), 1);
    EXPECT_EQ(readSettings()->base_url, "plain.example");
    EXPECT_EQ(readSettings()->base_port, 8080);
    EXPECT_TRUE(Http::plainHttpMainServerConfirmed);
    // A client made without an address picks up the confirmed http server too, not just the one
    // that the screen owns.
    EXPECT_EQ(Http::HttpConnectionManager().GetBaseUrl(), "http://plain.example:8080");
    EXPECT_EQ(s.httpClient()->GetBaseUrl(), "http://plain.example:8080");
    // No remembered login, and the remembered password is not offered.
    EXPECT_FALSE(s.rememberMeBox()->isEnabled());
    EXPECT_FALSE(s.rememberMeBox()->isChecked());
    EXPECT_FALSE(s.usesRememberedPassword());
    EXPECT_TRUE(s.passwordField()->text().isEmpty());

    // Back to https: Remember Me comes back as it was.
    s.backButton()->click();
    // The test server's own address is an https one, so this connect also has to take back the
    // consent given for http.
    goToUserPage(main.baseUrl());
    EXPECT_TRUE(s.rememberMeBox()->isEnabled());
    EXPECT_TRUE(s.rememberMeBox()->isChecked());
    EXPECT_FALSE(Http::plainHttpMainServerConfirmed);
}

// The history holds one row per address, and connecting again renews that row. After first,
// second, first the list reads first, second, where a plain log would have three entries.
TEST_F(ServerPage, ConnectingTwiceKeepsOneRowAndMovesItUp)
{
    LoginScreen& s = makeScreen();
    goToUserPage("https://first.example:1");
    QTest::qWait(3);
    s.backButton()->click();
    goToUserPage("https://second.example:2");
    QTest::qWait(3);
    EXPECT_EQ(selectServerUrls(), (std::vector<std::string>{"https://second.example:2", "https://first.example:1"}));
    s.backButton()->click();
    goToUserPage("https://first.example:1");
    EXPECT_EQ(selectServerUrls(), (std::vector<std::string>{"https://first.example:1", "https://second.example:2"}));
    EXPECT_EQ(s.urlBox()->count(), 2);
    // Counts the table itself, so that a duplicate row could not hide behind the way the list is
    // read.
    EXPECT_EQ(selectCount("SELECT count(*) FROM server_urls"), 2);

    // The next start lists them most recent first.
    LoginScreen& next = makeScreen();
    ASSERT_EQ(next.urlBox()->count(), 2);
    EXPECT_EQ(next.urlBox()->itemText(0), "https://first.example:1");
    EXPECT_EQ(next.urlBox()->itemText(1), "https://second.example:2");
}

TEST_F(ServerPage, BackShowsTheServerPageAgain)
{
    LoginScreen& s = makeScreen();
    goToUserPage();
    ASSERT_EQ(s.pages()->currentIndex(), 1);
    // The address cannot be edited while the user page shows; Back has to enable it again.
    EXPECT_FALSE(s.urlBox()->isEnabled());
    s.backButton()->click();
    EXPECT_EQ(s.pages()->currentIndex(), 0);
    EXPECT_TRUE(s.urlBox()->isEnabled());
    EXPECT_TRUE(s.nextButton()->isEnabled());
    EXPECT_FALSE(s.serverErrorBox()->isVisible());
    EXPECT_FALSE(s.userErrorBox()->isVisible());
}

TEST_F(ServerPage, PressOnTheMarkForgetsTheUrl)
{
    touchServerUrl("https://a.example:1");
    // Makes b.example the newer of the two, so it is row 0 and the one that gets deleted below.
    QTest::qWait(3);
    touchServerUrl("https://b.example:2");
    LoginScreen& s = makeScreen();
    ASSERT_EQ(s.urlBox()->count(), 2);
    s.urlBox()->showPopup();
    QAbstractItemView* view = s.urlBox()->view();
    // The row's rectangle is only of use once the popup is on screen and laid out.
    ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }));
    const QRect row0 = view->visualRect(view->model()->index(0, 0));

    // Elsewhere in the row: the list handles it, nothing is forgotten.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(row0.left() + 10, row0.center().y()));
    EXPECT_EQ(selectServerUrls().size(), 2u);
    // The press may have closed the popup, as choosing an entry does, so it is opened again if
    // needed.
    if (!view->isVisible()) {
        s.urlBox()->showPopup();
        ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }));
    }

    // Asked for anew, because the popup may have been reopened since row0 was measured.
    const QRect row = view->visualRect(view->model()->index(0, 0));
    // The mark is a square at the right end of the row, so a point 10 px in from that edge lies on
    // it.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 10, row.center().y()));
    EXPECT_EQ(selectServerUrls(), (std::vector<std::string>{"https://a.example:1"}));
    ASSERT_EQ(s.urlBox()->count(), 1);
    EXPECT_EQ(s.urlBox()->itemText(0), "https://a.example:1");
    s.urlBox()->hidePopup();
}

TEST(ServerUrlDelegateTest, MarkRectAndHover)
{
    // The mark is as wide as the row is high and leaves one pixel free at the right: 400 - 30 - 1
    // = 369.
    EXPECT_EQ(ServerUrlDelegate::deleteMarkRect(QRect(0, 10, 400, 30)), QRect(369, 10, 30, 30));

    QStandardItemModel model;
    model.appendRow(new QStandardItem("https://a.example:1"));
    QListView view;
    view.setModel(&model);
    // -1 stands for no request, as row numbers start at 0.
    int requested = -1;
    auto* delegate = new ServerUrlDelegate(&view, [&](int row) { requested = row; });
    view.setItemDelegate(delegate);
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Without mouse tracking Qt sends move events only while a button is held, and the mark would
    // not react to hovering.
    EXPECT_TRUE(view.viewport()->hasMouseTracking());
    EXPECT_EQ(delegate->hoverPosition(), QPoint(-1, -1));

    const QRect row = view.visualRect(model.index(0, 0));
    const QPoint onMark(row.right() - 5, row.center().y());
    QMouseEvent move(QEvent::MouseMove, onMark, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &move);
    EXPECT_EQ(delegate->hoverPosition(), onMark);

    // Painted red under the mouse, grey otherwise.
    auto markColours = [&] {
        QImage image(row.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.rect = QRect(QPoint(0, 0), row.size());
        // The option keeps the row's place in the viewport, because the hover position is in
        // viewport coordinates; the painter is shifted back by the same amount, so the row's
        // corner lands on pixel (0, 0).
        option.rect.translate(row.topLeft());
        painter.translate(-row.topLeft());
        delegate->paint(&painter, option, model.index(0, 0));
        painter.end();
        bool red = false, grey = false;
        const QRect mark = ServerUrlDelegate::deleteMarkRect(QRect(QPoint(0, 0), row.size()));
        for (int y = mark.top(); y <= mark.bottom(); ++y)
            for (int x = mark.left(); x <= mark.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                red |= c.red() > 150 && c.green() < 100;
                // Grey means three channels within 8 of each other; the lower limit of 60 keeps
                // the black background from counting.
                grey |= c.red() > 60 && std::abs(c.red() - c.green()) < 8 && std::abs(c.green() - c.blue()) < 8;
            }
        return std::make_pair(red, grey);
    };
    EXPECT_TRUE(markColours().first);

    QEvent leave(QEvent::Leave);
    // Leaving the view has to reset the position, or the mark would stay red with the mouse gone.
    QCoreApplication::sendEvent(view.viewport(), &leave);
    EXPECT_EQ(delegate->hoverPosition(), QPoint(-1, -1));
    const auto colours = markColours();
    EXPECT_FALSE(colours.first);
    EXPECT_TRUE(colours.second);

    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(row.left() + 5, row.center().y()));
    EXPECT_EQ(requested, -1);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, onMark);
    EXPECT_EQ(requested, 0);
}

// The page of a 1920 x 1080, 1600 x 1000, 1366 x 768 and 1280 x 720 window,
// and again the first: the artwork and the form shrink to the room between
// the 80 px margins and the bottom bar, never cut, and come back to their
// full size when there is room again.
TEST_F(ServerPage, ArtworkAndFormFitTheRoom)
{
    struct Case
    {
        QSize window;
        // True where the artwork and the form are expected at full size.
        bool full;
    } cases[] = {{{1920, 1080}, true}, {{1600, 1000}, false}, {{1366, 768}, false},
                 {{1280, 720}, false}, {{1920, 1080}, true}};
    QWidget parent;
    // Declared after its parent, so it is destroyed first and leaves the parent's child list; the
    // other way round the parent would delete an object on the stack.
    LoginScreen s(&parent);
    s.pages()->setCurrentIndex(1);
    parent.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window.width() << " x " << c.window.height());
        parent.resize(c.window);
        s.fitToParent();
        QCoreApplication::processEvents();
        ASSERT_EQ(s.geometry(), QRect(0, 76, c.window.width(), c.window.height() - 76));
        // With a bar 72 px high, the 1920 x 1080 window leaves 1004 - 160 - 72 = 772, just enough
        // for the 770 px picture. At 1600 x 1000 it is 924 - 160 - 72 = 692, so the picture has to
        // shrink.
        const int room = s.height() - 160 - s.bottomBar()->height();
        QLabel* picture = s.pictureLabel();
        EXPECT_LE(picture->height(), room);
        EXPECT_LE(picture->pixmap(Qt::ReturnByValue).height(), picture->height());
        // Laid out whole above the bottom bar: nothing is cut.
        const QRect shown(picture->mapTo(&s, QPoint(0, 0)), picture->size());
        EXPECT_GE(shown.top(), 0);
        EXPECT_LE(shown.bottom(), s.bottomBar()->y());
        const QPoint back = s.backButton()->mapTo(&s, QPoint(0, s.backButton()->height()));
        EXPECT_LE(back.y(), s.bottomBar()->y());
        // Lower limits for every window size: the form may shrink, but not until it can no longer
        // be used.
        EXPECT_GE(s.userNameField()->height(), 32);
        EXPECT_GE(s.loginButton()->height(), 28);
        if (c.full) {
            EXPECT_EQ(picture->size(), QSize(660, 770));
            EXPECT_EQ(s.logo()->size(), QSize(240, 33));
            EXPECT_EQ(s.userNameField()->size(), QSize(400, 40));
            EXPECT_EQ(s.loginButton()->size(), QSize(400, 36));
            EXPECT_TRUE(s.serverErrorLabel()->styleSheet().contains("font-size:14px"));
        } else {
            EXPECT_LT(picture->height(), 770);
            EXPECT_TRUE(s.serverErrorLabel()->styleSheet().contains("font-size:10px"));
        }
    }
}

// The bar is the one the program hands in; without one the page keeps an
// empty strip of the bar's height.
TEST_F(ServerPage, BottomBarComesFromTheMaker)
{
    LoginScreen& plain = makeScreen();
    ASSERT_NE(plain.bottomBar(), nullptr);
    EXPECT_EQ(plain.bottomBar()->height(), 72);

    QWidget parent;
    BottomBarBase* made = nullptr;
    // The maker runs inside the constructor and is handed the login screen itself as host, so made
    // is already set on the next line.
    LoginScreen withBar(&parent, [&made](QWidget* host) {
        made = new BottomBarBase(host);
        made->setObjectName(QStringLiteral("madeBar"));
        return made;
    });
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(withBar.bottomBar(), made);
    EXPECT_EQ(made->parentWidget(), &withBar);
    EXPECT_EQ(made->height(), 72);
}
