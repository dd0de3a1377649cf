#include "datasets/formats/LabelMeImporter.h"
#include "datasets/formats/DatasetPaths.h"
#include "datasets/formats/ImportSteps.h"
#include "core/SafePaths.h"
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

LabelMeImporter::LabelMeImporter(QObject* parent) : QObject(parent) {}

LabelMeImporter::~LabelMeImporter() = default;

void LabelMeImporter::cancelImport()
{
    m_cancel.store(true);
}

bool LabelMeImporter::importFiles(QStringList files)
{
    const ImportCrashScope crashScope;
    const auto releaseRois = qScopeGuard([this] { m_rois.release(); });
    imageNameCounts.clear();
    if (files.isEmpty()) {
        emit SignalFailedImport();
        return false;
    }
    std::unique_ptr<ImagesetRecord> imageset(createImportImageset(datasetNameOfFile(files.first())));
    if (!imageset) {
        emit SignalFailedImport();
        return false;
    }

    ImportCatalog catalog(imageset->id);
    m_catalog = &catalog;
    int imported = 0;
    int handled = 0;
    bool cancelled = false;
    ImportBatch batch; // a file's image and its shapes go in together
    for (const QString& file : files) {
        if (m_cancel.load()) {
            cancelled = true;
            break;
        }
        bool ok = false;
        batch.begin();
        try {
            ok = importFile(file.toStdString(), imageset->id);
        } catch (const std::exception& e) {
            std::cout << e.what() << std::endl;
        }
        batch.tick();
        if (ok) {
            ++imported;
        } else {
            std::cout << file.toStdString() << " could not be imported." << std::endl;
            emit signalErrorOccured(QStringLiteral("Selected file could not be imported."));
        }
        emit SignalImportProgress(0, files.size(), ++handled);
    }
    batch.commit();
    m_catalog = nullptr;

    if (imported > 0 || cancelled) {
        m_report.writeVerboseLog();
        emit SignalImportFinished();
        return true;
    }
    discardImportImageset(imageset->key);
    emit SignalFailedImport();
    return false;
}

bool LabelMeImporter::importFile(const std::string& filePath, int imagesetId)
{
    std::unique_ptr<ImportCatalog> ownCatalog;
    ImportCatalog* catalog = m_catalog;
    if (!catalog || catalog->imagesetId() != imagesetId) {
        ownCatalog = std::make_unique<ImportCatalog>(imagesetId);
        catalog = ownCatalog.get();
    }

    const QString path = QString::fromStdString(filePath);
    QJsonObject root;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (doc.isObject())
            root = doc.object();
        else
            std::cout << filePath << ": " << error.errorString().toStdString() << " at offset "
                      << error.offset << std::endl;
    }

    const QString imagePath = textOf(root.value(QStringLiteral("imagePath")));
    const QString imageData = textOf(root.value(QStringLiteral("imageData")));
    const QJsonArray shapes = root.value(QStringLiteral("shapes")).toArray();
    const QJsonObject flags = root.value(QStringLiteral("flags")).toObject();
    if (imagePath.isEmpty() && imageData.isEmpty())
        return false;

    // Only the last component names the image; a name that is no usable file
    // name is refused.
    const QString imageName = safeFileName(imagePath);
    if (imageName.isEmpty()) {
        std::cout << imagePath.toStdString() << " doesn't contain the image" << std::endl;
        return false;
    }
    const int count = ++imageNameCounts[imageName.toStdString()];

    std::unique_ptr<ImageRecord> image;
    if (!imageData.isEmpty()) {
        const QString ext = extensionOf(imagePath);
        QString stored;
        if (ext == QLatin1String("tiff") || ext == QLatin1String("jpg") || ext == QLatin1String("png"))
            stored = countedName(imageName, count);
        else
            stored = count <= 1 ? imageName + ".png"
                                : imageName + QStringLiteral("_%1.png").arg(count);
        image.reset(addImageToImagesetQueued(stored.toStdString(), imageData.toStdString(), imagesetId));
    } else {
        const QString folder = QFileInfo(path).absolutePath();
        // A path that leaves the dataset folder is refused. An absolute path
        // (the annotating machine's) is looked up by its file name beside the
        // JSON file unless it names a file inside the folder.
        QString source;
        DatasetFile found = DatasetFile::Missing;
        if (isAbsoluteDatasetPath(imagePath)) {
            const QFileInfo direct(imagePath);
            if (direct.isFile() && pathLiesInside(direct.absoluteFilePath(), folder))
                source = direct.absoluteFilePath();
            else
                found = locateInsideFolder(folder, imageName, source);
        } else {
            found = locateInsideFolder(folder, imagePath, source);
        }
        if (found == DatasetFile::LinkOutside)
            m_report.skip(ImportReport::File, skipReason::kLinkOutside,
                          QDir(folder).filePath(imagePath));
        if (!source.isEmpty())
            image.reset(addImageToImageset(countedName(imageName, count).toStdString(),
                                           source.toStdString(), imagesetId, 1));
    }
    if (!image) {
        std::cout << imagePath.toStdString() << " doesn't contain the image" << std::endl;
        return false;
    }

    m_report.imageStored();
    for (const QJsonValue& value : shapes) {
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
