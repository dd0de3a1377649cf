#include "tests/app/ProgramFlow.h"

#include "core/LoginState.h"
#include "shell/LoginScreen.h"
#include "widgets/wxVirtualWizard.h"
#include "widgets/wxWidgetList.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

#include <functional>

namespace {

// The program driven as a keyboard user drives it: every key goes to the
// widget that has the focus, and nothing is clicked where keys can do it.
class KeyboardFlow : public ProgramFlow
{
protected:
    // Where the keys go: the focus of the window the user types in. A
    // notice that shows meanwhile takes no keys on a desktop (it shows
    // without activating), though the offscreen platform makes it active.
    static QWidget* focused()
    {
        // The dialog on top keeps the keyboard, as on a desktop.
        if (QWidget* top = activeModal(); top && QApplication::activeWindow() != top)
            QApplication::setActiveWindow(top);
        if (QWidget* w = QApplication::focusWidget())
            return w;
        // Without a focused field the keys go to the window itself.
        QWidget* top = activeModal();
        if (!top)
            return nullptr;
        return top->focusWidget() ? top->focusWidget() : top;
    }

    static QString describe(const QWidget* w)
    {
        if (!w) {
            QWidget* top = activeModal();
            QWidget* active = QApplication::activeWindow();
            return QStringLiteral("nothing (modal %1, active %2)")
                .arg(top ? QLatin1String(top->metaObject()->className()) : QLatin1String("none"),
                     active ? QLatin1String(active->metaObject()->className()) : QLatin1String("none"));
        }
        QString text;
        if (auto* b = qobject_cast<const QAbstractButton*>(w))
            text = b->text();
        return QStringLiteral("%1 %2 \"%3\"").arg(QLatin1String(w->metaObject()->className()), w->objectName(), text);
    }

    // One key to the focused widget, as the keyboard sends it.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* w = focused();
        ASSERT_NE(w, nullptr) << "no widget has the focus";
        QTest::keyClick(w, key, modifiers);
        spin(30);
    }

    static void type(const QString& text)
    {
        QWidget* w = focused();
        ASSERT_NE(w, nullptr) << "no widget has the focus";
        QTest::keyClicks(w, text);
    }

    // Tab until the focus is where the user wants it (at most a round).
    static bool tabTo(const std::function<bool(QWidget*)>& wanted)
    {
        for (int i = 0; i < 40; ++i) {
            if (focused() && wanted(focused()))
                return true;
            QTest::keyClick(focused(), Qt::Key_Tab);
            spin(10);
        }
        return false;
    }

    // A button that reads the text: its own, or its card's title.
    static std::function<bool(QWidget*)> buttonNamed(const QString& text)
    {
        return [text](QWidget* w) {
            auto* b = qobject_cast<QAbstractButton*>(w);
            if (!b)
                return false;
            if (b->text() == text)
                return true;
            for (QLabel* label : b->findChildren<QLabel*>())
                if (label->text() == text)
                    return true;
            return false;
        };
    }

    static oxel_gui::wxVirtualWizard* shownWizard()
    {
        return qobject_cast<oxel_gui::wxVirtualWizard*>(activeModal());
    }

    static bool nextEnabled()
    {
        oxel_gui::wxVirtualWizard* wizard = shownWizard();
        auto* next = wizard ? wizard->findChild<QAbstractButton*>(QStringLiteral("nextButton")) : nullptr;
        return next && next->isEnabled();
    }

    // Finds the wizard on its page of that title (with Next enabled when
    // ready), for a step whose keys go to that page.
    static std::function<QWidget*()> page(const QString& title, bool ready)
    {
        return [title, ready]() -> QWidget* {
            oxel_gui::wxVirtualWizard* wizard = shownWizard();
            // A page that loads its list keeps the wizard disabled meanwhile.
            const bool there = wizard && wizard->isEnabled() && wizard->stack()->currentWidget()
                               && wizard->stack()->currentWidget()->objectName() == title && (!ready || nextEnabled());
            return there ? wizard : nullptr;
        };
    }
};

} // namespace

