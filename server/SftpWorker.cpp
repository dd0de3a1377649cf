/*
 * Runs blocking libssh work for one SSH session and the SFTP channel on it, and answers through
 * signals. A session is first connected, its host key checked and its user logged in; the channel
 * is opened by a separate call, and the file and folder jobs need that channel. Each job ends with
 * one jobFinished carrying its id, an SFTP code and an error text that is empty on success. The
 * session and channel pointers are the state the methods share: a null channel makes a job fail at
 * once, and a lost connection clears both.
 */
#include "server/SftpWorker.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <QElapsedTimer>
#include <deque>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libssh/libssh.h>
#include <libssh/sftp.h>

// OpenSSH accepts SFTP messages of up to 256 KiB; smaller requests are kept
// well below that. Reads are pipelined: several requests stay outstanding
// so the transfer is not bound by the round trip.
int SftpWorker::uploadChunkSize = 128 * 1024;
int SftpWorker::downloadChunkSize = 64 * 1024;
// With 64 KiB requests, eight in flight keep up to 512 KiB on the way.
int SftpWorker::downloadRequestsInFlight = 8;

namespace {

// Gives fixed English text for the code libssh keeps after a failed SFTP request; a code not
// listed becomes "Unknown error".
const char* sftpCodeText(int code)
{
    switch (code) {
    case SSH_FX_OK: return "Success";
    case SSH_FX_EOF: return "End of file";
    case SSH_FX_NO_SUCH_FILE: return "No such file";
    case SSH_FX_PERMISSION_DENIED: return "Permission denied";
    case SSH_FX_FAILURE: return "Failure";
    case SSH_FX_BAD_MESSAGE: return "Bad message";
    case SSH_FX_NO_CONNECTION: return "No connection";
    case SSH_FX_CONNECTION_LOST: return "Connection lost";
    case SSH_FX_OP_UNSUPPORTED: return "Operation unsupported";
    case SSH_FX_INVALID_HANDLE: return "Invalid handle";
    case SSH_FX_NO_SUCH_PATH: return "No such path";
    case SSH_FX_FILE_ALREADY_EXISTS: return "File already exists";
    case SSH_FX_WRITE_PROTECT: return "Write protected";
    case SSH_FX_NO_MEDIA: return "No media";
    default: return "Unknown error";
    }
}

// A refused connection names the server it tried, as the HTTP client's
// "Connection refused by host:port" does; other reasons stay libssh's.
QString connectFailureText(const QString& host, int port, const QString& reason)
{
    // The match is made on libssh's wording because ssh_connect itself returns only a general
    // error; a reason without these words passes through unchanged.
    if (reason.contains(QLatin1String("Connection refused"), Qt::CaseInsensitive))
        return QStringLiteral("Connection refused by %1:%2").arg(host).arg(port);
    return reason;
}

// ssh_connect in steps, so that a stop (the client going, the program's end)
// is seen within moments even while a silent host keeps the handshake
// waiting; the time-out is the session's own. The session blocks again
// afterwards.
int connectUnlessStopped(ssh_session session, long timeoutSeconds, const std::atomic<bool>& stop, QString* reason)
{
    // Without non-blocking mode ssh_connect would hold the thread until it finished or timed out,
    // and the stop flag would not be looked at.
    ssh_set_blocking(session, 0);
    QElapsedTimer clock;
    clock.start();
    int rc = SSH_AGAIN;
    while ((rc = ssh_connect(session)) == SSH_AGAIN) {
        if (stop.load()) {
            *reason = QStringLiteral("Connecting was stopped");
            break;
        }
        // The limit covers all rounds together: 300 seconds give 300000 ms. The cast comes before
        // the multiplication so that a 32-bit long cannot overflow.
        if (clock.elapsed() >= qint64(timeoutSeconds) * 1000) {
            *reason = QStringLiteral("Timeout connecting to the host");
            break;
        }
        // Early in the connection there may be no socket to poll yet; a short sleep then keeps the
        // loop from spinning.
        const socket_t fd = ssh_get_fd(session);
        if (fd == SSH_INVALID_SOCKET) {
            QThread::msleep(20);
            continue;
        }
        // Waits for the peer for at most 20 ms a round, which bounds how late a stop is noticed.
        // Writability is asked for only while libssh has output pending, as an idle socket is
        // nearly always writable and poll would return at once.
        pollfd ready{fd, POLLIN, 0};
        if (ssh_get_poll_flags(session) & SSH_WRITE_PENDING)
            ready.events |= POLLOUT;
        ::poll(&ready, 1, 20);
    }
    // The login, channel and file calls that follow rely on blocking mode. A reason set by a stop
    // or time-out is kept; otherwise libssh's own text is used.
    ssh_set_blocking(session, 1);
    if (rc != SSH_OK && reason->isEmpty())
        *reason = QString::fromUtf8(ssh_get_error(session));
    // After a stop or time-out rc is still SSH_AGAIN, which is turned into an error so that
    // callers never see "try again".
    return rc == SSH_AGAIN ? SSH_ERROR : rc;
}

// Progress is reported at most this often, plus once at the end.
constexpr qint64 kProgressIntervalMs = 100;

} // namespace

