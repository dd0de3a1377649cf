/*
 * Supplies the cipher key and the default SFTP login, taking each from the environment when usable
 * and from a constant here otherwise; nothing is cached, so each call reads its variable again.
 */
#include "core/Secrets.h"
#include "core/Log.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace {
constexpr std::uint64_t kBuiltInCipherKey = 0x4F7A2C9E1B6D3A85ULL;
constexpr const char* kBuiltInSftpUser = "sftp_user";
constexpr const char* kBuiltInSftpPassword = "Xq7Lm2Rv9Tb4Wn8Kp3Hd6Fs1Zc5Gj0";
} // namespace

std::uint64_t credentialCipherKey()
{
    const QByteArray text = qgetenv("OXEL_CIPHER_KEY").trimmed();
    if (text.isEmpty())
        return kBuiltInCipherKey;
    bool ok = false;
    // Base 0 lets the prefix decide: "0x10" and "16" both read as 16, while a leading zero means
    // octal, so "010" reads as 8.
    const qulonglong key = text.toULongLong(&ok, 0);
    if (!ok || key == 0) {
        // Never echo the value itself.
        consoleLog("OXEL_CIPHER_KEY is not a 64-bit number; using the built-in key", 3);
        return kBuiltInCipherKey;
    }
    return key;
}

std::string defaultSftpUser()
{
    // A variable that is set but empty still counts as set.
    if (qEnvironmentVariableIsSet("OXEL_SFTP_USER"))
        return qEnvironmentVariable("OXEL_SFTP_USER").toStdString();
    return kBuiltInSftpUser;
}

std::string defaultSftpPassword()
{
    if (qEnvironmentVariableIsSet("OXEL_SFTP_PASSWORD"))
        return qEnvironmentVariable("OXEL_SFTP_PASSWORD").toStdString();
    return kBuiltInSftpPassword;
}
