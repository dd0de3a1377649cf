/*
 * Runs SFTP uploads, downloads, directory creation and file checks one after another on a worker
 * thread and reports results as signals on the client's own thread. A connect call starts thread
 * and worker; their answers arrive as queued signals and move m_state from connecting through
 * channel setup to the running job. Operations may be requested as soon as connecting has begun:
 * they wait in m_pending and start in order once the channel is open. Handlers read m_state to
 * know which operation an answer belongs to, so it must be set before work is posted. Apart from
 * the shared cancel flag, the client's fields belong to its own thread, which needs a running
 * event loop.
 */
#include "server/SftpClient.h"
#include "server/SftpWorker.h"

#include "core/BackgroundWork.h"
#include "core/SafePaths.h"
#include "core/Secrets.h"
#include "core/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <iostream>

#include <libssh/sftp.h>

namespace {

// Signals that cross threads carry their arguments as stored copies, which Qt can make only for
// types it knows by name. The static initialiser runs once per process, however many clients are
// created.
void registerTypes()
{
    static const bool done = [] {
        qRegisterMetaType<std::string>("std::string");
        qRegisterMetaType<SftpJobId>("SftpJobId");
        qRegisterMetaType<QList<qulonglong>>("QList<qulonglong>");
        return true;
    }();
    (void)done;
}

// Compares whole path parts, with both slash styles counted as separators: "a\..\b" splits into
// "a", ".." and "b" and is caught, while "a..b" stays one part and passes.
bool hasParentStep(const QString& path)
{
    const QStringList parts = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return parts.contains(QStringLiteral(".."));
}

// The SFTP login of the settings; empty fields fall back to the defaults of
// the installation (never logged).
QString settingOr(const std::string& value, const std::string& fallback)
{
    return QString::fromStdString(value.empty() ? fallback : value);
}

} // namespace

// Settings are copied here, so later changes to them do not reach this client, except the audit
// address, which connectToAuditHost reads itself. The cancel flag is held by shared pointer
// because the worker can outlive the client.
SftpClient::SftpClient() : m_cancel(std::make_shared<std::atomic<bool>>(false))
{
    registerTypes();
    m_parameters.host = QString::fromStdString(g_settings.base_url);
    m_parameters.userName = settingOr(g_settings.sftp_username, defaultSftpUser());
    m_parameters.password = settingOr(g_settings.sftp_password, defaultSftpPassword());
    m_parameters.port = 5002;
    m_parameters.timeoutSeconds = 300;
}

// The order matters: raise the flag, cut the signals, then post the shutdown. The shutdown is
// queued and runs only after the worker's present call returns, so the flag must already be up to
// shorten a transfer. The posted lambda holds the worker pointer, not the client, whose fields may
// be gone by then.
SftpClient::~SftpClient()
{
    if (!m_worker)
        return;
    m_cancel->store(true);
    m_worker->disconnect(this);
    SftpWorker* worker = m_worker;
    QThread* thread = m_thread;
    QMetaObject::invokeMethod(worker, [worker] { worker->doShutdown(); }, Qt::QueuedConnection);
    // A transfer stops at its next chunk; only a connection attempt to a
    // silent host can take longer, and then the thread cleans up after itself.
    if (thread->wait(5000)) {
        // Deleting the worker from this thread is allowed only because wait() has confirmed that
        // its own thread has ended.
        delete worker;
        delete thread;
    } else {
        QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->setParent(nullptr);
        backgroundwork::outlivesItsOwner(thread, worker);
    }
}

// Depends on the working directory at the time of the call. startConnecting resolves it before
// posting, so a later change of directory does not affect the connection attempt.
QString SftpClient::knownHostsFile()
{
    return QDir::current().absoluteFilePath(QStringLiteral("sftp_known_hosts"));
}

void SftpClient::connectToHost()
{
    startConnecting(m_parameters);
}

// Host and timeout must be replaced before startConnecting, which hands the worker a copy of the
// parameters. Tolerant job ids stay on for the life of this client and make jobIdMatches accept
// any id.
void SftpClient::connectToAuditHost()
{
    m_parameters.host = QString::fromStdString(g_settings.audit_url);
    m_parameters.timeoutSeconds = 30;
    m_tolerantJobIds = true;
    startConnecting(m_parameters);
}

void SftpClient::logConnectingToHost()
{
    std::cout << "Connecting to host '" << m_parameters.host.toStdString() << "'..." << std::endl;
}

bool SftpClient::hasChannel() const
{
    return m_channel;
}

