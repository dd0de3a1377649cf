#include "tests/app/ProgramFlow.h"

#include "core/LoginState.h"
#include "datasets/operations/dialogNewFolder.h"
#include "gallery/wxGalleryFolder.h"
#include "gallery/wxRoiGroupLists.h"
#include "annotation/screen/AnnotationScreen.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxSelectablePushButton.h"
#include "shell/LoginScreen.h"
#include "shell/NewUserDlg.h"
#include "shell/TaskScreen.h"
#include "widgets/wxVirtualWizard.h"
#include "widgets/wxWidgetList.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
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
        // Nor does a notice that shows without activating take it.
        // A dialog that closed hands the keyboard back to the window, as the
        // window manager does on a desktop.
        if (QWidget* active = QApplication::activeWindow();
            (!active || !active->isVisible() || active->testAttribute(Qt::WA_ShowWithoutActivating)) && !activeModal())
            for (QWidget* top : QApplication::topLevelWidgets())
                if (qobject_cast<oxel_train_gui::MainWindow*>(top) && top->isVisible())
                    QApplication::setActiveWindow(top);
        if (QWidget* w = QApplication::focusWidget())
            return w;
        // Without a focused field the keys go to the window itself.
        QWidget* top = activeModal() ? activeModal() : QApplication::activeWindow();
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

    // Tab until the focus is where the user wants it (at most a round of a
    // full page).
    static bool tabTo(const std::function<bool(QWidget*)>& wanted)
    {
        for (int i = 0; i < 80; ++i) {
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

    // The program with the loopback servers, its window active, logged in
    // by keys.
    void startAndLogInByKeys()
    {
        useLoopbackSshdAndBroker();
        startProgram();
        ASSERT_FALSE(HasFatalFailure());
        window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
        logInByKeys();
    }

    // The server page and the user page by keys: the URL, Return, the user
    // name, Return, the password, Return; waits for the session page.
    void logInByKeys()
    {
        auto* urlBox = window()->loginPage()->findChild<QComboBox*>(QStringLiteral("urlBox"));
        ASSERT_NE(urlBox, nullptr);
        ASSERT_TRUE(waitUntil([&] { return focused() == urlBox || focused() == urlBox->lineEdit(); }))
            << describe(focused()).toStdString();
        press(Qt::Key_A, Qt::ControlModifier);
        type(main.baseUrl());
        press(Qt::Key_Return);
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
    }

    // The training wizard's pages by keys, from the roadmap to "Start
    // Training" (as steps: the wizard runs its own loop).
    void stepTrainingWizardByKeys()
    {
        const auto isList = [](QWidget* w) { return qobject_cast<oxel_gui::wxWidgetList*>(w) != nullptr; };
        // Roadmap and type: Tab to the card, Space picks it, Return is Next.
        step("the roadmap by keys", page(QStringLiteral("Select Roadmap"), false), [](QWidget*) {
            ASSERT_NE(focused(), nullptr);
            EXPECT_TRUE(shownWizard()->isAncestorOf(focused())) << "the first page opens with nothing focused";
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
        // and the focus stays on the page (never on Previous), so Return goes on.
        step("the imageset by keys", page(QStringLiteral("Select Imageset"), false), [isList](QWidget*) {
            ASSERT_TRUE(tabTo(isList)) << describe(focused()).toStdString();
            press(Qt::Key_Down);
            ASSERT_TRUE(tabTo(buttonNamed(QStringLiteral("Split Image Set")))) << describe(focused()).toStdString();
            press(Qt::Key_Space);
            ASSERT_TRUE(waitUntil(&nextEnabled, 20000)) << describe(focused()).toStdString();
            spin(100);
            EXPECT_FALSE(buttonNamed(QStringLiteral("Previous"))(focused())) << "the focus slipped to Previous";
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
    }

    // The gallery's import by keys: Tab to "Import Data" and Space; the
    // chooser opens on its chosen card, Down walks to "Import Annotated
    // Dataset" and Return imports it; in the format wizard Tab to "Label
    // Me", Space and Return; the file dialog gives the folder's JSON files.
    bool importLabelMeFolderByKeys(const QString& folder)
    {
        const int imagesBefore = count("SELECT count(*) FROM images");
        QStringList files;
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
            files << folder + "/" + name;
        answerFileDialogs(files);
        stepTabAndSpace(QStringLiteral("Import Data"), buttonNamed(QStringLiteral("Import Data")));
        step("the import's card by keys",
             []() -> QWidget* { return qobject_cast<oxel_train_gui::dialogNewFolder*>(activeModal()); },
             [](QWidget* w) {
                 auto* chooser = static_cast<oxel_train_gui::dialogNewFolder*>(w);
                 auto* card = qobject_cast<oxel_gui::wxSelectablePushButton*>(focused());
                 ASSERT_TRUE(card && card->isChecked() && chooser->isAncestorOf(card))
                     << "the chooser opened without the keyboard on its card: " << describe(focused()).toStdString();
                 const auto annotated = buttonNamed(QStringLiteral("Import Annotated Dataset"));
                 for (int i = 0; i < 8 && !annotated(focused()); ++i)
                     press(Qt::Key_Down);
                 ASSERT_TRUE(annotated(focused())) << describe(focused()).toStdString();
                 EXPECT_TRUE(static_cast<QAbstractButton*>(focused())->isChecked()) << "the arrows did not move the choice";
                 press(Qt::Key_Return);
             });
        step("Label Me by keys", page(QStringLiteral("Select Format"), false), [](QWidget*) {
            ASSERT_TRUE(tabTo(buttonNamed(QStringLiteral("Label Me")))) << describe(focused()).toStdString();
            press(Qt::Key_Space);
            ASSERT_TRUE(waitUntil(&nextEnabled));
            press(Qt::Key_Return);
        });
        if (!runSteps())
            return false;
        return waitUntil([&] { return count("SELECT count(*) FROM images") >= imagesBefore + 2 && !activeModal(); }, 20000);
    }

    // Picks the entry of the open pop-up menu with Down and Return.
    void stepMenuByKeys(const QString& entry)
    {
        step(QStringLiteral("the menu entry \"%1\" by keys").arg(entry),
             []() -> QWidget* { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
             [entry](QWidget* w) {
                 auto* menu = static_cast<QMenu*>(w);
                 for (int i = 0; i < 20 && !(menu->activeAction() && menu->activeAction()->text() == entry); ++i)
                     QTest::keyClick(menu, Qt::Key_Down);
                 ASSERT_TRUE(menu->activeAction() && menu->activeAction()->text() == entry);
                 QTest::keyClick(menu, Qt::Key_Return);
             });
    }

    // Tab to the widget and press it with Space, as a step (it may open a
    // modal loop).
    void stepTabAndSpace(const QString& what, std::function<bool(QWidget*)> wanted)
    {
        // Once the control shows (a screen is built when first shown).
        step(what, [this, wanted]() -> QWidget* {
            for (QWidget* w : visibleWidgets())
                if (w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && wanted(w))
                    return w;
            return nullptr;
        }, [what, wanted](QWidget*) {
            ASSERT_TRUE(tabTo(wanted)) << what.toStdString() << ": " << describe(focused()).toStdString();
            press(Qt::Key_Space);
        });
    }

    // The question box on top with its focused button reading the text.
    void stepAnswerByReturn(const QString& button)
    {
        step(QStringLiteral("Return on \"%1\"").arg(button),
             [button]() -> QWidget* {
                 QWidget* w = focused();
                 return w && w->isVisible() && buttonNamed(button)(w) ? w : nullptr;
             },
             [](QWidget*) { press(Qt::Key_Return); });
    }

    static std::function<bool(QWidget*)> named(const QString& objectName, const QWidget* within)
    {
        return [objectName, within](QWidget* w) {
            return w->objectName() == objectName && (!within || within->isAncestorOf(w));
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
    startAndLogInByKeys();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(LoginState.token, expectedToken);

    // What the wizard needs (a session with an imported imageset), and the
    // way into it, by the shared steps.
    ASSERT_FALSE(createAndOpenSession().isEmpty());
    ASSERT_TRUE(importLabelMeFolder(writeLabelMeFolder(QStringLiteral("labelme"))));
    clickSideBar(QStringLiteral("Training"));
    stepClick(QStringLiteral("Start New Training"));

    stepTrainingWizardByKeys();
    ASSERT_TRUE(runSteps(120000));
    ASSERT_TRUE(waitForRequest(QStringLiteral("/raroder/add_task"), 20000)) << "request 42 was never sent";
    const QJsonObject task = bodyOf(requestsTo(QStringLiteral("/raroder/add_task")).first());
    EXPECT_EQ(task.value(QStringLiteral("model_name")).toString(), QStringLiteral("line-detector"));
    EXPECT_EQ(task.value(QStringLiteral("model_type")).toString(), QStringLiteral("detection"));
    QDir(qEnvironmentVariable("OXEL_TEST_SFTP_ROOT") + "/u1").removeRecursively();
}

// The whole program by keys, Tab, Space, Return and the arrows only: the
// login, a session made and opened from the session table, an imageset
// imported from the gallery, a training started, an export, the log-out (the
// focus then in the user name) and the quit.
TEST_F(KeyboardFlow, FromLoginToQuitByKeys)
{
    startAndLogInByKeys();
    ASSERT_FALSE(HasFatalFailure());

    // The session page: Tab reaches its button and its table; Return opens
    // the row as a double click does.
    QWidget* sessions = window()->sessionPage();
    const int before = count("SELECT count(*) FROM sessions");
    ASSERT_TRUE(tabTo(buttonNamed(QStringLiteral("Create New Session")))) << describe(focused()).toStdString();
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return count("SELECT count(*) FROM sessions") == before + 1; }));
    const auto isTable = [sessions](QWidget* w) {
        return qobject_cast<QTableView*>(w) != nullptr && sessions->isAncestorOf(w);
    };
    ASSERT_TRUE(waitUntil([&] {
        QAbstractItemView* table = nullptr;
        return listedSession(QStringLiteral("New Session"), Qt::MatchStartsWith, &table).isValid();
    }));
    // The empty page's button went away with the first session: the
    // keyboard went on to the table that now holds it.
    EXPECT_TRUE(waitUntil([&] { return isTable(focused()); })) << describe(focused()).toStdString();
    ASSERT_TRUE(tabTo(isTable)) << "Tab never reached the session table: " << describe(focused()).toStdString();
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return !window()->sessionPage()->isVisible() && !window()->isLocked(); }, 20000))
        << "Return on the row did not open the session";

    ASSERT_TRUE(importLabelMeFolderByKeys(writeLabelMeFolder(QStringLiteral("labelme"))))
        << describeScreen().toStdString();

    // The training: the side bar's entry, its start button, the wizard.
    stepTabAndSpace(QStringLiteral("the side bar's Training"), named(QStringLiteral("sideBarButton_Training"), nullptr));
    stepTabAndSpace(QStringLiteral("Start New Training"), buttonNamed(QStringLiteral("Start New Training")));
    stepTrainingWizardByKeys();
    ASSERT_TRUE(runSteps(60000));
    ASSERT_TRUE(waitForRequest(QStringLiteral("/raroder/add_task"), 20000)) << "request 42 was never sent";
    QDir(qEnvironmentVariable("OXEL_TEST_SFTP_ROOT") + "/u1").removeRecursively();
    ASSERT_TRUE(waitUntil([this] { return !window()->isLocked() && !activeModal(); }, 20000));

    // The export: the gallery's tile menu, "Export Annotations", Label Me,
    // the annotation set ticked with Space, Export.
    const QString exportFolder = work.file(QStringLiteral("keyboard-export"));
    QDir().mkpath(exportFolder);
    answerFileDialogs({exportFolder});
    stepTabAndSpace(QStringLiteral("the side bar's Gallery"), named(QStringLiteral("sideBarButton_Gallery"), nullptr));
    stepTabAndSpace(QStringLiteral("the tile's menu"), [](QWidget* w) {
        if (!qobject_cast<QAbstractButton*>(w) || qobject_cast<oxel_gui::wxGalleryFolder*>(w))
            return false;
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (qobject_cast<oxel_gui::wxGalleryFolder*>(p))
                return true;
        return false;
    });
    stepMenuByKeys(QStringLiteral("Export Annotations"));
    step("Label Me by keys", [] { return activeModal(); }, [](QWidget*) {
        ASSERT_TRUE(tabTo(buttonNamed(QStringLiteral("Label Me")))) << describe(focused()).toStdString();
        press(Qt::Key_Space);
        // Return on the card goes on with the default button.
        press(Qt::Key_Return);
    });
    step("the annotation set by keys", [this]() -> QWidget* { return widgetWithText(QStringLiteral("Classes")) ? activeModal() : nullptr; },
         [](QWidget*) {
             ASSERT_TRUE(tabTo([](QWidget* w) {
                 for (QWidget* p = w; p; p = p->parentWidget())
                     if (auto* row = qobject_cast<oxel_gui::wxRoiGroupExportItem*>(p))
                         return row->itemName() == "Classes" && w == row->checkBox();
                 return false;
             })) << describe(focused()).toStdString();
             press(Qt::Key_Space);
             ASSERT_TRUE(tabTo(buttonNamed(QStringLiteral("Export")))) << describe(focused()).toStdString();
             press(Qt::Key_Return);
         });
    ASSERT_TRUE(runSteps(60000));
    ASSERT_TRUE(waitUntil([&] { return !QDir(exportFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty(); }, 30000))
        << "the export wrote nothing";
    ASSERT_TRUE(waitUntil([this] { return !activeModal(); }, 20000)) << describeScreen().toStdString();

    // The log-out from the title bar's menu: the question takes the keyboard,
    // Return answers it, and the user name has the focus afterwards.
    stepTabAndSpace(QStringLiteral("the title bar's menu"), named(QStringLiteral("menuButton"), nullptr));
    stepMenuByKeys(QStringLiteral("Log Out OxelUI"));
    stepAnswerByReturn(QStringLiteral("Logout"));
    ASSERT_TRUE(runSteps());
    ASSERT_TRUE(waitUntil([this] { return window()->loginPage()->isVisible(); })) << "the login page did not come";
    auto* user = window()->loginPage()->findChild<QLineEdit*>(QStringLiteral("userNameField"));
    ASSERT_TRUE(waitUntil([&] { return focused() == user; })) << describe(focused()).toStdString();

    // The quit: the title bar's close cross, Return on "Quit".
    bool quit = false;
    oxel_train_gui::MainWindow::setQuitFunctionForTests([&quit] { quit = true; });
    stepTabAndSpace(QStringLiteral("the title bar's close"), named(QStringLiteral("closeButton"), nullptr));
    stepAnswerByReturn(QStringLiteral("Quit"));
    ASSERT_TRUE(runSteps());
    EXPECT_TRUE(waitUntil([&] { return quit; })) << "the program did not quit";
}

// The screens by keys: a session deleted from its row menu (Shift+F10) and
// the question answered by Return; then each screen of the side bar reached
// by Tab and Space, Tab going on into the page to a visible control, and
// the screen's key action where it has one.
TEST_F(KeyboardFlow, EveryScreenFromTheSideBarByKeys)
{
    mainReplyFirst = [](const testserver::RecordedRequest& r, testserver::CannedReply* reply) {
        if (r.path != "/raroder/get_models_with_params")
            return false;
        *reply = testserver::CannedReply::json(succeed(
            R"([{"key":"mk-1","name":"m-keys","model_type":"detection","model_arch":"OxelNetDet-Max","res_x":640,)"
            R"("res_y":480,"tile_use":false,"is_retrainable":true,"task_key":"t-1","date":"2024-03-05T10:15:30.123"}])"));
        return true;
    };
    startAndLogInByKeys();
    ASSERT_FALSE(HasFatalFailure());

    // Two sessions made; the first row deleted by the row menu's keys.
    QWidget* sessions = window()->sessionPage();
    const int before = count("SELECT count(*) FROM sessions");
    for (int made = 1; made <= 2; ++made) {
        // The empty page's button first, then the header's.
        const QString button = made == 1 ? QStringLiteral("Create New Session") : QStringLiteral("Create New");
        ASSERT_TRUE(tabTo(buttonNamed(button))) << describe(focused()).toStdString();
        press(Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return count("SELECT count(*) FROM sessions") == before + made; }));
    }
    const auto isTable = [sessions](QWidget* w) {
        return qobject_cast<QTableView*>(w) != nullptr && sessions->isAncestorOf(w);
    };
    ASSERT_TRUE(tabTo(isTable)) << describe(focused()).toStdString();
    press(Qt::Key_Home);
    step("the row menu by Shift+F10", [this]() -> QWidget* { return window(); },
         [](QWidget*) { press(Qt::Key_F10, Qt::ShiftModifier); });
    stepMenuByKeys(QStringLiteral("Delete"));
    stepAnswerByReturn(QStringLiteral("Delete"));
    ASSERT_TRUE(runSteps());
    ASSERT_TRUE(waitUntil([&] { return count("SELECT count(*) FROM sessions") == before + 1; }, 20000))
        << "the session was not deleted";
    ASSERT_TRUE(waitUntil([this] { return !window()->isLocked() && !activeModal(); }, 20000));

    // The other one opened by Return.
    ASSERT_TRUE(tabTo(isTable)) << describe(focused()).toStdString();
    press(Qt::Key_Home);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return !window()->sessionPage()->isVisible() && !window()->isLocked(); }, 20000))
        << "Return on the row did not open the session";

    struct ScreenByKeys
    {
        const char* caption;
        std::function<void(QWidget* screen)> action;
    };
    const std::vector<ScreenByKeys> screens = {
        {"Models",
         [this](QWidget* screen) {
             // The model's row walked to and opened by Return, as a double click.
             ASSERT_TRUE(waitUntil([screen] {
                 for (QTableView* t : screen->findChildren<QTableView*>())
                     if (t->isVisible() && t->model() && t->model()->rowCount() == 1)
                         return true;
                 return false;
             })) << "the models never came";
             ASSERT_TRUE(tabTo([screen](QWidget* w) { return qobject_cast<QTableView*>(w) && screen->isAncestorOf(w); }))
                 << describe(focused()).toStdString();
             press(Qt::Key_Down);
             press(Qt::Key_Return);
             EXPECT_TRUE(waitUntil([this] {
                 for (const auto& r : main.requests())
                     if (r.path.startsWith(QLatin1String("/raroder/get_iterations")))
                         return true;
                 return false;
             }))
                 << "Return on the model's row did not open its details";
         }},
        {"Pipeline", nullptr},
        {"Audit", nullptr},
        {"GenAI", nullptr},
        {"Task", nullptr},
        {"Tutorials", nullptr},
        {"Users", nullptr},
        {"Gallery", nullptr},
        {"Annotation", nullptr},
        {"Training", nullptr},
    };
    for (const ScreenByKeys& s : screens) {
        SCOPED_TRACE(s.caption);
        const QString name = QStringLiteral("sideBarButton_") + QLatin1String(s.caption);
        ASSERT_TRUE(waitUntil([this] { return !window()->isLocked() && !activeModal(); }, 20000))
            << describeScreen().toStdString();
        ASSERT_TRUE(tabTo(named(name, nullptr))) << describe(focused()).toStdString();
        press(Qt::Key_Space);
        ASSERT_TRUE(waitUntil([this] { return window()->current() && window()->current()->isVisible(); }));
        QWidget* screen = window()->current();
        ASSERT_TRUE(waitUntil([this] { return !window()->isLocked(); }, 20000));
        // A page with nothing to work (the tutorials without their list) is
        // no stop: neither it nor the area round its lists takes the focus.
        bool workable = false;
        for (QWidget* w : screen->findChildren<QWidget*>())
            workable = workable || (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus));
        if (!workable)
            continue;
        // Tab goes on from the side bar into the page, to a control in sight.
        ASSERT_TRUE(tabTo([screen](QWidget* w) { return screen->isAncestorOf(w); }))
            << "Tab never reached the page: " << describe(focused()).toStdString();
        QWidget* first = focused();
        EXPECT_TRUE(first->isVisible() && first->isEnabled()) << describe(first).toStdString();
        EXPECT_FALSE(first->visibleRegion().isEmpty()) << "the focus went to a hidden control: "
                                                       << describe(first).toStdString();
        if (s.action)
            s.action(screen);
        ASSERT_FALSE(HasFatalFailure());
    }

    // An image opened from the gallery by keys and walked with the canvas's
    // keys: the tile by Return, the image row by the arrows and Return, then
    // D for the next image and A back, W and S for the draw and select tools.
    clickSideBar(QStringLiteral("Gallery"));
    ASSERT_TRUE(importLabelMeFolder(writeLabelMeFolder(QStringLiteral("labelme"))));
    ASSERT_TRUE(waitUntil([this] { return !window()->isLocked() && !activeModal(); }, 20000));
    clickSideBar(QStringLiteral("Training"));
    stepTabAndSpace(QStringLiteral("the side bar's Gallery"), named(QStringLiteral("sideBarButton_Gallery"), nullptr));
    ASSERT_TRUE(runSteps());
    ASSERT_TRUE(tabTo([](QWidget* w) { return qobject_cast<oxel_gui::wxGalleryFolder*>(w) != nullptr; }))
        << describe(focused()).toStdString();
    press(Qt::Key_Return);
    const auto isImageTable = [this](QWidget* w) {
        auto* t = qobject_cast<QTableView*>(w);
        return t && window()->current() && window()->current()->isAncestorOf(t) && t->model()
               && t->model()->rowCount() == 2;
    };
    ASSERT_TRUE(waitUntil([&] {
        for (QTableView* t : window()->findChildren<QTableView*>())
            if (t->isVisible() && isImageTable(t))
                return true;
        return false;
    }, 20000)) << "the tile did not open: " << describeScreen().toStdString();
    ASSERT_TRUE(tabTo(isImageTable)) << describe(focused()).toStdString();
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    oxel_train_gui::AnnotateScreen* annotation = nullptr;
    for (QWidget* s : window()->screenList())
        if (auto* a = qobject_cast<oxel_train_gui::AnnotateScreen*>(s))
            annotation = a;
    ASSERT_NE(annotation, nullptr);
    ASSERT_TRUE(waitUntil([&] { return annotation->isVisible() && annotation->isSceneReady() && annotation->currentImage(); }, 20000))
        << "Return on the image row did not open it: " << describeScreen().toStdString();
    const int first = annotation->currentImageIndex();
    press(Qt::Key_D);
    ASSERT_TRUE(waitUntil([&] { return annotation->isSceneReady() && annotation->currentImageIndex() != first; }, 20000))
        << "D did not go to the next image; the keys went to " << describe(focused()).toStdString();
    press(Qt::Key_A);
    ASSERT_TRUE(waitUntil([&] { return annotation->isSceneReady() && annotation->currentImageIndex() == first; }, 20000))
        << "A did not go back";
}

