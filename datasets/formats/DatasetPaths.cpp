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

QString fileInsideFolder(const QString& folder, const QString& relativePath)
{
    if (relativePath.isEmpty() || isAbsoluteDatasetPath(relativePath))
        return QString();
    QStringList kept;
    for (const QString& part : splitParts(relativePath)) {
        if (part == QLatin1String(".."))
            return QString();
        if (part != QLatin1String("."))
            kept << part;
    }
    if (kept.isEmpty())
        return QString();
    const QString path = QDir(folder).filePath(kept.join(QLatin1Char('/')));
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || !pathLiesInside(path, folder))
        return QString();
    return path;
}

QString outputPathInside(const QString& folder, const QString& fileName)
{
    if (!isSafeFileNameComponent(fileName))
        return QString();
    const QString path = QDir(folder).filePath(fileName);
    return pathLiesInside(path, folder) ? path : QString();
}

QString claimOutputName(QSet<QString>& taken, const QString& fileName)
{
    QString candidate = fileName;
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    for (int n = 2; taken.contains(candidate); ++n) {
        const QString suffix = QStringLiteral("_%1").arg(n);
        candidate = dot > 0 ? fileName.left(dot) + suffix + fileName.mid(dot) : fileName + suffix;
    }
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
