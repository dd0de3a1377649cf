#include "app/Startup.h"
#include "app/FileServerPort.h"
#include "app/MainWindowFactory.h"
#include "app/OxelApp.h"
#include "core/BackgroundWork.h"
#include "core/DiskWrites.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/StyleSheet.h"
#include "core/ThumbnailQueue.h"
#include "core/Version.h"
#include "shell/LoginScreen.h"
#include "storage/Database.h"
#include "storage/ImportJournal.h"
#include "storage/Schema.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <cerrno>
#include <csignal>

namespace {

constexpr int kFailureExitCode = 1;

// How long a start waits for the lock of a program that is gone.
constexpr int kGoneHolderWaitMs = 1500;

// The clean-up of interrupted changes runs beside the GUI thread: once it
// takes longer than a moment, a small window tells what it does and how far
// it got, so the start never shows nothing for long.
int cleanUpInterruptedChanges()
{
    if (!QFileInfo::exists(QDir::current().filePath(QStringLiteral("imports_pending"))))
        return 0;
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> finished{false};
    int found = 0;
    QEventLoop loop;
    std::thread worker([&] {
        found = recoverInterruptedImports([&](qint64 d, qint64 t) {
            done = d;
            total = t;
        });
        finished = true;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    QWidget window(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window.setWindowTitle(QStringLiteral("Oxel Inspect"));
    auto* layout = new QVBoxLayout(&window);
    auto* text = new QLabel(QStringLiteral("Undoing a change that was cut off..."), &window);
    auto* bar = new QProgressBar(&window);
    bar->setRange(0, 0);
    layout->addWidget(text);
    layout->addWidget(bar);
    window.setMinimumWidth(360);
    QTimer show;
    show.setSingleShot(true);
    QObject::connect(&show, &QTimer::timeout, &window, [&] { window.show(); });
    show.start(300);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &window, [&] {
        const qint64 t = total;
        if (t <= 0)
            return;
        bar->setRange(0, 1000);
        bar->setValue(int(1000 * double(done) / double(t)));
        text->setText(QStringLiteral("Undoing a change that was cut off: %1 of %2").arg(done.load()).arg(t));
    });
    tick.start(100);
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    return found;
}

// Test-only switches, read once at start-up. OXEL_TEST_DISMISS_DIALOGS closes
// the start-up warning by itself (and prints what it showed), so a test can
// run the program headless. OXEL_TEST_FAULT provokes one fault after the
// main window is shown: throw-in-event, int-divide, null-deref,
// stack-overflow. OXEL_TEST_REPORT_PAINT prints "Login page painted" once the
// first frame with the login page is drawn, for the start-up benchmark.
// OXEL_TEST_QUIT_AT=<ms> quits as the user does that long after the main
// window is shown.
struct TestSwitches
{
    bool dismissDialogs = false;
    bool reportPaint = false;
    QString fault;
    int quitAtMs = -1;
};

TestSwitches& testSwitches()
{
    static TestSwitches s;
    return s;
}

void readTestSwitches()
{
    testSwitches().dismissDialogs = qEnvironmentVariableIsSet("OXEL_TEST_DISMISS_DIALOGS");
    testSwitches().fault = qEnvironmentVariable("OXEL_TEST_FAULT");
    testSwitches().reportPaint = qEnvironmentVariableIsSet("OXEL_TEST_REPORT_PAINT");
    bool ok = false;
    const int quitAt = qEnvironmentVariableIntValue("OXEL_TEST_QUIT_AT", &ok);
    testSwitches().quitAtMs = ok ? quitAt : -1;
}

// Waits for the first paint of the login page or one of its children; the
// line follows once the event loop is back, when the whole frame is drawn.
// Installed before the window exists: showing it may already paint it.
class FirstPaintReporter : public QObject
{
public:
    FirstPaintReporter() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && onLoginPage(watched)) {
            m_seen = true;
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                std::printf("Login page painted\n");
                std::fflush(stdout);
                deleteLater();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool onLoginPage(QObject* object)
    {
        for (; object; object = object->parent())
            if (qobject_cast<oxel_train_gui::LoginScreen*>(object))
                return true;
        return false;
    }
    bool m_seen = false;
};

void scheduleTestPaintReport()
{
    if (testSwitches().reportPaint)
        new FirstPaintReporter;
}

class FaultProbe : public QWidget
{
protected:
    void mousePressEvent(QMouseEvent*) override { throw std::runtime_error("probe fault"); }
};

volatile int g_zero = 0;
volatile int g_seven = 7;
volatile int* volatile g_nowhere = nullptr;
volatile int g_depthLimit = -1;

__attribute__((noinline)) int recurseForever(int depth)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth == g_depthLimit)
        return frame[0];
    return recurseForever(depth + 1) + frame[0];
}

void scheduleTestFault(QWidget* window)
{
    const QString fault = testSwitches().fault;
    if (fault.isEmpty())
        return;
    QTimer::singleShot(50, window, [fault, window] {
        if (fault == QLatin1String("throw-in-event")) {
            auto* probe = new FaultProbe;
            probe->setParent(window);
            probe->setObjectName(QStringLiteral("fault_probe"));
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(probe, &press);
        } else if (fault == QLatin1String("int-divide")) {
            volatile int r = g_seven / g_zero;
            (void)r;
        } else if (fault == QLatin1String("null-deref")) {
            *g_nowhere = 1;
        } else if (fault == QLatin1String("stack-overflow")) {
            std::printf("%d\n", recurseForever(0));
        }
    });
}

// The window's close, and the quit question answered "Quit" ("Quit Anyway"
// while tasks run) once it shows.
void scheduleTestQuit(QWidget* window)
{
    const int at = testSwitches().quitAtMs;
    if (at < 0)
        return;
    QTimer::singleShot(at, window, [window] {
        std::printf("Quitting\n");
        std::fflush(stdout);
        window->close();
        auto* answer = new QTimer(window);
        QObject::connect(answer, &QTimer::timeout, window, [answer] {
            // The question box may sit inside the window as its child.
            for (QWidget* widget : QApplication::allWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(widget);
                if (!dialog || !dialog->isVisible())
                    continue;
                for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
                    const QString text = button->text();
                    if (button->isVisible() && (text == QLatin1String("Quit") || text == QLatin1String("Quit Anyway"))) {
                        answer->stop();
                        button->click();
                        return;
                    }
                }
            }
        });
        answer->start(50);
    });
}

