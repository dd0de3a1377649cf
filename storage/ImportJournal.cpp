#include "storage/ImportJournal.h"
#include "core/BackgroundWork.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <unistd.h>

#include "core/Keys.h"
#include "core/KillPoint.h"
#include "core/Log.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetCascade.h"
#include "storage/ImagesetRows.h"
#include "storage/RowAccess.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"

namespace {

const char* const kFolder = "imports_pending";
// A line longer than this is no line of ours.
constexpr qint64 kMaxLineBytes = qint64(1) << 20;
// Image keys noted at a time: the first block, doubled for each next one up
// to the last size, so N images cost a few syncs.
constexpr int kFirstKeyBlock = 64;
constexpr int kLastKeyBlock = 65536;
// More keys than any change makes: a note that claims more is refused.
constexpr quint64 kMaxNotedKeys = quint64(1) << 24;
// Rows asked for or deleted per statement.
constexpr int kRowsPerStatement = 500;
const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Members of a note's lines.
const QString kScratch = QStringLiteral("folder");
const QString kSessionKey = QStringLiteral("session_key");
const QString kSessionName = QStringLiteral("session_name");
const QString kImagesetKeys = QStringLiteral("imageset_keys");
const QString kImagesetKey = QStringLiteral("imageset_key"); // the single key of older builds' notes
const QString kImageKeys = QStringLiteral("image_keys");
const QString kWitness = QStringLiteral("witness");
const QString kMade = QStringLiteral("made");
const QString kDoomed = QStringLiteral("doomed");
const QString kCommitted = QStringLiteral("committed");
const QString kSecret = QStringLiteral("note");
const QString kIndex = QStringLiteral("n");

QString journalFolder()
{
    return QDir::current().filePath(QLatin1String(kFolder));
}

// Making the notes' folder and opening a note in it, and taking the folder
// away once empty, never interleave: no change is refused because another
// one's clearing took the folder between the two.
QMutex g_folderMutex;

void removeEmptyJournalFolder()
{
    QMutexLocker lock(&g_folderMutex);
    QDir().rmdir(journalFolder());
}

void logLine(const QString& line)
{
    consoleLog(line.toStdString(), 3);
    appendLogFile(line.toStdString(), 3, kExceptionsLogFile);
}

// ---------------------------------------------------------------- removal

enum class Removal
{
    Gone,    // not there (any more)
    NotOurs, // not what a change of ours makes: left as it is
    Failed,  // ours, but it could not be removed
};

enum class Place
{
    Scratch, // a scratch folder directly in the working folder
    Made,    // an image folder "img_..." of the session tree
    Doomed,  // a folder ("ses_N", "ist_N", "img_...") or file of the session tree
};

// A note names what it names many times over, or millions of things that
// are not there: its log lines are kept to a few per note.
thread_local int t_linesOfNote = 0;
constexpr int kLogLinesPerNote = 50;

void logNamed(const QString& line)
{
    ++t_linesOfNote;
    if (t_linesOfNote <= kLogLinesPerNote)
        logLine(line);
    else if (t_linesOfNote == kLogLinesPerNote + 1)
        logLine(QStringLiteral("Further lines about this note are left out."));
}

bool liesStrictlyIn(const QString& canonical, const QString& canonicalFolder)
{
    return !canonicalFolder.isEmpty() && canonical.startsWith(canonicalFolder + QLatin1Char('/'))
           && canonical.size() > canonicalFolder.size() + 1;
}

// The working folder and its sessions/ by their canonical paths, asked once
// per note rather than for every path it names.
struct Places
{
    QString work;
    QString sessions;
    std::string work8; // work as UTF-8
};
thread_local Places t_places;

void askPlaces()
{
    t_places.work = QDir::current().canonicalPath();
    t_places.work8 = t_places.work.toStdString();
    t_places.sessions = QFileInfo(QDir(t_places.work).filePath(QStringLiteral("sessions"))).canonicalFilePath();
}

// What a path is, never through its last part.
enum class Kind
{
    Missing,
    Folder,
    File,
    Link,
    Other,      // a device, pipe or socket
    Unreadable, // it could not be asked
};

Kind kindOfMode(mode_t mode)
{
    if (S_ISDIR(mode))
        return Kind::Folder;
    if (S_ISREG(mode))
        return Kind::File;
    if (S_ISLNK(mode))
        return Kind::Link;
    return Kind::Other;
}

Kind kindOfError(int error)
{
    return error == ENOENT || error == ENOTDIR ? Kind::Missing : Kind::Unreadable;
}

// What lies where a note's paths lead, asked once per folder: a folder asked
// about many of its entries is listed once, so a note of any length costs a
// look per folder and one per thing that is really there, not one per line.
// Canonical paths are built from a folder's canonical path and the entry's
// name; only a link on the way is resolved by the system.
class FolderLook
{
public:
    struct Found
    {
        Kind kind = Kind::Missing;
        QByteArray canonical; // of a folder or file found
    };

    explicit FolderLook(const QString& work) : m_work(QFile::encodeName(work)) {}

    Found find(const QByteArray& written)
    {
        // Built in a buffer of its own: a note may name millions of paths.
        m_buffer.clear();
        if (!written.startsWith('/')) {
            m_buffer.append(m_work.constData(), size_t(m_work.size()));
            m_buffer += '/';
        }
        m_buffer.append(written.constData(), size_t(written.size()));
        while (m_buffer.size() > 1
               && (m_buffer.back() == '/' || (m_buffer.size() > 2 && m_buffer.compare(m_buffer.size() - 2, 2, "/.") == 0)))
            m_buffer.resize(m_buffer.size() - (m_buffer.back() == '/' ? 1 : 2));
        const size_t slash = m_buffer.rfind('/');
        if (slash == std::string::npos)
            return {Kind::Other, {}};
        const QByteArray name = QByteArray::fromRawData(m_buffer.data() + slash + 1, int(m_buffer.size() - slash - 1));
        // No change of ours names a folder by its parent's "..".
        if (name.isEmpty() || name == "." || name == "..")
            return {Kind::Other, {}};
        const QByteArray parentWritten = QByteArray::fromRawData(m_buffer.data(), int(std::max<size_t>(slash, 1)));
        Dir* dir = dirFor(parentWritten);
        Found found;
        found.kind = entryKind(*dir, name);
        if (found.kind == Kind::Folder || found.kind == Kind::File)
            found.canonical = joined(dir->canonical, name);
        return found;
    }

    // The thing at that canonical path was removed.
    void removed(const QByteArray& canonical)
    {
        const int slash = canonical.lastIndexOf('/');
        const auto parent = m_dirs.find(canonical.left(std::max(slash, 1)));
        if (parent != m_dirs.end() && parent->second->listed)
            parent->second->entries.remove(canonical.mid(slash + 1));
        const auto gone = m_dirs.find(canonical);
        if (gone != m_dirs.end()) {
            gone->second->kind = Kind::Missing;
            gone->second->entries.clear();
        }
        m_lastWritten.clear();
        m_lastDir = nullptr;
    }

private:
    // Entries asked about one by one before a folder is listed.
    static constexpr int kAsksBeforeListing = 32;

