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
    return QJsonArray{p.x, p.y};
}

} // namespace

LabelMeExporter::LabelMeExporter(QObject* parent) : DatasetExporter(parent) {}

bool LabelMeExporter::exportDataset(std::string imagesetKey, QStringList roiGroups,
                                    std::string targetPath, bool copyImages)
{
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
    const QString target = QString::fromStdString(targetPath);
    const int total = static_cast<int>(images.size());
    for (int i = 0; i < total; ++i) {
        if (exportStopRequested())
            break;
        writeImage(images[i]->id, roiGroups, target, copyImages, options);
        emit SignalExportProgress(0, total, i);
    }
    for (ImageRecord* r : images)
        delete r;
    emit SignalExportFinished();
    return true;
}

bool LabelMeExporter::exportSelectedImages(int imageId, QStringList roiGroups,
                                           std::string targetPath, bool copyImages)
{
    writeImage(imageId, roiGroups, QString::fromStdString(targetPath), copyImages, Options());
    emit SignalExportFinished();
    return true;
}

bool LabelMeExporter::exportSelectedImages(std::string, QStringList roiGroups,
                                           QVector<int> imageIds, std::string targetPath,
                                           bool copyImages)
{
    for (int id : imageIds)
        exportSelectedImages(id, roiGroups, targetPath, copyImages);
    return true;
}

void LabelMeExporter::writeImage(int imageId, const QStringList& roiGroups, const QString& target,
                                 bool copyImages, const Options& options)
{
    std::unique_ptr<ImageRecord> image;
    try {
        image.reset(selectImageById(imageId));
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    if (!image)
        return;
    if (m_writtenFolder != target) {
        m_written.clear();
        m_writtenFolder = target;
    }

    // Names from the store go into the target folder only as one safe file name.
    const QString storedName = QString::fromStdString(image->name);
    const QString name = safeFileName(storedName);
    if (name.isEmpty()) {
        std::cout << "Image name refused for export: " << image->name << std::endl;
        return;
    }

    const QImage picture(QString::fromStdString(image->path));
    const QByteArray format = extensionOf(name).toUpper().toLatin1();
    QByteArray encoded;
    if (!picture.isNull()) {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format.toLower());
        if (!writer.write(picture))
            encoded.clear();
    }

    QJsonObject root;
    QString imagePath = name;
    if (copyImages) {
        imagePath = claimOutputName(m_written, name);
        const QString out = outputPathInside(target, imagePath);
        if (!out.isEmpty() && !picture.isNull()) {
            QFile::remove(out);
            QImageWriter writer(out, format.toLower());
            if (!writer.write(picture))
                std::cout << "Image could not be written: " << out.toStdString() << std::endl;
        }
        root.insert(QStringLiteral("imageData"), QJsonValue::Null);
    } else {
        root.insert(QStringLiteral("imageData"), QString::fromLatin1(encoded.toBase64()));
    }
    root.insert(QStringLiteral("version"), QStringLiteral("4.5.13"));
    QJsonObject flags;
    if (options.wholeImageset)
        flags.insert(QStringLiteral("usage_type"), QString::number(options.usageType));
    root.insert(QStringLiteral("flags"), flags);
    root.insert(QStringLiteral("imagePath"), imagePath);
    root.insert(QStringLiteral("imageHeight"), picture.isNull() ? 0 : picture.height());
    root.insert(QStringLiteral("imageWidth"), picture.isNull() ? 0 : picture.width());

    QJsonArray shapes;
    for (const ExportRoi& roi : exportRoisOfImage(image->id)) {
        if (!roi.groupExists || !namesComponent(roiGroups, roi.groupName))
            continue;
        QJsonObject shape;
        shape.insert(QStringLiteral("label"),
                     QString::fromStdString(roi.stateExists ? roi.stateName : roi.groupName));
        GeometryHelper::Polygon polygon;
        if (roi.hasGeometry)
            polygon.fromWkt(roi.wkt);
        QJsonArray points;
        if (roi.hasGeometry && roi.geometryType == "poly") {
            shape.insert(QStringLiteral("shape_type"), QStringLiteral("polygon"));
            for (const GeometryHelper::Point& p : polygon.points)
                points.append(pointJson(p));
        } else if (roi.hasGeometry && roi.geometryType == "rect") {
            shape.insert(QStringLiteral("shape_type"), QStringLiteral("rectangle"));
            if (polygon.points.size() >= 3) {
                points.append(pointJson(polygon.points[0]));
                points.append(pointJson(polygon.points[2]));
            }
        }
        shape.insert(QStringLiteral("points"), points);
        shape.insert(QStringLiteral("flags"), QJsonObject());
        if (options.wholeImageset)
            shape.insert(QStringLiteral("group_id"), QString::fromStdString(roi.groupName));
        else
            shape.insert(QStringLiteral("group_id"), QJsonValue::Null);
        shapes.append(shape);
    }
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

    const QString jsonName = claimOutputName(m_written, withoutExtension(name) + ".json");
    const QString jsonPath = outputPathInside(target, jsonName);
    if (jsonPath.isEmpty()) {
        std::cout << "Output refused: " << jsonName.toStdString() << std::endl;
        return;
    }
    std::cout << jsonPath.toStdString() << std::endl;
    QFile::remove(jsonPath);
    QSaveFile out(jsonPath);
    if (!out.open(QIODevice::WriteOnly)) {
        std::cout << "File could not be opened: " << jsonPath.toStdString() << std::endl;
        return;
    }
    out.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!out.commit())
        std::cout << "File could not be written: " << jsonPath.toStdString() << std::endl;
}

} // namespace ImportExport
