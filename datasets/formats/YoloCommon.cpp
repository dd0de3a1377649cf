/*
 * Turns ROI outlines into normalised YOLO box lines and such lines back into polygons, and holds
 * the steps that the exporters and the flat-folder importers share. On export, images come out in
 * id order, their ROIs give the class list, and a label line takes its class number from the
 * position in that list. On import, class lines become states first, because a box then looks up
 * its state through the map filled there. An export tells its outcome through stopped(); a failed
 * import returns false and discards any imageset it had created.
 */
#include "datasets/formats/YoloCommon.h"
#include "datasets/formats/DatasetPaths.h"
#include "datasets/formats/ExportRows.h"
#include "datasets/formats/ImportSteps.h"
#include "core/TextBounds.h"
#include "storage/ChangeFailures.h"
#include "storage/ImageIntake.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/SessionFolders.h"
#include "storage/StateRows.h"
#include "storage/geometry/Geometry.h"

#include <QScopeGuard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace ImportExport {

QString fixedNumber(double v)
{
    return QString::number(v, 'f', 6);
}

QString shortNumber(double v)
{
    return QString::number(v, 'g', 6);
}

double numberField(const QString& text)
{
    bool ok = false;
    // The C locale keeps the point as decimal sign whatever the user's settings are. Text that is
    // no number yields 0, which a caller cannot tell from a written 0.
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(v) ? v : 0.0; // "nan" and "inf" are no numbers of a box
}

