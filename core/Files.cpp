/*
 * Tells whether a path exists and makes single folders; the std::string and char overloads convert
 * from UTF-8 and hand on to the QString ones.
 */
#include "core/Files.h"

#include <QDir>
#include <QFileInfo>

bool fileExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool fileExists(const std::string& path)
{
    return fileExists(QString::fromStdString(path));
}

bool fileExists(const char* path)
{
    return fileExists(QString::fromUtf8(path));
}

bool makeDirectory(const QString& path)
{
    // A plain file of that name passes this test, but mkdir then fails on it, so the answer is
    // false there too.
    if (path.isEmpty() || QFileInfo(path).isDir())
        return false;
    // mkdir, not mkpath: no intermediate folders.
    return QDir().mkdir(path);
}

bool makeDirectory(const std::string& path)
{
    return makeDirectory(QString::fromStdString(path));
}

bool makeDirectory(const char* path)
{
    return makeDirectory(QString::fromUtf8(path));
}