// The login and the training wizard from the keyboard: Return in the URL
// field is Next, the user page starts in the user name, Return goes on to
// the password and logs in; in the wizard Tab reaches the lists and buttons,
// Space picks a card or presses a button, arrows pick a row and Return is
// Next, up to "Start Training".
TEST_F(KeyboardFlow, LoginAndTrainingWizardByKeys)
{
    useLoopbackSshdAndBroker();
    startProgram();
    ASSERT_FALSE(HasFatalFailure());
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));

    // The server page: the URL field has the focus.
    auto* urlBox = window()->loginPage()->findChild<QComboBox*>(QStringLiteral("urlBox"));
    ASSERT_NE(urlBox, nullptr);
    ASSERT_TRUE(waitUntil([&] { return focused() == urlBox || focused() == urlBox->lineEdit(); }))
        << describe(focused()).toStdString();
    press(Qt::Key_A, Qt::ControlModifier);
    type(main.baseUrl());
    press(Qt::Key_Return);

    // The user page: the first field to fill has the focus.
    auto* user = window()->loginPage()->findChild<QLineEdit*>(QStringLiteral("userNameField"));
    auto* password = window()->loginPage()->findChild<QLineEdit*>(QStringLiteral("passwordField"));
    ASSERT_TRUE(user && password);
    ASSERT_TRUE(waitUntil([&] { return focused() == user; })) << describe(focused()).toStdString();
    type(userName);
    press(Qt::Key_Return);
    ASSERT_EQ(focused(), password) << "Return in the user name goes on to the empty password";
    type(QStringLiteral("pw-1"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return window()->sessionPage()->isVisible(); }, 20000))
        << "Return in the password did not log in";
    EXPECT_EQ(LoginState.token, expectedToken);

    // What the wizard needs (a session with an imported imageset), and the
    // way into it, by the shared steps.
    ASSERT_FALSE(createAndOpenSession().isEmpty());
    ASSERT_TRUE(importLabelMeFolder(writeLabelMeFolder(QStringLiteral("labelme"))));
    clickSideBar(QStringLiteral("Training"));
    stepClick(QStringLiteral("Start New Training"));

    // The wizard runs its own loop: each page's keys are a step within it.
    const auto isList = [](QWidget* w) { return qobject_cast<oxel_gui::wxWidgetList*>(w) != nullptr; };
    // Roadmap and type: Tab to the card, Space picks it, Return is Next.
    step("the roadmap by keys", page(QStringLiteral("Select Roadmap"), false), [](QWidget*) {
        ASSERT_TRUE(tabTo(buttonNamed(QStringLiteral("First Training")))) << describe(focused()).toStdString();
        press(Qt::Key_Space);
        ASSERT_TRUE(waitUntil(&nextEnabled));
        press(Qt::Key_Return);
    });
    step("the training type by keys", page(QStringLiteral("Select Training Type"), false), [](QWidget*) {
        ASSERT_TRUE(tabTo(buttonNamed(QStringLiteral("Detection")))) << describe(focused()).toStdString();
        press(Qt::Key_Space);
        ASSERT_TRUE(waitUntil(&nextEnabled));
        press(Qt::Key_Return);
    });
    // The imageset: Tab to the list, Down picks the row, Space splits it,
    // Return goes on from the list.
    step("the imageset by keys", page(QStringLiteral("Select Imageset"), false), [isList](QWidget*) {
        ASSERT_TRUE(tabTo(isList)) << describe(focused()).toStdString();
        press(Qt::Key_Down);
        ASSERT_TRUE(tabTo(buttonNamed(QStringLiteral("Split Image Set")))) << describe(focused()).toStdString();
        press(Qt::Key_Space);
        ASSERT_TRUE(waitUntil(&nextEnabled, 20000)) << describe(focused()).toStdString();
        ASSERT_TRUE(tabTo(isList)) << describe(focused()).toStdString();
        press(Qt::Key_Return);
    });
    step("the annotation set by keys", page(QStringLiteral("Select Annotation Set"), false), [isList](QWidget*) {
        ASSERT_TRUE(tabTo(isList)) << describe(focused()).toStdString();
        press(Qt::Key_Down);
        ASSERT_TRUE(waitUntil(&nextEnabled));
        press(Qt::Key_Return);
    });
    // The state distribution and the architecture found for detection.
    step("the distribution by keys", page(QStringLiteral("Verify State Distribution"), true),
         [](QWidget*) { press(Qt::Key_Return); });
    step("the architecture by keys", page(QStringLiteral("Select Architecture"), true),
         [](QWidget*) { press(Qt::Key_Return); });
    // The model name: its field has the focus.
    step("the model name by keys", page(QStringLiteral("Set Model Name"), false), [](QWidget*) {
        ASSERT_NE(qobject_cast<QLineEdit*>(focused()), nullptr) << describe(focused()).toStdString();
        type(QStringLiteral("line-detector"));
        press(Qt::Key_Return);
    });
    // The parameters as the defaults have them, then the synchronisation.
    step("the parameters by keys", page(QStringLiteral("Set Training Parameters"), true),
         [](QWidget*) { press(Qt::Key_Return); });
    step("the synchronisation by keys", page(QStringLiteral("Synchronization"), false), [](QWidget*) {
        ASSERT_TRUE(tabTo(buttonNamed(QStringLiteral("Synchronize")))) << describe(focused()).toStdString();
        press(Qt::Key_Space);
        ASSERT_TRUE(waitUntil(&nextEnabled, 60000)) << "the synchronisation did not end";
        // Synchronize went away with its job done: the keyboard is on the
        // finish button.
        EXPECT_TRUE(buttonNamed(QStringLiteral("Start Training"))(focused())) << describe(focused()).toStdString();
        press(Qt::Key_Return);
    });
    ASSERT_TRUE(runSteps(120000));
    ASSERT_TRUE(waitForRequest(QStringLiteral("/raroder/add_task"), 20000)) << "request 42 was never sent";
    const QJsonObject task = bodyOf(requestsTo(QStringLiteral("/raroder/add_task")).first());
    EXPECT_EQ(task.value(QStringLiteral("model_name")).toString(), QStringLiteral("line-detector"));
    EXPECT_EQ(task.value(QStringLiteral("model_type")).toString(), QStringLiteral("detection"));
    QDir(qEnvironmentVariable("OXEL_TEST_SFTP_ROOT") + "/u1").removeRecursively();
}
