#include "core/DiskWrites.h"
#include "core/KillPoint.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr long long kUnlimited = -1;

std::atomic<long long>& room()
{
    static std::atomic<long long> left{[] {
        bool ok = false;
        const long long bytes = qEnvironmentVariable("OXEL_TEST_DISK_ROOM").toLongLong(&ok);
        return ok && bytes >= 0 ? bytes : kUnlimited;
    }()};
    return left;
}

// Takes room for n bytes; false (the room used up) when there is not enough.
bool takeRoom(long long n)
{
    std::atomic<long long>& left = room();
    long long now = left.load();
    while (true) {
        if (now == kUnlimited)
            return true;
        if (now < n) {
            left.store(0);
            return false;
        }
        if (left.compare_exchange_weak(now, now - n))
            return true;
    }
}

bool roomUsedUp()
{
    return room().load() == 0;
}

// Writes all of the bytes; 0 or errno.
int writeAll(int fd, const char* data, long long size)
{
    while (size > 0) {
        const size_t chunk = size_t(std::min<long long>(size, 1 << 20));
        if (!takeRoom(static_cast<long long>(chunk)))
            return ENOSPC;
        const ssize_t n = ::write(fd, data, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= n;
    }
    return 0;
}

int openNew(const QByteArray& path)
{
    int fd;
    do
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Closes the new file; on a failure (of the write or the close) it goes again.
int finishNew(int fd, const QByteArray& path, int error)
{
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error != 0)
        ::unlink(path.constData());
    return error;
}

// The temporary files this process is writing, by identity: a sweep never
// takes one of them. Changed and asked under the mutex, so a file is in the
// set from its making on.
struct LiveTemporaries
{
    std::mutex mutex;
    std::set<std::pair<unsigned long long, unsigned long long>> files;
};

LiveTemporaries& liveTemporaries()
{
    // Never destroyed: writers run until the very end of the process (the
    // thumbnail queue saves its work list from a static destructor).
    static LiveTemporaries* live = new LiveTemporaries;
    return *live;
}

constexpr char kTemporaryEnd[] = ".XXXXXX.part";
constexpr int kTemporaryEndSize = int(sizeof(kTemporaryEnd) - 1);

// "." and as much of the file name as leaves room for the end within a name
// of 255 bytes (never cut inside a character): what a temporary name of that
// final name begins with.
QByteArray temporaryStem(const QByteArray& fileName)
{
    constexpr int kNameMax = 255;
    int keep = std::min<int>(fileName.size(), kNameMax - 1 - kTemporaryEndSize);
    while (keep > 0 && keep < fileName.size() && (static_cast<unsigned char>(fileName[keep]) & 0xC0) == 0x80)
        --keep;
    return "." + fileName.left(keep);
}

bool isAlphanumeric(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether the name is a temporary name of a PendingFile: the stem given (any
// hidden stem when empty), then "." and six letters or digits, then ".part".
bool isTemporaryName(const char* name, const QByteArray& stem)
{
    const size_t size = std::strlen(name);
    if (stem.isEmpty()) {
        if (size < 2 + kTemporaryEndSize || name[0] != '.')
            return false;
    } else if (size != size_t(stem.size()) + kTemporaryEndSize
               || std::memcmp(name, stem.constData(), size_t(stem.size())) != 0) {
        return false;
    }
    const char* end = name + size - kTemporaryEndSize;
    if (end[0] != '.' || std::memcmp(end + 7, ".part", 5) != 0)
        return false;
    return std::all_of(end + 1, end + 7, isAlphanumeric);
}

// Removes the entry of the open folder when it is a plain file with a
// temporary name that no PendingFile of this process holds.
void removeIfLeftover(int folder, const char* name)
{
    LiveTemporaries& live = liveTemporaries();
    std::lock_guard<std::mutex> lock(live.mutex);
    struct stat st{};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return;
    if (live.files.count({static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)}))
        return;
    ::unlinkat(folder, name, 0);
}

int openFolder(int at, const char* path)
{
    int fd;
    do
        fd = ::openat(at, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Removes the leftovers in the open folder (which it closes): of the stem's
// name only, or of any name when the stem is empty, descending depth more
// folders (never through a link) while stop stays false.
void sweepFolder(int fd, const QByteArray& stem, int depth, const std::atomic<bool>* stop)
{
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> folders;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        if (depth > 0 && (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)) {
            struct stat st{};
            if (entry->d_type == DT_DIR
                || (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))) {
                folders.emplace_back(name);
                continue;
            }
        }
        if (name[0] == '.' && isTemporaryName(name, stem))
            removeIfLeftover(::dirfd(dir), name);
    }
    for (const std::string& name : folders) {
        if (stop && stop->load())
            break;
        const int sub = openFolder(::dirfd(dir), name.c_str());
        if (sub >= 0)
            sweepFolder(sub, stem, depth - 1, stop);
    }
    ::closedir(dir);
}

// The sweep at start and its thread, ended (at the latest) when the process
// ends.
struct LeftoverSweep
{
    std::mutex mutex;
    std::thread thread;
    std::atomic<bool> stop{false};
    ~LeftoverSweep() { end(true); }
    void end(bool stopping)
    {
        if (stopping)
            stop = true;
        std::lock_guard<std::mutex> lock(mutex);
        if (thread.joinable())
            thread.join();
    }
};

LeftoverSweep& leftoverSweep()
{
    static LeftoverSweep sweep;
    return sweep;
}

// Folders below the session tree's root that hold files: a session's, an
// imageset's and an image's.
constexpr int kSweepDepth = 3;

} // namespace

void removeLeftoverPartFiles(const QString& finalPath)
{
    const QFileInfo info(finalPath);
    const QByteArray fileName = QFile::encodeName(info.fileName());
    if (fileName.isEmpty())
        return;
    const int fd = openFolder(AT_FDCWD, QFile::encodeName(info.path()).constData());
    if (fd >= 0)
        sweepFolder(fd, temporaryStem(fileName), 0, nullptr);
}

void startLeftoverSweep(const QStringList& files, const QString& root)
{
    LeftoverSweep& sweep = leftoverSweep();
    sweep.end(false);
    std::lock_guard<std::mutex> lock(sweep.mutex);
    sweep.stop = false;
    std::vector<QString> targets(files.begin(), files.end());
    const QByteArray tree = QFile::encodeName(root);
    sweep.thread = std::thread([targets = std::move(targets), tree, stop = &sweep.stop] {
        for (const QString& file : targets)
            removeLeftoverPartFiles(file);
        const int fd = tree.isEmpty() ? -1 : openFolder(AT_FDCWD, tree.constData());
        if (fd >= 0 && !stop->load())
            sweepFolder(fd, QByteArray(), kSweepDepth, stop);
        else if (fd >= 0)
            ::close(fd);
    });
}

void waitForLeftoverSweep()
{
    leftoverSweep().end(false);
}

void stopLeftoverSweep()
{
    leftoverSweep().end(true);
}

int writeNewFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = openNew(name);
    if (fd < 0)
        return errno;
    return finishNew(fd, name, writeAll(fd, bytes.constData(), bytes.size()));
}

