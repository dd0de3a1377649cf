#pragma once
// The loopback sshd of the benchmarks (scripts/services/sshd, unless
// OXEL_TEST_SSH_PORT points at a running one) and the OpenSSH sftp client
// to compare with.
#include "core/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <functional>

struct BenchSshServer
{
    QString host, user, password, root, stateDir, script, work, askPass;
    int port = 0;

    // The source folder the benchmark was built from first: a build folder
    // outside the checkout has no scripts above it.
    static QString findServiceScript()
    {
#ifdef OXEL_SOURCE_DIR
        const QString fromSource = QStringLiteral(OXEL_SOURCE_DIR "/scripts/services/sshd");
        if (QFileInfo(fromSource).isExecutable())
            return fromSource;
#endif
        const QStringList starts{QCoreApplication::applicationDirPath(), QDir::currentPath()};
        for (QString dir : starts) {
            for (int i = 0; i < 6 && !dir.isEmpty(); ++i) {
                const QString candidate = dir + "/scripts/services/sshd";
                if (QFileInfo(candidate).isExecutable())
                    return candidate;
                dir = QFileInfo(dir).absolutePath();
            }
        }
        return {};
    }

    static bool readEnvFile(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0)
                qputenv(line.left(eq).constData(), line.mid(eq + 1));
        }
        return true;
    }

    // Starts the server when none runs, makes a folder of this run under its
    // root (owned by the test user) and points the settings at it.
    bool start(const QString& workFolder)
    {
        work = workFolder;
        if (qEnvironmentVariableIsEmpty("OXEL_TEST_SSH_PORT")) {
            script = findServiceScript();
            if (script.isEmpty()) {
                std::fprintf(stderr, "scripts/services/sshd not found\n");
                return false;
            }
            stateDir = work + "/sshd";
            QDir().mkpath(stateDir);
            if (QProcess::execute(script, {"start", stateDir}) != 0 || !readEnvFile(stateDir + "/env")) {
                std::fprintf(stderr, "could not start the test sshd\n");
                return false;
            }
        }
        host = qEnvironmentVariable("OXEL_TEST_SSH_HOST");
        port = qEnvironmentVariable("OXEL_TEST_SSH_PORT").toInt();
        user = qEnvironmentVariable("OXEL_TEST_SSH_USER");
        password = qEnvironmentVariable("OXEL_TEST_SSH_PASSWORD");
        root = qEnvironmentVariable("OXEL_TEST_SFTP_ROOT") + "/bench_" + QString::number(QCoreApplication::applicationPid());
        QDir().mkpath(root);
        QProcess::execute("chown", {user + ":", root});
        g_settings.base_url = host.toStdString();
        g_settings.sftp_username = user.toStdString();
        g_settings.sftp_password = password.toStdString();

        askPass = work + "/askpass";
        QFile ask(askPass);
        ask.open(QIODevice::WriteOnly);
        ask.write("#!/bin/sh\nprintf '%s\\n' \"$OXEL_BENCH_SSH_PASSWORD\"\n");
        ask.close();
        ask.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return true;
    }

    void stop()
    {
        QDir(root).removeRecursively();
        if (!script.isEmpty())
            QProcess::execute(script, {"stop", stateDir});
    }

    // One sftp command line session running the commands of one batch.
    bool runSftpBatch(const QStringList& commands) const
    {
        QProcess sftp;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SSH_ASKPASS", askPass);
        env.insert("SSH_ASKPASS_REQUIRE", "force");
        env.insert("DISPLAY", "none");
        env.insert("OXEL_BENCH_SSH_PASSWORD", password);
        sftp.setProcessEnvironment(env);
        const QString batch = work + "/batch";
        QFile b(batch);
        b.open(QIODevice::WriteOnly);
        b.write(commands.join('\n').toUtf8() + "\n");
        b.close();
        sftp.setStandardInputFile(batch);
        sftp.start("sftp", {"-q", "-o", "StrictHostKeyChecking=accept-new", "-o",
                            "UserKnownHostsFile=" + work + "/cli_known_hosts", "-o",
                            "PreferredAuthentications=password", "-P", QString::number(port), user + "@" + host});
        if (!sftp.waitForFinished(3600000))
            return false;
        return sftp.exitStatus() == QProcess::NormalExit && sftp.exitCode() == 0;
    }
};

// Runs the event loop until the condition holds or the time is up.
inline bool benchWaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
