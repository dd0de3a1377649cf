/*
 * Makes SFTP clients and names the audit image folder from two file-wide overrides read at each
 * call, so setting one affects later calls only.
 */
#include "session_exchange/ServerFiles.h"

#include "server/SftpClient.h"

namespace {
int g_testPort = 0;
QString g_auditDataFolder;
} // namespace

std::unique_ptr<SftpClient> makeMainServerSftpClient()
{
    auto client = std::make_unique<SftpClient>();
    // Zero or a negative port keeps the client's own.
    if (g_testPort > 0)
        client->setPort(g_testPort);
    return client;
}

std::unique_ptr<SftpClient> makeAuditSftpClient()
{
    return makeMainServerSftpClient();
}

void setMainServerSftpPortForTests(int port)
{
    g_testPort = port;
}

QString auditDataFolder()
{
    return g_auditDataFolder.isEmpty() ? QStringLiteral("/home/audit_data/") : g_auditDataFolder;
}

void setAuditDataFolderForTests(const QString& folder)
{
    g_auditDataFolder = folder;
    // "/tmp/a" becomes "/tmp/a/"; an empty folder must stay empty to select the default.
    if (!g_auditDataFolder.isEmpty() && !g_auditDataFolder.endsWith(QLatin1Char('/')))
        g_auditDataFolder += QLatin1Char('/');
}