// Sets up the thread and worker and posts the connection attempt, then returns without waiting;
// success or failure arrives later in handleConnected or handleError.
void SftpClient::startConnecting(const SftpConnectionParameters& parameters)
{
    if (m_worker) {
        // A client connects once; screens make a new one to reconnect.
        std::cerr << "Unexpected state " << m_state << " in function connectToHost." << std::endl;
        return;
    }
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("sftp"));
    m_worker = new SftpWorker(m_cancel);
    // Once the worker lives in the other thread, its signals are queued to the client's thread, so
    // the handlers below need no locks.
    m_worker->moveToThread(m_thread);
    connect(m_worker, &SftpWorker::connected, this, &SftpClient::handleConnected);
    connect(m_worker, &SftpWorker::error, this, &SftpClient::handleError);
    connect(m_worker, &SftpWorker::disconnected, this, &SftpClient::handleDisconnected);
    connect(m_worker, &SftpWorker::channelInitialized, this, &SftpClient::handleChannelInitialized);
    connect(m_worker, &SftpWorker::channelInitializationFailure, this,
            &SftpClient::handleChannelInitializationFailure);
    connect(m_worker, &SftpWorker::jobFinished, this, &SftpClient::handleSftpJobFinished);
    connect(m_worker, &SftpWorker::folderFailed, this, &SftpClient::handleFolderFailed);
    connect(m_worker, &SftpWorker::fileInfoAvailable, this, &SftpClient::handleFileInfo);
    connect(m_worker, &SftpWorker::channelClosed, this, &SftpClient::handleChannelClosed);
    connect(m_worker, &SftpWorker::transferProgress, this, &SftpClient::handleTransferProgress);
    m_thread->start();

    logConnectingToHost();
    // State 1 is the only one handleConnected accepts, and it lets enqueue take operations before
    // the channel exists.
    m_state = 1;
    const QString knownHosts = knownHostsFile();
    SftpWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, parameters, knownHosts] { worker->doConnect(parameters, knownHosts); },
        Qt::QueuedConnection);
}

// Only reports; the caller decides whether to stop, as handleConnected does, or to carry on, as
// handleChannelClosed does.
void SftpClient::unexpectedState(const char* handler, bool blank) const
{
    std::cerr << "Unexpected state " << m_state << (blank ? " " : "") << "in function " << handler << "."
              << std::endl;
}

bool SftpClient::jobIdMatches(SftpJobId job, const char* what) const
{
    if (m_tolerantJobIds || job == m_jobId)
        return true;
    std::cerr << "Error " << what << ": Expected job id " << m_jobId << ", got job id " << job << "." << std::endl;
    return false;
}

void SftpClient::uploadFileByKey(const QString& remoteFolder, const QString& localFilePath,
                                 const QString& fileName, const std::string& key)
{
    uploadFileByKey(remoteFolder, localFilePath, fileName, QString::fromStdString(key));
}

// The remote name is folder, key, dot and local suffix, joined as they are, so remoteFolder must
// bring its own trailing slash: "in/", key "k7" and "pics/a.b.png" give "in/k7.png".
void SftpClient::uploadFileByKey(const QString& remoteFolder, const QString& localFilePath,
                                 const QString& /*fileName*/, const QString& key)
{
    Job job;
    job.kind = JobKind::Upload;
    job.key = key;
    job.byKey = true;
    job.localPath = localFilePath;
    // Backslashes are turned round first because QFileInfo does not treat them as separators on
    // every platform; "C:\v1.2\scan" would otherwise yield the suffix "2\scan" instead of none.
    const QString suffix = QFileInfo(QString(localFilePath).replace(QLatin1Char('\\'), QLatin1Char('/'))).suffix();
    job.remotePath = remoteFolder + key + QLatin1Char('.') + suffix;
    if (!isSafeFileNameComponent(key)) {
        const QString error = QStringLiteral("Refused upload: the key '%1' is not a file name").arg(key);
        std::cerr << "Error uploading file: " << error.toStdString() << std::endl;
        // The failure is emitted from the event loop, after this call has returned, so callers get
        // it asynchronously like a worker's result. With the client as context, the timer is
        // dropped if the client is deleted first.
        QTimer::singleShot(0, this, [this, error] { emit fileUploadFailed(error); });
        return;
    }
    enqueue(job);
}

void SftpClient::downloadFileByKey(const QString& remoteFilePath, const QString& localFolder,
                                   const QString& localFileName, const std::string& key)
{
    downloadFileByKey(remoteFilePath, localFolder, localFileName, QString::fromStdString(key));
}