int copyToNewFile(const QString& source, const QString& target)
{
    const QByteArray from = QFile::encodeName(source);
    int in;
    do
        in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    while (in < 0 && errno == EINTR);
    if (in < 0)
        return errno;
    const QByteArray to = QFile::encodeName(target);
    const int out = openNew(to);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    static constexpr size_t kChunk = 1 << 20;
    QByteArray buffer(int(kChunk), Qt::Uninitialized);
    int error = 0;
    while (error == 0) {
        const ssize_t n = ::read(in, buffer.data(), kChunk);
        if (n < 0) {
            if (errno != EINTR)
                error = errno;
            continue;
        }
        if (n == 0)
            break;
        error = writeAll(out, buffer.constData(), n);
    }
    ::close(in);
    return finishNew(out, to, error);
}

int makeNewFolder(const QString& path)
{
    if (roomUsedUp())
        return ENOSPC;
    return ::mkdir(QFile::encodeName(path).constData(), 0777) == 0 ? 0 : errno;
}

bool isDiskFullError(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

QString writeErrorReason(int error)
{
    if (isDiskFullError(error))
        return QStringLiteral("the disk is full");
    return qt_error_string(error);
}

QString writeFailureText(const QString& failed, const QString& what, int error)
{
    if (isDiskFullError(error))
        return QStringLiteral("The disk is full: %1.").arg(what);
    if (error != 0)
        return QStringLiteral("%1: %2 (%3).").arg(failed, what, writeErrorReason(error));
    return QStringLiteral("%1: %2.").arg(failed, what);
}

PendingFile::PendingFile(const QString& finalPath, bool ownerOnly, FileKind kind)
    : m_finalPath(finalPath), m_ownerOnly(ownerOnly), m_kind(kind)
{
}

PendingFile::~PendingFile()
{
    discard();
}

int PendingFile::create()
{
    if (m_fd >= 0 || !m_tempPath.isEmpty())
        return fail(EBUSY);
    const QFileInfo info(m_finalPath);
    if (m_finalPath.isEmpty() || info.fileName().isEmpty())
        return fail(EINVAL);
    // The final name must fit, and the temporary one beside it is shortened
    // to fit too (never inside a character).
    constexpr int kNameMax = 255;
    const QByteArray fileName = QFile::encodeName(info.fileName());
    if (fileName.size() > kNameMax)
        return fail(ENAMETOOLONG);
    const QByteArray stem = temporaryStem(fileName);
    // What a killed write of this name left goes first.
    if (m_kind != FileKind::Exported)
        removeLeftoverPartFiles(m_finalPath);
    QByteArray name = QFile::encodeName(info.path()) + "/" + stem + kTemporaryEnd;
    int fd;
    {
        LiveTemporaries& live = liveTemporaries();
        std::lock_guard<std::mutex> lock(live.mutex);
        do
            fd = ::mkstemps(name.data(), 5);
        while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return fail(errno);
        struct stat st{};
        if (::fstat(fd, &st) == 0) {
            m_device = static_cast<unsigned long long>(st.st_dev);
            m_inode = static_cast<unsigned long long>(st.st_ino);
            live.files.insert({m_device, m_inode});
        }
    }
    m_fd = fd;
    m_tempPath = name;
    // mkstemps makes it owner-only; other files get what a new file gets.
    if (!m_ownerOnly) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(m_fd, 0666 & ~mask);
    }
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return 0;
}