// The flag is shared so that another thread can interrupt a connect or a transfer while this one
// is busy inside it. It must not be null, as it is read without a check, and nothing here sets or
// clears it.
SftpWorker::SftpWorker(std::shared_ptr<std::atomic<bool>> cancel) : m_cancel(std::move(cancel)) {}

SftpWorker::~SftpWorker() { freeSession(); }

// Frees the channel before the session it runs on. Both pointers are reset, so repeated calls do
// nothing; it emits no signal, leaving that to the caller.
void SftpWorker::freeSession()
{
    if (m_sftp) {
        sftp_free(m_sftp);
        m_sftp = nullptr;
    }
    if (m_session) {
        if (ssh_is_connected(m_session))
            ssh_disconnect(m_session);
        ssh_free(m_session);
        m_session = nullptr;
    }
}

// Builds "<what>: <reason>", for example "Write failed: Permission denied". If the session has
// dropped, its own error text replaces the SFTP code, which would say less. Call it before any
// further SFTP request, since that can overwrite the stored code.
QString SftpWorker::sftpErrorText(const char* what) const
{
    QString text = QString::fromUtf8(what);
    if (m_session && !ssh_is_connected(m_session))
        return text + ": " + QString::fromUtf8(ssh_get_error(m_session));
    const int code = m_sftp ? sftp_get_error(m_sftp) : SSH_FX_NO_CONNECTION;
    return text + ": " + QString::fromUtf8(sftpCodeText(code));
}

// Called after a failure to tell a dead connection from an ordinary error. While the session is
// still connected it does nothing, so a missing file, for instance, does not cost the channel.
// Otherwise it frees everything, and later jobs answer "No SFTP channel".
void SftpWorker::reportLostConnection()
{
    if (!m_session || ssh_is_connected(m_session))
        return;
    // The text must be copied before the session that owns it is freed.
    const QString text = QString::fromUtf8(ssh_get_error(m_session));
    freeSession();
    emit error(text.isEmpty() ? QStringLiteral("Connection lost") : text);
    emit disconnected();
}

