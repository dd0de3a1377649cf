#pragma once
#include <QSet>
#include <QString>
#include <QStringList>

#include <limits>

namespace ImportExport {

// The last component of a name that came from a dataset file or from the
// store ("/" and "\" both separate). Empty when that component is "", "."
// or "..": such a name is refused.
QString safeFileName(const QString& name);

// True for "/x", "\x", "\\host\x" and drive paths such as "C:\x" or "C:/x".
bool isAbsoluteDatasetPath(const QString& path);

// The regular file that the relative path names inside folder ("/" and "\"
// both separate; "." parts are dropped), in path, or why there is none: the
// path is empty or absolute or holds a ".." part, the file is missing, or it
// lies outside the folder once links are resolved.
enum class DatasetFile
{
    Found,
    Missing,     // no such regular file
    Refused,     // empty, absolute or climbing path
    LinkOutside, // the file is there, but a link leads it out of the folder
};
DatasetFile locateInsideFolder(const QString& folder, const QString& relativePath, QString& path);

// True when the entry exists (links followed) but lies outside root: a link
// that leaves the dataset folder.
bool leadsOutside(const QString& entryPath, const QString& root);

// The path of fileName directly in folder; empty unless fileName is one
// safe component. An entry already there may be a link: writers replace the
// entry and never write through it.
QString outputPathInside(const QString& folder, const QString& fileName);

// fileName itself the first time; then the name with "_2", "_3", ...
// inserted before its last "." (appended when it has none), so that one
// export never writes two outputs under the same name. Records the answer.
// Every answer is at most maxBytes long in UTF-8: the stem gives way first.
QString claimOutputName(QSet<QString>& taken, const QString& fileName,
                        int maxBytes = std::numeric_limits<int>::max());

// The name without its last "." part (all of it when it has none).
QString withoutExtension(const QString& fileName);
// The part after the last "." (all of it when it has none).
QString extensionOf(const QString& fileName);

// The images directly in a folder (six patterns, any case, name order).
QStringList imageFilesOfFolder(const QString& folder);

} // namespace ImportExport
