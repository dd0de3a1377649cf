/*
 * Writes an imageset as COCO-style JSON, with copies of the pictures if wanted. Both public entry
 * points lead to run(), which fixes all output names, lets prepareFolder clear the target,
 * collects images and annotations, and writes the JSON last. Member variables carry state between
 * the steps: appendGeometry leaves area and bounds for appendAnnotations, which in turn fills the
 * category ids that categoriesArray reads. The order of these calls therefore matters.
 */
#include "datasets/formats/CocoExporter.h"
#include "datasets/formats/DatasetPaths.h"
#include "storage/ImageRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/StateRows.h"
#include "storage/geometry/Geometry.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>

#include <cmath>
#include <ctime>
#include <iostream>
#include <memory>

namespace ImportExport {

namespace {

constexpr const char* kAnnotationsFile = "annotations.json";
constexpr const char* kImagesFolder = "JPEGImages";

// Size of the image as the store shows it (orientation applied), from the
// header where the reader can tell it.
QSize imageSize(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The header size is the one before any rotation. The flag tested below is also set in the 270
    // degree value, so both quarter turns swap the sides: 4000 x 3000 becomes 3000 x 4000.
    QSize size = reader.size();
    if (size.isValid()) {
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            size.transpose();
        return size;
    }
    // Fallback for formats whose header does not tell the size: the whole picture is decoded, with
    // the orientation already applied by read(). An unreadable file gives 0 x 0.
    const QImage image = reader.read();
    return image.isNull() ? QSize(0, 0) : image.size();
}

} // namespace

CocoExporter::CocoExporter(QObject* parent) : DatasetExporter(parent) {}

bool CocoExporter::exportDataset(std::string imagesetKey, QStringList roiGroups,
                                 std::string targetPath, bool copyImages)
{
    return run(imagesetKey, roiGroups, nullptr, targetPath, copyImages);
}

bool CocoExporter::exportSelectedImages(std::string imagesetKey, QStringList roiGroups,
                                        QVector<int> imageIds, std::string targetPath,
                                        bool copyImages)
{
    return run(imagesetKey, roiGroups, &imageIds, targetPath, copyImages);
}

// A null selected takes all images of the imageset; an empty list takes none.
bool CocoExporter::run(const std::string& imagesetKey, const QStringList& roiGroups,
                       const QVector<int>* selected, const std::string& targetPath,
                       bool copyImages)
{
    startExport();
    const QString target = QString::fromStdString(targetPath);
    if (!checkTarget(target))
        return false;
    // Names, category ids and annotation ids belong to one export, so they start afresh when the
    // same exporter runs again.
    m_categoryIds.clear();
    m_annotationId = 0;
    m_copiedNames.clear();

    std::vector<std::unique_ptr<ImageRecord>> rows;
    try {
        for (ImageRecord* r : selectImagesOfImagesetByKey(imagesetKey))
            rows.emplace_back(r);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    // Every output is named before anything is written or removed.
    std::vector<QString> names(rows.size());
    // names runs parallel to rows. An entry left empty marks an image that was not selected, and
    // appendImages skips it by that sign; this is why a name that comes out empty is replaced by
    // "image".
    for (size_t p = 0; p < rows.size(); ++p) {
        if (selected && !selected->contains(rows[p]->id))
            continue;
        // The stored name reaches the target only as one safe file name, and
        // two images never share one.
        QString name = safeFileName(QString::fromStdString(rows[p]->name));
        if (name.isEmpty())
            name = QStringLiteral("image");
        names[p] = claimOutputName(m_copiedNames, name);
    }
    if (!prepareFolder(target, copyImages, names))
        return false;

    QJsonObject root;
    root.insert(QStringLiteral("info"), infoObject());
    root.insert(QStringLiteral("licences"), licencesArray());
    QJsonArray images;
    QJsonArray annotations;
    if (!appendImages(rows, names, roiGroups, target, copyImages, images, annotations))
        return false;
    root.insert(QStringLiteral("images"), images);
    root.insert(QStringLiteral("annotations"), annotations);
    root.insert(QStringLiteral("type"), QStringLiteral("instances"));
    // Has to come after appendImages, which hands out the category ids while it writes
    // annotations. The order of the inserts themselves does not matter, as QJsonObject keeps its
    // keys sorted.
    root.insert(QStringLiteral("categories"), categoriesArray());

    if (!writeFile(QDir(target).filePath(kAnnotationsFile),
                   QJsonDocument(root).toJson(QJsonDocument::Indented)))
        return false;
    emit SignalExportFinished();
    return true;
}

// Decides what the export will replace, asks through mayReplace, and only then removes anything.
// False ends the export.
bool CocoExporter::prepareFolder(const QString& target, bool copyImages,
                                 const std::vector<QString>& names)
{
    const QDir dir(target);
    const QString annotations = dir.filePath(kAnnotationsFile);
    const QString images = dir.filePath(kImagesFolder);
    const QFileInfo imagesInfo(images);
    // The annotation file is the mark of an earlier export. Without it a real images folder is
    // kept, and only the files whose names are about to be written are listed for replacement.
    const bool earlierExport = QFileInfo::exists(annotations);
    // The images folder of an earlier export goes as a whole; a link in its
    // place is removed itself, never followed.
    const bool replaceFolder =
        copyImages && (imagesInfo.isSymLink() || (earlierExport && imagesInfo.exists()));
    QStringList outputs{annotations};
    QString note;
    if (replaceFolder) {
        outputs << images;
        // The folder goes as a whole: the question says what else is in it.
        if (!imagesInfo.isSymLink() && imagesInfo.isDir()) {
            QSet<QString> written;
            for (const QString& name : names)
                written.insert(name);
            int others = 0;
            QDirIterator it(images, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                // Compares paths relative to the images folder with the bare output names. "a.jpg"
                // is no extra file if this export writes that name, while "sub/a.jpg" always
                // counts as one. Folders themselves are not counted.
                if (!it.fileInfo().isDir() && !written.contains(QDir(images).relativeFilePath(it.filePath())))
                    ++others;
            }
            if (others > 0)
                note = QStringLiteral("\"%1\" also holds %2 other %3, which %4 removed with it.")
                           .arg(QLatin1String(kImagesFolder))
                           .arg(others)
                           .arg(others == 1 ? QStringLiteral("file") : QStringLiteral("files"))
                           .arg(others == 1 ? QStringLiteral("is") : QStringLiteral("are"));
        }
    } else if (copyImages) {
        for (const QString& name : names)
            if (!name.isEmpty())
                outputs << QDir(images).filePath(name);
    }
    // This function has removed nothing up to here, so a refusal costs the user no files.
    if (!mayReplace(target, outputs, note))
        return false;

    // Goes before the new pictures are written, so an export that ends early does not leave the
    // old list beside new images.
    if (earlierExport)
        QFile::remove(annotations);
    if (replaceFolder) {
        std::cout << "Removing the earlier export's images: " << images.toStdString() << std::endl;
        // The link test has to come first: isDir() is also true for a link to a folder, and the
        // recursive removal would then empty the folder it points to.
        if (imagesInfo.isSymLink())
            QFile::remove(images);
        else if (imagesInfo.isDir())
            QDir(images).removeRecursively();
        else
            QFile::remove(images);
    }
    return !copyImages || makeFolder(images);
}

bool CocoExporter::appendImages(const std::vector<std::unique_ptr<ImageRecord>>& rows,
                                const std::vector<QString>& names, const QStringList& roiGroups,
                                const QString& target, bool copyImages, QJsonArray& images,
                                QJsonArray& annotations)
{
    const QString imagesFolder = QDir(target).filePath(kImagesFolder);
    const int total = static_cast<int>(rows.size());
    for (int p = 0; p < total; ++p) {
        // A stop request ends the loop but still returns true, so run() goes on with the images
        // collected so far.
        if (exportStopRequested())
            break;
        if (names[p].isEmpty())
            continue; // not selected
        const ImageRecord& row = *rows[p];
        const QString& name = names[p];
        const QString source = QString::fromStdString(row.path);
        QSize size;
        if (copyImages) {
            const QImage image(source);
            size = image.isNull() ? QSize(0, 0) : image.size();
            const QByteArray format = extensionOf(name).toUpper().toLatin1();
            // A failed save ends the export only if stopped() holds too; otherwise the image keeps
            // its entry. A source that cannot be decoded is not saved and is listed as 0 x 0.
            if (!image.isNull() && !saveImage(image, outputPathInside(imagesFolder, name), format) &&
                stopped())
                return false;
        } else {
            size = imageSize(source);
        }
        QJsonObject object;
        // The id in the file is the position in rows, not the store's id. With a selection the ids
        // have gaps: if only the second of three images is chosen, its id is 1.
        object.insert(QStringLiteral("id"), p);
        object.insert(QStringLiteral("file_name"), QStringLiteral("JPEGImages\\") + name);
        object.insert(QStringLiteral("width"), size.width());
        object.insert(QStringLiteral("height"), size.height());
        object.insert(QStringLiteral("license"), 0);
        object.insert(QStringLiteral("url"), QJsonValue::Null);
        object.insert(QStringLiteral("date_captured"), QJsonValue::Null);
        images.append(object);
        // Takes both ids: the store's to look up the ROIs, and the position to refer to the image
        // entry just added.
        appendAnnotations(row.id, p, size, roiGroups, annotations);
        emit SignalExportProgress(0, total, p);
    }
    return true;
}

void CocoExporter::appendAnnotations(int imageRowId, int imageId, const QSize& imageSize,
                                     const QStringList& roiGroups, QJsonArray& annotations)
{
    // Within one image, states with the same component and state name share a category: the first
    // one's key is remembered under the joined text and used for the later ones.
    std::map<std::string, std::string> textToKey; // this image's categories
    for (const ExportRoi& roi : exportRoisOfImage(imageRowId)) {
        // A ROI whose component or geometry row is gone is left out.
        if (!roi.groupExists || !namesComponent(roiGroups, roi.groupName) || !roi.hasGeometry)
            continue;
        QJsonArray segmentation;
        // Also resets and refills m_area and the bounds read further down, so no other
        // appendGeometry call may come in between.
        if (!appendGeometry(roi, imageSize, segmentation)) {
            // No NaN or wrapped integer reaches the file: the ROI is left out.
            std::cout << "ROI " << roi.id << " has unusable coordinates; not written." << std::endl;
            continue;
        }
        // A polygon needs three corners; an empty "[[]]" is no segmentation.
        if ((roi.geometryType == "poly" || roi.geometryType == "rect") && segmentation.size() < 6) {
            // Six numbers are three corners of x and y. The closing point is not among them, so a
            // triangle just passes.
            ++m_shortRingsSkipped;
            std::cout << "ROI " << roi.id << " has fewer than 3 points; not written." << std::endl;
            continue;
        }
        QJsonObject a;
        // Counted up only once the ROI has passed the checks above, so left-out ROIs make no gaps.
        // The numbering runs on across the images of one export.
        a.insert(QStringLiteral("id"), m_annotationId++);
        a.insert(QStringLiteral("image_id"), imageId);
        // Stays -1 when the ROI's state no longer exists; the annotation is written all the same.
        int categoryId = -1;
        if (roi.stateExists) {
            const std::string text = roi.groupName + "_" + roi.stateName;
            auto known = textToKey.find(text);
            const std::string key = known != textToKey.end() ? known->second : roi.stateKey;
            if (known == textToKey.end()) {
                // A key gets a number the first time it is met and keeps it for the rest of the
                // export, so later images refer to the same category.
                if (m_categoryIds.find(key) == m_categoryIds.end())
                    m_categoryIds[key] = ++m_categoryCounter;
                textToKey[text] = key;
            }
            categoryId = m_categoryIds[key];
        }
        a.insert(QStringLiteral("category_id"), categoryId);
        a.insert(QStringLiteral("segmentation"), QJsonArray{segmentation});
        a.insert(QStringLiteral("area"), m_area);
        // The bounds still hold their starting values when no point was read, as with types other
        // than poly and rect. Subtracting those would overflow an int, so a zero box is written
        // instead.
        const bool any = m_minX <= m_maxX;
        a.insert(QStringLiteral("bbox"),
                 any ? QJsonArray{m_minX, m_minY, m_maxX - m_minX + 1, m_maxY - m_minY + 1}
                     : QJsonArray{0, 0, 0, 0});
        a.insert(QStringLiteral("iscrowd"), 0);
        annotations.append(a);
    }
}

// Appends the corners as x, y, x, y and leaves area and bounds in the members until the next call.
// False means the coordinates are unusable; a type other than poly or rect gives true with nothing
// appended.
bool CocoExporter::appendGeometry(const ExportRoi& roi, const QSize& imageSize,
                                  QJsonArray& numbers)
{
    m_area = 0.0;
    // Each bound starts at the opposite extreme, so the first point replaces all four.
    m_maxX = INT_MIN;
    m_minX = INT_MAX;
    m_maxY = INT_MIN;
    m_minY = INT_MAX;
    if (roi.geometryType != "poly" && roi.geometryType != "rect")
        return true;
    // Checked and clamped to the image first, so every integer below is in range.
    std::vector<GeometryHelper::Point> pts;
    if (!exportablePoints(roi.wkt, imageSize, pts))
        return false;
    // Here and in the loop below the last point is taken as a repeat of the first. Four points are
    // thus a closed triangle, the least that has an area.
    if (pts.size() >= 4) {
        double sum = 0.0;
        for (size_t i = 0; i + 1 < pts.size(); ++i)
            sum += (pts[i].x + pts[i + 1].x) * (pts[i].y - pts[i + 1].y) / 2.0;
        // The sum's sign depends on the direction of the ring. For (10,20), (30,20), (30,50),
        // (10,50) and back to the start, the edges add 0, -900, 0 and 300; the area is 600.
        m_area = std::fabs(sum);
    }
    // Written as i + 1 < size() because size() - 1 would wrap round to a huge number for an empty
    // list.
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        numbers.append(pts[i].x);
        numbers.append(pts[i].y);
        // The box works in whole pixels while the segmentation keeps the fractions. Both end
        // pixels count, hence the + 1 in the caller: x from 10 to 30 and y from 20 to 50 give the
        // box 10, 20, 21, 31.
        const int fx = static_cast<int>(std::floor(pts[i].x));
        const int fy = static_cast<int>(std::floor(pts[i].y));
        m_maxX = std::max(m_maxX, fx);
        m_minX = std::min(m_minX, fx);
        m_maxY = std::max(m_maxY, fy);
        m_minY = std::min(m_minY, fy);
    }
    return true;
}

// Looks each used state up again for its current name and its component's name. A state or
// component that is no longer found leaves its category out of the list.
QJsonArray CocoExporter::categoriesArray() const
{
    QJsonArray out;
    for (const auto& entry : m_categoryIds) {
        // The try stands inside the loop, so a lookup that throws costs only its own category.
        try {
            std::unique_ptr<StateRecord> state(selectStateByKey(entry.first));
            if (!state)
                continue;
            std::unique_ptr<RoiGroupRecord> group(selectRoiGroupById(state->group_id));
            if (!group)
                continue;
            QJsonObject c;
            c.insert(QStringLiteral("id"), entry.second);
            c.insert(QStringLiteral("name"), QString::fromStdString(state->name));
            c.insert(QStringLiteral("supercategory"), QString::fromStdString(group->name));
            out.append(c);
        } catch (const std::exception& e) {
            std::cout << e.what() << std::endl;
        }
    }
    return out;
}

QJsonObject CocoExporter::infoObject()
{
    QJsonObject info;
    info.insert(QStringLiteral("description"), QJsonValue::Null);
    info.insert(QStringLiteral("url"), QJsonValue::Null);
    info.insert(QStringLiteral("version"), QJsonValue::Null);
    info.insert(QStringLiteral("contributor"), QJsonValue::Null);
    info.insert(QStringLiteral("year"), QDateTime::currentDateTimeUtc().date().year());
    const std::time_t now = std::time(nullptr);
    // The layout below needs 24 characters and the terminator for a four-digit year, as in "Thu
    // Jan  5 09:03:07 2023". Anything longer would be cut off by snprintf, not overrun the buffer.
    char text[32] = {};
    std::tm local{};
    localtime_r(&now, &local);
    // The C library's ctime layout; day and month names are English in any locale.
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // tm_wday counts from Sunday and tm_mon from January, both from 0, which is the order of the
    // two tables. tm_year counts from 1900.
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", days[local.tm_wday],
                  months[local.tm_mon], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_year + 1900);
    info.insert(QStringLiteral("date_created"), QString::fromLatin1(text));
    return info;
}

// The id 0 of this single entry is the one appendImages writes as "license" for each image, so the
// two must change together.
QJsonArray CocoExporter::licencesArray()
{
    QJsonObject licence;
    licence.insert(QStringLiteral("url"), QJsonValue::Null);
    licence.insert(QStringLiteral("id"), 0);
    licence.insert(QStringLiteral("name"), QJsonValue::Null);
    return QJsonArray{licence};
}

} // namespace ImportExport
