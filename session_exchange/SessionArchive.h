#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <functional>
#include <memory>

class QuaZip;
class QSaveFile;

// Reading and writing of the session archive: a zip file holding
// "exp_session.json" and one folder of image files per imageset.
namespace ImportExport {

// "exp_session.json" is read into memory; a larger one is refused.
inline constexpr qint64 kMaxSessionJsonBytes = 256LL * 1024 * 1024;
// More entries than this are refused before anything is extracted.
inline constexpr int kMaxArchiveEntries = 1000000;

// One file entry of an archive as its central directory declares it.
struct ArchiveEntry
{
    QString name;     // relative, "/"-separated
    qint64 size = 0;  // declared uncompressed size
};

// Why an entry name cannot be extracted, or "" when it can: an absolute
// name, a drive letter, an empty, "." or ".." part, a "\" or a NUL.
QString archiveEntryNameProblem(const QString& name);

// Opens the archive and checks every entry before anything is written: the
// names (above), links and other special files, encrypted entries, the entry
// count, and the declared sizes against the free space of the folder's disk.
// Folder entries are left out of the list. False, with the reason, when the
// file is no readable zip or one check fails.
bool listArchiveEntries(const QString& zipPath, const QString& targetFolder, QVector<ArchiveEntry>* entries,
                        QString* error);

// The object under "session" of the archive's "exp_session.json", read
// straight from the archive. False, with the reason, when the entry is
// missing, unreadable or too large, or the document, its root or its
// "session" object is empty.
bool readSessionObject(const QString& zipPath, QJsonObject* session, QString* error);

// Extracts the checked entries into folder (which must exist). Every target
// is checked to lie inside the folder, is created new (never replaced) and
// may not grow beyond its declared size; a damaged entry fails. onEntry runs
// after each entry with the number extracted so far and stops the
// extraction when it answers false (error stays empty then).
bool extractArchiveEntries(const QString& zipPath, const QString& folder, const QVector<ArchiveEntry>& entries,
                           const std::function<bool(int extracted)>& onEntry, QString* error);

// Writes a new archive at a path; the file appears there only when commit()
// succeeds, replacing what was there. Entries are deflated at the default
// level and carry the time of the file they were made from.
class SessionArchiveWriter
{
public:
    enum class AddResult { Added, SourceUnreadable, ArchiveFailed };

    explicit SessionArchiveWriter(const QString& zipPath);
    ~SessionArchiveWriter();
    SessionArchiveWriter(const SessionArchiveWriter&) = delete;
    SessionArchiveWriter& operator=(const SessionArchiveWriter&) = delete;

    // zip64 lifts the 4 GiB limits of the plain format.
    bool open(bool zip64);
    AddResult addFile(const QString& entryName, const QString& sourcePath);
    bool addBytes(const QString& entryName, const QByteArray& bytes);
    bool commit();

private:
    std::unique_ptr<QSaveFile> m_file;
    std::unique_ptr<QuaZip> m_zip;
    QByteArray m_buffer;
    bool m_failed = false;
};

// The check text of an archive's imageset count: "Zero image sets
// detected", "1 image set", "n image sets".
QString imagesetCountText(int count);

} // namespace ImportExport