int PendingFile::fail(int error)
{
    if (m_error == 0)
        m_error = error;
    setErrorString(writeErrorReason(m_error));
    return m_error;
}

bool PendingFile::seek(qint64 pos)
{
    if (m_fd < 0 || !QIODevice::seek(pos))
        return false;
    if (m_error != 0)
        return m_quiet;
    if (::lseek(m_fd, pos, SEEK_SET) < 0) {
        fail(errno);
        return m_quiet;
    }
    return true;
}

qint64 PendingFile::size() const
{
    struct stat st{};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return 0;
    return st.st_size;
}

qint64 PendingFile::readData(char*, qint64)
{
    return -1;
}

qint64 PendingFile::writeData(const char* data, qint64 size)
{
    if (m_fd < 0)
        return -1;
    if (m_error == 0) {
        const int error = writeAll(m_fd, data, size);
        if (error != 0)
            fail(error);
    }
    if (m_error != 0 && !m_quiet)
        return -1;
    return size;
}

void PendingFile::close()
{
    // Only commit() or the destructor end the file; a writer's close (the
    // zip library's) leaves it for them.
}

int PendingFile::commit()
{
    if (m_fd < 0 && m_error == 0)
        return fail(EBADF);
    const bool synced = m_kind == FileKind::Kept;
    if (m_fd >= 0) {
        // On the disk before it takes the final name: a power cut after the
        // rename must not find the name holding an empty file.
        if (m_error == 0 && synced && ::fdatasync(m_fd) != 0)
            fail(errno);
        if (::close(m_fd) != 0 && errno != EINTR)
            fail(errno);
        m_fd = -1;
    }
    QIODevice::close();
    testKillPoint("pending-file-written");
    const QByteArray finalName = QFile::encodeName(m_finalPath);
    if (m_error == 0 && ::rename(m_tempPath.constData(), finalName.constData()) != 0)
        fail(errno);
    if (m_error != 0) {
        discard();
        return m_error;
    }
    forget();
    m_tempPath.clear();
    // And the rename itself. The new content is in place already, so a
    // folder that cannot be synced fails nothing.
    if (synced) {
        const int folder = openFolder(AT_FDCWD, QFile::encodeName(QFileInfo(m_finalPath).path()).constData());
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    return 0;
}

void PendingFile::forget()
{
    if (m_inode == 0 && m_device == 0)
        return;
    LiveTemporaries& live = liveTemporaries();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.files.erase({m_device, m_inode});
    m_device = m_inode = 0;
}

void PendingFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (isOpen())
        QIODevice::close();
    if (!m_tempPath.isEmpty()) {
        ::unlink(m_tempPath.constData());
        m_tempPath.clear();
    }
    forget();
}

int replaceFile(const QString& path, const QByteArray& bytes, bool ownerOnly, FileKind kind)
{
    PendingFile file(path, ownerOnly, kind);
    if (const int error = file.create())
        return error;
    file.write(bytes);
    return file.commit();
}

int copyReplacingFile(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.error() == QFileDevice::OpenError && !in.exists() ? ENOENT : EACCES;
    PendingFile out(target, false, FileKind::Exported);
    if (const int error = out.create())
        return error;
    static constexpr qint64 kChunk = 1 << 20;
    QByteArray buffer(int(kChunk), Qt::Uninitialized);
    qint64 n = 0;
    while ((n = in.read(buffer.data(), kChunk)) > 0)
        if (out.write(buffer.constData(), n) != n)
            break;
    if (n < 0)
        return EIO; // the source could not be read; out goes with its destructor
    return out.commit();
}
