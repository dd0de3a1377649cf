/*
 * Exports one session as an archive in two passes: it copies the picture files in first, then
 * streams a JSON description of the imagesets, annotation sets, ROIs and states as the last entry.
 * ExportWorker does the work on a thread that OxelSessionExporter owns, and signals carry the
 * request there and the progress and outcome back. Limits that can be judged from rows alone are
 * checked before the archive is opened; those of images, ROIs and the whole description are
 * checked as each is reached. The archive appears only through the final commit, so an early
 * return needs no cleanup of its own. Old database ids are written along with the rows, because
 * ROIs name their image and state by them.
 */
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
#include "core/TextBounds.h"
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
    // Runs before the empty check, so a name made only of null characters also becomes "unnamed".
    component.remove(QChar(0));
    if (component.isEmpty())
        component = QStringLiteral("unnamed");
    // Once a name fails the check, each of its dots is replaced, not just a leading one: ".."
    // becomes "__".
    if (!isSafeFileNameComponent(component))
        component.replace(QLatin1Char('.'), QLatin1Char('_'));
    return component;
}

// The importer reads only key, type and wkt back; the geometry's place in the ROI's list ties it
// to its ROI, so the ids serve as information.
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

// The imageId and roiStateId written here are this store's ids. An import maps them to its new
// rows through the "oldId" of the image and state objects, so both sides must keep writing the
// same kind of id.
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
    // The state link is a row of its own, not a field of the ROI. A ROI without one is written
    // with -1, which the importer takes as "no state" rather than as an unknown state.
    std::unique_ptr<RoiStateRecord> link(selectRoiStateOfRoi(r.id));
    o.insert(QStringLiteral("roiStateId"), link ? link->state_id : -1);
    auto geometries = owned(selectOrderedGeometriesOfRoi(r.id));
    // The member is left out entirely when there is no geometry; the ROI is still written, and an
    // import counts it among the ROIs it leaves out.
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

// Also built by checkSession just to measure its texts, so a text member added here is covered by
// the length check without further work.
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

// Takes the archive name rather than the record's own, since an import looks for the picture under
// exactly this name inside the imageset's folder.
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

// A picture whose file is missing adds 0, as QFileInfo reports that size for it, so the sum covers
// just what can be copied.
qint64 imageBytes(const std::vector<ImagesetRecord*>& imagesets)
{
    qint64 bytes = 0;
    for (const ImagesetRecord* imageset : imagesets)
        for (const auto& image : owned(selectImagesOfImageset(imageset->id)))
            bytes += QFileInfo(QString::fromStdString(image->path)).size();
    return bytes;
}

// The common opening of refusals; the caller supplies the rest of the sentence, including its full
// stop.
QString exportRefused(const QString& why)
{
    return QStringLiteral("The session can't be exported: %1").arg(why);
}

// The member of the object (at any depth) whose text passes what the
// archive's reader takes, or "" when there is none.
QString overlongMember(const QJsonObject& object)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString()) {
            const QString text = it.value().toString();
            const bool wkt = it.key() == QLatin1String("wkt");
            const qint64 limit = wkt ? kMaxWktBytes : kMaxSessionTextBytes;
            // One UTF-16 unit takes at most 3 bytes in UTF-8, so a text of 1000 units cannot pass
            // 3000 bytes. Only a text that could pass the limit by that estimate is really
            // encoded, which spares a copy of nearly every string. Geometry text has a byte limit
            // of its own and a limit on points as well.
            if ((text.size() * 3 > limit && text.toUtf8().size() > limit) || (wkt && wktHasTooManyPoints(text)))
                return it.key();
        } else if (it.value().isArray()) {
            // The objects built here nest through lists, as a ROI does with its geometries. The
            // name returned is that of the inner member, so a ROI with an overlong outline reports
            // "wkt", not "geometries".
            for (const QJsonValue& v : it.value().toArray()) {
                const QString inner = v.isObject() ? overlongMember(v.toObject()) : QString();
                if (!inner.isEmpty())
                    return inner;
            }
        }
    }
    return QString();
}

