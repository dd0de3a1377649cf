#include "storage/ImportJournal.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Keys.h"
#include "core/KillPoint.h"
#include "core/Log.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RowAccess.h"
#include "storage/SessionRows.h"

namespace {

const char* const kFolder = "imports_pending";
// A line longer than this is no line of ours.
constexpr qint64 kMaxLineBytes = qint64(1) << 20;
// Keys noted at a time for images added to an imageset that stays.
constexpr int kKeysPerNote = 64;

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

QString journalFolder()
{
    return QDir::current().filePath(QLatin1String(kFolder));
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

bool lstatOf(const QString& path, struct stat* st)
{
    return ::lstat(QFile::encodeName(path).constData(), st) == 0;
}

bool liesStrictlyIn(const QString& canonical, const QString& canonicalFolder)
{
    return !canonicalFolder.isEmpty() && canonical.startsWith(canonicalFolder + QLatin1Char('/'))
           && canonical.size() > canonicalFolder.size() + 1;
}

bool fitsPlace(const QString& canonical, const struct stat& st, Place place)
{
    const QString work = QDir::current().canonicalPath();
    const QString name = QFileInfo(canonical).fileName();
    if (place == Place::Scratch)
        return S_ISDIR(st.st_mode) && QFileInfo(canonical).path() == work && isImportScratchName(name);
    const QString sessions = QFileInfo(QDir(work).filePath(QStringLiteral("sessions"))).canonicalFilePath();
    if (!liesStrictlyIn(canonical, sessions))
        return false;
    if (place == Place::Made)
        return S_ISDIR(st.st_mode) && name.startsWith(QLatin1String("img_"));
    static const QRegularExpression treeFolder(QStringLiteral("^(ses|ist)_[0-9]+$|^img_"));
    return S_ISDIR(st.st_mode) ? treeFolder.match(name).hasMatch() : S_ISREG(st.st_mode);
}

// Whether a row of the store still names the folder or file of the session
// tree: its session or imageset (by id), an image whose picture lies in it
// (by the key its folder is named after), or an image's picture or
// thumbnail itself. Such a thing is never removed, whatever a note says.
bool stillNamed(const QString& canonical, bool folder)
{
    const QString work = QDir::current().canonicalPath();
    const QString relative = QDir(work).relativeFilePath(canonical);
    const QStringList forms{QStringLiteral("./") + relative, relative};
    const QString name = QFileInfo(canonical).fileName();
    int n = 0;
    const auto countOf = [&n](const char* sql, const SqlValues& values) {
        rowaccess::forEachRow(sql, values, [&n](SQLite::Statement& st) { n += rowaccess::columnInt(st, 0); });
    };
    if (!folder) {
        for (const QString& form : forms)
            countOf("SELECT COUNT(*) FROM images WHERE path = ? OR th_path = ?",
                    {form.toStdString(), form.toStdString()});
        return n > 0;
    }
    static const QRegularExpression session(QStringLiteral("^ses_([0-9]+)$"));
    static const QRegularExpression imageset(QStringLiteral("^ist_([0-9]+)$"));
    const QRegularExpressionMatch ses = session.match(name);
    if (ses.hasMatch()) {
        countOf("SELECT COUNT(*) FROM sessions WHERE id = ?", {ses.captured(1).toInt()});
        return n > 0;
    }
    const QRegularExpressionMatch ist = imageset.match(name);
    if (ist.hasMatch()) {
        const QRegularExpressionMatch parent = session.match(QFileInfo(QFileInfo(canonical).path()).fileName());
        countOf("SELECT COUNT(*) FROM imagesets WHERE id = ? AND session_id = ?",
                {ist.captured(1).toInt(), parent.hasMatch() ? parent.captured(1).toInt() : -1});
        return n > 0;
    }
    if (name.startsWith(QLatin1String("img_"))) {
        bool named = false;
        rowaccess::forEachRow("SELECT path FROM images WHERE key = ?", {name.mid(4).toStdString()},
                              [&](SQLite::Statement& st) {
                                  const QString path = QDir::cleanPath(QString::fromStdString(rowaccess::columnText(st, 0)));
                                  named = named || forms.contains(QFileInfo(path).path());
                              });
        return named;
    }
    return false;
}

// Removes what a note names, only when it is what a change of ours makes
// there: a real folder or file (never a link), in its place, checked by its
// canonical path, which is then the path removed; in the session tree never
// what a row still names.
Removal removeNamed(const QString& written, Place place)
{
    if (written.isEmpty())
        return Removal::NotOurs;
    const QString path = QDir::current().absoluteFilePath(written);
    struct stat st{};
    if (!lstatOf(path, &st))
        return errno == ENOENT || errno == ENOTDIR ? Removal::Gone : Removal::Failed;
    if (S_ISLNK(st.st_mode)) {
        logLine(QStringLiteral("A note names a link, which is left as it is: ") + path);
        return Removal::NotOurs;
    }
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return Removal::Failed;
    if (!fitsPlace(canonical, st, place)) {
        logLine(QStringLiteral("A note names what no change of the program makes there, which is left as it is: ") + path);
        return Removal::NotOurs;
    }
    if (place != Place::Scratch) {
        try {
            if (stillNamed(canonical, S_ISDIR(st.st_mode))) {
                logLine(QStringLiteral("A note names what the store still holds, which is left as it is: ") + path);
                return Removal::NotOurs;
            }
        } catch (const std::exception& e) {
            qDebug() << "The store could not be asked about" << path << e.what();
            return Removal::Failed;
        }
    }
    if (S_ISDIR(st.st_mode))
        QDir(canonical).removeRecursively();
    else
        QFile::remove(canonical);
    struct stat after{};
    if (lstatOf(canonical, &after) || (errno != ENOENT && errno != ENOTDIR)) {
        logLine(QStringLiteral("Could not remove ") + canonical);
        return Removal::Failed;
    }
    return Removal::Gone;
}

// ---------------------------------------------------------------- undo

bool sessionGone(const std::string& key)
{
    std::unique_ptr<SessionRecord> session(selectSessionByKey(key));
    if (!session)
        return true;
    qDebug() << "Removing the session of an interrupted import:" << QString::fromStdString(session->name);
    deleteSessionById(session->id);
    session.reset(selectSessionByKey(key));
    return !session;
}

bool imagesetGone(const std::string& key)
{
    std::unique_ptr<ImagesetRecord> imageset(selectImagesetByKey(key));
    if (!imageset)
        return true;
    qDebug() << "Removing the imageset of an interrupted import:" << QString::fromStdString(imageset->name);
    const bool removed = deleteImagesetByKey(key, true);
    imageset.reset(selectImagesetByKey(key));
    return removed && !imageset;
}

bool imageGone(const std::string& key, const QString& imagesetFolder)
{
    if (key.empty())
        return true;
    std::unique_ptr<ImageRecord> image(queryImageByKey(key));
    if (image && !deleteImageCascade(image.get()))
        return false;
    return removeNamed(imagesetFolder + QStringLiteral("/img_") + QString::fromStdString(key), Place::Made)
           != Removal::Failed;
}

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

// ---------------------------------------------------------------- reading

// Calls each for every line of the note, in order; a note of an older build
// is one object, perhaps over several lines. False, with why, when the note
// is refused: larger than any real one, a line longer than any of ours, or
// lines that do not read. A last line cut short (an append the process did
// not finish) is left out: what it would name was not begun.
bool forEachLine(const QString& path, const std::function<void(const QJsonObject&)>& each, QString* why)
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
    bool older = false;
    // First whether every line reads, without keeping them.
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(kMaxLineBytes + 2);
        if (line.size() > kMaxLineBytes) {
            *why = QStringLiteral("holds a line longer than any change writes");
            return false;
        }
        if (line.trimmed().isEmpty() || QJsonDocument::fromJson(line).isObject())
            continue;
        if (!line.endsWith('\n') && file.atEnd())
            continue;
        older = true;
        break;
    }
    if (older) {
        if (file.size() > kMaxLineBytes || !file.seek(0)) {
            *why = QStringLiteral("does not read");
            return false;
        }
        const QJsonDocument whole = QJsonDocument::fromJson(file.readAll());
        if (!whole.isObject()) {
            *why = QStringLiteral("does not read");
            return false;
        }
        each(whole.object());
        return true;
    }
    if (!file.seek(0)) {
        *why = QStringLiteral("cannot be read");
        return false;
    }
    while (!file.atEnd()) {
        const QJsonDocument line = QJsonDocument::fromJson(file.readLine(kMaxLineBytes + 2));
        if (line.isObject())
            each(line.object());
    }
    return true;
}

