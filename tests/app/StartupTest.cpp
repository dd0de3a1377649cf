/*
 * Starts the built program as a child process in throwaway folders and judges it from outside: by
 * its standard output, its exit status and the files, modes and database schema it leaves in its
 * working folder. Program wraps one such process, Folders gives it a working and a temporary
 * folder, and small helpers read the results back. A test prepares the folder, starts the program,
 * waits for "Mainwindow initialized" or for the exit, and then looks. The locks of a killed
 * program are staged by a registered helper process that forks a child. Other tests call start-up
 * functions, the window factory and the fault texts inside the test process itself, so they have
 * to mind its environment and current folder.
 */
#include "tests/app/DeadlineScale.h"
#include "app/FaultHandler.h"
#include "app/MainWindowFactory.h"
#include "app/Startup.h"
#include "core/StyleSheet.h"
#include "core/Version.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Milliseconds. waitForOutput stretches this by kFlowDeadlineScale; the other waits take it as it
// is.
constexpr int kStartTimeoutMs = 30000;

// One start of the program in a working folder, with its own temp folder so
// that the single-instance lock is this test's alone.
class Program
{
public:
    // Stores the paths and runs nothing, so a test can still prepare the folders before start().
    Program(const QString& workDir, const QString& tmpDir, const QString& program = QStringLiteral(OXEL_PROGRAM))
        : m_work(workDir), m_tmp(tmpDir), m_program(program)
    {
    }
    // Leaving a scope ends a program that still runs. The wait lets it be gone before the folders
    // it works in are removed, which happens right after when they were declared before it.
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Entries of extraEnv read "NAME=value"; wrapper is a command to put in front of the program.
    // The assertion at the end returns from this function alone: after a failed start the test
    // goes on to its next line, where the waits return false.
    void start(const QStringList& extraEnv = {}, const QStringList& wrapper = {})
    {
        // The test runner's environment is the base, then come the fixed values, and extraEnv last
        // so that a test can override them, as the X display test does with QT_QPA_PLATFORM.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // QDir::tempPath() follows TMPDIR on Unix, so two starts share the lock in the temporary
        // folder just when they are given the same tmpDir.
        env.insert("TMPDIR", m_tmp);
        env.insert("XDG_RUNTIME_DIR", m_tmp);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Nobody is there to close a dialog; the tests find the boxes in the output as "Warning
        // box:" lines instead.
        env.insert("OXEL_TEST_DISMISS_DIALOGS", "1");
        // A value inherited from the runner would turn ordinary starts into fault starts. The
        // fault test sets it again through extraEnv.
        env.remove("OXEL_TEST_FAULT");
        // The name is the part before the first '=', the value is everything after it, so "A=b=c"
        // sets A to "b=c".
        for (const QString& kv : extraEnv)
            env.insert(kv.section('=', 0, 0), kv.section('=', 1));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(m_work);
        // Standard error stays out of output(), whose text the tests search, count in and compare
        // by position.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        if (wrapper.isEmpty()) {
            m_process.start(m_program, QStringList());
        } else {
            // The first word of the wrapper is what gets executed; its other words and then the
            // program's path are the arguments.
            m_process.start(wrapper.front(), wrapper.mid(1) + QStringList{m_program});
        }
        ASSERT_TRUE(m_process.waitForStarted(kStartTimeoutMs));
    }

    // Waits until standard output holds the text (or the process ends).
    bool waitForOutput(const QString& text)
    {
        QElapsedTimer timer;
        timer.start();
        // The whole output so far is searched each time, so a text that came before the call, or
        // in two pieces, is found. It is looked for before the state is checked: a program that
        // prints it and ends at once still counts as having said it.
        while (!output().contains(text)) {
            if (m_process.state() == QProcess::NotRunning || timer.elapsed() > qint64(kStartTimeoutMs) * kFlowDeadlineScale)
                return false;
            // Short slices let the loop notice the deadline even when the program prints nothing.
            m_process.waitForReadyRead(200);
            m_out += m_process.readAllStandardOutput();
        }
        return true;
    }

    // Collects the last output as well, so output() is complete afterwards.
    // QProcess::waitForFinished also returns false for a process already known to have ended, so
    // call this once per start.
    bool waitForExit()
    {
        const bool ok = m_process.waitForFinished(kStartTimeoutMs);
        m_out += m_process.readAllStandardOutput();
        return ok;
    }

    // Reading empties QProcess's own buffer, hence the copy in m_out, which holds everything since
    // the start. Decoding the whole of it each time keeps a UTF-8 character that was split between
    // two reads intact.
    QString output() { m_out += m_process.readAllStandardOutput(); return QString::fromUtf8(m_out); }
    // Unlike output(), this keeps nothing: a second call gives just what came since the first.
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }
    QProcess& process() { return m_process; }
    bool running() const { return m_process.state() == QProcess::Running; }

    // On Unix this is SIGKILL, which the program cannot catch: it gets no chance to remove its
    // lock files or to close its store.
    void killHard()
    {
        m_process.kill();
        m_process.waitForFinished(kStartTimeoutMs); // reaped, as a shell would
    }

private:
    QString m_work;
    QString m_tmp;
    QString m_program;
    QProcess m_process;
    QByteArray m_out;
};

// Both folders are deleted with this object, so declare it before the Program that uses them;
// locals are destroyed in reverse order.
struct Folders
{
    QTemporaryDir work;
    QTemporaryDir tmp;
    QString file(const QString& name) const { return work.filePath(name); }
};

