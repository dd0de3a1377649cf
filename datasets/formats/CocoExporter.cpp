#include "datasets/formats/CocoExporter.h"
#include "datasets/formats/DatasetPaths.h"
#include "storage/ImageRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/StateRows.h"
#include "storage/geometry/Geometry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonDocument>
#include <QSaveFile>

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
    QSize size = reader.size();
    if (size.isValid()) {
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            size.transpose();
        return size;
    }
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

bool CocoExporter::run(const std::string& imagesetKey, const QStringList& roiGroups,
                       const QVector<int>* selected, const std::string& targetPath,
                       bool copyImages)
{
    const QString target = QString::fromStdString(targetPath);
    prepareFolder(target, copyImages);
    m_categoryIds.clear();
    m_annotationId = 0;
    m_copiedNames.clear();

    QJsonObject root;
    root.insert(QStringLiteral("info"), infoObject());
    root.insert(QStringLiteral("licences"), licencesArray());
    QJsonArray images;
    QJsonArray annotations;
    appendImages(imagesetKey, roiGroups, selected, target, copyImages, images, annotations);
    root.insert(QStringLiteral("images"), images);
    root.insert(QStringLiteral("annotations"), annotations);
    root.insert(QStringLiteral("type"), QStringLiteral("instances"));
    root.insert(QStringLiteral("categories"), categoriesArray());

    const QString path = QDir(target).filePath(kAnnotationsFile);
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
        if (!out.commit())
            std::cout << "File could not be written: " << path.toStdString() << std::endl;
    } else {
        std::cout << "File could not be opened: " << path.toStdString() << std::endl;
    }
    emit SignalExportFinished();
    return true;
}

void CocoExporter::prepareFolder(const QString& target, bool copyImages)
{
    const QDir dir(target);
    const QString annotations = dir.filePath(kAnnotationsFile);
    const QString images = dir.filePath(kImagesFolder);
    const QFileInfo imagesInfo(images);
    if (QFileInfo::exists(annotations)) {
        QFile::remove(annotations);
        if (copyImages && (imagesInfo.isSymLink() || imagesInfo.exists())) {
            // Only the folder itself: a link is removed, never followed.
            std::cout << "Removing the earlier export's images: " << images.toStdString()
                      << std::endl;
            if (imagesInfo.isSymLink())
                QFile::remove(images);
            else if (imagesInfo.isDir())
                QDir(images).removeRecursively();
        }
    }
    if (copyImages && !QFileInfo(images).exists() && !QFileInfo(images).isSymLink())
        dir.mkdir(kImagesFolder);
}

