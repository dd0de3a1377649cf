/*
 * Reads a COCO annotation file and stores its pictures and polygons as rows of a new imageset. The
 * JSON is first streamed into flat pools of images, annotations, rings and coordinates, which
 * refer to each other by index. The annotations are then grouped by image, the picture files are
 * prepared ahead on other threads, and one loop writes each image followed by its polygons. The
 * imageset is created before anything is read, so the failure branches that follow in the import
 * discard it before they report. Skipped items go to the report with a reason and do not stop the
 * import.
 */
#include "datasets/formats/CocoImporter.h"
#include "datasets/formats/DatasetPaths.h"
#include "datasets/formats/ImportSteps.h"
#include "datasets/formats/JsonStreamReader.h"
#include "storage/ImageIntake.h"
#include "storage/ImageRows.h"

#include <QScopeGuard>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include <iostream>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ImportExport {

namespace {

// One entry of "images". The list keeps the file's order, and later steps address an image by its
// index here, not by its id.
struct Image
{
    // As written in the file, or 0 when missing or no integer; it need not be unique.
    int id = 0;
    QString fileName;
};

struct Category
{
    QString name;
    // Becomes the component; when empty, "Classes" is used instead.
    QString supercategory;
};

// Tells why an annotation has no rings, so that the right skip reason is reported. It matters only
// when ringCount is 0.
enum class Segmentation : quint8
{
    Polygons,
    RunLength, // an object instead of polygon arrays
    Empty,     // arrays without numbers
};

// One annotation as the import needs it; its rings and their points live in
// shared pools, so that memory stays near the file's size.
struct Annotation
{
    int imageId = 0;
    int categoryId = 0;
    // Index into Dataset::rings; the annotation's rings lie there one after another.
    quint32 firstRing = 0;
    quint32 ringCount = 0;
    Segmentation segmentation = Segmentation::Polygons;
};

// One polygon as a slice of Dataset::coordinates.
struct Ring
{
    // Counts single numbers, not points: after a first ring of three points the next ring starts
    // at 6. Point p has its x at firstCoordinate + 2 * p and its y right behind it.
    quint32 firstCoordinate = 0;
    quint32 pointCount = 0;
};

struct Dataset
{
    std::vector<Image> images;
    std::vector<Annotation> annotations;
    std::vector<Ring> rings;
    std::vector<double> coordinates; // x, y of every ring's points
    // By category id; a repeated id keeps the last entry.
    std::unordered_map<int, Category> categories;
};

// Takes height before width, unlike a COCO box. For x 10, y 20, height 30, width 40 the corners
// are (10,20), (50,20), (50,50), (10,50).
GeometryHelper::Polygon boxPolygon(double x, double y, double height, double width)
{
    return GeometryHelper::Polygon({GeometryHelper::Point(x, y), GeometryHelper::Point(x + width, y),
                                    GeometryHelper::Point(x + width, y + height),
                                    GeometryHelper::Point(x, y + height)});
}

} // namespace

// Inner arrays of six, four and eight numbers give two polygons: the triangle and the box. The
// third array is not looked at, because the box ends the loop.
std::vector<GeometryHelper::Polygon> cocoSegmentationPolygons(const QJsonValue& segmentation,
                                                              double x, double y, double height,
                                                              double width)
{
    std::vector<GeometryHelper::Polygon> polygons;
    if (!segmentation.isArray())
        return polygons;
    for (const QJsonValue& part : segmentation.toArray()) {
        const QJsonArray numbers = part.toArray();
        if (numbers.size() == 4) {
            polygons.push_back(boxPolygon(x, y, height, width));
            break;
        }
        if (numbers.isEmpty())
            continue;
        GeometryHelper::Polygon polygon;
        // Numbers are taken in pairs; the check on i + 1 keeps an odd last number from reading
        // past the end and gives it y 0.
        for (int i = 0; i < numbers.size(); i += 2)
            polygon.points.emplace_back(numbers.at(i).toDouble(),
                                        i + 1 < numbers.size() ? numbers.at(i + 1).toDouble() : 0.0);
        polygons.push_back(std::move(polygon));
    }
    return polygons;
}

CocoImporter::CocoImporter(QObject* parent) : QObject(parent) {}

CocoImporter::~CocoImporter() = default;

