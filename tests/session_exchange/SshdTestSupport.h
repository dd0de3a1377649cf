#pragma once
#include "core/Settings.h"
#include "session_exchange/ServerFiles.h"
#include "tests/server/ServerTestEnv.h"

#include <QString>

// Points the settings (main server host, SFTP login and data folder) and the
// pages' SFTP clients at the loopback sshd that scripts/test starts.
struct TestSshd
{
    int port = 0;
    QString host;
    QString root; // the data folder on the server

    static TestSshd use()
    {
        TestSshd sshd;
        sshd.port = requiredEnv("OXEL_TEST_SSH_PORT").toInt();
        sshd.root = requiredEnv("OXEL_TEST_SFTP_ROOT");
        sshd.host = requiredEnv("OXEL_TEST_SSH_HOST");
        g_settings.base_url = sshd.host.toStdString();
        g_settings.sftp_username = requiredEnv("OXEL_TEST_SSH_USER").toStdString();
        g_settings.sftp_password = requiredEnv("OXEL_TEST_SSH_PASSWORD").toStdString();
        g_settings.sftp_target_path = sshd.root.toStdString() + "/";
        setMainServerSftpPortForTests(sshd.port);
        return sshd;
    }
};