// The local folder must already exist, and the name must be a single component. Refusals are
// reported later through fileDownloadFailed and take no place in the queue.
void SftpClient::downloadFileByKey(const QString& remoteFilePath, const QString& localFolder,
                                   const QString& localFileName, const QString& key)
{
    Job job;
    job.kind = JobKind::Download;
    job.key = key;
    job.byKey = true;
    job.remotePath = remoteFilePath;
    QString error;
    const QDir folder(localFolder);
    if (!isSafeFileNameComponent(localFileName)) {
        error = QStringLiteral("Refused download: '%1' is not a plain file name").arg(localFileName);
    } else if (!folder.exists()) {
        error = QStringLiteral("Local folder '%1' does not exist").arg(localFolder);
    } else {
        job.localPath = folder.filePath(localFileName);
        // The canonical path resolves links in the folder itself, so a folder reached through a
        // link still compares equal to the place of its files.
        const QString canonicalFolder = folder.canonicalPath();
        const QFileInfo target(job.localPath);
        // An existing link must not lead the file out of its folder.
        if (target.exists() || target.isSymLink()) {
            const QString canonicalTarget = target.canonicalFilePath();
            if (canonicalTarget.isEmpty() || QFileInfo(canonicalTarget).absolutePath() != canonicalFolder)
                error = QStringLiteral("Refused download: '%1' leads outside '%2'").arg(localFileName, localFolder);
        }
    }
    if (!error.isEmpty()) {
        std::cerr << "Error downloading file: " << error.toStdString() << std::endl;
        QTimer::singleShot(0, this, [this, error] { emit fileDownloadFailed(error); });
        return;
    }
    enqueue(job);
}

void SftpClient::downloadFile(const QString& remoteFilePath, const QString& localFilePath)
{
    std::cout << remoteFilePath.toStdString() << std::endl;
    std::cout << localFilePath.toStdString() << std::endl;
    if (localFilePath.isEmpty() || hasParentStep(localFilePath)
        || !isSafeFileNameComponent(QFileInfo(localFilePath).fileName())) {
        const QString error = QStringLiteral("Refused download to '%1'").arg(localFilePath);
        std::cerr << "Error downloading file: " << error.toStdString() << std::endl;
        QTimer::singleShot(0, this, [this, error] { emit fileDownloadFailed(error); });
        return;
    }
    Job job;
    job.kind = JobKind::Download;
    job.remotePath = remoteFilePath;
    job.localPath = localFilePath;
    enqueue(job);
}

void SftpClient::createDirectory(const QString& remotePath)
{
    Job job;
    job.kind = JobKind::MakeDirectory;
    job.remotePath = remotePath;
    enqueue(job);
}

// Shares state 5 and the result signals with createDirectory; only the worker call differs. On
// failure the signal names the folder that the worker reported, or the whole path if it reported
// none.
void SftpClient::createDirectoryPath(const QString& remotePath)
{
    Job job;
    job.kind = JobKind::MakePath;
    job.remotePath = remotePath;
    enqueue(job);
}

// Answers through statFileCompleted. False covers every failure, including a missing channel, so
// it does not prove that the file is absent.
void SftpClient::statFile(const QString& remotePath)
{
    Job job;
    job.kind = JobKind::Stat;
    job.remotePath = remotePath;
    enqueue(job);
}

// Gives the job its id and either queues it or reports failure from the event loop. Ids grow by
// one for each request, including those that fail here.
void SftpClient::enqueue(Job job)
{
    job.id = ++m_nextJobId;
    // While connecting or with a channel, operations wait their turn; without
    // any connection they fail at once.
    const bool usable = m_channel || ((m_state == 1 || m_state == 2) && m_worker);
    if (!usable) {
        const JobKind kind = job.kind;
        const QString path = job.remotePath;
        QTimer::singleShot(0, this, [this, kind, path] {
            const QString error = QStringLiteral("Client has no SFTP channel");
            switch (kind) {
            case JobKind::Upload: emit fileUploadFailed(error); break;
            case JobKind::Download: emit fileDownloadFailed(error); break;
            case JobKind::MakeDirectory:
            case JobKind::MakePath: emit directoryCreationFailed(path, error); break;
            case JobKind::Stat: emit statFileCompleted(false); break;
            }
        });
        return;
    }
    m_pending.push_back(job);
    startNextJob();
}

