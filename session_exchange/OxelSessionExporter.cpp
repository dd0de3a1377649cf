#include "session_exchange/OxelSessionExporter.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSet>

#include <SQLiteCpp/Exception.h>

#include <memory>

#include "core/Log.h"
#include "core/SafePaths.h"
#include "core/SharedConstants.h"
#include "datasets/formats/DatasetPaths.h"
#include "session_exchange/SessionArchive.h"
#include "storage/GeometryRows.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"
#include "storage/SessionRows.h"
#include "storage/StateRows.h"

namespace ImportExport {

namespace {

using rowaccess::owned;

// Above this many bytes of image files the archive is written in zip64 form.
constexpr qint64 kZip64Threshold = 3LL * 1024 * 1024 * 1024;

// The name as one file-name component: separators become "_", and a name
// that is empty or only dots gets a stand-in; claimOutputName then keeps it
// within what a file system takes. The archive's entry path and its JSON
// "name" both use this form, so the reader finds the files again.
QString archiveComponent(const std::string& name)
{
    QString component = QString::fromStdString(name);
    component.replace(QLatin1Char('/'), QLatin1Char('_'));
    component.replace(QLatin1Char('\\'), QLatin1Char('_'));
    component.remove(QChar(0));
    if (component.isEmpty())
        component = QStringLiteral("unnamed");
    if (!isSafeFileNameComponent(component))
        component.replace(QLatin1Char('.'), QLatin1Char('_'));
    return component;
}

QJsonObject geometryObject(const GeometryRecord& g)
{
    QJsonObject o;
    o.insert(QStringLiteral("oldId"), g.id);
    o.insert(QStringLiteral("key"), QString::fromStdString(g.key));
    o.insert(QStringLiteral("type"), QString::fromStdString(g.type));
    o.insert(QStringLiteral("wkt"), QString::fromStdString(g.wkt));
    o.insert(QStringLiteral("roi_id"), g.roi_id);
    return o;
}

QJsonObject roiObject(const RoiRecord& r)
{
    QJsonObject o;
    o.insert(QStringLiteral("oldId"), r.id);
    o.insert(QStringLiteral("key"), QString::fromStdString(r.key));
    o.insert(QStringLiteral("name"), QString::fromStdString(r.name));
    o.insert(QStringLiteral("imageId"), r.image_id);
    o.insert(QStringLiteral("roiGroupId"), r.roi_group_id);
    o.insert(QStringLiteral("user_key"), QString::fromStdString(r.user_key));
    o.insert(QStringLiteral("group_key"), QString::fromStdString(r.group_key));
    o.insert(QStringLiteral("isLocked"), r.is_locked);
    o.insert(QStringLiteral("isApproved"), r.is_approved);
    o.insert(QStringLiteral("isWholeImageRoi"), r.is_whole_image_roi);
    o.insert(QStringLiteral("date"), QString::fromStdString(r.date));
    std::unique_ptr<RoiStateRecord> link(selectRoiStateOfRoi(r.id));
    o.insert(QStringLiteral("roiStateId"), link ? link->state_id : -1);
    auto geometries = owned(selectOrderedGeometriesOfRoi(r.id));
    if (geometries.empty()) {
        qDebug() << "Can't find geometries!";
    } else {
        QJsonArray list;
        for (const auto& g : geometries)
            list.append(geometryObject(*g));
        o.insert(QStringLiteral("geometries"), list);
    }
    return o;
}

QJsonObject stateObject(const StateRecord& s)
{
    QJsonObject o;
    o.insert(QStringLiteral("oldId"), s.id);
    o.insert(QStringLiteral("key"), QString::fromStdString(s.key));
    o.insert(QStringLiteral("name"), QString::fromStdString(s.name));
    o.insert(QStringLiteral("groupid"), s.group_id);
    o.insert(QStringLiteral("state_color"), QString::fromStdString(s.state_color));
    return o;
}

QJsonObject imageObject(const ImageRecord& image, const QString& archiveName)
{
    QJsonObject o;
    o.insert(QStringLiteral("oldId"), image.id);
    o.insert(QStringLiteral("key"), QString::fromStdString(image.key));
    o.insert(QStringLiteral("name"), archiveName);
    o.insert(QStringLiteral("hash"), QString::fromStdString(image.hash));
    o.insert(QStringLiteral("imageset_id"), image.imageset_id);
    o.insert(QStringLiteral("date"), QString());
    o.insert(QStringLiteral("assignType"), image.assign_type);
    return o;
}

qint64 imageBytes(const std::vector<ImagesetRecord*>& imagesets)
{
    qint64 bytes = 0;
    for (const ImagesetRecord* imageset : imagesets)
        for (const auto& image : owned(selectImagesOfImageset(imageset->id)))
            bytes += QFileInfo(QString::fromStdString(image->path)).size();
    return bytes;
}

} // namespace

int countSessionItems(const std::vector<ImagesetRecord*>& imagesets)
{
    int total = 0;
    for (const ImagesetRecord* imageset : imagesets) {
        total += int(owned(selectImagesOfImageset(imageset->id)).size());
        const auto groups = owned(selectRoiGroupsOfImageset(imageset->id));
        total += int(groups.size());
        for (const auto& group : groups) {
            total += int(owned(selectRoisOfRoiGroup(group->id)).size());
            total += int(owned(selectStatesOfRoiGroup(group->id)).size());
        }
    }
    return total;
}

void ExportWorker::work(int session_id, QString exportFilePath)
{
    QMutexLocker locker(&m_mutex);
    m_reason.clear();
    bool success = false;
    try {
        success = exportSession(session_id, exportFilePath);
    } catch (const std::exception& e) {
        qDebug() << "Session export failed:" << e.what();
        success = false;
    }
    verboseLog("Session export finished - " + exportFilePath.toStdString(), 1);
    if (!success && !m_reason.isEmpty())
        emit exportFailed(m_reason);
    emit done(success);
}

bool ExportWorker::exportSession(int sessionId, const QString& exportFilePath)
{
    if (exportFilePath.isEmpty()) {
        qDebug() << "Export location not found!";
        return false;
    }
    const QFileInfo folder(QFileInfo(exportFilePath).absolutePath());
    if (!folder.isDir()) {
        qDebug() << "Export location does not exist!";
        return false;
    }
    if (!folder.isWritable()) {
        qDebug() << "Export location not writable!";
        return false;
    }
    std::unique_ptr<SessionRecord> session(selectSessionById(sessionId));
    if (!session) {
        qDebug() << "Can't retrieve current session!";
        return false;
    }
    verboseLog("Session export starts - " + exportFilePath.toStdString(), 1);

    std::vector<ImagesetRecord*> imagesetList = selectImagesetsOfSession(sessionId, "id");
    const auto imagesets = owned(imagesetList);
    if (imagesets.empty()) {
        qDebug() << "Nothing to export, session is empty!";
        return false;
    }
    // One step per finished item, reported every fifth.
    const int total = countSessionItems(imagesetList);
    int count = 0;
    const auto step = [&] {
        if (++count % 5 == 0 && total > 0)
            emit exportProgress(float(count) / float(total));
    };

    SessionArchiveWriter archive(exportFilePath);
    if (!archive.open(imageBytes(imagesetList) > kZip64Threshold)) {
        // A name near the file system's limit leaves no room for the
        // temporary file beside it, for one.
        m_reason = QStringLiteral("The session archive can't be written: ") + archive.errorString();
        return false;
    }

    QJsonArray imagesetArray;
    QSet<QString> folderNames;
    for (const auto& imageset : imagesets) {
        // Two imagesets of one name, or a name that is no file name, get a
        // folder name of their own; the JSON names the same folder.
        const QString folderName = claimOutputName(folderNames, archiveComponent(imageset->name), kMaxFileNameBytes);
        QJsonObject imagesetObject;

        const auto images = owned(selectImagesOfImageset(imageset->id));
        if (images.empty()) {
            qDebug() << "Can't retrieve images from the imageset of the session for export!";
        } else {
            QJsonArray imageArray;
            QSet<QString> imageNames;
            for (const auto& image : images) {
                const QString archiveName = claimOutputName(imageNames, archiveComponent(image->name), kMaxFileNameBytes);
                const auto added = archive.addFile(folderName + QLatin1Char('/') + archiveName,
                                                   QString::fromStdString(image->path));
                if (added == SessionArchiveWriter::AddResult::ArchiveFailed) {
                    qDebug() << "Can't archive export directory!";
                    return false;
                }
                if (added == SessionArchiveWriter::AddResult::Added)
                    imageArray.append(imageObject(*image, archiveName));
                else
                    qDebug() << "Can't copy image!";
                step();
            }
            imagesetObject.insert(QStringLiteral("images"), imageArray);
        }

        const auto groups = owned(selectRoiGroupsOfImageset(imageset->id));
        if (groups.empty()) {
            qDebug() << "Can't find roigroups!";
        } else {
            QJsonArray groupArray;
            for (const auto& group : groups) {
                QJsonObject groupObject;
                const auto rois = owned(selectRoisOfRoiGroup(group->id));
                if (rois.empty()) {
                    qDebug() << "Can't find ROIs!";
                } else {
                    QJsonArray roiArray;
                    for (const auto& roi : rois) {
                        roiArray.append(roiObject(*roi));
                        step();
                    }
                    groupObject.insert(QStringLiteral("rois"), roiArray);
                }
                const auto states = owned(selectStatesOfRoiGroup(group->id));
                if (states.empty()) {
                    qDebug() << "Can't find states!";
                } else {
                    QJsonArray stateArray;
                    for (const auto& state : states) {
                        stateArray.append(stateObject(*state));
                        step();
                    }
                    groupObject.insert(QStringLiteral("states"), stateArray);
                }
                groupObject.insert(QStringLiteral("oldId"), group->id);
                groupObject.insert(QStringLiteral("key"), QString::fromStdString(group->key));
                groupObject.insert(QStringLiteral("name"), QString::fromStdString(group->name));
                groupObject.insert(QStringLiteral("imageset_id"), group->imageset_id);
                groupObject.insert(QStringLiteral("user_key"), QString::fromStdString(group->user_key));
                groupObject.insert(QStringLiteral("group_key"), QString::fromStdString(group->group_key));
                groupObject.insert(QStringLiteral("isPrediction"), group->is_prediction);
                groupObject.insert(QStringLiteral("parent_color"), QString::fromStdString(group->parent_color));
                groupArray.append(groupObject);
                step();
            }
            imagesetObject.insert(QStringLiteral("roigroups"), groupArray);
        }

        imagesetObject.insert(QStringLiteral("oldId"), imageset->id);
        imagesetObject.insert(QStringLiteral("key"), QString::fromStdString(imageset->key));
        imagesetObject.insert(QStringLiteral("name"), folderName);
        imagesetObject.insert(QStringLiteral("date"), QString());
        imagesetArray.append(imagesetObject);
    }

    QJsonObject sessionObject;
    sessionObject.insert(QStringLiteral("oldId"), session->id);
    sessionObject.insert(QStringLiteral("name"), QString::fromStdString(session->name));
    sessionObject.insert(QStringLiteral("type"), session->type);
    sessionObject.insert(QStringLiteral("roleType"), session->role_type);
    sessionObject.insert(kSessionArchiveImagesetsKey, imagesetArray);
    QJsonObject root;
    root.insert(kSessionArchiveSessionKey, sessionObject);
    const QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Indented);
    if (json.isEmpty() || !archive.addBytes(kSessionArchiveJsonName, json))
        return false;
    emit exportProgress(1.0f);

    if (!archive.commit()) {
        m_reason = QStringLiteral("The session archive can't be written: ") + archive.errorString();
        return false;
    }
    return true;
}

OxelSessionExporter::OxelSessionExporter(QObject* parent) : QObject(parent)
{
    m_worker.moveToThread(&m_thread);
    connect(this, &OxelSessionExporter::startExport, &m_worker, &ExportWorker::work);
    connect(&m_worker, &ExportWorker::done, this, &OxelSessionExporter::handleExportResult);
    connect(&m_worker, &ExportWorker::exportProgress, this, &OxelSessionExporter::exportProgress);
    connect(&m_worker, &ExportWorker::exportFailed, this, &OxelSessionExporter::exportFailed);
    m_thread.start(QThread::InheritPriority);
}

OxelSessionExporter::~OxelSessionExporter()
{
    m_thread.quit();
    m_thread.wait();
}

void OxelSessionExporter::exportSession(int session_id, QString exportFilePath)
{
    emit startExport(session_id, exportFilePath);
}

void OxelSessionExporter::handleExportResult(bool success)
{
    qDebug() << "SESSION EXPORT STATUS: " << success;
    emit exportDone(success);
}

} // namespace ImportExport
