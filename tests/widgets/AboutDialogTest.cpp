/*
 * Checks two modal dialogs: dialogAboutTasks, which asks about running tasks and returns how it
 * was ended, and dialogAbout, with its version, link line and web button. run() and exec() block
 * until the dialog closes, so a test must schedule its click with whenShown or later before
 * calling them. Child widgets are looked up by object name, which makes those names part of what
 * is tested. Addresses meant for the system browser end up in UrlRecorder, and the environment
 * variables used here apply to the whole process.
 */
#include "widgets/dialogAbout.h"
#include "core/Version.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImage.h"
#include "DialogTestSupport.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <gtest/gtest.h>

using oxel_train_gui::dialogAbout;
using oxel_train_gui::dialogAboutTasks;

namespace {

// A missing label reads as an empty string instead of crashing, so a comparison with the expected
// text simply fails.
QString labelText(const QObject* dialog, const char* name)
{
    auto* label = child<QLabel>(dialog, name);
    return label ? label->text() : QString();
}

// Records what the dialogs hand to the system browser.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Qt keeps one handler per scheme for the whole process and calls the slot by its name, so
    // "open" must stay a slot taking a QUrl. The file and ftp schemes are caught too, so opening
    // one of them is recorded here and starts no program.
    UrlRecorder()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("ftp"), this, "open");
    }
    // Qt holds a pointer to this object for each scheme, so the handlers must be removed before it
    // is gone.
    ~UrlRecorder() override
    {
        for (const char* s : {"http", "https", "file", "ftp"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(s));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// An empty confirm or cancel text means that button is not shown. The results are 1 for confirm, 0
// for cancel and -1 for close.
struct TaskRun
{
    const char* name;
    const char* confirm;
    const char* cancel;
    const char* press; // the button that ends the run
    int expected;
};

} // namespace

class AboutTasks : public ::testing::TestWithParam<TaskRun>
{};

TEST_P(AboutTasks, EveryEndReleasesTheLockOnce)
{
    const TaskRun& run = GetParam();
    dialogAboutTasks dialog(nullptr);
    QSignalSpy lock(&dialog, &dialogAboutTasks::signalRequestLockScreen);
    bool confirmShown = false, cancelShown = false;
    QString confirmText, cancelText;
    // Visibility has to be read while the dialog is open, because the children of a closed dialog
    // no longer count as visible. The values are stored here and compared after run() returns.
    whenShown(&dialog, [&] {
        auto* confirm = child<QPushButton>(&dialog, "confirmButton");
        auto* cancel = child<QPushButton>(&dialog, "cancelButton");
        confirmShown = confirm->isVisible();
        cancelShown = cancel->isVisible();
        confirmText = confirm->text();
        cancelText = cancel->text();
        EXPECT_EQ(lockStates(lock), std::vector<bool>{true}) << "lock asked before the run";
        // Must come last in the callback, since the click ends the run.
        clickChild(&dialog, run.press);
    });
    const int result = dialog.run(QStringLiteral("Ongoing Tasks"),
                                  QStringLiteral("Do you want to stop ongoing tasks?"),
                                  QString::fromLatin1(run.confirm), QString::fromLatin1(run.cancel),
                                  3, nullptr);
    EXPECT_EQ(result, run.expected);
    // Exactly one request and one release: a second release on some way out would add a third
    // entry.
    EXPECT_EQ(lockStates(lock), (std::vector<bool>{true, false}));
    // Looks at the first character, so an empty text counts as no button.
    EXPECT_EQ(confirmShown, *run.confirm != 0);
    EXPECT_EQ(cancelShown, *run.cancel != 0);
    if (*run.confirm) {
        EXPECT_EQ(confirmText, QString::fromLatin1(run.confirm));
    }
    if (*run.cancel) {
        EXPECT_EQ(cancelText, QString::fromLatin1(run.cancel));
    }
    EXPECT_EQ(labelText(&dialog, "titleLabel"), QStringLiteral("Ongoing Tasks"));
    EXPECT_EQ(labelText(&dialog, "messageLabel"), QStringLiteral("Do you want to stop ongoing tasks?"));
}

// The name of each run becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Ends, AboutTasks,
    ::testing::Values(TaskRun{"Confirm", "Stop Tasks", "Don't Stop", "confirmButton", 1},
                      TaskRun{"Cancel", "Stop Tasks", "Don't Stop", "cancelButton", 0},
                      TaskRun{"Close", "Stop Tasks", "Don't Stop", "closeButton", -1},
                      TaskRun{"NoButtons", "", "", "closeButton", -1}),
    [](const ::testing::TestParamInfo<TaskRun>& info) { return std::string(info.param.name); });

TEST(AboutTasksCount, CountLineInDecimal)
{
    // -2 is shown as it is and not clamped to zero.
    for (int count : {0, 1, 17, -2}) {
        dialogAboutTasks dialog(nullptr);
        // Without a scheduled click, run() would never return.
        whenShown(&dialog, [&] { clickChild(&dialog, "closeButton"); });
        dialog.run(QStringLiteral("t"), QStringLiteral("m"), QStringLiteral("a"), QStringLiteral("b"),
                   count, nullptr);
        EXPECT_EQ(labelText(&dialog, "countLabel"),
                  QStringLiteral("Number of Active Tasks: ") + QString::number(count));
    }
    // Empty texts for title, message and buttons do not suppress the count line.
    dialogAboutTasks dialog(nullptr);
    whenShown(&dialog, [&] { clickChild(&dialog, "closeButton"); });
    dialog.run(QString(), QString(), QString(), QString(), 0, nullptr);
    EXPECT_EQ(labelText(&dialog, "countLabel"), QStringLiteral("Number of Active Tasks: 0"));
}

