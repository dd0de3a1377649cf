#include "session_exchange/SessionArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStorageInfo>
#include <QStringList>
#include <QThread>

#include <quazip5/quazip.h>
#include <quazip5/quazipfile.h>
#include <quazip5/quazipfileinfo.h>
#include <quazip5/quazipnewinfo.h>
#include <quazip5/unzip.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "core/DiskWrites.h"
#include "core/OrderedJobs.h"
#include "core/SafePaths.h"
#include "core/SharedConstants.h"

namespace ImportExport {

namespace {

constexpr qint64 kChunk = 256 * 1024;
// Unix file types in the high half of the external attributes.
constexpr quint32 kTypeMask = 0170000;
constexpr quint32 kRegularFile = 0100000;
constexpr quint32 kDirectory = 0040000;
constexpr quint16 kMadeOnUnix = 3;

// No entry may declare more than this (and the sum of all of them neither).
constexpr quint64 kMaxEntryBytes = quint64(std::numeric_limits<qint64>::max()) / 2;
// Deflate spends at least two bits on a run of 258 bytes, so no stream
// inflates to more than 1032 times its size (plus the bytes of one block).
constexpr quint64 kMaxDeflateRatio = 1032;
constexpr quint64 kDeflateSlack = 1024;

QString extractError(const QString& reason)
{
    return QStringLiteral("Can't extract session file archive: %1").arg(reason);
}

QString damagedJson(const QString& reason)
{
    return QStringLiteral("Session import config file is damaged: %1").arg(reason);
}

bool isFolderEntry(const QuaZipFileInfo64& info)
{
    if (info.name.endsWith(QLatin1Char('/')))
        return true;
    return (info.versionCreated >> 8) == kMadeOnUnix && ((info.externalAttr >> 16) & kTypeMask) == kDirectory;
}

// Links, devices and pipes: only plain files are ever written.
bool isSpecialEntry(const QuaZipFileInfo64& info)
{
    // Whatever system the entry claims to come from: Unix file types in
    // the high half mark links and devices.
    const quint32 type = (info.externalAttr >> 16) & kTypeMask;
    return type != 0 && type != kRegularFile && type != kDirectory;
}

// The entry's problem, or "" for an entry that may be extracted.
QString entryProblem(const QuaZipFileInfo64& info)
{
    QString name = info.name;
    if (isFolderEntry(info) && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    const QString nameProblem = archiveEntryNameProblem(name);
    if (!nameProblem.isEmpty())
        return nameProblem;
    if (isSpecialEntry(info))
        return QStringLiteral("the entry \"%1\" is not a plain file").arg(info.name);
    if (info.flags & 1)
        return QStringLiteral("the entry \"%1\" is encrypted").arg(info.name);
    return QString();
}

// Inflates the current entry into out by our own loop over its raw bytes, so
// that an entry never writes more than it declares, whatever its compressed
// stream holds, and a wrong checksum is noticed. problem gets a text with %1
// for the entry name.
// remaining is what the whole extraction may still write: the inflated
// bytes are counted against it as they come.
bool unpackEntry(QuaZip& zip, const QuaZipFileInfo64& info, QFile* out, qint64* remaining, QString* problem)
{
    int method = 0;
    int level = 0;
    QuaZipFile in(&zip);
    if (!in.open(QIODevice::ReadOnly, &method, &level, true)) {
        *problem = QStringLiteral("the entry \"%1\" cannot be read");
        return false;
    }
    if (method != 0 && method != Z_DEFLATED) {
        *problem = QStringLiteral("the entry \"%1\" uses an unknown compression");
        return false;
    }
    const qint64 declared = qint64(info.uncompressedSize);
    z_stream stream{};
    if (method == Z_DEFLATED && inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        *problem = QStringLiteral("the entry \"%1\" cannot be read");
        return false;
    }
    QByteArray output(int(kChunk), Qt::Uninitialized);
    qint64 written = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    bool ended = method == 0;
    bool ok = true;
    const auto keep = [&](const char* data, qint64 size) {
        written += size;
        if (written > declared) {
            *problem = QStringLiteral("the entry \"%1\" holds more data than it declares");
            return false;
        }
        if (size > *remaining) {
            *problem = QStringLiteral("the archive holds more data than it declares (at \"%1\")");
            return false;
        }
        *remaining -= size;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), uInt(size));
        if (out->write(data, size) != size) {
            *problem = QStringLiteral("the entry \"%1\" cannot be written");
            return false;
        }
        return true;
    };
    QByteArray input(int(kChunk), Qt::Uninitialized);
    while (ok) {
        const qint64 got = in.read(input.data(), kChunk);
        if (got <= 0)
            break;
        if (method == 0) {
            ok = keep(input.constData(), got);
            continue;
        }
        if (ended) {
            ok = false;
            *problem = QStringLiteral("the entry \"%1\" is damaged");
            break;
        }
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = uInt(got);
        while (ok && stream.avail_in > 0 && !ended) {
            stream.next_out = reinterpret_cast<Bytef*>(output.data());
            stream.avail_out = uInt(output.size());
            const int result = inflate(&stream, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END) {
                ok = false;
                *problem = QStringLiteral("the entry \"%1\" is damaged");
                break;
            }
            ok = keep(output.constData(), output.size() - qint64(stream.avail_out));
            ended = result == Z_STREAM_END;
        }
    }
    if (method == Z_DEFLATED)
        inflateEnd(&stream);
    in.close();
    if (ok && (!ended || written != declared || crc != info.crc)) {
        *problem = QStringLiteral("the entry \"%1\" is damaged");
        ok = false;
    }
    return ok;
}

// Where the current entry's data lies in the file: [first, end). The local
// header is read for it (raw, nothing is inflated); false when it cannot be.
bool currentEntryData(QuaZip& zip, quint64 compressedSize, std::pair<quint64, quint64>* range)
{
    unzFile file = zip.getUnzFile();
    if (unzOpenCurrentFile2(file, nullptr, nullptr, 1) != UNZ_OK)
        return false;
    const quint64 first = unzGetCurrentFileZStreamPos64(file);
    unzCloseCurrentFile(file);
    // An empty entry still takes a byte, so two entries cannot share a header.
    const quint64 length = std::max<quint64>(1, compressedSize);
    if (first == 0 || length > std::numeric_limits<quint64>::max() - first)
        return false;
    *range = {first, first + length};
    return true;
}

bool openArchive(QuaZip& zip, QString* error)
{
    zip.setFileNameCodec("UTF-8");
    if (!zip.open(QuaZip::mdUnzip)) {
        *error = QStringLiteral("Can't extract session file archive");
        return false;
    }
    return true;
}

} // namespace

