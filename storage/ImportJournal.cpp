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

#include <openssl/evp.h>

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
const QString kVersion = QStringLiteral("v");
const QString kSeen = QStringLiteral("seen");
// Notes of this version and later: their change leaves a mark in the store
// when it finishes, so a note without one is of a change that did not.
constexpr int kNoteVersion = 2;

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

// Whether the next line about this note is still written: a line need not
// be made when it is not.
bool logLinesLeft()
{
    return t_linesOfNote < kLogLinesPerNote;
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
            // The room the undo gave back, made again now that its folders are gone.
            keepRoomForUndo();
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

// The library's SHA-256, fetched once, and a context of each thread's own:
// a note's clean-up checks millions of names.
struct Sha256
{
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~Sha256()
    {
        EVP_MD_CTX_free(context);
        EVP_MD_free(md);
    }
};

QByteArray digestOf(const QByteArray& secret, const char* purpose, quint64 n)
{
    char digits[24];
    int at = int(sizeof digits);
    do
        digits[--at] = char('0' + n % 10);
    while ((n /= 10) > 0);
    thread_local Sha256 sha;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool hashed = sha.md && sha.context && EVP_DigestInit_ex2(sha.context, sha.md, nullptr) == 1
                        && EVP_DigestUpdate(sha.context, secret.constData(), size_t(secret.size())) == 1
                        && EVP_DigestUpdate(sha.context, ":", 1) == 1
                        && EVP_DigestUpdate(sha.context, purpose, std::strlen(purpose)) == 1
                        && EVP_DigestUpdate(sha.context, ":", 1) == 1
                        && EVP_DigestUpdate(sha.context, digits + at, sizeof digits - size_t(at)) == 1
                        && EVP_DigestFinal_ex(sha.context, digest, &length) == 1;
    if (hashed)
        return QByteArray(reinterpret_cast<const char*>(digest), int(length));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(secret);
    hash.addData(":", 1);
    hash.addData(purpose, int(qstrlen(purpose)));
    hash.addData(":", 1);
    hash.addData(digits + at, int(sizeof digits) - at);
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

// Paths of an older build's note, read whole (at most a line's size), their
// bytes kept one after another.
class PathList
{
public:
    void add(const char* path, int size)
    {
        m_bytes.append(path, size);
        m_ends.push_back(m_bytes.size());
    }
    void add(const QByteArray& path) { add(path.constData(), path.size()); }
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

// The highest row ids of the tables an undo deletes from, as they were when
// the change was first found over: a row above them was made after it, by
// another change, and keeps what holds it.
const char* const kBoundTables[] = {"imagesets", "images", "roi_groups", "rois", "geometries", "states"};
constexpr int kBoundCount = int(sizeof(kBoundTables) / sizeof(kBoundTables[0]));
struct RowBound
{
    bool known = false;
    qint64 top[kBoundCount] = {};
    qint64 of(const char* table) const
    {
        for (int i = 0; i < kBoundCount; ++i)
            if (std::strcmp(kBoundTables[i], table) == 0)
                return top[i];
        return 0;
    }
};

// A key or scratch folder a line names (UTF-8), with the counter it was
// made from. Handed on while its line is read: the text may lie in the
// reading's buffer.
struct Named
{
    QByteArray text;
    quint64 n = 0;
    bool indexed = false;
};
enum class NamedKind
{
    Scratch,
    Session,
    Imageset,
};
// A block of image keys: those made from the counters from .. from+count.
struct Block
{
    QString folder;
    quint64 from = 0;
    quint64 count = 0;
};
enum class Listed
{
    Made,
    Doomed,
};

// What a note says about its change, read in one pass. What it names is
// only counted there, and stepped through again when it is dealt with
// (visitNote), so a note of any size costs a few chunks of memory. Only
// what its own secret proves its change made is taken by the undo: keys
// and scratch folders named without that proof (an older build's note, one
// damaged or written by hand) are left as they are.
struct NoteContent
{
    QByteArray secret;
    int version = 0; // 2 and above: its change leaves a mark in the store when it finishes
    bool marked = false;
    bool hasWitness = false;
    QJsonObject witness;
    RowBound bound;
    qint64 scratchCount = 0;
    qint64 sessionCount = 0;
    qint64 imagesetCount = 0;
    qint64 blockCount = 0;
    quint64 blockKeys = 0;
    qint64 madeCount = 0;
    qint64 doomedCount = 0;
    int unreadLines = 0;
    // An older build's note, one object over several lines, read whole.
    bool whole = false;
    QJsonObject wholeObject;

    bool proves(const Named& named, bool folder) const
    {
        if (secret.isEmpty() || !named.indexed)
            return false;
        if (folder)
            return named.text.endsWith(derivedFolderCode(secret, named.n).toLatin1());
        return named.text == QByteArray::fromStdString(derivedKey(secret, named.n));
    }
    bool undoesRows() const { return sessionCount > 0 || imagesetCount > 0 || blockCount > 0; }
};

// What stepping through a note hands on, in the note's order.
class NoteVisitor
{
public:
    virtual ~NoteVisitor() = default;
    virtual void path(Listed, const QByteArray&) {}
    virtual void named(NamedKind, const Named&) {}
    // False refuses the note: it claims more keys than any change makes.
    virtual bool block(const Block&) { return true; }
    // A line read as JSON, after what it names was handed on.
    virtual void line(const QJsonObject&) {}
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

// Hands on what a line read as JSON names.
bool visitObject(const QJsonObject& line, NoteVisitor& visitor)
{
    Named named;
    named.indexed = indexOf(line.value(kIndex), &named.n);
    if (line.contains(kScratch)) {
        named.text = line.value(kScratch).toString().toUtf8();
        visitor.named(NamedKind::Scratch, named);
    }
    if (line.contains(kSessionKey)) {
        named.text = line.value(kSessionKey).toString().toUtf8();
        visitor.named(NamedKind::Session, named);
    }
    for (const QString& key : textsOf(line.value(kImagesetKeys)) + textsOf(line.value(kImagesetKey))) {
        named.text = key.toUtf8();
        visitor.named(NamedKind::Imageset, named);
    }
    if (line.contains(kImageKeys)) {
        const QJsonObject images = line.value(kImageKeys).toObject();
        Block block;
        block.folder = images.value(QStringLiteral("imageset_folder")).toString();
        if (indexOf(images.value(QStringLiteral("from")), &block.from)
            && indexOf(images.value(QStringLiteral("count")), &block.count) && !visitor.block(block))
            return false;
    }
    for (const QString& path : textsOf(line.value(kMade)))
        visitor.path(Listed::Made, QFile::encodeName(path));
    for (const QString& path : textsOf(line.value(kDoomed)))
        visitor.path(Listed::Doomed, QFile::encodeName(path));
    visitor.line(line);
    return true;
}

// A cursor over a line as the note writes it, for the forms it writes by
// the million: taken without a JSON parser.
class PlainLine
{
public:
    explicit PlainLine(const QByteArray& line) : m_at(line.constData()), m_end(line.constData() + line.size()) {}
    bool take(const char* literal)
    {
        const size_t size = std::strlen(literal);
        if (size_t(m_end - m_at) < size || std::memcmp(m_at, literal, size) != 0)
            return false;
        m_at += size;
        return true;
    }
    // Printable ASCII up to the closing quote, which is taken too.
    bool text(QByteArray* out)
    {
        const char* begin = m_at;
        while (m_at < m_end && *m_at != '"') {
            const uchar c = uchar(*m_at);
            if (c < 0x20 || c >= 0x7f || c == '\\')
                return false;
            ++m_at;
        }
        if (m_at == m_end)
            return false;
        *out = QByteArray::fromRawData(begin, int(m_at - begin));
        ++m_at;
        return true;
    }
    bool number(quint64* n)
    {
        const char* begin = m_at;
        quint64 value = 0;
        while (m_at < m_end && *m_at >= '0' && *m_at <= '9' && m_at - begin < 16)
            value = value * 10 + quint64(*m_at++ - '0');
        *n = value;
        return m_at > begin && (m_at == m_end || *m_at < '0' || *m_at > '9');
    }
    bool atEnd() const { return m_at == m_end; }

private:
    const char* m_at;
    const char* m_end;
};

// {"made":"<path>"} and {"doomed":"<path>"} with a path of printable ASCII.
bool plainPathLine(const QByteArray& line, Listed* kind, QByteArray* path)
{
    PlainLine p(line);
    if (p.take("{\"made\":\""))
        *kind = Listed::Made;
    else if (p.take("{\"doomed\":\""))
        *kind = Listed::Doomed;
    else
        return false;
    return p.text(path) && p.take("}") && p.atEnd();
}

// A scratch folder, session or imageset line as the note writes it, with
// plain ASCII texts: {"folder":"…","n":N}, {"imageset_keys":["…"],"n":N}
// and {"n":N,"session_key":"…","session_name":"…"}.
bool plainNamedLine(const QByteArray& line, NamedKind* kind, Named* named)
{
    PlainLine p(line);
    QByteArray text;
    QByteArray name;
    bool whole = false;
    if (p.take("{\"folder\":\"")) {
        *kind = NamedKind::Scratch;
        whole = p.text(&text) && p.take(",\"n\":") && p.number(&named->n) && p.take("}");
    } else if (p.take("{\"imageset_keys\":[\"")) {
        *kind = NamedKind::Imageset;
        whole = p.text(&text) && p.take("],\"n\":") && p.number(&named->n) && p.take("}");
    } else if (p.take("{\"n\":")) {
        *kind = NamedKind::Session;
        whole = p.number(&named->n) && p.take(",\"session_key\":\"") && p.text(&text)
                && p.take(",\"session_name\":\"") && p.text(&name) && p.take("}");
    }
    if (!whole || !p.atEnd())
        return false;
    named->text = text;
    named->indexed = true;
    return true;
}

bool isBlank(const QByteArray& line)
{
    for (const char c : line)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f')
            return false;
    return true;
}

// A block of image keys as the note writes it, with a plain ASCII folder:
// {"image_keys":{"count":N,"from":N,"imageset_folder":"…"}}.
bool plainBlockLine(const QByteArray& line, Block* block)
{
    PlainLine p(line);
    QByteArray folder;
    if (!(p.take("{\"image_keys\":{\"count\":") && p.number(&block->count) && p.take(",\"from\":")
          && p.number(&block->from) && p.take(",\"imageset_folder\":\"") && p.text(&folder) && p.take("}}")
          && p.atEnd()))
        return false;
    block->folder = QString::fromLatin1(folder);
    return true;
}

// What stepping through a note's lines found.
enum class Lines
{
    Read,
    NotLines, // the first line does not read: perhaps one object over several lines
    Refused,
};

// Steps through the note's lines in chunks, handing what each names to the
// visitor. A line that does not read is left out and counted; so is a last
// line cut short (an append the process did not finish: what it would name
// was not begun). Refused, with why, when the note is larger than any real
// one, holds a line longer than any of ours, or the visitor refuses a line;
// with mayBeWhole, a first line that does not read stops it (NotLines).
Lines stepThroughNote(const QString& path, bool mayBeWhole, int* unread, QString* why, NoteVisitor& visitor)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot be read");
        return Lines::Refused;
    }
    if (file.size() > kMaxImportNoteBytes) {
        *why = QStringLiteral("is larger than any change writes (%1 bytes)").arg(file.size());
        return Lines::Refused;
    }
    constexpr qint64 kChunk = qint64(4) << 20;
    QByteArray buffer;
    bool atEnd = false;
    bool anyRead = false;
    while (!atEnd) {
        const QByteArray chunk = file.read(kChunk);
        if (chunk.isEmpty() && !file.atEnd()) {
            *why = QStringLiteral("cannot be read");
            return Lines::Refused;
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
                return Lines::Refused;
            }
            const QByteArray line = QByteArray::fromRawData(buffer.constData() + begin, size);
            begin = last ? buffer.size() : end + 1;
            Listed listedKind;
            QByteArray listed;
            NamedKind namedKind;
            Named named;
            Block block;
            if (isBlank(line)) {
            } else if (plainPathLine(line, &listedKind, &listed)) {
                anyRead = true;
                visitor.path(listedKind, listed);
            } else if (plainNamedLine(line, &namedKind, &named)) {
                anyRead = true;
                visitor.named(namedKind, named);
            } else if (plainBlockLine(line, &block)) {
                anyRead = true;
                if (!visitor.block(block)) {
                    *why = QStringLiteral("names more than any change makes");
                    return Lines::Refused;
                }
            } else {
                const QJsonDocument document = QJsonDocument::fromJson(line);
                if (document.isObject()) {
                    anyRead = true;
                    if (!visitObject(document.object(), visitor)) {
                        *why = QStringLiteral("names more than any change makes");
                        return Lines::Refused;
                    }
                } else if (mayBeWhole && !anyRead && !last) {
                    return Lines::NotLines;
                } else {
                    ++*unread;
                }
            }
            if (last)
                break;
        }
        buffer.remove(0, begin);
        if (buffer.size() > kMaxLineBytes) {
            *why = QStringLiteral("holds a line longer than any change writes");
            return Lines::Refused;
        }
    }
    return Lines::Read;
}

// The first pass: what the note says about its change, and how much it names.
class NoteReading : public NoteVisitor
{
public:
    explicit NoteReading(NoteContent& note) : m_note(note) {}
    void path(Listed kind, const QByteArray&) override { ++(kind == Listed::Made ? m_note.madeCount : m_note.doomedCount); }
    void named(NamedKind kind, const Named&) override
    {
        ++(kind == NamedKind::Scratch ? m_note.scratchCount
                                      : kind == NamedKind::Session ? m_note.sessionCount : m_note.imagesetCount);
    }
    bool block(const Block& block) override
    {
        ++m_note.blockCount;
        m_note.blockKeys += block.count;
        return block.count <= quint64(kLastKeyBlock) && m_note.blockKeys <= kMaxNotedKeys;
    }
    void line(const QJsonObject& line) override
    {
        if (line.contains(kSecret) && m_note.secret.isEmpty()) {
            m_note.secret = line.value(kSecret).toString().toLatin1();
            m_note.version = line.value(kVersion).toInt();
        }
        if (line.value(kCommitted).toBool())
            m_note.marked = true;
        if (line.contains(kWitness) && !m_note.hasWitness) {
            m_note.hasWitness = true;
            m_note.witness = line.value(kWitness).toObject();
        }
        if (line.value(kSeen).isObject() && !m_note.bound.known) {
            const QJsonObject seen = line.value(kSeen).toObject();
            bool all = true;
            for (int i = 0; i < kBoundCount; ++i) {
                quint64 top = 0;
                all = all && indexOf(seen.value(QLatin1String(kBoundTables[i])), &top);
                m_note.bound.top[i] = qint64(top);
            }
            m_note.bound.known = all;
        }
    }

private:
    NoteContent& m_note;
};

// Reads the note, line by line; a note of an older build is one object,
// perhaps over several lines. False, with why, when the note is refused:
// larger than any real one, a line longer than any of ours, or more than
// any change names. Lines that do not read (the tail of an append cut
// short, perhaps with another one after it) are left out: the note counts
// up to its last whole line, and every whole line after.
bool readNote(const QString& path, NoteContent& note, QString* why)
{
    {
        NoteReading reading(note);
        const Lines lines = stepThroughNote(path, true, &note.unreadLines, why, reading);
        if (lines != Lines::NotLines)
            return lines == Lines::Read;
    }
    QFile file(path);
    QJsonDocument whole;
    if (file.size() <= kMaxLineBytes && file.open(QIODevice::ReadOnly))
        whole = QJsonDocument::fromJson(file.readAll());
    note = NoteContent();
    NoteReading reading(note);
    if (!whole.isObject()) {
        // Not one object either: its lines that read still count.
        return stepThroughNote(path, false, &note.unreadLines, why, reading) == Lines::Read;
    }
    note.whole = true;
    note.wholeObject = whole.object();
    if (!visitObject(note.wholeObject, reading)) {
        *why = QStringLiteral("names more than any change makes");
        return false;
    }
    return true;
}

// Steps through what the note names again, in its order; false when the
// note could not be read this time.
bool visitNote(const QString& path, const NoteContent& note, NoteVisitor& visitor)
{
    if (note.whole)
        return visitObject(note.wholeObject, visitor);
    int unread = 0;
    QString why;
    return stepThroughNote(path, false, &unread, &why, visitor) != Lines::Refused;
}

// ---------------------------------------------------------------- marks of finished changes

// A change that finished leaves a mark in the store, committed with its
// rows (or, for an import of many transactions, in one of its own after its
// last): derived from its note's secret, so a copy of the note, a note put
// back from a backup or one read again after a crash finds it, and nothing
// of the change is undone. Marks stay: a note of the change could come back
// at any time.
const char* const kCreateMarks =
    "CREATE TABLE IF NOT EXISTS change_marks (mark VARCHAR NOT NULL, PRIMARY KEY (mark)) WITHOUT ROWID";

std::string markOf(const QByteArray& secret)
{
    return digestOf(secret, "finished", 0).left(16).toHex().toStdString();
}

// In the thread's open transaction, if any. Throws when it cannot be written.
void writeMark(const QByteArray& secret)
{
    LocalDbLock lock;
    rowaccess::runChecked(kCreateMarks);
    rowaccess::runChecked("INSERT OR IGNORE INTO change_marks (mark) VALUES (?)", {markOf(secret)});
}

enum class Found
{
    Yes,
    No,
    Unknown, // the store could not be asked
};

Found findMark(const QByteArray& secret)
{
    if (secret.isEmpty())
        return Found::No;
    try {
        int tables = 0;
        int marks = 0;
        rowaccess::forEachRow("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'change_marks'", {},
                              [&](SQLite::Statement& st) { tables = rowaccess::columnInt(st, 0); });
        if (tables > 0)
            rowaccess::forEachRow("SELECT COUNT(*) FROM change_marks WHERE mark = ?", {markOf(secret)},
                                  [&](SQLite::Statement& st) { marks = rowaccess::columnInt(st, 0); });
        return marks > 0 ? Found::Yes : Found::No;
    } catch (const std::exception& e) {
        qDebug() << "The marks of finished changes could not be read:" << e.what();
        return Found::Unknown;
    }
}

// ---------------------------------------------------------------- room for the undo

// Writes what the store's write-ahead log holds into local.db, so that the
// next transaction writes the log from its start again, in room the log
// file already has. Needs room only for what of the log lies beyond
// local.db's end (pages of rows the disk took last). No error is thrown.
void checkpointLog(const char* how = "PASSIVE")
{
    try {
        LocalDbLock lock;
        localDatabase().exec(std::string("PRAGMA wal_checkpoint(") + how + ")");
    } catch (const std::exception& e) {
        qDebug() << "The store's log could not be written into the store:" << e.what();
    }
}


// A file in the working folder that keeps the room an undo needs to write
// the store (its deletions' pages in the write-ahead log) on a disk that is
// full: given back before an undo deletes rows, made again after it, so the
// rows can always go before their pictures.
const char* const kUndoRoomFile = ".undo_room";
// The store's log is written into local.db every 1000 pages (4 MiB), or
// tried: when the disk fills, what lies in it beyond local.db's end is at
// most about twice that, which the undo's first checkpoint needs.
constexpr qint64 kUndoRoomBytes = qint64(8) << 20;

std::mutex g_roomMutex;
int g_undosUsingRoom = 0;

QByteArray undoRoomPath()
{
    return QFile::encodeName(QDir::current().filePath(QLatin1String(kUndoRoomFile)));
}

// 0, or the errno that kept the room from being made (nothing is left then).
int makeUndoRoom(const QByteArray& path)
{
    struct stat st{};
    if (::stat(path.constData(), &st) == 0 && st.st_size >= kUndoRoomBytes && qint64(st.st_blocks) * 512 >= kUndoRoomBytes)
        return 0;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    int error = ::posix_fallocate(fd, 0, kUndoRoomBytes);
    if (error == EOPNOTSUPP || error == EINVAL) {
        // No allocation without writing on this file system: zeros, then.
        error = 0;
        const std::vector<char> zeros(1 << 16, 0);
        for (qint64 at = 0; at < kUndoRoomBytes && !error;) {
            const ssize_t n = ::pwrite(fd, zeros.data(), zeros.size(), off_t(at));
            if (n > 0)
                at += n;
            else if (n < 0 && errno != EINTR)
                error = errno;
        }
    }
    if (::close(fd) != 0 && !error)
        error = errno;
    if (error)
        ::unlink(path.constData());
    return error;
}

// Once no undo is using the room: made again, when the disk has it. The
// write-ahead log is cut back first when that is what holds the room.
void remakeUndoRoom()
{
    const QByteArray path = undoRoomPath();
    if (makeUndoRoom(path) != ENOSPC)
        return;
    checkpointLog("TRUNCATE");
    makeUndoRoom(path);
}

// Held by an undo that writes the store: the room is given back while any
// undo holds it, and made again when the last one ends.
class UndoRoom
{
public:
    UndoRoom()
    {
        std::lock_guard<std::mutex> lock(g_roomMutex);
        if (g_undosUsingRoom++ == 0)
            ::unlink(undoRoomPath().constData());
    }
    ~UndoRoom()
    {
        std::lock_guard<std::mutex> lock(g_roomMutex);
        if (--g_undosUsingRoom == 0)
            remakeUndoRoom();
    }
    UndoRoom(const UndoRoom&) = delete;
    UndoRoom& operator=(const UndoRoom&) = delete;
};

// ---------------------------------------------------------------- writing a note

// Appends bytes to the note and puts them on the disk before what they name
// is begun. 0, or the errno of what failed: a write or sync that fails
// part-way is cut off again, so the note still ends with its last whole
// line and a later append starts a line of its own; *whole is false when
// even that failed (the note's last line is then cut).
int appendToNote(const QString& path, const QByteArray& bytes, bool* whole)
{
    *whole = true;
    const QByteArray file = QFile::encodeName(path);
    int fd;
    {
        QMutexLocker lock(&g_folderMutex);
        errno = 0;
        if (!QDir().mkpath(journalFolder()))
            return errno ? errno : EIO;
        do
            fd = ::open(file.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
    }
    if (fd < 0)
        return errno;
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    const off_t before = st.st_size;
    int error = 0;
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0 && !error) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        data += n;
        left -= n;
    }
    if (!error && ::fdatasync(fd) != 0)
        error = errno;
    if (error) {
        // Cutting back frees room: it works on a full disk. A note that was
        // empty goes, so that the next append begins it with its secret.
        const bool cut = before == 0 ? ::unlink(file.constData()) == 0
                                     : ::ftruncate(fd, before) == 0 && ::fdatasync(fd) == 0;
        *whole = cut;
        ::close(fd);
        return error;
    }
    if (::close(fd) != 0)
        return errno;
    if (before == 0) {
        // The note's name on the disk too, before what it names begins.
        const int folder = ::open(QFile::encodeName(journalFolder()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    return 0;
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

qint64 largestOf(const char* sql, const SqlValues& values = {})
{
    qint64 top = 0;
    rowaccess::forEachRow(sql, values, [&top](SQLite::Statement& st) { top = st.getColumn(0).getInt64(); });
    return top;
}

// The store's highest row ids now. Throws when the store cannot be read.
RowBound currentBound()
{
    RowBound bound;
    for (int i = 0; i < kBoundCount; ++i)
        bound.top[i] = largestOf((std::string("SELECT MAX(id) FROM ") + kBoundTables[i]).c_str());
    bound.known = true;
    return bound;
}

// Written into the note the first time its change is found over, so that a
// later undo (after one that could not finish, and the user's work since)
// still tells the change's rows from those made after it. Nothing is lost
// when it cannot be written: this undo has the bound all the same.
void noteBound(const QString& path, const RowBound& bound)
{
    QJsonObject seen;
    for (int i = 0; i < kBoundCount; ++i)
        seen.insert(QLatin1String(kBoundTables[i]), double(bound.top[i]));
    bool whole = true;
    appendToNote(path, QJsonDocument(QJsonObject{{kSeen, seen}}).toJson(QJsonDocument::Compact) + '\n', &whole);
}

using Progress = std::function<void(qint64 done, qint64 total)>;

// Runs a deletion of rows in one transaction. A deletion writes about the
// size of what it deletes into the store's log: the undo deletes a few
// images at a time, and after each commit the log is written into local.db,
// so the next step reuses its room. When a step finds no room (the undo's
// own room is given back before, see UndoRoom) the log is checkpointed and
// the step tried once more. Throws when that fails too: the rows stay, and
// so do their pictures.
template <class Body>
void deleteRows(Body body)
{
    LocalDbLock lock;
    for (int attempt = 0;; ++attempt) {
        try {
            LocalTransaction transaction;
            body();
            transaction.commit();
            checkpointLog();
            return;
        } catch (const std::exception&) {
            if (attempt > 0)
                throw;
        }
        checkpointLog();
    }
}

// The rows of an imageset other than its images (those went before).
void deleteImagesetRowsOf(int imagesetId)
{
    rowaccess::runChecked("DELETE FROM images WHERE imageset_id = ?", {imagesetId});
    imagesetcascade::deleteRoiGroupsOfImagesetRows(imagesetId);
    rowaccess::runChecked("DELETE FROM imagesets WHERE id = ?", {imagesetId});
}

// Images of an imageset deleted per transaction, at most this many or
// holding at most about this many ROIs: each needs little room in the
// store's log, and their pictures give room back before the next.
constexpr size_t kImagesPerUndoStep = 256;
constexpr qint64 kRoisPerUndoStep = 2000;

// The undo of one note's rows. Rows always go before or with their
// pictures, never after: a session's or imageset's images go a few at a
// time, each step's pictures once its rows are committed, then the rest of
// its rows, then its folder; added images' rows go first and their folders
// after, which the user does not wait for. Only rows the change made are
// taken: found by the keys its secret makes, lying where the note says, and
// none made after the change (above the note's bound).
class Undo
{
public:
    Undo(const NoteContent& note, const Progress& progress) : m_note(note), m_progress(progress), m_look(t_places.work)
    {
        m_total = qint64(note.blockKeys) + note.sessionCount + note.imagesetCount + note.madeCount + note.doomedCount;
    }

    bool settled() const { return m_settled; }
    void begin()
    {
        if (m_progress)
            m_progress(0, m_total);
    }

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

    // A session the change made, with all it holds.
    void session(const Named& named)
    {
        step();
        if (!proven(named, false))
            return;
        std::unique_ptr<SessionRecord> session(selectSessionByKey(named.text.toStdString()));
        if (!session)
            return;
        const QString name = QString::fromStdString(session->name);
        std::vector<int> imagesets;
        rowaccess::forEachRow("SELECT id FROM imagesets WHERE session_id = ? ORDER BY id", {session->id},
                              [&](SQLite::Statement& st) { imagesets.push_back(rowaccess::columnInt(st, 0)); });
        if (madeLater(session->id, imagesets)) {
            leftBecauseLater(QStringLiteral("session"), name);
            return;
        }
        qDebug() << "Removing the session of an interrupted import:" << name;
        for (int imageset : imagesets)
            imagesetWhole(session->id, imageset);
        deleteRows([&] {
            std::vector<std::string> folders;
            imagesetcascade::deleteImagesetsOfSessionRows(session->id, folders);
            rowaccess::runChecked("DELETE FROM sessions WHERE id = ?", {session->id});
        });
        removed(QString::fromStdString(sessionFolderPath(session->id)), Place::Doomed, -1);
    }

    // An imageset the change made, with all it holds.
    void imageset(const Named& named)
    {
        step();
        if (!proven(named, false))
            return;
        std::unique_ptr<ImagesetRecord> imageset(selectImagesetByKey(named.text.toStdString()));
        if (!imageset)
            return;
        const QString name = QString::fromStdString(imageset->name);
        if (madeLater(0, {imageset->id})) {
            leftBecauseLater(QStringLiteral("imageset"), name);
            return;
        }
        qDebug() << "Removing the imageset of an interrupted import:" << name;
        imagesetWhole(imageset->session_id, imageset->id);
    }

    // Images the change added to an imageset that stays: their rows now,
    // their folders once the note's rows are all gone (takeFolders).
    void block(const Block& block)
    {
        if (m_note.secret.isEmpty() || block.count > quint64(kLastKeyBlock))
            return;
        const std::string blockFolder = StoreNames::absoluteOf(block.folder.toStdString());
        std::vector<std::string> keys;
        for (quint64 n = block.from; n < block.from + block.count; ++n)
            keys.push_back(derivedKey(m_note.secret, n));
        struct Row
        {
            int id = 0;
            QString path;
            QStringList ownFiles; // what it names in its own folder, <block's folder>/img_<key>
            bool inBlock = false; // in the imageset whose folder the block names
            bool later = false;   // ROIs or geometries on it made after the change
        };
        std::map<std::string, Row> rows;
        std::map<int, Row*> byId;
        for (size_t at = 0; at < keys.size(); at += kRowsPerStatement) {
            const size_t end = std::min(keys.size(), at + kRowsPerStatement);
            std::string sql = "SELECT i.id, i.key, i.path, i.th_path, s.id, s.session_id FROM images i "
                              "LEFT JOIN imagesets s ON s.id = i.imageset_id WHERE i.key IN (";
            SqlValues values;
            for (size_t i = at; i < end; ++i) {
                sql += i == at ? "?" : ",?";
                values.push_back(keys[i]);
            }
            sql += ")";
            rowaccess::forEachRow(sql.c_str(), values, [&](SQLite::Statement& st) {
                const std::string key = rowaccess::columnText(st, 1);
                const std::string own = blockFolder + "/img_" + key;
                Row& row = rows[key];
                row.id = rowaccess::columnInt(st, 0);
                row.path = QString::fromStdString(rowaccess::columnText(st, 2));
                for (int column : {2, 3}) {
                    const std::string file = StoreNames::absoluteOf(rowaccess::columnText(st, column));
                    if (!file.empty() && StoreNames::folderOf(file) == own)
                        row.ownFiles << QString::fromStdString(file.substr(own.size() + 1));
                }
                const int imageset = rowaccess::columnInt(st, 4);
                row.inBlock = imageset > 0
                              && StoreNames::absoluteOf(imagesetFolderPath(rowaccess::columnInt(st, 5), imageset))
                                     == blockFolder;
                row.later = row.id > m_note.bound.of("images");
            });
        }
        for (auto& row : rows)
            byId[row.second.id] = &row.second;
        markLaterAnnotations(byId);
        // Their folders, made by this change, unless another row names
        // something in one: checked while the rows are there, removed
        // once the rows are gone (see settleNote).
        std::vector<int> ids;
        for (const std::string& key : keys) {
            step();
            const QString folder = block.folder + QStringLiteral("/img_") + QString::fromStdString(key);
            const auto found = rows.find(key);
            if (found == rows.end()) {
                // A folder made before its row was inserted: no row names it.
                removed(folder, Place::Made, 0, {}, &m_folders);
                continue;
            }
            const Row& row = found->second;
            if (!row.inBlock || row.ownFiles.isEmpty() || row.later) {
                logNamed(QStringLiteral("A note names an image that lies elsewhere or holds work made after its "
                                        "change, which is left as it is: ")
                         + row.path);
                continue;
            }
            removed(folder, Place::Made, 1, row.ownFiles, &m_folders);
            ids.push_back(row.id);
        }
        if (ids.empty())
            return;
        deleteRows([&] { deleteImageRowsOf(ids); });
        m_blockRowsDeleted = true;
    }
    // After the note's last block.
    void endOfBlocks()
    {
        if (m_blockRowsDeleted)
            testKillPoint("undo-rows-deleted");
    }

    // The checked folders whose rows are gone, for removeFolders.
    std::vector<OwnFolder> takeFolders() { return std::move(m_folders); }

    void fail() { m_settled = false; }

    bool proven(const Named& named, bool folder)
    {
        if (named.text.isEmpty() || m_note.proves(named, folder))
            return !named.text.isEmpty();
        if (logLinesLeft())
            logNamed(QStringLiteral("A note names what its change did not make, which is left as it is: ")
                     + QString::fromUtf8(named.text));
        else
            logNamed(QString());
        return false;
    }

private:
    void step()
    {
        ++m_done;
        if (m_progress && (m_done % 256 == 0 || m_done == m_total))
            m_progress(m_done, m_total);
    }

    void leftBecauseLater(const QString& what, const QString& name)
    {
        logNamed(QStringLiteral("A note names a %1 that holds rows made after its change, which is left as it is: %2")
                     .arg(what, name));
    }

    // Whether a row made after the change (above the note's bound) lies in
    // the session or the imagesets: it is another change's, and keeps them.
    bool madeLater(int sessionId, const std::vector<int>& imagesetIds)
    {
        const RowBound& b = m_note.bound;
        if (sessionId > 0 && largestOf("SELECT MAX(id) FROM imagesets WHERE session_id = ?", {sessionId}) > b.of("imagesets"))
            return true;
        for (int id : imagesetIds) {
            const SqlValues set{id};
            if (largestOf("SELECT MAX(id) FROM images WHERE imageset_id = ?", set) > b.of("images")
                || largestOf("SELECT MAX(id) FROM roi_groups WHERE imageset_id = ?", set) > b.of("roi_groups")
                || largestOf("SELECT MAX(id) FROM states WHERE group_id IN (SELECT id FROM roi_groups WHERE imageset_id = ?)",
                             set)
                       > b.of("states")
                || largestOf("SELECT MAX(id) FROM rois WHERE image_id IN (SELECT id FROM images WHERE imageset_id = ?)", set)
                       > b.of("rois")
                || largestOf("SELECT MAX(id) FROM geometries WHERE roi_id IN (SELECT id FROM rois WHERE image_id IN "
                             "(SELECT id FROM images WHERE imageset_id = ?))",
                             set)
                       > b.of("geometries"))
                return true;
        }
        return false;
    }

    // Marks the images on which a ROI or geometry was made after the change.
    template <class Row>
    void markLaterAnnotations(const std::map<int, Row*>& byId)
    {
        std::vector<int> ids;
        for (const auto& row : byId)
            ids.push_back(row.first);
        for (size_t at = 0; at < ids.size(); at += kRowsPerStatement) {
            const size_t end = std::min(ids.size(), at + kRowsPerStatement);
            std::string list;
            SqlValues values;
            for (size_t i = at; i < end; ++i) {
                list += i == at ? "?" : ",?";
                values.push_back(ids[i]);
            }
            const std::string sql = "SELECT r.image_id, MAX(r.id), MAX(g.id) FROM rois r LEFT JOIN geometries g ON "
                                    "g.roi_id = r.id WHERE r.image_id IN ("
                                    + list + ") GROUP BY r.image_id";
            rowaccess::forEachRow(sql.c_str(), values, [&](SQLite::Statement& st) {
                const auto row = byId.find(rowaccess::columnInt(st, 0));
                if (row != byId.end()
                    && (st.getColumn(1).getInt64() > m_note.bound.of("rois")
                        || st.getColumn(2).getInt64() > m_note.bound.of("geometries")))
                    row->second->later = true;
            });
        }
    }

    // Undoes an imageset the change made: its images a step at a time, each
    // step's pictures after its rows, then its other rows, then its folder.
    void imagesetWhole(int sessionId, int imagesetId)
    {
        const std::string setFolder = imagesetFolderPath(sessionId, imagesetId);
        const std::string setAbsolute = StoreNames::absoluteOf(setFolder);
        struct Image
        {
            int id = 0;
            std::string folder; // its own folder in the imageset's, or empty
            QStringList ownFiles;
            qint64 rois = 0;
        };
        std::vector<Image> images;
        rowaccess::forEachRow("SELECT i.id, i.path, i.th_path, (SELECT COUNT(*) FROM rois r WHERE r.image_id = i.id) "
                              "FROM images i WHERE i.imageset_id = ? ORDER BY i.id",
                              {imagesetId}, [&](SQLite::Statement& st) {
                                  Image image;
                                  image.id = rowaccess::columnInt(st, 0);
                                  image.rois = st.getColumn(3).getInt64();
                                  for (int column : {1, 2}) {
                                      const std::string file = StoreNames::absoluteOf(rowaccess::columnText(st, column));
                                      const std::string folder = StoreNames::folderOf(file);
                                      if (file.empty() || StoreNames::folderOf(folder) != setAbsolute
                                          || folder.compare(setAbsolute.size() + 1, 4, "img_") != 0)
                                          continue;
                                      if (image.folder.empty())
                                          image.folder = folder;
                                      if (folder == image.folder)
                                          image.ownFiles << QString::fromStdString(file.substr(folder.size() + 1));
                                  }
                                  images.push_back(std::move(image));
                              });
        for (size_t at = 0; at < images.size();) {
            std::vector<int> ids;
            std::vector<OwnFolder> folders;
            qint64 rois = 0;
            for (; at < images.size() && ids.size() < kImagesPerUndoStep && (ids.empty() || rois + images[at].rois <= kRoisPerUndoStep);
                 ++at) {
                const Image& image = images[at];
                ids.push_back(image.id);
                rois += image.rois;
                if (!image.folder.empty())
                    removed(QString::fromStdString(image.folder), Place::Made, 1, image.ownFiles, &folders);
            }
            deleteRows([&] { deleteImageRowsOf(ids); });
            testKillPoint("undo-rows-deleted");
            for (const QByteArray& left : removeFolders(folders)) {
                logNamed(QStringLiteral("Could not remove ") + QFile::decodeName(left));
                m_settled = false;
            }
        }
        deleteRows([&] { deleteImagesetRowsOf(imagesetId); });
        removed(QString::fromStdString(setFolder), Place::Doomed, -1);
    }

    const NoteContent& m_note;
    const Progress& m_progress;
    StoreNames m_names;
    FolderLook m_look;
    qint64 m_done = 0;
    qint64 m_total = 0;
    bool m_settled = true;
    bool m_blockRowsDeleted = false;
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

// Deals with what the note names: undoes what it made unless it finished,
// removes its scratch folders, and when it finished deletes what it was to
// delete. The note goes once all of it is dealt with; answers whether it
// went.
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
    if (note.unreadLines > 0)
        logLine(QStringLiteral("The note %1 holds %2 line(s) that do not read (an append cut short); it counts "
                               "without them.")
                    .arg(path)
                    .arg(note.unreadLines));
    // A change that finished left its mark (or the note's own line); one
    // whose witness row shows its commit finished too.
    Decision decision = Decision::NotCommitted;
    if (note.marked || known == Known::Committed) {
        decision = Decision::Committed;
    } else {
        const Found mark = findMark(note.secret);
        if (mark == Found::Unknown)
            return false;
        if (mark == Found::Yes)
            decision = Decision::Committed;
        else if (known == Known::FromTheNote && note.hasWitness)
            decision = askWitness(note.witness);
    }
    if (decision == Decision::Unknown)
        return false;
    const bool committed = decision == Decision::Committed;
    bool undoRows = !committed && note.undoesRows();
    if (undoRows && note.version < kNoteVersion) {
        // No mark tells whether it finished: what it names stays.
        logNamed(QStringLiteral("The note %1 is of an earlier build, which marked no finished change; the rows it "
                                "names are left as they are.")
                     .arg(path));
        undoRows = false;
    }

    // The undo's room is given back while it writes the store.
    std::unique_ptr<UndoRoom> room;
    if (undoRows) {
        room = std::make_unique<UndoRoom>();
        if (!note.bound.known) {
            try {
                note.bound = currentBound();
            } catch (const std::exception& e) {
                qDebug() << "An interrupted change could not be undone:" << e.what();
                return false;
            }
            noteBound(path, note.bound);
        }
        // What the log holds goes into local.db first, in the room just
        // given back: the deletions then reuse the log's own room.
        checkpointLog();
        testKillPoint("undo-begun");
    }

    Undo undo(note, progress);
    undo.begin();
    // Scratch folders first: they free the most room.
    if (note.scratchCount > 0) {
        struct Scratch : NoteVisitor
        {
            Undo& undo;
            explicit Scratch(Undo& u) : undo(u) {}
            void named(NamedKind kind, const Named& named) override
            {
                if (kind == NamedKind::Scratch && undo.proven(named, true))
                    undo.removed(named.text, Place::Scratch);
            }
        } scratch(undo);
        if (!visitNote(path, note, scratch))
            undo.fail();
    }
    // Then, in the note's order, what a committed change deletes, or what
    // an uncommitted one made.
    struct Rest : NoteVisitor
    {
        Undo& undo;
        bool committed;
        bool rows;
        Rest(Undo& u, bool c, bool r) : undo(u), committed(c), rows(r) {}
        void path(Listed kind, const QByteArray& listed) override
        {
            if (committed && kind == Listed::Doomed) {
                if (undo.removedListed(listed, Place::Doomed))
                    testKillPoint("file-removed");
            } else if (!committed && kind == Listed::Made) {
                undo.removedListed(listed, Place::Made);
            }
        }
        void named(NamedKind kind, const Named& named) override
        {
            if (rows && kind == NamedKind::Session)
                undo.session(named);
            else if (rows && kind == NamedKind::Imageset)
                undo.imageset(named);
        }
        bool block(const Block& block) override
        {
            if (rows)
                undo.block(block);
            return true;
        }
    } rest(undo, committed, undoRows);
    if (committed ? note.doomedCount > 0 : note.madeCount > 0 || undoRows) {
        try {
            if (!visitNote(path, note, rest))
                undo.fail();
            undo.endOfBlocks();
        } catch (const std::exception& e) {
            qDebug() << "An interrupted change could not be undone:" << e.what();
            undo.fail();
        }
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
    // A note whose cut line could not be taken back takes no more: the
    // change stops there.
    if (m_stopped)
        return false;
    QByteArray bytes;
    const bool first = !QFileInfo::exists(m_path);
    // The secret first: what the note's keys are made from.
    if (first)
        bytes += QJsonDocument(QJsonObject{{kSecret, QString::fromLatin1(m_secret)}, {kVersion, kNoteVersion}})
                     .toJson(QJsonDocument::Compact)
                 + '\n';
    for (const QJsonObject& line : lines)
        bytes += QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    bool whole = true;
    const int error = appendToNote(m_path, bytes, &whole);
    if (error) {
        m_writeError = error;
        m_stopped = !whole;
        return false;
    }
    if (first)
        keepRoomForUndo();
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
    // Marked first, so that a crash while its scratch folder is removed, or
    // any copy of the note later, keeps what the change made: in the store
    // (a change of one transaction marked itself in it, see StoreChangeNote),
    // or else in the note. Without a mark no such crash can be told from one
    // before the commit: the change then only loses the folder's clean-up.
    bool marked = m_hasWitness;
    if (!marked) {
        try {
            writeMark(m_secret);
            marked = true;
            testKillPoint("change-marked");
        } catch (const std::exception& e) {
            qDebug() << "The store could not mark the change finished:" << e.what();
        }
    }
    const bool markedOnDisk = marked || append({QJsonObject{{kCommitted, true}}});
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
        m_writeError = m_journal->writeError();
        // What was written names nothing made yet.
        QFile::remove(m_journal->releasePath());
        m_journal.reset();
        return false;
    }
    testKillPoint("change-noted");
    return true;
}

void StoreChangeNote::markFinished()
{
    if (m_journal)
        writeMark(m_journal->m_secret);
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

void keepRoomForUndo()
{
    std::lock_guard<std::mutex> lock(g_roomMutex);
    if (g_undosUsingRoom == 0)
        makeUndoRoom(undoRoomPath());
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