void CocoExporter::appendImages(const std::string& imagesetKey, const QStringList& roiGroups,
                                const QVector<int>* selected, const QString& target,
                                bool copyImages, QJsonArray& images, QJsonArray& annotations)
{
    std::vector<std::unique_ptr<ImageRecord>> rows;
    try {
        for (ImageRecord* r : selectImagesOfImagesetByKey(imagesetKey))
            rows.emplace_back(r);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    const QString imagesFolder = QDir(target).filePath(kImagesFolder);
    const int total = static_cast<int>(rows.size());
    for (int p = 0; p < total; ++p) {
        if (exportStopRequested())
            break;
        const ImageRecord& row = *rows[p];
        if (selected && !selected->contains(row.id))
            continue;
        const QString source = QString::fromStdString(row.path);
        // The stored name reaches the target only as one safe file name, and
        // two images never share one.
        QString name = safeFileName(QString::fromStdString(row.name));
        if (name.isEmpty())
            name = QStringLiteral("image");
        name = claimOutputName(m_copiedNames, name);
        QSize size;
        if (copyImages) {
            const QImage image(source);
            size = image.isNull() ? QSize(0, 0) : image.size();
            const QString out = outputPathInside(imagesFolder, name);
            const QByteArray format = extensionOf(name).toUpper().toLatin1().toLower();
            if (!image.isNull() && !out.isEmpty()) {
                QImageWriter writer(out, format);
                if (!writer.write(image))
                    std::cout << "Image could not be written: " << out.toStdString() << std::endl;
            }
        } else {
            size = imageSize(source);
        }
        QJsonObject object;
        object.insert(QStringLiteral("id"), p);
        object.insert(QStringLiteral("file_name"), QStringLiteral("JPEGImages\\") + name);
        object.insert(QStringLiteral("width"), size.width());
        object.insert(QStringLiteral("height"), size.height());
        object.insert(QStringLiteral("license"), 0);
        object.insert(QStringLiteral("url"), QJsonValue::Null);
        object.insert(QStringLiteral("date_captured"), QJsonValue::Null);
        images.append(object);
        appendAnnotations(row.id, p, roiGroups, annotations);
        emit SignalExportProgress(0, total, p);
    }
}

void CocoExporter::appendAnnotations(int imageRowId, int imageId, const QStringList& roiGroups,
                                     QJsonArray& annotations)
{
    std::map<std::string, std::string> textToKey; // this image's categories
    for (const ExportRoi& roi : exportRoisOfImage(imageRowId)) {
        // A ROI whose component or geometry row is gone is left out.
        if (!roi.groupExists || !namesComponent(roiGroups, roi.groupName) || !roi.hasGeometry)
            continue;
        QJsonObject a;
        a.insert(QStringLiteral("id"), m_annotationId++);
        a.insert(QStringLiteral("image_id"), imageId);
        int categoryId = -1;
        if (roi.stateExists) {
            const std::string text = roi.groupName + "_" + roi.stateName;
            auto known = textToKey.find(text);
            const std::string key = known != textToKey.end() ? known->second : roi.stateKey;
            if (known == textToKey.end()) {
                if (m_categoryIds.find(key) == m_categoryIds.end())
                    m_categoryIds[key] = ++m_categoryCounter;
                textToKey[text] = key;
            }
            categoryId = m_categoryIds[key];
        }
        a.insert(QStringLiteral("category_id"), categoryId);
        const QJsonArray segmentation = appendGeometry(roi);
        a.insert(QStringLiteral("segmentation"), QJsonArray{segmentation});
        a.insert(QStringLiteral("area"), m_area);
        const bool any = m_minX <= m_maxX;
        a.insert(QStringLiteral("bbox"),
                 any ? QJsonArray{m_minX, m_minY, m_maxX - m_minX + 1, m_maxY - m_minY + 1}
                     : QJsonArray{0, 0, 0, 0});
        a.insert(QStringLiteral("iscrowd"), 0);
        annotations.append(a);
    }
}

QJsonArray CocoExporter::appendGeometry(const ExportRoi& roi)
{
    m_area = 0.0;
    m_maxX = INT_MIN;
    m_minX = INT_MAX;
    m_maxY = INT_MIN;
    m_minY = INT_MAX;
    QJsonArray numbers;
    if (roi.geometryType != "poly" && roi.geometryType != "rect")
        return numbers;
    GeometryHelper::Polygon polygon;
    polygon.fromWkt(roi.wkt);
    const auto& pts = polygon.points;
    if (pts.size() >= 4) {
        double sum = 0.0;
        for (size_t i = 0; i + 1 < pts.size(); ++i)
            sum += (pts[i].x + pts[i + 1].x) * (pts[i].y - pts[i + 1].y) / 2.0;
        m_area = std::fabs(sum);
    }
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        numbers.append(pts[i].x);
        numbers.append(pts[i].y);
        const int fx = static_cast<int>(std::floor(pts[i].x));
        const int fy = static_cast<int>(std::floor(pts[i].y));
        m_maxX = std::max(m_maxX, fx);
        m_minX = std::min(m_minX, fx);
        m_maxY = std::max(m_maxY, fy);
        m_minY = std::min(m_minY, fy);
    }
    return numbers;
}

QJsonArray CocoExporter::categoriesArray() const
{
    QJsonArray out;
    for (const auto& entry : m_categoryIds) {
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
    char text[32] = {};
    std::tm local{};
    localtime_r(&now, &local);
    // The C library's ctime layout; day and month names are English in any locale.
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", days[local.tm_wday],
                  months[local.tm_mon], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_year + 1900);
    info.insert(QStringLiteral("date_created"), QString::fromLatin1(text));
    return info;
}

QJsonArray CocoExporter::licencesArray()
{
    QJsonObject licence;
    licence.insert(QStringLiteral("url"), QJsonValue::Null);
    licence.insert(QStringLiteral("id"), 0);
    licence.insert(QStringLiteral("name"), QJsonValue::Null);
    return QJsonArray{licence};
}

} // namespace ImportExport