bool wktHasTooManyPoints(const QString& wkt)
{
    return wkt.count(QLatin1Char(',')) >= kMaxGeometryPoints;
}

QString archiveEntryNameProblem(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("an entry has no name");
    if (name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return QStringLiteral("the entry \"%1\" holds a separator that is not \"/\"").arg(name);
    if (name.startsWith(QLatin1Char('/')) || (name.size() >= 2 && name.at(1) == QLatin1Char(':')))
        return QStringLiteral("the entry \"%1\" has an absolute path").arg(name);
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (!isSafeFileNameComponent(part))
            return QStringLiteral("the entry \"%1\" would leave its folder").arg(name);
    }
    return QString();
}

bool listArchiveEntries(const QString& zipPath, const QString& targetFolder, QVector<ArchiveEntry>* entries,
                        QString* error)
{
    entries->clear();
    QuaZip zip(zipPath);
    if (!openArchive(zip, error))
        return false;
    if (zip.getEntriesCount() > kMaxArchiveEntries) {
        *error = extractError(QStringLiteral("it holds more than %1 entries").arg(kMaxArchiveEntries));
        return false;
    }
    // Declared sizes are unsigned 64-bit numbers: each is bounded before it
    // is added, so no entry can offset another.
    quint64 declared = 0;
    quint64 compressed = 0;
    QString implausible;
    // Each entry's data in the file, with its name.
    std::vector<std::pair<std::pair<quint64, quint64>, int>> ranges;
    QStringList names;
    QString damaged;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            *error = extractError(QStringLiteral("it is damaged"));
            return false;
        }
        const QString problem = entryProblem(info);
        if (!problem.isEmpty()) {
            *error = extractError(problem);
            return false;
        }
        if (isFolderEntry(info))
            continue;
        if (info.uncompressedSize > kMaxEntryBytes || info.uncompressedSize > kMaxEntryBytes - declared) {
            *error = extractError(QStringLiteral("the entry \"%1\" declares an impossible size").arg(info.name));
            return false;
        }
        declared += info.uncompressedSize;
        // What the entry's own bytes could hold at best, and entries that
        // share their bytes: an honest archive, however well it packs,
        // declares neither.
        const bool stored = info.method == 0;
        const quint64 packed = std::min<quint64>(info.compressedSize, kMaxEntryBytes);
        compressed += packed;
        if (implausible.isEmpty()
            && info.uncompressedSize > (stored ? packed : packed * kMaxDeflateRatio + kDeflateSlack))
            implausible = QStringLiteral("the entry \"%1\" declares more data than its %2 compressed bytes can hold")
                              .arg(info.name)
                              .arg(info.compressedSize);
        std::pair<quint64, quint64> range;
        if (currentEntryData(zip, info.compressedSize, &range)) {
            ranges.push_back({range, names.size()});
            names << info.name;
        } else if (damaged.isEmpty()) {
            damaged = QStringLiteral("the entry \"%1\" is damaged").arg(info.name);
        }
        entries->push_back({info.name, qint64(info.uncompressedSize)});
    }
    if (zip.getZipError() != UNZ_OK) {
        *error = extractError(QStringLiteral("it is damaged"));
        return false;
    }
    if (compressed > quint64(std::max<qint64>(0, QFileInfo(zipPath).size())))
        implausible = QStringLiteral("its entries declare more compressed data than the file holds");
    // No zip tool lets two entries share bytes, however the file is padded.
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; implausible.isEmpty() && i < ranges.size(); ++i) {
        if (ranges[i].first.first < ranges[i - 1].first.second)
            implausible = QStringLiteral("the entries \"%1\" and \"%2\" share their data")
                              .arg(names.at(ranges[i - 1].second), names.at(ranges[i].second));
    }
    if (implausible.isEmpty())
        implausible = damaged;
    if (!implausible.isEmpty()) {
        *error = extractError(implausible);
        return false;
    }
    const QStorageInfo disk(targetFolder);
    if (disk.isValid() && declared > quint64(std::max<qint64>(0, disk.bytesAvailable()))) {
        *error = extractError(QStringLiteral("it unpacks to more than the free disk space"));
        return false;
    }
    return true;
}

