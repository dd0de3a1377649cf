#include "app/MainWindowFactory.h"
#include "core/Settings.h"
#include "core/Version.h"
#include "shell/ForgotPasswordScreen.h"
#include "shell/LoginScreen.h"
#include "shell/MainWindow.h"
#include "shell/PlaceholderScreens.h"
#include "shell/wxSideBar.h"
#include "storage/Database.h"
#include "storage/Schema.h"
#include "tests/support/TestDir.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using oxel_train_gui::MainWindow;

namespace {

// Whether the sources declare the class: once a screen exists, the program's
// main window must show it, not its stand-in.
bool sourcesDeclare(const char* folder, const char* className)
{
    const QRegularExpression declaration(QStringLiteral("\\bclass\\s+%1\\s*(final\\s*)?[:{]").arg(className));
    QDirIterator it(QStringLiteral(OXEL_SOURCE_DIR "/") + folder, {QStringLiteral("*.h")}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && declaration.match(QString::fromUtf8(file.readAll())).hasMatch())
            return true;
    }
    return false;
}

// Signals a class declares again although a base has them: the base's
// signal, which the main window is connected to, would never be emitted.
QStringList hiddenBaseSignals(const QMetaObject* meta)
{
    QStringList hidden;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Signal)
            continue;
        for (const QMetaObject* base = meta->superClass(); base; base = base->superClass())
            if (base->indexOfSignal(method.methodSignature().constData()) >= 0)
                hidden << QString::fromLatin1(meta->className()) + "::" + method.methodSignature();
    }
    if (meta->superClass())
        hidden << hiddenBaseSignals(meta->superClass());
    return hidden;
}

class ProgramMainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_versionText = kProgramVersion;
        g_settings = defaultAppSettings();
        // The task and user screens ask the server when shown: a closed port.
        g_settings.base_url = "127.0.0.1";
        g_settings.base_port = 1;
        initializeLocalDatabase();
        widget.reset(createMainWindow());
        window = qobject_cast<MainWindow*>(widget.get());
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        widget.reset();
        closeLocalDatabase();
    }

    ScopedWorkDir dir;
    std::unique_ptr<QWidget> widget;
    MainWindow* window = nullptr;
};

} // namespace

// Side-bar entry by entry: the screen each button shows, and whether it is the
// program's own screen or a stand-in. A screen class that exists in the
// sources but is not handed to the main window fails here.
TEST_F(ProgramMainWindow, EverySideBarEntryShowsItsScreen)
{
    struct Entry
    {
        const char* caption;
        const char* folder;
        const char* className;
    } entries[] = {
        {"Gallery", "gallery/screen", "GalleryScreen"},
        {"Annotation", "annotation/screen", "AnnotateScreen"},
        {"Training", "training", "TrainingScreen"},
        {"Models", "models", "ModelsScreen"},
        {"Pipeline", "pipeline/editor/screen", "PipelineScreen"},
        {"Audit", "audit", "AuditConfigurationScreen"},
        {"GenAI", "genai", "GenAIScreen"},
        {"Task", "shell", "TaskScreen"},
        {"Tutorials", "shell", "TutorialScreen"},
        {"Users", "shell", "UserManagementScreen"},
    };
    // Built today; the list grows with every screen that joins.
    const QStringList built = {"GalleryScreen", "AnnotateScreen", "TrainingScreen", "ModelsScreen", "PipelineScreen", "GenAIScreen",
                               "AuditConfigurationScreen", "TaskScreen", "TutorialScreen", "UserManagementScreen"};

    window->slotSetLoginScreenVisible(false);
    ASSERT_EQ(window->screenList().size(), 10);
    for (int i = 0; i < 10; ++i) {
        const Entry& e = entries[i];
        SCOPED_TRACE(e.caption);
        oxel_train_gui::ShellScreen* screen = window->screenList().at(i);
        wxSideBarButton* button = window->buttonList().at(i);
        EXPECT_EQ(button->caption(), e.caption);

        const bool exists = sourcesDeclare(e.folder, e.className);
        EXPECT_EQ(exists, built.contains(e.className)) << "update the list of built screens";
        if (exists) {
            EXPECT_EQ(QString::fromLatin1(screen->metaObject()->className()),
                      QStringLiteral("oxel_train_gui::") + e.className)
                << "built, but not handed to the main window in app/";
            EXPECT_TRUE(oxel_train_gui::placeholderTitle(screen).isEmpty());
        } else {
            EXPECT_EQ(oxel_train_gui::placeholderTitle(screen), e.caption);
        }
        const QStringList hidden = hiddenBaseSignals(screen->metaObject());
        EXPECT_TRUE(hidden.isEmpty()) << hidden.join(", ").toStdString();

        button->click();
        EXPECT_EQ(window->current(), screen);
        EXPECT_TRUE(screen->isVisible());
        EXPECT_TRUE(button->isActive());
        for (int j = 0; j < 10; ++j) {
            if (j != i) {
                EXPECT_FALSE(window->screenList().at(j)->isVisible()) << j;
            }
        }

        // Every screen reaches the lock.
        emit screen->signalRequestLockScreen(false);
        EXPECT_FALSE(window->isLocked());
        emit screen->signalRequestLockScreen(true);
        EXPECT_TRUE(window->isLocked());
        emit screen->signalRequestLockScreen(false);
    }

    // The page after login stays a stand-in until the session page is built.
    const bool sessionsBuilt = sourcesDeclare("session_exchange", "SessionScreen");
    EXPECT_EQ(oxel_train_gui::placeholderTitle(window->sessionPage()).isEmpty(), sessionsBuilt);
    const QStringList hidden = hiddenBaseSignals(window->sessionPage()->metaObject());
    EXPECT_TRUE(hidden.isEmpty()) << hidden.join(", ").toStdString();
}

// The pages before a session carry the session subsystem's bottom bar, not
// the shell's empty strip.
TEST_F(ProgramMainWindow, PagesBeforeASessionShowTheSessionBottomBar)
{
    const QList<QWidget*> pages = {window->loginPage(), window->forgotPasswordPage(), window->sessionPage()};
    for (QWidget* page : pages) {
        SCOPED_TRACE(page->objectName().toStdString());
        const auto bars = page->findChildren<oxel_train_gui::BottomBarBase*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_EQ(bars.size(), 1);
        EXPECT_STREQ(bars.first()->metaObject()->className(), "oxel_train_gui::SessionBottomBar");
    }
}

// Idle on the login page, the program's GUI thread wakes for timers less
// than 5 times a second.
TEST_F(ProgramMainWindow, IdleLoginPageHardlyWakes)
{
    struct TimerCounter : QObject
    {
        int timers = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Timer)
                ++timers;
            return QObject::eventFilter(watched, event);
        }
    } counter;
    // Let the start-up settle: splash, the maximise fallback, the updater check.
    QTest::qWait(1500);
    ASSERT_TRUE(window->loginPage()->isVisible());
    qApp->installEventFilter(&counter);
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(3000);
    qApp->removeEventFilter(&counter);
    const double perSecond = counter.timers * 1000.0 / double(clock.elapsed());
    std::printf("idle timer wake-ups of the GUI thread: %.1f per second\n", perSecond);
    EXPECT_LT(perSecond, 5.0);
}