// The task and user screens by keys: the task's row walked to with the arrows
// and aborted by Return, the notice that follows answered by Return (Done)
// and then by Escape (its close cross), each asking for the list again; a
// user's row opened by Return for editing, the new name saved by keys.
TEST_F(KeyboardFlow, TaskAbortAndUserEditByKeys)
{
    setMainReply("/raroder/get_pending_tasks",
                 succeed(R"([{"id":1,"key":"task-1","type":"train","user_key":"u1","model_type":"detection",)"
                         R"("model_arch":"OxelNet","status":"running","percentage":45,"start_date":"2024-12-01T17:05:09"}])"));
    setMainReply("/identity/get_users",
                 succeed(R"([{"key":"k2","id":2,"username":"second_user","role":"User","created_date":""},)"
                         R"({"key":"k7","id":7,"username":"seventh_user","role":"User","created_date":""}])"));
    startAndLogInByKeys();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(createAndOpenSession().isEmpty());

    const auto countOf = [this](const QString& path) {
        int n = 0;
        for (const auto& r : main.requests())
            if (r.path.startsWith(path))
                ++n;
        return n;
    };
    const auto tableOf = [this](QWidget* screen) -> QTableView* {
        for (QTableView* t : screen->findChildren<QTableView*>())
            if (t->isVisible() && t->model() && t->model()->rowCount() > 0)
                return t;
        return nullptr;
    };
    const auto goTo = [this](const char* caption) {
        ASSERT_TRUE(waitUntil([this] { return !window()->isLocked() && !activeModal(); }, 20000));
        ASSERT_TRUE(tabTo(named(QStringLiteral("sideBarButton_") + QLatin1String(caption), nullptr)))
            << describe(focused()).toStdString();
        press(Qt::Key_Space);
        ASSERT_TRUE(waitUntil([this] { return window()->current() && window()->current()->isVisible(); }));
    };

    goTo("Task");
    ASSERT_FALSE(HasFatalFailure());
    QWidget* tasks = window()->current();
    for (const Qt::Key answer : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(answer == Qt::Key_Return ? "Return" : "Escape");
        ASSERT_TRUE(waitUntil([&] { return tableOf(tasks) && !window()->isLocked(); }, 20000)) << "the task never came";
        ASSERT_TRUE(tabTo([&](QWidget* w) { return w == tableOf(tasks); })) << describe(focused()).toStdString();
        press(Qt::Key_Down);
        EXPECT_EQ(tableOf(tasks)->currentIndex().row(), 0);
        const int aborts = countOf(QStringLiteral("/raroder/abort_task/task-1"));
        const int lists = countOf(QStringLiteral("/raroder/get_pending_tasks"));
        // A step: the notice's loop may start while the key is handled.
        step("Return on the task's row", [&]() -> QWidget* { return focused() == tableOf(tasks) ? focused() : nullptr; },
             [](QWidget*) { press(Qt::Key_Return); });
        step("the abort notice by keys", []() -> QWidget* { return qobject_cast<oxel_gui::TaskAbortPopup*>(activeModal()); },
             [answer](QWidget* popup) {
                 EXPECT_EQ(focused(), popup->findChild<QWidget*>(QStringLiteral("doneButton")))
                     << describe(focused()).toStdString();
                 press(answer);
             });
        ASSERT_TRUE(runSteps());
        EXPECT_EQ(countOf(QStringLiteral("/raroder/abort_task/task-1")), aborts + 1) << "Return on the row did not abort";
        EXPECT_TRUE(waitUntil([&] { return countOf(QStringLiteral("/raroder/get_pending_tasks")) == lists + 1; }))
            << "the notice's end did not ask for the list";
    }

    goTo("Users");
    ASSERT_FALSE(HasFatalFailure());
    QWidget* users = window()->current();
    ASSERT_TRUE(waitUntil([&] { return tableOf(users) && !window()->isLocked(); }, 20000)) << "the users never came";
    ASSERT_TRUE(tabTo([&](QWidget* w) { return w == tableOf(users); })) << describe(focused()).toStdString();
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    step("Return on the user's row", [&]() -> QWidget* { return focused() == tableOf(users) ? focused() : nullptr; },
         [](QWidget*) { press(Qt::Key_Return); });
    step("the user's edit by keys", []() -> QWidget* { return qobject_cast<oxel_train_gui::NewUserDlg*>(activeModal()); },
         [](QWidget* w) {
             auto* dialog = static_cast<oxel_train_gui::NewUserDlg*>(w);
             EXPECT_EQ(dialog->userNameField()->text(), QStringLiteral("seventh_user")) << "not the current row's user";
             ASSERT_TRUE(tabTo([dialog](QWidget* f) { return f == dialog->userNameField(); }))
                 << describe(focused()).toStdString();
             press(Qt::Key_A, Qt::ControlModifier);
             type(QStringLiteral("renamed_user"));
             ASSERT_TRUE(tabTo(buttonNamed(QStringLiteral("Edit")))) << describe(focused()).toStdString();
             press(Qt::Key_Return);
         });
    ASSERT_TRUE(runSteps());
    ASSERT_TRUE(waitForRequest(QStringLiteral("/identity/update_user"), 20000)) << "the edit was not sent";
    const QJsonObject update = bodyOf(requestsTo(QStringLiteral("/identity/update_user")).first());
    EXPECT_EQ(update.value(QStringLiteral("key")).toString(), QStringLiteral("k7"));
    EXPECT_EQ(update.value(QStringLiteral("username")).toString(), QStringLiteral("renamed_user"));
}
