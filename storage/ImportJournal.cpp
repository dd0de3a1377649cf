#include "storage/ImportJournal.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUuid>

#include <cerrno>
#include <map>
#include <memory>
#include <sys/stat.h>

#include "core/KillPoint.h"
#include "core/SafePaths.h"
#include "storage/ImagesetRows.h"
#include "storage/SessionRows.h"

namespace {

const char* const kFolder = "imports_pending";

QString journalFolder()
{
    return QDir::current().filePath(QLatin1String(kFolder));
}

// A scratch folder named in a journal: only ever a folder inside the
// working folder, never the working folder itself or the store's tree.
bool removableScratchFolder(const QString& path)
{
    const QString work = QDir::currentPath();
    const QString clean = QDir::cleanPath(QDir(work).absoluteFilePath(path));
    if (clean == QDir::cleanPath(work) || !pathLiesInside(clean, work))
        return false;
    const QString top = QDir(work).relativeFilePath(clean).section(QLatin1Char('/'), 0, 0);
    return top != QLatin1String("sessions") && top != QLatin1String(kFolder) && !top.isEmpty();
}

// Journals handed from one job to the next, by their folder.
struct HandedOver
{
    QString path;
    QJsonObject entry;
};
QMutex g_handedOverMutex;
std::map<QString, HandedOver> g_handedOver;

QString folderKey(const QString& folder)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(folder));
}

} // namespace

ImportJournal::ImportJournal()
    : m_path(QDir(journalFolder()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".json"))
{
}

ImportJournal::ImportJournal(const QString& path, const QJsonObject& entry) : m_path(path), m_entry(entry) {}

bool ImportJournal::write()
{
    if (!QDir().mkpath(journalFolder()))
        return false;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(m_entry).toJson(QJsonDocument::Compact));
    return file.commit();
}

bool ImportJournal::recordFolder(const QString& path)
{
    m_entry.insert(QStringLiteral("folder"), path);
    return write();
}

bool ImportJournal::recordSession(const std::string& name, const std::string& key)
{
    m_entry.insert(QStringLiteral("session_name"), QString::fromStdString(name));
    m_entry.insert(QStringLiteral("session_key"), QString::fromStdString(key));
    return write();
}

bool ImportJournal::recordImagesetKey(const std::string& key)
{
    QJsonArray keys = m_entry.value(QStringLiteral("imageset_keys")).toArray();
    keys.append(QString::fromStdString(key));
    m_entry.insert(QStringLiteral("imageset_keys"), keys);
    return write();
}

void ImportJournal::finish()
{
    if (m_path.isEmpty())
        return;
    QFile::remove(m_path);
    m_path.clear();
    m_entry = QJsonObject();
    QDir().rmdir(journalFolder()); // only when no other import runs
    testKillPoint("import-note-cleared");
}

void ImportJournal::handOver()
{
    const QString folder = m_entry.value(QStringLiteral("folder")).toString();
    if (m_path.isEmpty() || folder.isEmpty())
        return;
    QMutexLocker lock(&g_handedOverMutex);
    g_handedOver[folderKey(folder)] = HandedOver{m_path, m_entry};
    m_path.clear();
    m_entry = QJsonObject();
}

std::unique_ptr<ImportJournal> ImportJournal::takeOver(const QString& folder)
{
    QMutexLocker lock(&g_handedOverMutex);
    const auto found = g_handedOver.find(folderKey(folder));
    if (found == g_handedOver.end())
        return nullptr;
    std::unique_ptr<ImportJournal> journal(new ImportJournal(found->second.path, found->second.entry));
    g_handedOver.erase(found);
    return journal;
}

ImportScratchFolder::ImportScratchFolder(ImportJournal& journal, const QString& templatePath)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QString stem = templatePath.endsWith(QLatin1String("XXXXXX")) ? templatePath.chopped(6) : templatePath;
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString candidate = stem;
        for (int i = 0; i < 6; ++i)
            candidate += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))]);
        if (QFileInfo::exists(candidate))
            continue;
        if (!journal.recordFolder(candidate)) {
            m_error = QStringLiteral("the import journal could not be written");
            return;
        }
        if (::mkdir(QFile::encodeName(candidate).constData(), 0700) == 0) {
            m_path = candidate;
            testKillPoint("scratch-folder-made");
            return;
        }
        if (errno != EEXIST) {
            m_error = qt_error_string(errno);
            return;
        }
    }
    m_error = QStringLiteral("no free folder name");
}

ImportScratchFolder::~ImportScratchFolder()
{
    if (m_autoRemove)
        remove();
}

bool ImportScratchFolder::remove()
{
    if (m_path.isEmpty())
        return true;
    const bool removed = QDir(m_path).removeRecursively();
    if (removed)
        m_path.clear();
    return removed;
}

int recoverInterruptedImports()
{
    const QDir folder(journalFolder());
    if (!folder.exists())
        return 0;
    int found = 0;
    for (const QFileInfo& info : folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        ++found;
        QFile file(info.filePath());
        const QJsonObject entry =
            file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
        file.close();
        bool cleared = true;
        // By its key only: a session of the same name may be the user's own.
        const std::string sessionKey = entry.value(QStringLiteral("session_key")).toString().toStdString();
        std::unique_ptr<SessionRecord> session(sessionKey.empty() ? nullptr : selectSessionByKey(sessionKey));
        if (session) {
            qDebug() << "Removing the session of an interrupted import:" << QString::fromStdString(session->name);
            cleared = deleteSessionById(session->id) && cleared;
        }
        // "imageset_key" is the single key that entries of older builds hold.
        QJsonArray imagesetKeys = entry.value(QStringLiteral("imageset_keys")).toArray();
        if (entry.contains(QStringLiteral("imageset_key")))
            imagesetKeys.append(entry.value(QStringLiteral("imageset_key")));
        for (const QJsonValue& value : imagesetKeys) {
            const std::string imagesetKey = value.toString().toStdString();
            if (imagesetKey.empty())
                continue;
            std::unique_ptr<ImagesetRecord> imageset(selectImagesetByKey(imagesetKey));
            if (imageset) {
                qDebug() << "Removing the imageset of an interrupted import:" << QString::fromStdString(imageset->name);
                cleared = deleteImagesetByKey(imagesetKey, true) && cleared;
            }
        }
        const QString scratch = entry.value(QStringLiteral("folder")).toString();
        if (!scratch.isEmpty() && removableScratchFolder(scratch) && QFileInfo(scratch).isDir())
            cleared = QDir(scratch).removeRecursively() && cleared;
        // An entry whose clean-up failed stays for the next start.
        if (cleared)
            QFile::remove(info.filePath());
    }
    QDir().rmdir(journalFolder());
    return found;
}