    struct Dir
    {
        Kind kind = Kind::Missing;
        QByteArray canonical;
        int asks = 0;
        bool listed = false;
        QHash<QByteArray, Kind> entries;
    };

    static QByteArray joined(const QByteArray& folder, const QByteArray& name)
    {
        return folder.endsWith('/') ? folder + name : folder + '/' + name;
    }

    // The folder of a written absolute path (its parent part as written).
    Dir* dirFor(const QByteArray& written)
    {
        if (m_lastDir && written == m_lastWritten)
            return m_lastDir;
        // "." and empty parts go; ".." is left to the system, which follows
        // links before it.
        QByteArray clean;
        bool dots = false;
        for (const QByteArray& part : written.split('/')) {
            if (part.isEmpty() || part == ".")
                continue;
            if (part == "..")
                dots = true;
            clean += '/' + part;
        }
        if (clean.isEmpty())
            clean = "/";
        m_lastWritten = QByteArray(written.constData(), written.size()); // a copy: written is a view
        m_lastDir = dots ? resolved(clean) : dirOf(clean);
        return m_lastDir;
    }

    Dir* dirOf(const QByteArray& clean)
    {
        const auto cached = m_dirs.find(clean);
        if (cached != m_dirs.end())
            return cached->second.get();
        if (clean == m_work) {
            Dir* dir = keep(clean);
            dir->kind = Kind::Folder;
            dir->canonical = m_work;
            return dir;
        }
        if (!clean.startsWith(m_work + '/'))
            return resolved(clean);
        const int slash = clean.lastIndexOf('/');
        Dir* parent = dirOf(clean.left(slash));
        const QByteArray name = clean.mid(slash + 1);
        const Kind kind = entryKind(*parent, name);
        if (kind == Kind::Link)
            return resolved(clean);
        if (kind != Kind::Folder)
            return missingOr(kind);
        Dir* dir = keep(clean);
        dir->kind = Kind::Folder;
        dir->canonical = joined(parent->canonical, name);
        return dir;
    }

    // A folder found by the system's own resolution of the path.
    Dir* resolved(const QByteArray& path)
    {
        const auto cached = m_dirs.find(path);
        if (cached != m_dirs.end())
            return cached->second.get();
        char* real = ::realpath(path.constData(), nullptr);
        if (!real)
            return missingOr(kindOfError(errno));
        const QByteArray canonical(real);
        std::free(real);
        struct stat st{};
        if (::lstat(canonical.constData(), &st) != 0)
            return missingOr(kindOfError(errno));
        if (!S_ISDIR(st.st_mode))
            return missingOr(Kind::Missing);
        Dir* dir = keep(path);
        dir->kind = Kind::Folder;
        dir->canonical = canonical;
        return dir;
    }

    // Folders that are not there are not kept: a note may name millions.
    Dir* missingOr(Kind kind)
    {
        m_missing.kind = kind == Kind::Unreadable ? Kind::Unreadable : Kind::Missing;
        m_missing.entries.clear();
        return &m_missing;
    }

    Dir* keep(const QByteArray& clean)
    {
        std::unique_ptr<Dir>& slot = m_dirs[clean];
        slot = std::make_unique<Dir>();
        return slot.get();
    }

    Kind entryKind(Dir& dir, const QByteArray& name)
    {
        if (dir.kind != Kind::Folder)
            return dir.kind == Kind::Unreadable ? Kind::Unreadable : Kind::Missing;
        if (!dir.listed && ++dir.asks > kAsksBeforeListing)
            list(dir);
        if (dir.listed)
            return dir.entries.value(name, Kind::Missing);
        struct stat st{};
        if (::lstat(joined(dir.canonical, name).constData(), &st) != 0)
            return kindOfError(errno);
        return kindOfMode(st.st_mode);
    }

    void list(Dir& dir)
    {
        DIR* d = ::opendir(dir.canonical.constData());
        if (!d)
            return; // asked entry by entry instead
        QHash<QByteArray, Kind> entries;
        errno = 0;
        while (const dirent* e = ::readdir(d)) {
            const QByteArray name(e->d_name);
            if (name == "." || name == "..")
                continue;
            Kind kind = Kind::Other;
            switch (e->d_type) {
            case DT_DIR: kind = Kind::Folder; break;
            case DT_REG: kind = Kind::File; break;
            case DT_LNK: kind = Kind::Link; break;
            case DT_UNKNOWN: {
                struct stat st{};
                kind = ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? kindOfMode(st.st_mode)
                                                                                      : Kind::Unreadable;
                break;
            }
            default: break;
            }
            entries.insert(name, kind);
            errno = 0;
        }
        // A listing cut short by an error is not taken.
        const bool whole = errno == 0;
        ::closedir(d);
        if (!whole)
            return;
        dir.entries = std::move(entries);
        dir.listed = true;
    }

    QByteArray m_work;
    std::map<QByteArray, std::unique_ptr<Dir>> m_dirs;
    Dir m_missing;
    QByteArray m_lastWritten;
    Dir* m_lastDir = nullptr;
    std::string m_buffer;
};

// Removes a folder with all it holds, never through a link (a link in it
// goes as a link); true once it is gone.
bool removeTree(int parentFd, const char* name)
{
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    // Read whole before anything goes: a folder changed while read may skip entries.
    std::vector<std::pair<std::string, bool>> entries;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        bool folder = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st{};
            folder = ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.emplace_back(e->d_name, folder);
    }
    // What cannot go keeps the folder, whose removal then fails.
    for (const auto& entry : entries) {
        if (entry.second)
            removeTree(fd, entry.first.c_str());
        else
            ::unlinkat(fd, entry.first.c_str(), 0);
    }
    ::closedir(d);
    return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

bool fitsPlace(const QString& canonical, Kind kind, Place place)
{
    const QString& work = t_places.work;
    const int slash = canonical.lastIndexOf(QLatin1Char('/'));
    const QStringRef name = canonical.midRef(slash + 1);
    if (place == Place::Scratch)
        return kind == Kind::Folder && canonical.leftRef(slash) == work;
    const QString& sessions = t_places.sessions;
    if (!liesStrictlyIn(canonical, sessions))
        return false;
    if (place == Place::Made)
        return kind == Kind::Folder && name.startsWith(QLatin1String("img_"));
    static const QRegularExpression treeFolder(QStringLiteral("^(ses|ist)_[0-9]+$|^img_"));
    return kind == Kind::Folder ? treeFolder.match(name).hasMatch() : kind == Kind::File;
}

// What the rows of the store name in the session tree, read in one pass
// when first asked: every picture and thumbnail, and how many rows name
// something in each folder. Kept as UTF-8, as the store holds them.
class StoreNames
{
public:
    bool namesFile(const QString& canonical)
    {
        load();
        return m_files.count(canonical.toStdString()) > 0;
    }
    int rowsIn(const QString& folder)
    {
        load();
        const auto found = m_folders.find(folder.toStdString());
        return found == m_folders.end() ? 0 : found->second;
    }
    bool namesBelow(const QString& folder)
    {
        load();
        const std::string prefix = folder.toStdString() + '/';
        for (const auto& named : m_folders)
            if (named.first.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }

    // The clean absolute path of a stored path; most are written clean
    // ("./sessions/..."), which only needs the working folder before it.
    static std::string absoluteOf(const std::string& stored)
    {
        if (stored.empty())
            return std::string();
        const bool relative = stored[0] != '/';
        const size_t from = relative && stored.compare(0, 2, "./") == 0 ? 2 : 0;
        const bool clean = stored.find("//", from) == std::string::npos && stored.find("/./", from) == std::string::npos
                           && stored.find("/../", from) == std::string::npos && stored.back() != '/'
                           && stored.back() != '.' && stored.compare(from, 3, "../") != 0
                           && stored.compare(from, 2, "./") != 0;
        if (!clean) {
            const QString path = QString::fromStdString(stored);
            return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : t_places.work + QLatin1Char('/') + path)
                .toStdString();
        }
        if (!relative)
            return stored;
        return t_places.work8 + '/' + stored.substr(from);
    }
    static std::string folderOf(const std::string& file)
    {
        const size_t slash = file.rfind('/');
        return slash == std::string::npos ? std::string() : file.substr(0, slash);
    }

private:
    void load()
    {
        if (m_loaded)
            return;
        m_files.clear();
        m_folders.clear();
        rowaccess::forEachRow("SELECT path, th_path FROM images", {}, [this](SQLite::Statement& st) {
            std::string path = absoluteOf(rowaccess::columnText(st, 0));
            std::string thumb = absoluteOf(rowaccess::columnText(st, 1));
            const std::string pathFolder = folderOf(path);
            const std::string thumbFolder = folderOf(thumb);
            if (!pathFolder.empty())
                ++m_folders[pathFolder];
            if (!thumbFolder.empty() && thumbFolder != pathFolder)
                ++m_folders[thumbFolder];
            if (!path.empty())
                m_files.insert(std::move(path));
            if (!thumb.empty())
                m_files.insert(std::move(thumb));
        });
        m_loaded = true;
    }

