/*
 * Exercises the SFTP credentials dialog as a form that compares its three fields with the values
 * last saved. While they agree Check is enabled and Save is not; an edit swaps the two, and Save
 * makes the edited values the new basis. The connection check is replaced by callbacks the tests
 * hold and answer themselves, and the settings tests go through g_settings and the settings file.
 * The last two tests measure the laid-out dialog under the program's style sheet, so they need
 * exposed windows.
 */
#include "widgets/wxSFTPCredentialsDialog.h"
#include "widgets/DialogPlacement.h"
#include "core/Settings.h"
#include "tests/support/TestDir.h"
#include "tests/support/TextRoom.h"
#include "DialogTestSupport.h"

#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using oxel_gui::wxSFTPCredentialsDialog;

namespace {

// The dialog deletes itself once it ends, so tests hold it by QPointer.
struct Form
{
    QPointer<wxSFTPCredentialsDialog> dialog{new wxSFTPCredentialsDialog(nullptr)};
    // The pointer is null if the dialog has already deleted itself, and deleting null does
    // nothing; otherwise the form frees it here.
    ~Form() { delete dialog.data(); }

    QLineEdit* field(const char* name) const { return child<QLineEdit>(dialog, name); }
    QPushButton* button(const char* name) const { return child<QPushButton>(dialog, name); }
    QLabel* status() const { return child<QLabel>(dialog, "statusLabel"); }
    bool checkEnabled() const { return button("checkButton")->isEnabled(); }
    bool saveEnabled() const { return button("saveButton")->isEnabled(); }
    // The setters change both the visible text and the saved values the form compares with, so a
    // filled form still counts as unchanged. Calling setText() on a field changes only the text
    // and counts as an edit.
    void fill()
    {
        dialog->setUsername(QStringLiteral("ops"));
        dialog->setPassword(QStringLiteral("s3cr3t-Pw"));
        dialog->setTargetPath(QStringLiteral("/srv/data"));
    }
};

} // namespace

TEST(SftpForm, StartsUnchangedAndFillingKeepsItUnchanged)
{
    Form form;
    EXPECT_TRUE(form.checkEnabled());
    EXPECT_FALSE(form.saveEnabled());
    form.fill();
    EXPECT_EQ(form.dialog->username(), QStringLiteral("ops"));
    EXPECT_EQ(form.dialog->password(), QStringLiteral("s3cr3t-Pw"));
    EXPECT_EQ(form.dialog->targetPath(), QStringLiteral("/srv/data"));
    EXPECT_TRUE(form.checkEnabled());
    EXPECT_FALSE(form.saveEnabled());
}

// An empty string given to a setter is ignored altogether: neither the field nor the saved value
// behind it is cleared.
TEST(SftpForm, EmptySetterChangesNothing)
{
    Form form;
    form.fill();
    form.dialog->setUsername(QString());
    form.dialog->setPassword(QString());
    form.dialog->setTargetPath(QString());
    EXPECT_EQ(form.dialog->username(), QStringLiteral("ops"));
    EXPECT_EQ(form.dialog->password(), QStringLiteral("s3cr3t-Pw"));
    EXPECT_EQ(form.dialog->targetPath(), QStringLiteral("/srv/data"));
    // The saved password stayed too: typing it back in is no change.
    form.field("passwordField")->setText(QStringLiteral("x"));
    form.field("passwordField")->setText(QStringLiteral("s3cr3t-Pw"));
    EXPECT_FALSE(form.saveEnabled());
}

// Each field is tried alone in a fresh form, so one field's difference must be enough to swap the
// buttons. Undoing the edit must swap them back, which shows that the form compares values rather
// than remembering that something was typed.
TEST(SftpForm, EditsToggleCheckAndSaveExclusively)
{
    for (const char* name : {"usernameField", "passwordField", "targetPathField"}) {
        Form form;
        form.fill();
        QLineEdit* edit = form.field(name);
        edit->setFocus();
        // With the cursor at the end the key is appended and Backspace removes just that
        // character: "ops" becomes "opsa" and then "ops" again.
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_A);
        EXPECT_TRUE(form.saveEnabled()) << name;
        EXPECT_FALSE(form.checkEnabled()) << name;
        QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_FALSE(form.saveEnabled()) << name;
        EXPECT_TRUE(form.checkEnabled()) << name;
    }
}

TEST(SftpForm, ComparisonIsCaseSensitive)
{
    Form form;
    form.fill();
    // Only the case differs from the saved "ops", and that must already count as a change.
    form.field("usernameField")->setText(QStringLiteral("OPS"));
    EXPECT_TRUE(form.saveEnabled());
    EXPECT_FALSE(form.checkEnabled());
}

