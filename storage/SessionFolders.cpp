/*
 * Builds the folder paths of the session tree from row ids, and copies into, creates and deletes
 * folders on disk. The paths built here start with "./", so they follow the process's working
 * folder. removeDirectory deletes whatever existing path it is given; removeSessionTreeFolder puts
 * a location check in front of it.
 */
#include "storage/SessionFolders.h"
#include "core/SafePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

std::string sessionFolderPath(int sessionId)
{
    return "./sessions/ses_" + std::to_string(sessionId);
}

std::string imagesetFolderPath(int sessionId, int imagesetId)
{
    return sessionFolderPath(sessionId) + "/ist_" + std::to_string(imagesetId);
}

bool copyFileToFolder(const std::string& fileName, const std::string& sourcePath,
                      const std::string& destinationFolder)
{
    // Checked before the path is joined, since a separator or ".." in the name could lead out of
    // destinationFolder.
    if (!isSafeFileNameComponent(fileName))
        return false;
    const QString source = QString::fromStdString(sourcePath);
    if (sourcePath.empty() || !QFileInfo::exists(source))
        return false;
    const QString target = QString::fromStdString(destinationFolder + fileName);
    return QFile::copy(source, target);
}

bool removeDirectory(const std::string& folderPath)
{
    QDir dir(QString::fromStdString(folderPath));
    if (folderPath.empty() || !dir.exists())
        return false;
    dir.removeRecursively();
    return true;
}

std::string parentFolderName(const std::string& filePath)
{
    // For "/data/ist_7/a.png" the folder is "/data/ist_7" and its last part "ist_7".
    const QString folder = QFileInfo(QString::fromStdString(filePath)).absolutePath();
    const QStringList parts = folder.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    return parts.isEmpty() ? std::string() : parts.last().toStdString();
}

void ensureSessionsFolder()
{
    const QString root = sessionsRootFolder();
    if (!QFileInfo::exists(root))
        QDir().mkdir(root);
}

bool removeSessionTreeFolder(const std::string& folderPath)
{
    if (!pathLiesUnderSessions(folderPath))
        return false;
    return removeDirectory(folderPath);
}
