/*
 * Drives a dialog for adding and editing users through its own fields, buttons and actions, and
 * reads the outcome from message labels, button states and signal spies. The first argument of
 * prepare() picks the mode: false for a new user, true for an existing one named by key. Typing
 * updates the messages and enables or disables the add or edit button, a click then emits the
 * matching signal, and no server takes part. The clipboard delay and LoginState outlive a single
 * dialog, so the tests that set them reset them as their last step.
 */
#include "shell/NewUserDlg.h"

#include "core/LoginState.h"
#include "tests/widgets/DialogTestSupport.h"
#include "widgets/wxButtons.h"
#include "widgets/wxComboBox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

using oxel_train_gui::NewUserDlg;
using Strength = NewUserDlg::Strength;

TEST(UsersPassword, RulesInOrder)
{
    // "ABCDEFG" also lacks a digit and a special character but reports its length, so length is
    // checked first. The other weak rows break a single rule each: "Abcdef1!" has eight characters
    // and one capital, "ABcdefg1" has no special character, "ABcdefg!" has no digit.
    struct Case { const char* password; Strength strength; const char* message; } cases[] = {
        {"", Strength::None, ""},
        {"AB1!xyz", Strength::Weak, "Weak: Must be at least 8 characters."},
        {"ABCDEFG", Strength::Weak, "Weak: Must be at least 8 characters."},
        {"Abcdef1!", Strength::Weak, "Weak: Must include at least 2 uppercase letters (A-Z)."},
        {"ABcdefg1", Strength::Weak, "Weak: Must include at least 1 special character (e.g., $, !, @, #)."},
        {"ABcdefg!", Strength::Weak, "Weak: Must include at least 1 digit (0-9)."},
        {"ABcdef1!", Strength::Strong, "Strong"},
        {"ABcdef1 ", Strength::Strong, "Strong"}, // a blank counts as special
        {"AB345678\xc3\xa9", Strength::Strong, "Strong"}, // so does a non-ASCII letter
        {"AB12!!!!", Strength::Strong, "Strong"},          // no lower case needed
    };
    for (const Case& c : cases) {
        QString message;
        // The table holds UTF-8 bytes, so fromUtf8() turns \xc3\xa9 into one letter and that
        // password has nine characters.
        EXPECT_EQ(NewUserDlg::passwordStrength(QString::fromUtf8(c.password), message), c.strength) << c.password;
        EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.password;
    }
}

TEST(UsersDialog, UserNameRulesAndMessages)
{
    NewUserDlg dlg;
    dlg.prepare(false, {}, {}, {}, {});
    dlg.clearInputs();
    dlg.show();
    QLineEdit* name = dlg.userNameField();
    // Seven letters are one short of the limit, so the eighth, typed below, hides the message.
    QTest::keyClicks(name, "abcdefg");
    EXPECT_TRUE(dlg.userNameMessage()->isVisible());
    EXPECT_EQ(dlg.userNameMessage()->text(), "Username must be at least 8 letters");
    QTest::keyClicks(name, "h");
    EXPECT_FALSE(dlg.userNameMessage()->isVisible());
    // The characters are sent as key events, so they meet the field's input checks as a user's
    // typing does. A refused one is dropped and the eight letters before it stay.
    for (const char* refused : {" ", "*", "?", "<", ">", "|", "\"", "/", ":", "%", "&"}) {
        QTest::keyClicks(name, refused);
        EXPECT_EQ(name->text(), "abcdefgh") << refused;
    }
    // The backslash is accepted although the forward slash is refused.
    QTest::keyClicks(name, "\\");
    EXPECT_EQ(name->text(), "abcdefgh\\");
    // An empty name shows no message, although it is shorter than eight letters.
    name->clear();
    EXPECT_FALSE(dlg.userNameMessage()->isVisible());
    // Of 60 typed characters the field keeps the first 50.
    QTest::keyClicks(name, QString(60, 'x'));
    EXPECT_EQ(name->text().size(), 50);
}