TEST(SftpForm, SaveStoresValuesAndReturnsToUnchanged)
{
    Form form;
    form.fill();
    QSignalSpy saved(form.dialog.data(), &wxSFTPCredentialsDialog::saveClicked);
    form.field("targetPathField")->setText(QStringLiteral("/srv/other"));
    ASSERT_TRUE(form.saveEnabled());
    form.button("saveButton")->click();
    ASSERT_EQ(saved.size(), 1);
    // The signal's argument is true for Save, while the Check signal carries false in the test
    // below.
    EXPECT_TRUE(saved.at(0).at(0).toBool());
    EXPECT_FALSE(form.saveEnabled());
    EXPECT_TRUE(form.checkEnabled());
    // The new value is now the saved one; the old one counts as a change.
    form.field("targetPathField")->setText(QStringLiteral("/srv/data"));
    EXPECT_TRUE(form.saveEnabled());
    form.field("targetPathField")->setText(QStringLiteral("/srv/other"));
    EXPECT_FALSE(form.saveEnabled());
}

// The click must come out of the dialog as exactly one checkClicked signal. Check is available
// only while the fields equal the saved values, so an edit silences it.
TEST(SftpForm, CheckForwardsTheClick)
{
    Form form;
    QSignalSpy checked(form.dialog.data(), &wxSFTPCredentialsDialog::checkClicked);
    form.button("checkButton")->click();
    ASSERT_EQ(checked.size(), 1);
    EXPECT_FALSE(checked.at(0).at(0).toBool());
    // A disabled Check sends nothing.
    form.field("usernameField")->setText(QStringLiteral("new"));
    QTest::mouseClick(form.button("checkButton"), Qt::LeftButton);
    EXPECT_EQ(checked.size(), 1);
}

// A second message must restart the 2000 ms timer. The first one's timer would end at 2000 ms; the
// second message comes at about 1500 ms, and the look at about 3300 ms still has to find its text.
// It is due to vanish at about 3500 ms.
TEST(SftpForm, StatusTextIsTimedAndColoured)
{
    Form form;
    QLabel* status = form.status();
    form.dialog->showStatusMessage(QStringLiteral("Connection to server OK!"), true);
    EXPECT_EQ(status->text(), QStringLiteral("Connection to server OK!"));
    // The sheet is compared as a whole string, so a message replaces the label's earlier sheet
    // instead of adding to it.
    EXPECT_EQ(status->styleSheet(), QStringLiteral("color:#8fce00;")) << "font rules are gone";
    QTest::qWait(1500);
    form.dialog->showStatusMessage(QStringLiteral("Can't connect to the server!"), false);
    EXPECT_EQ(status->styleSheet(), QStringLiteral("color:#ef4040;"));
    QTest::qWait(1800);
    EXPECT_EQ(status->text(), QStringLiteral("Can't connect to the server!"))
        << "the second message gets its full 2000 ms";
    // The wait allows some 1300 ms beyond the due time, so a slow machine does not fail the test.
    // Only the text is cleared at the end.
    EXPECT_TRUE(waitFor([&] { return status->text().isEmpty(); }, 1500));
    EXPECT_EQ(status->styleSheet(), QStringLiteral("color:#ef4040;")) << "the colour stays";
}

TEST(SftpForm, CloseEndsWithZeroAndDeletesTheDialog)
{
    Form form;
    QPointer<wxSFTPCredentialsDialog> guard = form.dialog;
    // The click has to be arranged before exec(), which does not return until the dialog ends.
    later([&] { clickChild(guard, "closeButton"); });
    EXPECT_EQ(guard->exec(), 0);
    // The deletion may come after exec() has returned, so the test waits for it. The form's own
    // pointer turns null as well, and its destructor then has nothing to delete.
    EXPECT_TRUE(waitFor([&] { return guard.isNull(); }, 2000));
}

// The password must stay hidden through an edit, a save and a status message, not just at the
// start. The search uses the stem "s3cr3t", so showing even that part of it fails the test.
TEST(SftpForm, PasswordStaysMasked)
{
    Form form;
    form.fill();
    QLineEdit* password = form.field("passwordField");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // displayText() is what the field draws, with the mask applied, whereas text() would return
    // the password itself.
    EXPECT_EQ(password->displayText().indexOf(QStringLiteral("s3cr3t")), -1);
    EXPECT_EQ(password->contextMenuPolicy(), Qt::PreventContextMenu);
    form.field("usernameField")->setText(QStringLiteral("changed"));
    form.button("saveButton")->click();
    form.dialog->showStatusMessage(QStringLiteral("Connection to server OK!"), true);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    for (QLabel* label : form.dialog->findChildren<QLabel*>())
        EXPECT_EQ(label->text().indexOf(QStringLiteral("s3cr3t")), -1) << label->objectName().toStdString();
}

