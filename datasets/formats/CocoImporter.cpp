#include "datasets/formats/CocoImporter.h"
#include "datasets/formats/DatasetPaths.h"
#include "datasets/formats/ImportSteps.h"
#include "datasets/formats/JsonStreamReader.h"
#include "storage/ImageIntake.h"
#include "storage/ImageRows.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>

#include <iostream>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ImportExport {

namespace {

struct Image
{
    int id = 0;
    QString fileName;
};

struct Category
{
    QString name;
    QString supercategory;
};

// One annotation as the import needs it; its points live in a shared pool.
struct Annotation
{
    int imageId = 0;
    int categoryId = 0;
    quint32 firstCoordinate = 0;
    quint32 pointCount = 0;
};

// What the import reads of the file, compactly, so that memory stays near
// the file's size.
struct Dataset
{
    std::vector<Image> images;
    std::vector<Annotation> annotations;
    std::vector<double> coordinates; // x, y of every annotation's points
    std::unordered_map<int, Category> categories;
};

void appendPoint(GeometryHelper::Polygon& p, double x, double y)
{
    p.points.emplace_back(x, y);
}

} // namespace

GeometryHelper::Polygon cocoSegmentationPolygon(const QJsonValue& segmentation, double x, double y,
                                                double height, double width)
{
    GeometryHelper::Polygon polygon;
    if (!segmentation.isArray())
        return polygon;
    for (const QJsonValue& part : segmentation.toArray()) {
        const QJsonArray numbers = part.toArray();
        if (numbers.size() == 4) {
            appendPoint(polygon, x, y);
            appendPoint(polygon, x + width, y);
            appendPoint(polygon, x + width, y + height);
            appendPoint(polygon, x, y + height);
            break;
        }
        for (int i = 0; i < numbers.size(); i += 2)
            appendPoint(polygon, numbers.at(i).toDouble(),
                        i + 1 < numbers.size() ? numbers.at(i + 1).toDouble() : 0.0);
    }
    return polygon;
}

CocoImporter::CocoImporter(QObject* parent) : QObject(parent) {}

CocoImporter::~CocoImporter() = default;

void CocoImporter::cancelImport()
{
    m_cancel = true;
}

bool CocoImporter::fail(const QString& message)
{
    emit SignalFailedImport();
    emit signalErrorOccured(message);
    return false;
}

bool CocoImporter::importFiles(QStringList files)
{
    if (files.isEmpty())
        return fail(QStringLiteral("No files specified!"));
    try {
        return run(files.first());
    } catch (const std::bad_alloc&) {
        return fail(QStringLiteral("The annotation file is too large to import."));
    }
}

