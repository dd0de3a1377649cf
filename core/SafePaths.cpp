/*
 * Tests whether a name can stand as one path component, cuts names to a byte limit and tells
 * whether a path lies inside a folder. Lengths are counted in UTF-8 bytes, not in QChars, and
 * thumbnail names are built on the same shortening. The folder test resolves both paths in the
 * same way and then compares them as text; a path that cannot be resolved counts as outside. The
 * sessions folder is worked out from the current directory on each call, so changing that
 * directory changes the answers.
 */
#include "core/SafePaths.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QStringList>

bool isSafeFileNameComponent(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        // A separator would make the name reach into another folder, and a NUL would end it early
        // in a system call.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0)
            return false;
    }
    return true;
}

bool isSafeFileNameComponent(const std::string& name)
{
    // A NUL inside the std::string would be cut by fromUtf8's length form, so
    // test for it on the raw bytes first.
    if (name.find('\0') != std::string::npos)
        return false;
    return isSafeFileNameComponent(QString::fromStdString(name));
}

QString truncatedToUtf8Bytes(const QString& name, int maxBytes)
{
    int bytes = 0;
    int end = 0;
    while (end < name.size()) {
        // A character beyond U+FFFF takes two QChars and four bytes; it is kept or dropped whole,
        // so the cut leaves no half of a pair.
        const bool pair = name.at(end).isHighSurrogate() && end + 1 < name.size() && name.at(end + 1).isLowSurrogate();
        const uint code = pair ? QChar::surrogateToUcs4(name.at(end), name.at(end + 1)) : name.at(end).unicode();
        const int size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        // With maxBytes 4, "aéb€" counts 1, 3 and 4 bytes; the euro sign would make 7, so "aéb" is
        // left.
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        end += pair ? 2 : 1;
    }
    return name.left(end);
}

QString shortenedFileNameComponent(const QString& name, int maxBytes, const QString& beforeExtension)
{
    // A dot at index 0 starts a hidden name such as ".profile", which is all stem and has no
    // extension.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    QString stem = dot > 0 ? name.left(dot) : name;
    QString extension = dot > 0 ? name.mid(dot) : QString();
    if (name.toUtf8().size() + beforeExtension.toUtf8().size() <= maxBytes)
        return stem + beforeExtension + extension;
    // An extension of more than a quarter of the limit is cut like the rest of the name: with
    // maxBytes 40, one of 11 bytes, dot included, is not kept whole.
    if (extension.isEmpty() || extension.toUtf8().size() > maxBytes / 4) {
        stem = name;
        extension.clear();
    }
    // With maxBytes 20, thirty letters and ".png", and "_2" to go before the extension, room is 20
    // - 2 - 4 = 14 bytes of stem, and the result fills the 20 exactly.
    const int room = maxBytes - beforeExtension.toUtf8().size() - extension.toUtf8().size();
    return truncatedToUtf8Bytes(stem, std::max(0, room)) + beforeExtension + extension;
}

QString thumbnailFileName(const QString& imageName)
{
    const QString prefix = QStringLiteral("th_");
    const int room = kMaxFileNameBytes - prefix.toUtf8().size();
    // Each step cuts the stem shorter, so the name soon differs.
    for (int cut = room; cut > 0; --cut) {
        // A picture whose name repeats "th_" up to the byte limit gets its own name back from the
        // first cut; the thumbnail must not bear it, so one byte less is tried.
        const QString name = prefix + shortenedFileNameComponent(imageName, cut);
        if (name != imageName)
            return name;
    }
    return prefix;
}

std::string thumbnailFileName(const std::string& imageName)
{
    return thumbnailFileName(QString::fromStdString(imageName)).toStdString();
}

namespace {

// Canonical form of a path that may not exist yet: the longest existing
// ancestor is resolved (links included), the rest is appended as written.
// Empty when the path holds a ".." component, which could climb out of an
// ancestor after links are resolved.
QString canonicalPathAllowingMissing(const QString& path)
{
    const QString absolute = QDir::fromNativeSeparators(QDir::current().absoluteFilePath(path));
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList kept;
    for (const QString& part : parts) {
        if (part == QLatin1String(".."))
            return QString();
        if (part != QLatin1String("."))
            kept << part;
    }
    QStringList rest;
    // Where /a/link leads to /b, "/a/link/new/x.png" moves "x.png" and then "new" to the front of
    // rest, finds /a/link, and gives "/b/new/x.png". The loop ends at the root at the latest, when
    // kept is empty.
    while (true) {
        const QString candidate = QLatin1Char('/') + kept.join(QLatin1Char('/'));
        const QFileInfo info(candidate);
        if (info.exists() || kept.isEmpty()) {
            QString base = kept.isEmpty() ? QStringLiteral("/") : info.canonicalFilePath();
            if (base.isEmpty())
                return QString();
            for (const QString& part : rest) {
                if (!base.endsWith(QLatin1Char('/')))
                    base += QLatin1Char('/');
                base += part;
            }
            return base;
        }
        rest.prepend(kept.takeLast());
    }
}

} // namespace

bool pathLiesInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString target = canonicalPathAllowingMissing(path);
    QString root = canonicalPathAllowingMissing(folder);
    if (target.isEmpty() || root.isEmpty())
        return false;
    // The closing slash keeps "/data/sessions2/x" from passing as inside "/data/sessions".
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    // The folder itself is not inside itself. The prefix test settles that for ordinary folders;
    // the size test is needed for "/", where path and root are equal.
    return target.startsWith(root) && target.size() > root.size();
}

QString sessionsRootFolder()
{
    return QDir::current().absoluteFilePath(QStringLiteral("sessions"));
}

bool pathLiesUnderSessions(const QString& path)
{
    return pathLiesInside(path, sessionsRootFolder());
}

bool pathLiesUnderSessions(const std::string& path)
{
    // System calls stop at a NUL, so the path tested here would not be the one they use.
    if (path.find('\0') != std::string::npos)
        return false;
    return pathLiesUnderSessions(QString::fromStdString(path));
}
