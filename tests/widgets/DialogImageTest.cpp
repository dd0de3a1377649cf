/*
 * Tests a frameless dialog with a picture above its message, and the variant that adds a line edit
 * and asks for a text. Both share the result codes 1, 0 and -1 and release the lock once when they
 * end. The input variant is driven through run(), which sets the prompt and the starting text,
 * blocks until an ending, and leaves the trimmed text to be read with text(). Actions during a
 * blocking call are queued with later() beforehand.
 */
#include "widgets/wxImage.h"
#include "widgets/wxImageDialogs.h"
#include "DialogTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace oxel_gui;

namespace {

// A plain picture of a chosen size, so that tests can feed shapes that do not match the target.
// QPixmap needs a running application object, so call this from inside a test and not from a
// static initializer.
QPixmap picture(int w, int h)
{
    QPixmap p(w, h);
    p.fill(Qt::darkCyan);
    return p;
}

} // namespace

TEST(DialogImage, TitleShownNowhereAndPictureScaledExactly)
{
    // The source has a ratio of 2.5 to 1 and the target is square, so a result of exactly 88 by 88
    // shows that the picture is stretched and not fitted.
    wxFramelessImageDialog dialog(picture(300, 120), 88, 88, "Hidden title", "Please enter server URL",
                                  nullptr, true, true, true, nullptr);
    // The constructor takes a title, but no label may show it, so every label in the dialog is
    // checked.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        EXPECT_NE(label->text(), "Hidden title");
    EXPECT_EQ(child<QLabel>(&dialog, "messageLabel")->text(), "Please enter server URL");

    auto* shown = child<wxImage>(&dialog, "picture");
    EXPECT_EQ(shown->size(), QSize(88, 88));
    ASSERT_FALSE(shown->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(shown->pixmap(Qt::ReturnByValue).size(), QSize(88, 88));
    EXPECT_EQ(dialog.minimumSize(), QSize(431, 521));
    EXPECT_EQ(dialog.maximumSize(), QSize(450, 600));
}

TEST(DialogImage, ResultsReleaseTheLockOnce)
{
    struct Case {
        const char* button;
        int result;
    };
    // The temporary vector lives until the loop ends, so the reference to each case stays valid
    // while exec() runs.
    for (const Case& c : std::vector<Case>{{"confirmButton", 1}, {"cancelButton", 0},
                                           {"closeButton", -1}}) {
        SCOPED_TRACE(c.button);
        wxFramelessImageDialog dialog(picture(88, 88), 88, 88, "", "Message", nullptr, true, true,
                                      true, nullptr);
        QSignalSpy lock(&dialog, &wxFramelessImageDialog::signalRequestLockScreen);
        later([&] { clickChild(&dialog, c.button); });
        EXPECT_EQ(dialog.exec(), c.result);
        EXPECT_EQ(lockStates(lock), std::vector<bool>{false});
    }
}

TEST(DialogImage, OpenAsksForTheLockBeforeShowing)
{
    QWidget host;
    host.show();
    wxFramelessImageDialog dialog(picture(88, 88), 88, 88, "", "Message", &host, true, true, true,
                                  nullptr);
    // Pairs of the requested lock state and whether the dialog was visible when it was requested.
    std::vector<std::pair<bool, bool>> seen;
    QObject::connect(&dialog, &wxFramelessImageDialog::signalRequestLockScreen, &dialog,
                     [&](bool state) { seen.emplace_back(state, dialog.isVisible()); });
    dialog.open();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].first);
    EXPECT_FALSE(seen[0].second);
    EXPECT_TRUE(dialog.isVisible());
    clickChild(&dialog, "closeButton");
    // open() returns nothing, so the code of the cross is read from result() afterwards.
    EXPECT_EQ(dialog.result(), -1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[1].first);
}