bool CocoImporter::run(const QString& file)
{
    m_skippedWithoutPolygon = 0;
    std::unique_ptr<ImagesetRecord> imageset(createImportImageset(datasetNameOfFile(file)));
    if (!imageset)
        return fail(QStringLiteral("The imageset could not be created."));
    const std::string imagesetKey = imageset->key;

    Dataset data;
    try {
        JsonStreamReader reader(file);
        const bool ok = reader.read(
            {QStringLiteral("images"), QStringLiteral("annotations"), QStringLiteral("categories")},
            [&](const QString& member, const QJsonValue& element) {
                const QJsonObject o = element.toObject();
                if (member == QLatin1String("images")) {
                    data.images.push_back(
                        Image{o.value(QStringLiteral("id")).toInt(),
                              o.value(QStringLiteral("file_name")).toString()});
                } else if (member == QLatin1String("annotations")) {
                    const QJsonArray box = o.value(QStringLiteral("bbox")).toArray();
                    const GeometryHelper::Polygon polygon = cocoSegmentationPolygon(
                        o.value(QStringLiteral("segmentation")), box.at(0).toDouble(),
                        box.at(1).toDouble(), box.at(3).toDouble(), box.at(2).toDouble());
                    Annotation a;
                    a.imageId = o.value(QStringLiteral("image_id")).toInt();
                    a.categoryId = o.value(QStringLiteral("category_id")).toInt();
                    a.firstCoordinate = static_cast<quint32>(data.coordinates.size());
                    a.pointCount = static_cast<quint32>(polygon.points.size());
                    for (const GeometryHelper::Point& p : polygon.points) {
                        data.coordinates.push_back(p.x);
                        data.coordinates.push_back(p.y);
                    }
                    data.annotations.push_back(a);
                } else {
                    data.categories[o.value(QStringLiteral("id")).toInt()] =
                        Category{o.value(QStringLiteral("name")).toString(),
                                 o.value(QStringLiteral("supercategory")).toString()};
                }
            },
            [&](const QString& member) {
                // A repeated member replaces the earlier one, as in a parsed object.
                if (member == QLatin1String("images"))
                    data.images.clear();
                else if (member == QLatin1String("annotations"))
                    data.annotations.clear();
                else
                    data.categories.clear();
            });
        if (!ok) {
            std::cout << file.toStdString() << ": " << reader.errorString().toStdString()
                      << std::endl;
            data = Dataset();
        }
    } catch (const std::bad_alloc&) {
        data = Dataset();
        discardImportImageset(imagesetKey);
        return fail(QStringLiteral("The annotation file is too large to import."));
    }

    if (data.images.empty() || data.annotations.empty()) {
        discardImportImageset(imagesetKey);
        return fail(QStringLiteral("No images or ROIs detected!"));
    }

    const int total = static_cast<int>(data.images.size() + data.annotations.size());
    const QString folder = QFileInfo(file).absolutePath();
    int done = 0;
    std::unordered_map<int, int> imageRows; // file's image id -> image row id
    ImportBatch batch;

    for (const Image& entry : data.images) {
        QCoreApplication::processEvents();
        if (m_cancel)
            break;
        // "/" and "\" both separate; the path stays below the file's folder
        // and the image keeps only its own file name.
        QString fileName = entry.fileName;
        fileName.replace(QLatin1Char('/'), QLatin1Char('\\'));
        const QString name = safeFileName(fileName);
        const QString source = name.isEmpty() ? QString() : fileInsideFolder(folder, fileName);
        std::unique_ptr<ImageRecord> image;
        if (!source.isEmpty()) {
            batch.begin();
            image.reset(addImageToImageset(name.toStdString(), source.toStdString(),
                                           imageset->id, 1));
            batch.tick();
        }
        if (!image) {
            std::cout << (folder + "/" + fileName).toStdString() << " doesn't contain "
                      << name.toStdString() << std::endl;
            continue;
        }
        imageRows[entry.id] = image->id;
        emit SignalImportProgress(0, total, ++done);
    }
    batch.commit();

    if (imageRows.empty()) {
        discardImportImageset(imagesetKey);
        return fail(QStringLiteral("No images loaded. Check the json file."));
    }

    ImportCatalog catalog(imageset->id);
    std::unordered_map<int, bool> imageStillThere;
    for (const Annotation& a : data.annotations) {
        QCoreApplication::processEvents();
        if (m_cancel)
            break;
        const auto row = imageRows.find(a.imageId);
        if (row == imageRows.end())
            continue;
        auto there = imageStillThere.find(row->second);
        if (there == imageStillThere.end()) {
            bool exists = false;
            try {
                exists = std::unique_ptr<ImageRecord>(selectImageById(row->second)) != nullptr;
            } catch (const std::exception& e) {
                std::cout << e.what() << std::endl;
            }
            there = imageStillThere.emplace(row->second, exists).first;
        }
        if (!there->second)
            continue;
        if (a.pointCount == 0) {
            ++m_skippedWithoutPolygon;
            continue;
        }
        const auto category = data.categories.find(a.categoryId);
        const Category c = category != data.categories.end() ? category->second : Category();
        const std::string component =
            c.supercategory.isEmpty() ? std::string("Classes") : c.supercategory.toStdString();

        batch.begin();
        const int componentId = catalog.componentId(component);
        const int stateId = catalog.stateId(componentId, c.name.toStdString());
        GeometryHelper::Polygon polygon;
        polygon.points.reserve(a.pointCount);
        for (quint32 i = 0; i < a.pointCount; ++i)
            polygon.points.emplace_back(data.coordinates[a.firstCoordinate + 2 * i],
                                        data.coordinates[a.firstCoordinate + 2 * i + 1]);
        if (addImportedRoi(row->second, componentId, stateId, "poly", polygon, false, false) > 0)
            emit SignalImportProgress(0, total, ++done);
        else
            std::cout << "Annotation could not be stored." << std::endl;
        batch.tick();
    }
    batch.commit();
    if (m_skippedWithoutPolygon > 0)
        std::cout << m_skippedWithoutPolygon
                  << " annotations without polygon points (such as run-length encodings) skipped."
                  << std::endl;

    emit SignalImportFinished();
    return true;
}

} // namespace ImportExport