int integerField(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

namespace {

// Centre and size as fractions of the image: left 75, right 125, top 30 and bottom 70 on a 200 x
// 100 image give "0.500000 0.500000 0.250000 0.400000". Both sides of the size must be above 0,
// since they are divisors; the callers check that first.
std::string normalisedBoxText(const WktBounds& b, const QSize& size)
{
    const double W = size.width(), H = size.height();
    const double width = b.right - b.left, height = b.bottom - b.top;
    const QString text = fixedNumber((b.left + width * 0.5) / W) + ' ' +
                         fixedNumber((b.top + height * 0.5) / H) + ' ' + fixedNumber(width / W) +
                         ' ' + fixedNumber(height / H);
    return text.toStdString();
}

} // namespace

QSize imageFileSize(const std::string& imagePath)
{
    // An unreadable file gives an invalid QSize with both sides -1, which is why callers test for
    // <= 0 before they divide.
    return QImageReader(QString::fromStdString(imagePath)).size();
}

bool exportableBounds(const std::string& wkt, const QSize& imageSize, WktBounds& b)
{
    std::vector<GeometryHelper::Point> points;
    if (!exportablePoints(wkt, imageSize, points) || points.empty())
        return false;
    b.left = b.right = points[0].x;
    b.top = b.bottom = points[0].y;
    for (const GeometryHelper::Point& p : points) {
        b.left = std::min(b.left, p.x);
        b.right = std::max(b.right, p.x);
        b.top = std::min(b.top, p.y);
        b.bottom = std::max(b.bottom, p.y);
    }
    // Strict comparison drops a ring that clamping has pressed flat: x from 210 to 230 on an image
    // 200 wide ends as 200 to 200.
    return b.right > b.left && b.bottom > b.top;
}

std::string yoloBoxText(const std::string& wkt, const std::string& imagePath)
{
    const QSize size = imageFileSize(imagePath);
    WktBounds b;
    if (size.width() <= 0 || size.height() <= 0) {
        std::cout << "Image size could not be read: " << imagePath << std::endl;
        return std::string();
    }
    if (!exportableBounds(wkt, size, b))
        return std::string();
    return normalisedBoxText(b, size);
}

std::pair<std::string, std::string> classOfName(const QString& name)
{
    // Exactly two parts are needed: "car;;;red" gives component "car" and state "red", but
    // "a;;;b;;;c" has three and goes under "Classes" whole, separators included. Empty parts are
    // kept, so "car;;;" still counts as two, with an empty state name.
    const QStringList parts = name.split(QStringLiteral(";;;"), Qt::KeepEmptyParts);
    if (parts.size() == 2)
        return {parts[0].toStdString(), parts[1].toStdString()};
    return {"Classes", name.toStdString()};
}

namespace {

bool storeYoloClasses(ImportCatalog& catalog, const std::map<int, QString>& classes,
                      std::map<int, int>& classStates, std::map<int, int>& componentOfState, ImportReport* report)
{
    // The importer passes a member that outlives one import, so entries of an earlier run have to
    // go first.
    componentOfState.clear();
    for (const auto& entry : classes) {
        const auto cls = classOfName(entry.second);
        const int component = catalog.componentId(cls.first);
        std::unique_ptr<StateRecord> state;
        if (component > 0) {
            try {
                if (report && textTooLong(cls.second))
                    report->nameShortened(QString::fromStdString(cls.second));
                state.reset(insertState(component, boundedText(cls.second), nextPaletteColorName()));
            } catch (const std::exception& e) {
                std::cout << e.what() << std::endl;
            }
        }
        if (!state)
            return false;
        classStates[entry.first] = state->id;
        componentOfState[state->id] = component;
    }
    return true;
}

} // namespace

std::unique_ptr<ImagesetRecord> createYoloImageset(const std::string& datasetName,
                                                   const std::map<int, QString>& classes,
                                                   std::map<int, int>& classStates,
                                                   std::map<int, int>& componentOfState,
                                                   QString& failure, ImportReport* report)
{
    QString cause;
    std::unique_ptr<ImagesetRecord> imageset(createImportImageset(datasetName, &cause));
    if (!imageset) {
        failure = failureWithCause(QStringLiteral("Error: The imageset could not be created."), cause);
        return imageset;
    }
    ImportCatalog catalog(imageset->id, report);
    if (!storeYoloClasses(catalog, classes, classStates, componentOfState, report)) {
        discardImportImageset(imageset->key);
        failure = QStringLiteral("Error: The classes could not be stored.");
        imageset.reset();
    }
    return imageset;
}

std::map<int, QString> numberedClasses(const QStringList& lines)
{
    std::map<int, QString> classes;
    // A blank line keeps its number, so the indices in the label files stay right: "cat", "",
    // "dog" puts dog at 2.
    for (int k = 0; k < lines.size(); ++k)
        classes[k] = lines[k];
    return classes;
}

QString classNameOf(const std::string& component, const std::string& state)
{
    // Inverse of classOfName as long as neither part contains ";;;" itself.
    return QString::fromStdString(component) + QStringLiteral(";;;") + QString::fromStdString(state);
}

bool parseYoloLine(const QString& line, YoloBox& box)
{
    // With empty parts kept, a doubled or trailing blank adds a part and the line is refused; an
    // empty line has one part and is refused as well. Only the count decides: a field that is no
    // number passes as 0.
    const QStringList parts = line.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (parts.size() != 5)
        return false;
    box.cls = integerField(parts[0]);
    box.cx = numberField(parts[1]);
    box.cy = numberField(parts[2]);
    box.w = numberField(parts[3]);
    box.h = numberField(parts[4]);
    return true;
}

std::vector<std::pair<double, double>> yoloCorners(const YoloBox& b, double W, double H)
{
    // Goes from centre and size to corners, starting at the top left: 0.5 0.5 0.25 0.4 on 200 x
    // 100 gives w 50, h 40, x 100 - 25 = 75 and y 50 - 20 = 30, so the ring runs (75,30),
    // (125,30), (125,70), (75,70).
    const double x = W * b.cx - W * b.w * 0.5;
    const double y = H * b.cy - H * b.h * 0.5;
    const double w = W * b.w, h = H * b.h;
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

bool readTextLines(const QString& path, QStringList& lines)
{
    lines.clear();
    QFile file(path);
    // The list is already cleared here, so a caller that ignores the result, as importImage does
    // for a missing label file, sees no lines.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    if (text.isEmpty())
        return true;
    lines = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    if (lines.last().isEmpty())
        lines.removeLast(); // the line end of the last line
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return true;
}

QString findFileNoCase(const QString& folder, const QString& fileName)
{
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(fileName)).isFile())
        return dir.filePath(fileName);
    const QStringList entries =
        dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& e : entries)
        if (e.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    return QString();
}

