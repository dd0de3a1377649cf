#pragma once
#include <QDir>
#include <QString>
#include <QTemporaryDir>

// Runs a test inside a fresh working folder: the program keeps settings.json,
// local.db and sessions/ in the current folder.
class ScopedWorkDir
{
public:
    ScopedWorkDir() : m_old(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    ~ScopedWorkDir() { QDir::setCurrent(m_old); }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_old;
};
