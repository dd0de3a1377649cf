#include "datasets/formats/DatasetPaths.h"
#include "core/SafePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace ImportExport {

namespace {

QStringList splitParts(const QString& path)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    return path.split(separators, Qt::SkipEmptyParts);
}

} // namespace

QString safeFileName(const QString& name)
{
    const int cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString last = cut >= 0 ? name.mid(cut + 1) : name;
    if (!isSafeFileNameComponent(last))
        return QString();
    return last;
}

bool isAbsoluteDatasetPath(const QString& path)
{
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
        return true;
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter();
}

DatasetFile locateInsideFolder(const QString& folder, const QString& relativePath, QString& path)
{
    path.clear();
    if (relativePath.isEmpty() || isAbsoluteDatasetPath(relativePath))
        return DatasetFile::Refused;
    QStringList kept;
    for (const QString& part : splitParts(relativePath)) {
        if (part == QLatin1String(".."))
            return DatasetFile::Refused;
        if (part != QLatin1String("."))
            kept << part;
    }
    if (kept.isEmpty())
        return DatasetFile::Refused;
    const QString candidate = QDir(folder).filePath(kept.join(QLatin1Char('/')));
    const QFileInfo info(candidate);
    if (!info.exists() || !info.isFile())
        return DatasetFile::Missing;
    if (!pathLiesInside(candidate, folder))
        return DatasetFile::LinkOutside;
    path = candidate;
    return DatasetFile::Found;
}

bool leadsOutside(const QString& entryPath, const QString& root)
{
    return QFileInfo::exists(entryPath) && !pathLiesInside(entryPath, root);
}

QString outputPathInside(const QString& folder, const QString& fileName)
{
    // One plain component joined to the folder names an entry directly in it;
    // writers replace such an entry, a link included, and never write through it.
    if (!isSafeFileNameComponent(fileName) || folder.isEmpty())
        return QString();
    return QDir(folder).filePath(fileName);
}

QString claimOutputName(QSet<QString>& taken, const QString& fileName, int maxBytes)
{
    QString candidate = shortenedFileNameComponent(fileName, maxBytes);
    for (int n = 2; taken.contains(candidate); ++n)
        candidate = shortenedFileNameComponent(fileName, maxBytes, QStringLiteral("_%1").arg(n));
    taken.insert(candidate);
    return candidate;
}

QString withoutExtension(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? fileName.left(dot) : fileName;
}

QString extensionOf(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? fileName.mid(dot + 1) : fileName;
}

QStringList imageFilesOfFolder(const QString& folder)
{
    static const QStringList filters{"*.png", "*.jpg", "*.jpeg", "*.bmp", "*.tif", "*.tiff"};
    return QDir(folder).entryList(filters, QDir::Files | QDir::NoDotAndDotDot,
                                  QDir::Name | QDir::IgnoreCase);
}

} // namespace ImportExport
