#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>

// A real small file system (a tmpfs of its own, mounted over folder; needs
// root, as CI runs the tests), which fill() leaves without room: what the
// program writes there meets ENOSPC as on a full disk. Unmounted when the
// object goes.
class SmallDisk
{
public:
    explicit SmallDisk(const QString& folder, const char* size = "1m") : m_folder(folder)
    {
        QDir().mkpath(folder);
        const QByteArray options = QByteArray("size=") + size;
        m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }

    // Fills the disk up to its last page, then gives back room pages of
    // 4 KiB (the size of its blocks).
    void fill(int room = 0)
    {
        const QString spare = m_folder + "/.spare";
        {
            QFile file(spare);
            file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
            file.write(QByteArray(room * 4096, 's'));
        }
        QFile filler(m_folder + "/.filler");
        filler.open(QIODevice::Append | QIODevice::Unbuffered);
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        QFile::remove(spare);
    }

private:
    QString m_folder;
    bool m_mounted = false;
};