void logEscapedException(const std::string& line)
{
    consoleLog(line, 3);
    appendLogFile(line, 3, kExceptionsLogFile);
}

} // namespace

void ensureFontDpi()
{
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "120");
}

void ensureNoGlIntegration()
{
    // No widget draws with OpenGL; without this the xcb platform loads GLX
    // and the software renderer (tens of MB, hundreds of ms) at start-up.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

bool probeWorkingFolderWritable()
{
    QFile probe(QString::fromLatin1(kWriteProbeFile));
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    probe.close();
    if (probe.exists())
        probe.remove();
    return true;
}

namespace {

QString workingFile(const char* name)
{
    return QDir::current().absoluteFilePath(QString::fromLatin1(name));
}

QString unwritableFolderText(const QString& folder)
{
    return QStringLiteral("Application is running without administrator rights!\nThe folder %1 cannot be written.")
        .arg(folder);
}

QString storeInUseText(const QString& folder)
{
    return QStringLiteral("Another instance already running.\nIt uses the folder %1.").arg(folder);
}

// The system's reason why nothing can be written in the folder, 0 when a
// small file can be written there after all.
int folderWriteError(const QString& folder)
{
    const QString probe = QDir(folder).filePath(QStringLiteral(".write_probe_%1").arg(QCoreApplication::applicationPid()));
    const int error = writeNewFile(probe, QByteArrayLiteral("probe\n"));
    QFile::remove(probe);
    return error;
}

QString cannotWriteText(const QString& folder, int error)
{
    const QString reason = error ? qt_error_string(error) : QStringLiteral("its lock file could not be made");
    if (isDiskFullError(error))
        return QStringLiteral("The disk is full: the folder %1 cannot be written (%2).").arg(folder, reason);
    return QStringLiteral("The folder %1 cannot be written (%2).").arg(folder, reason);
}

// Why a lock was refused. Only a lock that another live program holds is
// "another instance"; one that cannot be made (a full disk, a folder that
// cannot be written) is told as such, with the system's reason.
QString lockRefusedText(const QLockFile& lock, const QString& folder, const QString& heldText)
{
    if (lock.error() == QLockFile::LockFailedError)
        return heldText;
    return cannotWriteText(folder, folderWriteError(folder));
}

// A lock file whose program is no longer running on this host.
bool heldByGoneProgram(const QLockFile& lock)
{
    qint64 pid = 0;
    QString host;
    QString app;
    if (!lock.getLockInfo(&pid, &host, &app) || pid <= 0 || host != QSysInfo::machineHostName())
        return false;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Takes a start lock; a stale one (its program was killed) is taken over. A
// child that program forked just before the kill shares its lock until the
// child ends (a failed exec, or its exit, can take most of a second under the
// sanitizers): while the program named in the file is gone, try again for a
// moment. A lock of a live program is refused at once.
bool takeStartLock(QLockFile& lock)
{
    lock.setStaleLockTime(0);
    QElapsedTimer clock;
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError || !heldByGoneProgram(lock)
            || (clock.isValid() && clock.elapsed() >= kGoneHolderWaitMs))
            return false;
        if (!clock.isValid()) {
            clock.start();
            consoleLog("a lock of a program that is gone is still held; waiting for it", 2);
        }
        QThread::msleep(20);
    }
    return true;
}

QString damagedSettingsText(const QString& file)
{
    return QStringLiteral("The settings file %1 cannot be read. It is left as it is; the program runs with the "
                          "default settings and saves no settings until the file is mended or moved aside.")
        .arg(file);
}

QString damagedStoreText(const QString& file, const QString& reason)
{
    return QStringLiteral("The local store %1 cannot be opened (%2). It is left as it is. Move it aside (rename or "
                          "remove it) to start with a new, empty store, or put back a good copy.")
        .arg(file, reason);
}

// Why the store could not be opened or made: a full disk is told as such
// (SQLite's own code, or no room for a small file beside it); a store that
// was never there is not "damaged".
QString storeFailureText(const QString& file, const std::exception& e, bool existed)
{
    const auto* sql = dynamic_cast<const SQLite::Exception*>(&e);
    if ((sql && (sql->getErrorCode() & 0xff) == SQLITE_FULL) || isDiskFullError(folderWriteError(QDir::currentPath())))
        return writeFailureText(QString(),
                                QStringLiteral("the local store %1 could not be %2")
                                    .arg(file, existed ? QStringLiteral("written") : QStringLiteral("made")),
                                ENOSPC);
    if (existed)
        return damagedStoreText(file, QString::fromUtf8(e.what()));
    return QStringLiteral("The local store %1 could not be made (%2).").arg(file, QString::fromUtf8(e.what()));
}

} // namespace