QString overlongText(const QString& member, const QString& item)
{
    return exportRefused(QStringLiteral("the \"%1\" of %2 holds more than a session archive can (%3 bytes of text, "
                                        "%4 points a geometry). Rename or change it and export again.")
                             .arg(member, item)
                             .arg(kMaxSessionTextBytes)
                             .arg(kMaxGeometryPoints));
}

// Writes "exp_session.json" piece by piece in the indented form of Qt's JSON
// writer (each object's members in the order of their names, which the
// caller keeps), so that no session is held whole in memory. Counts what it
// wrote and stops at the bound the reader sets.
class SessionJsonWriter
{
public:
    // The device is borrowed: it must stay open until the last end().
    explicit SessionJsonWriter(QIODevice* out) : m_out(out) {}

    void beginObject(const char* member = nullptr) { open(member, "{\n"); }
    void beginArray(const char* member) { open(member, "[\n"); }
    void end()
    {
        // The level is popped before the indentation is computed, so the closing bracket lines up
        // with the line that opened it. An empty container gets no extra line break, because
        // open() already wrote one after the bracket.
        const Level level = m_levels.back();
        m_levels.pop_back();
        QByteArray text = level.count > 0 ? QByteArray("\n") : QByteArray();
        text += QByteArray(4 * int(m_levels.size()), ' ');
        text += level.array ? "]" : "}";
        // Closing the outermost object ends the text with a line break, as Qt's indented form
        // does.
        if (m_levels.empty())
            text += "\n";
        put(text);
    }
    void value(const char* member, const QJsonValue& v)
    {
        // QJsonDocument takes only an object or a list at its top, so the value is wrapped in a
        // list and the brackets are cut off again: 5 becomes [5], then 5. Qt does the quoting and
        // escaping this way.
        const QByteArray compact = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
        put(prefix(member) + compact.mid(1, compact.size() - 2));
    }
    // A whole object as an element of the current list; its size in bytes.
    qint64 element(const QJsonObject& object)
    {
        QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
        // Drops the line break Qt puts at the end, so that the comma of a following element can
        // come directly after the bracket.
        text.chop(1);
        // Shifts the object to the current depth. Line breaks inside strings are escaped in JSON,
        // so the replacement touches layout only. A ROI sits seven levels deep, so each of its
        // further lines gains 28 spaces, and these count in the returned size.
        if (!m_levels.empty())
            text.replace("\n", "\n" + QByteArray(4 * int(m_levels.size()), ' '));
        put(prefix(nullptr) + text);
        return text.size();
    }
    // False once a write failed or the bound was passed.
    bool ok() const { return !m_failed && !m_tooLarge; }
    // Kept apart from a failed write, so the user can be told that the session is too large
    // instead of that the disk gave trouble.
    bool tooLarge() const { return m_tooLarge; }

private:
    struct Level
    {
        // Chooses the closing bracket in end(), so callers need not say what they close.
        bool array = false;
        // Members or elements begun so far; it decides on the comma before the next one.
        int count = 0;
    };

    // Has a side effect: it counts the new item in the enclosing level. It must therefore be
    // called exactly once for each item, and before a new level is pushed. At the outermost level
    // it returns nothing.
    QByteArray prefix(const char* member)
    {
        QByteArray text;
        if (m_levels.empty())
            return text;
        Level& level = m_levels.back();
        if (level.count++ > 0)
            text += ",\n";
        text += QByteArray(4 * int(m_levels.size()), ' ');
        if (member) {
            text += '"';
            text += member;
            text += "\": ";
        }
        return text;
    }
    void open(const char* member, const char* bracket)
    {
        // The prefix belongs to the enclosing level, so it is made before the new level is added;
        // the other way round, the comma and indentation would be wrong.
        put(prefix(member) + bracket);
        m_levels.push_back({bracket[0] == '[', 0});
    }
    void put(const QByteArray& text)
    {
        // After the first failure everything further is dropped, so callers may go on writing and
        // ask for the outcome later.
        if (!ok())
            return;
        // Tested before writing, so the entry itself never grows past the bound; the piece that
        // would pass it is dropped whole.
        if (m_written + text.size() > kMaxSessionJsonBytes) {
            m_tooLarge = true;
            return;
        }
        if (m_out->write(text) != text.size())
            m_failed = true;
        m_written += text.size();
    }