namespace {

// Passes an entry's bytes on to the reader and tells the progress about
// once a MiB; when the progress answers false the bytes stop (the read
// fails and the walk ends).
class WatchedEntry : public QIODevice
{
public:
    WatchedEntry(QIODevice* entry, qint64 total, const SessionReadProgress& progress)
        : m_entry(entry), m_total(total), m_progress(progress)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 size() const override { return m_total; }
    bool stopped() const { return m_stopped; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_stopped)
            return -1;
        const qint64 got = m_entry->read(data, maxSize);
        if (got > 0)
            m_done += got;
        if (m_done - m_told >= kStep || got <= 0) {
            m_told = m_done;
            if (!m_progress(m_done, m_total)) {
                m_stopped = true;
                return -1;
            }
        }
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    static constexpr qint64 kStep = 1 << 20;
    QIODevice* m_entry;
    qint64 m_total;
    const SessionReadProgress& m_progress;
    qint64 m_done = 0;
    qint64 m_told = 0;
    bool m_stopped = false;
};

} // namespace

bool walkSessionJson(const QString& zipPath, const QVector<JsonStreamReader::Pattern>& patterns,
                     const JsonStreamReader::PlaceHandler& onPlace, QString* error, const SessionReadProgress& progress)
{
    error->clear();
    QuaZip zip(zipPath);
    if (!openArchive(zip, error))
        return false;
    if (!zip.setCurrentFile(kSessionArchiveJsonName, QuaZip::csSensitive)) {
        *error = zip.getZipError() == UNZ_OK ? QStringLiteral("Session import config file does not exist!")
                                             : extractError(QStringLiteral("it is damaged"));
        return false;
    }
    QuaZipFileInfo64 info;
    if (!zip.getCurrentFileInfo(&info) || !entryProblem(info).isEmpty()) {
        *error = QStringLiteral("Session import config file can't be open!");
        return false;
    }
    if (info.uncompressedSize > quint64(kMaxSessionJsonBytes)) {
        *error = QStringLiteral("Session import config file is too large!");
        return false;
    }
    if (info.uncompressedSize == 0) {
        *error = QStringLiteral("Session import config file is empty!");
        return false;
    }
    // The entry's reader never gives more than the entry declares.
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Session import config file can't be open!");
        return false;
    }
    WatchedEntry watched(&file, qint64(info.uncompressedSize), progress);
    JsonStreamReader reader(progress ? static_cast<QIODevice*>(&watched) : &file);
    JsonStreamReader::Limits limits;
    limits.stringBytes = kMaxSessionTextBytes;
    limits.memberStringBytes.insert(QStringLiteral("wkt"), kMaxWktBytes);
    limits.wholeValueBytes = kMaxSessionValueBytes;
    reader.setLimits(limits);
    const bool walked = reader.walk(patterns, onPlace);
    const bool stopped = !walked && (reader.errorString().isEmpty() || watched.stopped());
    // Closing a fully read entry checks its checksum.
    file.close();
    if (stopped)
        return false;
    if (!walked && reader.limitExceeded()) {
        *error = QStringLiteral("Session import config file holds more than a session can: %1").arg(reader.errorString());
        return false;
    }
    if (!walked) {
        *error = damagedJson(reader.errorString());
        return false;
    }
    if (file.getZipError() != UNZ_OK) {
        *error = damagedJson(QStringLiteral("its checksum is wrong"));
        return false;
    }
    return true;
}

