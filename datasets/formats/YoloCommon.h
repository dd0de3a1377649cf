#pragma once
#include "datasets/formats/DatasetExporter.h"
#include "datasets/formats/FolderImporter.h"
#include "storage/Records.h"

#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <map>
#include <memory>
#include <string>
#include <vector>

// What the YOLO layouts share: class names "component;;;state", the
// normalised box lines, reading and writing of the small text files.
namespace ImportExport {

// A bounding box in pixels.
struct WktBounds
{
    double left = 0, top = 0, right = 0, bottom = 0;
};

// cx, cy, w and h of the bounding box of the WKT, clamped to the image and
// divided by the size of the image file (read from its header), "%f" each,
// joined by blanks. Empty when the image size cannot be read (no line with
// flipped signs), a coordinate is no usable number, or nothing of the box
// lies on the image.
std::string yoloBoxText(const std::string& wkt, const std::string& imagePath);

// Width and height from the image file's header, without decoding it;
// invalid when unreadable.
QSize imageFileSize(const std::string& imagePath);

// The bounding box of the ROI ring clamped to the image: false when a
// coordinate is no usable number or the clamped box has no area left.
bool exportableBounds(const std::string& wkt, const QSize& imageSize, WktBounds& bounds);

// Numbers as printf "%f" and "%g" give them in the C locale.
QString fixedNumber(double v);
QString shortNumber(double v);
// A decimal number in the C locale, blanks around it ignored; 0 when it is not one.
double numberField(const QString& text);
int integerField(const QString& text);

// Component and state of a class name: the two parts of "a;;;b", else
// "Classes" and the whole name.
std::pair<std::string, std::string> classOfName(const QString& name);
QString classNameOf(const std::string& component, const std::string& state);

// A new imageset of the import with one state per class (index -> name),
// each under the component its name gives; fills class index -> state id and
// state id -> component id. Null with the reason in failure when either step
// failed, and then no imageset is left. Class names longer than the program
// keeps are stored shortened and told to the report.
std::unique_ptr<ImagesetRecord> createYoloImageset(const std::string& datasetName,
                                                   const std::map<int, QString>& classes,
                                                   std::map<int, int>& classStates,
                                                   std::map<int, int>& componentOfState,
                                                   QString& failure, ImportReport* report = nullptr);
// Class index -> name for the lines of a class file, numbered from 0.
std::map<int, QString> numberedClasses(const QStringList& lines);

// One label line "c cx cy w h" (single blanks): false for any other line.
struct YoloBox
{
    int cls = 0;
    double cx = 0, cy = 0, w = 0, h = 0;
};
bool parseYoloLine(const QString& line, YoloBox& box);

// The four corners of the box in pixels on a W x H image, unclamped.
std::vector<std::pair<double, double>> yoloCorners(const YoloBox& box, double W, double H);

// The lines of a UTF-8 text file without their line ends ("\r\n" too); a
// final line without a line end counts. False when it cannot be opened.
bool readTextLines(const QString& path, QStringList& lines);

// The entry of the folder whose name equals fileName ignoring case (the
// exact spelling wins); empty when there is none.
QString findFileNoCase(const QString& folder, const QString& fileName);
// The same for a fixed file of a dataset: one that a link leads out of the
// dataset folder counts as missing.
QString datasetFileNoCase(const QString& folder, const QString& fileName);

// Images of the imageset in id order (owned), restricted to the ids when
// restrict is set.
std::vector<std::unique_ptr<ImageRecord>> exportImages(const std::string& imagesetKey,
                                                       const QVector<int>& ids, bool restrict,
                                                       int* total = nullptr);

// Class names of the chosen components' ROIs in order of first appearance.
QStringList yoloClassList(const std::string& imagesetKey, const QStringList& roiGroups,
                          const QVector<int>& ids);

// The label lines of one image: one per ROI of a chosen component, empty
// when its geometry is not a usable "poly" or "rect" or the image size
// cannot be read.
QStringList yoloLabelLines(const ImageRecord& image, const QStringList& roiGroups,
                           const QStringList& classList);

// True for assignment types that belong on the validation side (test and valid).
bool goesToValidation(int assignType);

// Output names of one image: the label file and the image copy share one
// base, made unique within the export ("a_2.txt" beside "a_2.png" when a.jpg
// and a.png meet), and neither is one of the layout's own files (reserved,
// lower case: an image "train.png" of YOLOv3 becomes "train_2.png" with
// "train_2.txt"). Empty when the stored name is not a safe file name.
struct YoloOutputNames
{
    QString imageName;
    QString labelName;
};
YoloOutputNames claimYoloNames(QSet<QString>& takenBases, const QSet<QString>& reserved,
                               const QString& storedName);

// The YOLO exports: both entry points run the same export, restricted to
// the ids or not.
class YoloExporter : public DatasetExporter
{
    Q_OBJECT
public:
    explicit YoloExporter(QObject* parent = nullptr);
    bool exportDataset(std::string imagesetKey, QStringList roiGroups, std::string targetPath,
                       bool copyImages) override;
    bool exportSelectedImages(std::string imagesetKey, QStringList roiGroups,
                              QVector<int> imageIds, std::string targetPath,
                              bool copyImages) override;

protected:
    virtual void run(const std::string& imagesetKey, const QStringList& roiGroups,
                     const QVector<int>& ids, bool restrict, const std::string& targetPath,
                     bool copy) = 0;

    // Copies the image's stored file to the path, replacing what is there.
    // A stored file that is gone is passed over; a failed copy fails the export.
    bool copyImage(const ImageRecord& image, const QString& destination);
};

// Darknet and YOLOv3 imports: a class file, then images with a label file
// each beside them in one folder.
class YoloFlatImporter : public FolderImporter
{
    Q_OBJECT
public:
    explicit YoloFlatImporter(QObject* parent = nullptr);

    // One image with the boxes of its label file; false when it counts as
    // not imported (no image record, a class index without a class), with
    // m_failure set when the import must stop.
    bool importImage(QString fileName, QString folder, int imagesetId, std::map<int, int>& classMap);

protected:
    // The lines of the folder's class file; false after reporting why there is none.
    virtual bool readClassLines(const QString& folder, QStringList& lines) = 0;
    bool importFlatFolder(QString folder);

private:
    std::map<int, int> m_componentOfState;
    std::map<QString, QString> m_labelFiles; // lower-case name -> name in the folder
    // Why the import must stop (a picture that could not be written).
    QString m_failure;
};

} // namespace ImportExport
