/*
 * Keeps two things between runs: the server URLs that were used, and a login whose password is
 * stored enciphered. The readers catch database errors, log them and answer what they have or an
 * empty value, while the writers pass their SQL straight to the runner. Saving and loading each
 * build a cipher from the key that rememberedLoginKey() finds at that moment, so a password reads
 * back only while that key stays the same.
 */
#include "storage/LoginRows.h"

#include "core/CredentialCipher.h"
#include "core/Log.h"
#include "core/Secrets.h"
#include "storage/Database.h"
#include "storage/RowAccess.h"

#include <QByteArray>
#include <QtGlobal>

using namespace rowaccess;

namespace {

void printError(const std::exception& e)
{
    consoleLog(e.what(), 3);
}

CredentialCipher loginCipher()
{
    return CredentialCipher(rememberedLoginKey());
}

} // namespace

std::vector<std::string> selectServerUrls()
{
    std::vector<std::string> urls;
    try {
        forEachRow("SELECT url FROM server_urls ORDER BY last_used DESC, id DESC", {},
                   [&](SQLite::Statement& st) { urls.push_back(columnText(st, 0)); });
    } catch (const std::exception& e) {
        printError(e);
    }
    return urls;
}

void touchServerUrl(const std::string& url)
{
    // Milliseconds, so two URLs used within one second keep their order.
    execSql("INSERT OR IGNORE INTO server_urls(url, last_used) VALUES (?, strftime('%Y-%m-%d %H:%M:%f', 'now'))",
            {url});
    // An ignored insert leaves the old stamp in place, so this update is what moves a known URL to
    // the front of selectServerUrls().
    execSql("UPDATE server_urls SET last_used = strftime('%Y-%m-%d %H:%M:%f', 'now') WHERE url = ?", {url});
}

void deleteServerUrl(const std::string& url)
{
    execSql("DELETE FROM server_urls WHERE url = ?", {url});
}

// The text runs as it is, with no bound values, so it must not be built from user input.
int selectCount(const std::string& sql)
{
    int count = 0;
    try {
        forEachRow(sql.c_str(), {}, [&](SQLite::Statement& st) { count = columnInt(st, 0); });
    } catch (const std::exception& e) {
        printError(e);
        return 0;
    }
    return count;
}

std::uint64_t rememberedLoginKey()
{
    const QByteArray text = qgetenv("OXEL_LOGIN_CIPHER_KEY").trimmed();
    if (!text.isEmpty()) {
        bool ok = false;
        // Base 0 lets the prefix choose the notation: "0x10" and "16" both give 16, while a
        // leading 0 means octal, so "010" gives 8.
        const qulonglong key = text.toULongLong(&ok, 0);
        if (ok && key != 0)
            return key;
        // Never echo the value itself.
        consoleLog("OXEL_LOGIN_CIPHER_KEY is not a 64-bit number; using the settings key", 3);
    }
    return credentialCipherKey();
}

bool countLoginInfo()
{
    return selectCount("SELECT count(*) FROM login_info") > 0;
}

LoginInfo selectLoginInfo()
{
    LoginInfo info;
    std::string stored;
    try {
        bool first = true;
        forEachRow("SELECT id, username, password FROM login_info ORDER BY id ASC", {}, [&](SQLite::Statement& st) {
            // Later rows are passed over, so the row with the lowest id wins.
            if (!first)
                return;
            first = false;
            info.id = columnInt(st, 0);
            info.username = columnText(st, 1);
            stored = columnText(st, 2);
        });
    } catch (const std::exception& e) {
        printError(e);
        return LoginInfo{};
    }
    // An empty stored text never reaches the cipher. When deciphering fails only the password is
    // emptied; the id and username are still answered.
    if (!stored.empty()) {
        CredentialCipher cipher = loginCipher();
        info.password = cipher.decryptFromBase64(QString::fromLatin1(stored.c_str()));
        if (cipher.lastError() != CredentialCipher::ErrorNoError)
            info.password.clear();
    }
    return info;
}

std::int64_t saveLoginInfo(const std::string& username, const std::string& password)
{
    CredentialCipher cipher = loginCipher();
    const std::string stored = cipher.encryptToBase64(password).toStdString();
    if (countLoginInfo())
        return execSql("UPDATE login_info SET username = ?, password = ?", {username, stored});
    return execInsertSql("INSERT INTO login_info(username, password) VALUES (?, ?)", {username, stored});
}

void deleteLoginInfo()
{
    execSql("DELETE FROM login_info");
}