    bool m_loaded = false;
    std::unordered_set<std::string> m_files;
    std::unordered_map<std::string, int> m_folders;
};

// Whether a row of the store still names the folder or file of the session
// tree: its session or imageset (by id), any picture or thumbnail in it, or
// the picture or thumbnail itself. Such a thing is never removed, whatever a
// note says.
bool stillNamed(const QString& canonical, bool folder, StoreNames& names)
{
    if (!folder)
        return names.namesFile(canonical);
    const QString name = QFileInfo(canonical).fileName();
    int n = 0;
    const auto countOf = [&n](const char* sql, const SqlValues& values) {
        rowaccess::forEachRow(sql, values, [&n](SQLite::Statement& st) { n += rowaccess::columnInt(st, 0); });
    };
    static const QRegularExpression session(QStringLiteral("^ses_([0-9]+)$"));
    static const QRegularExpression imageset(QStringLiteral("^ist_([0-9]+)$"));
    const QRegularExpressionMatch ses = session.match(name);
    if (ses.hasMatch())
        countOf("SELECT COUNT(*) FROM sessions WHERE id = ?", {ses.captured(1).toInt()});
    const QRegularExpressionMatch ist = imageset.match(name);
    if (ist.hasMatch()) {
        const QRegularExpressionMatch parent = session.match(QFileInfo(QFileInfo(canonical).path()).fileName());
        countOf("SELECT COUNT(*) FROM imagesets WHERE id = ? AND session_id = ?",
                {ist.captured(1).toInt(), parent.hasMatch() ? parent.captured(1).toInt() : -1});
    }
    // Pictures lie directly in an image's folder; a session's or imageset's
    // folder holds them further down.
    return n > 0 || names.rowsIn(canonical) > 0 || ((ses.hasMatch() || ist.hasMatch()) && names.namesBelow(canonical));
}

// Removes what a note names, only when it is what a change of ours makes
// there: a real folder or file (never a link), in its place, checked by its
// canonical path, which is then the path removed; in the session tree never
// what a row still names, but for the rows counted in ownRows (an image the
// undo is about to delete names its own folder); ownRows < 0 for the folder
// of a session or imageset the undo deletes, whose rows all go with it.
// A folder found to be ours, with the names of the files its own rows name
// in it: those go first, so that a folder holding nothing else goes without
// being listed.
struct OwnFolder
{
    QByteArray canonical;
    QStringList ownFiles;
};

bool removeFolder(const QByteArray& canonical, const QStringList& ownFiles)
{
    for (const QString& file : ownFiles)
        if (!file.isEmpty() && !file.contains(QLatin1Char('/')) && file != QLatin1String("..") && file != QLatin1String("."))
            ::unlink((canonical + '/' + QFile::encodeName(file)).constData());
    if (!ownFiles.isEmpty() && (::rmdir(canonical.constData()) == 0 || errno == ENOENT))
        return true;
    return removeTree(AT_FDCWD, canonical.constData());
}

// Removes the folders on a few threads: the file system's own work per
// entry is what takes the time, and it overlaps. Once stop is set no further
// folder is begun. Answers the folders that were not removed.
std::vector<QByteArray> removeFolders(const std::vector<OwnFolder>& folders, const std::atomic<bool>* stop = nullptr)
{
    constexpr size_t kThreads = 4;
    constexpr size_t kPerThreadAtLeast = 64;
    std::vector<char> failed(folders.size(), 1);
    const size_t threads = std::min(kThreads, std::max<size_t>(1, folders.size() / kPerThreadAtLeast));
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < folders.size() && !(stop && *stop); i = next++) {
            failed[i] = removeFolder(folders[i].canonical, folders[i].ownFiles) ? 0 : 1;
            if (!failed[i])
                testKillPoint("undo-folder-removed");
        }
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    std::vector<QByteArray> left;
    for (size_t i = 0; i < folders.size(); ++i)
        if (failed[i])
            left.push_back(folders[i].canonical);
    return left;
}

// From this many folders on, an undo whose rows are gone leaves their
// removal to a worker of its own: the undo is over for the user once its
// rows are, and the note goes only when the last folder has. Fewer go at once.
constexpr size_t kFoldersLeftToTheWorker = 256;

// The worker that removes the folders of undone notes, one note after the
// other. It touches no row: what it removes was checked before the rows went,
// and its names derive from the note's own secret, so no other change makes
// them meanwhile.
class NoteFolderRemoval
{
public:
    // Never destroyed: the program's end stops it (endBackgroundWork), no
    // static destructor.
    static NoteFolderRemoval& instance()
    {
        static NoteFolderRemoval* removal = new NoteFolderRemoval;
        return *removal;
    }

    // Once stopped (the program quits) a note is left for the next start.
    void add(const QString& note, const QString& noteFolder, std::vector<OwnFolder> folders, const char* clearedStep)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop)
            return;
        m_queue.push_back({note, noteFolder, std::move(folders), clearedStep});
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { run(); });
            backgroundwork::atEnd("removal of undone folders", [this] { stop(); });
        }
        m_wake.notify_all();
    }
    bool holds(const QString& note)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_current == note)
            return true;
        for (const Job& job : m_queue)
            if (job.note == note)
                return true;
        return false;
    }
    bool wait(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto idle = [this] { return m_queue.empty() && m_current.isEmpty(); };
        if (timeoutMs < 0) {
            m_idle.wait(lock, idle);
            return true;
        }
        return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), idle);
    }
    // The notes of what is not removed stay for the next start.
    void stop()
    {
        std::thread thread;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            m_queue.clear();
            m_wake.notify_all();
            thread.swap(m_thread);
        }
        if (thread.joinable())
            thread.join();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_idle.notify_all();
    }

    // Work is taken again after a stop (a process that goes on, as a test's).
    void resume()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = false;
    }

