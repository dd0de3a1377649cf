#include "datasets/formats/LabelMeImporter.h"
#include "datasets/formats/DatasetPaths.h"
#include "datasets/formats/ImportSteps.h"
#include "core/SafePaths.h"
#include "core/ThumbnailQueue.h"
#include "storage/ChangeFailures.h"
#include "storage/ImageIntake.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/StateRows.h"

#include <QScopeGuard>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <deque>
#include <iostream>
#include <memory>

namespace ImportExport {

namespace {

QString textOf(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    return QString();
}


// A missing coordinate reads 0; one given as text (or any other non-number)
// makes the whole shape unusable.
bool coordinate(const QJsonArray& point, int index, double& value)
{
    const QJsonValue v = point.at(index);
    value = v.isDouble() ? v.toDouble() : 0.0;
    return v.isDouble() || v.isUndefined();
}

bool readPoint(const QJsonValue& element, GeometryHelper::Point& p)
{
    const QJsonArray xy = element.toArray();
    const bool ok = coordinate(xy, 0, p.x);
    return coordinate(xy, 1, p.y) && ok;
}

// name_2.ext from the second time on (name_2 for a name without ".").
QString countedName(const QString& name, int count)
{
    if (count <= 1)
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = QStringLiteral("_%1").arg(count);
    return dot >= 0 ? name.left(dot) + suffix + name.mid(dot) : name + suffix;
}

// The usage type carried by "flags" and the colours of a synthetic-defect set.
void applyUsageType(const QJsonObject& flags, int imagesetId)
{
    const QJsonValue usage = flags.value(QStringLiteral("usage_type"));
    if (!usage.isString())
        return;
    bool ok = false;
    int n = usage.toString().toInt(&ok);
    if (!ok)
        n = 0;
    execSql("UPDATE imagesets SET usage_type = ? WHERE id = ?", {n, imagesetId});
    if (n != 1)
        return;
    try {
        std::vector<RoiGroupRecord*> groups = selectRoiGroupsOfImageset(imagesetId);
        std::vector<std::unique_ptr<RoiGroupRecord>> ownedGroups;
        for (RoiGroupRecord* g : groups)
            ownedGroups.emplace_back(g);
        if (ownedGroups.size() != 1)
            return;
        const int groupId = ownedGroups.front()->id;
        std::vector<StateRecord*> states = selectStatesOfRoiGroup(groupId);
        std::vector<std::unique_ptr<StateRecord>> owned;
        for (StateRecord* s : states)
            owned.emplace_back(s);
        if (owned.size() == 1) {
            StateRecord& only = *owned.front();
            if (only.name == "Defect_Area") {
                std::unique_ptr<StateRecord>(
                    insertState(groupId, "No_Defect_Area", QColor("green").name().toStdString()));
                only.state_color = "red";
            } else if (only.name == "No_Defect_Area") {
                std::unique_ptr<StateRecord>(
                    insertState(groupId, "Defect_Area", QColor("red").name().toStdString()));
                only.state_color = "green";
            }
            updateState(&only);
        } else if (owned.size() == 2) {
            if (owned[0]->name == "Defect_Area")
                owned[0]->state_color = "red";
            if (owned[1]->name == "No_Defect_Area")
                owned[1]->state_color = "green";
            updateState(owned[0].get());
            updateState(owned[1].get());
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
}

} // namespace

// A file as read ahead of its rows. The console lines of its reading wait
// for its turn, so that they come out in file order.
struct LabelMeImporter::ReadFile
{
    QString path;
    QString folder; // the folder that holds the file
    std::vector<std::string> notes;
    bool named = false; // false: no image can come of it
    QString imagePath;
    QString imageData;
    QJsonArray shapes;
    QJsonObject flags;
    QString imageName;
    int count = 0;  // times the name was met in this import, this file included
    QString source; // the image file, when there is no image data
    bool linkOutside = false;
    qint64 bytes = 0;
    long long queued = -1; // its entry in the queue that makes the files ahead
};

LabelMeImporter::LabelMeImporter(QObject* parent) : QObject(parent) {}

LabelMeImporter::~LabelMeImporter() = default;

void LabelMeImporter::cancelImport()
{
    m_cancel.store(true);
}

namespace {

// How far the files are read ahead of their rows, so that their images are
// copied and thumbnailed on other threads meanwhile: a few files for each
// of those threads, and no more file bytes than this held at once.
constexpr qint64 kMaxBytesAhead = 64 * 1024 * 1024;

} // namespace

namespace {

// Bounds the wait for the thumbnails of an import; most are made while it runs.
constexpr int kThumbnailWaitMs = 60000;

} // namespace

bool LabelMeImporter::importFiles(QStringList files)
{
    const ImportCrashScope crashScope;
    const auto releaseRois = qScopeGuard([this] { m_rois.release(); });
    imageNameCounts.clear();
    if (files.isEmpty()) {
        emit SignalFailedImport();
        return false;
    }
    QString cause;
    std::unique_ptr<ImagesetRecord> imageset(createImportImageset(datasetNameOfFile(files.first()), &cause));
    if (!imageset) {
        emit signalErrorOccured(failureWithCause(QStringLiteral("The imageset could not be created."), cause));
        emit SignalFailedImport();
        return false;
    }
    const int thumbnailsFailedBefore = thumbnailQueue.failedWrites();

    ImportCatalog catalog(imageset->id, &m_report);
    m_catalog = &catalog;
    // Without the imageset's folder every image goes the one-by-one way,
    // which then refuses it as before.
    std::unique_ptr<PreparedImageQueue> prepared;
    IntakeFolder target;
    if (findIntakeFolder(imageset->id, target))
        prepared = std::make_unique<PreparedImageQueue>(target, 1);
    const size_t lookAhead = prepared ? static_cast<size_t>(prepared->threadCount()) * 4 : 0;
    std::deque<ReadFile> ahead;
    qint64 bytesAhead = 0;
    int nextToRead = 0;

    int imported = 0;
    int handled = 0;
    bool cancelled = false;
    QString failure;
    ImportBatch batch; // a file's image and its shapes go in together
    for (const QString& path : files) {
        if (m_cancel.load()) {
            cancelled = true;
            break;
        }
        while (nextToRead < files.size() &&
               (ahead.empty() || (ahead.size() <= lookAhead && bytesAhead < kMaxBytesAhead))) {
            ReadFile next = readFile(files.at(nextToRead++));
            if (prepared && next.named && next.imageData.isEmpty() && !next.source.isEmpty())
                next.queued = static_cast<long long>(
                    prepared->add({countedName(next.imageName, next.count).toStdString(),
                                   next.source.toStdString()}));
            bytesAhead += next.bytes;
            ahead.push_back(std::move(next));
        }
        const ReadFile file = std::move(ahead.front());
        ahead.pop_front();
        bytesAhead -= file.bytes;
        // Taken before the batch opens: no transaction waits on the files.
        PreparedImage image;
        if (file.queued >= 0)
            image = prepared->take(static_cast<size_t>(file.queued));

        bool ok = false;
        IntakeError why;
        batch.begin();
        try {
            ok = storeFile(file, imageset->id, file.queued >= 0 ? &image : nullptr, &why);
        } catch (const std::exception& e) {
            std::cout << e.what() << std::endl;
        }
        if (!batch.tick()) {
            failure = batch.failure();
            break;
        }
        if (ok) {
            ++imported;
        } else if (why.stopsImport()) {
            // A picture that could not be written ends the import.
            failure = why.text();
            break;
        } else {
            std::cout << path.toStdString() << " could not be imported." << std::endl;
            if (why.kind == IntakeError::NotAPicture)
                m_report.skip(ImportReport::File, skipReason::kUnreadableImage, path);
            else if (why.kind == IntakeError::Missing)
                m_report.skip(ImportReport::File, skipReason::kMissingImage, path);
            emit signalErrorOccured(QStringLiteral("Selected file could not be imported."));
        }
        emit SignalImportProgress(0, files.size(), ++handled);
    }
    if (!batch.commit())
        failure = batch.failure();
    // Files made ahead for files not reached go before the imageset may.
    prepared.reset();
    m_catalog = nullptr;

    if (!failure.isEmpty()) {
        discardImportImageset(imageset->key);
        emit signalErrorOccured(failure);
        emit SignalFailedImport();
        return false;
    }

    if (imported > 0 || cancelled) {
        // Embedded pictures get their thumbnails from the queue: the message
        // counts those the disk did not take.
        thumbnailQueue.waitUntilIdle(kThumbnailWaitMs);
        m_report.thumbnailsMissing(thumbnailQueue.failedWrites() - thumbnailsFailedBefore);
        m_report.writeVerboseLog();
        endImportNote();
        emit SignalImportFinished();
        return true;
    }
    discardImportImageset(imageset->key);
    emit SignalFailedImport();
    return false;
}

bool LabelMeImporter::importFile(const std::string& filePath, int imagesetId)
{
    return storeFile(readFile(QString::fromStdString(filePath)), imagesetId, nullptr);
}

LabelMeImporter::ReadFile LabelMeImporter::readFile(const QString& path)
{
    ReadFile r;
    r.path = path;
    try {
        QJsonObject root;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            r.bytes = bytes.size();
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
            if (doc.isObject())
                root = doc.object();
            else
                r.notes.push_back(path.toStdString() + ": " + error.errorString().toStdString() +
                                  " at offset " + std::to_string(error.offset));
        }

        r.imagePath = textOf(root.value(QStringLiteral("imagePath")));
        r.imageData = textOf(root.value(QStringLiteral("imageData")));
        r.shapes = root.value(QStringLiteral("shapes")).toArray();
        r.flags = root.value(QStringLiteral("flags")).toObject();
        if (r.imagePath.isEmpty() && r.imageData.isEmpty())
            return r;

        // Only the last component names the image; a name that is no usable
        // file name is refused.
        r.imageName = safeFileName(r.imagePath);
        if (r.imageName.isEmpty()) {
            r.notes.push_back(r.imagePath.toStdString() + " doesn't contain the image");
            return r;
        }
        r.count = ++imageNameCounts[r.imageName.toStdString()];
        r.named = true;
        if (!r.imageData.isEmpty())
            return r;

        r.folder = QFileInfo(path).absolutePath();
        // A path that leaves the dataset folder is refused. An absolute path
        // (the annotating machine's) is looked up by its file name beside the
        // JSON file unless it names a file inside the folder.
        DatasetFile found = DatasetFile::Missing;
        if (isAbsoluteDatasetPath(r.imagePath)) {
            const QFileInfo direct(r.imagePath);
            if (direct.isFile() && pathLiesInside(direct.absoluteFilePath(), r.folder))
                r.source = direct.absoluteFilePath();
            else
                found = locateInsideFolder(r.folder, r.imageName, r.source);
        } else {
            found = locateInsideFolder(r.folder, r.imagePath, r.source);
        }
        r.linkOutside = found == DatasetFile::LinkOutside;
    } catch (const std::exception& e) {
        r.notes.push_back(e.what());
        r.named = false;
        r.source.clear();
    }
    return r;
}

bool LabelMeImporter::storeFile(const ReadFile& file, int imagesetId, PreparedImage* prepared, IntakeError* why)
{
    IntakeError ignored;
    IntakeError& error = why ? *why : ignored;
    for (const std::string& note : file.notes)
        std::cout << note << std::endl;
    if (!file.named)
        return false;

    std::unique_ptr<ImportCatalog> ownCatalog;
    ImportCatalog* catalog = m_catalog;
    if (!catalog || catalog->imagesetId() != imagesetId) {
        ownCatalog = std::make_unique<ImportCatalog>(imagesetId);
        catalog = ownCatalog.get();
    }

    const QString& imagePath = file.imagePath;
    const QString& imageName = file.imageName;
    const int count = file.count;
    std::unique_ptr<ImageRecord> image;
    if (!file.imageData.isEmpty()) {
        const QString ext = extensionOf(imagePath);
        QString stored;
        if (ext == QLatin1String("tiff") || ext == QLatin1String("jpg") || ext == QLatin1String("png"))
            stored = countedName(imageName, count);
        else
            stored = count <= 1 ? imageName + ".png"
                                : imageName + QStringLiteral("_%1.png").arg(count);
        image.reset(
            addImageToImagesetQueued(stored.toStdString(), file.imageData.toStdString(), imagesetId, &error));
    } else {
        if (file.linkOutside)
            m_report.skip(ImportReport::File, skipReason::kLinkOutside,
                          QDir(file.folder).filePath(imagePath));
        if (prepared)
            image.reset(insertPreparedImage(*prepared, &error));
        else if (!file.source.isEmpty())
            image.reset(addImageToImageset(countedName(imageName, count).toStdString(),
                                           file.source.toStdString(), imagesetId, 1, &error));
        else if (!file.linkOutside)
            error.kind = IntakeError::Missing;
    }
    if (!image) {
        std::cout << imagePath.toStdString() << " doesn't contain the image" << std::endl;
        return false;
    }

    const QString& path = file.path;
    const QJsonObject& flags = file.flags;
    m_report.imageStored();
    for (const QJsonValue& value : file.shapes) {
        m_report.annotationGiven();
        const QJsonObject shape = value.toObject();
        const QJsonArray points = shape.value(QStringLiteral("points")).toArray();
        if (points.isEmpty()) {
            m_report.skip(ImportReport::Shape, skipReason::kDegenerate, path);
            continue;
        }
        const QString type = textOf(shape.value(QStringLiteral("shape_type")));
        // Circles, lines, points and other kinds have no geometry of ours:
        // they are counted, not stored.
        const bool polygonShape = type == QLatin1String("polygon");
        const bool rectangleShape = type == QLatin1String("rectangle");
        GeometryHelper::Polygon polygon;
        ShapeFault fault = ShapeFault::None;
        if (polygonShape) {
            for (const QJsonValue& p : points) {
                GeometryHelper::Point point;
                if (!readPoint(p, point))
                    fault = ShapeFault::BadNumbers;
                polygon.points.push_back(point);
            }
        } else if (rectangleShape) {
            GeometryHelper::Point a, b;
            if (!readPoint(points.at(0), a) || !readPoint(points.at(1), b))
                fault = ShapeFault::BadNumbers;
            else if (points.size() < 2)
                fault = ShapeFault::Degenerate; // one corner is no rectangle
            polygon = GeometryHelper::makeRectangle(a.x, a.y, b.x, b.y);
        }
        if (fault == ShapeFault::None && (polygonShape || rectangleShape))
            fault = shapeFault(polygon);

        if (!polygonShape && !rectangleShape) {
            m_report.skip(ImportReport::Shape, type.isEmpty() ? QString(skipReason::kNoType) : type,
                          path);
        } else if (fault != ShapeFault::None) {
            m_report.skip(ImportReport::Shape, shapeFaultReason(fault), path);
        } else {
            const QString label = textOf(shape.value(QStringLiteral("label")));
            QString group = textOf(shape.value(QStringLiteral("group_id")));
            if (group.isEmpty())
                group = QStringLiteral("Classes");
            const int componentId = catalog->componentId(group.toStdString());
            const int stateId = catalog->stateId(componentId, label.toStdString());
            if (m_rois.add(image->id, componentId, stateId, polygonShape ? "poly" : "rect",
                               polygon, false, false) > 0)
                m_report.annotationStored();
        }
        applyUsageType(flags, imagesetId);
    }
    return true;
}

} // namespace ImportExport