QStringList textsOf(const QJsonValue& value)
{
    QStringList texts;
    if (value.isString())
        texts << value.toString();
    for (const QJsonValue& v : value.toArray())
        texts << v.toString();
    return texts;
}

// Whether the change that wrote a note was committed: known to the change
// itself, or read from the note (its mark or its witness) after a crash.
enum class Known
{
    Committed,
    NotCommitted,
    FromTheNote,
};

// Deals with what the note names: undoes what it made unless it was
// committed, removes its scratch folders, and when it was committed deletes
// what it was to delete. The note goes once all of it is dealt with;
// answers whether it went.
bool settleNote(const QString& path, Known known)
{
    QString why;
    bool marked = known == Known::Committed;
    bool hasWitness = false;
    Decision decision = Decision::NotCommitted;
    const bool readable = forEachLine(
        path,
        [&](const QJsonObject& line) {
            if (line.value(kCommitted).toBool())
                marked = true;
            if (line.contains(kWitness) && !hasWitness) {
                hasWitness = true;
                decision = askWitness(line.value(kWitness).toObject());
            }
        },
        &why);
    if (!readable) {
        logLine(QStringLiteral("The note %1 %2; it is left as it is.").arg(path, why));
        return false;
    }
    if (marked)
        decision = Decision::Committed;
    if (known == Known::NotCommitted)
        decision = Decision::NotCommitted;
    if (decision == Decision::Unknown)
        return false;
    const bool committed = decision == Decision::Committed;

    bool settled = true;
    const auto removed = [&](const QString& named, Place place) {
        const Removal r = removeNamed(named, place);
        settled = settled && r != Removal::Failed;
        return r == Removal::Gone;
    };
    forEachLine(
        path,
        [&](const QJsonObject& line) {
            if (line.contains(kScratch))
                removed(line.value(kScratch).toString(), Place::Scratch);
            if (committed) {
                for (const QString& doomed : textsOf(line.value(kDoomed)))
                    if (removed(doomed, Place::Doomed))
                        testKillPoint("file-removed");
                return;
            }
            try {
                // By its key only: a session of the same name may be the user's own.
                const std::string sessionKey = line.value(kSessionKey).toString().toStdString();
                if (!sessionKey.empty())
                    settled = sessionGone(sessionKey) && settled;
                QStringList imagesetKeys = textsOf(line.value(kImagesetKeys));
                imagesetKeys += textsOf(line.value(kImagesetKey));
                for (const QString& key : imagesetKeys)
                    if (!key.isEmpty())
                        settled = imagesetGone(key.toStdString()) && settled;
                const QJsonObject images = line.value(kImageKeys).toObject();
                const QString imagesetFolder = images.value(QStringLiteral("imageset_folder")).toString();
                for (const QString& key : textsOf(images.value(QStringLiteral("keys"))))
                    settled = imageGone(key.toStdString(), imagesetFolder) && settled;
            } catch (const std::exception& e) {
                qDebug() << "An interrupted change could not be undone:" << e.what();
                settled = false;
            }
            for (const QString& made : textsOf(line.value(kMade)))
                removed(made, Place::Made);
        },
        &why);
    if (!settled)
        return false;
    QFile::remove(path);
    QDir().rmdir(journalFolder()); // only when no other change runs
    testKillPoint(hasWitness ? "change-note-cleared" : "import-note-cleared");
    return true;
}