TEST(DialogImage, ConfirmTextAndContentLayout)
{
    auto* first = new QVBoxLayout();
    // The layout handed in here already counts as the content, so the later setContentLayout()
    // call changes nothing and its layout stays with the test.
    wxFramelessImageDialog dialog(picture(88, 88), 88, 88, "", "Message", nullptr, false, false,
                                  true, first);
    EXPECT_TRUE(child<QWidget>(&dialog, "closeButton")->isHidden());
    EXPECT_TRUE(child<QWidget>(&dialog, "cancelButton")->isHidden());
    auto* confirm = child<QPushButton>(&dialog, "confirmButton");
    dialog.setConfirmButtonText("Save");
    EXPECT_EQ(confirm->text(), "Save");
    EXPECT_FALSE(confirm->isHidden());
    dialog.setConfirmButtonText("");
    EXPECT_TRUE(confirm->isHidden());

    auto* second = new QVBoxLayout();
    dialog.setContentLayout(second);
    EXPECT_EQ(child<QWidget>(&dialog, "contentWidget")->layout(), first);
    delete second;
}

TEST(DialogImageInput, EndingsResultsAndKeptText)
{
    struct Case {
        const char* name;
        // Gets the edit field as well, because some endings first change the text.
        std::function<void(wxDialogImageInput*, QLineEdit*)> end;
        int result;
        // What text() must return after run() has ended, whichever way it ended.
        QString text;
    };
    const std::vector<Case> cases = {
        {"Return",
         [](wxDialogImageInput*, QLineEdit* e) {
             // Blanks at both ends are dropped from the result, while the field itself is given
             // them.
             e->setText("  https://10.0.0.5:8443/api  ");
             QTest::keyClick(e, Qt::Key_Return);
         },
         1, "https://10.0.0.5:8443/api"},
        {"Escape",
         [](wxDialogImageInput*, QLineEdit* e) {
             // Escape gives 0 but does not throw the text away, so a caller must look at the
             // result before using the text.
             e->setText(" 192.168.1.20 ");
             QTest::keyClick(e, Qt::Key_Escape);
         },
         0, "192.168.1.20"},
        {"empty confirm",
         [](wxDialogImageInput* d, QLineEdit* e) {
             // An empty field does not block confirming: the result is 1 with an empty text, and
             // the caller has to handle that.
             e->clear();
             clickChild(d, "confirmButton");
         },
         1, ""},
        {"close cross", [](wxDialogImageInput* d, QLineEdit*) { clickChild(d, "closeButton"); },
         -1, "initial"},
        // No validator: characters the name prompt refuses are fine here.
        {"any text",
         [](wxDialogImageInput* d, QLineEdit* e) {
             // The field starts with the preset text, so it is cleared before typing. Typing key
             // by key matters, because setText() would go past any validator.
             e->clear();
             QTest::keyClicks(e, "a/b:*?%&");
             clickChild(d, "confirmButton");
         },
         1, "a/b:*?%&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wxDialogImageInput dialog(nullptr, picture(200, 100), 88, 88);
        auto* edit = child<QLineEdit>(&dialog, "lineEdit");
        EXPECT_EQ(edit->validator(), nullptr);
        dialog.setConfirmButtonText("Save");
        QSignalSpy lock(&dialog, &wxFramelessImageDialog::signalRequestLockScreen);
        QString message;
        // The message is copied while the dialog is running, which shows that run() puts its
        // prompt in place before the user can answer.
        later([&] {
            message = child<QLabel>(&dialog, "messageLabel")->text();
            c.end(&dialog, edit);
        });
        // The second argument fills the field beforehand. The cross case leaves it untouched and
        // still expects "initial", so the preset text is trimmed as well.
        EXPECT_EQ(dialog.run("Please enter the local IP", "  initial "), c.result);
        EXPECT_EQ(message, "Please enter the local IP");
        EXPECT_EQ(dialog.text(), c.text);
        EXPECT_EQ(lockStates(lock), std::vector<bool>{false});
    }
}

TEST(DialogImageInput, Look)
{
    wxDialogImageInput dialog(nullptr, picture(88, 88), 88, 88);
    auto* edit = child<QLineEdit>(&dialog, "lineEdit");
    EXPECT_EQ(edit->size(), QSize(384, 48));
    // Of the 384 by 48 field these margins take 32 across and 24 down, which leaves at most 352 by
    // 24 for the text.
    EXPECT_EQ(edit->textMargins(), QMargins(16, 12, 16, 12));
    EXPECT_EQ(edit->contextMenuPolicy(), Qt::PreventContextMenu);
    // The texts before run() or a setter has changed them.
    EXPECT_EQ(child<QPushButton>(&dialog, "confirmButton")->text(), "Rename");
    EXPECT_EQ(child<QLabel>(&dialog, "messageLabel")->text(), "Enter text here");
}