// A file that cannot be opened reads as empty, the same as one with no bytes.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Empty lines are dropped, so the newline at the end adds none: "a\nb\n" gives two lines. A
// missing file gives none, and a check on the number of lines then fails.
QStringList fileLines(const QString& path)
{
    return QString::fromUtf8(readAll(path)).split('\n', Qt::SkipEmptyParts);
}

// One string per schema entry, in order of name, so two stores compare equal whatever order their
// entries were made in. The ifnull matters for SQLite's automatic indexes: their sql is NULL, and
// joining a NULL would make the whole row NULL. The store is opened read-only, so a missing file
// throws instead of being created.
std::vector<std::string> schemaOf(const QString& dbPath)
{
    SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement st(db, "SELECT type || ' ' || name || ' ' || ifnull(sql, '') FROM sqlite_master ORDER BY name");
    std::vector<std::string> rows;
    while (st.executeStep())
        rows.push_back(st.getColumn(0).getString());
    return rows;
}

// Counts entries of one type, "table" or "index", without SQLite's own: an sqlite_autoindex_ entry
// is not counted here although schemaOf lists it.
int countOf(const QString& dbPath, const char* type)
{
    SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement st(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'");
    st.bind(1, type);
    st.executeStep();
    return st.getColumn(0).getInt();
}

// Permission bits without the file type: a regular file with st_mode 0100600 gives 0600. A file
// that is missing gives 0, so a comparison with 0600 fails for it too.
unsigned modeOf(const QString& path)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

// Messages of the program are matched against the path with its symbolic links resolved. Qt
// returns an empty string for a path that does not exist, so call this while the file or folder is
// there.
QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

// Ask only after the process has ended. The status comes first because the exit code means nothing
// after a crash.
bool endedAbnormally(QProcess& p)
{
    return p.exitStatus() == QProcess::CrashExit || p.exitCode() != 0;
}

// A program killed just after it forked a child: it takes both start locks
// as the program does and vanishes without letting go of them, while its
// child, which shares them, lives on until OXEL_TEST_RELEASE names a file
// that exists (or half a minute passes).
int holdStartLocksAndVanish()
{
    // These must be the very paths the program locks: one in the temporary folder, one in the
    // current folder. The test sets both for this process through TMPDIR and the working folder.
    QLockFile instance(QDir(QDir::tempPath()).filePath(QString::fromLatin1(kSingleInstanceKey) + ".lock"));
    QLockFile store(QDir::current().filePath(QString::fromLatin1(kStoreLockFile)));
    // A timeout of 0 means a single try without waiting. The codes 3 here and 4 below tell a lock
    // already taken from a failed fork in the test's message.
    if (!instance.tryLock(0) || !store.tryLock(0))
        return 3;
    // Worked out before the fork, so the child needs nothing but access, usleep and _exit.
    const QByteArray release = QFile::encodeName(qEnvironmentVariable("OXEL_TEST_RELEASE"));
    const pid_t child = fork();
    if (child < 0)
        return 4;
    if (child == 0) {
        // 3000 rounds of 10 ms make the half minute, an upper bound in case the test ends without
        // making the file.
        for (int i = 0; i < 3000 && ::access(release.constData(), F_OK) != 0; ++i)
            ::usleep(10000);
        // _exit runs no destructors. A normal return would destroy the two QLockFile objects,
        // which unlock and remove their files.
        _exit(0);
    }
    _exit(0); // the lock files stay, naming this process
}

// The initializer runs before main(), which is what registers the helper; the value itself is not
// used. The name has to match the one passed to runTestChild.
const bool kHolderRegistered = registerTestChild("hold-start-locks", holdStartLocksAndVanish);

} // namespace

// An empty folder must end up with default settings, a complete store and a log, without a single
// warning. A second start on the same folder must take the store as it finds it.
TEST(Startup, FreshFolderGetsSettingsAndDatabaseAndSecondStartKeepsTheSchema)
{
    Folders f;
    {
        Program p(f.work.path(), f.tmp.path());
        p.start();
        ASSERT_TRUE(p.waitForOutput("Mainwindow initialized")) << p.output().toStdString() << p.errors().toStdString();
        const QString out = p.output();
        EXPECT_TRUE(out.contains(" initializing\n"));
        EXPECT_TRUE(out.contains(" Database created\n"));
        EXPECT_FALSE(out.contains("Warning box:")) << out.toStdString();
        // The order counts as well: the start is announced before the store is made.
        EXPECT_LT(out.indexOf("initializing"), out.indexOf("Database created"));

        const QJsonObject o = QJsonDocument::fromJson(readAll(f.file("settings.json"))).object();
        // The exact number catches a setting added or lost. A file that does not parse gives an
        // empty object and fails here with 0.
        EXPECT_EQ(o.size(), 14);
        EXPECT_EQ(o["base_port"].toInt(), 5004);
        EXPECT_EQ(o["mbroker_port"].toInt(), 5672);
        EXPECT_EQ(o["audit_port"].toInt(), 4013);
        EXPECT_EQ(o["audit_pipeline_move_port"].toInt(), 5002);
        EXPECT_EQ(o["disk_guard_port"].toInt(), 4012);
        EXPECT_TRUE(o["is_verbose_mode_on"].toBool());
        EXPECT_FALSE(o["is_demo_mode_on"].toBool());

        // DamagedSettingsAreReportedOnceAndNeverOverwritten expects the same number of tables, so
        // a new table changes both places.
        EXPECT_EQ(countOf(f.file("local.db"), "table"), 13);
        // The thirty of the first schema and the three of the image pages.
        EXPECT_EQ(countOf(f.file("local.db"), "index"), 34);
        // The write probe uses this name; it must not stay behind after a start.
        EXPECT_FALSE(QFile::exists(f.file("sample.txt")));
        EXPECT_TRUE(readAll(f.file("verbose_log.txt")).contains("database not found.it will created | info"));
        EXPECT_TRUE(p.running());
    }
    // The first program was killed at the end of its scope, so nothing writes to the store while
    // this reference is read.
    const auto schema = schemaOf(f.file("local.db"));
    {
        Program p(f.work.path(), f.tmp.path());
        p.start();
        ASSERT_TRUE(p.waitForOutput("Mainwindow initialized")) << p.output().toStdString();
        // This line missing from the output shows that the existing store was used and not made
        // anew.
        EXPECT_FALSE(p.output().contains("Database created"));
    }
    EXPECT_EQ(schemaOf(f.file("local.db")), schema);
    EXPECT_FALSE(QFile::exists(f.file("sample.txt")));
    EXPECT_FALSE(QFile::exists(f.file("quantivaapp_exceptions_log.txt")));
}