// Can be called at any time: it does nothing while a job runs, the channel is closed or the queue
// is empty. One job at a time is a rule, because m_key, m_directoryName, m_failedFolder and
// m_state describe only the running one.
void SftpClient::startNextJob()
{
    if (m_jobRunning || !m_channel || m_pending.empty())
        return;
    const Job job = m_pending.front();
    // The job leaves the queue before it runs, so handleError and closeChannel find only unstarted
    // jobs in m_pending.
    m_pending.pop_front();
    m_jobRunning = true;
    m_jobId = job.id;
    SftpWorker* worker = m_worker;
    const SftpJobId id = job.id;
    const QString remote = job.remotePath;
    const QString local = job.localPath;
    switch (job.kind) {
    case JobKind::Upload:
        m_key = job.key;
        m_state = 4;
        // The lambda runs on the worker's thread and therefore uses local copies only, never the
        // client's fields.
        QMetaObject::invokeMethod(worker, [=] { worker->doUpload(id, local, remote); }, Qt::QueuedConnection);
        break;
    case JobKind::Download:
        // A download without a key leaves m_key alone, so its completion signal carries the key of
        // the last keyed job, or an empty one if there was none.
        if (job.byKey)
            m_key = job.key;
        m_state = 10;
        QMetaObject::invokeMethod(worker, [=] { worker->doDownload(id, remote, local); }, Qt::QueuedConnection);
        break;
    case JobKind::MakeDirectory:
    case JobKind::MakePath: {
        m_directoryName = remote;
        // Cleared so that a folder reported for an earlier job cannot be named in this one's
        // failure.
        m_failedFolder.clear();
        m_state = 5;
        const bool path = job.kind == JobKind::MakePath;
        QMetaObject::invokeMethod(
            worker, [=] { path ? worker->doMakePath(id, remote) : worker->doMakeDirectory(id, remote); },
            Qt::QueuedConnection);
        break;
    }
    case JobKind::Stat:
        m_state = 6;
        QMetaObject::invokeMethod(worker, [=] { worker->doStat(id, remote); }, Qt::QueuedConnection);
        break;
    }
}

// The flag must drop first, since startNextJob returns at once while it is set.
void SftpClient::finishCurrentJob()
{
    m_jobRunning = false;
    startNextJob();
}

// Clearing m_channel makes new operations fail at once, and waiting ones are dropped without a
// signal. The cancel flag lets a running transfer end early so that the queued close gets its
// turn. A second call does nothing.
void SftpClient::closeChannel()
{
    if (!m_channel)
        return;
    m_state = 8;
    m_channel = false;
    m_cancel->store(true);
    m_pending.clear();
    SftpWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->doClose(); }, Qt::QueuedConnection);
}

void SftpClient::handleConnected()
{
    if (m_state != 1) {
        unexpectedState("handleConnected");
        return;
    }
    m_state = 2;
    SftpWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->doInitChannel(); }, Qt::QueuedConnection);
}

void SftpClient::handleChannelInitialized()
{
    if (m_state != 2) {
        unexpectedState("handleChannelInitialized", false);
        return;
    }
    // Set before the signal, so a receiver of channelOpened can already request operations; they
    // line up behind those that waited. m_state stays 2 until the first job starts.
    m_channel = true;
    m_hadChannel = true;
    QPointer<SftpClient> self(this);
    emit channelOpened();
    if (self)
        startNextJob();
}

// Tells listeners about the channel first, then answers each waiting operation with the same
// reason through the signal of its kind.
void SftpClient::handleChannelInitializationFailure(QString reason)
{
    std::cerr << "Could not initialize SFTP channel: " << reason.toStdString() << "." << std::endl;
    QPointer<SftpClient> self(this);
    emit channelFailed(reason);
    if (!self)
        return;
    // Operations that waited for the channel cannot run.
    std::deque<Job> waiting;
    waiting.swap(m_pending);
    for (const Job& job : waiting) {
        switch (job.kind) {
        case JobKind::Upload: emit fileUploadFailed(reason); break;
        case JobKind::Download: emit fileDownloadFailed(reason); break;
        case JobKind::MakeDirectory:
        case JobKind::MakePath: emit directoryCreationFailed(job.remotePath, reason); break;
        case JobKind::Stat: emit statFileCompleted(false); break;
        }
    }
}

void SftpClient::handleTransferProgress(SftpJobId job, qulonglong progress, qulonglong total)
{
    // Float holds whole numbers exactly only up to 16777216, so larger byte counts are rounded;
    // that is enough for a progress display, not for comparing sizes.
    if (jobIdMatches(job, "transfer progress"))
        emit fileTransferProgress(static_cast<float>(progress), static_cast<float>(total));
}

