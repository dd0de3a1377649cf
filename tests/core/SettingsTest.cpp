/*
 * Checks how settings.json is created, read, rewritten and kept from loss. The tests prepare the
 * file through the writers or as raw bytes, then compare the record that readSettings answers with
 * what stands on disk. A missing file is filled with defaults, whereas a damaged one has to stay
 * byte for byte as it was. The environment and the file-size limit belong to the whole process, so
 * what a test sets there must be undone for the tests that follow.
 */
#include "core/CredentialCipher.h"
#include "core/Secrets.h"
#include "core/Settings.h"
#include "tests/support/TestDir.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// A missing file, or one without a JSON object, gives an empty object. Lookups in it read as 0,
// false or "", so a check against one of those values also passes for an absent key.
QJsonObject readJson(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(f.readAll()).object();
}

// A failed ASSERT leaves only this helper; the calling test is marked failed but runs on. The file
// is closed on return, so the bytes can be read back at once.
void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readRaw(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The mask drops the file type and keeps the permission bits. If stat fails, the zeroed struct
// gives 0, which does not match the expected 0600.
unsigned modeOf(const QString& path)
{
    struct stat st{};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

TEST(Settings, MissingFileGetsTheFourteenDefaults)
{
    ScopedWorkDir dir;
    auto s = readSettings();
    ASSERT_TRUE(s);
    const QJsonObject o = readJson(dir.file("settings.json"));
    // QJsonObject answers its keys sorted, so this list must stay in alphabetical order. Comparing
    // the whole list catches an extra key as well as a missing one.
    EXPECT_EQ(o.keys(), (QStringList{"audit_pipeline_move_port", "audit_port", "audit_url", "base_port", "base_url",
                                     "disk_guard_port", "is_demo_mode_on", "is_verbose_mode_on", "mbroker_port",
                                     "proxy_port", "proxy_url", "sftp_password", "sftp_target_path",
                                     "sftp_username"}));
    EXPECT_EQ(o["base_port"].toInt(), 5004);
    EXPECT_EQ(o["mbroker_port"].toInt(), 5672);
    EXPECT_EQ(o["audit_port"].toInt(), 4013);
    EXPECT_EQ(o["audit_pipeline_move_port"].toInt(), 5002);
    EXPECT_EQ(o["disk_guard_port"].toInt(), 4012);
    EXPECT_EQ(o["is_verbose_mode_on"].toBool(), true);
    EXPECT_EQ(o["is_demo_mode_on"].toBool(), false);
    // toBool answers false for an absent key too; isBool proves that the value is there and is a
    // JSON boolean.
    EXPECT_TRUE(o["is_demo_mode_on"].isBool());
    EXPECT_EQ(o["proxy_url"].toString(), "");
    // The SFTP fields are enciphered, not clear text.
    EXPECT_NE(o["sftp_username"].toString(), "sftp_user");
    // Searches the raw bytes, so the password is found under whatever key it might stand.
    EXPECT_FALSE(readRaw(dir.file("settings.json")).contains(QByteArray::fromStdString(defaultSftpPassword())));

    // The record from the same call holds the clear values, though the file it made holds the SFTP
    // fields enciphered.
    EXPECT_EQ(s->base_url, "localhost");
    EXPECT_EQ(s->sftp_target_path, "/home/data/");
    EXPECT_EQ(s->sftp_username, "sftp_user");
    EXPECT_EQ(s->sftp_password, defaultSftpPassword());
    EXPECT_EQ(s->sftp_password.size(), 30u);
    EXPECT_EQ(s->base_port, 5004);
    EXPECT_EQ(s->disk_guard_port, 4012);
    EXPECT_TRUE(s->is_verbose_mode_on);
}

TEST(Settings, FileIsOwnerOnly)
{
    ScopedWorkDir dir;
    ASSERT_TRUE(writeDefaultSettings());
    EXPECT_EQ(modeOf(dir.file("settings.json")), 0600u);
    // Rewriting keeps it owner-only and leaves no temporary file behind.
    AppSettings s = defaultAppSettings();
    s.base_url = "example.org";
    ASSERT_TRUE(writeSettings(s));
    EXPECT_EQ(modeOf(dir.file("settings.json")), 0600u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"settings.json"});
}

// The six ports get different numbers and both flags the opposite of their defaults, so a value
// stored under the wrong key, or a default put in its place, shows up.
TEST(Settings, RoundTripOfEveryField)
{
    ScopedWorkDir dir;
    AppSettings s;
    s.base_url = "srv.example";
    s.base_port = 1;
    s.proxy_url = "proxy";
    s.proxy_port = 2;
    s.mbroker_port = 3;
    // Characters beyond ASCII and a password of 300 bytes have to survive enciphering and
    // deciphering whole.
    s.sftp_target_path = "/data/ü/";
    s.sftp_username = "ünïcode user";
    s.sftp_password = std::string(300, 'p');
    s.audit_url = "audit";
    s.audit_port = 4;
    s.is_demo_mode_on = true;
    s.is_verbose_mode_on = false;
    s.audit_pipeline_move_port = 5;
    s.disk_guard_port = 6;
    ASSERT_TRUE(writeSettings(s));
    auto r = readSettings();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->base_url, s.base_url);
    EXPECT_EQ(r->base_port, 1);
    EXPECT_EQ(r->proxy_url, "proxy");
    EXPECT_EQ(r->proxy_port, 2);
    EXPECT_EQ(r->mbroker_port, 3);
    EXPECT_EQ(r->sftp_target_path, s.sftp_target_path);
    EXPECT_EQ(r->sftp_username, s.sftp_username);
    EXPECT_EQ(r->sftp_password, s.sftp_password);
    EXPECT_EQ(r->audit_url, "audit");
    EXPECT_EQ(r->audit_port, 4);
    EXPECT_TRUE(r->is_demo_mode_on);
    EXPECT_FALSE(r->is_verbose_mode_on);
    EXPECT_EQ(r->audit_pipeline_move_port, 5);
    EXPECT_EQ(r->disk_guard_port, 6);
}