    QIODevice* m_out;
    std::vector<Level> m_levels;
    qint64 m_written = 0;
    bool m_failed = false;
    bool m_tooLarge = false;
};

// One imageset on its way into the archive.
struct ArchivedImageset
{
    // Not owned: points into the list exportSession holds, which must outlive this.
    const ImagesetRecord* record = nullptr;
    QString folderName;
    // Whether the store has image rows, even if none of their files went in. In that case the JSON
    // gets an empty "images" list; without rows it gets no such member.
    bool hasImages = false;
    std::vector<QJsonObject> images; // those whose file went in, as the JSON lists them
};

QString describedImageset(const ArchivedImageset& set)
{
    return QStringLiteral("imageset \"%1\"").arg(textForMessage(set.folderName));
}

QString describedGroup(const RoiGroupRecord& group, const ArchivedImageset& set)
{
    return QStringLiteral("annotation set \"%1\" of ").arg(textForMessage(group.name)) + describedImageset(set);
}

} // namespace

// Must count the same things exportSession calls its step for, or the progress runs short or past
// 1. An imageset with 2 images and one annotation set of 3 ROIs and 2 states makes 2 + 1 + 3 + 2 =
// 8; the imageset itself is not counted.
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

// Runs on the worker's thread, one export at a time. Exceptions, those of the database included,
// end here, so done is emitted for them too. A stop leaves m_reason empty and so ends in
// done(false) without exportFailed. Nothing clears m_stop, so a stopped worker also ends later
// exports at their first item.
void ExportWorker::work(int session_id, QString exportFilePath)
{
    QMutexLocker locker(&m_mutex);
    // Otherwise a reason left by an earlier export would be shown for this one.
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

// Returns false in all cases, so a caller can report and leave in one statement.
bool ExportWorker::refuse(const QString& reason)
{
    qDebug() << reason;
    m_reason = reason;
    return false;
}

// What the archive's reader would refuse of the session's own rows, its
// imagesets, annotation sets and states, found before any file is copied.
bool ExportWorker::checkSession(const SessionRecord& session, const std::vector<ImagesetRecord*>& imagesets)
{
    // Covers the texts written without a further check later on. Those of images and ROIs are
    // checked in exportSession as each one is built.
    if (textTooLong(session.name))
        return refuse(overlongText(QStringLiteral("name"), QStringLiteral("the session")));
    qint64 planItems = 0;
    // Starts at 1 for the JSON description, which is an entry beside the pictures; hence the "- 1"
    // in the message below.
    qint64 entries = 1;
    for (const ImagesetRecord* imageset : imagesets) {
        ++planItems;
        const QString setName = QStringLiteral("imageset \"%1\"").arg(textForMessage(imageset->name));
        // The imageset's name needs no such check: the JSON carries its folder name instead, which
        // is cut to file-name length.
        if (textTooLong(imageset->key))
            return refuse(overlongText(QStringLiteral("key"), setName));
        entries += qint64(owned(selectImagesOfImageset(imageset->id)).size());
        for (const auto& group : owned(selectRoiGroupsOfImageset(imageset->id))) {
            ++planItems;
            const QString groupName =
                QStringLiteral("annotation set \"%1\" of ").arg(textForMessage(group->name)) + setName;
            // Pointers into the group's row, valid while this pass of the loop holds it. A text
            // member that exportSession writes for a group belongs in this list.
            const std::pair<const char*, const std::string*> texts[] = {
                {"name", &group->name}, {"key", &group->key}, {"parent_color", &group->parent_color},
                {"user_key", &group->user_key}, {"group_key", &group->group_key}};
            for (const auto& [member, text] : texts)
                if (textTooLong(*text))
                    return refuse(overlongText(QLatin1String(member), groupName));
            for (const auto& state : owned(selectStatesOfRoiGroup(group->id))) {
                ++planItems;
                const QString member = overlongMember(stateObject(*state));
                if (!member.isEmpty())
                    return refuse(overlongText(
                        member, QStringLiteral("state \"%1\" of ").arg(textForMessage(state->name)) + groupName));
            }
        }
    }
    // Compared after the whole count. Two imagesets with 3 annotation sets each, and 4 states in
    // each of those, make 2 + 6 + 24 = 32 items.
    if (planItems > kMaxSessionPlanItems)
        return refuse(exportRefused(QStringLiteral("it holds more than %1 imagesets, annotation sets and states "
                                                   "together, more than a session archive can.")
                                        .arg(kMaxSessionPlanItems)));
    if (entries > kMaxArchiveEntries)
        return refuse(exportRefused(
            QStringLiteral("it holds more than %1 images, more than a session archive can.").arg(kMaxArchiveEntries - 1)));
    return true;
}

// Returns false for a failure and for a stop alike; m_reason tells them apart where the user
// should read something. The checks of the location and of an empty session only log, so they end
// in a bare done(false).
bool ExportWorker::exportSession(int sessionId, const QString& exportFilePath)
{
    if (exportFilePath.isEmpty()) {
        qDebug() << "Export location not found!";
        return false;
    }
    // The folder is examined, not the file, which need not exist yet.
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
    // Holds the rows for the whole export; imagesetList keeps plain pointers to the same rows for
    // the helper functions.
    const auto imagesets = owned(imagesetList);
    if (imagesets.empty()) {
        qDebug() << "Nothing to export, session is empty!";
        return false;
    }
    if (!checkSession(*session, imagesetList))
        return false;
    // One step per finished item, reported every fifth; false once the
    // export is to stop (the archive, not committed, leaves nothing).
    const int total = countSessionItems(imagesetList);
    int count = 0;
    const auto step = [&] {
        // With 12 items, progress is sent at the 5th (about 0.42) and the 10th (about 0.83); the
        // closing 1.0 is sent separately.
        if (++count % 5 == 0 && total > 0)
            emit exportProgress(float(count) / float(total));
        return !m_stop;
    };
    // Sets no reason, since a requested stop is not an error to show.
    const auto stopped = [&] {
        verboseLog("Session export stopped - " + exportFilePath.toStdString(), 1);
        return false;
    };

    SessionArchiveWriter archive(exportFilePath);
    // The description comes last, at most its bound beyond the pictures.
    if (!archive.open(imageBytes(imagesetList) + kMaxSessionJsonBytes > kZip64Threshold)) {
        // A name near the file system's limit leaves no room for the
        // temporary file beside it, for one.
        m_reason = sessionArchiveWriteFailure(archive, exportFilePath);
        return false;
    }

    // The pictures first; the description, which lists only the pictures
    // that went in, is then streamed as the last entry.
    std::vector<ArchivedImageset> sets;
    // Shared by all imagesets, as their folders lie side by side; the image names below start
    // afresh in each folder.
    QSet<QString> folderNames;
    for (const auto& imageset : imagesets) {
        ArchivedImageset set;
        set.record = imageset.get();
        // Two imagesets of one name, or a name that is no file name, get a
        // folder name of their own; the JSON names the same folder.
        set.folderName = claimOutputName(folderNames, archiveComponent(imageset->name), kMaxFileNameBytes);
        const auto images = owned(selectImagesOfImageset(imageset->id));
        set.hasImages = !images.empty();
        if (images.empty())
            qDebug() << "Can't retrieve images from the imageset of the session for export!";
        QSet<QString> imageNames;
        for (const auto& image : images) {
            const QString archiveName = claimOutputName(imageNames, archiveComponent(image->name), kMaxFileNameBytes);
            // Built before the copy so that its texts are checked first; it joins the JSON list
            // only if the file goes in.
            const QJsonObject object = imageObject(*image, archiveName);
            const QString member = overlongMember(object);
            if (!member.isEmpty())
                return refuse(overlongText(member, QStringLiteral("image \"%1\" of ").arg(textForMessage(image->name))
                                                       + describedImageset(set)));
            const auto added = archive.addFile(set.folderName + QLatin1Char('/') + archiveName,
                                               QString::fromStdString(image->path));
            // A failing archive ends the export, whereas a picture that cannot be added is only
            // skipped. The ROIs of a skipped picture are still written; an import leaves them out,
            // as their imageId matches no listed image.
            if (added == SessionArchiveWriter::AddResult::ArchiveFailed) {
                qDebug() << "Can't archive export directory!";
                m_reason = sessionArchiveWriteFailure(archive, exportFilePath);
                return false;
            }
            if (added == SessionArchiveWriter::AddResult::Added)
                set.images.push_back(object);
            else
                qDebug() << "Can't copy image!";
            // Skipped pictures count as well, since countSessionItems counted their rows.
            if (!step())
                return stopped();
        }
        sets.push_back(std::move(set));
    }

    const auto writeFailed = [&] {
        m_reason = sessionArchiveWriteFailure(archive, exportFilePath);
        return false;
    };
    // Opened only after the last picture, because the description depends on which of them went
    // in.
    QIODevice* entry = archive.openEntry(kSessionArchiveJsonName);
    if (!entry)
        return writeFailed();
    SessionJsonWriter json(entry);
    const auto tooLarge = [&] {
        return refuse(exportRefused(QStringLiteral("its description would pass %1 MiB, more than a session archive "
                                                   "can hold.")
                                        .arg(kMaxSessionJsonBytes / (1024 * 1024))));
    };
    // Members must be written in name order, so a new one goes into its alphabetical place, not at
    // the end. That is why "imagesets" comes before the session's own name and id, and why a
    // group's "user_key" follows its ROIs and states.
    json.beginObject();
    json.beginObject("session");
    json.beginArray("imagesets");
    for (ArchivedImageset& set : sets) {
        const ImagesetRecord& imageset = *set.record;
        json.beginObject();
        json.value("date", QString());
        if (set.hasImages) {
            json.beginArray("images");
            for (const QJsonObject& image : set.images)
                json.element(image);
            json.end();
        }
        // Swapping with an empty vector releases the memory at once, where clear() would keep the
        // capacity until the export ends.
        std::vector<QJsonObject>().swap(set.images);
        json.value("key", QString::fromStdString(imageset.key));
        // The folder name, not the stored one: an import finds the pictures by it and names the
        // new imageset after it.
        json.value("name", set.folderName);
        json.value("oldId", imageset.id);

        const auto groups = owned(selectRoiGroupsOfImageset(imageset.id));
        if (groups.empty()) {
            qDebug() << "Can't find roigroups!";
        } else {
            json.beginArray("roigroups");
            for (const auto& group : groups) {
                json.beginObject();
                json.value("group_key", QString::fromStdString(group->group_key));
                json.value("imageset_id", group->imageset_id);
                json.value("isPrediction", group->is_prediction);
                json.value("key", QString::fromStdString(group->key));
                json.value("name", QString::fromStdString(group->name));
                json.value("oldId", group->id);
                json.value("parent_color", QString::fromStdString(group->parent_color));
                // Read one annotation set at a time, so that only its ROIs are in memory together.
                const auto rois = owned(selectRoisOfRoiGroup(group->id));
                if (rois.empty()) {
                    qDebug() << "Can't find ROIs!";
                } else {
                    json.beginArray("rois");
                    for (const auto& roi : rois) {
                        const QJsonObject object = roiObject(*roi);
                        const QString item = QStringLiteral("ROI \"%1\" of ").arg(textForMessage(roi->name))
                                             + describedGroup(*group, set);
                        const QString member = overlongMember(object);
                        if (!member.isEmpty())
                            return refuse(overlongText(member, item));
                        // The size is known only once the object has been laid out, so it is
                        // written first. That does no harm, as the refused archive is never
                        // committed.
                        if (json.element(object) > kMaxSessionValueBytes)
                            return refuse(exportRefused(QStringLiteral("%1 is larger than a session archive can "
                                                                       "hold (%2 MiB).")
                                                            .arg(item)
                                                            .arg(kMaxSessionValueBytes / (1024 * 1024))));
                        // Asked after each ROI so that an oversized session ends here instead of
                        // reading all its remaining rows.
                        if (json.tooLarge())
                            return tooLarge();
                        if (!step())
                            return stopped();
                    }
                    json.end();
                }
                const auto states = owned(selectStatesOfRoiGroup(group->id));
                if (states.empty()) {
                    qDebug() << "Can't find states!";
                } else {
                    json.beginArray("states");
                    for (const auto& state : states) {
                        // Its texts were already measured by checkSession.
                        json.element(stateObject(*state));
                        if (!step())
                            return stopped();
                    }
                    json.end();
                }
                json.value("user_key", QString::fromStdString(group->user_key));
                json.end();
                if (!step())
                    return stopped();
            }
            json.end();
        }
        json.end();
        // Catches the bound being passed by something other than a ROI, such as a long list of
        // images or states.
        if (json.tooLarge())
            return tooLarge();
    }
    json.end();
    json.value("name", QString::fromStdString(session->name));
    json.value("oldId", session->id);
    json.value("roleType", session->role_type);
    json.value("type", session->type);
    json.end();
    json.end();
    // Asked before ok(), which is false in this case too and would lead to the message about a
    // failed write.
    if (json.tooLarge())
        return tooLarge();
    // Write errors that put() noted anywhere above surface here. The entry has to be closed before
    // the archive can be committed.
    if (!json.ok() || !archive.closeEntry())
        return writeFailed();
    // Comes before the commit, which can still fail; only done(true) means that the archive
    // exists.
    emit exportProgress(1.0f);

    if (!archive.commit()) {
        m_reason = sessionArchiveWriteFailure(archive, exportFilePath);
        return false;
    }
    return true;
}

// The worker lives on m_thread while this object stays on its creator's, so Qt queues the signals
// in both directions: work runs on the thread's event loop, and the results arrive back on this
// object's thread. The worker has no parent, which moveToThread requires.
OxelSessionExporter::OxelSessionExporter(QObject* parent) : QObject(parent)
{
    m_worker.moveToThread(&m_thread);
    connect(this, &OxelSessionExporter::startExport, &m_worker, &ExportWorker::work);
    connect(&m_worker, &ExportWorker::done, this, &OxelSessionExporter::handleExportResult);
    connect(&m_worker, &ExportWorker::exportProgress, this, &OxelSessionExporter::exportProgress);
    connect(&m_worker, &ExportWorker::exportFailed, this, &OxelSessionExporter::exportFailed);
    m_thread.start(QThread::InheritPriority);
}

// The order matters. The stop makes a running export return at its next item; only then can the
// event loop act on quit. Waiting keeps the worker and the thread object alive until nothing runs
// on them.
OxelSessionExporter::~OxelSessionExporter()
{
    m_worker.stop();
    m_thread.quit();
    m_thread.wait();
}

// Returns at once. A request made during an export waits in the worker's event queue until that
// one has ended.
void OxelSessionExporter::exportSession(int session_id, QString exportFilePath)
{
    emit startExport(session_id, exportFilePath);
}

// Runs on this object's thread, so receivers living there can touch the screen directly.
void OxelSessionExporter::handleExportResult(bool success)
{
    qDebug() << "SESSION EXPORT STATUS: " << success;
    emit exportDone(success);
}

} // namespace ImportExport