namespace {

// Entries per thread below which an extraction stays on the calling thread.
constexpr int kEntriesPerThread = 256;

// Extracts entries [first, end), the archive standing at the record where
// the walk for entry `first` begins. next(i) runs after entry i; false stops
// (error stays empty). On a failure, failedAt gets the entry's index.
bool extractRun(QuaZip& zip, const QString& folder, const QVector<ArchiveEntry>& entries, int first, int end,
                const std::function<bool(int)>& next, int* failedAt, QString* error)
{
    const QDir root(folder);
    qint64 remaining = 0;
    for (int i = first; i < end; ++i)
        remaining += entries[i].size;
    // The entries are a part of the central directory, in its order, as
    // listed; walking it again avoids a search per entry.
    bool more = true;
    for (int i = first; i < end; ++i) {
        const ArchiveEntry& entry = entries[i];
        *failedAt = i;
        QuaZipFileInfo64 info;
        while (more && zip.getCurrentFileInfo(&info) && (isFolderEntry(info) || info.name != entry.name))
            more = zip.goToNextFile();
        if (!more || info.name != entry.name || !entryProblem(info).isEmpty()
            || qint64(info.uncompressedSize) != entry.size) {
            *error = extractError(QStringLiteral("the entry \"%1\" changed while reading").arg(entry.name));
            return false;
        }
        const QString target = root.filePath(entry.name);
        if (!pathLiesInside(target, folder)) {
            *error = extractError(QStringLiteral("the entry \"%1\" would leave its folder").arg(entry.name));
            return false;
        }
        const QString parent = QFileInfo(target).path();
        if (!QDir().mkpath(parent) || !pathLiesInside(target, folder)) {
            *error = extractError(QStringLiteral("the folder of \"%1\" cannot be made").arg(entry.name));
            return false;
        }
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Only a file already there is a second entry of the name; else
            // the system says why (no room, no free inode, ...).
            if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
                *error = extractError(QStringLiteral("the entry \"%1\" cannot be written (twice in the archive?)")
                                          .arg(entry.name));
            else
                *error = extractError(QStringLiteral("the entry \"%1\" cannot be written: %2")
                                          .arg(entry.name, out.errorString()));
            return false;
        }
        QString problem;
        if (!unpackEntry(zip, info, &out, &remaining, &problem)) {
            out.close();
            QFile::remove(target);
            *error = extractError(problem.arg(entry.name));
            return false;
        }
        out.close();
        if (next && !next(i)) {
            error->clear();
            return false;
        }
        more = zip.goToNextFile();
    }
    return true;
}