private:
    struct Job
    {
        QString note;
        QString noteFolder;
        std::vector<OwnFolder> folders;
        const char* clearedStep;
    };

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                break;
            Job job = std::move(m_queue.front());
            m_queue.pop_front();
            m_current = job.note;
            lock.unlock();
            t_linesOfNote = 0;
            const std::vector<QByteArray> left = removeFolders(job.folders, &m_stop);
            for (size_t i = 0; i < left.size() && !m_stop; ++i)
                logNamed(QStringLiteral("Could not remove ") + QFile::decodeName(left[i]));
            if (left.empty()) {
                QFile::remove(job.note);
                QMutexLocker folderLock(&g_folderMutex);
                QDir().rmdir(job.noteFolder);
                folderLock.unlock();
                testKillPoint(job.clearedStep);
            }
            lock.lock();
            m_current.clear();
            m_idle.notify_all();
        }
        m_current.clear();
        m_idle.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_queue;
    QString m_current;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// ownFiles as for OwnFolder; with later, a folder is not removed but added
// there, for removeFolders.
Removal removeNamed(const QByteArray& written, Place place, StoreNames& names, FolderLook& look, int ownRows = 0,
                    const QStringList& ownFiles = {}, std::vector<OwnFolder>* later = nullptr)
{
    if (written.isEmpty())
        return Removal::NotOurs;
    const FolderLook::Found found = look.find(written);
    switch (found.kind) {
    case Kind::Missing:
        return Removal::Gone;
    case Kind::Unreadable:
        return Removal::Failed;
    case Kind::Link:
        logNamed(QStringLiteral("A note names a link, which is left as it is: ") + QFile::decodeName(written));
        return Removal::NotOurs;
    default:
        break;
    }
    const QString canonical = QFile::decodeName(found.canonical);
    if (!fitsPlace(canonical, found.kind, place)) {
        logNamed(QStringLiteral("A note names what no change of the program makes there, which is left as it is: ")
                 + QFile::decodeName(written));
        return Removal::NotOurs;
    }
    const bool folder = found.kind == Kind::Folder;
    if (place != Place::Scratch && ownRows >= 0) {
        try {
            const bool named = ownRows > 0 ? names.rowsIn(canonical) > ownRows : stillNamed(canonical, folder, names);
            if (named) {
                logNamed(QStringLiteral("A note names what the store still holds, which is left as it is: ") + canonical);
                // A deleted image's own files still go from a folder that
                // holds a picture of another row.
                if (place == Place::Doomed && folder && QFileInfo(canonical).fileName().startsWith(QLatin1String("img_")))
                    for (const QFileInfo& file : QDir(canonical).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
                        if (!file.isSymLink() && !names.namesFile(file.absoluteFilePath()))
                            QFile::remove(file.absoluteFilePath());
                return Removal::NotOurs;
            }
        } catch (const std::exception& e) {
            qDebug() << "The store could not be asked about" << canonical << e.what();
            return Removal::Failed;
        }
    }
    if (folder && later) {
        later->push_back({found.canonical, ownFiles});
        look.removed(found.canonical);
        return Removal::Gone;
    }
    const bool gone = folder ? removeFolder(found.canonical, ownFiles)
                             : ::unlink(found.canonical.constData()) == 0 || errno == ENOENT;
    if (!gone) {
        logNamed(QStringLiteral("Could not remove ") + canonical);
        return Removal::Failed;
    }
    look.removed(found.canonical);
    return Removal::Gone;
}

// ---------------------------------------------------------------- keys a note makes

QByteArray digestOf(const QByteArray& secret, const char* purpose, quint64 n)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(secret);
    hash.addData(":", 1);
    hash.addData(purpose, int(qstrlen(purpose)));
    hash.addData(":", 1);
    hash.addData(QByteArray::number(n));
    return hash.result();
}

// A row key as newKey() makes them (a version-4 UUID), from the note's
// secret: no other note, nor anyone without the secret, makes the same.
std::string derivedKey(const QByteArray& secret, quint64 n)
{
    QByteArray bytes = digestOf(secret, "key", n).left(16);
    bytes[6] = char((uchar(bytes[6]) & 0x0f) | 0x40);
    bytes[8] = char((uchar(bytes[8]) & 0x3f) | 0x80);
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces).toStdString();
}

QString derivedFolderCode(const QByteArray& secret, quint64 n)
{
    const QByteArray bytes = digestOf(secret, "folder", n);
    QString code;
    for (int i = 0; i < 6; ++i)
        code += QLatin1Char(kLetters[uchar(bytes[i]) % (sizeof(kLetters) - 1)]);
    return code;
}

// ---------------------------------------------------------------- reading

// Paths a note names, their bytes kept one after another: a note of
// millions of lines stays about its own size in memory.
class PathList
{
public:
    void add(const char* path, int size)
    {
        m_bytes.append(path, size);
        m_ends.push_back(m_bytes.size());
    }
    void add(const QByteArray& path) { add(path.constData(), path.size()); }
    void add(const QStringList& paths)
    {
        for (const QString& path : paths)
            add(QFile::encodeName(path));
    }
    size_t size() const { return m_ends.size(); }
    QByteArray at(size_t i) const
    {
        const int begin = i == 0 ? 0 : m_ends[i - 1];
        return QByteArray::fromRawData(m_bytes.constData() + begin, m_ends[i] - begin);
    }

private:
    QByteArray m_bytes;
    std::vector<int> m_ends;
};

// What a note names, read in one pass. Only what its own secret proves its
// change made is taken by the undo: keys and scratch folders named without
// that proof (an older build's note, one damaged or written by hand) are
// left as they are.
struct NoteContent
{
    QByteArray secret;
    bool marked = false;
    bool hasWitness = false;
    QJsonObject witness;
    struct Named
    {
        QString text;
        quint64 n = 0;
        bool indexed = false;
    };
    std::vector<Named> scratch;
    std::vector<Named> sessionKeys;
    std::vector<Named> imagesetKeys;
    struct Block
    {
        QString folder;
        quint64 from = 0;
        quint64 count = 0;
    };
    std::vector<Block> blocks;
    quint64 blockKeys = 0;
    PathList made;
    PathList doomed;
    int unproven = 0;

    bool proves(const Named& named, bool folder) const
    {
        if (secret.isEmpty() || !named.indexed)
            return false;
        if (folder)
            return named.text.endsWith(derivedFolderCode(secret, named.n));
        return named.text.toStdString() == derivedKey(secret, named.n);
    }
};

QStringList textsOf(const QJsonValue& value)
{
    QStringList texts;
    if (value.isString())
        texts << value.toString();
    for (const QJsonValue& v : value.toArray())
        texts << v.toString();
    return texts;
}

