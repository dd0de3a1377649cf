/*
 * Drives the input dialog the way a user would and checks run's result together with the text the
 * dialog keeps. Since run blocks until the dialog ends, a test first queues its keys or clicks
 * with later; they act inside the dialog's event loop on children found by object name. The
 * result, the kept text and the lock signal are then checked after run returns. The validator test
 * works on the field alone and never calls run.
 */
#include "widgets/wxDialogs.h"
#include "DialogTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <gtest/gtest.h>

using namespace oxel_gui;

namespace {

// The text comes in by value because QValidator::validate takes both arguments by non-const
// reference and may rewrite them. The validator is used unchecked, so callers assert that it
// exists first.
QValidator::State validate(QLineEdit* edit, QString text)
{
    int pos = text.size();
    return edit->validator()->validate(text, pos);
}

} // namespace

TEST(DialogInput, FieldRefusesForbiddenCharactersAndTheFiftyFirst)
{
    wxDialogInput dialog(nullptr);
    auto* edit = child<QLineEdit>(&dialog, "lineEdit");
    ASSERT_NE(edit->validator(), nullptr);
    struct Case {
        QString text;
        QValidator::State state;
    };
    // Empty text is Intermediate, not Invalid, so the field can still be cleared while typing. The
    // two runs of x sit on either side of the limit of 50.
    std::vector<Case> cases = {
        {"Session 1", QValidator::Acceptable},
        {"", QValidator::Intermediate},
        {"name-with_dots.and (b) [x] #1 $ + = ; , ' ! ~", QValidator::Acceptable},
        {"Äpfel", QValidator::Acceptable},
        {QString(50, 'x'), QValidator::Acceptable},
        {QString(51, 'x'), QValidator::Invalid},
    };
    // Each character stands between two letters, as in a*b, so the outcome hangs on the character
    // and not on its place at an end.
    for (QChar forbidden : QStringLiteral("*?<>|\"/\\:%&"))
        cases.push_back({QStringLiteral("a") + forbidden + QStringLiteral("b"), QValidator::Invalid});
    // Six rows above plus eleven characters; the escaped quote and backslash count as one each.
    ASSERT_EQ(cases.size(), 6u + 11u);
    for (const Case& c : cases)
        EXPECT_EQ(validate(edit, c.text), c.state) << c.text.toStdString();

    // Typing: the slash and the 51st character never arrive.
    edit->clear();
    // A refused key does not stop the ones after it: a and b arrive, the slash between them does
    // not.
    QTest::keyClicks(edit, "a/b");
    EXPECT_EQ(edit->text(), "ab");
    // setText does not pass through the validator, so it fills the field to its limit at once and
    // z would be the 51st.
    edit->setText(QString(50, 'y'));
    QTest::keyClicks(edit, "z");
    EXPECT_EQ(edit->text(), QString(50, 'y'));
}

TEST(DialogInput, ConfirmKeepsTheTrimmedText)
{
    wxDialogInput dialog(nullptr);
    EXPECT_EQ(child<QPushButton>(&dialog, "confirmButton")->text(), "Rename");
    later([&] { clickChild(&dialog, "confirmButton"); });
    EXPECT_EQ(dialog.run("Rename Session", "Enter a new name for the session", "  name  ", false),
              1);
    EXPECT_EQ(dialog.text(), "name");
}