// Where the walk for each of the given entries begins in the central
// directory; false when an entry is not found there (the walk of the one
// thread then reports it).
bool walkStarts(QuaZip& zip, const QVector<ArchiveEntry>& entries, const std::vector<int>& firsts,
                std::vector<unz64_file_pos>* starts)
{
    size_t next = 0;
    bool more = zip.goToFirstFile();
    for (int i = 0; i < entries.size() && next < firsts.size(); ++i) {
        QuaZipFileInfo64 info;
        while (more && zip.getCurrentFileInfo(&info) && (isFolderEntry(info) || info.name != entries[i].name))
            more = zip.goToNextFile();
        if (!more || info.name != entries[i].name)
            return false;
        if (i == firsts[next]) {
            unz64_file_pos position{};
            if (unzGetFilePos64(zip.getUnzFile(), &position) != UNZ_OK)
                return false;
            starts->push_back(position);
            ++next;
        }
        more = zip.goToNextFile();
    }
    return next == firsts.size();
}

// How one thread's share of an extraction ended.
struct RunEnd
{
    bool ok = false;
    int failedAt = std::numeric_limits<int>::max();
    QString error;
};

} // namespace

bool extractArchiveEntries(const QString& zipPath, const QString& folder, const QVector<ArchiveEntry>& entries,
                           const std::function<bool(int extracted)>& onEntry, QString* error)
{
    error->clear();
    QuaZip zip(zipPath);
    if (!openArchive(zip, error))
        return false;
    qint64 remaining = 0;
    for (const ArchiveEntry& entry : entries) {
        if (entry.size < 0 || entry.size > std::numeric_limits<qint64>::max() - remaining) {
            *error = extractError(QStringLiteral("the entry \"%1\" declares an impossible size").arg(entry.name));
            return false;
        }
        remaining += entry.size;
    }

    // Runs of consecutive entries, one per core, each read through an
    // archive opened on its own; a small archive stays on this thread.
    const int threads = std::max(1, std::min(QThread::idealThreadCount(), int(entries.size() / kEntriesPerThread)));
    std::vector<int> firsts;
    for (int t = 0; t < threads; ++t)
        firsts.push_back(int(qint64(entries.size()) * t / threads));
    std::vector<unz64_file_pos> starts;
    if (threads == 1 || !walkStarts(zip, entries, firsts, &starts)) {
        int extracted = 0;
        int failedAt = 0;
        const bool more = zip.goToFirstFile();
        if (!more && !entries.isEmpty()) {
            *error = extractError(QStringLiteral("the entry \"%1\" changed while reading").arg(entries.first().name));
            return false;
        }
        return extractRun(zip, folder, entries, 0, entries.size(),
                          [&](int) { return !onEntry || onEntry(++extracted); }, &failedAt, error);
    }
    zip.close();

    // A run stops before an entry after one that failed, so the failure
    // told is the first in the archive's order, as one thread would find it;
    // -1 stops every run.
    std::atomic<int> stopAt{std::numeric_limits<int>::max()};
    std::atomic<int> extracted{0};
    std::atomic<int> ended{0};
    const auto lowerStop = [&stopAt](int index) {
        int seen = stopAt.load();
        while (index < seen && !stopAt.compare_exchange_weak(seen, index)) {
        }
    };
    OrderedJobs<RunEnd> runs;
    for (int t = 0; t < threads; ++t) {
        const int first = firsts[size_t(t)];
        const int end = t + 1 < threads ? firsts[size_t(t) + 1] : entries.size();
        const unz64_file_pos start = starts[size_t(t)];
        runs.add([&, first, end, start] {
            // Counted however the run ends, a throw included: the wait
            // below ends with the last run.
            struct Ended
            {
                std::atomic<int>& count;
                ~Ended() { ++count; }
            } countEnd{ended};
            RunEnd run;
            try {
                QuaZip own(zipPath);
                if (!openArchive(own, &run.error) || !own.goToFirstFile()
                    || unzGoToFilePos64(own.getUnzFile(), &start) != UNZ_OK) {
                    run.error = extractError(QStringLiteral("it is damaged"));
                    run.failedAt = first;
                } else {
                    int failedAt = first;
                    run.ok = extractRun(own, folder, entries, first, end,
                                        [&](int i) {
                                            ++extracted;
                                            return i + 1 < stopAt.load();
                                        },
                                        &failedAt, &run.error);
                    if (!run.ok && !run.error.isEmpty())
                        run.failedAt = failedAt;
                }
            } catch (const std::exception& e) {
                run.ok = false;
                run.error = extractError(QString::fromLocal8Bit(e.what()));
                run.failedAt = first;
            } catch (...) {
                run.ok = false;
                run.error = extractError(QStringLiteral("it could not be read"));
                run.failedAt = first;
            }
            if (!run.ok && !run.error.isEmpty())
                lowerStop(run.failedAt);
            return run;
        });
    }
    // Progress and stop requests are this thread's, entry by entry.
    int told = 0;
    bool stopped = false;
    for (;;) {
        const bool last = ended.load() == threads;
        for (const int now = extracted.load(); !stopped && told < now;) {
            if (onEntry && !onEntry(++told)) {
                stopped = true;
                stopAt = -1;
            }
        }
        if (last)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    RunEnd first;
    for (int t = 0; t < threads; ++t) {
        RunEnd run = runs.take(size_t(t));
        if (!run.ok && !run.error.isEmpty() && run.failedAt < first.failedAt)
            first = run;
    }
    if (!first.error.isEmpty()) {
        *error = first.error;
        return false;
    }
    return !stopped;
}

SessionArchiveWriter::SessionArchiveWriter(const QString& zipPath)
    : m_file(std::make_unique<PendingFile>(zipPath))
{
    // The zip library must reach its end even after the disk filled up: a
    // close that fails leaves QuaZip open, and its destructor then closes the
    // freed handle again. The file itself keeps the first failure.
    m_file->setQuietAfterFailure(true);
}

SessionArchiveWriter::~SessionArchiveWriter()
{
    m_entry.reset();
    closeZip();
    m_file.reset(); // an archive not committed leaves nothing
}

bool SessionArchiveWriter::closeZip()
{
    if (!m_zip)
        return false;
    bool closed = true;
    if (m_zip->isOpen()) {
        m_zip->close();
        closed = m_zip->getZipError() == ZIP_OK;
    }
    if (m_zip->isOpen()) {
        // zipClose freed its handle even though it failed, yet QuaZip still
        // counts itself open and would close the freed handle again.
        (void)m_zip.release();
        return false;
    }
    m_zip.reset();
    return closed;
}

bool SessionArchiveWriter::open(bool zip64)
{
    if (m_file->create() != 0)
        return false;
    m_zip = std::make_unique<QuaZip>(m_file.get());
    m_zip->setAutoClose(false);
    m_zip->setFileNameCodec("UTF-8");
    m_zip->setZip64Enabled(zip64);
    if (!m_zip->open(QuaZip::mdCreate)) {
        m_failed = true;
        return false;
    }
    return true;
}

bool SessionArchiveWriter::checkFile()
{
    if (m_file->error() != 0)
        m_failed = true;
    return !m_failed;
}

SessionArchiveWriter::AddResult SessionArchiveWriter::addFile(const QString& entryName, const QString& sourcePath)
{
    if (m_failed || !m_zip)
        return AddResult::ArchiveFailed;
    QFile source(sourcePath);
    if (!QFileInfo(sourcePath).isFile() || !source.open(QIODevice::ReadOnly))
        return AddResult::SourceUnreadable;
    QuaZipFile entry(m_zip.get());
    if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(entryName, sourcePath))) {
        m_failed = true;
        return AddResult::ArchiveFailed;
    }
    // One buffer for every read: a fresh block per read costs more than the
    // copy itself.
    m_buffer.resize(int(kChunk));
    qint64 got = 0;
    while ((got = source.read(m_buffer.data(), kChunk)) > 0) {
        if (entry.write(m_buffer.constData(), got) != got || !checkFile()) {
            m_failed = true;
            break;
        }
    }
    if (got < 0)
        m_failed = true;
    entry.close();
    if (entry.getZipError() != ZIP_OK || m_zip->getZipError() != ZIP_OK)
        m_failed = true;
    if (!checkFile())
        return AddResult::ArchiveFailed;
    ++m_entries;
    return AddResult::Added;
}