TEST(SftpForm, CheckUsesTheSavedValuesAndReportsTheOutcome)
{
    for (bool ok : {true, false}) {
        Form form;
        form.fill();
        QStringList seen;
        std::function<void(bool)> pending;
        oxel_gui::connectSftpConnectionCheck(
            form.dialog, [&](const QString& u, const QString& p, const QString& t,
                             std::function<void(bool)> done) {
                seen = QStringList{u, p, t};
                // Keeping the callback instead of calling it lets the test look at the form
                // between the click and the outcome.
                pending = std::move(done);
            });
        form.button("checkButton")->click();
        EXPECT_EQ(seen, (QStringList{QStringLiteral("ops"), QStringLiteral("s3cr3t-Pw"),
                                     QStringLiteral("/srv/data")}));
        // Calling an empty std::function throws, so the test stops here if the click never reached
        // the check.
        ASSERT_TRUE(pending);
        EXPECT_TRUE(form.status()->text().isEmpty()) << "nothing shown before the outcome";
        pending(ok);
        EXPECT_EQ(form.status()->text(), ok ? QStringLiteral("Connection to server OK!")
                                            : QStringLiteral("Can't connect to the server!"));
        EXPECT_EQ(form.status()->styleSheet(),
                  ok ? QStringLiteral("color:#8fce00;") : QStringLiteral("color:#ef4040;"));
    }
}

// The check can outlast the dialog: the inner block ends the form while the callback lives on
// outside it. The callback therefore has to notice that the dialog is gone before it reports
// anything.
TEST(SftpForm, LateOutcomeAfterTheDialogIsGoneIsDropped)
{
    std::function<void(bool)> pending;
    {
        Form form;
        oxel_gui::connectSftpConnectionCheck(
            form.dialog, [&](const QString&, const QString&, const QString&,
                             std::function<void(bool)> done) { pending = std::move(done); });
        form.button("checkButton")->click();
    }
    ASSERT_TRUE(pending);
    pending(true); // must not touch the deleted form
}

// Follows a password from the settings into the form, through an edit and a save, into the file
// and back. It must be readable again through readSettings() but appear neither in the file's
// bytes nor in what the program prints.
TEST(SftpForm, SettingsRoundTripWithoutClearPassword)
{
    ScopedWorkDir dir;
    g_settings = defaultAppSettings();
    g_settings.sftp_username = "ops";
    g_settings.sftp_password = "s3cr3t-Pw";
    g_settings.sftp_target_path = "/srv/data";

    // Capturing starts before the form is filled, so output from loading, editing and saving is
    // all included.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Form form;
    oxel_gui::fillSftpCredentialsFromSettings(form.dialog);
    EXPECT_EQ(form.dialog->password(), QStringLiteral("s3cr3t-Pw"));
    EXPECT_FALSE(form.saveEnabled());
    form.field("passwordField")->setText(QStringLiteral("n3w-Secret"));
    // The click makes the new password the form's saved value; writing it to the settings is the
    // separate call that follows.
    form.button("saveButton")->click();
    const bool written = oxel_gui::saveSftpCredentialsToSettings(form.dialog);
    // Both captures are collected before the first ASSERT. An early return with a capture still
    // running would swallow later output and make the next capture in this process abort.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(written);
    EXPECT_EQ(g_settings.sftp_password, "n3w-Secret");
    EXPECT_EQ(out.find("n3w-Secret"), std::string::npos);
    EXPECT_EQ(err.find("n3w-Secret"), std::string::npos);
    EXPECT_EQ(out.find("s3cr3t"), std::string::npos);
    QFile file(QString::fromLatin1(kSettingsFile));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().indexOf("n3w-Secret"), -1) << "stored enciphered";
    // Reading the file back shows that the enciphered password can be recovered, not merely that
    // the clear text is absent.
    std::unique_ptr<AppSettings> back = readSettings();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sftp_password, "n3w-Secret");
    EXPECT_EQ(back->sftp_target_path, "/srv/data");
}