bool indexOf(const QJsonValue& value, quint64* n)
{
    const double d = value.toDouble(-1);
    if (!value.isDouble() || d < 0 || d > 9007199254740992.0 || d != double(quint64(d)))
        return false;
    *n = quint64(d);
    return true;
}

// False when the line claims more keys than any change makes.
bool takeLine(const QJsonObject& line, NoteContent& note)
{
    if (line.contains(kSecret) && note.secret.isEmpty())
        note.secret = line.value(kSecret).toString().toLatin1();
    if (line.value(kCommitted).toBool())
        note.marked = true;
    if (line.contains(kWitness) && !note.hasWitness) {
        note.hasWitness = true;
        note.witness = line.value(kWitness).toObject();
    }
    NoteContent::Named named;
    named.indexed = indexOf(line.value(kIndex), &named.n);
    if (line.contains(kScratch)) {
        named.text = line.value(kScratch).toString();
        note.scratch.push_back(named);
    }
    if (line.contains(kSessionKey)) {
        named.text = line.value(kSessionKey).toString();
        note.sessionKeys.push_back(named);
    }
    for (const QString& key : textsOf(line.value(kImagesetKeys)) + textsOf(line.value(kImagesetKey))) {
        named.text = key;
        note.imagesetKeys.push_back(named);
    }
    if (line.contains(kImageKeys)) {
        const QJsonObject images = line.value(kImageKeys).toObject();
        NoteContent::Block block;
        block.folder = images.value(QStringLiteral("imageset_folder")).toString();
        if (indexOf(images.value(QStringLiteral("from")), &block.from)
            && indexOf(images.value(QStringLiteral("count")), &block.count)) {
            note.blockKeys += block.count;
            if (block.count > quint64(kLastKeyBlock) || note.blockKeys > kMaxNotedKeys)
                return false;
            note.blocks.push_back(block);
        } else {
            ++note.unproven;
        }
    }
    note.made.add(textsOf(line.value(kMade)));
    note.doomed.add(textsOf(line.value(kDoomed)));
    return true;
}

// A line as the note writes a made or doomed path, {"made":"<path>"}, whose
// path is plain printable ASCII: taken as it stands, without a JSON parser.
// Any other line is read as JSON.
bool takePlainPathLine(const QByteArray& line, NoteContent& note)
{
    static const QByteArray made("{\"made\":\"");
    static const QByteArray doomed("{\"doomed\":\"");
    const bool isMade = line.startsWith(made);
    if (!isMade && !line.startsWith(doomed))
        return false;
    const int begin = isMade ? made.size() : doomed.size();
    if (!line.endsWith("\"}") || line.size() < begin + 2)
        return false;
    const int end = line.size() - 2;
    for (int i = begin; i < end; ++i) {
        const uchar c = uchar(line[i]);
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\')
            return false;
    }
    (isMade ? note.made : note.doomed).add(line.constData() + begin, end - begin);
    return true;
}

// Reads the note, once, line by line; a note of an older build is one object,
// perhaps over several lines. False, with why, when the note is refused:
// larger than any real one, a line longer than any of ours, lines that do not
// read, or more than any change names. A last line cut short (an append the
// process did not finish) is left out: what it would name was not begun.
bool readNote(const QString& path, NoteContent& note, QString* why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot be read");
        return false;
    }
    if (file.size() > kMaxImportNoteBytes) {
        *why = QStringLiteral("is larger than any change writes (%1 bytes)").arg(file.size());
        return false;
    }
    const auto tooMany = [why] {
        *why = QStringLiteral("names more than any change makes");
        return false;
    };
    constexpr qint64 kChunk = qint64(4) << 20;
    QByteArray buffer;
    bool older = false;
    bool atEnd = false;
    while (!atEnd && !older) {
        const QByteArray chunk = file.read(kChunk);
        if (chunk.isEmpty() && !file.atEnd()) {
            *why = QStringLiteral("cannot be read");
            return false;
        }
        atEnd = chunk.isEmpty() || file.atEnd();
        buffer += chunk;
        int begin = 0;
        for (;;) {
            const int end = buffer.indexOf('\n', begin);
            const bool last = end < 0;
            if (last && !atEnd)
                break;
            const int size = (last ? buffer.size() : end) - begin;
            if (size > kMaxLineBytes) {
                *why = QStringLiteral("holds a line longer than any change writes");
                return false;
            }
            const QByteArray line = QByteArray::fromRawData(buffer.constData() + begin, size);
            begin = last ? buffer.size() : end + 1;
            if (line.trimmed().isEmpty()) {
                if (last)
                    break;
                continue;
            }
            if (takePlainPathLine(line, note)) {
                if (last)
                    break;
                continue;
            }
            const QJsonDocument document = QJsonDocument::fromJson(line);
            if (document.isObject()) {
                if (!takeLine(document.object(), note))
                    return tooMany();
            } else if (!last) {
                older = true;
                break;
            }
            if (last)
                break;
        }
        buffer.remove(0, begin);
        if (buffer.size() > kMaxLineBytes) {
            *why = QStringLiteral("holds a line longer than any change writes");
            return false;
        }
    }
    if (!older)
        return true;
    if (file.size() > kMaxLineBytes || !file.seek(0)) {
        *why = QStringLiteral("does not read");
        return false;
    }
    const QJsonDocument whole = QJsonDocument::fromJson(file.readAll());
    if (!whole.isObject()) {
        *why = QStringLiteral("does not read");
        return false;
    }
    note = NoteContent();
    return takeLine(whole.object(), note) || tooMany();
}

// ---------------------------------------------------------------- undo

// Whether the change's transaction was committed, as its witness row tells.
enum class Decision
{
    Committed,
    NotCommitted,
    Unknown, // the store could not be asked
};

Decision askWitness(const QJsonObject& witness)
{
    const QString table = witness.value(QStringLiteral("table")).toString();
    static const QStringList kTables{QStringLiteral("images"), QStringLiteral("imagesets"), QStringLiteral("sessions")};
    if (!kTables.contains(table))
        return Decision::Unknown;
    const std::string key = witness.value(QStringLiteral("key")).toString().toStdString();
    const int id = witness.value(QStringLiteral("id")).toInt();
    const bool madeMeansCommitted = witness.value(QStringLiteral("when")).toString() == QLatin1String("made");
    try {
        int n = 0;
        const std::string sql = "SELECT COUNT(*) FROM " + table.toStdString() + " WHERE key = ?"
                                + (id > 0 ? " AND id = ?" : "");
        SqlValues values{key};
        if (id > 0)
            values.push_back(id);
        rowaccess::forEachRow(sql.c_str(), values, [&](SQLite::Statement& st) { n = rowaccess::columnInt(st, 0); });
        return (n > 0) == madeMeansCommitted ? Decision::Committed : Decision::NotCommitted;
    } catch (const std::exception& e) {
        qDebug() << "The witness of a change could not be read:" << e.what();
        return Decision::Unknown;
    }
}

using Progress = std::function<void(qint64 done, qint64 total)>;

