/*
 * Checks the stored server URLs and the single remembered login against a real local database in a
 * scratch directory. SetUp opens the database and TearDown closes it, and both unset
 * OXEL_LOGIN_CIPHER_KEY, because the environment belongs to the whole process and a leftover key
 * would change how the next test enciphers. Results are read mostly through the row functions; raw
 * SQL is used where the stored form itself matters.
 */
#include "core/CredentialCipher.h"
#include "core/Secrets.h"
#include "storage/Database.h"
#include "storage/LoginRows.h"
#include "storage/Schema.h"
#include "tests/support/TestDir.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

class LoginRowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qunsetenv("OXEL_LOGIN_CIPHER_KEY");
        initializeLocalDatabase();
    }
    void TearDown() override
    {
        qunsetenv("OXEL_LOGIN_CIPHER_KEY");
        closeLocalDatabase();
    }
    // Reads the column as stored, bypassing the deciphering in selectLoginInfo. The lock is held
    // until the text has been copied into the returned string.
    static std::string storedPassword()
    {
        LocalDbLock lock;
        return localDatabase().execAndGet("SELECT password FROM login_info").getString();
    }
    // As a member it exists before SetUp opens the database and goes away only after TearDown has
    // closed it.
    ScopedWorkDir dir;
};

} // namespace

TEST_F(LoginRowsTest, ServerUrlsMostRecentFirstOneRowEach)
{
    EXPECT_TRUE(selectServerUrls().empty());
    touchServerUrl("https://a.example:1");
    // The pauses keep successive touches milliseconds apart, so the expected order never depends
    // on two touches at the same instant.
    QTest::qWait(3);
    touchServerUrl("https://b.example:2");
    QTest::qWait(3);
    touchServerUrl("https://c.example:3");
    EXPECT_EQ(selectServerUrls(),
              (std::vector<std::string>{"https://c.example:3", "https://b.example:2", "https://a.example:1"}));
    QTest::qWait(3);
    // Touching a known URL moves it to the front and adds no row: the count stays 3.
    touchServerUrl("https://a.example:1");
    EXPECT_EQ(selectServerUrls(),
              (std::vector<std::string>{"https://a.example:1", "https://c.example:3", "https://b.example:2"}));
    EXPECT_EQ(selectCount("SELECT count(*) FROM server_urls"), 3);

    // Exactly that text: no pattern, no case folding.
    deleteServerUrl("https://C.example:3");
    // Under LIKE this would match all three rows.
    deleteServerUrl("%");
    EXPECT_EQ(selectServerUrls().size(), 3u);
    deleteServerUrl("https://c.example:3");
    EXPECT_EQ(selectServerUrls(), (std::vector<std::string>{"https://a.example:1", "https://b.example:2"}));

    // Quotes and the like are values, never SQL.
    const std::string odd = "https://x.example:1/'); DROP TABLE server_urls; --";
    touchServerUrl(odd);
    EXPECT_EQ(selectServerUrls().front(), odd);
}

TEST_F(LoginRowsTest, RowFunctionsWithoutADatabaseCarryOn)
{
    closeLocalDatabase();
    ScopedWorkDir empty; // no local.db here
    EXPECT_TRUE(selectServerUrls().empty());
    touchServerUrl("https://a.example:1");
    deleteServerUrl("https://a.example:1");
    EXPECT_FALSE(countLoginInfo());
    EXPECT_TRUE(selectLoginInfo().username.empty());
    EXPECT_EQ(saveLoginInfo("bob", "pw"), 0);
    deleteLoginInfo();
    EXPECT_EQ(selectCount("SELECT count(*) FROM nowhere"), 0);
    // Closes before the scratch directory goes out of scope; TearDown then closes once more, so a
    // repeated close has to be harmless.
    closeLocalDatabase();
}

TEST_F(LoginRowsTest, LoginInfoInsertsOnceThenUpdates)
{
    EXPECT_FALSE(countLoginInfo());
    EXPECT_TRUE(selectLoginInfo().username.empty());
    EXPECT_GT(saveLoginInfo("alice", "pässwörd"), 0);
    EXPECT_TRUE(countLoginInfo());
    LoginInfo info = selectLoginInfo();
    EXPECT_EQ(info.username, "alice");
    EXPECT_EQ(info.password, "pässwörd");
    // Enciphered as Base64 of the cipher text, with the settings key by default.
    const std::string stored = storedPassword();
    EXPECT_EQ(stored.find("pässwörd"), std::string::npos);
    EXPECT_EQ(CredentialCipher(credentialCipherKey()).decryptFromBase64(QString::fromStdString(stored)), "pässwörd");

    // Overwriting answers exactly 1, while the first save only has to be positive.
    EXPECT_EQ(saveLoginInfo("bob", "other"), 1);
    EXPECT_EQ(selectCount("SELECT count(*) FROM login_info"), 1);
    info = selectLoginInfo();
    EXPECT_EQ(info.username, "bob");
    EXPECT_EQ(info.password, "other");

    deleteLoginInfo();
    EXPECT_FALSE(countLoginInfo());
}

TEST_F(LoginRowsTest, TheLoginKeyCanBeSetApart)
{
    EXPECT_EQ(rememberedLoginKey(), credentialCipherKey());
    qputenv("OXEL_LOGIN_CIPHER_KEY", "0x1122334455667788");
    EXPECT_EQ(rememberedLoginKey(), 0x1122334455667788ULL);
    saveLoginInfo("alice", "pw");
    EXPECT_EQ(selectLoginInfo().password, "pw");
    EXPECT_EQ(CredentialCipher(0x1122334455667788ULL).decryptFromBase64(QString::fromStdString(storedPassword())),
              "pw");
    // Under another key the password cannot be read and arrives empty.
    qputenv("OXEL_LOGIN_CIPHER_KEY", "12345");
    // Only the variable changed, not the row, so the key must be looked up per call rather than
    // cached.
    EXPECT_EQ(selectLoginInfo().username, "alice");
    EXPECT_TRUE(selectLoginInfo().password.empty());
    // Text that is no number falls back to the same key as an unset variable.
    qputenv("OXEL_LOGIN_CIPHER_KEY", "not a number");
    EXPECT_EQ(rememberedLoginKey(), credentialCipherKey());
}
