#include "session_exchange/OxelSessionImporter.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <SQLiteCpp/Exception.h>

#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/Keys.h"
#include "core/KillPoint.h"
#include "core/Log.h"
#include "core/OrderedJobs.h"
#include "core/SafePaths.h"
#include "core/SharedConstants.h"
#include "datasets/formats/ImportSteps.h"
#include "session_exchange/SessionArchive.h"
#include "session_exchange/SessionImportValues.h"
#include "storage/ChangeFailures.h"
#include "storage/ImportJournal.h"
#include "storage/geometry/Geometry.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/ImageIntake.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiBatchWriter.h"
#include "storage/RowAccess.h"
#include "storage/RowHelpers.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"
#include "storage/StateRows.h"
#include "storage/StoreFaults.h"

namespace ImportExport {
using namespace sessionjson;

namespace {

// A transaction holds the store's lock for about this long at most, so that
// the screens' own statements never wait long; each commit costs a sync,
// so a transaction takes as many rows as fit.
constexpr qint64 kBatchMs = 100;
// Image rows per transaction: well within the time above.
constexpr int kImageBatch = 1000;
constexpr int kThumbnailSize = 256;
// Images whose files are being made ahead of the rows: enough to keep every
// core busy while a batch of rows is written, few enough that memory stays
// flat and a stop is quick.
constexpr size_t kImagesAhead = 400;
// Thumbnails being made at a time; more are read from the rows as these go.
constexpr size_t kThumbnailsAhead = 256;

// An image of the archive on its way into the store: its file is in place,
// its row not yet written.
struct PendingImage
{
    int oldId = 0;
    ImageRecord record;
};

// Where one image's file comes from and goes to.
struct ImageFiles
{
    QString source;       // the picture in the extraction folder
    QString sourceFolder; // its imageset's folder there, or ""
    std::string name;
    std::string folder;   // the per-image folder in the store
    std::string path;
};

// What was made of one image's file.
struct MadeFiles
{
    enum Outcome
    {
        Failed,      // the reason says what could not be made
        WithoutFile, // the archive holds no file for it: nothing made
        NoPicture,   // no image reader opens the file: nothing made
        Ready,
    };
    Outcome outcome = Failed;
    QString reason;
    std::string folder; // once made: what a discard removes
    int width = 0;
    int height = 0;
    int channel = 0;
};

// Decodes the picture, to know it is one, then moves it into its folder of
// the store. Touches no database, so it runs on any thread. A file that no
// reader opens is left where it is.
MadeFiles makeImageFiles(const ImageFiles& files)
{
    MadeFiles made;
    const QString name = QString::fromStdString(files.name);
    if (files.sourceFolder.isEmpty() || !QFileInfo(files.source).isFile()
        || !pathLiesInside(files.source, files.sourceFolder)) {
        made.outcome = MadeFiles::WithoutFile;
        return made;
    }
    // Size and pixel format come from the file's header. A reader that can
    // decode at a smaller size by itself (JPEG) is asked to: only whether
    // the pixels decode counts here, so a small picture is not enlarged.
    QImageReader reader(files.source);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    const QImage::Format format = reader.imageFormat();
    bool readable = size.isValid() && !size.isEmpty();
    if (readable) {
        const QSize smaller = size.scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatio);
        if (smaller.width() < size.width() && reader.supportsOption(QImageIOHandler::ScaledSize))
            reader.setScaledSize(smaller);
        readable = !reader.read().isNull();
    }
    if (!readable) {
        made.outcome = MadeFiles::NoPicture;
        return made;
    }
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();