TEST(UsersDialog, AddFollowsNamePasswordAndRepeat)
{
    NewUserDlg dlg;
    dlg.prepare(false, {}, {}, {}, {});
    dlg.clearInputs();
    dlg.show();
    EXPECT_FALSE(dlg.addButton()->isEnabled());
    // The password is still empty here, so "x" already counts as a mismatch.
    QTest::keyClicks(dlg.repeatField(), "x");
    EXPECT_TRUE(dlg.mismatchMessage()->isVisible());
    EXPECT_EQ(dlg.mismatchMessage()->text(), "Passwords do not match.");
    dlg.repeatField()->clear();
    dlg.userNameField()->setText("new_user1");
    dlg.passwordField()->setText("ABcdef1!");
    EXPECT_EQ(dlg.passwordMessage()->text(), "Strong");
    // A good name and a strong password are not enough while the repeat is empty.
    EXPECT_FALSE(dlg.addButton()->isEnabled());
    dlg.repeatField()->setText("ABcdef1!");
    EXPECT_TRUE(dlg.addButton()->isEnabled());
    // Without the "!" the password has seven characters and also differs from the repeat. The
    // message names the length rule.
    dlg.passwordField()->setText("ABcdef1");
    EXPECT_FALSE(dlg.addButton()->isEnabled());
    EXPECT_EQ(dlg.passwordMessage()->text(), "Weak: Must be at least 8 characters.");

    // Restoring the password makes it equal to the repeat again, which enables the button. The
    // click below needs that, since Qt ignores clicks on a disabled button.
    dlg.passwordField()->setText("ABcdef1!");
    QSignalSpy added(&dlg, &NewUserDlg::signalAddUser);
    dlg.roleBox()->setCurrentIndex(1);
    QTest::mouseClick(dlg.addButton(), Qt::LeftButton);
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0).at(0).toString(), "new_user1");
    EXPECT_EQ(added.at(0).at(1).toString(), "ABcdef1!");
    EXPECT_EQ(added.at(0).at(2).toString(), "User");
    EXPECT_FALSE(dlg.isVisible());
    // The passwords do not stay behind in the closed dialog.
    EXPECT_TRUE(dlg.passwordField()->text().isEmpty());
    EXPECT_TRUE(dlg.repeatField()->text().isEmpty());
}

TEST(UsersDialog, EditWithoutPasswordKeepsIt)
{
    NewUserDlg dlg;
    // The arguments after the flag are key, user name, password and role. "Administrator" selects
    // index 0 of the role box.
    dlg.prepare(true, "k5", "fifth_user", QString(), "Administrator");
    dlg.show();
    EXPECT_EQ(dlg.titleLabel()->text(), "Edit User");
    EXPECT_EQ(dlg.roleBox()->currentIndex(), 0);
    EXPECT_FALSE(dlg.addButton()->isVisible());
    EXPECT_TRUE(dlg.deleteButton()->isVisible());
    EXPECT_FALSE(dlg.editButton()->isEnabled()); // disabled at every showing
    EXPECT_EQ(dlg.passwordField()->placeholderText(), "Leave empty to keep current password");
    // A changed role is enough to enable the button, because an empty password means that the
    // current one is kept.
    dlg.roleBox()->setCurrentIndex(1);
    EXPECT_TRUE(dlg.editButton()->isEnabled());
    // Once something is typed the password rules apply: four characters are too short, so the role
    // change no longer helps until the field is empty again.
    dlg.passwordField()->setText("weak");
    EXPECT_FALSE(dlg.editButton()->isEnabled());
    dlg.passwordField()->clear();
    EXPECT_TRUE(dlg.editButton()->isEnabled());
    QSignalSpy edited(&dlg, &NewUserDlg::signalEditUser);
    QTest::mouseClick(dlg.editButton(), Qt::LeftButton);
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited.at(0).at(0).toString(), "k5");
    // Argument 2 is the password; the empty text tells the receiver that no new one was typed.
    EXPECT_EQ(edited.at(0).at(2).toString(), "");
    EXPECT_EQ(edited.at(0).at(3).toString(), "User");
}

TEST(UsersDialog, GeneratedPasswordsFollowTheRules)
{
    NewUserDlg dlg;
    static const QString specials = QStringLiteral("!@#$%^&*()_-+=[]{}\\|:;'\",.<>/?");
    // The anchors and {12} fix the length as well as the alphabet. The special characters here
    // must stay the same set as in specials above, or the two checks disagree.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9!@#$%^&*()_\\-+=\\[\\]{}\\\\|:;'\",.<>/?]{12}$"));
    // More than 295 different passwords out of 300 allows at most four repeats, so a generator
    // that returns a fixed or short cycle of values fails.
    QSet<QString> seen;
    for (int i = 0; i < 300; ++i) {
        // One trigger fills both the password and the repeat field, without prepare() or show()
        // having been called.
        dlg.generateAction()->trigger();
        const QString p = dlg.passwordField()->text();
        ASSERT_EQ(p.size(), 12);
        EXPECT_TRUE(allowed.match(p).hasMatch()) << p.toStdString();
        int uppers = 0, digits = 0, special = 0;
        for (QChar c : p) {
            // Each comparison adds 0 or 1, so the three sums are counts of characters.
            uppers += c >= 'A' && c <= 'Z';
            digits += c.isDigit();
            special += specials.contains(c);
        }
        EXPECT_GE(uppers, 2);
        EXPECT_GE(digits, 1);
        EXPECT_GE(special, 1);
        QString message;
        EXPECT_EQ(NewUserDlg::passwordStrength(p, message), Strength::Strong);
        EXPECT_EQ(dlg.repeatField()->text(), p);
        seen.insert(p);
    }
    EXPECT_GT(seen.size(), 295);
}

