// Records carrying secrets (user passwords, the disk guard's FTP password,
// the login token) are read without writing anything anywhere.
#include "server/Dto.h"
#include "tests/server/DtoTestUtil.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Filled by collectMessage while it is installed. It lasts for the whole process, so the test
// clears it first.
QStringList g_messages;
void collectMessage(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    g_messages.append(msg);
}

TEST(DtoSecrets, ReadersOfSecretsWriteNothing)
{
    g_messages.clear();
    // Three outputs are watched: Qt messages, stdout and stderr. The handler and both captures
    // must be in place before the first reader runs.
    const QtMessageHandler old = qInstallMessageHandler(collectMessage);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto user = Http::ParseUser(jsonValue(R"({"username":"ann","password":"hunter2"})"));
    const auto users = Http::ParseUserList(jsonValue(R"([{"password":"hunter2"}])"));
    const auto guard = Http::ParseDiskGuardStatus(
        jsonValue(R"({"result":"success","content":{"ftp_password":"hunter2"}})"));
    const auto token = Http::ParseToken(QJsonValue("hunter2"));
    // The captures end and the old handler returns before the checks, so that a failure report is
    // printed and not swallowed.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    qInstallMessageHandler(old);
    // The values must really have been read, or the silence checked below would prove nothing.
    EXPECT_EQ(user.password, "hunter2");
    EXPECT_EQ(users.at(0).password, "hunter2");
    EXPECT_EQ(guard.ftp_password, "hunter2");
    EXPECT_EQ(token.token, "hunter2");
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_TRUE(g_messages.isEmpty());
}

} // namespace