// Picks the outcome signal by m_state, which startNextJob set for the running job. Operations
// requested by a receiver during the signal only join the queue, as the job counts as running
// until finishCurrentJob.
void SftpClient::handleSftpJobFinished(SftpJobId job, int errorType, QString error)
{
    const bool current = job == m_jobId;
    // A receiver of the outcome may delete the client (a stopped sync resets it).
    QPointer<SftpClient> self(this);
    switch (m_state) {
    case 4:
        if (current) {
            if (!error.isEmpty()) {
                std::cerr << "Error uploading file: " << error.toStdString() << std::endl;
                emit fileUploadFailed(error);
            } else {
                emit fileUploadCompleted(m_key.toStdString());
            }
        } else {
            std::cerr << "Error uploading file '': Expected job id " << m_jobId << ", got job id " << job << "."
                      << std::endl;
        }
        break;
    case 5:
        if (jobIdMatches(job, "creating remote directory")) {
            // A directory that already exists counts as created, so repeating a request succeeds.
            if (error.isEmpty() || errorType == SSH_FX_FILE_ALREADY_EXISTS)
                emit directoryCreated(m_directoryName);
            else
                emit directoryCreationFailed(m_failedFolder.isEmpty() ? m_directoryName : m_failedFolder, error);
        }
        break;
    case 6:
        emit statFileCompleted(jobIdMatches(job, "checking directory attributes") && error.isEmpty());
        break;
    // After an SSH error handleError has already reported the failure, so a late result is
    // ignored.
    case 9:
        break;
    case 10:
        if (!error.isEmpty()) {
            std::cerr << "Error downloading file: " << error.toStdString() << std::endl;
            emit fileDownloadFailed(error);
        } else {
            emit fileDownloadCompleted(m_key.toStdString());
        }
        break;
    default:
        if (!m_hadError)
            unexpectedState("handleSftpJobFinished");
        break;
    }
    // Only the running job's own result frees the queue; one with a foreign id leaves it waiting.
    // After an error the channel is closed, so no further job starts here.
    if (current && self)
        finishCurrentJob();
}

// The worker must send this before the job's result: the folder is only remembered here and used
// when handleSftpJobFinished reports the failure.
void SftpClient::handleFolderFailed(SftpJobId job, QString folder)
{
    if (m_state == 5 && job == m_jobId)
        m_failedFolder = folder;
}

void SftpClient::handleFileInfo(SftpJobId job, QList<qulonglong> /*fileInfoList*/)
{
    if (m_state != 6) {
        std::cerr << "Error: Unexpected file info in state " << m_state << "." << std::endl;
        return;
    }
    // Called just for its log line on a mismatch; statFileCompleted follows from the job's result,
    // not from this data.
    jobIdMatches(job, "checking directory attributes");
}

// State and channel are changed before any signal, so a receiver that requests a new operation
// gets a prompt failure instead of a place in a dead queue.
void SftpClient::handleError(QString errorText)
{
    std::cerr << "Encountered SSH error: " << errorText.toStdString() << "." << std::endl;
    m_hadError = true;
    m_state = 9;
    m_channel = false;
    std::deque<Job> waiting;
    // Swapping into a local list keeps the loop below independent of the client, which a receiver
    // may delete or call again.
    waiting.swap(m_pending);
    // A receiver may delete the client: nothing of it is touched after that.
    QPointer<SftpClient> self(this);
    // channelFailed is reserved for clients that never had a channel; a connection lost later is
    // announced only by signalSSHErrorOccured.
    if (!m_hadChannel)
        emit channelFailed(errorText);
    if (!self)
        return;
    emit signalSSHErrorOccured(errorText);
    for (const Job& job : waiting) {
        if (!self)
            return;
        switch (job.kind) {
        case JobKind::Upload: emit fileUploadFailed(errorText); break;
        case JobKind::Download: emit fileDownloadFailed(errorText); break;
        case JobKind::MakeDirectory:
        case JobKind::MakePath: emit directoryCreationFailed(job.remotePath, errorText); break;
        case JobKind::Stat: emit statFileCompleted(false); break;
        }
    }
}

void SftpClient::handleChannelClosed()
{
    if (m_state == 8)
        std::cout << "SFTP channel closed. Now disconnecting..." << std::endl;
    else
        unexpectedState("handleChannelClosed");
    // Set in both cases, because handleDisconnected expects state 9 before the connection ends.
    m_state = 9;
    emit signalChannelClosed();
}

// State 9 comes from a closed channel or from handleError, so a disconnect after an error is
// expected too, and m_hadError then selects the closing message.
void SftpClient::handleDisconnected()
{
    if (m_state == 9) {
        std::cout << "Connection closed." << std::endl;
        m_state = 8;
        m_channel = false;
    } else {
        unexpectedState("handleDisconnected");
        m_hadError = true;
    }
    std::cout << (m_hadError ? "There were errors." : "No errors encountered.") << std::endl;
}