    if (!pathLiesUnderSessions(files.folder) || !QDir().mkpath(QString::fromStdString(files.folder))) {
        made.reason = QStringLiteral("Can't create the folder of image \"%1\"!").arg(name);
        return made;
    }
    made.folder = files.folder;
    if (!QFile::rename(files.source, QString::fromStdString(files.path))) {
        made.reason = QStringLiteral("Can't move image \"%1\" into the session!").arg(name);
        return made;
    }
    made.outcome = MadeFiles::Ready;
    made.width = std::max(0, size.width());
    made.height = std::max(0, size.height());
    made.channel = std::max(0, int(format));
    return made;
}

// Files made for an image whose row will not be written.
void discardImageFiles(MadeFiles& made)
{
    if (!made.folder.empty())
        removeSessionTreeFolder(made.folder);
}

struct MadeThumbnail
{
    bool made = false;
    QString reason;
};

// Writes the "th_" thumbnail of a stored picture, fitted into 256 x 256
// after the orientation stored in the file. Touches no database.
MadeThumbnail makeThumbnail(const ImageRecord& image)
{
    MadeThumbnail made;
    const QString path = QString::fromStdString(image.path);
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    QImage small;
    if (size.isValid() && !size.isEmpty()) {
        reader.setScaledSize(size.scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatio));
        small = reader.read();
    }
    made.made = !small.isNull() && saveThumbnail(small, image.th_path, QImageReader::imageFormat(path));
    if (!made.made)
        made.reason =
            QStringLiteral("Can't write the thumbnail of image \"%1\"!").arg(QString::fromStdString(image.name));
    return made;
}

} // namespace

// One run of ImportWorker::work. The archive's JSON is streamed three times,
// never held whole: once for the plan (imagesets, annotation sets, states and
// counts), once for the images and once for the ROIs, so that every row an
// item needs exists before it, whatever order the members come in.
class ImportRun
{
public:
    ImportRun(ImportWorker& worker, const QString& path) : m_worker(worker), m_path(path) {}

    // False with error() set on a failure, with error() empty on a stop.
    bool execute();
    const QString& error() const { return m_error; }
    // What was left out, or "" when nothing was.
    QString leftOut() const { return leftOutText(m_leftOut); }
    // Removes the session a failed or stopped run had made.
    void discard();

private:
    struct Target
    {
        int id = 0;                 // 0: the imageset row could not be made
        std::string folder;         // its folder in the store
        QString sourceFolder;       // its folder in the extraction, or ""
        QHash<int, int> imageIds;   // archive image id -> new id
        std::vector<int> groupIds;  // 0 where the set could not be made
        std::vector<QHash<int, int>> stateIds;
    };

    bool fail(const QString& reason)
    {
        qDebug() << reason;
        m_error = reason;
        return false;
    }
    bool stopped() const { return m_worker.stopRequested(); }
    void step();
    // The archive's key when it is free in the table (and in this run);
    // otherwise a new one, so that no two rows share a key.
    std::string keepOrNewKey(const char* table, const std::string& key, bool forFolder = false);
    // Keys chosen in this run that are in the store by now need no memory.
    void forgetStoredKeys() { m_keysTaken.clear(); }

    bool makeImageset(const SessionPlan::Imageset& plan, const QString& extracted, Target* target);
    bool makeGroup(const SessionPlan::Group& plan, Target* target);
    // Hands the image's file to the pool; its row waits in m_imagesAhead.
    void prepareImage(const QJsonObject& object, Target* target);
    // Takes the oldest image from the pool: its row joins the next batch,
    // or it is left out. False, with the reason, when its files failed.
    bool collectImage();
    // Collects until at most `ahead` images are left in the pool, writing
    // full batches on the way.
    bool collectImages(size_t ahead);
    bool flushImages();
    // Keeps the pool making the thumbnails of the stored images, a bounded
    // number at a time, and takes those made; with `all`, until every one
    // is. False, with the reason, when one cannot be written.
    bool makeThumbnails(bool all);
    bool importRoi(const QJsonObject& roi, const Target& target, int group);