// A second start, with the same temporary folder or with another one (the
// working folder's own lock then stops it, before any clean-up of the
// store): warned, and the first program and its store are left alone.
TEST(Startup, SecondInstanceWarnsAndLeavesTheFirstAlone)
{
    for (const bool ownTemporaryFolder : {false, true}) {
        SCOPED_TRACE(ownTemporaryFolder ? "another temporary folder" : "the same temporary folder");
        Folders f;
        Program first(f.work.path(), f.tmp.path());
        first.start();
        ASSERT_TRUE(first.waitForOutput("Mainwindow initialized"));
        // Taken while the first program is idle. They are compared byte by byte later, so even
        // rewriting the same content in another form would show.
        const QByteArray settings = readAll(f.file("settings.json"));
        const QByteArray db = readAll(f.file("local.db"));
        // A note of a running import: a clean-up would take its scratch folder.
        QDir().mkpath(f.file("Line_processedAb12Cd"));
        QDir().mkpath(f.file("imports_pending"));
        QFile note(f.file("imports_pending/running.json"));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        // The note names the scratch folder by its full path. Both must outlive the second start,
        // which is turned away before it reaches the clean-up.
        note.write(QJsonDocument(QJsonObject{{"folder", f.file("Line_processedAb12Cd")}}).toJson(QJsonDocument::Compact));
        note.close();

        QTemporaryDir otherTmp;
        Program second(f.work.path(), ownTemporaryFolder ? otherTmp.path() : f.tmp.path());
        second.start();
        ASSERT_TRUE(second.waitForExit());
        // Being turned away is a normal end with code 0, not a failure.
        EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.process().exitCode(), 0);
        EXPECT_TRUE(second.output().contains("Warning box: Warning! | Another instance already running."))
            << second.output().toStdString();
        EXPECT_FALSE(second.output().contains("Mainwindow initialized"));

        EXPECT_TRUE(first.running());
        EXPECT_EQ(readAll(f.file("settings.json")), settings);
        EXPECT_EQ(readAll(f.file("local.db")), db);
        EXPECT_TRUE(QFileInfo::exists(f.file("Line_processedAb12Cd")));
        EXPECT_TRUE(QFileInfo::exists(f.file("imports_pending/running.json")));
    }
}

// Each start right after a kill of the one before, as soon as its window is
// up (its update check has just forked a child then).
TEST(Startup, StartSucceedsAfterTheFirstInstanceWasKilled)
{
    Folders f;
    auto first = std::make_unique<Program>(f.work.path(), f.tmp.path());
    first->start();
    ASSERT_TRUE(first->waitForOutput("Mainwindow initialized"));
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // The lock files stay behind and name a process that is gone; the next start has to see
        // that and take them over.
        first->killHard();
        auto next = std::make_unique<Program>(f.work.path(), f.tmp.path());
        next->start();
        ASSERT_TRUE(next->waitForOutput("Mainwindow initialized")) << next->output().toStdString();
        EXPECT_FALSE(next->output().contains("Another instance"));
        // The killed one is dropped and the new one becomes the victim of the next round, so four
        // rounds make five starts in the same folder.
        first = std::move(next);
    }
}

