#pragma once
#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QStringList>

// Writes of the pictures that imports store (copies, thumbnails, decoded
// image data), made with the system's own calls so that a failure keeps its
// reason. Each answers 0, or the errno of the call that failed; a failed
// write leaves no file behind. The target must not exist yet.
//
// Test seam: OXEL_TEST_DISK_ROOM=<bytes> gives these writes of the process
// that much room in all; past it they fail with ENOSPC, as on a full disk,
// and so does making a folder once the room is used up. Without the variable
// (as in every real run) nothing is counted.
int writeNewFile(const QString& path, const QByteArray& bytes);
int copyToNewFile(const QString& source, const QString& target);
int makeNewFolder(const QString& path);

// ENOSPC or EDQUOT: no room left on the disk (or in the user's share of it),
// for data or for new files.
bool isDiskFullError(int error);

// "the disk is full" for a full disk, else the system's text of the error.
QString writeErrorReason(int error);

// The user's text of a failed write: "The disk is full: <what>." for a full
// disk, "<failed>: <what> (<the system's reason>)." for another error, and
// "<failed>: <what>." when no error was seen.
QString writeFailureText(const QString& failed, const QString& what, int error);

// What a file with a final name holds, which decides how it is written.
enum class FileKind
{
    // State the program keeps (settings.json, the thumbnail work list, a
    // session archive): synced to the disk before the rename and its folder
    // after, so that a power cut leaves the old file or the new one whole,
    // never an empty one. Leftovers of a killed write of the same name are
    // removed first.
    Kept,
    // A thumbnail: made again from its picture when missing or cut, so not
    // synced (a sync each would make an import of 100,000 images wait on the
    // disk 100,000 times). Leftovers are removed (the folder is its image's).
    Remade,
    // A dataset export's files and pictures: not synced either (the store
    // still holds what they are made from, and a sync each would cost as
    // above). Leftovers are not looked for: an export folder may hold
    // 100,000 files, and a listing per file would grow with their square.
    Exported,
};

// A file written under a temporary name beside its final name (hidden,
// ".<name>.XXXXXX.part", so nothing reads it as an output) and renamed there
// by commit() only when every write, the sync and the close succeeded.
// Destroyed uncommitted, it removes the temporary file: the final name holds
// the old file or the whole new one, never a cut one, whatever fails or is
// killed. Writes go straight to the system (unbuffered) and count against
// OXEL_TEST_DISK_ROOM.
class PendingFile : public QIODevice
{
public:
    explicit PendingFile(const QString& finalPath, bool ownerOnly = false, FileKind kind = FileKind::Kept);
    ~PendingFile() override;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Makes the temporary file; 0 or errno.
    int create();
    // After a failed write, later writes answer as if they succeeded and
    // write nothing, for writers that must run to their end to free what
    // they hold (the zip library); error() still tells the first failure.
    void setQuietAfterFailure(bool quiet) { m_quiet = quiet; }
    // 0, or the errno of the first write that failed.
    int error() const { return m_error; }
    // Closes (checked) and renames over the final name; 0 or errno. Once
    // anything failed, it answers that failure and leaves nothing.
    int commit();
    QString temporaryPath() const { return QFile::decodeName(m_tempPath); }
    QString finalPath() const { return m_finalPath; }

    bool isSequential() const override { return false; }
    bool seek(qint64 pos) override;
    qint64 size() const override;
    void close() override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    int fail(int error);
    void discard();
    // Takes the temporary file off the list of this process's own.
    void forget();

    QString m_finalPath;
    QByteArray m_tempPath; // as the system names it
    bool m_ownerOnly = false;
    FileKind m_kind = FileKind::Kept;
    bool m_quiet = false;
    // The temporary file's identity, while it is this process's.
    unsigned long long m_device = 0, m_inode = 0;
    int m_fd = -1;
    int m_error = 0;
};

// The bytes as the whole new content of path, through a PendingFile; 0 or
// errno (path keeps its old content then).
int replaceFile(const QString& path, const QByteArray& bytes, bool ownerOnly = false,
                FileKind kind = FileKind::Kept);
// A copy of source (a picture an export copies) as the whole new content of
// target, the same way, as FileKind::Exported.
int copyReplacingFile(const QString& source, const QString& target);

// Removes what killed writes of the file left beside it: the temporary files
// a PendingFile of that final name makes, unless one of this process is
// writing them just now. Links and folders of such a name are left.
void removeLeftoverPartFiles(const QString& finalPath);

// At start, on a thread of its own: removes the leftovers of each of the
// files, then of every file in the folder tree below root (the session tree,
// whose thumbnails are written with PendingFile), walking it without
// following links. It stops at stopLeftoverSweep() or the end of the
// process; waitForLeftoverSweep() waits until it has walked the whole tree.
void startLeftoverSweep(const QStringList& files, const QString& root);
void waitForLeftoverSweep();
void stopLeftoverSweep();