// Runs the rows' deletion in one transaction. On a full disk the store's
// write-ahead log may hold the room the deletion needs: it is checkpointed
// and cut back (which frees what it held), and the deletion tried once more.
template <class Body>
void deleteRows(Body body)
{
    for (int attempt = 0;; ++attempt) {
        try {
            LocalTransaction transaction;
            body();
            transaction.commit();
            return;
        } catch (const std::exception&) {
            if (attempt > 0)
                throw;
        }
        try {
            LocalDbLock lock;
            localDatabase().exec("PRAGMA wal_checkpoint(TRUNCATE)");
        } catch (const std::exception& e) {
            qDebug() << "The store's log could not be cut back:" << e.what();
        }
    }
}

// The undo of one note: writes nothing new (its note covers it). A session's
// or imageset's folder goes before its rows, so a full disk gets room back
// first; added images' rows go first and their folders after, which the user
// does not wait for (a deletion that finds no room takes the folders first).
class Undo
{
public:
    Undo(const NoteContent& note, const Progress& progress) : m_note(note), m_progress(progress), m_look(t_places.work)
    {
        m_total = qint64(note.blockKeys + note.sessionKeys.size() + note.imagesetKeys.size() + note.made.size()
                         + note.doomed.size());
    }

    bool settled() const { return m_settled; }
    void begin()
    {
        if (m_progress)
            m_progress(0, m_total);
    }
    StoreNames& names() { return m_names; }

    bool removed(const QString& named, Place place, int ownRows = 0, const QStringList& ownFiles = {},
                 std::vector<OwnFolder>* later = nullptr)
    {
        return removed(QFile::encodeName(named), place, ownRows, ownFiles, later);
    }
    bool removed(const QByteArray& named, Place place, int ownRows = 0, const QStringList& ownFiles = {},
                 std::vector<OwnFolder>* later = nullptr)
    {
        const Removal r = removeNamed(named, place, m_names, m_look, ownRows, ownFiles, later);
        m_settled = m_settled && r != Removal::Failed;
        return r == Removal::Gone;
    }
    // A made or doomed path of the note: counted in the progress.
    bool removedListed(const QByteArray& named, Place place)
    {
        step();
        return removed(named, place);
    }

    void sessions()
    {
        for (const NoteContent::Named& named : m_note.sessionKeys) {
            step();
            if (!proven(named, false))
                continue;
            std::unique_ptr<SessionRecord> session(selectSessionByKey(named.text.toStdString()));
            if (!session)
                continue;
            qDebug() << "Removing the session of an interrupted import:" << QString::fromStdString(session->name);
            removed(QString::fromStdString(sessionFolderPath(session->id)), Place::Doomed, -1);
            deleteRows([&] {
                std::vector<std::string> folders;
                imagesetcascade::deleteImagesetsOfSessionRows(session->id, folders);
                rowaccess::runChecked("DELETE FROM sessions WHERE id = ?", {session->id});
            });
        }
    }

    void imagesets()
    {
        for (const NoteContent::Named& named : m_note.imagesetKeys) {
            step();
            if (!proven(named, false))
                continue;
            const std::string key = named.text.toStdString();
            std::unique_ptr<ImagesetRecord> imageset(selectImagesetByKey(key));
            if (!imageset)
                continue;
            qDebug() << "Removing the imageset of an interrupted import:" << QString::fromStdString(imageset->name);
            removed(QString::fromStdString(imagesetFolderPath(imageset->session_id, imageset->id)), Place::Doomed, -1);
            deleteRows([&] {
                std::vector<std::string> folders;
                if (!imagesetcascade::deleteImagesetRows(key, true, folders)) {
                    // Its session row is gone: its own rows still go.
                    rowaccess::runChecked("DELETE FROM images WHERE imageset_id = ?", {imageset->id});
                    imagesetcascade::deleteRoiGroupsOfImagesetRows(imageset->id);
                    rowaccess::runChecked("DELETE FROM imagesets WHERE id = ?", {imageset->id});
                }
            });
        }
    }

    void images()
    {
        bool rowsDeleted = false;
        for (const NoteContent::Block& block : m_note.blocks) {
            if (m_note.secret.isEmpty())
                break;
            std::vector<std::string> keys;
            for (quint64 n = block.from; n < block.from + block.count; ++n)
                keys.push_back(derivedKey(m_note.secret, n));
            struct Row
            {
                int id = 0;
                QStringList ownFiles; // what it names in its own folder
            };
            std::map<std::string, Row> rows;
            for (size_t at = 0; at < keys.size(); at += kRowsPerStatement) {
                const size_t end = std::min(keys.size(), at + kRowsPerStatement);
                std::string sql = "SELECT id, key, path, th_path FROM images WHERE key IN (";
                SqlValues values;
                for (size_t i = at; i < end; ++i) {
                    sql += i == at ? "?" : ",?";
                    values.push_back(keys[i]);
                }
                sql += ")";
                rowaccess::forEachRow(sql.c_str(), values, [&](SQLite::Statement& st) {
                    const std::string key = rowaccess::columnText(st, 1);
                    const QString own = QStringLiteral("/img_") + QString::fromStdString(key);
                    Row& row = rows[key];
                    row.id = rowaccess::columnInt(st, 0);
                    for (int column : {2, 3}) {
                        const QString file = QString::fromStdString(StoreNames::absoluteOf(rowaccess::columnText(st, column)));
                        const QString folder = file.left(std::max(0, file.lastIndexOf(QLatin1Char('/'))));
                        if (!file.isEmpty() && folder.endsWith(own))
                            row.ownFiles << file.mid(folder.size() + 1);
                    }
                });
            }
            // Their folders, made by this change, unless another row names
            // something in one: checked while the rows are there, removed
            // once the rows are gone (see settleNote).
            std::vector<int> ids;
            for (const std::string& key : keys) {
                step();
                const auto row = rows.find(key);
                const bool own = row != rows.end() && !row->second.ownFiles.isEmpty();
                removed(block.folder + QStringLiteral("/img_") + QString::fromStdString(key), Place::Made, own ? 1 : 0,
                        own ? row->second.ownFiles : QStringList(), &m_folders);
                if (row != rows.end())
                    ids.push_back(row->second.id);
            }
            if (ids.empty())
                continue;
            try {
                deleteRows([&] { deleteImageRowsOf(ids); });
            } catch (const std::exception& e) {
                // On a full disk the pictures give the deletion its room.
                qDebug() << "The rows of added images are deleted once their pictures are gone:" << e.what();
                removeFoldersNow();
                deleteRows([&] { deleteImageRowsOf(ids); });
            }
            rowsDeleted = true;
        }
        if (rowsDeleted)
            testKillPoint("undo-rows-deleted");
    }

    // The checked folders whose rows are gone, for removeFolders.
    std::vector<OwnFolder> takeFolders() { return std::move(m_folders); }
    void removeFoldersNow()
    {
        for (const QByteArray& left : removeFolders(takeFolders())) {
            logNamed(QStringLiteral("Could not remove ") + QFile::decodeName(left));
            m_settled = false;
        }
        m_folders.clear();
    }

    void fail() { m_settled = false; }