TEST(UsersDialog, GeneratedPasswordLeavesTheClipboardShortlyAfter)
{
    // The setter is static, so the delay holds for dialogs created later too. A short one lets the
    // test see the clipboard being emptied.
    NewUserDlg::setClipboardClearDelayMsForTests(100);
    NewUserDlg dlg;
    dlg.prepare(false, {}, {}, {}, {});
    dlg.clearInputs();
    dlg.show();
    dlg.userNameField()->setText("new_user1");
    // The signal is overloaded, so QOverload has to name the variant with four arguments. Index 0
    // is then the text and index 2 the number.
    QSignalSpy notes(&dlg, QOverload<QString, bool, int, QString>::of(&NewUserDlg::signalDisplayNotification));
    dlg.generateAction()->trigger();
    const QString p = dlg.passwordField()->text();
    EXPECT_EQ(QApplication::clipboard()->text(), p);
    EXPECT_EQ(dlg.passwordMessage()->text(), "Strong");
    EXPECT_TRUE(dlg.addButton()->isEnabled());
    ASSERT_EQ(notes.count(), 1);
    EXPECT_EQ(notes.at(0).at(0).toString(), "Password Copied.");
    EXPECT_EQ(notes.at(0).at(2).toInt(), 1000);
    EXPECT_TRUE(waitFor([] { return QApplication::clipboard()->text().isEmpty(); }, 2000));

    // Something the user copied since stays.
    dlg.generateAction()->trigger();
    // When the delay ends the clipboard no longer holds the generated password, so it must be left
    // alone. The wait of 250 ms lies well past the delay of 100 ms.
    QApplication::clipboard()->setText("mine");
    QTest::qWait(250);
    EXPECT_EQ(QApplication::clipboard()->text(), "mine");
    NewUserDlg::setClipboardClearDelayMsForTests(30000);
}

TEST(UsersDialog, DeletingOneselfIsRefused)
{
    // The logged-in key equals the key given to prepare(), which is what makes this user
    // "oneself". The refusal must neither emit the delete signal nor close the dialog.
    LoginState.user_key = "me";
    NewUserDlg dlg;
    dlg.prepare(true, "me", "my_own_name", QString(), "User");
    dlg.show();
    QSignalSpy notes(&dlg, QOverload<QString, bool, int, QString>::of(&NewUserDlg::signalDisplayNotification));
    QSignalSpy deleted(&dlg, &NewUserDlg::signalDeleteUser);
    QTest::mouseClick(dlg.deleteButton(), Qt::LeftButton);
    ASSERT_EQ(notes.count(), 1);
    EXPECT_EQ(notes.at(0).at(0).toString(), "Current user cannot be deleted.");
    EXPECT_EQ(notes.at(0).at(2).toInt(), 3000);
    EXPECT_EQ(deleted.count(), 0);
    EXPECT_TRUE(dlg.isVisible());
    LoginState.clear();
}

TEST(UsersDialog, DeletingAnotherAsksFirst)
{
    LoginState.user_key = "me";
    NewUserDlg dlg;
    dlg.prepare(true, "k5", "fifth_user", QString(), "User");
    dlg.show();
    QSignalSpy deleted(&dlg, &NewUserDlg::signalDeleteUser);
    // Declining comes first because confirming closes the dialog, and the second pass still needs
    // it open. The spy is not cleared between passes, so its count goes from 0 to 1.
    struct Case { bool confirm; } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        bool blurred = false;
        // The click does not return until the confirmation is closed, so the answer has to be
        // queued before it. The lambda runs while the click is still waiting, which is why it can
        // write to blurred by reference.
        later([&] {
            auto* confirm = dlg.findChild<QDialog*>("deleteConfirmation");
            ASSERT_NE(confirm, nullptr);
            blurred = dlg.graphicsEffect() != nullptr;
            // QDialog's result codes are 1 for accepted and 0 for rejected.
            confirm->done(c.confirm ? 1 : 0);
        }, 20);
        QTest::mouseClick(dlg.deleteButton(), Qt::LeftButton);
        EXPECT_TRUE(blurred);
        EXPECT_EQ(dlg.graphicsEffect(), nullptr);
        EXPECT_EQ(deleted.count(), c.confirm ? 1 : 0);
        EXPECT_EQ(dlg.isVisible(), !c.confirm);
    }
    EXPECT_EQ(deleted.at(0).at(0).toString(), "k5");
    LoginState.clear();
}

TEST(UsersDialog, EscapeClosesWithoutSignals)
{
    NewUserDlg dlg;
    dlg.prepare(true, "k5", "fifth_user", QString(), "User");
    QSignalSpy edited(&dlg, &NewUserDlg::signalEditUser);
    QSignalSpy deleted(&dlg, &NewUserDlg::signalDeleteUser);
    // exec() blocks until the dialog closes, so the key press is scheduled first.
    later([&] { QTest::keyClick(&dlg, Qt::Key_Escape); }, 20);
    dlg.exec();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(edited.count() + deleted.count(), 0);
}

TEST(UsersDialog, EyeActionsToggleMasking)
{
    NewUserDlg dlg;
    // The field is masked from construction on, and each trigger switches between the two modes.
    EXPECT_EQ(dlg.passwordField()->echoMode(), QLineEdit::Password);
    dlg.passwordEyeAction()->trigger();
    EXPECT_EQ(dlg.passwordField()->echoMode(), QLineEdit::Normal);
    dlg.passwordEyeAction()->trigger();
    EXPECT_EQ(dlg.passwordField()->echoMode(), QLineEdit::Password);
}
