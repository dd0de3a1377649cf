/*
 * Drives the forgot-password page through its widgets and checks what it shows at each step. A
 * single screen object serves two pages: a request page with an input field, and a confirmation
 * page with a resend button. The main button changes its job with the page, sending the request on
 * the first and going back to login on the second. The last test makes the same trip inside the
 * main window, starting from the login page's own slot.
 */
#include "shell/ForgotPasswordScreen.h"
#include "shell/LoginScreen.h"
#include "shell/MainWindow.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestDir.h"
#include "widgets/wxButtons.h"
#include "widgets/wxLineEdit.h"

#include <QLabel>
#include <QSignalSpy>

using oxel_train_gui::ForgotPasswordScreen;

namespace {

struct PageTexts
{
    const char* title;
    const char* subtitle;
    const char* button;
    bool inputShown;
    bool resendShown;
};

// Uses EXPECT checks, so one call reports all the differences of a page together. Since
// isVisible() is true only when the ancestors are shown too, the parent must have been shown
// before this is called.
void expectPage(ForgotPasswordScreen& s, const PageTexts& p)
{
    EXPECT_EQ(s.titleLabel()->text(), p.title);
    EXPECT_EQ(s.subtitleLabel()->text(), p.subtitle);
    EXPECT_EQ(s.mainButton()->text(), p.button);
    EXPECT_EQ(s.input()->isVisible(), p.inputShown);
    EXPECT_EQ(s.resendButton()->isVisible(), p.resendShown);
}

const PageTexts kRequest{"Forgot Password", "Please enter your email or username to send request.", "Send Request",
                         true, false};
const PageTexts kSent{"Forgot Pasword Request Sent",
                      "Your request has been sent to your admin. Your admin \nwill be in touch with you. Please "
                      "check your e-mail.",
                      "Back to Login", false, true};

} // namespace

TEST(ForgotPassword, RequestAndConfirmationPages)
{
    QWidget parent;
    parent.resize(1280, 800);
    ForgotPasswordScreen s(&parent);
    parent.show();
    // The screen fills its parent below a strip of 76 pixels: 800 - 76 = 724.
    EXPECT_EQ(s.geometry(), QRect(0, 76, 1280, 724));
    QSignalSpy back(&s, &ForgotPasswordScreen::signalBackToLoginPage);

    expectPage(s, kRequest);
    EXPECT_FALSE(s.errorBox()->isVisible());
    EXPECT_EQ(s.input()->placeholderText(), "Email or Username");

    // Blanks only count as empty.
    for (const char* text : {"", "   "}) {
        // A failed attempt must stay on the request page, which is why the page texts are compared
        // again in each round.
        s.input()->setText(QString::fromLatin1(text));
        s.mainButton()->click();
        EXPECT_TRUE(s.errorBox()->isVisible()) << text;
        EXPECT_EQ(s.errorLabel()->text(), "Credentials can not be empty.");
        EXPECT_FALSE(s.isSent());
        expectPage(s, kRequest);
    }

    s.input()->setText("someone@example.com");
    s.mainButton()->click();
    EXPECT_FALSE(s.errorBox()->isVisible());
    EXPECT_TRUE(s.isSent());
    expectPage(s, kSent);
    EXPECT_TRUE(s.subtitleLabel()->wordWrap());
    EXPECT_EQ(back.count(), 0);

    // Back to Login: the next visit starts on an empty request page.
    s.mainButton()->click();
    // This was the second click on the same button, and only now is the signal sent; the first
    // click left the count at 0.
    EXPECT_EQ(back.count(), 1);
    EXPECT_FALSE(s.isSent());
    expectPage(s, kRequest);
    EXPECT_TRUE(s.input()->text().isEmpty());
    EXPECT_FALSE(s.subtitleLabel()->wordWrap());
}

TEST(ForgotPassword, ResendShowsAnEmptyRequestPage)
{
    QWidget parent;
    parent.resize(1280, 800);
    ForgotPasswordScreen s(&parent);
    parent.show();
    QSignalSpy back(&s, &ForgotPasswordScreen::signalBackToLoginPage);
    s.input()->setText("someone");
    s.mainButton()->click();
    ASSERT_TRUE(s.isSent());
    s.resendButton()->click();
    expectPage(s, kRequest);
    EXPECT_TRUE(s.input()->text().isEmpty());
    EXPECT_FALSE(s.errorBox()->isVisible());
    // Resend goes back to the request page inside the screen, without asking for the login page.
    EXPECT_EQ(back.count(), 0);
}

TEST(ForgotPassword, TheMainWindowSwitchesBetweenLoginAndForgotPassword)
{
    ScopedWorkDir dir;
    ShellEnvironment env;
    oxel_train_gui::MainWindow w(QSize(1280, 800));
    w.show();
    auto* login = qobject_cast<oxel_train_gui::LoginScreen*>(w.loginPage());
    auto* forgot = qobject_cast<ForgotPasswordScreen*>(w.forgotPasswordPage());
    // Both casts give null for a page of another class, so the test has to stop before using the
    // pointers.
    ASSERT_NE(login, nullptr);
    ASSERT_NE(forgot, nullptr);
    EXPECT_TRUE(login->isVisible());
    EXPECT_FALSE(forgot->isVisible());

    login->slotButtonForgotClicked();
    EXPECT_FALSE(login->isVisible());
    EXPECT_TRUE(forgot->isVisible());

    forgot->input()->setText("someone");
    forgot->mainButton()->click();
    // The first click sent the request, so this one acts as Back to Login.
    forgot->mainButton()->click();
    EXPECT_FALSE(forgot->isVisible());
    EXPECT_TRUE(login->isVisible());
}
