#include "core/DiskWrites.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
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