TEST(Settings, MissingDiskGuardPortReads4012AndIsWrittenBack)
{
    ScopedWorkDir dir;
    ASSERT_TRUE(writeDefaultSettings());
    QJsonObject o = readJson(dir.file("settings.json"));
    // Only this key is taken out. The changed base_url and the unknown key would get lost if the
    // write-back started from the defaults or kept just the known fields.
    o.remove("disk_guard_port");
    o.insert("base_url", "kept.example");
    o.insert("unknown_key", "x");
    writeRaw(dir.file("settings.json"), QJsonDocument(o).toJson());

    auto s = readSettings();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->disk_guard_port, 4012);
    const QJsonObject after = readJson(dir.file("settings.json"));
    EXPECT_EQ(after["disk_guard_port"].toInt(), 4012);
    // The old object lacks disk_guard_port, so the loop covers the keys that have to stay. The
    // SFTP fields are compared as stored, so their cipher text must not change either.
    for (const QString& k : o.keys())
        EXPECT_EQ(after[k], o[k]) << k.toStdString();
}

TEST(Settings, InvalidJsonIsNeverOverwritten)
{
    ScopedWorkDir dir;
    const QByteArray garbage = "{ this is not json";
    writeRaw(dir.file("settings.json"), garbage);
    auto s = readSettings();
    ASSERT_TRUE(s);
    // Unusable JSON still answers a record: text fields are empty and base_port is 0, but
    // disk_guard_port gets 4012, as it does when only that key is missing.
    EXPECT_EQ(s->base_url, "");
    EXPECT_EQ(s->base_port, 0);
    EXPECT_EQ(s->sftp_username, "");
    EXPECT_EQ(s->disk_guard_port, 4012);
    EXPECT_EQ(readRaw(dir.file("settings.json")), garbage);

    // A JSON array is not an object either.
    writeRaw(dir.file("settings.json"), "[1,2]");
    ASSERT_TRUE(readSettings());
    EXPECT_EQ(readRaw(dir.file("settings.json")), QByteArray("[1,2]"));
}

TEST(Settings, DamagedFileIsToldApartAndNeverReplaced)
{
    struct Case
    {
        const char* name;
        // QByteArray() is null while QByteArray("") is empty but not null; the loop relies on this
        // to tell a missing file from one of zero bytes.
        QByteArray bytes; // written as settings.json; null: no file
        bool damaged;
    } cases[] = {
        {"missing", QByteArray(), false},
        {"valid", QByteArray("{\"base_url\": \"a.example\"}"), false},
        {"not json", QByteArray("{ this is not json"), true},
        {"cut short", QByteArray("{\"base_url\": \"a.exa"), true},
        {"array", QByteArray("[1,2]"), true},
        {"empty", QByteArray(""), true},
    };
    for (const Case& c : cases) {
        ScopedWorkDir dir;
        if (!c.bytes.isNull())
            writeRaw(dir.file("settings.json"), c.bytes);
        EXPECT_EQ(settingsFileIsDamaged(), c.damaged) << c.name;

        AppSettings s = defaultAppSettings();
        s.base_url = "written.example";
        // Both writers must refuse exactly when the file is damaged. In the other rows the second
        // call replaces what the first wrote, which is why base_url ends as "localhost" and not
        // "written.example".
        EXPECT_EQ(writeSettings(s), !c.damaged) << c.name;
        EXPECT_EQ(writeDefaultSettings(), !c.damaged) << c.name;
        if (c.damaged)
            EXPECT_EQ(readRaw(dir.file("settings.json")), c.bytes) << c.name;
        else
            EXPECT_EQ(readJson(dir.file("settings.json"))["base_url"].toString(), "localhost") << c.name;
    }
}