    bool proven(const NoteContent::Named& named, bool folder)
    {
        if (named.text.isEmpty() || m_note.proves(named, folder))
            return !named.text.isEmpty();
        logNamed(QStringLiteral("A note names what its change did not make, which is left as it is: ") + named.text);
        return false;
    }

private:
    void step()
    {
        ++m_done;
        if (m_progress && (m_done % 256 == 0 || m_done == m_total))
            m_progress(m_done, m_total);
    }

    const NoteContent& m_note;
    const Progress& m_progress;
    StoreNames m_names;
    FolderLook m_look;
    qint64 m_done = 0;
    qint64 m_total = 0;
    bool m_settled = true;
    std::vector<OwnFolder> m_folders;
};

// Whether the change that wrote a note was committed: known to the change
// itself, or read from the note (its mark or its witness) after a crash.
enum Known
{
    Committed,
    NotCommitted,
    FromTheNote,
};

// Deals with what the note names: undoes what it made unless it was
// committed, removes its scratch folders, and when it was committed deletes
// what it was to delete. The note goes once all of it is dealt with;
// answers whether it went.
bool settleNote(const QString& path, int known, const Progress& progress)
{
    askPlaces();
    t_linesOfNote = 0;
    QString why;
    NoteContent note;
    if (!readNote(path, note, &why)) {
        logLine(QStringLiteral("The note %1 %2; it is left as it is.").arg(path, why));
        return false;
    }
    Decision decision = Decision::NotCommitted;
    if (note.marked || known == Known::Committed)
        decision = Decision::Committed;
    else if (known == Known::NotCommitted)
        decision = Decision::NotCommitted;
    else if (note.hasWitness)
        decision = askWitness(note.witness);
    if (decision == Decision::Unknown)
        return false;
    const bool committed = decision == Decision::Committed;

    Undo undo(note, progress);
    undo.begin();
    // Scratch folders first: they free the most room.
    for (const NoteContent::Named& scratch : note.scratch)
        if (undo.proven(scratch, true))
            undo.removed(scratch.text, Place::Scratch);
    if (committed) {
        for (size_t i = 0; i < note.doomed.size(); ++i)
            if (undo.removedListed(note.doomed.at(i), Place::Doomed))
                testKillPoint("file-removed");
    } else {
        try {
            undo.sessions();
            undo.imagesets();
            undo.images();
        } catch (const std::exception& e) {
            qDebug() << "An interrupted change could not be undone:" << e.what();
            undo.fail();
        }
        for (size_t i = 0; i < note.made.size(); ++i)
            undo.removedListed(note.made.at(i), Place::Made);
    }
    if (!undo.settled())
        return false;
    const char* clearedStep = note.hasWitness ? "change-note-cleared" : "import-note-cleared";
    std::vector<OwnFolder> folders = undo.takeFolders();
    if (folders.size() >= kFoldersLeftToTheWorker) {
        NoteFolderRemoval::instance().add(QFileInfo(path).absoluteFilePath(), journalFolder(), std::move(folders),
                                          clearedStep);
        return true;
    }
    for (const QByteArray& left : removeFolders(folders)) {
        logNamed(QStringLiteral("Could not remove ") + QFile::decodeName(left));
        undo.fail();
    }
    if (!undo.settled())
        return false;
    QFile::remove(path);
    removeEmptyJournalFolder();
    testKillPoint(clearedStep);
    return true;
}

// Journals handed from one job to the next, by their folder or tag.
QMutex g_handedOverMutex;

QString folderKey(const QString& folder)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(folder));
}

thread_local NotedImageAdditions* t_notedAdditions = nullptr;

QByteArray newSecret()
{
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    return bytes.toHex();
}

} // namespace

// ---------------------------------------------------------------- ImportJournal

struct ImportJournal::State
{
    QString path;
    QString folder;
    QByteArray secret;
    quint64 nextKey = 0;
};

namespace {
std::map<QString, ImportJournal::State>& handedOver()
{
    static std::map<QString, ImportJournal::State> map;
    return map;
}
} // namespace

ImportJournal::ImportJournal()
    : m_path(QDir(journalFolder()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".json")),
      m_secret(newSecret())
{
}

ImportJournal::ImportJournal(const State& state)
    : m_path(state.path), m_folder(state.folder), m_secret(state.secret), m_nextKey(state.nextKey)
{
}

bool ImportJournal::append(const QList<QJsonObject>& lines)
{
    if (m_path.isEmpty())
        return false;
    QByteArray bytes;
    const bool first = !QFileInfo::exists(m_path);
    // The secret first: what the note's keys are made from.
    if (first)
        bytes += QJsonDocument(QJsonObject{{kSecret, QString::fromLatin1(m_secret)}}).toJson(QJsonDocument::Compact) + '\n';
    for (const QJsonObject& line : lines)
        bytes += QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    // The system's own calls, so that a failure keeps its reason.
    int fd;
    {
        QMutexLocker lock(&g_folderMutex);
        errno = 0;
        if (!QDir().mkpath(journalFolder())) {
            m_writeError = errno;
            return false;
        }
        do
            fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        m_writeError = errno;
        return false;
    }
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_writeError = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return false;
        }
        data += n;
        left -= n;
    }
    // On the disk before what it names is begun; a cut append names nothing
    // begun, and its cut line is left out when the note is read.
    if (::fdatasync(fd) != 0) {
        m_writeError = errno;
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        m_writeError = errno;
        return false;
    }
    return true;
}

std::string ImportJournal::madeKey(quint64 n) const
{
    return derivedKey(m_secret, n);
}

bool ImportJournal::recordFolder(const QString& path)
{
    m_folder = path;
    return true;
}

QString ImportJournal::recordNewFolder(const QString& stem)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const quint64 n = m_nextKey++;
        const QString candidate = stem + derivedFolderCode(m_secret, n);
        if (QFileInfo::exists(candidate))
            continue;
        if (!append({QJsonObject{{kScratch, candidate}, {kIndex, double(n)}}}))
            return QString();
        m_folder = candidate;
        return candidate;
    }
    return QString();
}

std::string ImportJournal::recordNewSession(const std::string& name)
{
    const quint64 n = m_nextKey++;
    const std::string key = madeKey(n);
    const bool noted = append({QJsonObject{
        {kSessionName, QString::fromStdString(name)}, {kSessionKey, QString::fromStdString(key)}, {kIndex, double(n)}}});
    return noted ? key : std::string();
}

std::string ImportJournal::recordNewImageset()
{
    const quint64 n = m_nextKey++;
    const std::string key = madeKey(n);
    const bool noted = append({QJsonObject{{kImagesetKeys, QJsonArray{QString::fromStdString(key)}}, {kIndex, double(n)}}});
    return noted ? key : std::string();
}

std::string ImportJournal::nextImageKey(const QString& imagesetFolder)
{
    if (imagesetFolder != m_blockFolder || m_blockNext >= m_blockEnd) {
        const int size = imagesetFolder != m_blockFolder ? kFirstKeyBlock : std::min(kLastKeyBlock, m_blockSize * 2);
        const quint64 from = m_nextKey;
        const QJsonObject block{{"imageset_folder", imagesetFolder}, {"from", double(from)}, {"count", size}};
        if (!append({QJsonObject{{kImageKeys, block}}}))
            return std::string();
        m_nextKey += quint64(size);
        m_blockFolder = imagesetFolder;
        m_blockNext = from;
        m_blockEnd = from + quint64(size);
        m_blockSize = size;
    }
    return madeKey(m_blockNext++);
}