// Journals handed from one job to the next, by their folder or tag.
struct HandedOver
{
    QString path;
    QString folder;
};
QMutex g_handedOverMutex;
std::map<QString, HandedOver> g_handedOver;

QString folderKey(const QString& folder)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(folder));
}

thread_local NotedImageAdditions* t_notedAdditions = nullptr;

} // namespace

// ---------------------------------------------------------------- ImportJournal

ImportJournal::ImportJournal()
    : m_path(QDir(journalFolder()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".json"))
{
}

ImportJournal::ImportJournal(const QString& path, const QString& folder) : m_path(path), m_folder(folder) {}

bool ImportJournal::append(const QList<QJsonObject>& lines)
{
    if (m_path.isEmpty())
        return false;
    errno = 0;
    if (!QDir().mkpath(journalFolder())) {
        m_writeError = errno;
        return false;
    }
    QByteArray bytes;
    for (const QJsonObject& line : lines)
        bytes += QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    // The system's own calls, so that a failure keeps its reason.
    int fd;
    do
        fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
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
    // On the disk before what it names is begun.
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

bool ImportJournal::recordFolder(const QString& path)
{
    m_folder = path;
    return append({QJsonObject{{kScratch, path}}});
}

bool ImportJournal::recordSession(const std::string& name, const std::string& key)
{
    return append({QJsonObject{{kSessionName, QString::fromStdString(name)}, {kSessionKey, QString::fromStdString(key)}}});
}

bool ImportJournal::recordImagesetKey(const std::string& key)
{
    return append({QJsonObject{{kImagesetKeys, QJsonArray{QString::fromStdString(key)}}}});
}

bool ImportJournal::recordImageKeys(const QString& imagesetFolder, const std::vector<std::string>& keys)
{
    QJsonArray list;
    for (const std::string& key : keys)
        list.append(QString::fromStdString(key));
    return append({QJsonObject{{kImageKeys, QJsonObject{{"imageset_folder", imagesetFolder}, {"keys", list}}}}});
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
    if (settleNote(path, Known::Committed))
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
    return path.isEmpty() || settleNote(path, Known::NotCommitted);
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
    g_handedOver[folderKey(tag)] = HandedOver{m_path, m_folder};
    m_path.clear();
    m_folder.clear();
}

std::unique_ptr<ImportJournal> ImportJournal::takeOver(const QString& folderOrTag)
{
    QMutexLocker lock(&g_handedOverMutex);
    const auto found = g_handedOver.find(folderKey(folderOrTag));
    if (found == g_handedOver.end())
        return nullptr;
    std::unique_ptr<ImportJournal> journal(new ImportJournal(found->second.path, found->second.folder));
    g_handedOver.erase(found);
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
        m_journal->abandon();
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
    if (imagesetFolder != m_folder || m_next >= m_keys.size()) {
        std::vector<std::string> keys;
        for (int i = 0; i < kKeysPerNote; ++i)
            keys.push_back(newKey());
        if (!m_journal.recordImageKeys(QString::fromStdString(imagesetFolder), keys))
            return std::string();
        m_folder = imagesetFolder;
        m_keys = std::move(keys);
        m_next = 0;
    }
    return m_keys[m_next++];
}

NotedImageAdditions* NotedImageAdditions::current()
{
    return t_notedAdditions;
}

// ---------------------------------------------------------------- ImportScratchFolder

bool isImportScratchName(const QString& name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(extracted_.*_|.+_processed|.+_ext)[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

ImportScratchFolder::ImportScratchFolder(ImportJournal& journal, const QString& templatePath)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QString stem = templatePath.endsWith(QLatin1String("XXXXXX")) ? templatePath.chopped(6) : templatePath;
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString candidate = stem;
        for (int i = 0; i < 6; ++i)
            candidate += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))]);
        if (QFileInfo::exists(candidate))
            continue;
        if (!journal.recordFolder(candidate)) {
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

int recoverInterruptedImports()
{
    const QDir folder(journalFolder());
    if (!folder.exists())
        return 0;
    int found = 0;
    for (const QFileInfo& info : folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        ++found;
        settleNote(info.filePath(), Known::FromTheNote);
    }
    QDir().rmdir(journalFolder());
    return found;
}
