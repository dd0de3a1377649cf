/*
 * Turns the settings record into JSON and back and keeps it in a file of the working folder.
 * Writing goes from the record through toJson to writeSettingsFile, with the three SFTP fields
 * enciphered on the way; readSettings takes the opposite path and may itself write the file. Two
 * updates, the missing disk guard port and the runtime address, change the parsed JSON directly
 * and bypass the record. Failures come back as false or a null pointer, not as exceptions, from
 * writeSettings and readSettings.
 */
#include "core/Settings.h"
#include "core/CredentialCipher.h"
#include "core/DiskWrites.h"
#include "core/Secrets.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <exception>

// No function here reads or assigns this; readSettings hands back a separate record, and
// storeRuntimeAddress changes the file alone.
AppSettings g_settings;

namespace {

QJsonObject toJson(const AppSettings& s)
{
    // readSettings must work with the same key: changing OXEL_CIPHER_KEY does not re-encipher a
    // file already written.
    CredentialCipher cipher(credentialCipherKey());
    QJsonObject o;
    o.insert("base_url", QString::fromStdString(s.base_url));
    o.insert("base_port", s.base_port);
    o.insert("proxy_url", QString::fromStdString(s.proxy_url));
    o.insert("proxy_port", s.proxy_port);
    o.insert("mbroker_port", s.mbroker_port);
    o.insert("sftp_target_path", cipher.encryptToBase64(s.sftp_target_path));
    o.insert("sftp_username", cipher.encryptToBase64(s.sftp_username));
    o.insert("sftp_password", cipher.encryptToBase64(s.sftp_password));
    o.insert("audit_url", QString::fromStdString(s.audit_url));
    o.insert("audit_port", s.audit_port);
    o.insert("is_demo_mode_on", s.is_demo_mode_on);
    o.insert("is_verbose_mode_on", s.is_verbose_mode_on);
    o.insert("audit_pipeline_move_port", s.audit_pipeline_move_port);
    o.insert("disk_guard_port", s.disk_guard_port);
    return o;
}

// A missing key or a value of another type gives an empty text, so a number stored under
// "base_url" reads as "".
std::string textOf(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString().toStdString() : std::string();
}

} // namespace

AppSettings defaultAppSettings()
{
    AppSettings s;
    s.base_url = "localhost";
    s.base_port = 5004;
    s.proxy_url = "";
    s.proxy_port = 0;
    s.mbroker_port = 5672;
    s.sftp_target_path = "/home/data/";
    s.sftp_username = defaultSftpUser();
    s.sftp_password = defaultSftpPassword();
    s.audit_url = "localhost";
    s.audit_port = 4013;
    s.is_demo_mode_on = false;
    s.is_verbose_mode_on = true;
    s.audit_pipeline_move_port = 5002;
    s.disk_guard_port = kDefaultDiskGuardPort;
    return s;
}

QByteArray readSettingsFile()
{
    QFile f(QString::fromLatin1(kSettingsFile));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeSettingsFile(const QByteArray& bytes)
{
    // Temporary file (owner-only) then rename: a failed write keeps the old
    // file whole.
    return replaceFile(QString::fromLatin1(kSettingsFile), bytes, true) == 0;
}

// A missing file counts as success, as there is nothing to restrict.
bool restrictSettingsFile()
{
    const QString path = QString::fromLatin1(kSettingsFile);
    if (!QFile::exists(path))
        return true;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool settingsFileIsDamaged()
{
    QFile f(QString::fromLatin1(kSettingsFile));
    if (!f.exists())
        return false;
    if (!f.open(QIODevice::ReadOnly))
        return true;
    // An empty file is a parse error, and a top-level array parses but is no object; both count as
    // damaged.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    return error.error != QJsonParseError::NoError || !doc.isObject();
}

bool writeSettings(AppSettings settings)
{
    // A damaged file may still hold what the user wants back: leave it.
    if (settingsFileIsDamaged())
        return false;
    try {
        const QJsonDocument doc(toJson(settings));
        return writeSettingsFile(doc.toJson(QJsonDocument::Indented));
    } catch (...) {
        return false;
    }
}

bool writeDefaultSettings()
{
    return writeSettings(defaultAppSettings());
}

std::unique_ptr<AppSettings> readSettings()
{
    try {
        // The result can be ignored: if the defaults cannot be written, the read below finds no
        // bytes and the answer is null.
        if (!QFile::exists(QString::fromLatin1(kSettingsFile)))
            writeDefaultSettings();

        const QByteArray bytes = readSettingsFile();
        if (bytes.isEmpty())
            return nullptr;

        CredentialCipher cipher(credentialCipherKey());
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        const bool isObject = error.error == QJsonParseError::NoError && doc.isObject();
        // Without a valid object this is empty, so the plain texts read as "", the numbers as 0
        // and the switches as false; a record is still returned.
        QJsonObject o = doc.object();

        auto s = std::make_unique<AppSettings>();
        s->base_url = textOf(o, "base_url");
        s->base_port = o.value("base_port").toInt();
        s->proxy_url = textOf(o, "proxy_url");
        s->proxy_port = o.value("proxy_port").toInt();
        s->mbroker_port = o.value("mbroker_port").toInt();
        s->sftp_target_path = cipher.decryptFromBase64(o.value("sftp_target_path").toString());
        s->sftp_username = cipher.decryptFromBase64(o.value("sftp_username").toString());
        s->sftp_password = cipher.decryptFromBase64(o.value("sftp_password").toString());
        s->audit_url = textOf(o, "audit_url");
        s->audit_port = o.value("audit_port").toInt();
        s->is_demo_mode_on = o.value("is_demo_mode_on").toBool();
        s->is_verbose_mode_on = o.value("is_verbose_mode_on").toBool();
        s->audit_pipeline_move_port = o.value("audit_pipeline_move_port").toInt();

        // Only an absent key gets the default. A present value that is no number, such as the text
        // "4012", reads as 0 and is not replaced.
        if (o.contains("disk_guard_port")) {
            s->disk_guard_port = o.value("disk_guard_port").toInt();
        } else {
            s->disk_guard_port = kDefaultDiskGuardPort;
            if (isObject) {
                // The port goes into the parsed object, not through toJson, so the SFTP texts stay
                // enciphered as read and keys unknown to AppSettings survive.
                o.insert("disk_guard_port", kDefaultDiskGuardPort);
                writeSettingsFile(QJsonDocument(o).toJson(QJsonDocument::Indented));
            }
        }
        return s;
    } catch (...) {
        return nullptr;
    }
}

bool storeRuntimeAddress(const std::string& host, int port)
{
    if (settingsFileIsDamaged())
        return false;
    // A missing file passes the check above but yields no bytes here, hence no object: the answer
    // is false and no file is created.
    const QJsonDocument doc = QJsonDocument::fromJson(readSettingsFile());
    if (!doc.isObject())
        return false;
    QJsonObject o = doc.object();
    o.insert("audit_url", QString::fromStdString(host));
    o.insert("audit_port", port);
    return writeSettingsFile(QJsonDocument(o).toJson(QJsonDocument::Indented));
}