// Every ending: result and kept text; run itself never asks for the lock,
// but the ending releases it once.
TEST(DialogInput, EndingsResultsAndKeptText)
{
    // Results are 1 for confirming, 0 for cancelling and -1 for the close cross. The cross case
    // leaves the field alone, so it expects the start text given to run.
    struct Case {
        const char* name;
        std::function<void(wxDialogInput*, QLineEdit*)> end;
        int result;
        QString text;
    };
    const std::vector<Case> cases = {
        {"Return",
         [](wxDialogInput*, QLineEdit* e) {
             e->setText("  typed  ");
             QTest::keyClick(e, Qt::Key_Return);
         },
         1, "typed"},
        {"Enter",
         [](wxDialogInput*, QLineEdit* e) {
             e->setText("keypad ");
             QTest::keyClick(e, Qt::Key_Enter, Qt::KeypadModifier);
         },
         1, "keypad"},
        {"Escape",
         [](wxDialogInput*, QLineEdit* e) {
             e->setText(" gone ");
             QTest::keyClick(e, Qt::Key_Escape);
         },
         0, "gone"},
        {"Cancel",
         [](wxDialogInput* d, QLineEdit* e) {
             // Tabs are trimmed like spaces. A cancelled dialog keeps its text too, so only the
             // result tells a caller whether to use it.
             e->setText("\tcancelled\t");
             clickChild(d, "cancelButton");
         },
         0, "cancelled"},
        {"close cross", [](wxDialogInput* d, QLineEdit*) { clickChild(d, "closeButton"); }, -1,
         "start"},
        {"empty confirm",
         [](wxDialogInput* d, QLineEdit* e) {
             // An empty field may be confirmed: a result of 1 does not promise a non-empty text.
             e->clear();
             clickChild(d, "confirmButton");
         },
         1, ""},
        {"blanks only",
         [](wxDialogInput* d, QLineEdit* e) {
             e->setText("    ");
             clickChild(d, "confirmButton");
         },
         1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, so no text or signal carries over from the one before.
        wxDialogInput dialog(nullptr);
        auto* edit = child<QLineEdit>(&dialog, "lineEdit");
        QSignalSpy lock(&dialog, &wxFramelessDialog::signalRequestLockScreen);
        later([&] { c.end(&dialog, edit); });
        EXPECT_EQ(dialog.run("Rename", "New name", "start", false), c.result);
        EXPECT_EQ(dialog.text(), c.text);
        EXPECT_EQ(lockStates(lock), std::vector<bool>{false});
    }
}

TEST(DialogInput, PasswordMaskedButReturnedInClear)
{
    wxDialogInput dialog(nullptr);
    auto* edit = child<QLineEdit>(&dialog, "lineEdit");
    QLineEdit::EchoMode mode = QLineEdit::Normal;
    later([&] {
        // Read while the dialog is open; the Normal it starts from would fail the check if this
        // never ran.
        mode = edit->echoMode();
        edit->setText(" s3cret ");
        clickChild(&dialog, "confirmButton");
    });
    EXPECT_EQ(dialog.run("Password", "Enter the password", "", true), 1);
    EXPECT_EQ(mode, QLineEdit::Password);
    // Passwords are trimmed as names are, so blanks at either end are lost.
    EXPECT_EQ(dialog.text(), "s3cret");

    // The next plain run shows text again.
    later([&] {
        // The variable still holds Password from the first run, so the check below needs this
        // fresh reading.
        mode = edit->echoMode();
        clickChild(&dialog, "confirmButton");
    });
    dialog.run("Rename", "New name", "plain", false);
    EXPECT_EQ(mode, QLineEdit::Normal);
}

TEST(DialogInput, RunSetsTitleMessageAndFocus)
{
    QWidget host;
    host.show();
    wxDialogInput dialog(&host);
    bool focused = false;
    QString title, message;
    later([&] {
        // QWidget::focusWidget gives the dialog's own focus child even when its window is not the
        // active one.
        focused = dialog.focusWidget() == child<QLineEdit>(&dialog, "lineEdit");
        title = child<QLabel>(&dialog, "titleLabel")->text();
        message = child<QLabel>(&dialog, "messageLabel")->text();
        clickChild(&dialog, "cancelButton");
    }, 50);
    dialog.run("Rename Session", "Enter a new name for the session", "x", false);
    EXPECT_EQ(title, "Rename Session");
    EXPECT_EQ(message, "Enter a new name for the session");
    EXPECT_TRUE(focused);
}

// Typing stops at fifty characters, but a name the program was given
// elsewhere may come in longer as the field's start: beyond what the
// program keeps it is refused with the reason, by Return and Confirm alike,
// and a shorter one is then taken.
TEST(DialogInput, ATextLongerThanTheProgramKeepsIsRefusedWithTheReason)
{
    wxDialogInput dialog(nullptr);
    auto* edit = child<QLineEdit>(&dialog, "lineEdit");
    auto* message = child<QLabel>(&dialog, "messageLabel");
    bool openAfterReturn = false;
    bool openAfterConfirm = false;
    QString shown;
    // Both ways of confirming are tried on the overlong text before it is shortened, and the last
    // Return is what ends run.
    later([&] {
        QTest::keyClick(edit, Qt::Key_Return);
        openAfterReturn = dialog.isVisible();
        clickChild(&dialog, "confirmButton");
        openAfterConfirm = dialog.isVisible();
        shown = message->text();
        // One byte for each letter a: 4096 just fits, while the 4097 given to run is one too many.
        edit->setText(QString(4096, 'a'));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(dialog.run("Rename Session", "Enter a new name for the session", QString(4097, 'a'), false), 1);
    EXPECT_TRUE(openAfterReturn);
    EXPECT_TRUE(openAfterConfirm);
    EXPECT_EQ(shown, "The name is too long: it may hold at most 4096 bytes.");
    EXPECT_EQ(dialog.text(), QString(4096, 'a'));
}
