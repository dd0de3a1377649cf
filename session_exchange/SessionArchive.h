#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/SafePaths.h"
#include "core/TextBounds.h"
#include "datasets/formats/JsonStreamReader.h"

class QuaZip;
class PendingFile;

// Reading and writing of the session archive: a zip file holding
// "exp_session.json" and one folder of image files per imageset.
namespace ImportExport {

// The bounds of a session archive, one set for the exporter and the
// importer: what the one writes the other reads.
//
// "exp_session.json" is streamed on both sides, never held whole, so its
// size costs time, not memory; beyond this it is refused (its size also
// stays within what 32-bit sizes of the zip format and of Qt hold).
inline constexpr qint64 kMaxSessionJsonBytes = 2047LL * 1024 * 1024;
// More imagesets, annotation sets or states than this are refused: each is
// kept in memory while the import runs.
inline constexpr int kMaxSessionPlanItems = 100000;
// More entries than this are refused before anything is extracted.
inline constexpr int kMaxArchiveEntries = 1000000;
// Bounds no real session reaches, checked while "exp_session.json" streams:
// a name that becomes a file or folder name takes what the file system
// allows one component, any other text the program's bound on texts; a
// geometry has at most a million points, its text 32 bytes a point; one
// image, state or ROI is at most 40 MiB of JSON.
inline constexpr qint64 kMaxSessionTextBytes = kMaxTextBytes;
inline constexpr int kMaxGeometryPoints = 1000000;
inline constexpr qint64 kMaxWktBytes = 32LL * kMaxGeometryPoints;
inline constexpr qint64 kMaxSessionValueBytes = 40LL * 1024 * 1024;

// A geometry text of more points than kMaxGeometryPoints (points are parted
// by commas; rings too, which only counts more).
bool wktHasTooManyPoints(const QString& wkt);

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
// count, the declared sizes against what the archive's bytes can hold (no
// entry beyond what deflate can pack into its compressed size, no two
// entries sharing bytes) and against the free space of the folder's disk.
// Folder entries are left out of the list. False, with the reason, when the
// file is no readable zip or one check fails.
bool listArchiveEntries(const QString& zipPath, const QString& targetFolder, QVector<ArchiveEntry>* entries,
                        QString* error);

// What an import needs of "exp_session.json" before it writes anything: the
// session's name, its imagesets with their annotation sets and states, and
// how many images and ROIs each holds.
struct SessionPlan
{
    struct Group
    {
        QJsonObject fields; // the set's own members, without "states" and "rois"
        std::vector<QJsonObject> states;
        int rois = 0;
    };
    struct Imageset
    {
        std::string name;
        std::string key;
        int images = 0;
        std::vector<Group> groups;
    };
    std::string name;
    std::vector<Imageset> imagesets;

    // Images, states and ROIs: the import's items besides the files.
    qint64 items() const;
};

// Reads the plan straight from the archive in one streaming pass. False,
// with the reason, when the entry is missing, unreadable, too large or
// damaged, when the document, its root or its "session" object is empty,
// when a member has the wrong type (an imageset that is no object or has
// no name, images or annotation sets that are no list, an image name that
// is no text, ...) or when a value passes the bounds above.
bool readSessionPlan(const QString& zipPath, SessionPlan* plan, QString* error);

// Told how many bytes of "exp_session.json" a read has taken of how many,
// about once a MiB; answering false stops the read.
using SessionReadProgress = std::function<bool(qint64 done, qint64 total)>;

// The same with progress; a read stopped by it answers false with the
// error kSessionReadStopped.
bool readSessionPlan(const QString& zipPath, SessionPlan* plan, QString* error, const SessionReadProgress& progress);
extern const char* const kSessionReadStopped;

// Streams "exp_session.json" of the archive through the reader's walk, under
// the bounds above. False, with the reason, when the entry cannot be read,
// is damaged or passes a bound; false with
// an empty error when the handler stopped the walk (or the progress did).
bool walkSessionJson(const QString& zipPath, const QVector<JsonStreamReader::Pattern>& patterns,
                     const JsonStreamReader::PlaceHandler& onPlace, QString* error,
                     const SessionReadProgress& progress = {});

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
    // An entry written piece by piece: what openEntry answers takes the
    // bytes until closeEntry. Null when the entry cannot be begun.
    QIODevice* openEntry(const QString& entryName);
    bool closeEntry();
    // Closes the archive, reads its directory back and only then gives it
    // its name.
    bool commit();
    // What went wrong with the file, after open() or commit() failed.
    QString errorString() const;
    // The errno of the first write that failed, or 0.
    int error() const;

private:
    // False, and failed for good, once a write of the file failed.
    bool checkFile();
    // Ends the zip library's work on the file; true when it wrote it whole.
    bool closeZip();

    std::unique_ptr<PendingFile> m_file;
    std::unique_ptr<QuaZip> m_zip;
    std::unique_ptr<QIODevice> m_entry;
    QByteArray m_buffer;
    bool m_failed = false;
    int m_entries = 0;
};

// The user's text of a failed write of the archive at zipPath: "The disk is
// full: ..." or the system's reason.
QString sessionArchiveWriteFailure(const SessionArchiveWriter& archive, const QString& zipPath);

// The check text of an archive's imageset count: "Zero image sets
// detected", "1 image set", "n image sets".
QString imagesetCountText(int count);

} // namespace ImportExport