void CocoImporter::cancelImport()
{
    // Only sets the flag. The image being written is still finished with its annotations, and the
    // loop in run() stops before the next one.
    m_cancel.store(true);
}

// Returns false so that callers can end with "return fail(...)". It does not touch the imageset:
// whoever calls it after the imageset was made has to discard that first.
bool CocoImporter::fail(const QString& message)
{
    emit SignalFailedImport();
    emit signalErrorOccured(message);
    return false;
}

bool CocoImporter::importFiles(QStringList files)
{
    const ImportCrashScope crashScope;
    // Runs on every way out, including an exception, and before crashScope ends, since locals are
    // destroyed in reverse order.
    const auto releaseRois = qScopeGuard([this] { m_rois.release(); });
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
    // The text shown if creation fails without putting another reason in its place.
    QString refused = QStringLiteral("The imageset could not be created.");
    std::unique_ptr<ImagesetRecord> imageset(createImportImageset(datasetNameOfFile(file), &refused));
    if (!imageset)
        return fail(refused);
    const std::string imagesetKey = imageset->key;

    Dataset data;
    try {
        JsonStreamReader reader(file);
        const bool ok = reader.read(
            {QStringLiteral("images"), QStringLiteral("annotations"), QStringLiteral("categories")},
            [&](const QString& member, const QJsonValue& element) {
                // An element that is no object gives an empty one, so its ids become 0 and its
                // texts empty.
                const QJsonObject o = element.toObject();
                if (member == QLatin1String("images")) {
                    data.images.push_back(
                        Image{o.value(QStringLiteral("id")).toInt(),
                              o.value(QStringLiteral("file_name")).toString()});
                } else if (member == QLatin1String("annotations")) {
                    // Used only for a four-number ring. A missing or short box reads as zeros,
                    // since at() past the end gives an undefined value.
                    const QJsonArray box = o.value(QStringLiteral("bbox")).toArray();
                    const QJsonValue segmentation = o.value(QStringLiteral("segmentation"));
                    Annotation a;
                    a.imageId = o.value(QStringLiteral("image_id")).toInt();
                    a.categoryId = o.value(QStringLiteral("category_id")).toInt();
                    // Taken before this annotation's rings are appended. With 5 rings in the pool
                    // and 2 added below, firstRing is 5 and ringCount becomes 2.
                    a.firstRing = static_cast<quint32>(data.rings.size());
                    for (const GeometryHelper::Polygon& polygon : cocoSegmentationPolygons(
                             segmentation, box.at(0).toDouble(), box.at(1).toDouble(),
                             box.at(3).toDouble(), box.at(2).toDouble())) {
                        data.rings.push_back(
                            Ring{static_cast<quint32>(data.coordinates.size()),
                                 static_cast<quint32>(polygon.points.size())});
                        for (const GeometryHelper::Point& p : polygon.points) {
                            data.coordinates.push_back(p.x);
                            data.coordinates.push_back(p.y);
                        }
                    }
                    a.ringCount = static_cast<quint32>(data.rings.size()) - a.firstRing;
                    // An annotation without rings is kept, so that the import loop can count it
                    // and report why it was skipped.
                    if (a.ringCount == 0)
                        a.segmentation = segmentation.isObject() ? Segmentation::RunLength
                                                                 : Segmentation::Empty;
                    data.annotations.push_back(a);
                } else {
                    data.categories[o.value(QStringLiteral("id")).toInt()] =
                        Category{o.value(QStringLiteral("name")).toString(),
                                 o.value(QStringLiteral("supercategory")).toString()};
                }
            },
            [&](const QString& member) {
                // A repeated member replaces the earlier one, as in a parsed object.
                if (member == QLatin1String("images")) {
                    data.images.clear();
                } else if (member == QLatin1String("annotations")) {
                    data.annotations.clear();
                    // Rings and coordinates must go together with the annotations, whose indexes
                    // point into them.
                    data.rings.clear();
                    data.coordinates.clear();
                } else {
                    data.categories.clear();
                }
            });
        if (!ok) {
            std::cout << file.toStdString() << ": " << reader.errorString().toStdString()
                      << std::endl;
            // What was read before the error is dropped, so a broken file ends in the check for
            // empty lists below and is never imported in part.
            data = Dataset();
        }
    } catch (const std::bad_alloc&) {
        // Gives the memory back before the calls that follow, which may need some themselves.
        data = Dataset();
        discardImportImageset(imagesetKey);
        return fail(QStringLiteral("The annotation file is too large to import."));
    }

    if (data.images.empty() || data.annotations.empty()) {
        discardImportImageset(imagesetKey);
        return fail(QStringLiteral("No images or ROIs detected!"));
    }

    // The annotations of each image, so that an image goes in with all of
    // them at once. A repeated image id belongs to its last image.
    std::unordered_map<int, size_t> lastImageOfId;
    // Later entries overwrite earlier ones. An earlier image with the same id is still imported,
    // but gets no annotations.
    for (size_t i = 0; i < data.images.size(); ++i)
        lastImageOfId[data.images[i].id] = i;
    // A counting sort. The annotations of image i end up in byImage from firstOfImage[i] up to,
    // not including, firstOfImage[i + 1]. With three images and annotations for images 0, 2, 0 the
    // counts {0, 2, 0, 1} add up to {0, 2, 2, 3}, and byImage is {0, 2, 1}.
    std::vector<quint32> firstOfImage(data.images.size() + 1, 0);
    std::vector<quint32> byImage;
    {
        // The number of images serves as "no image"; the second pass leaves such annotations out.
        std::vector<size_t> imageOf(data.annotations.size(), data.images.size());
        for (size_t a = 0; a < data.annotations.size(); ++a) {
            const auto it = lastImageOfId.find(data.annotations[a].imageId);
            if (it == lastImageOfId.end()) {
                m_report.annotationGiven();
                m_report.skip(ImportReport::Annotation, skipReason::kMissingImage, file);
                continue;
            }
            imageOf[a] = it->second;
            ++firstOfImage[it->second + 1];
        }
        for (size_t i = 0; i < data.images.size(); ++i)
            firstOfImage[i + 1] += firstOfImage[i];
        byImage.resize(firstOfImage.back());
        // The next free place of each image. A copy, because firstOfImage must keep the starts for
        // the import loop; going through the annotations in order keeps the file's order within an
        // image.
        std::vector<quint32> next(firstOfImage.begin(), firstOfImage.end() - 1);
        for (size_t a = 0; a < data.annotations.size(); ++a)
            if (imageOf[a] < data.images.size())
                byImage[next[imageOf[a]]++] = static_cast<quint32>(a);
    }

    const int total = static_cast<int>(data.images.size() + data.annotations.size());
    const QString folder = QFileInfo(file).absolutePath();
    int done = 0;
    int imagesImported = 0;
    ImportCatalog catalog(imageset->id, &m_report);
    ImportBatch batch;

    // Where each image's file is; the files are then copied and thumbnailed
    // on several threads ahead of this one, which writes the rows in order.
    std::vector<PreparedImageQueue::Entry> entries(data.images.size());
    std::vector<char> linkOutside(data.images.size(), 0);
    std::vector<QString> fileNames(data.images.size()), names(data.images.size());
    for (size_t i = 0; i < data.images.size(); ++i) {
        // "/" and "\" both separate; the path stays below the file's folder
        // and the image keeps only its own file name.
        QString fileName = data.images[i].fileName;
        fileName.replace(QLatin1Char('/'), QLatin1Char('\\'));
        const QString name = safeFileName(fileName);
        QString source;
        // Without a usable name the source stays empty and no file is looked for.
        if (!name.isEmpty() &&
            locateInsideFolder(folder, fileName, source) == DatasetFile::LinkOutside)
            linkOutside[i] = 1;
        entries[i] = {name.toStdString(), source.toStdString()};
        fileNames[i] = fileName;
        names[i] = name;
    }
    IntakeFolder target;
    if (!findIntakeFolder(imageset->id, target)) {
        discardImportImageset(imagesetKey);
        return fail(QStringLiteral("The folder of the imageset could not be found."));
    }
    // Entries are in the order of data.images, so index i in take() is the same image as in the
    // loop below.
    auto prepared = std::make_unique<PreparedImageQueue>(target, 1, std::move(entries));
    QString failure;

    for (size_t i = 0; i < data.images.size(); ++i) {
        if (m_cancel.load())
            break;
        const quint32 first = firstOfImage[i], last = firstOfImage[i + 1];
        const QString& fileName = fileNames[i];
        if (linkOutside[i])
            m_report.skip(ImportReport::File, skipReason::kLinkOutside,
                          QDir(folder).filePath(QString(fileName).replace('\\', '/')));
        const PreparedImage files = prepared->take(i);
        batch.begin();
        IntakeError why;
        std::unique_ptr<ImageRecord> image(insertPreparedImage(files, &why));
        if (!image) {
            // A picture that could not be written ends the import; one that
            // is not there, or is no picture, is left out with its annotations.
            if (why.stopsImport()) {
                // Leaves the loop instead of returning, so that the batch is closed and the queue
                // is gone before the imageset is discarded.
                failure = why.text();
                break;
            }
            std::cout << (folder + "/" + fileName).toStdString() << " doesn't contain "
                      << names[i].toStdString() << std::endl;
            const bool unreadable = why.kind == IntakeError::NotAPicture;
            if (unreadable)
                m_report.skip(ImportReport::File, skipReason::kUnreadable,
                              QDir(folder).filePath(QString(fileName).replace('\\', '/')));
            // The image's annotations are counted as given and each is skipped, so the report
            // accounts for them although they are never looked at.
            m_report.annotationGiven(static_cast<int>(last - first));
            for (quint32 k = first; k < last; ++k)
                m_report.skip(ImportReport::Annotation,
                              unreadable ? skipReason::kUnreadableImage : skipReason::kMissingImage, file);
            continue;
        }
        ++imagesImported;
        m_report.imageStored();
        emit SignalImportProgress(0, total, ++done);

        for (quint32 k = first; k < last; ++k) {
            const Annotation& a = data.annotations[byImage[k]];
            m_report.annotationGiven();
            if (a.ringCount == 0) {
                m_report.skip(ImportReport::Annotation,
                              a.segmentation == Segmentation::RunLength ? skipReason::kRunLength
                                                                        : skipReason::kNoPolygon,
                              file);
                continue;
            }
            const auto category = data.categories.find(a.categoryId);
            // An unknown category id gives empty names: the polygon goes to component "Classes"
            // with an empty state name.
            const Category c = category != data.categories.end() ? category->second : Category();
            // 0 means not looked up yet. The lookup waits for the first ring without a fault, so
            // an annotation whose rings are all faulty asks nothing of the catalog.
            int componentId = 0, stateId = 0;
            // One stored ring is enough for the annotation to count as stored; each ring becomes a
            // ROI of its own, all with the same component and state.
            bool stored = false;
            for (quint32 r = a.firstRing; r < a.firstRing + a.ringCount; ++r) {
                const Ring& ring = data.rings[r];
                GeometryHelper::Polygon polygon;
                polygon.points.reserve(ring.pointCount);
                for (quint32 p = 0; p < ring.pointCount; ++p)
                    polygon.points.emplace_back(data.coordinates[ring.firstCoordinate + 2 * p],
                                                data.coordinates[ring.firstCoordinate + 2 * p + 1]);
                const ShapeFault fault = shapeFault(polygon);
                if (fault != ShapeFault::None) {
                    m_report.skip(ImportReport::Polygon, shapeFaultReason(fault), file);
                    // Only this ring is left out; the annotation's other rings are still tried.
                    continue;
                }
                if (componentId == 0) {
                    componentId = catalog.componentId(c.supercategory.isEmpty()
                                                          ? std::string("Classes")
                                                          : c.supercategory.toStdString());
                    stateId = catalog.stateId(componentId, c.name.toStdString());
                }
                if (m_rois.add(image->id, componentId, stateId, "poly", polygon, false, false) > 0)
                    stored = true;
                else
                    std::cout << "Annotation could not be stored." << std::endl;
            }
            if (stored) {
                m_report.annotationStored();
                emit SignalImportProgress(0, total, ++done);
            }
        }
        if (!batch.tick()) {
            failure = batch.failure();
            break;
        }
    }
    // Also reached after a cancel, so the images written up to then are kept.
    if (!batch.commit())
        failure = batch.failure();
    // Files made ahead for images not reached go before the imageset may.
    prepared.reset();

    if (!failure.isEmpty()) {
        discardImportImageset(imagesetKey);
        return fail(failure);
    }
    // Also met when the import was cancelled before its first image was stored.
    if (imagesImported == 0) {
        discardImportImageset(imagesetKey);
        return fail(QStringLiteral("No images loaded. Check the json file."));
    }
    m_report.writeVerboseLog();
    endImportNote();
    emit SignalImportFinished();
    return true;
}

} // namespace ImportExport
