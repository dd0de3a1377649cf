/*
 * Exports images with their ROIs as LabelMe JSON, one file per image, with the picture either
 * copied beside it or embedded as base64. Work runs in two passes: plan() loads a record and
 * claims its output names, then writeImage() produces the files, with mayReplace() asked in
 * between so that a refusal comes before the first write. The names claimed so far are kept in
 * m_written, which useTarget() empties when a new export starts, so it has to run before plan().
 * Whole-imageset exports also record the usage type and ROI group names, which single-image
 * exports leave out.
 */
#include "datasets/formats/LabelMeExporter.h"
#include "datasets/formats/DatasetPaths.h"
#include "datasets/formats/ExportRows.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/geometry/Geometry.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <iostream>
#include <memory>

namespace ImportExport {

namespace {

QJsonArray pointJson(const GeometryHelper::Point& p)
{
    // x comes first, then y: readPoint in the importer takes them by these positions.
    return QJsonArray{p.x, p.y};
}

} // namespace

LabelMeExporter::LabelMeExporter(QObject* parent) : DatasetExporter(parent) {}

// Repeated calls for one folder keep m_written, so names claimed for earlier images stay taken.
// Callers set m_started to false beforehand to force a fresh start even when the folder is
// unchanged.
void LabelMeExporter::useTarget(const QString& target)
{
    if (m_started && m_writtenFolder == target)
        return;
    startExport();
    m_written.clear();
    m_writtenFolder = target;
    m_started = true;
}

bool LabelMeExporter::exportDataset(std::string imagesetKey, QStringList roiGroups,
                                    std::string targetPath, bool copyImages)
{
    const QString target = QString::fromStdString(targetPath);
    m_started = false;
    useTarget(target);
    if (!checkTarget(target))
        return false;
    std::vector<ImageRecord*> images;
    Options options;
    options.wholeImageset = true;
    try {
        std::unique_ptr<ImagesetRecord> imageset(selectImagesetByKey(imagesetKey));
        if (imageset) {
            options.usageType = imageset->usage_type;
            images = selectImagesOfImageset(imageset->id);
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    std::vector<Planned> planned;
    // The records of the list are owned here. plan() loads its own copy by id, so each one can be
    // deleted as soon as it is planned.
    for (ImageRecord* r : images) {
        planned.push_back(plan(r->id, target, copyImages));
        delete r;
    }
    // Asked once for the outputs of all images, so a refusal leaves the folder without a partly
    // written dataset.
    if (!mayReplace(target, outputsOf(planned, target)))
        return false;
    const int total = static_cast<int>(planned.size());
    for (int i = 0; i < total; ++i) {
        // A stop request is looked at between images: files already written stay, and the export
        // still ends with the finished signal and true.
        if (exportStopRequested())
            break;
        if (!writeImage(planned[i], roiGroups, target, options))
            return false;
        emit SignalExportProgress(0, total, i);
    }
    emit SignalExportFinished();
    return true;
}

bool LabelMeExporter::exportSelectedImages(int imageId, QStringList roiGroups,
                                           std::string targetPath, bool copyImages)
{
    const QString target = QString::fromStdString(targetPath);
    useTarget(target); // later calls for the same folder belong to the same export
    if (stopped() || !checkTarget(target))
        return false;
    std::vector<Planned> planned;
    planned.push_back(plan(imageId, target, copyImages));
    if (!mayReplace(target, outputsOf(planned, target)) ||
        !writeImage(planned.front(), roiGroups, target, Options()))
        return false;
    emit SignalExportFinished();
    return true;
}

bool LabelMeExporter::exportSelectedImages(std::string, QStringList roiGroups,
                                           QVector<int> imageIds, std::string targetPath,
                                           bool copyImages)
{
    // Makes the first image start a new export; the following ones find the same folder and share
    // its claimed names. The first image that fails ends the list.
    m_started = false;
    for (int id : imageIds)
        if (!exportSelectedImages(id, roiGroups, targetPath, copyImages))
            return false;
    return true;
}

// Writes nothing to disk. An image that can't be loaded or whose name is refused comes back with
// an empty jsonName, which outputsOf() and writeImage() both take as nothing to write.
LabelMeExporter::Planned LabelMeExporter::plan(int imageId, const QString& target, bool copyImages)
{
    Planned p;
    try {
        p.image.reset(selectImageById(imageId));
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    if (!p.image)
        return p;
    // Names from the store go into the target folder only as one safe file name.
    const QString name = safeFileName(QString::fromStdString(p.image->name));
    if (name.isEmpty()) {
        std::cout << "Image name refused for export: " << p.image->name << std::endl;
        return p;
    }
    if (copyImages)
        p.copyName = claimOutputName(m_written, name);
    // Copies and JSON files claim from the same set. With a.jpg and a.png both asking for a.json,
    // the second gets a different name.
    p.jsonName = claimOutputName(m_written, withoutExtension(name) + ".json");
    return p;
}

QStringList LabelMeExporter::outputsOf(const std::vector<Planned>& planned,
                                       const QString& target) const
{
    QStringList outputs;
    for (const Planned& p : planned) {
        if (!p.copyName.isEmpty())
            outputs << outputPathInside(target, p.copyName);
        if (!p.jsonName.isEmpty())
            outputs << outputPathInside(target, p.jsonName);
    }
    return outputs;
}

bool LabelMeExporter::writeImage(const Planned& planned, const QStringList& roiGroups,
                                 const QString& target, const Options& options)
{
    // True here means "skipped, carry on", so one bad image doesn't end the whole export.
    if (!planned.image || planned.jsonName.isEmpty())
        return !stopped(); // an unknown image or a refused name writes nothing
    const ImageRecord& image = *planned.image;
    const QString name = safeFileName(QString::fromStdString(image.name));

    // An unreadable picture stays null: nothing is copied or embedded and both sizes become 0, but
    // the JSON file is still written with its shapes.
    const QImage picture(QString::fromStdString(image.path));
    const QByteArray format = extensionOf(name).toUpper().toLatin1();
    QByteArray encoded;
    if (!picture.isNull() && !planned.copyName.isEmpty()) {
        if (!saveImage(picture, outputPathInside(target, planned.copyName), format) && stopped())
            return false;
    } else if (!picture.isNull()) {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format.toLower());
        // A failed encoding may leave part of the data in the buffer; clearing it makes imageData
        // an empty string instead of a broken picture.
        if (!writer.write(picture))
            encoded.clear();
    }

    QJsonObject root;
    if (!planned.copyName.isEmpty())
        root.insert(QStringLiteral("imageData"), QJsonValue::Null);
    else
        root.insert(QStringLiteral("imageData"), QString::fromLatin1(encoded.toBase64()));
    root.insert(QStringLiteral("version"), QStringLiteral("4.5.13"));
    QJsonObject flags;
    // Written as text because the importer's applyUsageType ignores a usage_type that isn't a
    // string.
    if (options.wholeImageset)
        flags.insert(QStringLiteral("usage_type"), QString::number(options.usageType));
    root.insert(QStringLiteral("flags"), flags);
    root.insert(QStringLiteral("imagePath"), planned.copyName.isEmpty() ? name : planned.copyName);
    root.insert(QStringLiteral("imageHeight"), picture.isNull() ? 0 : picture.height());
    root.insert(QStringLiteral("imageWidth"), picture.isNull() ? 0 : picture.width());

    const QSize size = picture.isNull() ? QSize() : picture.size();
    QJsonArray shapes;
    for (const ExportRoi& roi : exportRoisOfImage(image.id)) {
        if (!roi.groupExists || !namesComponent(roiGroups, roi.groupName))
            continue;
        QJsonObject shape;
        shape.insert(QStringLiteral("label"),
                     QString::fromStdString(roi.stateExists ? roi.stateName : roi.groupName));
        std::vector<GeometryHelper::Point> ring;
        // A ROI without geometry, or of another type, skips the coordinate check and is written
        // with its label, no shape_type and empty points.
        const bool drawn = roi.hasGeometry && (roi.geometryType == "poly" || roi.geometryType == "rect");
        if (drawn && !exportablePoints(roi.wkt, size, ring)) {
            // No NaN or wrapped number reaches the file: the shape is left out.
            std::cout << "ROI " << roi.id << " has unusable coordinates; not written." << std::endl;
            continue;
        }
        QJsonArray points;
        if (drawn && roi.geometryType == "poly") {
            shape.insert(QStringLiteral("shape_type"), QStringLiteral("polygon"));
            for (const GeometryHelper::Point& p : ring)
                points.append(pointJson(p));
        } else if (drawn) {
            shape.insert(QStringLiteral("shape_type"), QStringLiteral("rectangle"));
            // Two opposite corners describe a rectangle. A ring of (10,10), (50,10), (50,30),
            // (10,30) gives [[10,10],[50,30]], from which the importer rebuilds all four. A
            // shorter ring leaves points empty.
            if (ring.size() >= 3) {
                points.append(pointJson(ring[0]));
                points.append(pointJson(ring[2]));
            }
        }
        shape.insert(QStringLiteral("points"), points);
        shape.insert(QStringLiteral("flags"), QJsonObject());
        // The importer takes group_id as the ROI group's name, and files a shape with null under
        // "Classes".
        if (options.wholeImageset)
            shape.insert(QStringLiteral("group_id"), QString::fromStdString(roi.groupName));
        else
            shape.insert(QStringLiteral("group_id"), QJsonValue::Null);
        shapes.append(shape);
    }
    // Moves Defect_Area shapes to the front and keeps the order otherwise: labels A, Defect_Area,
    // B become Defect_Area, A, B. The importer's applyUsageType expects Defect_Area as the first
    // of two states when it sets their colours.
    if (options.wholeImageset && options.usageType == 1) {
        QJsonArray defects;
        QJsonArray others;
        for (const QJsonValue& s : shapes)
            (s.toObject().value(QStringLiteral("label")).toString() == QLatin1String("Defect_Area")
                 ? defects
                 : others)
                .append(s);
        for (const QJsonValue& s : others)
            defects.append(s);
        shapes = defects;
    }
    root.insert(QStringLiteral("shapes"), shapes);

    const QString jsonPath = outputPathInside(target, planned.jsonName);
    std::cout << jsonPath.toStdString() << std::endl;
    return writeFile(jsonPath, QJsonDocument(root).toJson(QJsonDocument::Indented));
}

} // namespace ImportExport