bool SessionArchiveWriter::addBytes(const QString& entryName, const QByteArray& bytes)
{
    if (m_failed || !m_zip)
        return false;
    QuaZipNewInfo info(entryName); // dated now
    QuaZipFile entry(m_zip.get());
    if (!entry.open(QIODevice::WriteOnly, info) || entry.write(bytes) != bytes.size()) {
        m_failed = true;
        if (entry.isOpen())
            entry.close();
        return false;
    }
    entry.close();
    m_failed = entry.getZipError() != ZIP_OK;
    if (!checkFile())
        return false;
    ++m_entries;
    return true;
}

QIODevice* SessionArchiveWriter::openEntry(const QString& entryName)
{
    if (m_failed || !m_zip || m_entry)
        return nullptr;
    auto entry = std::make_unique<QuaZipFile>(m_zip.get());
    if (!entry->open(QIODevice::WriteOnly, QuaZipNewInfo(entryName))) {
        m_failed = true;
        return nullptr;
    }
    m_entry = std::move(entry);
    return m_entry.get();
}

bool SessionArchiveWriter::closeEntry()
{
    if (!m_entry)
        return false;
    auto* entry = static_cast<QuaZipFile*>(m_entry.get());
    entry->close();
    if (entry->getZipError() != ZIP_OK)
        m_failed = true;
    m_entry.reset();
    if (!checkFile())
        return false;
    ++m_entries;
    return true;
}

