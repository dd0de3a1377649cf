/*
 * Drives a frameless message dialog through its endings and checks the result code, the lock
 * signal, the buttons, the content area and the fixed look. Tests that block in exec() hand the
 * ending step to later() first, because exec() does not return until the dialog has ended. The
 * open() test needs no such step, since open() returns at once. Child widgets are looked up by
 * name, so those names are part of what the dialog must keep stable.
 */
#include "widgets/wxButtons.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxImage.h"
#include "DialogTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace oxel_gui;

namespace {

// The caller owns the returned dialog, even when a parent is given. A test with a parent must
// declare the parent first, so that the dialog is destroyed before it and is not deleted twice.
// The three flags are on, so the buttons the tests click are there.
wxFramelessDialog* makeDialog(QWidget* parent = nullptr, QLayout* content = nullptr)
{
    return new wxFramelessDialog(QPixmap(), QStringLiteral("Delete Imageset"),
                                 QStringLiteral("This will permanently delete it"), parent, true,
                                 true, true, content);
}

} // namespace

// Each way of ending gives its result and releases the lock exactly once.
TEST(DialogFrameless, ResultsReleaseTheLockOnce)
{
    struct Case {
        const char* name;
        std::function<void(wxFramelessDialog*)> end;
        int result;
    };
    // Three codes are in use: 1 for confirm and Return, 0 for cancel, Escape and closing the
    // window, and -1 for the cross and skipDialog(). The cross and a window close therefore differ
    // for the caller.
    const std::vector<Case> cases = {
        {"confirm", [](wxFramelessDialog* d) { clickChild(d, "confirmButton"); }, 1},
        {"cancel", [](wxFramelessDialog* d) { clickChild(d, "cancelButton"); }, 0},
        {"close cross", [](wxFramelessDialog* d) { clickChild(d, "closeButton"); }, -1},
        {"skipDialog", [](wxFramelessDialog* d) { d->skipDialog(); }, -1},
        {"Escape", [](wxFramelessDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, 0},
        {"Return", [](wxFramelessDialog* d) { QTest::keyClick(d, Qt::Key_Return); }, 1},
        {"window closed", [](wxFramelessDialog* d) { d->close(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<wxFramelessDialog> dialog(makeDialog());
        QSignalSpy lock(dialog.get(), &wxFramelessDialog::signalRequestLockScreen);
        // QDialog emits accepted() only for the code 1, so the endings with 0 and -1 must leave
        // this spy empty.
        QSignalSpy accepted(dialog.get(), &QDialog::accepted);
        wxFramelessDialog* d = dialog.get();
        // Queued before exec() blocks. Capturing the case by reference works because exec()
        // returns within the same loop pass.
        later([d, &c] { c.end(d); });
        EXPECT_EQ(dialog->exec(), c.result);
        // A single false also means that exec() does not emit a true of its own, unlike open() in
        // the next test.
        EXPECT_EQ(lockStates(lock), std::vector<bool>{false});
        EXPECT_EQ(accepted.count(), c.result == 1 ? 1 : 0);
    }
}

TEST(DialogFrameless, OpenAsksForTheLockBeforeShowingAndReturnsAtOnce)
{
    QWidget host;
    host.resize(800, 600);
    host.show();
    std::unique_ptr<wxFramelessDialog> dialog(makeDialog(&host));
    std::vector<std::pair<bool, bool>> seen; // state, visible at the time
    // A spy would keep only the argument. Reading isVisible() inside the slot records whether the
    // dialog was already on screen at the moment of the signal.
    QObject::connect(dialog.get(), &wxFramelessDialog::signalRequestLockScreen, dialog.get(),
                     [&](bool state) { seen.emplace_back(state, dialog->isVisible()); });

    dialog->open();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].first);
    EXPECT_FALSE(seen[0].second) << "lock asked only after the dialog showed";
    EXPECT_TRUE(dialog->isVisible());
    // Window modality blocks the host window of this dialog, not the whole application.
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);

    clickChild(dialog.get(), "confirmButton");
    EXPECT_EQ(dialog->result(), 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[1].first);
    EXPECT_FALSE(dialog->isVisible());
}

TEST(DialogFrameless, ButtonTextsShowAndHideTheirButtons)
{
    std::unique_ptr<wxFramelessDialog> dialog(makeDialog());
    auto* confirm = child<QPushButton>(dialog.get(), "confirmButton");
    auto* cancel = child<QPushButton>(dialog.get(), "cancelButton");
    EXPECT_EQ(confirm->text(), "Confirm");
    EXPECT_EQ(cancel->text(), "Cancel");
    // The dialog is never shown here, so isVisible() would be false for every child. isHidden()
    // reports only an explicit hide.
    EXPECT_FALSE(confirm->isHidden());

    // An empty text hides the button and a non-empty one brings it back.
    dialog->setConfirmButtonText("");
    EXPECT_TRUE(confirm->isHidden());
    dialog->setConfirmButtonText("Delete");
    EXPECT_FALSE(confirm->isHidden());
    EXPECT_EQ(confirm->text(), "Delete");

    dialog->setCancelButtonText("");
    EXPECT_TRUE(cancel->isHidden());
    // The explicit setter wins over the earlier hide, although the cancel text is still empty.
    dialog->setCancelButtonVisible(true);
    EXPECT_FALSE(cancel->isHidden());
    dialog->setConfirmButtonVisible(false);
    EXPECT_TRUE(confirm->isHidden());
}

TEST(DialogFrameless, ConstructorFlagsSetTheButtons)
{
    wxFramelessDialog dialog(QPixmap(), "Updates Available", "Install?", nullptr, false, false,
                             true, nullptr);
    EXPECT_TRUE(child<QWidget>(&dialog, "closeButton")->isHidden());
    EXPECT_TRUE(child<QWidget>(&dialog, "cancelButton")->isHidden());
    EXPECT_FALSE(child<QWidget>(&dialog, "confirmButton")->isHidden());
}

TEST(DialogFrameless, FirstContentLayoutStays)
{
    auto* first = new QVBoxLayout();
    std::unique_ptr<wxFramelessDialog> dialog(makeDialog(nullptr, first));
    auto* second = new QVBoxLayout();
    // The layout from the constructor stays, so the second one is turned away. It remains the
    // test's property and has to be deleted below.
    dialog->setContentLayout(second);
    EXPECT_EQ(child<QWidget>(dialog.get(), "contentWidget")->layout(), first);
    delete second;

    // Without a layout from the constructor, the first one set later is taken, and the content
    // widget then owns it.
    std::unique_ptr<wxFramelessDialog> empty(makeDialog());
    auto* third = new QVBoxLayout();
    empty->setContentLayout(third);
    EXPECT_EQ(child<QWidget>(empty.get(), "contentWidget")->layout(), third);
}

TEST(DialogFrameless, LookAndTexts)
{
    QPixmap red(100, 50);
    red.fill(Qt::red);
    wxFramelessDialog dialog(red, "Title text", "Message text", nullptr, true, true, true,
                             nullptr);
    EXPECT_EQ(dialog.minimumSize(), QSize(431, 521));
    EXPECT_EQ(dialog.maximumSize(), QSize(450, 600));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    auto* title = child<QLabel>(&dialog, "titleLabel");
    auto* message = child<QLabel>(&dialog, "messageLabel");
    EXPECT_EQ(title->text(), "Title text");
    EXPECT_EQ(title->property("color").toString(), "white");
    EXPECT_EQ(message->property("color").toString(), "gray");
    EXPECT_TRUE(message->wordWrap());

    auto* icon = dialog.findChild<wxImage*>();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), QSize(64, 64));
    ASSERT_FALSE(icon->pixmap(Qt::ReturnByValue).isNull());
    // The 100 by 50 source becomes a full 64 by 64 square, so the aspect ratio is not kept.
    EXPECT_EQ(icon->pixmap(Qt::ReturnByValue).size(), QSize(64, 64));

    // The labels fetched above must show the new texts, so the setters change them in place rather
    // than replace them.
    dialog.setTitle("New title");
    dialog.setMessage("New message");
    EXPECT_EQ(title->text(), "New title");
    EXPECT_EQ(message->text(), "New message");
}