// Replaces any earlier session, then connects, checks the host key and logs in, in that order. It
// ends with connected or with error; on each failure the half-made session is freed before the
// signal goes out. The SFTP channel is not opened here but in doInitChannel.
void SftpWorker::doConnect(const SftpConnectionParameters& p, const QString& knownHosts)
{
    freeSession();
    m_session = ssh_new();
    if (!m_session) {
        emit error(QStringLiteral("Could not create an SSH session"));
        return;
    }
    const QByteArray host = p.host.toUtf8();
    const QByteArray user = p.userName.toUtf8();
    const QByteArray known = QFile::encodeName(knownHosts);
    // libssh reads these options through pointers, so the variables must have exactly the types it
    // expects: unsigned int for the port and long for the time-out.
    unsigned int port = static_cast<unsigned int>(p.port);
    long timeout = p.timeoutSeconds;
    bool processConfig = false;
    // Keeps the user's and the system's OpenSSH configuration files from altering the settings
    // made here. It has to be set before connecting, which is when libssh would read them.
    ssh_options_set(m_session, SSH_OPTIONS_PROCESS_CONFIG, &processConfig);
    ssh_options_set(m_session, SSH_OPTIONS_HOST, host.constData());
    ssh_options_set(m_session, SSH_OPTIONS_PORT, &port);
    ssh_options_set(m_session, SSH_OPTIONS_USER, user.constData());
    ssh_options_set(m_session, SSH_OPTIONS_TIMEOUT, &timeout);
    // Small files are a few short requests each; without this every one
    // waits for the peer's delayed acknowledgement.
    int noDelay = 1;
    ssh_options_set(m_session, SSH_OPTIONS_NODELAY, &noDelay);
    ssh_options_set(m_session, SSH_OPTIONS_KNOWNHOSTS, known.constData());
    // Only our own store decides which host keys are trusted.
    ssh_options_set(m_session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");

    // The argument is already a QString copy when this runs, so text taken from the session
    // outlives freeing it.
    auto fail = [this](const QString& text) {
        freeSession();
        emit error(text);
    };

    QString reason;
    if (connectUnlessStopped(m_session, timeout, *m_cancel, &reason) != SSH_OK) {
        fail(connectFailureText(p.host, p.port, reason));
        return;
    }

    // Trust on first use: an unknown host is remembered, a changed key fails.
    switch (ssh_session_is_known_server(m_session)) {
    case SSH_KNOWN_HOSTS_OK:
        break;
    case SSH_KNOWN_HOSTS_CHANGED:
        fail(QStringLiteral("The host key of '%1' has changed since the first connection; "
                            "the connection was refused (possible man-in-the-middle attack)")
                 .arg(p.host));
        return;
    case SSH_KNOWN_HOSTS_OTHER:
        fail(QStringLiteral("The host '%1' offered a key of another type than the one stored "
                            "at the first connection; the connection was refused")
                 .arg(p.host));
        return;
    // No known-hosts file yet and a file without this host are handled alike: both mean a first
    // connection.
    case SSH_KNOWN_HOSTS_NOT_FOUND:
    case SSH_KNOWN_HOSTS_UNKNOWN: {
        // Creates the file with owner-only access before libssh writes to it. The mode given to
        // open counts only for a new file, so fchmod also tightens one that was there. If opening
        // fails, the update below is still tried and decides the outcome.
        int fd = ::open(known.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            ::close(fd);
        }
        // Without a stored key the next connection would have nothing to compare with, so a
        // failure to store ends this one.
        if (ssh_session_update_known_hosts(m_session) != SSH_OK) {
            fail(QStringLiteral("Could not store the host key: %1")
                     .arg(QString::fromUtf8(ssh_get_error(m_session))));
            return;
        }
        ::chmod(known.constData(), 0600);
        break;
    }
    case SSH_KNOWN_HOSTS_ERROR:
    default:
        fail(QStringLiteral("Could not check the host key: %1")
                 .arg(QString::fromUtf8(ssh_get_error(m_session))));
        return;
    }

    // The password is sent only after the host key was accepted. The null user name makes libssh
    // use the user set in the options, and any result but full success counts as a failed login.
    const QByteArray password = p.password.toUtf8();
    if (ssh_userauth_password(m_session, nullptr, password.constData()) != SSH_AUTH_SUCCESS) {
        fail(QStringLiteral("Authentication failed: %1")
                 .arg(QString::fromUtf8(ssh_get_error(m_session))));
        return;
    }
    emit connected();
}

// Opens the SFTP channel on the session left by doConnect. A failure drops the session only if the
// connection itself is gone; otherwise the session stays, without a channel.
void SftpWorker::doInitChannel()
{
    if (!m_session) {
        emit channelInitializationFailure(QStringLiteral("not connected"));
        return;
    }
    m_sftp = sftp_new(m_session);
    if (!m_sftp) {
        emit channelInitializationFailure(QString::fromUtf8(ssh_get_error(m_session)));
        reportLostConnection();
        return;
    }
    if (sftp_init(m_sftp) != SSH_OK) {
        // The reason is read from the channel, so it has to be built before the channel is freed.
        // Resetting the pointer afterwards makes later jobs see that there is no channel.
        const QString reason = sftpErrorText("SFTP start-up failed");
        sftp_free(m_sftp);
        m_sftp = nullptr;
        emit channelInitializationFailure(reason);
        reportLostConnection();
        return;
    }
    emit channelInitialized();
}

// Sends the file in order, one write at a time, each waiting for its answer. A 300 KiB file goes
// out as 128, 128 and 44 KiB, and the next read returns 0 and ends the loop.
void SftpWorker::doUpload(SftpJobId job, const QString& localPath, const QString& remotePath)
{
    if (!m_sftp) {
        emit jobFinished(job, SSH_FX_NO_CONNECTION, QStringLiteral("No SFTP channel"));
        return;
    }
    // The local file is opened first because opening the remote one truncates it; an unreadable
    // local file thus leaves the remote one untouched.
    QFile local(localPath);
    if (!local.open(QIODevice::ReadOnly)) {
        emit jobFinished(job, SSH_FX_FAILURE,
                         QStringLiteral("Cannot read local file '%1': %2").arg(localPath, local.errorString()));
        return;
    }
    const qulonglong total = static_cast<qulonglong>(local.size());
    const QByteArray remote = remotePath.toUtf8();
    sftp_file file = sftp_open(m_sftp, remote.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!file) {
        const QString text = sftpErrorText(("Cannot open remote file '" + remotePath + "'").toUtf8().constData());
        emit jobFinished(job, sftp_get_error(m_sftp), text);
        reportLostConnection();
        return;
    }
    std::vector<char> buffer(static_cast<size_t>(uploadChunkSize));
    qulonglong sent = 0;
    QElapsedTimer clock;
    clock.start();
    QString failure;
    int failureCode = SSH_FX_OK;
    for (;;) {
        // Checked before each chunk, so a cancel takes effect once the write in progress returns.
        if (m_cancel->load()) {
            failure = QStringLiteral("Transfer cancelled");
            failureCode = SSH_FX_FAILURE;
            break;
        }
        const qint64 n = local.read(buffer.data(), static_cast<qint64>(buffer.size()));
        // A negative count is a read error and zero is the end of the file; mixing them up would
        // report a cut-off upload as complete.
        if (n < 0) {
            failure = QStringLiteral("Cannot read local file '%1': %2").arg(localPath, local.errorString());
            failureCode = SSH_FX_FAILURE;
            break;
        }
        if (n == 0)
            break;
        const ssize_t written = sftp_write(file, buffer.data(), static_cast<size_t>(n));
        if (written != n) {
            failureCode = sftp_get_error(m_sftp);
            failure = sftpErrorText("Write failed");
            break;
        }
        sent += static_cast<qulonglong>(n);
        if (clock.elapsed() >= kProgressIntervalMs) {
            emit transferProgress(job, sent, total);
            clock.restart();
        }
    }
    // The handle is closed on every way out of the loop. A failed close fails the job too, but
    // does not replace an earlier error.
    const int closed = sftp_close(file);
    if (failure.isEmpty() && closed != SSH_NO_ERROR) {
        failureCode = sftp_get_error(m_sftp);
        failure = sftpErrorText("Close failed");
    }
    if (failure.isEmpty())
        emit transferProgress(job, sent, total);
    // The job's result goes out before a possible error and disconnected, so the receiver can
    // still match it to the running job.
    emit jobFinished(job, failureCode, failure);
    if (!failure.isEmpty())
        reportLostConnection();
}

// Keeps a window of read requests outstanding and takes the answers oldest first, so the local
// file is written strictly from start to end. For 150000 bytes, requests start at 0, 65536 and
// 131072; the last one yields 18928 bytes, which completes the file.
void SftpWorker::doDownload(SftpJobId job, const QString& remotePath, const QString& localPath)
{
    if (!m_sftp) {
        emit jobFinished(job, SSH_FX_NO_CONNECTION, QStringLiteral("No SFTP channel"));
        return;
    }
    const QByteArray remote = remotePath.toUtf8();
    sftp_file file = sftp_open(m_sftp, remote.constData(), O_RDONLY, 0);
    if (!file) {
        const int code = sftp_get_error(m_sftp);
        emit jobFinished(job, code, sftpErrorText(("Cannot open remote file '" + remotePath + "'").toUtf8().constData()));
        reportLostConnection();
        return;
    }
    qulonglong total = 0;
    // A server may leave the size out. Requests then go on until a read returns 0, and progress
    // reports the bytes received as the total too.
    bool sizeKnown = false;
    if (sftp_attributes attributes = sftp_fstat(file)) {
        if (attributes->flags & SSH_FILEXFER_ATTR_SIZE) {
            total = attributes->size;
            sizeKnown = true;
        }
        sftp_attributes_free(attributes);
    }
    // Written beside the target and renamed at the end, so a failed download
    // leaves an existing local file as it was.
    QSaveFile local(localPath);
    if (!local.open(QIODevice::WriteOnly)) {
        sftp_close(file);
        emit jobFinished(job, SSH_FX_FAILURE,
                         QStringLiteral("Cannot write local file '%1': %2").arg(localPath, local.errorString()));
        return;
    }

    // One outstanding read: libssh's id to collect the answer by, the length asked for, and the
    // file offset it starts at, needed to resume after a short answer.
    struct Request
    {
        int id;
        uint32_t length;
        qulonglong offset;
    };
    std::deque<Request> inFlight;
    uint32_t chunk = static_cast<uint32_t>(downloadChunkSize);
    std::vector<char> buffer(chunk);
    qulonglong nextOffset = 0;
    qulonglong received = 0;
    bool endOfFile = false;
    QString failure;
    int failureCode = SSH_FX_OK;
    QElapsedTimer clock;
    clock.start();

    // Collects and discards the answers still owed for requests already sent, so they are not left
    // waiting on the channel that later jobs use. It stops at the first error. It reuses the
    // shared buffer, so data in there must be written out first.
    auto drain = [&]() {
        while (!inFlight.empty()) {
            const Request r = inFlight.front();
            inFlight.pop_front();
            if (sftp_async_read(file, buffer.data(), r.length, static_cast<uint32_t>(r.id)) < 0)
                break;
        }
        inFlight.clear();
    };

    for (;;) {
        if (m_cancel->load()) {
            failure = QStringLiteral("Transfer cancelled");
            failureCode = SSH_FX_FAILURE;
            drain();
            break;
        }
        // Tops the window up. With a known size nothing is requested from the end onwards; a file
        // of size 0 sends no request at all and gives an empty local file.
        while (!endOfFile && static_cast<int>(inFlight.size()) < downloadRequestsInFlight
               && (!sizeKnown || nextOffset < total)) {
            const int id = sftp_async_read_begin(file, chunk);
            if (id < 0) {
                failureCode = sftp_get_error(m_sftp);
                failure = sftpErrorText("Read request failed");
                break;
            }
            inFlight.push_back({id, chunk, nextOffset});
            nextOffset += chunk;
        }
        if (!failure.isEmpty()) {
            drain();
            break;
        }
        // Nothing is outstanding and nothing more was requested, so the transfer is complete.
        if (inFlight.empty())
            break;
        const Request r = inFlight.front();
        inFlight.pop_front();
        const int n = sftp_async_read(file, buffer.data(), r.length, static_cast<uint32_t>(r.id));
        if (n < 0) {
            failureCode = sftp_get_error(m_sftp);
            failure = sftpErrorText("Read failed");
            drain();
            break;
        }
        if (n == 0) {
            endOfFile = true;
            drain();
            break;
        }
        if (local.write(buffer.data(), n) != n) {
            failureCode = SSH_FX_FAILURE;
            failure = QStringLiteral("Cannot write local file '%1': %2").arg(localPath, local.errorString());
            drain();
            break;
        }
        received += static_cast<qulonglong>(n);
        // Example: if the first 65536-byte request brings 32768 bytes, the later answers would
        // leave a gap behind it. They are discarded, and reading resumes at 32768 with requests of
        // 32768 bytes, a size this server has shown it delivers. The size only shrinks, so the
        // buffer stays large enough.
        if (static_cast<uint32_t>(n) < r.length) {
            // A short read: the end of the file, or a server that answers less
            // than was asked. Re-issue from the first missing byte.
            drain();
            if (sizeKnown && received >= total)
                break;
            chunk = static_cast<uint32_t>(n);
            nextOffset = r.offset + static_cast<qulonglong>(n);
            // libssh advances its own file offset with each request sent, so it must be moved back
            // to match nextOffset.
            sftp_seek64(file, nextOffset);
        }
        if (clock.elapsed() >= kProgressIntervalMs) {
            emit transferProgress(job, received, sizeKnown ? total : received);
            clock.restart();
        }
    }
    sftp_close(file);
    // The commit puts the finished file in place of the target; only after it has worked does the
    // download count as successful.
    if (failure.isEmpty() && !local.commit()) {
        failureCode = SSH_FX_FAILURE;
        failure = QStringLiteral("Cannot write local file '%1': %2").arg(localPath, local.errorString());
    }
    if (!failure.isEmpty())
        local.cancelWriting();
    else
        emit transferProgress(job, received, sizeKnown ? total : received);
    emit jobFinished(job, failureCode, failure);
    if (!failure.isEmpty())
        reportLostConnection();
}

// Missing covers every failed query, including one refused for lack of rights; callers then try to
// create the folder and report that error. The query follows symbolic links, so a link to a folder
// counts as a folder. It may change the channel's last error code.
SftpWorker::RemoteKind SftpWorker::remoteKind(const QByteArray& remotePath) const
{
    sftp_attributes a = sftp_stat(m_sftp, remotePath.constData());
    if (!a)
        return RemoteKind::Missing;
    const bool isDirectory = a->type == SSH_FILEXFER_TYPE_DIRECTORY;
    sftp_attributes_free(a);
    return isDirectory ? RemoteKind::Folder : RemoteKind::Other;
}

// Makes a single folder; its parent must exist. A folder already there ends the job with
// SSH_FX_FILE_ALREADY_EXISTS rather than success, so the receiver can tell the two apart.
void SftpWorker::doMakeDirectory(SftpJobId job, const QString& remotePath)
{
    if (!m_sftp) {
        emit jobFinished(job, SSH_FX_NO_CONNECTION, QStringLiteral("No SFTP channel"));
        return;
    }
    const QByteArray remote = remotePath.toUtf8();
    if (sftp_mkdir(m_sftp, remote.constData(), 0755) == 0) {
        emit jobFinished(job, SSH_FX_OK, QString());
        return;
    }
    // Code and text are saved first because the remoteKind query below can overwrite the error.
    const int code = sftp_get_error(m_sftp);
    const QString text = sftpErrorText("Cannot create remote directory");
    // SFTP version 3 servers answer a plain failure for an existing folder.
    if ((code == SSH_FX_FILE_ALREADY_EXISTS || code == SSH_FX_FAILURE) && remoteKind(remote) == RemoteKind::Folder) {
        emit jobFinished(job, SSH_FX_FILE_ALREADY_EXISTS, QStringLiteral("File already exists"));
        return;
    }
    emit jobFinished(job, code, text);
    reportLostConnection();
}

// Walks down from the top and makes each missing level; "/a//b/" is cleaned to "/a/b" and handled
// as "/a", then "/a/b". Unlike doMakeDirectory it reports plain success when folders exist
// already. On a failure the levels made so far stay.
void SftpWorker::doMakePath(SftpJobId job, const QString& remotePath)
{
    if (!m_sftp) {
        emit jobFinished(job, SSH_FX_NO_CONNECTION, QStringLiteral("No SFTP channel"));
        return;
    }
    const QString clean = QDir::cleanPath(remotePath);
    // An absolute path starts from "/", a relative one from nothing, so the server resolves the
    // latter against its own starting folder.
    QString path = clean.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    for (const QString& part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Skipped for the first part, which would otherwise become "//a", or turn a relative path
        // into an absolute one.
        if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        path += part;
        const QByteArray remote = path.toUtf8();
        // What is there already is kept; only what is missing is made.
        const RemoteKind there = remoteKind(remote);
        if (there == RemoteKind::Folder)
            continue;
        if (there == RemoteKind::Other) {
            // Sent before jobFinished so that the receiver knows the folder by the time the job
            // ends.
            emit folderFailed(job, path);
            emit jobFinished(job, SSH_FX_FAILURE,
                             QStringLiteral("Cannot create remote folder '%1': a file of that name is in the way").arg(path));
            return;
        }
        if (sftp_mkdir(m_sftp, remote.constData(), 0755) == 0)
            continue;
        const int code = sftp_get_error(m_sftp);
        const QString text = sftpErrorText(QStringLiteral("Cannot create remote folder '%1'").arg(path).toUtf8().constData());
        // Made meanwhile by someone else: as good as made here.
        if ((code == SSH_FX_FILE_ALREADY_EXISTS || code == SSH_FX_FAILURE) && remoteKind(remote) == RemoteKind::Folder)
            continue;
        // Never read as "made": the folder is not there.
        const int failure = (code == SSH_FX_OK || code == SSH_FX_FILE_ALREADY_EXISTS) ? SSH_FX_FAILURE : code;
        emit folderFailed(job, path);
        emit jobFinished(job, failure, text);
        reportLostConnection();
        return;
    }
    emit jobFinished(job, SSH_FX_OK, QString());
}

// On success the attributes go out first and jobFinished second; on failure only jobFinished is
// sent.
void SftpWorker::doStat(SftpJobId job, const QString& remotePath)
{
    if (!m_sftp) {
        emit jobFinished(job, SSH_FX_NO_CONNECTION, QStringLiteral("No SFTP channel"));
        return;
    }
    const QByteArray remote = remotePath.toUtf8();
    sftp_attributes a = sftp_stat(m_sftp, remote.constData());
    if (!a) {
        const int code = sftp_get_error(m_sftp);
        emit jobFinished(job, code, sftpErrorText("Cannot read the file's attributes"));
        reportLostConnection();
        return;
    }
    // The receiver goes by position: size, permissions, type. The values are copied out before the
    // attributes are freed.
    QList<qulonglong> info{static_cast<qulonglong>(a->size), static_cast<qulonglong>(a->permissions),
                           static_cast<qulonglong>(a->type)};
    sftp_attributes_free(a);
    emit fileInfoAvailable(job, info);
    emit jobFinished(job, SSH_FX_OK, QString());
}

// Emits channelClosed only if a channel was open and disconnected only if a session existed, so a
// second call, or one after a lost connection, emits nothing.
void SftpWorker::doClose()
{
    if (m_sftp) {
        sftp_free(m_sftp);
        m_sftp = nullptr;
        emit channelClosed();
    }
    if (m_session) {
        freeSession();
        emit disconnected();
    }
}

// Must run on the worker's own thread, which uses the session. It frees the session without
// signals and then ends the thread's event loop, leaving the destructor nothing to free.
void SftpWorker::doShutdown()
{
    freeSession();
    thread()->quit();
}
