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
#include <QSet>
#include <QTemporaryDir>

#include <SQLiteCpp/Exception.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/Keys.h"
#include "core/Log.h"
#include "core/SafePaths.h"
#include "core/SharedConstants.h"
#include "session_exchange/SessionArchive.h"
#include "storage/Database.h"
#include "storage/GeometryRows.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"
#include "storage/RowHelpers.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"
#include "storage/StateRows.h"

namespace ImportExport {

namespace {

// Rows written per transaction: short enough that the screens' own
// statements never wait long for the store's lock.
constexpr int kBatch = 200;
constexpr int kThumbnailSize = 256;

std::string text(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toString().toStdString();
}

int number(const QJsonObject& o, const char* key, int fallback = 0)
{
    return o.value(QLatin1String(key)).toInt(fallback);
}

bool flag(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toBool(false);
}

QJsonArray array(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toArray();
}

// An image of the archive on its way into the store: its file is in place,
// its row not yet written.
struct PendingImage
{
    int oldId = 0;
    ImageRecord record;
    std::string folder;
};

} // namespace

// One run of ImportWorker::work.
class ImportRun
{
public:
    ImportRun(ImportWorker& worker, const QString& path) : m_worker(worker), m_path(path) {}

    // False with error() set on a failure, with error() empty on a stop.
    bool execute();
    const QString& error() const { return m_error; }
    // Removes the session a failed or stopped run had made.
    void discard();

private:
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

    bool importImageset(const QJsonObject& object, const QString& extracted);
    void prepareImage(const QJsonObject& object, const QString& sourceFolder, int imagesetId,
                      const std::string& imagesetFolder);
    bool flushImages();
    bool importGroup(const QJsonObject& object, int imagesetId);
    bool importRois(const QJsonArray& rois, int groupId, const QHash<int, int>& stateIds);