TEST(AboutTasksIcon, NullIconKeepsThePictureShown)
{
    dialogAboutTasks dialog(nullptr);
    auto* icon = child<oxel_gui::wxImage>(&dialog, "icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), QSize(64, 64));
    // Before the first run there is no picture, though the label already has its size.
    EXPECT_TRUE(icon->pixmap(Qt::ReturnByValue).isNull());

    QPixmap red(10, 10);
    red.fill(Qt::red);
    whenShown(&dialog, [&] { clickChild(&dialog, "closeButton"); });
    dialog.run(QString(), QString(), QString(), QString(), 1, &red);
    const QImage shown = icon->pixmap(Qt::ReturnByValue).toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::red));

    // Each run() needs a click of its own; the earlier one was used up by the previous run.
    whenShown(&dialog, [&] { clickChild(&dialog, "closeButton"); });
    // A null icon pointer means "keep what is shown", so the red picture of the run before must
    // still be there.
    dialog.run(QString(), QString(), QString(), QString(), 1, nullptr);
    EXPECT_EQ(icon->pixmap(Qt::ReturnByValue).toImage().pixelColor(5, 5), QColor(Qt::red));
}

TEST(AboutTasksLook, FixedFramelessWindow)
{
    dialogAboutTasks dialog(nullptr);
    EXPECT_EQ(dialog.size(), QSize(432, 520));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    // The values are style names kept in a dynamic property, not colours Qt could parse.
    EXPECT_EQ(child<QLabel>(&dialog, "titleLabel")->property("color").toString(), QStringLiteral("white-tasks"));
    EXPECT_EQ(child<QLabel>(&dialog, "messageLabel")->property("color").toString(), QStringLiteral("gray-tasks"));
    EXPECT_EQ(child<QLabel>(&dialog, "countLabel")->property("color").toString(), QStringLiteral("gray-small"));
}

TEST(AboutBox, VersionAndLinkLine)
{
    // Set before the dialog is created, so that its version label is built from this text.
    g_versionText = "6.2.0";
    dialogAbout dialog(nullptr);
    EXPECT_EQ(dialog.size(), QSize(448, 517));
    EXPECT_EQ(labelText(&dialog, "versionLabel"), QStringLiteral("Version 6.2.0"));
    EXPECT_EQ(labelText(&dialog, "nameLabel"), QStringLiteral("OxelUI Desktop Application"));
    // The line stays empty until setLinkText is called.
    EXPECT_TRUE(labelText(&dialog, "linkLabel").isEmpty());
    dialog.setLinkText(QStringLiteral("https://trainer.example/run/7"));
    EXPECT_EQ(labelText(&dialog, "linkLabel"), QStringLiteral("https://trainer.example/run/7"));
}

TEST(AboutBox, LinkLineShowsServerTextAsPlainText)
{
    dialogAbout dialog(nullptr);
    // A label left to detect its format would treat this as rich text and show a link named
    // "click". As plain text, the tags appear literally.
    dialog.setLinkText(QStringLiteral("<a href='file:///etc/passwd'>click</a>"));
    auto* link = child<QLabel>(&dialog, "linkLabel");
    EXPECT_EQ(link->textFormat(), Qt::PlainText);
    EXPECT_FALSE(link->openExternalLinks());
}

TEST(AboutBox, CloseButtonEndsWithZero)
{
    dialogAbout dialog(nullptr);
    // Queued beforehand, because exec() does not return until the dialog is closed.
    later([&] { clickChild(&dialog, "closeButton"); });
    EXPECT_EQ(dialog.exec(), 0);
}

TEST(AboutBox, WebButtonOpensTheMakersAddress)
{
    // With the variable unset the built-in address applies, which the button also carries as its
    // text.
    qunsetenv("OXEL_ABOUT_URL");
    UrlRecorder recorder;
    dialogAbout dialog(nullptr);
    auto* web = child<QPushButton>(&dialog, "webButton");
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->text(), oxel_train_gui::aboutWebAddress());
    web->click();
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened.first(), QUrl(oxel_train_gui::aboutWebAddress()));
    EXPECT_EQ(recorder.opened.first().scheme(), QStringLiteral("https"));
}

TEST(AboutBox, AddressAndNoticeFromTheEnvironment)
{
    // Both variables are set before the dialog is created, and the address replaces the built-in
    // one. Plain http is accepted as well as https.
    qputenv("OXEL_ABOUT_URL", "http://maker.example/about");
    qputenv("OXEL_ABOUT_NOTICE", "Notice text");
    UrlRecorder recorder;
    dialogAbout dialog(nullptr);
    EXPECT_EQ(labelText(&dialog, "noticeLabel"), QStringLiteral("Notice text"));
    child<QPushButton>(&dialog, "webButton")->click();
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened.first(), QUrl(QStringLiteral("http://maker.example/about")));
    // Removed again because later tests in the same process would read them too.
    qunsetenv("OXEL_ABOUT_URL");
    qunsetenv("OXEL_ABOUT_NOTICE");
}

TEST(AboutBox, OnlyWebAddressesReachTheBrowser)
{
    // The recorder listens for file and ftp as well, so those would be noticed if they were
    // opened. The last entry has a permitted scheme but no host, and it must be refused too.
    for (const char* address : {"file:///etc/passwd", "ftp://maker.example/", "javascript:alert(1)",
                                "not an address", "https://"}) {
        qputenv("OXEL_ABOUT_URL", address);
        UrlRecorder recorder;
        dialogAbout dialog(nullptr);
        child<QPushButton>(&dialog, "webButton")->click();
        EXPECT_TRUE(recorder.opened.isEmpty()) << address;
    }
    qunsetenv("OXEL_ABOUT_URL");
}

#include "AboutDialogTest.moc"
