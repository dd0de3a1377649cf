#include "session_exchange/ServerFiles.h"

#include "server/SftpClient.h"

namespace {
int g_testPort = 0;
} // namespace

std::unique_ptr<SftpClient> makeMainServerSftpClient()
{
    auto client = std::make_unique<SftpClient>();
    if (g_testPort > 0)
        client->setPort(g_testPort);
    return client;
}

void setMainServerSftpPortForTests(int port)
{
    g_testPort = port;
}
