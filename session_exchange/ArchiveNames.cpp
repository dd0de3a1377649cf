/*
 * Shortens names to a limit counted in UTF-8 bytes, cutting the stem before the extension, and
 * numbers a name that is already taken.
 */
#include "session_exchange/ArchiveNames.h"

#include <algorithm>

namespace ImportExport {

namespace {

// Longer tails after a dot are no extension worth keeping whole.
constexpr int kMaxExtensionChars = 16;

int utf8Bytes(const QString& text)
{
    return text.toUtf8().size();
}

// Stem and extension (with its dot, or empty).
QString extensionOf(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot gives -1 and a leading dot 0, so ".profile" counts as all stem. The length includes
    // the dot.
    if (dot <= 0 || name.size() - dot > kMaxExtensionChars)
        return QString();
    return name.mid(dot);
}

QString fitWithSuffix(const QString& name, const QString& suffix, int maxBytes)
{
    QString extension = extensionOf(name);
    QString stem = name.left(name.size() - extension.size());
    // With 255 bytes, "_2" and ".png" leave 249 for the stem.
    int room = maxBytes - utf8Bytes(suffix + extension);
    // No byte is left for the stem, so the extension loses its protection and the whole name is
    // cut as one.
    if (room < 1) {
        stem = name;
        extension.clear();
        room = maxBytes - utf8Bytes(suffix);
    }
    return truncatedToUtf8Bytes(stem, std::max(0, room)) + suffix + extension;
}

} // namespace

QString fitFileName(const QString& name, int maxBytes)
{
    if (utf8Bytes(name) <= maxBytes)
        return name;
    return fitWithSuffix(name, QString(), maxBytes);
}

QString claimFittingName(QSet<QString>& taken, const QString& name, int maxBytes)
{
    QString candidate = fitFileName(name, maxBytes);
    // Each try starts from the original name, so suffixes do not pile up: "a_2.png", then
    // "a_3.png".
    for (int n = 2; taken.contains(candidate); ++n)
        candidate = fitWithSuffix(name, QStringLiteral("_%1").arg(n), maxBytes);
    taken.insert(candidate);
    return candidate;
}

} // namespace ImportExport