// The locks of a killed program that a child of it still holds: the next
// start waits for the child to let go and starts; a child that holds on is
// taken for another instance after a moment. The locks of a live program
// are refused at once (SecondInstanceWarnsAndLeavesTheFirstAlone).
TEST(Startup, LocksAChildOfAKilledProgramStillHoldsAreWaitedFor)
{
    for (const bool childLetsGo : {true, false}) {
        SCOPED_TRACE(childLetsGo ? "the child lets go" : "the child holds on");
        Folders f;
        const QString release = f.tmp.filePath("release");
        QProcessEnvironment env;
        env.insert("TMPDIR", f.tmp.path());
        env.insert("OXEL_TEST_RELEASE", release);
        const TestChildResult holder = runTestChild("hold-start-locks", f.work.path(), env);
        ASSERT_TRUE(holder.started);
        // 0 means that both locks were taken and the child was forked; 3 and 4 come from
        // holdStartLocksAndVanish.
        ASSERT_EQ(holder.exitCode, 0) << holder.output.toStdString();
        // The file still being there proves that the holder left without unlocking.
        ASSERT_TRUE(QFileInfo::exists(f.file(kStoreLockFile)));

        Program p(f.work.path(), f.tmp.path());
        QElapsedTimer clock;
        clock.start();
        p.start();
        // Expected in both rounds, and before the release file is made: the program has then been
        // seen waiting, and did not just find the locks free.
        ASSERT_TRUE(p.waitForOutput("a lock of a program that is gone is still held; waiting for it"))
            << p.output().toStdString();
        if (childLetsGo) {
            // The temporary QFile creates an empty file and closes it at the end of the statement;
            // the child looks only at whether it exists.
            QFile(release).open(QIODevice::WriteOnly);
            EXPECT_TRUE(p.waitForOutput("Mainwindow initialized")) << p.output().toStdString();
            EXPECT_FALSE(p.output().contains("Another instance"));
        } else {
            ASSERT_TRUE(p.waitForExit());
            EXPECT_EQ(p.process().exitCode(), 0);
            EXPECT_TRUE(p.output().contains("Warning box: Warning! | Another instance already running."))
                << p.output().toStdString();
            // The program may give up only after waiting: at least a second lies between the start
            // and the refusal.
            EXPECT_GE(clock.elapsed(), 1000);
            QFile(release).open(QIODevice::WriteOnly);
        }
    }
}

// settings.json and local.db with its -wal and -shm, left readable by others
// by an earlier build, are owner-only once the program has started.
TEST(Startup, FilesOfAnEarlierBuildBecomeOwnerOnly)
{
    Folders f;
    {
        Program first(f.work.path(), f.tmp.path());
        first.start();
        ASSERT_TRUE(first.waitForOutput("Mainwindow initialized")) << first.output().toStdString();
        first.killHard(); // a kill keeps the -wal and -shm files
    }
    const QStringList files{"settings.json", "local.db", "local.db-wal", "local.db-shm"};
    for (const QString& name : files) {
        QFile file(f.file(name));
        // Whichever of the four files the killed program did not leave is made empty, so that each
        // name has a file whose mode can be checked later.
        if (!file.exists()) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
            file.close();
        }
        // Set explicitly, so the starting mode does not depend on the umask of the test run.
        ASSERT_EQ(chmod(QFile::encodeName(f.file(name)).constData(), 0644), 0) << name.toStdString();
    }
    const QByteArray settings = readAll(f.file("settings.json"));

    Program next(f.work.path(), f.tmp.path());
    next.start();
    ASSERT_TRUE(next.waitForOutput("Mainwindow initialized")) << next.output().toStdString();
    for (const QString& name : files)
        EXPECT_EQ(modeOf(f.file(name)), 0600u) << name.toStdString();
    // Narrowing the mode must not touch the content.
    EXPECT_EQ(readAll(f.file("settings.json")), settings);
}