void showStartupWarning(const QString& text)
{
    showStartupMessage(QMessageBox::Warning, QStringLiteral("Warning!"), text);
}

void showStartupMessage(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    if (testSwitches().dismissDialogs) {
        std::printf("Warning box: %s | %s\n", qPrintable(box.windowTitle()), qPrintable(text));
        std::fflush(stdout);
        QTimer::singleShot(100, &box, &QMessageBox::accept);
    }
    box.exec();
}

int runApplication(int argc, char** argv)
{
    try {
        readTestSwitches();
        consoleLog("initializing", 1);

        QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling, true);
        QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
        ensureFontDpi();
        ensureNoGlIntegration();

        OxelApp app(argc, argv);
        app.setQuitOnLastWindowClosed(true);

        // A lock file in place of a shared-memory segment: the lock of a
        // killed process is found stale (its process is gone) and taken over.
        QLockFile instanceLock(QDir(QDir::tempPath()).filePath(QString::fromLatin1(kSingleInstanceKey) + ".lock"));
        if (!takeStartLock(instanceLock)) {
            showStartupWarning(lockRefusedText(instanceLock, QDir::tempPath(),
                                               QStringLiteral("Another instance already running.")));
            QCoreApplication::exit(0);
            return 0;
        }

        if (!probeWorkingFolderWritable()) {
            // The system's reason goes with it; a full disk is told as such.
            const int error = folderWriteError(QDir::currentPath());
            QString text = unwritableFolderText(QDir::currentPath());
            if (isDiskFullError(error))
                text = cannotWriteText(QDir::currentPath(), error);
            else if (error)
                text += QStringLiteral("\n%1.").arg(qt_error_string(error));
            showStartupWarning(text);
            QCoreApplication::exit(0);
            return 0;
        }

        // The store's own lock, in the working folder: two programs with
        // different temporary folders never run on one store, and the
        // clean-up below never runs under another program's import.
        QLockFile storeLock(workingFile(kStoreLockFile));
        if (!takeStartLock(storeLock)) {
            showStartupWarning(lockRefusedText(storeLock, QDir::currentPath(), storeInUseText(QDir::currentPath())));
            QCoreApplication::exit(0);
            return 0;
        }

        // Files an earlier build left readable by others hold the SFTP
        // password and remembered logins.
        if (!restrictSettingsFile())
            consoleLog("settings.json could not be made owner-only", 3);

        // A damaged settings.json is left for the user to mend; the program
        // runs on the defaults and writeSettings will not replace the file.
        std::unique_ptr<AppSettings> settings = settingsFileIsDamaged() ? nullptr : readSettings();
        if (settings) {
            g_settings = *settings;
        } else {
            consoleLog("settings.json could not be read; running with the default settings", 3);
            g_settings = defaultAppSettings();
            if (settingsFileIsDamaged())
                showStartupWarning(damagedSettingsText(workingFile(kSettingsFile)));
        }

        if (applyFileServerPortFromEnvironment())
            consoleLog("file servers on the SSH port of OXEL_SFTP_PORT", 2);

        const bool storeExisted = QFileInfo::exists(workingFile(kLocalDatabaseFile));
        try {
            initializeLocalDatabase();
        } catch (const std::exception& e) {
            // An empty or damaged store: the user needs to know which file it
            // is and what to do with it, not only a line in the log.
            logEscapedException(std::string("Error occured! Reason: ") + e.what());
            showStartupMessage(QMessageBox::Critical, QStringLiteral("Error!"),
                               storeFailureText(workingFile(kLocalDatabaseFile), e, storeExisted));
            return kFailureExitCode;
        }

        // An import cut off by a crash leaves nothing half done behind.
        if (const int interrupted = cleanUpInterruptedChanges())
            consoleLog(std::to_string(interrupted) + " interrupted import(s) cleaned up", 2);
        // What killed writers left beside the working folder's files and the
        // thumbnails, off this thread: the session tree may hold 100,000 images.
        startLeftoverSweep({workingFile(kSettingsFile), workingFile(kThumbnailWorkFile)},
                           QDir::current().filePath(QStringLiteral("sessions")));

        // The last run's thumbnails first, before any new one is queued.
        thumbnailQueue.start();

        g_versionText = kProgramVersion;
        kvxui::Implementation::instance();

        scheduleTestPaintReport();
        std::unique_ptr<QWidget> window(createMainWindow());
        scheduleTestFault(window.get());
        scheduleTestQuit(window.get());

        const int result = app.exec();
        return endProgram(std::move(window), result);
    } catch (const std::exception& e) {
        logEscapedException(std::string("Error occured! Reason: ") + e.what());
    } catch (const std::string& s) {
        logEscapedException("Error occured! Reason: " + s);
    } catch (...) {
        logEscapedException("Error occured! Reason <unknown>!");
    }
    // The window and the application went with the unwinding; their workers
    // end here all the same.
    return endProgram(nullptr, kFailureExitCode);
}

int endProgram(std::unique_ptr<QWidget> window, int result)
{
    // Each screen stops and joins the workers it owns as it goes.
    window.reset();
    if (QCoreApplication::instance()) {
        // What was left for deletion, and windows of nobody's (their
        // workers go with them).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<QPointer<QWidget>> left;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (!top->parentWidget())
                left.append(top);
        for (const QPointer<QWidget>& top : left)
            delete top.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The process-wide workers: the thumbnail queue writes its work list, the
    // removal of undone folders leaves their notes for the next start, the
    // pool's tasks and the threads that outlived their owners are waited for.
    const bool joined = backgroundwork::endBackgroundWork();
    closeLocalDatabase();
    // Nothing may run beside the static destructors.
    if (!joined)
        backgroundwork::endProcessNow(result);
    return result;
}
