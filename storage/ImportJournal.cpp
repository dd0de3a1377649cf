#include "storage/ImportJournal.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUuid>

#include <memory>

#include "core/SafePaths.h"
#include "storage/ImagesetRows.h"
#include "storage/RowAccess.h"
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

} // namespace

ImportJournal::ImportJournal()
    : m_path(QDir(journalFolder()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".json"))
{
}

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

bool ImportJournal::recordSessionName(const std::string& name)
{
    m_entry.insert(QStringLiteral("session_name"), QString::fromStdString(name));
    return write();
}

bool ImportJournal::recordSessionKey(const std::string& key)
{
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
    QFile::remove(m_path);
    m_entry = QJsonObject();
    QDir().rmdir(journalFolder()); // only when no other import runs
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
        const std::string sessionKey = entry.value(QStringLiteral("session_key")).toString().toStdString();
        const std::string sessionName = entry.value(QStringLiteral("session_name")).toString().toStdString();
        std::unique_ptr<SessionRecord> session;
        if (!sessionKey.empty()) {
            session.reset(selectSessionByKey(sessionKey));
        } else if (!sessionName.empty()) {
            // Made under its name just before the crash, before its key was
            // written down: the name was free when it was chosen.
            for (auto& s : rowaccess::owned(selectSessionsByColumn("id")))
                if (!session && s->name == sessionName)
                    session = std::move(s);
        }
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