    ImportWorker& m_worker;
    QString m_path;
    QString m_error;
    int m_sessionId = 0;
    std::string m_sessionKey;
    qint64 m_total = 0;
    qint64 m_count = 0;
    std::vector<Target> m_targets;
    std::vector<std::pair<PendingImage, Target*>> m_pendingImages;
    // Images whose files the pool is making, in the order of their jobs.
    struct ImageAhead
    {
        PendingImage pending;
        Target* target = nullptr;
        size_t job = 0;
    };
    std::deque<ImageAhead> m_imagesAhead;
    // The files of the images first, their thumbnails when the pool has
    // room: these wait for no row, so they are made beside the ROIs.
    QThreadPool m_pool;
    std::unique_ptr<OrderedJobs<MadeFiles>> m_files;
    std::unique_ptr<OrderedJobs<MadeThumbnail>> m_thumbnails;
    // Ids of the stored images whose thumbnails are still to be begun, as
    // runs of consecutive ids.
    std::deque<std::pair<int, int>> m_withoutThumbnail;
    size_t m_thumbnailsTaken = 0;
    std::map<std::string, std::set<std::string>> m_keysTaken;
    rowhelpers::KeyCheck m_keys;
    RoiBatchWriter m_rois;
    std::unique_ptr<ImportJournal> m_journal;
    LeftOut m_leftOut;
};

void ImportRun::step()
{
    ++m_count;
    if (m_count % 5 == 0 && m_total > 0)
        emit m_worker.importProgress(float(double(m_count) / double(m_total)));
}

std::string ImportRun::keepOrNewKey(const char* table, const std::string& key, bool forFolder)
{
    std::set<std::string>& taken = m_keysTaken[table];
    bool usable = !key.empty() && !taken.count(key) && !m_keys.isUsed(table, key);
    // An image's key also names its folder.
    if (usable && forFolder)
        usable = key.size() <= 64 && isSafeFileNameComponent(key);
    const std::string chosen = usable ? key : newKey();
    taken.insert(chosen);
    return chosen;
}