namespace {

QJsonObject witnessLine(const char* table, const std::string& key, int id, ImportJournal::Witness when)
{
    return QJsonObject{{kWitness, QJsonObject{{"table", QLatin1String(table)},
                                              {"key", QString::fromStdString(key)},
                                              {"id", id},
                                              {"when", when == ImportJournal::Witness::RowMade ? "made" : "gone"}}}};
}

QList<QJsonObject> pathLines(const QString& member, const QStringList& paths)
{
    QList<QJsonObject> lines;
    for (const QString& path : paths)
        lines.append(QJsonObject{{member, path}});
    return lines;
}

} // namespace

bool ImportJournal::recordWitness(const char* table, const std::string& key, int id, Witness when)
{
    m_hasWitness = true;
    return append({witnessLine(table, key, id, when)});
}

bool ImportJournal::recordMade(const QStringList& paths)
{
    return paths.isEmpty() || append(pathLines(kMade, paths));
}

bool ImportJournal::recordDoomed(const QStringList& paths)
{
    return paths.isEmpty() || append(pathLines(kDoomed, paths));
}

QString ImportJournal::releasePath()
{
    const QString path = m_path;
    m_path.clear();
    m_folder.clear();
    return QFileInfo::exists(path) ? path : QString();
}

bool ImportJournal::finish()
{
    if (m_path.isEmpty())
        return true;
    if (!QFileInfo::exists(m_path)) {
        releasePath();
        testKillPoint("import-note-cleared");
        return true;
    }
    // Marked first, so that a crash while its scratch folder is removed keeps
    // what the change made (a witness tells that by itself). Without the mark
    // no such crash can be told from one before the commit: the change then
    // only loses the folder's clean-up.
    const bool markedOnDisk = m_hasWitness || append({QJsonObject{{kCommitted, true}}});
    const QString path = releasePath();
    if (settleNote(path, Known::Committed, {}))
        return true;
    if (!markedOnDisk) {
        logLine(QStringLiteral("The note %1 could not be marked done; it goes with what it could not remove.").arg(path));
        QFile::remove(path);
    }
    return false;
}

bool ImportJournal::abandon()
{
    const QString path = releasePath();
    return path.isEmpty() || settleNote(path, Known::NotCommitted, {});
}

void ImportJournal::handOver()
{
    handOver(m_folder);
}

void ImportJournal::handOver(const QString& tag)
{
    if (m_path.isEmpty() || tag.isEmpty())
        return;
    QMutexLocker lock(&g_handedOverMutex);
    handedOver()[folderKey(tag)] = State{m_path, m_folder, m_secret, m_nextKey};
    m_path.clear();
    m_folder.clear();
}

std::unique_ptr<ImportJournal> ImportJournal::takeOver(const QString& folderOrTag)
{
    QMutexLocker lock(&g_handedOverMutex);
    const auto found = handedOver().find(folderKey(folderOrTag));
    if (found == handedOver().end())
        return nullptr;
    std::unique_ptr<ImportJournal> journal(new ImportJournal(found->second));
    handedOver().erase(found);
    return journal;
}

// ---------------------------------------------------------------- StoreChangeNote

StoreChangeNote::~StoreChangeNote()
{
    if (m_journal)
        m_journal->abandon();
}

bool StoreChangeNote::begin(const char* table, const std::string& key, int id, ImportJournal::Witness when,
                            const QStringList& made, const QStringList& doomed)
{
    // Rows alone are whole or undone by their transaction.
    if (made.isEmpty() && doomed.isEmpty())
        return true;
    m_journal = std::make_unique<ImportJournal>();
    m_journal->m_hasWitness = true;
    // One write: the witness first, then what it decides.
    const QList<QJsonObject> lines =
        QList<QJsonObject>{witnessLine(table, key, id, when)} + pathLines(kMade, made) + pathLines(kDoomed, doomed);
    if (!m_journal->append(lines)) {
        std::cout << "The change could not be noted; it is not made" << std::endl;
        // What was written names nothing made yet.
        QFile::remove(m_journal->releasePath());
        m_journal.reset();
        return false;
    }
    testKillPoint("change-noted");
    return true;
}

bool StoreChangeNote::committed()
{
    testKillPoint("change-committed");
    if (!m_journal)
        return true;
    const bool done = m_journal->finish();
    m_journal.reset();
    return done;
}

// ---------------------------------------------------------------- NotedImageAdditions

NotedImageAdditions::NotedImageAdditions(ImportJournal& journal) : m_journal(journal), m_outer(t_notedAdditions)
{
    t_notedAdditions = this;
}

NotedImageAdditions::~NotedImageAdditions()
{
    t_notedAdditions = m_outer;
}

std::string NotedImageAdditions::nextKey(const std::string& imagesetFolder)
{
    return m_journal.nextImageKey(QString::fromStdString(imagesetFolder));
}

NotedImageAdditions* NotedImageAdditions::current()
{
    return t_notedAdditions;
}

// ---------------------------------------------------------------- ImportScratchFolder

ImportScratchFolder::ImportScratchFolder(ImportJournal& journal, const QString& templatePath)
{
    const QString stem = templatePath.endsWith(QLatin1String("XXXXXX")) ? templatePath.chopped(6) : templatePath;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = journal.recordNewFolder(stem);
        if (candidate.isEmpty()) {
            m_error = QStringLiteral("the import journal could not be written");
            m_errorCode = journal.writeError();
            return;
        }
        if (::mkdir(QFile::encodeName(candidate).constData(), 0700) == 0) {
            m_path = candidate;
            testKillPoint("scratch-folder-made");
            return;
        }
        if (errno != EEXIST) {
            m_errorCode = errno;
            m_error = qt_error_string(errno);
            return;
        }
    }
    m_error = QStringLiteral("no free folder name");
}

ImportScratchFolder::~ImportScratchFolder()
{
    if (m_autoRemove)
        remove();
}

bool ImportScratchFolder::remove()
{
    if (m_path.isEmpty())
        return true;
    const bool removed = QDir(m_path).removeRecursively();
    if (removed)
        m_path.clear();
    return removed;
}

int recoverInterruptedImports(const std::function<void(qint64 done, qint64 total)>& progress)
{
    const QDir folder(journalFolder());
    if (!folder.exists())
        return 0;
    int found = 0;
    for (const QFileInfo& info : folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        // Its rows are undone already; its folders are being removed.
        if (NoteFolderRemoval::instance().holds(info.absoluteFilePath()))
            continue;
        ++found;
        settleNote(info.filePath(), Known::FromTheNote, progress);
    }
    removeEmptyJournalFolder();
    return found;
}

bool waitForUndoneFolders(int timeoutMs)
{
    return NoteFolderRemoval::instance().wait(timeoutMs);
}

void stopRemovingUndoneFolders()
{
    NoteFolderRemoval::instance().stop();
}

void resumeRemovingUndoneFolders()
{
    NoteFolderRemoval::instance().resume();
}