TEST(Settings, UnreadableFileIsDamaged)
{
    ScopedWorkDir dir;
    // A folder in the file's place cannot be read as a file (root included).
    ASSERT_TRUE(QDir().mkdir("settings.json"));
    EXPECT_TRUE(settingsFileIsDamaged());
    EXPECT_FALSE(writeSettings(defaultAppSettings()));
    EXPECT_TRUE(QFileInfo("settings.json").isDir());
}

TEST(Settings, EmptyFileAnswersNoRecord)
{
    ScopedWorkDir dir;
    writeRaw(dir.file("settings.json"), "");
    // Unlike broken JSON, which gives a record of empty fields, a file of zero bytes gives none,
    // and it is not filled with defaults as a missing file is.
    EXPECT_FALSE(readSettings());
    EXPECT_EQ(readRaw(dir.file("settings.json")), QByteArray());
}

TEST(Settings, ClearTextSftpFieldReadsEmpty)
{
    ScopedWorkDir dir;
    ASSERT_TRUE(writeDefaultSettings());
    QJsonObject o = readJson(dir.file("settings.json"));
    o.insert("sftp_username", "sftp_user");
    o.insert("sftp_target_path", "aGVsbG8gd29ybGQ="); // Base64, but not a cipher text
    writeRaw(dir.file("settings.json"), QJsonDocument(o).toJson());
    auto s = readSettings();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->sftp_username, "");
    EXPECT_EQ(s->sftp_target_path, "");
    // A field that cannot be deciphered reads empty on its own; the password beside it is still
    // read.
    EXPECT_EQ(s->sftp_password, defaultSftpPassword());
}

TEST(Settings, FailedWriteAnswersFalseAndKeepsTheOldFile)
{
    ScopedWorkDir dir;
    ASSERT_TRUE(writeDefaultSettings());
    const QByteArray before = readRaw(dir.file("settings.json"));

    // Even root cannot write past the file-size limit.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    // Only the soft limit is lowered, so the old value can be set again without privileges. The
    // settings need more than 16 bytes, so the write cannot complete.
    tiny.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    AppSettings s = defaultAppSettings();
    s.base_url = "changed.example";
    // The result is kept and the limit restored before the first check, because the reading and
    // reporting below should run under normal limits.
    const bool ok = writeSettings(s);
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(ok);
    EXPECT_EQ(readRaw(dir.file("settings.json")), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"settings.json"});
}

TEST(Settings, EnvironmentGivesKeyAndSftpDefaults)
{
    ScopedWorkDir dir;
    qputenv("OXEL_SFTP_USER", "envuser");
    qputenv("OXEL_SFTP_PASSWORD", "envpass");
    qputenv("OXEL_CIPHER_KEY", "0x1122334455667788");
    ASSERT_TRUE(writeDefaultSettings());
    auto s = readSettings();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->sftp_username, "envuser");
    EXPECT_EQ(s->sftp_password, "envpass");
    EXPECT_EQ(credentialCipherKey(), 0x1122334455667788ULL);

    // Another key cannot read the fields.
    qputenv("OXEL_CIPHER_KEY", "12345");
    // A wrong key is no failure of the whole read: a record comes back, with the field it cannot
    // decipher left empty.
    auto other = readSettings();
    ASSERT_TRUE(other);
    EXPECT_EQ(other->sftp_username, "");

    // Later tests in the same process expect the built-in values, such as "sftp_user".
    qunsetenv("OXEL_SFTP_USER");
    qunsetenv("OXEL_SFTP_PASSWORD");
    qunsetenv("OXEL_CIPHER_KEY");
    EXPECT_EQ(defaultSftpUser(), "sftp_user");
    // The key set before must not linger once the variable is gone.
    EXPECT_NE(credentialCipherKey(), 12345u);
}

TEST(Settings, BuiltInPasswordIsThirtyLettersAndDigits)
{
    // A password from the environment would be answered in place of the built-in one.
    qunsetenv("OXEL_SFTP_PASSWORD");
    const std::string p = defaultSftpPassword();
    ASSERT_EQ(p.size(), 30u);
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold.
    for (char c : p)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
}