    ImportWorker& m_worker;
    QString m_path;
    QString m_error;
    int m_sessionId = 0;
    std::string m_sessionKey;
    int m_total = 0;
    int m_count = 0;
    QHash<int, int> m_imageIds;
    std::vector<PendingImage> m_pendingImages;
    std::map<std::string, std::set<std::string>> m_keysTaken;
};

void ImportRun::step()
{
    ++m_count;
    if (m_count % 5 == 0 && m_total > 0)
        emit m_worker.importProgress(float(m_count) / float(m_total));
}

std::string ImportRun::keepOrNewKey(const char* table, const std::string& key, bool forFolder)
{
    std::set<std::string>& taken = m_keysTaken[table];
    bool usable = !key.empty() && !taken.count(key) && !rowhelpers::keyIsUsed(table, key);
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

    QJsonObject session;
    QString error;
    if (!readSessionObject(m_path, &session, &error))
        return fail(error);
    const QJsonArray imagesets = array(session, "imagesets");
    if (imagesets.isEmpty())
        return fail(QStringLiteral("Session import config file imagesets array empty!"));

    QVector<ArchiveEntry> entries;
    if (!listArchiveEntries(m_path, QDir::currentPath(), &entries, &error))
        return fail(error);
    QVector<ArchiveEntry> files;
    for (const ArchiveEntry& entry : entries) {
        if (entry.name != kSessionArchiveJsonName)
            files.push_back(entry);
    }

    m_total = files.size();
    for (const QJsonValue& value : imagesets) {
        const QJsonObject imageset = value.toObject();
        m_total += array(imageset, "images").size();
        for (const QJsonValue& group : array(imageset, "roigroups"))
            m_total += array(group.toObject(), "states").size() + array(group.toObject(), "rois").size();
    }

    QTemporaryDir extracted(QDir::current().filePath(
        sessionExtractFolderName(QFileInfo(m_path).fileName()) + QStringLiteral("_XXXXXX")));
    if (!extracted.isValid())
        return fail(QStringLiteral("Session import config file can't be found!"));
    const bool unpacked = extractArchiveEntries(m_path, extracted.path(), files, [this](int) {
        step();
        return !stopped();
    }, &error);
    if (!unpacked)
        return error.isEmpty() ? false : fail(error);

    m_sessionId = createLocalSession(makeUniqueSessionName(text(session, "name")));
    if (m_sessionId <= 0) {
        m_sessionId = 0;
        return fail(QStringLiteral("Can't create new session in DB!"));
    }
    std::unique_ptr<SessionRecord> record(selectSessionById(m_sessionId));
    if (!record)
        return fail(QStringLiteral("Can't create new session in DB!"));
    m_sessionKey = record->key;

    for (const QJsonValue& value : imagesets) {
        if (stopped())
            return false;
        if (!importImageset(value.toObject(), extracted.path()))
            return stopped() ? false : fail(m_error.isEmpty() ? QStringLiteral("Session import failed!") : m_error);
    }
    return true;
}

void ImportRun::discard()
{
    if (m_sessionId > 0 && !deleteSessionById(m_sessionId))
        qDebug() << "The partly imported session could not be removed";
    m_sessionId = 0;
}

bool ImportRun::importImageset(const QJsonObject& object, const QString& extracted)
{
    const std::string name = text(object, "name");
    std::unique_ptr<ImagesetRecord> imageset(insertImageset(name, m_sessionKey));
    if (!imageset) {
        qDebug() << "Can't create new imageset in db!";
        return true;
    }
    imageset->key = keepOrNewKey("imagesets", text(object, "key"));
    updateImageset(imageset.get(), name);
    const std::string imagesetFolder = imagesetFolderPath(m_sessionId, imageset->id);

    // The archive's folder of this imageset, only when the name is one
    // plain folder name inside the extraction folder.
    QString sourceFolder;
    const QString folderName = QString::fromStdString(name);
    if (isSafeFileNameComponent(folderName) && pathLiesInside(QDir(extracted).filePath(folderName), extracted))
        sourceFolder = QDir(extracted).filePath(folderName);
    else
        qDebug() << "Imageset folder refused:" << folderName;

    const QJsonArray images = array(object, "images");
    if (images.isEmpty())
        qDebug() << "Can't get images from imageset config!";
    for (const QJsonValue& value : images) {
        if (stopped())
            return false;
        prepareImage(value.toObject(), sourceFolder, imageset->id, imagesetFolder);
        if (int(m_pendingImages.size()) >= kBatch && !flushImages())
            return false;
        step();
    }
    if (!flushImages())
        return false;

    for (const QJsonValue& value : array(object, "roigroups")) {
        if (stopped())
            return false;
        if (!importGroup(value.toObject(), imageset->id))
            return false;
    }
    return true;
}

void ImportRun::prepareImage(const QJsonObject& object, const QString& sourceFolder, int imagesetId,
                             const std::string& imagesetFolder)
{
    const std::string name = text(object, "name");
    if (!isSafeFileNameComponent(name)) {
        qDebug() << "Image name refused:" << QString::fromStdString(name);
        return;
    }
    const std::string key = keepOrNewKey("images", text(object, "key"), true);
    const std::string folder = imagesetFolder + "/img_" + key;
    if (!QDir().mkpath(QString::fromStdString(folder)) || !pathLiesUnderSessions(folder)) {
        qDebug() << "Can't create new image in db!";
        return;
    }
    const std::string path = folder + "/" + name;
    const std::string thumbnail = folder + "/th_" + name;
    const QString target = QString::fromStdString(path);
    if (!sourceFolder.isEmpty()) {
        const QString source = QDir(sourceFolder).filePath(QString::fromStdString(name));
        if (QFileInfo(source).isFile() && pathLiesInside(source, sourceFolder) && !QFile::rename(source, target))
            qDebug() << "Image file could not be moved:" << source;
    }

    // Size and pixel format come from the file's header; the thumbnail is
    // decoded at its own size, which for JPEG files skips most of the work.
    QImageReader reader(target);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    const QImage::Format format = reader.imageFormat();
    bool readable = size.isValid() && !size.isEmpty();
    if (readable) {
        reader.setScaledSize(size.scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatio));
        const QImage small = reader.read();
        readable = !small.isNull();
        if (readable && (reader.transformation() & QImageIOHandler::TransformationRotate90))
            size.transpose();
        if (readable && !small.save(QString::fromStdString(thumbnail)))
            qDebug() << "Thumbnail cannot be written:" << QString::fromStdString(thumbnail);
    }
    if (!readable)
        size = QSize(0, 0);
    // Archives without the member were always taken as training images.
    int assignType = number(object, "assignType", 1);
    if (assignType < 0 || assignType > 3)
        assignType = 0;
    PendingImage pending;
    pending.oldId = number(object, "oldId");
    pending.folder = folder;
    pending.record = ImageRecord(0, key, name, text(object, "hash"), path, thumbnail, imagesetId, assignType,
                                 std::max(0, size.width()), std::max(0, size.height()), readable ? int(format) : 0);
    m_pendingImages.push_back(std::move(pending));
}

bool ImportRun::flushImages()
{
    if (m_pendingImages.empty())
        return true;
    std::vector<std::string> refused;
    try {
        LocalTransaction transaction;
        for (PendingImage& pending : m_pendingImages) {
            const int id = insertImage(&pending.record);
            if (id <= 0) {
                qDebug() << "Can't create new image in db!";
                refused.push_back(pending.folder);
                continue;
            }
            m_imageIds.insert(pending.oldId, id);
        }
        transaction.commit();
    } catch (const SQLite::Exception& e) {
        m_pendingImages.clear();
        m_error = QString::fromUtf8(e.what());
        return false;
    }
    for (const std::string& folder : refused)
        removeSessionTreeFolder(folder);
    m_pendingImages.clear();
    return true;
}