bool ImportRun::execute()
{
    if (!QFileInfo(m_path).isFile())
        return fail(QStringLiteral("Can't find session file archive!"));
    verboseLog("Session import starts - " + m_path.toStdString(), 1);

    SessionPlan plan;
    QString error;
    if (!readSessionPlan(m_path, &plan, &error))
        return fail(error);
    if (plan.imagesets.empty())
        return fail(QStringLiteral("Session import config file imagesets array empty!"));

    QVector<ArchiveEntry> entries;
    if (!listArchiveEntries(m_path, QDir::currentPath(), &entries, &error))
        return fail(error);
    QVector<ArchiveEntry> files;
    for (const ArchiveEntry& entry : entries) {
        if (entry.name != kSessionArchiveJsonName)
            files.push_back(entry);
    }
    // Each listed image counts once more for its thumbnail, which may be
    // made after the ROIs.
    m_total = files.size() + plan.items();
    for (const SessionPlan::Imageset& set : plan.imagesets)
        m_total += set.images;

    // What a crash would leave half done is named before it is begun: the
    // session by the key it will be made under, the folder before it is made.
    const std::string sessionName = makeUniqueSessionName(plan.name);
    m_journal = std::make_unique<ImportJournal>();
    const std::string sessionKey = m_journal->recordNewSession(sessionName);
    if (sessionKey.empty())
        return fail(noteRefusedText(QStringLiteral("the session could not be imported"), m_journal->writeError()));
    // The folder's name comes from the archive's: cut to leave room for the
    // six letters that make it unique.
    const QString folderName = truncatedToUtf8Bytes(sessionExtractFolderName(QFileInfo(m_path).fileName()),
                                              kMaxFileNameBytes - 7);
    ImportScratchFolder extracted(*m_journal, QDir::current().filePath(folderName + QStringLiteral("_XXXXXX")));
    if (!extracted.isValid())
        return fail(QStringLiteral("Can't make the folder to extract the session archive into: ") + extracted.errorString());
    const bool unpacked = extractArchiveEntries(m_path, extracted.path(), files, [this](int) {
        step();
        return !stopped();
    }, &error);
    if (!unpacked)
        return error.isEmpty() ? false : fail(error);

    testKillPoint("session-noted");
    const StoreFaultWatch sessionFaults;
    m_sessionId = createLocalSession(sessionName, sessionKey);
    if (m_sessionId <= 0) {
        m_sessionId = 0;
        // The store's own reason (a full disk) where it gave one.
        return fail(sessionFaults.failed() ? QString::fromStdString(sessionFaults.reason())
                                           : QStringLiteral("Can't create new session in DB!"));
    }
    std::unique_ptr<SessionRecord> record(selectSessionById(m_sessionId));
    if (!record)
        return fail(QStringLiteral("Can't create new session in DB!"));
    m_sessionKey = record->key;
    testKillPoint("session-made");

    m_targets.resize(plan.imagesets.size());
    for (size_t i = 0; i < plan.imagesets.size(); ++i) {
        if (stopped())
            return false;
        if (!makeImageset(plan.imagesets[i], extracted.path(), &m_targets[i]))
            return false;
    }
    for (size_t i = 0; i < plan.imagesets.size(); ++i) {
        for (const SessionPlan::Group& group : plan.imagesets[i].groups) {
            if (stopped())
                return false;
            if (!makeGroup(group, &m_targets[i]))
                return false;
        }
    }
    forgetStoredKeys();

    const QStringList set{QStringLiteral("session"), QStringLiteral("imagesets"), QStringLiteral("[]")};
    bool ok = true;
    // The pictures are checked and moved, and then thumbnailed, on every
    // core but the one of this thread, which writes their rows in order and
    // then the ROIs; whatever way the run ends, the jobs end before anything
    // is discarded.
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    m_files = std::make_unique<OrderedJobs<MadeFiles>>(discardImageFiles, &m_pool, 1);
    m_thumbnails = std::make_unique<OrderedJobs<MadeThumbnail>>(OrderedJobs<MadeThumbnail>::Discard(), &m_pool, 0);
    const auto endFiles = qScopeGuard([this] {
        m_files.reset();
        m_thumbnails.reset();
        m_imagesAhead.clear();
    });
    const bool imagesRead = walkSessionJson(
        m_path,
        {{set + QStringList{QStringLiteral("images"), QStringLiteral("[]")}, true,
          {QStringLiteral("name"), QStringLiteral("key"), QStringLiteral("hash"), QStringLiteral("oldId"),
           QStringLiteral("assignType")}}},
        [&](int, const QVector<int>& at, const QJsonValue& value) {
            if (stopped())
                return false;
            if (size_t(at[0]) < m_targets.size() && m_targets[at[0]].id > 0)
                prepareImage(value.toObject(), &m_targets[at[0]]);
            step();
            if (!collectImages(kImagesAhead))
                return ok = false;
            return true;
        },
        &error);
    if (!imagesRead || !collectImages(0) || !flushImages())
        return stopped() ? false : fail(!error.isEmpty() ? error : m_error.isEmpty() ? QStringLiteral("Session import failed!") : m_error);
    m_files.reset();

    // ROIs in batches: the transaction spans several calls of the walk.
    std::unique_ptr<LocalTransaction> transaction;
    QElapsedTimer inBatch;
    try {
        const bool roisRead = walkSessionJson(
            m_path,
            {{set + QStringList{QStringLiteral("roigroups"), QStringLiteral("[]"), QStringLiteral("rois"), QStringLiteral("[]")},
              true,
              {QStringLiteral("name"), QStringLiteral("key"), QStringLiteral("imageId"), QStringLiteral("roiStateId"),
               QStringLiteral("isLocked"), QStringLiteral("isWholeImageRoi"), QStringLiteral("geometries"),
               QStringLiteral("type"), QStringLiteral("wkt")}}},
            [&](int, const QVector<int>& at, const QJsonValue& value) {
                if (stopped())
                    return false;
                step();
                if (size_t(at[0]) >= m_targets.size())
                    return true;
                if (!transaction) {
                    transaction = std::make_unique<LocalTransaction>();
                    inBatch.start();
                }
                if (!importRoi(value.toObject(), m_targets[at[0]], at[1]) || !makeThumbnails(false))
                    return false;
                if (inBatch.elapsed() >= kBatchMs) {
                    transaction->commit();
                    transaction.reset();
                    forgetStoredKeys();
                }
                return true;
            },
            &error);
        if (roisRead && transaction)
            transaction->commit();
        transaction.reset();
        if (!roisRead)
            return stopped() ? false
                             : fail(!error.isEmpty()     ? error
                                    : !m_error.isEmpty() ? m_error
                                                         : QStringLiteral("Session import failed!"));
    } catch (const SQLite::Exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    if (!makeThumbnails(true))
        return stopped() ? false : fail(m_error);
    // The scratch folder goes before the journal does, so a crash while its
    // files are removed still leaves it named for the next start; the note
    // stays while the folder does.
    extracted.remove();
    m_journal->finish();
    return ok;
}

void ImportRun::discard()
{
    // Its own note names the session: undone by it, with nothing new
    // written first, so it goes on a full disk too. The note goes only once
    // the session and the extraction folder it names are gone; else it stays
    // for the next start.
    if (m_journal) {
        if (!m_journal->abandon())
            qDebug() << "The partly imported session could not be removed; the next start removes it";
    } else if (m_sessionId > 0 && !deleteSessionById(m_sessionId)) {
        qDebug() << "The partly imported session could not be removed";
    }
    m_sessionId = 0;
}

bool ImportRun::makeImageset(const SessionPlan::Imageset& plan, const QString& extracted, Target* target)
{
    std::unique_ptr<ImagesetRecord> imageset(insertImageset(plan.name, m_sessionKey));
    if (!imageset)
        return fail(QStringLiteral("Can't create new imageset in db!"));
    imageset->key = keepOrNewKey("imagesets", plan.key);
    updateImageset(imageset.get(), plan.name);
    target->id = imageset->id;
    target->folder = imagesetFolderPath(m_sessionId, imageset->id);

    // The archive's folder of this imageset, only when the name is one
    // plain folder name inside the extraction folder.
    const QString folderName = QString::fromStdString(plan.name);
    if (isSafeFileNameComponent(folderName) && pathLiesInside(QDir(extracted).filePath(folderName), extracted))
        target->sourceFolder = QDir(extracted).filePath(folderName);
    else
        qDebug() << "Imageset folder refused:" << folderName;
    if (plan.images == 0)
        qDebug() << "Can't get images from imageset config!";
    return true;
}

bool ImportRun::makeGroup(const SessionPlan::Group& plan, Target* target)
{
    target->groupIds.push_back(0);
    target->stateIds.emplace_back();
    const QJsonObject& object = plan.fields;
    std::unique_ptr<RoiGroupRecord> group(addRoiGroup(target->id, text(object, "name"), text(object, "parent_color"),
                                                      flag(object, "isPrediction"), false));
    if (!group)
        return fail(QStringLiteral("Can't create ROI group in db!"));
    group->key = keepOrNewKey("roi_groups", text(object, "key"));
    updateRoiGroup(group.get());
    target->groupIds.back() = group->id;

    QHash<int, int>& stateIds = target->stateIds.back();
    for (const QJsonObject& state : plan.states) {
        std::unique_ptr<StateRecord> row(insertState(group->id, text(state, "name"), text(state, "state_color")));
        if (!row || row->id <= 0)
            return fail(QStringLiteral("Can't create state in db!"));
        row->key = keepOrNewKey("states", text(state, "key"));
        updateState(row.get());
        const int oldId = number(state, "oldId", -1);
        if (!stateIds.contains(oldId))
            stateIds.insert(oldId, row->id);
        step();
    }
    return true;
}

void ImportRun::prepareImage(const QJsonObject& object, Target* target)
{
    const std::string name = text(object, "name");
    if (!isSafeFileNameComponent(name)) {
        ++m_leftOut.images;
        return;
    }
    // Nothing is made for an image the archive does not hold; whether a
    // file that is there lies inside its folder is the pool's to check.
    ImageFiles files;
    files.name = name;
    files.sourceFolder = target->sourceFolder;
    if (!files.sourceFolder.isEmpty())
        files.source = QDir(files.sourceFolder).filePath(QString::fromStdString(name));
    if (files.source.isEmpty() || !QFileInfo(files.source).isFile()) {
        ++m_leftOut.imagesWithoutFile;
        return;
    }
    const std::string key = keepOrNewKey("images", text(object, "key"), true);
    files.folder = target->folder + "/img_" + key;
    files.path = files.folder + "/" + name;

    // Archives without the member were always taken as training images.
    int assignType = number(object, "assignType", 1);
    if (assignType < 0 || assignType > 3)
        assignType = 0;
    PendingImage pending;
    pending.oldId = number(object, "oldId");
    pending.record = ImageRecord(0, key, name, text(object, "hash"), files.path,
                                 files.folder + "/" + thumbnailFileName(name), target->id, assignType, 0, 0, 0);
    const size_t job = m_files->add([files = std::move(files)] { return makeImageFiles(files); });
    m_imagesAhead.push_back({std::move(pending), target, job});
}

bool ImportRun::collectImage()
{
    ImageAhead ahead = std::move(m_imagesAhead.front());
    m_imagesAhead.pop_front();
    PendingImage& pending = ahead.pending;
    MadeFiles made = m_files->take(ahead.job);
    if (made.outcome == MadeFiles::Failed)
        return fail(made.reason.isEmpty() ? QStringLiteral("Can't move image \"%1\" into the session!")
                                                .arg(QString::fromStdString(pending.record.name))
                                          : made.reason);
    if (made.outcome != MadeFiles::Ready) {
        ++(made.outcome == MadeFiles::WithoutFile ? m_leftOut.imagesWithoutFile : m_leftOut.imagesNoPicture);
        // No row will hold the key.
        m_keysTaken["images"].erase(pending.record.key);
        return true;
    }
    pending.record.width = made.width;
    pending.record.height = made.height;
    pending.record.channel = made.channel;
    m_pendingImages.emplace_back(std::move(pending), ahead.target);
    return true;
}

bool ImportRun::collectImages(size_t ahead)
{
    while (m_imagesAhead.size() > ahead) {
        if (stopped())
            return false;
        if (!collectImage())
            return false;
        if (int(m_pendingImages.size()) >= kImageBatch && (!flushImages() || !makeThumbnails(false)))
            return false;
    }
    return true;
}

bool ImportRun::flushImages()
{
    if (m_pendingImages.empty())
        return true;
    try {
        LocalTransaction transaction;
        for (auto& [pending, target] : m_pendingImages) {
            const int id = insertImage(&pending.record);
            if (id <= 0) {
                m_pendingImages.clear();
                return fail(QStringLiteral("Can't create new image in db!"));
            }
            target->imageIds.insert(pending.oldId, id);
            if (!m_withoutThumbnail.empty() && m_withoutThumbnail.back().second == id - 1)
                m_withoutThumbnail.back().second = id;
            else
                m_withoutThumbnail.emplace_back(id, id);
        }
        transaction.commit();
    } catch (const SQLite::Exception& e) {
        m_pendingImages.clear();
        m_error = QString::fromUtf8(e.what());
        return false;
    }
    // Their keys are in the store now; those of the images still in the
    // pool stay taken.
    std::set<std::string>& taken = m_keysTaken["images"];
    for (const auto& image : m_pendingImages)
        taken.erase(image.first.record.key);
    m_pendingImages.clear();
    return true;
}

bool ImportRun::makeThumbnails(bool all)
{
    for (;;) {
        // Begin more while few are left: the rows tell where each goes.
        if (m_thumbnails->waiting() < kThumbnailsAhead / 2 && !m_withoutThumbnail.empty()) {
            auto& [first, last] = m_withoutThumbnail.front();
            const int end = int(std::min<qint64>(last, qint64(first) + qint64(kThumbnailsAhead) - 1));
            try {
                for (const auto& image : rowaccess::owned(selectImagesWithIdsBetween(first, end))) {
                    const ImageRecord row = *image;
                    m_thumbnails->add([row] { return makeThumbnail(row); });
                }
            } catch (const SQLite::Exception& e) {
                return fail(QString::fromUtf8(e.what()));
            }
            if (end == last)
                m_withoutThumbnail.pop_front();
            else
                first = end + 1;
        }
        // Take those made; at the end, wait for them.
        while (m_thumbnails->waiting() > 0 && (all || m_thumbnails->nextDone())) {
            if (stopped())
                return false;
            const MadeThumbnail made = m_thumbnails->take(m_thumbnailsTaken++);
            if (!made.made)
                return fail(made.reason.isEmpty() ? QStringLiteral("Session import failed!") : made.reason);
            step();
            if (all && m_thumbnails->waiting() < kThumbnailsAhead / 2 && !m_withoutThumbnail.empty())
                break;
        }
        if (!all || (m_thumbnails->waiting() == 0 && m_withoutThumbnail.empty()))
            return true;
    }
}

bool ImportRun::importRoi(const QJsonObject& roi, const Target& target, int group)
{
    if (group < 0 || size_t(group) >= target.groupIds.size() || target.groupIds[group] <= 0)
        return true;
    const int groupId = target.groupIds[group];
    const QHash<int, int>& stateIds = target.stateIds[group];
    const int imageId = target.imageIds.value(number(roi, "imageId", -1), 0);
    if (imageId <= 0) {
        ++m_leftOut.roisOfImages;
        return true;
    }
    // Geometry text the store could not read back, or with numbers that are
    // none (NaN, infinite, beyond any picture), is refused with its ROI; so
    // is a ROI without any geometry.
    const QJsonArray geometries = array(roi, "geometries");
    if (geometries.isEmpty()) {
        ++m_leftOut.roisWithoutGeometry;
        return true;
    }
    for (const QJsonValue& g : geometries) {
        if (!isStorableWkt(text(g.toObject(), "wkt"))) {
            ++m_leftOut.roisGeometry;
            return true;
        }
    }
    // -1 is a ROI without a state, as the export writes it; a state the
    // annotation set does not list would leave the ROI without its link.
    const int oldState = number(roi, "roiStateId", -1);
    if (oldState >= 0 && !stateIds.contains(oldState)) {
        ++m_leftOut.roisOfUnknownStates;
        return true;
    }
    const RoiRecord record(0, keepOrNewKey("rois", text(roi, "key")), text(roi, "name"), imageId, groupId,
                           std::string(), std::string(), flag(roi, "isLocked"), false, flag(roi, "isWholeImageRoi"),
                           std::string());
    std::vector<GeometryRecord> rows;
    rows.reserve(size_t(geometries.size()));
    for (const QJsonValue& g : geometries) {
        const QJsonObject geometry = g.toObject();
        rows.emplace_back(0, keepOrNewKey("geometries", text(geometry, "key")), text(geometry, "type"),
                          text(geometry, "wkt"), 0);
    }
    // The ROI, its geometries and its state link go in together or not at
    // all; a ROI that cannot be made whole fails the import, and the batch's
    // transaction rolls back with it.
    if (m_rois.addGiven(record, rows, oldState >= 0 ? stateIds.value(oldState) : 0) <= 0)
        return fail(QStringLiteral("Can't create new ROI in db!"));
    return true;
}

void ImportWorker::work(QString path)
{
    QMutexLocker locker(&m_mutex);
    m_stop = false;
    QElapsedTimer timer;
    timer.start();
    ImportRun run(*this, path);
    bool success = false;
    try {
        success = run.execute();
    } catch (const std::exception& e) {
        qDebug() << "Session import failed:" << e.what();
    }
    if (!success)
        run.discard();
    qDebug() << "Importer completed:" << timer.elapsed();
    verboseLog("Session import finished - " + path.toStdString(), 1);
    if (success && !run.leftOut().isEmpty())
        emit importNotice(run.leftOut());
    if (success)
        emit importProgress(1.0f);
    else if (!run.error().isEmpty() && !m_stop)
        emit importFailed(run.error());
    emit done(success);
}

} // namespace ImportExport