QString datasetFileNoCase(const QString& folder, const QString& fileName)
{
    const QString path = findFileNoCase(folder, fileName);
    if (!path.isEmpty() && leadsOutside(path, folder)) {
        std::cout << path.toStdString() << ": link outside the dataset folder, not read."
                  << std::endl;
        return QString();
    }
    return path;
}

std::vector<std::unique_ptr<ImageRecord>> exportImages(const std::string& imagesetKey,
                                                       const QVector<int>& ids, bool restrict,
                                                       int* total)
{
    std::vector<std::unique_ptr<ImageRecord>> out;
    std::vector<ImageRecord*> all;
    try {
        // The query hands over raw records that this function must own: each is either deleted or
        // moved into out. A failed query is logged and yields an empty list.
        all = selectImagesOfImagesetByKey(imagesetKey);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    if (total)
        *total = static_cast<int>(all.size());
    // The order decides the class numbers in yoloClassList and which image gets the plain name in
    // claimYoloNames, so it has to be the same for each call within a run.
    std::sort(all.begin(), all.end(),
              [](const ImageRecord* a, const ImageRecord* b) { return a->id < b->id; });
    for (ImageRecord* r : all) {
        if (restrict && !ids.contains(r->id))
            delete r;
        else
            out.emplace_back(r);
    }
    return out;
}

QStringList yoloClassList(const std::string& imagesetKey, const QStringList& roiGroups,
                          const QVector<int>& ids)
{
    QStringList classes;
    // An empty id list stands for the whole imageset here. The position of a name in the result is
    // its class number, so the order must not change between writing the class file and the label
    // lines.
    for (const auto& image : exportImages(imagesetKey, ids, !ids.isEmpty())) {
        for (const ExportRoi& roi : exportRoisOfImage(image->id)) {
            if (!roi.groupExists || !roi.stateExists || !namesComponent(roiGroups, roi.groupName))
                continue;
            const QString name = classNameOf(roi.groupName, roi.stateName);
            if (!classes.contains(name))
                classes << name;
        }
    }
    return classes;
}

QStringList yoloLabelLines(const ImageRecord& image, const QStringList& roiGroups,
                           const QStringList& classList)
{
    QStringList lines;
    QSize size; // read from the file header at the first box, once per image
    bool sizeRead = false;
    for (const ExportRoi& roi : exportRoisOfImage(image.id)) {
        if (!roi.groupExists || !roi.stateExists || !namesComponent(roiGroups, roi.groupName))
            continue;
        // Stays empty unless all checks below pass, and is appended all the same, so line k
        // belongs to the k-th ROI that passed the filter. parseYoloLine refuses such empty lines
        // on import.
        QString line;
        if (roi.hasGeometry && (roi.geometryType == "poly" || roi.geometryType == "rect")) {
            // sizeRead is set even when the header is unreadable, so the file is tried once and
            // the message appears once per image.
            if (!sizeRead) {
                size = imageFileSize(image.path);
                sizeRead = true;
                if (size.width() <= 0 || size.height() <= 0)
                    std::cout << "Image size could not be read: " << image.path << std::endl;
            }
            WktBounds bounds;
            const int index = classList.indexOf(classNameOf(roi.groupName, roi.stateName));
            if (size.width() > 0 && size.height() > 0 && index >= 0 &&
                exportableBounds(roi.wkt, size, bounds))
                line = QString::number(index) + ' ' +
                       QString::fromStdString(normalisedBoxText(bounds, size));
        }
        lines << line;
    }
    return lines;
}

bool goesToValidation(int assignType)
{
    return assignType == 2 || assignType == 3;
}

YoloOutputNames claimYoloNames(QSet<QString>& takenBases, const QSet<QString>& reserved,
                               const QString& storedName)
{
    YoloOutputNames names;
    const QString safe = safeFileName(storedName);
    // A name that safeFileName would alter is refused rather than renamed; the caller sees that by
    // an empty labelName.
    if (safe.isEmpty() || safe != storedName) {
        std::cout << "Image name refused for export: " << storedName.toStdString() << std::endl;
        return names;
    }
    const QString base = withoutExtension(safe);
    const int dot = safe.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? safe.mid(dot) : QString();
    // Bases compare without case: the files may land on a case-blind disk.
    const auto free = [&](const QString& candidate) {
        const QString lower = candidate.toLower();
        return !takenBases.contains(lower) && !reserved.contains(lower + QStringLiteral(".txt")) &&
               !reserved.contains((candidate + ext).toLower());
    };
    QString candidate = base;
    for (int n = 2; !free(candidate); ++n)
        candidate = base + QStringLiteral("_%1").arg(n);
    takenBases.insert(candidate.toLower());
    names.imageName = candidate + ext;
    names.labelName = candidate + QStringLiteral(".txt");
    return names;
}

// ---------------------------------------------------------------- export

YoloExporter::YoloExporter(QObject* parent) : DatasetExporter(parent) {}

bool YoloExporter::exportDataset(std::string imagesetKey, QStringList roiGroups,
                                 std::string targetPath, bool copyImages)
{
    startExport();
    run(imagesetKey, roiGroups, {}, false, targetPath, copyImages);
    return !stopped();
}

bool YoloExporter::exportSelectedImages(std::string imagesetKey, QStringList roiGroups,
                                        QVector<int> imageIds, std::string targetPath,
                                        bool copyImages)
{
    startExport();
    run(imagesetKey, roiGroups, imageIds, true, targetPath, copyImages);
    return !stopped();
}

bool YoloExporter::copyImage(const ImageRecord& image, const QString& destination)
{
    const QString source = QString::fromStdString(image.path);
    // A missing picture must not end the export, so the result here depends only on whether the
    // export was stopped already.
    if (!QFileInfo(source).isFile()) {
        std::cout << "Stored image file is missing: " << image.path << std::endl;
        return !stopped();
    }
    return copyFile(source, destination);
}

// ---------------------------------------------------------------- import

YoloFlatImporter::YoloFlatImporter(QObject* parent) : FolderImporter(ImportReport::LabelLine, parent) {}

bool YoloFlatImporter::importFlatFolder(QString folder)
{
    const ImportCrashScope crashScope;
    // Releases the ROI store on each way out, early returns included.
    const auto releaseRois = qScopeGuard([this] { m_rois.release(); });
    if (folder.isEmpty()) {
        emit SignalImportFinished();
        return true;
    }
    const std::string datasetName = datasetNameOfFolder(folder);
    if (datasetName.empty()) {
        emit SignalImportFinished();
        return true;
    }
    QStringList classLines;
    if (!readClassLines(folder, classLines))
        return false;

    std::map<int, int> classMap;
    QString failure;
    std::unique_ptr<ImagesetRecord> imageset(
        createYoloImageset(datasetName, numberedClasses(classLines), classMap,
                           m_componentOfState, failure, &m_report));
    if (!imageset) {
        reportFailure(failure, 50);
        return false;
    }

    m_labelFiles.clear();
    // Listed once for the whole folder; importImage looks its label file up by lower-case name. Of
    // two names that differ only in case, emplace keeps the first.
    for (const QString& e : QDir(folder).entryList(QStringList{"*.txt"}, QDir::Files))
        m_labelFiles.emplace(e.toLower(), e);

    const QStringList images = imageFilesOfFolder(folder);
    const int n = images.size();
    // Must be empty before the loop, because it tells apart the two ways importImage returns
    // false: filled means stop the import, empty means pass over this image only.
    m_failure.clear();
    ImportBatch batch;
    for (int i = 0; i < n; ++i) {
        if (cancelRequested())
            break;
        batch.begin();
        if (importImage(images[i], folder, imageset->id, classMap))
            m_report.imageStored();
        else if (!m_failure.isEmpty())
            break;
        else
            std::cout << images[i].toStdString() << " could not be imported." << std::endl;
        if (!batch.tick()) {
            m_failure = batch.failure();
            break;
        }
        emit SignalImportProgress(0, n, i + 1);
    }
    // Also reached by break, so a cancelled import commits the images taken so far.
    if (!batch.commit())
        m_failure = batch.failure();
    m_report.writeVerboseLog();
    // A picture that could not be written: nothing of the import stays.
    if (!m_failure.isEmpty()) {
        discardImportImageset(imageset->key);
        reportFailure(m_failure, 50);
        return false;
    }
    // Pictures were there but none could be taken (links out of the folder,
    // unreadable files): a failure with its reason, not an empty imageset.
    if (n > 0 && m_report.imagesStored() == 0 && !cancelRequested()) {
        discardImportImageset(imageset->key);
        reportFailure(noImageTaken(m_report), 50);
        return false;
    }
    // A cancelled import also ends here: it keeps its imageset with the images stored so far and
    // returns true, as does a folder without images.
    endImportNote();
    emit SignalImportFinished();
    return true;
}

bool YoloFlatImporter::importImage(QString fileName, QString folder, int imagesetId,
                                   std::map<int, int>& classMap)
{
    QString imagePath;
    if (locateInsideFolder(folder, fileName, imagePath) == DatasetFile::LinkOutside) {
        m_report.skip(ImportReport::File, skipReason::kLinkOutside, QDir(folder).filePath(fileName));
        return false;
    }
    if (imagePath.isEmpty())
        return false;
    const QString labelName = withoutExtension(fileName) + QStringLiteral(".txt");
    QString labelPath;
    // Fallback for a label file spelled in another case, such as "IMG1.TXT" beside "img1.jpg"; the
    // exact name is tried first.
    auto found = m_labelFiles.find(labelName.toLower());
    if (QFileInfo(QDir(folder).filePath(labelName)).isFile())
        labelPath = QDir(folder).filePath(labelName);
    else if (found != m_labelFiles.end())
        labelPath = QDir(folder).filePath(found->second);
    // Only the labels are dropped; the image itself is still imported, without boxes.
    if (!labelPath.isEmpty() && leadsOutside(labelPath, folder)) {
        m_report.skip(ImportReport::File, skipReason::kLinkOutside, labelPath);
        labelPath.clear();
    }
    QStringList lines;
    readTextLines(labelPath, lines); // no label file: an image without boxes

    IntakeError why;
    std::unique_ptr<ImageRecord> image(
        addImageToImageset(fileName.toStdString(), imagePath.toStdString(), imagesetId, 1, &why));
    if (!image) {
        // stopsImport() separates a failure that ends the whole import, passed on through
        // m_failure, from an unreadable picture that is merely skipped.
        if (why.stopsImport())
            m_failure = why.text();
        else
            m_report.skip(ImportReport::File, skipReason::kUnreadable, imagePath);
        return false;
    }
    const double W = image->width, H = image->height;
    for (const QString& line : lines) {
        YoloBox box;
        if (!parseYoloLine(line, box))
            continue;
        // Counted before the checks, so lines skipped below still appear among the given ones;
        // lines that are no box line at all are not counted.
        m_report.annotationGiven();
        auto cls = classMap.find(box.cls);
        if (cls == classMap.end()) {
            // The other lines of the file still count.
            m_report.skip(ImportReport::LabelLine, skipReason::kClassOutOfRange, labelPath);
            continue;
        }
        std::vector<GeometryHelper::Point> ring;
        for (const auto& c : yoloCorners(box, W, H))
            ring.emplace_back(c.first, c.second);
        const GeometryHelper::Polygon polygon(ring);
        const ShapeFault fault = shapeFault(polygon);
        if (fault != ShapeFault::None) {
            m_report.skip(ImportReport::LabelLine, shapeFaultReason(fault), labelPath);
            continue;
        }
        // classMap leads from class number to state id and m_componentOfState from there to the
        // component; createYoloImageset fills both together, so the look-up finds an entry.
        if (m_rois.add(image->id, m_componentOfState[cls->second], cls->second, "poly",
                           polygon, false, false) <= 0)
            return false;
        m_report.annotationStored();
    }
    return true;
}

} // namespace ImportExport