bool ImportRun::importGroup(const QJsonObject& object, int imagesetId)
{
    const QJsonArray states = array(object, "states");
    const QJsonArray rois = array(object, "rois");
    std::unique_ptr<RoiGroupRecord> group(addRoiGroup(imagesetId, text(object, "name"), text(object, "parent_color"),
                                                      flag(object, "isPrediction"), false));
    if (!group) {
        qDebug() << "ROI group could not be created";
        for (int i = 0; i < states.size() + rois.size(); ++i)
            step();
        return true;
    }
    group->key = keepOrNewKey("roi_groups", text(object, "key"));
    updateRoiGroup(group.get());

    QHash<int, int> stateIds;
    for (const QJsonValue& value : states) {
        if (stopped())
            return false;
        const QJsonObject state = value.toObject();
        std::unique_ptr<StateRecord> row(insertState(group->id, text(state, "name"), text(state, "state_color")));
        if (row && row->id > 0) {
            row->key = keepOrNewKey("states", text(state, "key"));
            updateState(row.get());
            const int oldId = number(state, "oldId", -1);
            if (!stateIds.contains(oldId))
                stateIds.insert(oldId, row->id);
        }
        step();
    }
    return importRois(rois, group->id, stateIds);
}

bool ImportRun::importRois(const QJsonArray& rois, int groupId, const QHash<int, int>& stateIds)
{
    int index = 0;
    while (index < rois.size()) {
        try {
            LocalTransaction transaction;
            for (int inBatch = 0; inBatch < kBatch && index < rois.size(); ++inBatch, ++index) {
                if (stopped())
                    return false;
                const QJsonObject roi = rois.at(index).toObject();
                step();
                const int imageId = m_imageIds.value(number(roi, "imageId", -1), 0);
                if (imageId <= 0) {
                    qDebug() << "ROI of an image that was not imported left out";
                    continue;
                }
                const RoiRecord record(0, keepOrNewKey("rois", text(roi, "key")), text(roi, "name"), imageId,
                                       groupId, std::string(), std::string(), flag(roi, "isLocked"), false,
                                       flag(roi, "isWholeImageRoi"), std::string());
                // The ROI, its geometries and its state link: all or none.
                rowaccess::AtomicScope unit;
                const int roiId = insertRoi(&record);
                bool whole = roiId > 0;
                for (const QJsonValue& g : array(roi, "geometries")) {
                    if (!whole || stopped())
                        break;
                    const QJsonObject geometry = g.toObject();
                    const GeometryRecord row(0, keepOrNewKey("geometries", text(geometry, "key")),
                                             text(geometry, "type"), text(geometry, "wkt"), roiId);
                    whole = insertGeometryRecord(&row) > 0;
                }
                const int oldState = number(roi, "roiStateId", -1);
                if (whole && oldState >= 0 && stateIds.contains(oldState))
                    whole = insertRoiState(roiId, stateIds.value(oldState));
                if (whole)
                    unit.release();
                else
                    qDebug() << "ROI could not be created";
            }
            transaction.commit();
        } catch (const SQLite::Exception& e) {
            m_error = QString::fromUtf8(e.what());
            return false;
        }
    }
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
    if (success)
        emit importProgress(1.0f);
    else if (!run.error().isEmpty() && !m_stop)
        emit importFailed(run.error());
    emit done(success);
}

void ImportWorker::onImportStop()
{
    m_stop = true;
}

OxelSessionImporter::OxelSessionImporter(QObject* parent) : QObject(parent)
{
    m_worker.moveToThread(&m_thread);
    connect(this, &OxelSessionImporter::startImport, &m_worker, &ImportWorker::work);
    // The flag is atomic: the request takes effect at the worker's next item
    // without waiting for its event loop.
    connect(this, &OxelSessionImporter::importStop, &m_worker, &ImportWorker::onImportStop,
            Qt::DirectConnection);
    connect(&m_worker, &ImportWorker::done, this, &OxelSessionImporter::handleImportResult);
    connect(&m_worker, &ImportWorker::importProgress, this, &OxelSessionImporter::importProgress);
    connect(&m_worker, &ImportWorker::importFailed, this, &OxelSessionImporter::importFailed);
    m_thread.start(QThread::InheritPriority);
}

OxelSessionImporter::~OxelSessionImporter()
{
    m_worker.onImportStop();
    m_thread.quit();
    m_thread.wait();
}

void OxelSessionImporter::importArchive(QString path)
{
    emit startImport(path);
}

void OxelSessionImporter::onImportStop()
{
    emit importStop();
}

void OxelSessionImporter::handleImportResult(bool success)
{
    emit importDone(success);
}

} // namespace ImportExport