// A folder that cannot be written is explained with its path and the system's reason, the exit
// code stays 0 and nothing is left in the folder.
TEST(Startup, ReadOnlyWorkingFolderWarnsAndExitsZero)
{
    Folders f;
    QStringList wrapper;
    QString program = QStringLiteral(OXEL_PROGRAM);
    if (geteuid() == 0) {
        // Root ignores file modes: run as an unprivileged user, from a copy
        // of the program that user can reach wherever the build lies.
        wrapper = QStringList{"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        // QTemporaryDir makes its folder for the owner alone; the unprivileged user must enter it
        // to run the copy and write there for its lock.
        ASSERT_EQ(chmod(QFile::encodeName(f.tmp.path()).constData(), 0777), 0);
        program = f.tmp.filePath("oxel-inspect");
        ASSERT_TRUE(QFile::copy(QStringLiteral(OXEL_PROGRAM), program));
        ASSERT_EQ(chmod(QFile::encodeName(program).constData(), 0755), 0);
        // Tries the same user change on a harmless command first. If a folder further up is closed
        // to that user the test is skipped, since a failure would say nothing about the program.
        if (QProcess::execute("setpriv", wrapper.mid(1) + QStringList{"test", "-x", program}) != 0)
            GTEST_SKIP() << "the unprivileged user cannot reach " << program.toStdString();
    }
    // Readable and enterable but not writable, for the owner too.
    ASSERT_EQ(chmod(QFile::encodeName(f.work.path()).constData(), 0555), 0);

    Program p(f.work.path(), f.tmp.path(), program);
    p.start({}, wrapper);
    ASSERT_TRUE(p.waitForExit());
    EXPECT_EQ(p.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.process().exitCode(), 0) << p.errors().toStdString();
    EXPECT_TRUE(p.output().contains("Warning box: Warning! | Application is running without administrator rights!"))
        << p.output().toStdString() << p.errors().toStdString();
    EXPECT_TRUE(p.output().contains("The folder " + canonical(f.work.path()) + " cannot be written."))
        << p.output().toStdString();
    EXPECT_TRUE(p.output().contains("The folder " + canonical(f.work.path()) + " cannot be written.\nPermission denied."))
        << p.output().toStdString();
    // Hidden files are included, so a lock or probe file left behind would show as well.
    EXPECT_EQ(QDir(f.work.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    chmod(QFile::encodeName(f.work.path()).constData(), 0700);
}

// The schema of a first start in a folder of its own, to compare with.
std::vector<std::string> freshSchema()
{
    Folders f;
    Program p(f.work.path(), f.tmp.path());
    p.start();
    // ASSERT_TRUE does not compile in a function that returns a value, so a failed start is
    // recorded here and the function goes on to read the store.
    EXPECT_TRUE(p.waitForOutput("Mainwindow initialized")) << p.output().toStdString();
    return schemaOf(f.file("local.db"));
}

// Killed while the first start makes the schema (among the tables, among the
// indexes): no half store stays, and the next start makes it whole. A store
// an earlier build left with only its first table gets the rest.
TEST(Startup, AKillAtTheFirstStartOrAHalfStoreEndsInTheWholeSchema)
{
    // Made by the program itself and not written down here, so this test needs no change when the
    // schema grows.
    const std::vector<std::string> whole = freshSchema();
    ASSERT_FALSE(whole.empty());
    // With 13 tables in the schema, statement 5 falls among them and statement 30 after them,
    // among the indexes.
    for (const char* step : {"schema-statement#5", "schema-statement#30"}) {
        SCOPED_TRACE(step);
        Folders f;
        {
            Program killed(f.work.path(), f.tmp.path());
            killed.start({QStringLiteral("OXEL_TEST_KILL_AT=") + step});
            ASSERT_TRUE(killed.waitForExit());
            // Ending by a signal proves that the kill point was reached; a normal end would mean
            // the step name no longer matches anything.
            ASSERT_EQ(killed.process().exitStatus(), QProcess::CrashExit) << killed.output().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(f.file("local.db")));
        Program next(f.work.path(), f.tmp.path());
        next.start();
        ASSERT_TRUE(next.waitForOutput("Mainwindow initialized")) << next.output().toStdString();
        EXPECT_EQ(schemaOf(f.file("local.db")), whole);
        // The next start must also clear away unfinished stores under this prefix.
        EXPECT_EQ(QDir(f.work.path()).entryList({"local.db.new*"}, QDir::Files), QStringList{});
    }
    Folders f;
    {
        SQLite::Database half(f.file("local.db").toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // SQLite keeps the text of a CREATE statement, and schemaOf compares that text. This
        // statement therefore has to match the program's own for the table, down to the spacing,
        // or the comparison with the whole schema fails.
        half.exec("CREATE TABLE sessions (id INTEGER NOT NULL, key VARCHAR, name VARCHAR, date DATETIME, "
                  "type TEXT(20) DEFAULT Local, role_type TEXT(20) DEFAULT Editor, PRIMARY KEY (id))");
        // The row tells a completed store from a replaced one: both would have the right schema,
        // but just the first still holds "Kept".
        half.exec("INSERT INTO sessions (key, name) VALUES ('k', 'Kept')");
    }
    Program p(f.work.path(), f.tmp.path());
    p.start();
    ASSERT_TRUE(p.waitForOutput("Mainwindow initialized")) << p.output().toStdString();
    EXPECT_FALSE(p.output().contains("Warning box:")) << p.output().toStdString();
    EXPECT_EQ(schemaOf(f.file("local.db")), whole);
    SQLite::Database db(f.file("local.db").toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("SELECT name FROM sessions").getString(), "Kept");
}

// A start that cannot write its lock file says why: a full disk (a real
// small file system, filled) is no other instance.
TEST(Startup, AFullDiskIsToldAsSuchNotAsAnotherInstance)
{
    ASSERT_EQ(geteuid(), 0u) << "mounting the small file system needs root";
    Folders f;
    const QString mount = f.work.filePath("full");
    ASSERT_TRUE(QDir().mkpath(mount));
    ASSERT_EQ(QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", mount}), 0);
    // Unmounts on every way out, a failed assertion included. Its place matters: it is declared
    // after the folders and before the program, so the program ends first, then the file system
    // goes, then the folder below it is deleted.
    struct Unmount
    {
        QString path;
        ~Unmount() { QProcess::execute("umount", {path}); }
    } unmount{mount};
    {
        QFile filler(mount + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(64 * 1024, 'x');
        // QFile buffers its writes, so the lack of space may show only at the flush. With 1 MiB
        // and blocks of 64 KiB the loop ends after 16 rounds at most. The filler stays on the disk
        // and keeps it full.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    // The temporary folder is on the ordinary disk, so it is the working folder whose files cannot
    // be written.
    Program p(mount, f.tmp.path());
    p.start();
    ASSERT_TRUE(p.waitForExit());
    EXPECT_EQ(p.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.process().exitCode(), 0);
    const QString out = p.output();
    EXPECT_TRUE(out.contains("Warning box: Warning! | The disk is full: the folder " + canonical(mount)
                             + " cannot be written (No space left on device)."))
        << out.toStdString();
    EXPECT_FALSE(out.contains("Another instance")) << out.toStdString();
    EXPECT_FALSE(out.contains("Mainwindow initialized"));
    // Matched by name, since the filler itself is still in the folder.
    EXPECT_EQ(QDir(mount).entryList({"local.db*", "sample.txt", ".write_probe*"}, QDir::Files | QDir::Hidden),
              QStringList{});
}

// The first start on a disk with room for its lock but not for its store
// says that the disk is full, not that a store it never had is damaged, and
// leaves no half-made store behind.
TEST(Startup, AFirstStartOnAFullDiskSaysTheDiskIsFull)
{
    Folders f;
    const QString mount = f.work.filePath("full");
    SmallDisk disk(mount);
    ASSERT_TRUE(disk.mounted()) << "a tmpfs could not be mounted (the tests run as root)";
    // What stays free must hold the lock file but not a store; with less room the start would
    // already stop at the lock, as in the test above.
    disk.fill(4);
    Program p(mount, f.tmp.path());
    p.start();
    ASSERT_TRUE(p.waitForExit());
    EXPECT_EQ(p.process().exitStatus(), QProcess::NormalExit);
    // Not zero here, unlike a folder that cannot be written at all: the start got past its locks
    // and failed at the store.
    EXPECT_NE(p.process().exitCode(), 0);
    const QString out = p.output();
    EXPECT_TRUE(out.contains("Warning box: Error! | The disk is full: the local store " + canonical(mount)
                             + "/local.db could not be made."))
        << out.toStdString();
    // That advice belongs to a store that exists and cannot be opened, see
    // EmptyOrCorruptDatabaseIsExplainedAndLeftAlone.
    EXPECT_FALSE(out.contains("Move it aside")) << out.toStdString();
    EXPECT_FALSE(out.contains("Mainwindow initialized"));
    // The pattern also covers the -wal and -shm files and a store under a temporary name.
    EXPECT_EQ(QDir(mount).entryList({"local.db*"}, QDir::Files | QDir::Hidden), QStringList{});
}

// What writers killed before their rename left (".<name>.XXXXXX.part" beside
// the settings, the thumbnail work list and the thumbnails) is gone soon
// after the next start; files of the same look that are not the program's
// stay.
TEST(Startup, TheNextStartRemovesWhatKilledWritersLeft)
{
    Folders f;
    const QString image = f.file("sessions/ses_1/ist_1/img_k");
    const QStringList left = {f.file(".settings.json.Ab12Cd.part"), f.file(".thumbnail_work.txt.xY34zW.part"),
                              image + "/.th_a.png.Qq77Rr.part"};
    // One has the same dotted form and ending but belongs to no file of the program; the other is
    // a finished image beside a leftover.
    const QStringList others = {f.file(".notes.txt.Ab12Cd.part"), image + "/a.png"};
    for (const QString& path : left + others) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("cut");
    }
    Program p(f.work.path(), f.tmp.path());
    p.start();
    ASSERT_TRUE(p.waitForOutput("Mainwindow initialized")) << p.output().toStdString();
    QElapsedTimer waited;
    waited.start();
    const auto anyLeft = [&] {
        return std::any_of(left.begin(), left.end(), [](const QString& path) { return QFileInfo::exists(path); });
    };
    // The window may be up before the clean-up is through, so this polls until the leftovers are
    // gone or time runs out. The checks below then name each file that stayed.
    while (anyLeft() && waited.elapsed() < kStartTimeoutMs)
        QThread::msleep(20);
    for (const QString& path : left)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    // Checked after the wait, when the clean-up has been at work in the same folders.
    for (const QString& path : others)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}

// Whatever the fault, the process must end abnormally and leave exactly one line in the exceptions
// log, with a time stamp and readable by the owner alone.
TEST(Startup, FaultsEndTheProcessWithOneLogLine)
{
    // line is a part to be found in the log line, not the whole of it; the entry for the thrown
    // exception stops at the bracket because the rest is not compared.
    struct Case { const char* fault; const char* line; };
    const Case cases[] = {
        {"int-divide", "| Exception! Reason: EXCEPTION_INT_DIVIDE_BY_ZERO | error"},
        {"null-deref", "| Exception! Reason: EXCEPTION_ACCESS_VIOLATION | error"},
        {"stack-overflow", "| Exception! Reason: EXCEPTION_STACK_OVERFLOW | error"},
        {"throw-in-event", "| Error probe fault sending event QMouseEvent to object fault_probe ("},
    };
    for (const Case& c : cases) {
        Folders f;
        Program p(f.work.path(), f.tmp.path());
        p.start({QStringLiteral("OXEL_TEST_FAULT=") + c.fault});
        ASSERT_TRUE(p.waitForExit()) << c.fault;
        EXPECT_TRUE(endedAbnormally(p.process())) << c.fault;
        const QStringList lines = fileLines(f.file("quantivaapp_exceptions_log.txt"));
        // Two lines would mean that the fault was reported twice, none that the process died
        // before writing.
        ASSERT_EQ(lines.size(), 1) << c.fault << " " << p.errors().toStdString();
        EXPECT_TRUE(lines[0].contains(c.line)) << lines[0].toStdString();
        EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\| ").match(lines[0]).hasMatch())
            << lines[0].toStdString();
        EXPECT_EQ(modeOf(f.file("quantivaapp_exceptions_log.txt")), 0600u) << c.fault;
    }
}

// A store that cannot be used stops the start: one box, one log line, and the file stays byte for
// byte as it was.
TEST(Startup, EmptyOrCorruptDatabaseIsExplainedAndLeftAlone)
{
    struct Case { const char* name; QByteArray bytes; };
    // SQLite itself takes a file of no bytes for a valid database without tables, so turning it
    // down is up to the start-up code. The second case has content but not the header of a SQLite
    // file.
    const Case cases[] = {{"empty", QByteArray()}, {"corrupt", QByteArray(8192, '#')}};
    for (const Case& c : cases) {
        Folders f;
        {
            QFile db(f.file("local.db"));
            ASSERT_TRUE(db.open(QIODevice::WriteOnly));
            db.write(c.bytes);
        }
        Program p(f.work.path(), f.tmp.path());
        p.start();
        ASSERT_TRUE(p.waitForExit()) << c.name;
        EXPECT_TRUE(endedAbnormally(p.process())) << c.name;
        const QString out = p.output();
        EXPECT_FALSE(out.contains("Mainwindow initialized"));
        // The user is told which file it is and what to do with it.
        const QString box = "Warning box: Error! | The local store " + canonical(f.file("local.db")) + " cannot be opened (";
        EXPECT_EQ(out.count(box), 1) << c.name << " " << out.toStdString();
        EXPECT_TRUE(out.contains("It is left as it is. Move it aside")) << out.toStdString();
        const QStringList lines = fileLines(f.file("quantivaapp_exceptions_log.txt"));
        ASSERT_EQ(lines.size(), 1) << c.name;
        EXPECT_TRUE(lines[0].contains("| Error occured! Reason: ")) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith("| error")) << lines[0].toStdString();
        EXPECT_EQ(modeOf(f.file("quantivaapp_exceptions_log.txt")), 0600u) << c.name;
        EXPECT_EQ(readAll(f.file("local.db")), c.bytes) << c.name;
        // No -wal or -shm file and no renamed copy may appear beside it either.
        EXPECT_EQ(QDir(f.work.path()).entryList({"local.db*"}, QDir::Files), QStringList{"local.db"}) << c.name;
    }
}

// Unreadable settings are a warning and not the end, in contrast to a store that cannot be opened:
// the program tells the user once, before its window is up, and runs on.
TEST(Startup, DamagedSettingsAreReportedOnceAndNeverOverwritten)
{
    // The other damaged forms (empty, an array, a folder) are the same case
    // to start-up; tests/core tells them apart.
    const QByteArray damaged("{ \"base_url\": \"kept.example\", ");
    Folders f;
    {
        QFile settings(f.file("settings.json"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(damaged);
    }
    Program p(f.work.path(), f.tmp.path());
    p.start();
    ASSERT_TRUE(p.waitForOutput("Mainwindow initialized")) << p.output().toStdString();
    const QString out = p.output();
    const QString box = "Warning box: Warning! | The settings file " + canonical(f.file("settings.json")) +
                        " cannot be read. It is left as it is";
    EXPECT_EQ(out.count(box), 1) << out.toStdString();
    // Together with the count above: the settings box is the one box shown.
    EXPECT_EQ(out.count("Warning box:"), 1);
    EXPECT_LT(out.indexOf(box), out.indexOf("Mainwindow initialized"));
    EXPECT_TRUE(p.running());
    EXPECT_EQ(countOf(f.file("local.db"), "table"), 13);
    // Ended before the file is read, so the comparison covers the whole run.
    p.killHard();
    EXPECT_EQ(readAll(f.file("settings.json")), damaged);
}

TEST(Startup, FontDpiIsSetOnlyWhenEmpty)
{
    // A null before stands for a variable that is not set, as opposed to one set to an empty
    // string; both become "120", while a value already there is kept.
    struct Case { const char* before; const char* after; };
    for (const Case c : {Case{nullptr, "120"}, Case{"", "120"}, Case{"96", "96"}}) {
        if (c.before)
            qputenv("QT_FONT_DPI", c.before);
        else
            qunsetenv("QT_FONT_DPI");
        ensureFontDpi();
        EXPECT_EQ(qgetenv("QT_FONT_DPI"), QByteArray(c.after));
    }
}

TEST(Startup, GlIntegrationIsOffUnlessTheUserSetIt)
{
    struct Case { const char* before; const char* after; };
    // In contrast to the font setting, an empty value counts as the user's choice here and is
    // kept; only an unset variable becomes "none".
    for (const Case c : {Case{nullptr, "none"}, Case{"xcb_glx", "xcb_glx"}, Case{"xcb_egl", "xcb_egl"}, Case{"", ""}}) {
        if (c.before)
            qputenv("QT_XCB_GL_INTEGRATION", c.before);
        else
            qunsetenv("QT_XCB_GL_INTEGRATION");
        ensureNoGlIntegration();
        EXPECT_EQ(qgetenv("QT_XCB_GL_INTEGRATION"), QByteArray(c.after)) << (c.before ? c.before : "unset");
    }
    // Program::start copies this process's environment, so a value left here would reach the
    // programs started by later tests.
    qunsetenv("QT_XCB_GL_INTEGRATION");
}

// On a real X display (Xvfb) the program's process maps no GL integration of
// the xcb platform, unless the user asked for one.
TEST(Startup, XcbStartLoadsNoGlIntegrationUnlessAsked)
{
    QProcess xvfb;
    xvfb.setProcessChannelMode(QProcess::SeparateChannels);
    // -displayfd 1: the server picks a free display and prints its number.
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                        QStringLiteral("1280x800x24")});
    ASSERT_TRUE(xvfb.waitForStarted(kStartTimeoutMs)) << "Xvfb is needed";
    QByteArray number;
    QElapsedTimer timer;
    timer.start();
    // The number may arrive in pieces, and the newline marks its end: stopping at the "1" of "12"
    // would lead to the wrong display. The loop also ends if the server dies.
    while (!number.contains('\n') && timer.elapsed() < kStartTimeoutMs && xvfb.state() == QProcess::Running) {
        xvfb.waitForReadyRead(200);
        number += xvfb.readAllStandardOutput();
    }
    ASSERT_TRUE(number.contains('\n')) << "Xvfb gave no display";
    const QString display = QStringLiteral("DISPLAY=:") + QString::fromLatin1(number.trimmed());

    struct Case { QStringList env; bool glMapped; };
    // The second case proves the check itself: when the integration is asked for, its name does
    // turn up in the map.
    for (const Case& c : {Case{{}, false}, Case{{QStringLiteral("QT_XCB_GL_INTEGRATION=xcb_glx")}, true}}) {
        SCOPED_TRACE(c.env.join(' ').toStdString());
        Folders f;
        Program p(f.work.path(), f.tmp.path());
        QStringList env{QStringLiteral("QT_QPA_PLATFORM=xcb"), display, QStringLiteral("OXEL_TEST_REPORT_PAINT=1")};
        // These come after the fixed values in start(), so xcb replaces the offscreen platform.
        p.start(env + c.env);
        ASSERT_TRUE(p.waitForOutput("Login page painted")) << p.output().toStdString() << p.errors().toStdString();
        // Lists the files mapped into the running process. It has to be read after the page was
        // painted, when the platform plugin is loaded, and before the kill, since the entry goes
        // with the process.
        const QString maps = QString::fromUtf8(readAll(QStringLiteral("/proc/%1/maps").arg(p.process().processId())));
        EXPECT_EQ(maps.contains(QStringLiteral("libqxcb-glx-integration")), c.glMapped);
        if (!c.glMapped)
            EXPECT_FALSE(maps.contains(QStringLiteral("libLLVM")));
        p.killHard();
    }
    // Reached after both programs have ended. If an assertion returns earlier, QProcess's
    // destructor kills the server.
    xvfb.kill();
    xvfb.waitForFinished(kStartTimeoutMs);
}

TEST(Startup, WriteProbeLeavesNothing)
{
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    // The probe takes no path and works on the current folder, which belongs to the whole test
    // process and is therefore put back at the end.
    QDir::setCurrent(dir.path());
    EXPECT_TRUE(probeWorkingFolderWritable());
    EXPECT_FALSE(QFile::exists("sample.txt"));
    QDir::setCurrent(old);
}

TEST(Startup, PlainMainWindow)
{
    ScopedWorkDir work;  // the window opens local.db in the current folder
    // Set before the window is made, as the other tests that build it in this process do.
    g_versionText = kProgramVersion;
    std::unique_ptr<QWidget> w(createMainWindow());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->property("type").toString(), "main_window");
    EXPECT_EQ(w->styleSheet(), loadStyleSheet());
    EXPECT_TRUE(w->isVisible());
    // Tested as a bit, since windowState() can hold further flags beside it.
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    // A pixmap is null when its path is missing from the resources built into the binary or cannot
    // be decoded.
    EXPECT_FALSE(QPixmap(":/Icons/Assets/Icons/Splash.png").isNull());
}

// Calls the mapping directly and raises no signal. The overflow flag is an input of its own: with
// it a SIGSEGV is reported as a stack overflow, without it as an access violation.
TEST(FaultHandler, ReasonsBySignalAndCode)
{
    struct Case { int signo; int code; bool overflow; const char* text; FaultDecision decision; };
    const Case cases[] = {
        {SIGSEGV, SEGV_MAPERR, false, "EXCEPTION_ACCESS_VIOLATION", FaultDecision::Handle},
        {SIGSEGV, SEGV_ACCERR, true, "EXCEPTION_STACK_OVERFLOW", FaultDecision::Handle},
        {SIGFPE, FPE_INTDIV, false, "EXCEPTION_INT_DIVIDE_BY_ZERO", FaultDecision::Handle},
        {SIGFPE, FPE_INTOVF, false, "EXCEPTION_INT_OVERFLOW", FaultDecision::Handle},
        {SIGFPE, FPE_FLTDIV, false, "EXCEPTION_FLT_DIVIDE_BY_ZERO", FaultDecision::Handle},
        {SIGFPE, FPE_FLTINV, false, "EXCEPTION_FLT_INVALID_OPERATION", FaultDecision::Handle},
        {SIGFPE, FPE_FLTOVF, false, "EXCEPTION_FLT_OVERFLOW", FaultDecision::Handle},
        {SIGFPE, FPE_FLTSUB, false, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED", FaultDecision::Handle},
        {SIGILL, ILL_PRVOPC, false, "Error Code 3221225622", FaultDecision::ContinueSearch},
        {SIGILL, ILL_ILLOPC, false, "Error Code 3221225501", FaultDecision::ContinueSearch},
        {SIGBUS, BUS_ADRERR, false, "Error Code 3221225478", FaultDecision::ContinueSearch},
    };
    for (const Case& c : cases) {
        char out[96];
        // The return value and the text are checked apart: the cases with an "Error Code" text
        // still fill the buffer although the decision is ContinueSearch.
        EXPECT_EQ(faultReason(c.signo, c.code, c.overflow, out, sizeof out), c.decision) << c.text;
        EXPECT_STREQ(out, c.text);
    }
    // Room for five characters and the terminating zero: the text is cut to "EXCEP" and still ends
    // properly, without writing past the buffer.
    char tiny[6];
    faultReason(SIGFPE, FPE_INTDIV, false, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "EXCEP");
}
