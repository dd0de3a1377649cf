#include "core/DiskWrites.h"
#include "core/KillPoint.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace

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

PendingFile::PendingFile(const QString& finalPath, bool ownerOnly)
    : m_finalPath(finalPath), m_ownerOnly(ownerOnly)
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
    static const QByteArray kSuffix = QByteArrayLiteral(".XXXXXX.part");
    const QByteArray fileName = QFile::encodeName(info.fileName());
    if (fileName.size() > kNameMax)
        return fail(ENAMETOOLONG);
    int keep = std::min<int>(fileName.size(), kNameMax - 1 - kSuffix.size());
    while (keep > 0 && keep < fileName.size() && (static_cast<unsigned char>(fileName[keep]) & 0xC0) == 0x80)
        --keep;
    QByteArray name = QFile::encodeName(info.path()) + "/." + fileName.left(keep) + kSuffix;
    int fd;
    do
        fd = ::mkstemps(name.data(), 5);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(errno);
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
    if (m_fd >= 0) {
        if (::close(m_fd) != 0 && errno != EINTR)
            fail(errno);
        m_fd = -1;
    }
    QIODevice::close();
    testKillPoint("pending-file-written");
    if (m_error == 0
        && ::rename(m_tempPath.constData(), QFile::encodeName(m_finalPath).constData()) != 0)
        fail(errno);
    if (m_error != 0) {
        discard();
        return m_error;
    }
    m_tempPath.clear();
    return 0;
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
}

int replaceFile(const QString& path, const QByteArray& bytes, bool ownerOnly)
{
    PendingFile file(path, ownerOnly);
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
    PendingFile out(target);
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