// When the file cannot be written, the save returns false and g_settings keeps "ops". Memory and
// file then do not drift apart.
TEST(SftpForm, FailedWriteLeavesTheSettingsAlone)
{
    ScopedWorkDir dir;
    g_settings = defaultAppSettings();
    g_settings.sftp_username = "ops";
    // A folder where settings.json should be makes the write fail.
    ASSERT_TRUE(QDir().mkdir(QString::fromLatin1(kSettingsFile)));
    Form form;
    oxel_gui::fillSftpCredentialsFromSettings(form.dialog);
    form.field("usernameField")->setText(QStringLiteral("other"));
    EXPECT_FALSE(oxel_gui::saveSftpCredentialsToSettings(form.dialog));
    EXPECT_EQ(g_settings.sftp_username, "ops");
}

TEST(SftpForm, FieldsAndStatusShowTheirTextWhole)
{
    // In a window with the program's style sheet, as the training screen opens it.
    QFile sheet(QStringLiteral(":/Styles/Styles/dark.qss"));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    QWidget window;
    window.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    window.resize(1366, 768);
    window.show();
    QPointer<wxSFTPCredentialsDialog> dialog = new wxSFTPCredentialsDialog(&window);
    dialog->setUsername(QStringLiteral("sftp_user"));
    dialog->setPassword(QStringLiteral("s3cr3t-Pw"));
    dialog->setTargetPath(QStringLiteral("/home/data/jpg"));
    dialog->show();
    // Sizes are measured only after the window is exposed, when style sheet and layout have taken
    // effect.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    for (const char* name : {"usernameField", "passwordField", "targetPathField"}) {
        auto* edit = child<QLineEdit>(dialog, name);
        EXPECT_TRUE(text_room::lineEditTextFits(edit))
            << name << ": " << text_room::lineEditTextHeight(edit) << " px for a "
            << QFontMetrics(edit->font()).height() << " px line";
        EXPECT_GE(edit->height(), 40) << name;
        // 384 px of the dialog's 432 px width leaves 48 px beside the fields.
        EXPECT_EQ(edit->width(), 384) << name;
    }
    // Nothing of the form is squeezed to make room for the taller fields,
    // and it still fits a 768 px screen.
    QWidget* container = child<QWidget>(dialog, "container");
    // A container lower than its layout's total minimum would mean that some row had been pressed
    // below its own minimum.
    EXPECT_GE(container->height(), container->layout()->totalMinimumSize().height());
    EXPECT_EQ(dialog->size(), QSize(432, 741));
    auto* status = child<QLabel>(dialog, "statusLabel");
    status->setText(QStringLiteral("Can't connect to the server!"));
    // The label is measured under its original sheet first, then under both message sheets. Those
    // replace the font rules, so the height the text needs can change.
    EXPECT_GE(status->height(), status->sizeHint().height()) << "the first sheet";
    for (bool success : {false, true}) {
        dialog->showStatusMessage(QStringLiteral("Can't connect to the server!"), success);
        EXPECT_GE(status->height(), status->sizeHint().height()) << success;
    }
    delete dialog.data();
}

// Below a window's title bar at 1366 x 768 the form has 676 px: its gaps give
// way, nothing else is squeezed, and it lies between the title bar and the
// window's lower edge, centred.
TEST(SftpForm, FitsBelowTheTitleBarOfALowWindow)
{
    QFile sheet(QStringLiteral(":/Styles/Styles/dark.qss"));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    QWidget window;
    window.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    // The property tells the dialog's placement how much of the window's top to keep free, so it
    // is set before the dialog exists.
    window.setProperty(oxel_gui::kDialogTopMarginProperty, 76);
    window.setGeometry(0, 0, 1366, 768);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPointer<wxSFTPCredentialsDialog> dialog = new wxSFTPCredentialsDialog(&window);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // Both rectangles are in screen coordinates, as window and dialog are top-level. The room runs
    // from y 76 to 767, which is 692 px.
    const QRect room = window.geometry().adjusted(0, 76, 0, 0);
    EXPECT_TRUE(room.contains(dialog->frameGeometry())) << dialog->frameGeometry().top() << " " << dialog->height();
    EXPECT_LE(dialog->height(), 741);
    // QRect::center() rounds to whole pixels: the room's middle, 421.5, becomes 421. Hence the
    // tolerance of one pixel.
    EXPECT_LE(std::abs(dialog->frameGeometry().center().y() - room.center().y()), 1);
    QWidget* container = child<QWidget>(dialog, "container");
    EXPECT_GE(container->height(), container->layout()->totalMinimumSize().height()) << "squeezed";
    for (const char* name : {"usernameField", "passwordField", "targetPathField"})
        EXPECT_GE(child<QLineEdit>(dialog, name)->height(), 40) << name;
    delete dialog.data();
}
