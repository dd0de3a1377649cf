#pragma once
#include "storage/Database.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"
#include "tests/support/SmallDisk.h"

#include <QDir>
#include <QString>

// A new store in a working folder of its own on a small real disk
// (SmallDisk at folder); the working folder and the store of before are
// opened again when it goes. fill() leaves the disk without room after the
// store's write-ahead log was emptied, so the next change the store commits
// must grow the log and meets ENOSPC (SQLITE_FULL), as on a full disk.
class StoreOnSmallDisk
{
public:
    explicit StoreOnSmallDisk(const QString& folder, const char* size = "4m")
        : m_disk(folder, size), m_before(QDir::currentPath())
    {
        if (!m_disk.mounted())
            return;
        closeLocalDatabase();
        QDir::setCurrent(folder);
        initializeLocalDatabase();
        ensureSessionsFolder();
    }
    ~StoreOnSmallDisk()
    {
        if (!m_disk.mounted())
            return;
        closeLocalDatabase();
        QDir::setCurrent(m_before);
        initializeLocalDatabase();
    }
    StoreOnSmallDisk(const StoreOnSmallDisk&) = delete;
    StoreOnSmallDisk& operator=(const StoreOnSmallDisk&) = delete;

    bool mounted() const { return m_disk.mounted(); }

    void fill()
    {
        {
            LocalDbLock lock;
            localDatabase().exec("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        m_disk.fill();
    }

private:
    SmallDisk m_disk;
    QString m_before;
};