bool SessionArchiveWriter::commit()
{
    if (m_failed || !m_zip || m_entry)
        return false;
    if (!closeZip() || !checkFile()) {
        m_failed = true;
        return false;
    }
    // What the file system took must read back as the whole archive before it
    // gets its name: its directory lists every entry that was added.
    {
        QuaZip check(m_file->temporaryPath());
        const bool whole = check.open(QuaZip::mdUnzip) && check.getEntriesCount() == m_entries;
        if (check.isOpen())
            check.close();
        if (!whole) {
            m_failed = true;
            return false;
        }
    }
    if (m_file->commit() != 0) {
        m_failed = true;
        return false;
    }
    return true;
}

int SessionArchiveWriter::error() const
{
    return m_file->error();
}

QString SessionArchiveWriter::errorString() const
{
    if (m_file->error() != 0)
        return writeErrorReason(m_file->error());
    return QStringLiteral("the zip file could not be written");
}

QString sessionArchiveWriteFailure(const SessionArchiveWriter& archive, const QString& zipPath)
{
    if (isDiskFullError(archive.error()))
        return QStringLiteral("The disk is full: the session archive \"%1\" could not be written.").arg(zipPath);
    return QStringLiteral("The session archive can't be written: ") + archive.errorString();
}

QString imagesetCountText(int count)
{
    if (count == 0)
        return QStringLiteral("Zero image sets detected");
    if (count == 1)
        return QStringLiteral("1 image set");
    return QString::number(count) + QStringLiteral(" image sets");
}

} // namespace ImportExport
